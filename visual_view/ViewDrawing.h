#pragma once
// Drawing of the setup view's 512 x 200 diagram into its back buffer: the full redraw (cleared, then graph,
// ROI parts, dashed ROI edges, marking line, dotted cursor) and the incremental one of a poll (the old graph
// painted over in the back colour, or the band's colour inside the LLD-ULD band, and everything else drawn
// on top), and the two cells of a cursor move. Pens are as wide as a channel's columns; point i of the graph
// is drawn at x = i * ppc + half.
#include "visual_view/VisualVars.h"

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace visual_view {

using Graph = std::array<int16_t, kViewColumns>;

struct ViewColors {
    QRgb back = 0;
    QRgb graph = 0;
    QRgb roi = 0;
    QRgb cursor = 0;
    QRgb band = 0;
};

// The LLD-ULD band of the discriminator window, as graph points.
struct BandPoints {
    int lld = 0;
    int uld = 0;
};

// Line styles of the diagram's own line operation, 1 pixel wide.
enum class LineStyle { Solid, Dashed, Dotted };

struct ViewScene {
    const Graph* graph = nullptr;
    int32_t graphType = 0; // 0 bars, 1 line, 2 pixels
    int ppc = 1;
    int half = 0;
    int last = kViewColumns - 1;
    ViewColors colors;
    // Graph points of each ROI's first and last channel, as the last full redraw computed them.
    std::vector<std::pair<int, int>> rois;
    std::optional<double> markingColumn; // pixel column of the anchor while a ROI is being marked
    int cursorColumn = 0;
    std::optional<BandPoints> band;
    // The marking line of a full redraw is dotted even after dashed ROI edges.
    bool dottedMarkingInFullRedraw = false;
};

// Graph point of a ROI limit or of the LLD/ULD: channels from the first shown divided, truncating, by the
// channels of one point.
[[nodiscard]] int PointOfChannel(int channel, int firstChannel, float channelsPerColumn, int ppc);
// The band as drawn: none when it lies wholly outside the shown points, else clipped to 0 .. last.
[[nodiscard]] std::optional<BandPoints> ClippedBand(int lld, int uld, int last);

// A new image of the diagram.
[[nodiscard]] QImage MakeViewImage();

// Clears to the back colour and draws everything.
void DrawFullView(QImage& image, const ViewScene& scene);
// Paints the old graph over and draws the new one and the marks.
void DrawNewPoints(QImage& image, const ViewScene& scene, const Graph& oldGraph);

// What stands in the cell that the cursor leaves.
struct CellMarks {
    bool insideRoi = false;    // the graph there is drawn in the ROI colour
    bool boundaryMark = false; // a ROI edge stands in the cell
    bool anchorMark = false;   // the anchor of the ROI being marked stands in the cell
};
// Repairs the cell the cursor leaves: cleared (to the band colour inside the band), the graph's piece, a ROI
// edge and the anchor mark drawn again.
void RepairCell(QImage& image, const ViewScene& scene, int column, const CellMarks& marks);
// The dotted cursor, ppc lines wide.
void DrawCursor(QImage& image, const ViewScene& scene, int column);

} // namespace visual_view
