// Where the arrow keys and the mouse put the cursor: steps and acceleration, the scrolls at every expand
// level, the marking limits, the drag's whole cells and the zone of the diagram's own pointer.
#include "keyboard/CursorSteps.h"

#include <gtest/gtest.h>

#include <string>

using core::ViewRange;
using keyboard::MarkLimits;

namespace {

ViewRange View(int16_t channels, float cpc, int first, int cursor) {
    const core::ColumnLayout layout = core::ColumnLayoutFor(cpc);
    ViewRange v;
    v.nChannels = channels;
    v.fChannelsPerColumn = cpc;
    v.nFirstChannel = int16_t(first);
    v.nLastChannel = int16_t(first + int(512 * cpc) - 1);
    v.nPixelsPerChannel = layout.nPixelsPerChannel;
    v.nHalfPixelsPerChannel = layout.nHalfPixelsPerChannel;
    v.nLastColumn = layout.nLastColumn;
    v.nCursorColumn = int16_t(cursor);
    return v;
}

keyboard::ArrowStep Left(const ViewRange& v, int16_t count = 1, std::optional<MarkLimits> m = {}) {
    return keyboard::StepCursorByKey(v, false, count, m);
}
keyboard::ArrowStep Right(const ViewRange& v, int16_t count = 1, std::optional<MarkLimits> m = {}) {
    return keyboard::StepCursorByKey(v, true, count, m);
}

struct Expected {
    int column;
    int first;
    int last;
    bool scrolled;
};

void Check(const keyboard::ArrowStep& s, const Expected& e, const std::string& what) {
    EXPECT_EQ(s.view.nCursorColumn, e.column) << what;
    EXPECT_EQ(s.view.nFirstChannel, e.first) << what;
    EXPECT_EQ(s.view.nLastChannel, e.last) << what;
    EXPECT_EQ(s.scrolled, e.scrolled) << what;
    EXPECT_FALSE(s.shortSound) << what;
}

} // namespace

TEST(CursorSteps, HeldKeysAccelerateOneDisplayPointAtATime) {
    for (const float cpc : {0.25f, 0.5f, 1.0f, 8.0f}) {
        const ViewRange v = View(16384, cpc, 0, 256);
        const int ppc = v.nPixelsPerChannel;
        for (const int16_t count : {1, 2, 3, 10}) {
            const auto r = Right(v, count);
            EXPECT_EQ(r.view.nCursorColumn, 256 + ppc * count) << cpc << " " << count;
            EXPECT_FALSE(r.outOfRange);
            const auto l = Left(v, count);
            EXPECT_EQ(l.view.nCursorColumn, 256 - ppc * count) << cpc << " " << count;
            EXPECT_FALSE(l.scrolled);
        }
    }
}

TEST(CursorSteps, ConcreteScrolls) {
    // One channel per column.
    Check(Left(View(4096, 1, 1024, 0)), {127, 896, 1407, true}, "left by a quarter");
    Check(Left(View(4096, 1, 100, 0)), {99, 0, 511, true}, "left to the start");
    Check(Right(View(4096, 1, 1024, 511)), {384, 1152, 1663, true}, "right by a quarter");
    Check(Right(View(4096, 1, 3500, 511)), {428, 3584, 4095, true}, "right to the end");
    // The end test is ">=": a view ending at channels - 2 scrolls no further.
    Check(Right(View(4096, 1, 3583, 511)), {511, 3583, 4094, false}, "right at channels - 2");
    // Zoomed in: four columns a channel.
    Check(Left(View(1024, 0.25f, 512, 0)), {124, 480, 607, true}, "0.25, left by a quarter");
    Check(Left(View(1024, 0.25f, 20, 0)), {76, 0, 127, true}, "0.25, left to the start");
    // Two channels a column.
    Check(Right(View(4096, 2, 1024, 511)), {384, 1280, 2303, true}, "2, right by a quarter");
    // At the ends of the spectrum.
    Check(Left(View(16384, 32, 0, 0)), {0, 0, 16383, false}, "left at channel 0");
    Check(Right(View(16384, 32, 0, 511)), {511, 0, 16383, false}, "right at the end");
}

TEST(CursorSteps, EveryScrollAtEveryExpandLevel) {
    for (int channels = 128; channels <= 16384; channels *= 2) {
        for (float cpc = 0.25f; cpc <= 32.0f; cpc *= 2) {
            const int span = int(512 * cpc);
            if (span > channels)
                continue;
            const auto n = int16_t(channels);
            const int ppc = cpc < 1 ? int(1 / cpc) : 1;
            const int quarter = int(128 * cpc);
            const std::string at =
                std::to_string(channels) + " channels, " + std::to_string(cpc) + " a column";
            const bool scrollable = span < channels;

            // Left out of column 0 at the start: stays, no scroll, the key count starts again.
            auto s = Left(View(n, cpc, 0, 0));
            Check(s, {0, 0, span - 1, false}, at + ", left at the start");
            EXPECT_TRUE(s.outOfRange);
            // Right out of the last cell at the end: stays in column 512 - ppc.
            s = Right(View(n, cpc, channels - span, 512 - ppc));
            Check(s, {512 - ppc, channels - span, channels - 1, false}, at + ", right at the end");
            EXPECT_TRUE(s.outOfRange);
            if (!scrollable)
                continue;
            // Left with fewer than a quarter's channels before the view: to channel 0, cursor one point
            // left of the old first channel.
            const int near = quarter / 2;
            if (near >= 1 && near + span <= channels) {
                Check(Left(View(n, cpc, near, 0)), {64 - ppc, 0, span - 1, true},
                      at + ", left near the start");
            }
            // Left with more: a quarter of the diagram, cursor in column 128 - ppc.
            if (2 * quarter + span <= channels)
                Check(Left(View(n, cpc, 2 * quarter, 0)), {128 - ppc, quarter, quarter + span - 1, true},
                      at + ", left by a quarter");
            // Right far from the end: a quarter, cursor in column 384 on the channel after the old last.
            if (quarter + span + ppc * cpc < channels)
                Check(Right(View(n, cpc, 0, 512 - ppc)), {384, quarter, quarter + span - 1, true},
                      at + ", right by a quarter");
            // Right near the end: to the last channel, cursor on the channel after the old last.
            if (channels - span - near >= 0 && near >= 1) {
                const int first = channels - span - near;
                Check(Right(View(n, cpc, first, 512 - ppc)), {448, channels - span, channels - 1, true},
                      at + ", right near the end");
            }
        }
    }
}

