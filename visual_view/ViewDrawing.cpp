/*
 * Paints the spectrum view into an image, either in full, as new points over the old graph, or one
 * cell at a time. Later layers cover earlier ones: background, band, graph, ROI parts, ROI edges,
 * marking line, cursor. A point is a cell ppc pixels wide, and ViewScene carries the geometry,
 * colours and graph that the routines share. To move the cursor cheaply, RepairCell rebuilds the
 * cell it leaves and DrawCursor then marks the new one.
 */
#include "visual_view/ViewDrawing.h"

#include "core/Rounding.h"
#include "display/DiagramGeometry.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace visual_view {

namespace {

// One row below the last row of the image, so a line from 0 to kBase, its end left out, covers the
// full height.
constexpr int kBase = kViewHeight; // the base line: no counts

// Out of each period of pixels along a line, the first `on` are drawn: kDashed draws 18 and skips
// 6.
struct Pattern {
    int on;
    int period;
};
constexpr Pattern kSolid{1, 1};
constexpr Pattern kDashed{18, 24};
constexpr Pattern kDotted{3, 6};

Pattern PatternOf(LineStyle style) {
    switch (style) {
    case LineStyle::Dashed:
        return kDashed;
    case LineStyle::Dotted:
        return kDotted;
    default:
        return kSolid;
    }
}

// Draws into an image it doesn't own. Pixel drops whatever lies outside, so the routines built on
// it need no clipping of their own. The image must hold 32-bit pixels, as they are written as
// QRgb.
class Surface {
public:
    explicit Surface(QImage& image) : image_(image) {}

