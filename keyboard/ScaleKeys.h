#pragma once
// Up and Down on the vertical scale: the first press turns an automatic scale into its manual counterpart,
// then each press walks the linear ladder 64 ... 2^29, 2^30, 2^31, 2^32 - 1 (from 2 for the additional
// trace's own scale) or adds or removes a decade between 2 and 10. Pure.
#include <array>
#include <cstdint>

namespace keyboard {

// The scale arrays of the display: 0 MCS view, 1 amplitude view, 2 the additional trace over the MCS view.
struct ScaleArrays {
    std::array<int16_t, 3> nScaleMode{};
    std::array<int32_t, 3> lFullScale{};
};

struct ScaleKeyResult {
    bool redraw = false;
    int element = 0;             // the scale that changed: the view's, or 2 for the trace's
    bool captionChanged = false; // LabelVfs shows the new mode
};

// `view` is bit 0 of the presentation; `ctrlOnTrace` when Ctrl alone is held on the MCS view with the
// additional trace.
[[nodiscard]] ScaleKeyResult ApplyScaleKey(ScaleArrays& scales, bool up, int view, bool traceShown,
                                           bool ctrlOnTrace);

// One step on the linear ladder; false when the top (up) or the floor (down) is reached and nothing changes.
[[nodiscard]] bool StepLinearFullScale(uint32_t& fullScale, bool up, bool traceLadder);

} // namespace keyboard
