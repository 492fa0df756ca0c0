#include "display/BufferedCanvas.h"

#include <QPainter>
#include <QResizeEvent>

namespace display {

BufferedCanvas::BufferedCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    buffer_ = QImage(1, 1, QImage::Format_RGB32);
    buffer_.fill(back_);
}

void BufferedCanvas::SetBackColor(QRgb color) {
    back_ = color;
}

void BufferedCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), buffer_, event->rect());
}

void BufferedCanvas::resizeEvent(QResizeEvent* event) {
    if (event->size() != buffer_.size()) {
        buffer_ = QImage(event->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        buffer_.fill(back_);
    }
    QWidget::resizeEvent(event);
}

} // namespace display
