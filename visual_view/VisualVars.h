#pragma once
// The setup-window view state: the copy of the main window's amplitude view that the device-style setup
// windows show and zoom, with their own ROI table. The main window copies its view in before the MCA,
// amplifier, stabilisation and calibration dialogs and takes only the ROIs back afterwards.
#include "core/SpectrumRecord.h"

#include <array>
#include <cstdint>

namespace visual_view {

struct VisualVars {
    int16_t nVisualFirstChannel = 0;
    int16_t nVisualLastChannel = 0;
    int16_t nVisualChannels = 0;
    int16_t nVisualPixelsPerChannel = 0;
    int16_t nVisualHalfPixelsPerChannel = 0;
    int16_t nVisualLastColumn = 0;
    int16_t nVisualCursorColumn = 0;
    float fVisualChannelsPerColumn = 0;
    int32_t lVisualFullScale = 0;
    int32_t lVisualScaleOffset = 0;
    int16_t nVisualScaleMode = 0; // 0 linear automatic
    bool bVisualEnergyAxis = false;
    int16_t nVisualRoiCount = 0;
    std::array<core::RoiLimits, core::kMaxRois> tVisualRoiTable{};
};

} // namespace visual_view
