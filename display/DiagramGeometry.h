#pragma once
// Where the main diagram's parts fall in pixels: the 512 display columns spread over the diagram's width,
// graph columns of ppc display columns each, the cursor's and the marking line's pixel columns and the ROI
// columns. Pure.
#include "display/ViewArithmetic.h"

#include <QRect>
#include <cstdint>
#include <utility>

namespace display {

struct DiagramMetrics {
    int width = kDisplayColumns; // W
    int height = 0;              // H rounded; y = height is the zero line
    float d = 1;                 // pixels per display column
    float e = 1;                 // graph columns per pixel
    int ppc = 1;
    int half = 0;
    int lastColumn = kDisplayColumns - 1;
};

DiagramMetrics MetricsFor(int width, double height, const ColumnLayout& layout);

int ColumnOfPixel(const DiagramMetrics& m, int x);
int FirstPixelOfColumn(const DiagramMetrics& m, int column);
int LastPixelOfColumn(const DiagramMetrics& m, int column);
// Pixel columns covered by ppc display columns from a (possibly fractional) display column: the cursor, the
// marking line. Empty when first > last.
std::pair<int, int> PixelsOfDisplayColumns(const DiagramMetrics& m, double displayColumn);
// x of graph column j's point in the line graph, and the line pen's width.
int LineX(const DiagramMetrics& m, int column);
int LinePenWidth(const DiagramMetrics& m);
// A pixel cell of the pixel graph around y.
QRect CellRect(const DiagramMetrics& m, int column, int y);

// Graph column of a ROI limit: channels from the first shown, divided (truncating toward zero) by the
// channels of one graph column.
int RoiColumn(int channel, int firstChannel, float channelsPerColumn, int pixelsPerChannel);

} // namespace display
