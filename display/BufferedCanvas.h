#pragma once
// A widget that shows an image drawn beforehand: all drawing goes into the back buffer, and painting only
// copies it, so uncovering the window never redraws the spectrum.
#include <QImage>
#include <QWidget>

namespace display {

class BufferedCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BufferedCanvas(QWidget* parent = nullptr);

    // The back buffer, always as large as the widget and cleared to the back colour when the size changes.
    // The size follows the widget's at once, also while a resize event is still pending for a hidden widget.
    QImage& BackBuffer();
    const QImage& BackBuffer() const { return buffer_; }
    QRgb BackColor() const { return back_; }
    void SetBackColor(QRgb color);
    // Shows what was drawn into the back buffer.
    void Present() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitBuffer();

    QImage buffer_;
    QRgb back_ = 0xFF000000;
};

} // namespace display
