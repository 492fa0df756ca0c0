/*
 * Turns the layout's drawing calls into QPainter calls. Pen changes go straight to the painter,
 * while font, alignment and current position are kept here and applied when text or a line is
 * drawn. Text is fitted by choosing a pixel size for the height and then stretching horizontally
 * to the width. PaintPage first turns the coordinate system for a landscape layout, then replays a
 * recorded page through a PainterCanvas.
 */
#include "printing/PainterCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace printing {
namespace {

QFont BaseFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    return font;
}

// Cell height and average character width of the face per pixel of its size.
struct FaceRatios {
    double height;
    double width;
};
// Measured once at 1000 pixels, where rounding hardly matters, and kept for later calls. The digit
// 0 stands for every character because the face is fixed-pitch.
const FaceRatios& Ratios() {
    static const FaceRatios ratios = [] {
        QFont font = BaseFont();
        font.setPixelSize(1000);
        const QFontMetricsF metrics(font);
        return FaceRatios{(metrics.ascent() + metrics.descent()) / 1000.0,
                          metrics.horizontalAdvance(QLatin1Char('0')) / 1000.0};
    }();
    return ratios;
}

} // namespace

PainterCanvas::PainterCanvas(QPainter& painter) : painter_(painter) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void PainterCanvas::SetPen(const PrintPen& pen) {
    // The colour is laid out as 0xRRGGBB: red is the highest of the three bytes, blue the lowest.
    QPen qpen(QColor(static_cast<int>(pen.colour >> 16 & 0xFF), static_cast<int>(pen.colour >> 8 & 0xFF),
                     static_cast<int>(pen.colour & 0xFF)));
    qpen.setWidth(pen.width);
    qpen.setCapStyle(Qt::FlatCap);
    qpen.setJoinStyle(Qt::MiterJoin);
    qpen.setStyle(pen.style == PrintPen::Style::Dot ? Qt::DotLine : Qt::SolidLine);
    painter_.setPen(qpen);
}

void PainterCanvas::LineTo(int32_t x, int32_t y) {
    painter_.drawLine(QPoint(x_, y_), QPoint(x, y));
    x_ = x;
    y_ = y;
}

void PainterCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, bool hollow) {
    painter_.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    painter_.drawRect(QRectF(left, top, right - left, bottom - top));
}

void PainterCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
    if (font_.height <= 0 || text.isEmpty())
        return;
    const FaceRatios& r = Ratios();
    QFont font = BaseFont();
    // A cell height is asked for, but Qt takes a face size: with a height ratio of 1.25, a cell of
    // 50 pixels gives size 40. The lower limit of 1 keeps the size valid for tiny cells.
    font.setPixelSize(std::max(1, static_cast<int>(font_.height / r.height + 0.5)));
    const QFontMetricsF metrics(font, painter_.device());
    const double advance = metrics.horizontalAdvance(QLatin1Char('0'));
    const double stretch = font_.width > 0 && advance > 0 ? font_.width / advance : 1.0;
    const double width = metrics.horizontalAdvance(text);
    double dx = 0;
    // The masked value is compared whole because Right (2) is also a bit of Center (6), as Bottom
    // (8) is of Baseline (24). dx is in unstretched units; the scale below widens it along with
    // the text.
    if ((alignment_ & align::HorizontalMask) == align::Center)
        dx = -width / 2;
    else if ((alignment_ & align::HorizontalMask) == align::Right)
        dx = -width;
    // drawText puts the baseline at dy, so Top alignment moves the text down by the ascent.
    double dy = metrics.ascent();
    if ((alignment_ & align::VerticalMask) == align::Baseline)
        dy = 0;
    else if ((alignment_ & align::VerticalMask) == align::Bottom)
        dy = -metrics.descent();
    painter_.save();
    painter_.setFont(font);
    painter_.setPen(Qt::black);
    painter_.translate(x, y);
    painter_.scale(stretch, 1.0);
    painter_.drawText(QPointF(dx, dy), text);
    painter_.restore();
}

void PaintPage(QPainter& painter, const RecordingCanvas& page, PaperTurn turn, const PageMetrics& paper) {
    painter.save();
    // The layout counts from the (turned) printable area's top left corner, where the painter's origin lies
    // on the unturned page; the printable area keeps one offset from each edge of the paper.
    if (turn == PaperTurn::Up) {
        // Layout x now runs up the paper and y to the right. With a height of 7000 and an offset
        // of 100 the origin lies at 6800, and layout point (200, 50) lands at (50, 6600).
        painter.translate(0, paper.physicalHeight - 2 * paper.offsetY);
        painter.rotate(-90);
    } else if (turn == PaperTurn::Down) {
        // Here x runs down the paper and y to the left: with a width of 5000 and an offset of 100,
        // layout point (200, 50) lands at (4750, 200).
        painter.translate(paper.physicalWidth - 2 * paper.offsetX, 0);
        painter.rotate(90);
    }
    PainterCanvas canvas(painter);
    page.ReplayOn(canvas);
    painter.restore();
}

} // namespace printing
