#pragma once
// Arithmetic both printouts share: whole printer pixels, the columns of a printed graph, the texts of the
// vertical scales, the decimal steps of energy and offset ticks, the ROI table lines and the dwell time.
#include "core/Rounding.h"
#include "core/SpectrumRecord.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace printing {

// A position in printer pixels: rounded, halves to the even neighbour.
inline int32_t Px(double value) {
    return core::RoundToInt32(value);
}

// How 512 graph columns hold the channels: below one channel per column each channel takes several pixels.
struct GraphColumns {
    float channelsPerColumn = 1;
    int16_t pixelsPerChannel = 1;
    int16_t halfPixel = 0;
    int16_t lastColumn = 511;
};
// Channels per column that are not a positive number count as 1, so that nothing divides by 0.
GraphColumns GraphColumnsFor(float channelsPerColumn);

// The half and full labels of a linear scale topped at a power of two from 64 to 2^31, or 2^32 - 1 (held as
// -1): ("32 K", "64 K") for 65536. Both empty for any other top.
std::pair<QString, QString> FullScaleLabels(int32_t scaleTop);
// A bottom or top of the offset scale: its digits, or from 10^9 on in units of 10^9 with three decimals and
// "*10e9".
QString OffsetScaleLabel(uint32_t counts);

// The values at multiples of a decimal step between `low` (included) and `high` (excluded); the step is the
// power of ten a little below the range (100 for 158.5 up to 1584.9). None when the range is not positive or
// not finite; at most 64.
std::vector<double> DecimalTicks(double low, double high);
inline constexpr int kMaxTicks = 64;

// The ROI tables of the current-spectrum page: the MCS table, the amplitude table in channels and in keV.
enum class RoiTableFormat { Mcs, Channels, Energies };
QString RoiTableHeader(RoiTableFormat format);
// The line of ROI k of a view of the spectrum; `channels` is the view's channel count, the energies come
// from the spectrum's calibration in force.
QString RoiTableLine(RoiTableFormat format, const core::SpectrumRecord& spectrum, int view, int k,
                     int16_t channels);

// "Dwell Time = 1.0 ms": a time per channel in ms with one decimal; "Dwell Time = ?" for 0, a time not known.
QString DwellTimeText(double milliseconds);

} // namespace printing
