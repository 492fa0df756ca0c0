#pragma once
// The view state of the device-style setup windows: the shown channel range, zoom, cursor, vertical scale,
// ROI table and x axis. One set for every setup window and the MCA dialog. The main window copies its
// amplitude view in before the MCA, amplifier, stabilisation and calibration dialogs and takes only the ROIs
// back afterwards; nothing resets it when a window opens, so a second window starts with the view that the
// first one left.
#include "core/SpectrumRecord.h"

#include <array>
#include <cstdint>

namespace visual_view {

inline constexpr int kViewColumns = 512;
inline constexpr int kViewHeight = 200;
inline constexpr int kViewRois = core::kMaxRois;

struct VisualVars {
    int16_t nVisualChannels = 0;         // channels of the amplitude spectrum, 128 to 16384
    int16_t nVisualFirstChannel = 0;     // channel at column 0
    int16_t nVisualLastChannel = 0;      // last channel shown
    float fVisualChannelsPerColumn = 0;  // a power of two from 0.25 up to channels / 512
    int16_t nVisualPixelsPerChannel = 1; // 2 or 4 below one channel per column, else 1
    int16_t nVisualHalfPixelsPerChannel = 0;
    int16_t nVisualLastColumn = kViewColumns - 1; // index of the last graph point
    int16_t nVisualCursorColumn = 0;              // 0 .. 511, a multiple of the pixels per channel
    // Top and bottom of the vertical scale: counts in the linear modes (held as unsigned bit patterns),
    // decades in the logarithmic ones.
    int32_t lVisualFullScale = 0;
    int32_t lVisualScaleOffset = 0;
    int16_t nVisualScaleMode = 0; // 0 linear auto, 1 linear by hand, 2 log auto, 3 log by hand
    int16_t nVisualRoiCount = 0;  // 0 .. 16
    std::array<core::RoiLimits, kViewRois> tVisualRoiTable{}; // sorted by nBegin, disjoint
    bool bVisualEnergyAxis = false;                           // x scale and readouts in keV (F9)
};

} // namespace visual_view
