/*
 * Draws a DiagramScene in layers: the graph, the trace, their overlap in bar graphs, then ROIs,
 * marking line and cursor on top. The layers go through a Canvas that limits drawing to a range of
 * pixel columns, so the same code serves the whole picture and a narrow strip. Bars and vertical
 * lines are written straight into the image's memory, line and pixel graphs through QPainter.
 * Graph values are y positions, so a smaller value is a higher point.
 */
#include "display/DiagramRenderer.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace display {

namespace {

// Pen patterns of dashed and dotted lines, counted from the line's start at the zero line.
struct Pattern {
    int on;
    // A pixel is drawn when its distance from the start, modulo period, is below on: a dashed line
    // draws distances 0 to 17 and leaves 18 to 23.
    int period;
};
constexpr Pattern kSolid{1, 1};
constexpr Pattern kDashed{18, 24};
constexpr Pattern kDotted{3, 6};

// Refers to the image without owning it, so the image must outlive the canvas.
class Canvas {
public:
    explicit Canvas(QImage& image)
        : image_(image), width_(image.width()), height_(image.height()), clipLeft_(0),
          clipRight_(width_ - 1) {}
    // Only the pixel columns left..right are drawn.
    Canvas(QImage& image, int left, int right) : Canvas(image) {
        // Limits outside the image are cut to it, as VerticalLine checks x against the clip alone
        // before it writes.
        clipLeft_ = std::max(0, left);
        clipRight_ = std::min(width_ - 1, right);
    }

    // A vertical line from (x, from) up to and excluding (x, to), from > to.
    void VerticalLine(int x, int from, int to, QRgb color, Pattern pattern = kSolid) {
        if (x < clipLeft_ || x > clipRight_) {
            return;
        }
        // With from 100 and to 60 in an image 100 rows high, the rows 99 to 61 are drawn.
        const int top = std::max(to + 1, 0);
        const int bottom = std::min(from, height_ - 1);
        // The cast needs a format of 32 bits per pixel, such as the one MakeDiagramImage gives;
        // the stride is therefore counted in pixels, not bytes.
        auto* bits = reinterpret_cast<QRgb*>(image_.bits());
        const auto stride = static_cast<qsizetype>(image_.bytesPerLine() / 4);
        for (int y = bottom; y >= top; --y) {
            // The phase is counted from `from`, not from the cut bottom, so clipping does not
            // shift the pattern.
            if (pattern.period == 1 || (from - y) % pattern.period < pattern.on) {
                bits[y * stride + x] = color;
            }
        }
    }

