#pragma once
#include <QMainWindow>

#include <cstdint>

namespace display {
class MainDisplay;
}

namespace main_window {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The central area: spectrum display, diagram, scales, labels and function-key bar.
    display::MainDisplay* Display() const { return display_; }

    // Normal size 640 x 480 centred on the screen; the window opens maximised.
    void InitWindowLayout();
    void OrganizeSpectrumDisplay();
    void ArrangeControls();
    void MakeColor();
    void MakeGrey();

    // View keys.
    void PresentationKeyPressed();
    void VerticalScaleKeyPressed();
    void ExpandKeyPressed();
    void UnexpandKeyPressed();
    void ChannelEnergyKeyPressed();
    void SwapKeyPressed();
    void RejectedKeyPressed();

    // The last window state other than minimised, to return to when a measurement ends.
    Qt::WindowStates nLastWindowState = Qt::WindowMaximized;

protected:
    void changeEvent(QEvent* event) override;

private:
    display::MainDisplay* display_ = nullptr;
};

} // namespace main_window