TEST(CursorSteps, AMarkingStopsAtItsLimitsWithTheShortSound) {
    // A KIB's 4096 channels, maximum ULD 3967: at one channel a column and below.
    for (const float cpc : {1.0f, 0.5f, 0.25f}) {
        const int ppc = int(1 / cpc);
        const int first = 3904;
        const int column = int((3967 - first) / cpc); // on channel 3967
        const auto s = Right(View(4096, cpc, first, column), 1, MarkLimits{0, 3967});
        EXPECT_TRUE(s.shortSound) << cpc;
        EXPECT_EQ(s.view.nCursorColumn, column) << cpc;
        EXPECT_FLOAT_EQ(keyboard::CursorChannelOf(s.view.nCursorColumn, s.view), 3967.0f) << cpc;
        // One cell before the limit the step is free.
        const auto free = Right(View(4096, cpc, first, column - ppc), 1, MarkLimits{0, 3967});
        EXPECT_FALSE(free.shortSound);
        EXPECT_EQ(free.view.nCursorColumn, column);
    }
    // A neighbour ending at 1100: the lower limit 1101 holds against a fast key.
    auto s = Left(View(4096, 1, 1024, 80), 5, MarkLimits{1101, 1199});
    EXPECT_TRUE(s.shortSound);
    EXPECT_EQ(s.view.nCursorColumn, 77);
    // Two channels a column.
    s = Left(View(4096, 2, 1024, 39), 1, MarkLimits{1101, 1199});
    EXPECT_TRUE(s.shortSound);
    EXPECT_EQ(s.view.nCursorColumn, 39);
    s = Right(View(4096, 2, 1024, 87), 1, MarkLimits{1101, 1199});
    EXPECT_TRUE(s.shortSound);
    EXPECT_EQ(s.view.nCursorColumn, 87);
    // Without a marking the same steps are free and silent.
    EXPECT_FALSE(Left(View(4096, 1, 1024, 80), 5).shortSound);
}

TEST(CursorSteps, ADragMovesInWholeCells) {
    ViewRange v = View(1024, 0.25f, 0, 8); // four columns a cell
    EXPECT_FALSE(keyboard::StepCursorByDrag(v, 11.9f, {}));
    EXPECT_FALSE(keyboard::StepCursorByDrag(v, 4.1f, {}));
    struct Case {
        float pointer;
        int column;
    };
    for (const Case& c : {Case{12.0f, 12}, Case{3.9f, 4}, Case{14.5f, 12}, Case{-50.0f, 0}, Case{1.0e9f, 508},
                          Case{-1.0e9f, 0}, Case{600.0f, 508}}) {
        const auto step = keyboard::StepCursorByDrag(v, c.pointer, {});
        ASSERT_TRUE(step) << c.pointer;
        EXPECT_EQ(step->column, c.column) << c.pointer;
        EXPECT_FALSE(step->shortSound) << c.pointer;
    }
    // Marking: a drag across the neighbour at channel 1200 stops on 1199 with the short sound.
    v = View(4096, 1, 1024, 100);
    auto step = keyboard::StepCursorByDrag(v, 400.0f, MarkLimits{1101, 1199});
    ASSERT_TRUE(step);
    EXPECT_EQ(step->column, 175);
    EXPECT_TRUE(step->shortSound);
    step = keyboard::StepCursorByDrag(v, 10.0f, MarkLimits{1101, 1199});
    ASSERT_TRUE(step);
    EXPECT_EQ(step->column, 77);
    EXPECT_TRUE(step->shortSound);
}

TEST(CursorSteps, TheDiagramOffersToGrabTheCursorAroundIt) {
    struct Case {
        float pointer;
        int16_t cursor;
        int16_t ppc;
        bool own;
    };
    for (const Case& c : {Case{98.0f, 100, 1, false}, Case{98.01f, 100, 1, true}, Case{100.0f, 100, 1, true},
                          Case{101.49f, 100, 1, true}, Case{101.5f, 100, 1, false}, Case{6.01f, 8, 4, true},
                          Case{10.99f, 8, 4, true}, Case{11.0f, 8, 4, false}}) {
        EXPECT_EQ(keyboard::PointerOverCursor(c.pointer, c.cursor, c.ppc), c.own) << c.pointer;
    }
    EXPECT_FLOAT_EQ(keyboard::PointerColumn(350, 700), 256.0f);
    EXPECT_FLOAT_EQ(keyboard::PointerColumn(350, 0), 0.0f);
}