    QImage& image() { return image_; }
    int ClipLeft() const { return clipLeft_; }
    int ClipRight() const { return clipRight_; }
    bool Clipped() const { return clipLeft_ > 0 || clipRight_ < width_ - 1; }
    // A painter that draws inside the clip only.
    void Clip(QPainter& painter) const {
        if (Clipped()) {
            painter.setClipRect(QRect(clipLeft_, 0, clipRight_ - clipLeft_ + 1, height_));
        }
    }

private:
    QImage& image_;
    int width_;
    int height_;
    int clipLeft_;
    int clipRight_;
};

int ValueAt(const GraphArray& g, int column) {
    // A column beside the array takes the value of the nearest end.
    return g[static_cast<size_t>(std::clamp(column, 0, 511))];
}

// Draws graph g for the graph columns from..to in one colour, by the graph type.
void DrawGraph(Canvas& canvas, const DiagramScene& s, const GraphArray& g, QRgb color, int from, int to) {
    const DiagramMetrics& m = s.metrics;
    // DrawMarks relies on this: a ROI outside the columns being redrawn arrives here as an empty
    // range.
    if (from > to) {
        return;
    }
    switch (static_cast<GraphType>(s.graphType)) {
    case GraphType::Line: {
        QPolygon points;
        points.reserve(to - from + 1);
        for (int j = from; j <= to; ++j) {
            points << QPoint(LineX(m, j), ValueAt(g, j));
        }
        QPainter painter(&canvas.image());
        canvas.Clip(painter);
        painter.setPen(
            QPen(QColor::fromRgb(color), LinePenWidth(m), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
        break;
    }
    case GraphType::Pixels: {
        QPainter painter(&canvas.image());
        canvas.Clip(painter);
        for (int j = from; j <= to; ++j) {
            painter.fillRect(CellRect(m, j, ValueAt(g, j)), QColor::fromRgb(color));
        }
        break;
    }
    default: {
        // Bars: every pixel column whose graph column lies in the range.
        const int firstX = std::max(canvas.ClipLeft(), FirstPixelOfColumn(m, from) - 1);
        const int lastX = std::min(canvas.ClipRight(), LastPixelOfColumn(m, to) + 1);
        for (int x = firstX; x <= lastX; ++x) {
            const int column = ColumnOfPixel(m, x);
            if (column >= from && column <= to) {
                canvas.VerticalLine(x, m.height, ValueAt(g, column), color);
            }
        }
        break;
    }
    }
}

// Needs both graph and trace, which the callers check. As y grows downward, the larger value is
// the shorter bar: with graph 40 and trace 70 the overlap runs from the zero line up to 70.
void DrawOverlap(Canvas& canvas, const DiagramScene& s) {
    const DiagramMetrics& m = s.metrics;
    for (int x = canvas.ClipLeft(); x <= canvas.ClipRight() && x < m.width; ++x) {
        const int column = ColumnOfPixel(m, x);
        canvas.VerticalLine(x, m.height, std::max(ValueAt(*s.graph, column), ValueAt(*s.trace, column)),
                            s.colors.overlap);
    }
}

void DrawFullHeight(Canvas& canvas, const DiagramScene& s, std::pair<int, int> pixels, QRgb color,
                    Pattern pattern) {
    // An empty pair, first greater than last, draws nothing.
    for (int x = std::max(pixels.first, canvas.ClipLeft()); x <= std::min(pixels.second, canvas.ClipRight());
         ++x) {
        canvas.VerticalLine(x, s.metrics.height, 0, color, pattern);
    }
}

// ROI colour, edges, marking line and cursor: the marks that lie over the graph. The ROI colour is drawn
// for the graph columns from..to only.
void DrawMarks(Canvas& canvas, const DiagramScene& s, int from, int to) {
    const DiagramMetrics& m = s.metrics;
    if (s.colourRois) {
        for (const RoiSpan& roi : s.rois) {
            // Skips a ROI that lies wholly on one side of the view; one that reaches in from
            // outside is cut to the visible columns below.
            if ((roi.begin < 0 && roi.end < 0) || (roi.begin > m.lastColumn && roi.end > m.lastColumn)) {
                continue;
            }
            // Draws the same graph again in the ROI colour, so the shape stays that of the graph
            // type.
            DrawGraph(canvas, s, *s.graph, s.colors.roi, std::max({roi.begin, 0, from}),
                      std::min({roi.end, m.lastColumn, to}));
        }
    }
    // The edges are drawn also when colourRois is off. A limit outside the view gets no edge,
    // instead of one moved to the border.
    for (const RoiSpan& roi : s.rois) {
        for (const int column : {roi.begin, roi.end}) {
            if (column >= 0 && column <= m.lastColumn) {
                DrawFullHeight(canvas, s, {FirstPixelOfColumn(m, column), LastPixelOfColumn(m, column)},
                               s.colors.roi, kDashed);
            }
        }
    }
    if (s.markingColumn) {
        DrawFullHeight(canvas, s, PixelsOfDisplayColumns(m, *s.markingColumn), s.colors.roi, kDotted);
    }
    if (s.cursorShown) {
        // Drawn last, so the cursor lies over the other marks. Its position counts display
        // columns, not graph columns, and is not multiplied by ppc.
        DrawFullHeight(canvas, s, PixelsOfDisplayColumns(m, s.cursorColumn), s.colors.cursor, kDotted);
    }
}

void DrawMarks(Canvas& canvas, const DiagramScene& s) {
    DrawMarks(canvas, s, 0, s.metrics.lastColumn);
}

} // namespace

std::vector<RoiSpan> RoiSpans(const std::vector<RoiSpan>& channelLimits, int firstChannel,
                              float channelsPerColumn, int pixelsPerChannel) {
    std::vector<RoiSpan> spans;
    spans.reserve(channelLimits.size());
    for (const RoiSpan& roi : channelLimits) {
        // The input holds channels and the output graph columns in the same type; order and number
        // stay, also for ROIs outside the view.
        spans.push_back({RoiColumn(roi.begin, firstChannel, channelsPerColumn, pixelsPerChannel),
                         RoiColumn(roi.end, firstChannel, channelsPerColumn, pixelsPerChannel)});
    }
    return spans;
}

QImage MakeDiagramImage(int width, int height) {
    // A QImage without width or height is null and cannot be painted on, hence at least one pixel
    // each way.
    return QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
}

void DrawFullDiagram(QImage& image, const DiagramScene& scene) {
    image.fill(scene.colors.back);
    if (!scene.graph) {
        return;
    }
    Canvas canvas(image);
    const int last = scene.metrics.lastColumn;
    DrawGraph(canvas, scene, *scene.graph, scene.colors.graph, 0, last);
    if (scene.trace) {
        DrawGraph(canvas, scene, *scene.trace, scene.colors.trace, 0, last);
        // The bars of the trace have covered those of the graph, so the shared part gets its own
        // colour afterwards.
        if (static_cast<GraphType>(scene.graphType) == GraphType::Bars) {
            DrawOverlap(canvas, scene);
        }
    }
    DrawMarks(canvas, scene);
}

void RedrawPixelColumns(QImage& image, const DiagramScene& scene, int left, int right) {
    left = std::max(left, 0);
    right = std::min(right, image.width() - 1);
    if (left > right) {
        return;
    }
    // The painter is a temporary that ends with this statement; DrawGraph may open its own on the
    // same image, and Qt allows one at a time.
    QPainter(&image).fillRect(QRect(left, 0, right - left + 1, image.height()),
                              QColor::fromRgb(scene.colors.back));
    if (!scene.graph) {
        return;
    }
    Canvas canvas(image, left, right);
    const DiagramMetrics& m = scene.metrics;
    // The graph columns whose drawing can reach these pixels: a line's segments and round ends reach half a
    // column beyond their points, so two more on either side keep every cut end outside the clip.
    const int from = std::max(0, ColumnOfPixel(m, left) - 2);
    const int to = std::min(m.lastColumn, ColumnOfPixel(m, right) + 2);
    DrawGraph(canvas, scene, *scene.graph, scene.colors.graph, from, to);
    if (scene.trace) {
        DrawGraph(canvas, scene, *scene.trace, scene.colors.trace, from, to);
        if (static_cast<GraphType>(scene.graphType) == GraphType::Bars) {
            // Takes no column range, as the canvas clip already holds it to the strip.
            DrawOverlap(canvas, scene);
        }
    }
    DrawMarks(canvas, scene, from, to);
}

void DrawNewGraph(QImage& image, const DiagramScene& scene, const GraphArray& previous) {
    if (!scene.graph) {
        return;
    }
    Canvas canvas(image);
    const int last = scene.metrics.lastColumn;
    if (static_cast<GraphType>(scene.graphType) != GraphType::Bars) {
        // Erasing repeats the old drawing in the back colour, so it covers the old graph only
        // while metrics and graph type are those it was drawn with.
        DrawGraph(canvas, scene, previous, scene.colors.back, 0, last);
    }
    DrawGraph(canvas, scene, *scene.graph, scene.colors.graph, 0, last);
    // Erasing and drawing the graph have gone over the marks, so these follow last.
    DrawMarks(canvas, scene);
}

} // namespace display
