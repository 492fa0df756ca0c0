#pragma once
// The smoothing choice: 3-point or 5-point smoothing for the smooth command, which reads SmoothPoints
// afterwards (3 or 5; -1 when the box was left without OK).
#include <QDialog>
#include <cstdint>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace main_window {

inline constexpr int32_t kSmoothWindowHelpContext = 2310;

class SmoothWindow : public QDialog {
    Q_OBJECT
public:
    explicit SmoothWindow(QWidget* mainWindow = nullptr);
    ~SmoothWindow() override;

    void done(int result) override;

    QGroupBox* FrameOptions;
    QRadioButton* OptionSmooth0; // "&3 - point"
    QRadioButton* OptionSmooth1; // "&5 - point"
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void CommandOk_Click();
    void CommandCancel_Click();
    void CommandHelp_Click();
    void Form_Unload();

    bool bSmoothConfirmed = false;
    bool unloaded_ = false;
};

} // namespace main_window
