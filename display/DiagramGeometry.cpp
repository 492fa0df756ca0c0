/*
 * Converts between pixels, display columns and graph columns. MetricsFor derives the two scale
 * factors once, d from display columns to pixels and e from pixels to graph columns, and the
 * functions taking the metrics build on them.
 */
#include "display/DiagramGeometry.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>

namespace display {

DiagramMetrics MetricsFor(int width, double height, const ColumnLayout& layout) {
    DiagramMetrics m;
    m.width = std::max(0, width);
    m.height = std::max(0, core::RoundToInt32(height));
    // At least 1, so that e below never divides by zero through ppc.
    m.ppc = std::max<int>(1, layout.nPixelsPerChannel);
    m.half = layout.nHalfPixelsPerChannel;
    m.lastColumn = std::clamp<int>(layout.nLastColumn, 0, kDisplayColumns - 1);
    m.d = static_cast<float>(m.width) / kDisplayColumns;
    // With width 1024 and ppc 4, d is 2 and e is 512 / 4096 = 0.125, so pixel 17 gives 2.125 and
    // lies in column 2.
    m.e = m.width > 0 ? static_cast<float>(kDisplayColumns) / static_cast<float>(m.ppc * m.width) : 0.0f;
    return m;
}

int ColumnOfPixel(const DiagramMetrics& m, int x) {
    return std::min(m.lastColumn, static_cast<int>(std::floor(static_cast<float>(x) * m.e)));
}

int FirstPixelOfColumn(const DiagramMetrics& m, int column) {
    // Adding 0.999 rounds up, but lets a tiny float excess pass. With d = 1.5 and ppc 1, column 0
    // covers pixels 0 to 1 and column 1 only pixel 2.
    return static_cast<int>(std::floor(m.d * static_cast<float>(column * m.ppc) + 0.999f));
}

int LastPixelOfColumn(const DiagramMetrics& m, int column) {
    return static_cast<int>(std::floor(m.d * static_cast<float>((column + 1) * m.ppc) - 0.001f));
}

std::pair<int, int> PixelsOfDisplayColumns(const DiagramMetrics& m, double displayColumn) {
    const auto c = static_cast<float>(displayColumn);
    return {static_cast<int>(std::floor(m.d * c + 0.999f)),
            static_cast<int>(std::floor(m.d * (c + static_cast<float>(m.ppc)) - 0.001f))};
}

int LineX(const DiagramMetrics& m, int column) {
    return core::RoundToInt32(m.d * static_cast<float>(column * m.ppc + m.half));
}

int LinePenWidth(const DiagramMetrics& m) {
    return std::max(1, core::RoundToInt32(m.d * static_cast<float>(m.ppc)));
}

QRect CellRect(const DiagramMetrics& m, int column, int y) {
    const int left = FirstPixelOfColumn(m, column);
    const int right =
        static_cast<int>(std::floor(m.d * static_cast<float>(column * m.ppc + m.ppc) - 0.001f)) + 1;
    // With d = 2, ppc 4 and half 2 the cell covers the rows y - 4 to y + 3.
    const int top = y - core::RoundToInt32(m.d * static_cast<float>(m.half));
    const int bottom = y + core::RoundToInt32(m.d * static_cast<float>(m.ppc - m.half));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int RoiColumn(int channel, int firstChannel, float channelsPerColumn, int pixelsPerChannel) {
    // With 4 channels per column and ppc 1, channel 110 from first channel 100 gives 10 / 4 = 2.
    // The floor of 1 keeps the division valid when the product rounds to 0.
    const int divisor =
        std::max(1, core::RoundToInt32(pixelsPerChannel * static_cast<double>(channelsPerColumn)));
    return (channel - firstChannel) / divisor;
}

} // namespace display
