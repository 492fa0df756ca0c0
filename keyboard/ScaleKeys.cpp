/*
 * Turns an Up or Down press into a change of the scale arrays and tells the caller what to redraw.
 * ApplyScaleKey picks the scale and its mode, then steps the linear ladder through
 * StepLinearFullScale or counts decades itself.
 */
#include "keyboard/ScaleKeys.h"

#include "core/Rounding.h"

namespace keyboard {

namespace {
constexpr uint32_t k2p29 = 1u << 29;
constexpr uint32_t k2p30 = 1u << 30;
constexpr uint32_t k2p31 = 1u << 31;
constexpr uint32_t kTop = 0xFFFFFFFFu;
} // namespace

bool StepLinearFullScale(uint32_t& w, bool up, bool traceLadder) {
    const uint32_t floor = traceLadder ? 2 : 64;
    if (up) {
        // Doubling ends at 2^29 because 2^31 doubled would wrap to 0 in 32 bits; the top rungs are
        // set one by one.
        if (w >= floor && w <= k2p29)
            w *= 2;
        else if (w == k2p30)
            w = k2p31;
        else if (w == k2p31)
            w = kTop;
        else if (w == kTop)
            return false;
        // Off the ladder: unchanged, yet drawn again.
        return true;
    }
    if (w == floor)
        return false;
    // Starts at 2 * floor so that halving cannot fall below the floor.
    if (w >= 2 * floor && w <= k2p30)
        w = core::RoundToUInt32(w / 2.0);
    else if (w == k2p31)
        w = k2p30;
    else if (w == kTop)
        w = k2p31;
    return true;
}

ScaleKeyResult ApplyScaleKey(ScaleArrays& s, bool up, int view, bool traceShown, bool ctrlOnTrace) {
    const auto v = static_cast<size_t>(view & 1);
    ScaleKeyResult result;
    result.element = ctrlOnTrace && v == 0 ? 2 : static_cast<int>(v);
    int16_t& mode = s.nScaleMode[v];
    // An automatic mode becomes manual, and the same press goes on to step the scale below.
    if (mode == 0 || mode == 2) {
        ++mode;
        if (v == 0 && traceShown)
            ++s.nScaleMode[2];
    }
    result.redraw = true;
    if (mode == 1) {
        // The array is signed: the top rung 2^32 - 1 is stored as -1, hence the casts both ways.
        auto w = static_cast<uint32_t>(s.lFullScale[static_cast<size_t>(result.element)]);
        result.redraw = StepLinearFullScale(w, up, result.element == 2);
        s.lFullScale[static_cast<size_t>(result.element)] = static_cast<int32_t>(w);
        result.captionChanged = true;
    } else if (mode == 3) {
        // Decades belong to the view, Ctrl or not.
        result.element = static_cast<int>(v);
        int32_t& decades = s.lFullScale[v];
        if (up ? decades > 9 : decades < 3)
            result.redraw = false;
        else
            decades += up ? 1 : -1;
        result.captionChanged = true;
    } else {
        result.redraw = false;
    }
    return result;
}

} // namespace keyboard
