// Up and Down on the vertical scale: the manual modes, the linear ladders of the spectrum and of the
// additional trace, the decades, Ctrl on the trace and the offset mode.
#include "keyboard/ScaleKeys.h"

#include <gtest/gtest.h>

using keyboard::ApplyScaleKey;
using keyboard::ScaleArrays;

namespace {
constexpr int32_t k2p29 = 536870912;
constexpr int32_t k2p30 = 1073741824;
// Full scales are unsigned 32-bit values kept in signed fields. As int32_t this constant is
// negative and kTop is -1, so ordering or halving them needs a cast to uint32_t first.
const auto k2p31 = static_cast<int32_t>(2147483648u);
const auto kTop = static_cast<int32_t>(4294967295u);
} // namespace

TEST(ScaleKeys, TheLinearLadder) {
    struct Case {
        bool up;
        int32_t before;
        int32_t after;
        bool redraw;
    };
    // The top step goes from 2^31 to 4294967295, because 2^32 does not fit, and comes back to
    // exactly 2^31. Halving drops the remainder, 1001 to 500. The redraw flag does not mean that
    // the value changed: 600000000, 10 and 100 stay as they are and still ask for a redraw, while
    // the ends of the ladder, the top and 64, do not.
    const Case cases[] = {
        {true, 1000, 2000, true},
        {true, 64, 128, true},
        {true, k2p29, k2p30, true},
        {true, k2p30, k2p31, true},
        {true, k2p31, kTop, true},
        {true, kTop, kTop, false},
        {true, 600000000, 600000000, true},
        {true, 10, 10, true},
        {false, kTop, k2p31, true},
        {false, k2p31, k2p30, true},
        {false, k2p30, k2p29, true},
        {false, 128, 64, true},
        {false, 64, 64, false},
        {false, 100, 100, true},
        {false, 1001, 500, true},
        {false, 1000, 500, true},
    };
    for (const Case& c : cases) {
        ScaleArrays s;
        // Mode 1 is already manual and linear, so the press changes the scale and not the mode.
        s.nScaleMode = {1, 1, 1};
        s.lFullScale = {0, c.before, 0};
        const auto r = ApplyScaleKey(s, c.up, 1, false, false);
        EXPECT_EQ(uint32_t(s.lFullScale[1]), uint32_t(c.after)) << c.up << " " << uint32_t(c.before);
        EXPECT_EQ(r.redraw, c.redraw) << c.up << " " << uint32_t(c.before);
        EXPECT_EQ(r.element, 1);
    }
    // Down from the top walks 2^31, 2^30, 2^29.
    ScaleArrays s;
    s.nScaleMode = {1, 1, 1};
    s.lFullScale = {kTop, 0, 0};
    for (const int32_t expected : {k2p31, k2p30, k2p29}) {
        EXPECT_TRUE(ApplyScaleKey(s, false, 0, false, false).redraw);
        EXPECT_EQ(s.lFullScale[0], expected);
    }
}

TEST(ScaleKeys, TheFirstPressMakesTheScaleManual) {
    ScaleArrays s;
    s.nScaleMode = {0, 0, 0};
    s.lFullScale = {1000, 0, 64};
    // The press that leaves mode 0 also takes its step, 1000 to 2000, and is not spent on the
    // switch.
    auto r = ApplyScaleKey(s, true, 0, true, false);
    EXPECT_EQ(s.nScaleMode, (std::array<int16_t, 3>{1, 0, 1})); // the trace's mode follows the MCS view's
    EXPECT_EQ(s.lFullScale[0], 2000);
    EXPECT_TRUE(r.redraw);
    EXPECT_TRUE(r.captionChanged);

    s.nScaleMode = {2, 2, 0};
    s.lFullScale = {0, 5, 0};
    r = ApplyScaleKey(s, false, 1, false, false);
    // Mode 2 has its own manual partner, mode 3, where one press moves a single decade, 5 to 4.
    EXPECT_EQ(s.nScaleMode[1], 3);
    EXPECT_EQ(s.lFullScale[1], 4);
    EXPECT_TRUE(r.redraw);
}

TEST(ScaleKeys, CtrlChangesTheTracesOwnScale) {
    ScaleArrays s;
    s.nScaleMode = {1, 0, 1};
    s.lFullScale = {1024, 0, 2};
    // With the trace shown on view 0, Ctrl redirects the step to element 2, and the view's own
    // 1024 stays untouched.
    auto r = ApplyScaleKey(s, true, 0, true, true);
    EXPECT_EQ(r.element, 2);
    EXPECT_EQ(s.lFullScale[2], 4);
    EXPECT_EQ(s.lFullScale[0], 1024);
    EXPECT_TRUE(r.redraw);
    r = ApplyScaleKey(s, false, 0, true, true);
    EXPECT_EQ(s.lFullScale[2], 2);
    r = ApplyScaleKey(s, false, 0, true, true);
    EXPECT_FALSE(r.redraw); // the trace's floor is 2
    EXPECT_EQ(s.lFullScale[2], 2);
    // An odd value doubles as well, so the trace's scale need not be a power of two.
    s.lFullScale[2] = 3;
    EXPECT_TRUE(ApplyScaleKey(s, true, 0, true, true).redraw);
    EXPECT_EQ(s.lFullScale[2], 6);

    // On the amplitude view Ctrl changes nothing of the trace.
    s.nScaleMode = {1, 1, 1};
    s.lFullScale = {0, 256, 2};
    r = ApplyScaleKey(s, false, 1, false, true);
    EXPECT_EQ(r.element, 1);
    EXPECT_EQ(s.lFullScale[1], 128);
    EXPECT_EQ(s.lFullScale[2], 2);
}

TEST(ScaleKeys, DecadesAndTheOffsetMode) {
    struct Case {
        bool up;
        int32_t before;
        int32_t after;
        bool redraw;
    };
    // Decades run from 2 to 10, and a press at either end changes nothing and asks for no redraw.
    for (const Case& c : {Case{true, 9, 10, true}, Case{true, 10, 10, false}, Case{false, 3, 2, true},
                          Case{false, 2, 2, false}}) {
        ScaleArrays s;
        s.nScaleMode = {3, 0, 4};
        // 77 is a marker in the trace's slot that must come through unchanged.
        s.lFullScale = {c.before, 0, 77};
        // Ctrl on the trace changes the view's decades all the same.
        const auto r = ApplyScaleKey(s, c.up, 0, true, true);
        EXPECT_EQ(s.lFullScale[0], c.after) << c.up << " " << c.before;
        EXPECT_EQ(s.lFullScale[2], 77);
        EXPECT_EQ(r.redraw, c.redraw);
        EXPECT_EQ(r.element, 0);
    }
    ScaleArrays s;
    // In mode 4 the key is ignored altogether, with no step, no switch to a manual mode and no new
    // caption.
    s.nScaleMode = {4, 0, 4};
    s.lFullScale = {5000, 0, 0};
    const auto r = ApplyScaleKey(s, true, 0, true, false);
    EXPECT_FALSE(r.redraw);
    EXPECT_FALSE(r.captionChanged);
    EXPECT_EQ(s.nScaleMode[0], 4);
    EXPECT_EQ(s.lFullScale[0], 5000);
}
