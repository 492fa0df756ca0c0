#pragma once
// The ROI marking state that the main window's keys and mouse share (and the device-style setup windows use
// for their own marking): begun by the Shift press, ended by its release or a refusal.
#include <array>
#include <cstdint>

namespace keyboard {

struct KeyboardVars {
    bool bRoiMarking = false;
    // The anchor (the cursor channel at the Shift press) and, after the release, the end; ordered then.
    std::array<int16_t, 2> nRoiMarkChannels{};
    // Refusals found at the Shift press: the view is full, the anchor lies above the maximum ULD, the anchor
    // lies inside a ROI.
    std::array<bool, 3> bRoiMarkError{};
    // The channels the marked ROI may reach.
    int16_t nRoiMarkLowerLimit = 0;
    int16_t nRoiMarkUpperLimit = 0;
    // The presentation at the Shift press: a marking ends when the view changes under it.
    int16_t nRoiMarkPresentation = 0;
    bool bMouseDragging = false;
};

} // namespace keyboard