    void Pixel(int x, int y, QRgb color) {
        if (x >= 0 && x < image_.width() && y >= 0 && y < image_.height()) {
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = color;
        }
    }
    // A line from (x, from) to (x, to), the end point left out, with a pen `width` pixels wide centred on x
    // and the pattern counted from the line's start.
    void VerticalLine(int x, int from, int to, int width, QRgb color, Pattern pattern = kSolid) {
        // Runs up or down as needed. Equal ends draw nothing, so a bar of height zero leaves no
        // pixel.
        const int step = to < from ? -1 : 1;
        for (int y = from; y != to; y += step) {
            // The distance from the start is positive in both directions, which keeps the pattern
            // right for lines drawn upwards.
            const int along = (y - from) * step;
            if (pattern.period > 1 && along % pattern.period >= pattern.on) {
                continue;
            }
            for (int k = 0; k < width; ++k) {
                // Width 4 at x = 14 covers columns 12 to 15; width 1 covers x alone.
                Pixel(x - width / 2 + k, y, color);
            }
        }
    }
    // The rectangle outline (x, y)-(x + 1, y + 1) with a pen `width` wide: a width x width blob.
    void PointRectangle(int x, int y, int width, QRgb color) {
        for (int r = 0; r < width; ++r) {
            for (int k = 0; k < width; ++k) {
                Pixel(x - width / 2 + k, y - width / 2 + r, color);
            }
        }
    }
    void Polyline(const QPolygon& points, int width, QRgb color) {
        if (points.size() < 2) {
            return;
        }
        // The painter ends with this method, before pixels are again written directly to the
        // image.
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor::fromRgb(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
    }
    // ppc vertical 1-pixel lines over the cell from column on, the whole height.
    void CellLines(int column, int ppc, QRgb color, LineStyle style) {
        for (int k = 0; k < ppc; ++k) {
            VerticalLine(column + k, 0, kBase, 1, color, PatternOf(style));
        }
    }

private:
    QImage& image_;
};

// The pen's centre in a point's cell: with ppc 4 and half 2, point 3 gives 14, and a pen 4 wide
// fills the cell's columns 12 to 15.
int X(const ViewScene& s, int point) {
    return point * s.ppc + s.half;
}

// The point is clamped to the array, so a neighbour beyond either end reads the outermost value.
int Y(const Graph& g, int point) {
    return g[static_cast<size_t>(std::clamp(point, 0, kViewColumns - 1))];
}

// The graph of points from..to in one colour, by the graph type.
void DrawPoints(Surface& surface, const ViewScene& s, const Graph& g, QRgb color, int from, int to) {
    if (from > to) {
        return;
    }
    switch (s.graphType) {
    case 1: {
        // Type 1 joins the points; a range of a single point draws nothing, as Polyline needs two.
        QPolygon line;
        for (int i = from; i <= to; ++i) {
            line << QPoint(X(s, i), Y(g, i));
        }
        surface.Polyline(line, s.ppc, color);
        break;
    }
    case 2:
        for (int i = from; i <= to; ++i) {
            if (s.ppc == 1) {
                surface.Pixel(i, Y(g, i), color);
            } else {
                surface.PointRectangle(X(s, i), Y(g, i), s.ppc, color);
            }
        }
        break;
    default:
        // Bars rise from the base line and stop just short of the point's own row.
        for (int i = from; i <= to; ++i) {
            surface.VerticalLine(X(s, i), kBase, Y(g, i), s.ppc, color);
        }
        break;
    }
}

// Both ends belong to the band; without a band the answer is false.
bool InBand(const ViewScene& s, int point) {
    return s.band && s.band->lld <= point && point <= s.band->uld;
}

void DrawBand(Surface& surface, const ViewScene& s) {
    if (!s.band) {
        return;
    }
    for (int c = s.band->lld; c <= s.band->uld; ++c) {
        surface.VerticalLine(X(s, c), 0, kBase, s.ppc, s.colors.band);
    }
}

// The old graph painted over: in the back colour, and in the band's colour inside the band.
void EraseOldGraph(Surface& surface, const ViewScene& s, const Graph& old) {
    const QRgb back = s.colors.back;
    switch (s.graphType) {
    case 1: {
        if (!s.band) {
            DrawPoints(surface, s, old, back, 0, s.last);
            break;
        }
        // Walked from the left; the pen changes where the band begins and ends, and that column is painted
        // over its whole height with the new pen.
        QRgb pen = InBand(s, 0) ? s.colors.band : back;
        // With a band from 10 to 20 the pen changes at points 10 and 21. The segment into such a
        // point is still drawn with the old pen, so its column is repainted afterwards.
        for (int i = 1; i <= s.last; ++i) {
            QPolygon segment;
            segment << QPoint(X(s, i - 1), Y(old, i - 1)) << QPoint(X(s, i), Y(old, i));
            surface.Polyline(segment, s.ppc, pen);
            const bool entering = InBand(s, i) && !InBand(s, i - 1);
            const bool leaving = !InBand(s, i) && InBand(s, i - 1);
            if (entering || leaving) {
                pen = entering ? s.colors.band : back;
                surface.VerticalLine(X(s, i), 0, kBase, s.ppc, pen);
            }
        }
        break;
    }
    case 2:
        for (int i = 0; i <= s.last; ++i) {
            // Each old point takes the colour of the background it stood on.
            const QRgb color = InBand(s, i) ? s.colors.band : back;
            if (s.ppc == 1) {
                surface.Pixel(i, Y(old, i), color);
            } else {
                surface.PointRectangle(X(s, i), Y(old, i), s.ppc, color);
            }
        }
        break;
    default:
        // Bars only grow during a measurement: drawn over, never erased.
        break;
    }
}

// ROI parts, ROI edges, marking line and cursor, over the graph.
void DrawMarks(Surface& surface, const ViewScene& s, bool fullRedraw) {
    // The callers return early without a graph, so the pointer is set here.
    const Graph& g = *s.graph;
    for (const auto& [b, e] : s.rois) {
        // Skips a ROI wholly to one side of the view and cuts the others to it: -5 to 10 colours
        // points 0 to 10. One that spans the whole view passes too.
        if ((b <= s.last || e <= s.last) && (b >= 0 || e >= 0)) {
            DrawPoints(surface, s, g, s.colors.roi, std::max(b, 0), std::min(e, s.last));
        }
    }
    for (const auto& [b, e] : s.rois) {
        for (const int point : {b, e}) {
            // Edges are not cut: one outside the view gets no line, though the visible part of its
            // ROI is coloured.
            if (point >= 0 && point <= s.last) {
                surface.CellLines(point * s.ppc, s.ppc, s.colors.roi, LineStyle::Dashed);
            }
        }
    }
    if (s.markingColumn) {
        // The style left by the ROI edges, or by the last cursor line.
        LineStyle style = s.rois.empty() ? LineStyle::Dotted : LineStyle::Dashed;
        if (fullRedraw && s.dottedMarkingInFullRedraw) {
            style = LineStyle::Dotted;
        }
        // The marking column is already in pixels, unlike the ROI edges, which are points and are
        // multiplied by ppc.
        surface.CellLines(core::RoundToInt32(*s.markingColumn), s.ppc, s.colors.roi, style);
    }
    // Drawn last so that the cursor stays visible over ROI edges and the marking line.
    surface.CellLines(s.cursorColumn, s.ppc, s.colors.cursor, LineStyle::Dotted);
}

} // namespace

int PointOfChannel(int channel, int firstChannel, float channelsPerColumn, int ppc) {
    return display::RoiColumn(channel, firstChannel, channelsPerColumn, ppc);
}

// Limits the band to the visible points: -20 to 50 with last 99 gives 0 to 50. If lld lies beyond
// last, the result has lld above uld, which DrawBand and InBand treat as no points.
std::optional<BandPoints> ClippedBand(int lld, int uld, int last) {
    if ((lld >= 0 || uld >= 0) && (lld <= kViewColumns - 1 || uld <= kViewColumns - 1)) {
        return BandPoints{std::max(lld, 0), std::min(uld, last)};
    }
    return std::nullopt;
}

// The pixels start out undefined, so DrawFullView must fill the image before the incremental
// routines use it. The format matches the QRgb writes in Surface.
QImage MakeViewImage() {
    return QImage(kViewColumns, kViewHeight, QImage::Format_RGB32);
}

void DrawFullView(QImage& image, const ViewScene& scene) {
    image.fill(scene.colors.back);
    // Without a graph the view is just the back colour, with no band, marks or cursor.
    if (!scene.graph) {
        return;
    }
    Surface surface(image);
    DrawBand(surface, scene);
    DrawPoints(surface, scene, *scene.graph, scene.colors.graph, 0, scene.last);
    DrawMarks(surface, scene, true);
}

// oldGraph must be the graph now in the image, drawn with the same scene geometry; otherwise the
// erasing misses its pixels and leaves traces.
void DrawNewPoints(QImage& image, const ViewScene& scene, const Graph& oldGraph) {
    if (!scene.graph) {
        return;
    }
    Surface surface(image);
    EraseOldGraph(surface, scene, oldGraph);
    DrawPoints(surface, scene, *scene.graph, scene.colors.graph, 0, scene.last);
    DrawMarks(surface, scene, false);
}

// Rebuilds one cell from the background up, which removes the cursor without a full redraw. column
// is the cell's left edge in pixels, and marks tells which ROI colours and lines belong there.
void RepairCell(QImage& image, const ViewScene& s, int column, const CellMarks& marks) {
    if (!s.graph) {
        return;
    }
    Surface surface(image);
    // With ppc 4 and half 2, column 12 is point 3 and its centre x is 14.
    const int p = column / std::max(1, s.ppc);
    const int x = column + s.half;
    surface.VerticalLine(x, 0, kBase, s.ppc, InBand(s, p) ? s.colors.band : s.colors.back);
    const QRgb color = marks.insideRoi ? s.colors.roi : s.colors.graph;
    const Graph& g = *s.graph;
    switch (s.graphType) {
    case 1: {
        // Wiping the cell cut the line on both sides, so the segments to both neighbours are drawn
        // again; the first and last cells lack one of them.
        if (column < kViewColumns - s.ppc) {
            surface.Polyline(QPolygon({QPoint(x, Y(g, p)), QPoint(x + s.ppc, Y(g, p + 1))}), s.ppc, color);
        }
        if (column >= s.ppc) {
            surface.Polyline(QPolygon({QPoint(x - s.ppc, Y(g, p - 1)), QPoint(x, Y(g, p))}), s.ppc, color);
        }
        break;
    }
    case 2:
        if (s.ppc == 1) {
            surface.Pixel(column, Y(g, p), color);
        } else {
            surface.PointRectangle(x, Y(g, p), s.ppc, color);
        }
        break;
    default:
        surface.VerticalLine(x, kBase, Y(g, p), s.ppc, color);
        break;
    }
    // The edge is dashed and the anchor dotted; with both in one cell, the anchor's pixels go over
    // the edge's in the same colour.
    if (marks.boundaryMark) {
        surface.CellLines(column, s.ppc, s.colors.roi, LineStyle::Dashed);
    }
    if (marks.anchorMark) {
        surface.CellLines(column, s.ppc, s.colors.roi, LineStyle::Dotted);
    }
}

// The dotted pattern leaves three of every six rows untouched, so the graph shows through. No
// graph is needed.
void DrawCursor(QImage& image, const ViewScene& scene, int column) {
    Surface surface(image);
    surface.CellLines(column, scene.ppc, scene.colors.cursor, LineStyle::Dotted);
}

} // namespace visual_view
