#pragma once
// Paints the main diagram into an image: the graph as bars, line or pixel cells, the additional trace and, in
// bar graphs, where the two overlap; the ROIs in their colour, their dashed edges, the dotted marking line
// and the dotted cursor. Lines run from the zero line (y = H) up to and excluding their end point, as the
// diagram was always drawn; the dashed and dotted patterns leave what lies beneath visible in their gaps.
#include "display/DiagramGeometry.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace display {

using GraphArray = std::array<int16_t, kDisplayColumns>;

enum class GraphType : int32_t { Bars = 0, Line = 1, Pixels = 2 };

// Graph columns of a ROI's first and last channel.
struct RoiSpan {
    int begin = 0;
    int end = 0;
    bool operator==(const RoiSpan&) const = default;
};

struct DiagramColors {
    QRgb back = 0;
    QRgb graph = 0;
    QRgb trace = 0;
    QRgb overlap = 0;
    QRgb roi = 0;
    QRgb cursor = 0;
};

struct DiagramScene {
    DiagramMetrics metrics;
    int32_t graphType = 0;
    DiagramColors colors;
    const GraphArray* graph = nullptr;
    const GraphArray* trace = nullptr; // the additional trace over the MCS view, or none
    bool colourRois = true;            // the amplitude view, or no trace
    std::vector<RoiSpan> rois;
    std::optional<double> markingColumn; // display column of the channel where a new ROI began
    int cursorColumn = 0;
    bool cursorShown = true;
};

std::vector<RoiSpan> RoiSpans(const std::vector<RoiSpan>& channelLimits, int firstChannel,
                              float channelsPerColumn, int pixelsPerChannel);

// A fresh image of the diagram's size, ready to be drawn into.
QImage MakeDiagramImage(int width, int height);

// Clears to the back colour and draws everything.
void DrawFullDiagram(QImage& image, const DiagramScene& scene);

// Draws the pixel columns left..right again as DrawFullDiagram draws them, and nothing else: how the cursor
// drawing gives the columns it leaves their picture back.
void RedrawPixelColumns(QImage& image, const DiagramScene& scene, int left, int right);

// Draws a new graph over the old one without clearing: line and pixel graphs erase `previous` first; bars
// only grow during a measurement and are drawn over. ROIs, edges, marking line and cursor are drawn again on
// top.
void DrawNewGraph(QImage& image, const DiagramScene& scene, const GraphArray& previous);

} // namespace display
