/*
 * Copies the exposed part of a back buffer to the widget. A resize and a call of the non-const
 * BackBuffer both refit the buffer, which discards its drawing when the size differs.
 */
#include "display/BufferedCanvas.h"

#include <QPainter>
#include <QResizeEvent>

namespace display {

BufferedCanvas::BufferedCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    buffer_ = QImage(1, 1, QImage::Format_RGB32);
    buffer_.fill(back_);
}

QImage& BufferedCanvas::BackBuffer() {
    FitBuffer();
    return buffer_;
}

void BufferedCanvas::FitBuffer() {
    const QSize wanted = size().expandedTo(QSize(1, 1));
    if (buffer_.size() != wanted) {
        buffer_ = QImage(wanted, QImage::Format_RGB32);
        buffer_.fill(back_);
    }
}

void BufferedCanvas::SetBackColor(QRgb color) {
    // The buffer keeps its pixels; the new colour fills it at the next size change.
    back_ = color;
}

void BufferedCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), BackBuffer(), event->rect());
}

void BufferedCanvas::resizeEvent(QResizeEvent* event) {
    FitBuffer();
    QWidget::resizeEvent(event);
}

} // namespace display
