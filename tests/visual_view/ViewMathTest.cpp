// The setup view's arithmetic with the worked examples of its zoom keys, cursor keys, scrolling, ROI marking
// and deleting, vertical scale by hand, labels and ticks.
#include "visual_view/ViewMath.h"
#include "display/ViewArithmetic.h"
#include "platform/devlink/McaRecords.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace visual_view;

namespace {

// Builds a test view in two stages. The scale goes in before ApplyColumnLayout, which gets nothing
// but the view itself; window and cursor go in afterwards, so these values hold whatever the
// layout wrote. The last channel follows from 512 columns: first 10 at 0.25 channels per column
// gives 10 + 128 - 1 = 137.
core::ViewRange View(int16_t channels, float cpc, int16_t first, int16_t cursor) {
    core::ViewRange v = core::WholeSpectrumView(channels);
    v.fChannelsPerColumn = cpc;
    core::ApplyColumnLayout(v);
    v.nFirstChannel = first;
    v.nLastChannel = static_cast<int16_t>(first + cpc * 512 - 1);
    v.nCursorColumn = cursor;
    return v;
}

// Reads the channel back through the same conversion that marking uses, so a test can check column
// and window together instead of each alone.
float ChannelAt(const core::ViewRange& v) {
    return keyboard::CursorChannelOf(v.nCursorColumn, v);
}

// Stores the pairs in the order given, without sorting or checking for overlaps. A caller that
// compares tables or looks for gaps must therefore list the ROIs in ascending order.
keyboard::RoiTable Table(std::initializer_list<std::pair<int16_t, int16_t>> rois) {
    keyboard::RoiTable t;
    for (const auto& [b, e] : rois) {
        t.limits[static_cast<size_t>(t.count++)] = {b, e};
    }
    return t;
}

} // namespace

// Zooming keeps the cursor's channel in its column as far as the spectrum allows. From 8 to 4
// channels per column, channel 2048 in column 256 needs a first channel of 2048 - 256 * 4 = 1024.
// Where the window would pass an end it is clamped, and the column moves instead: channel 3584 in
// a window starting at 3072 with 2 channels per column lands in column 256.
TEST(SetupViewZoom, F7AndF8WorkedExamples) {
    struct Case {
        const char* what;
        bool expand;
        core::ViewRange before;
        bool changes;
        int16_t first, last;
        float cpc;
        int16_t cursor;
    };
    // In the 0.5 case the cursor is on channel 1003. Keeping column 6 at 0.25 would need a start
    // of 1001.5; the window starts at 1002, so channel 1003 begins at column 4. At 0.25 a channel
    // covers 4 columns, which is why the cursor sits on multiples of 4.
    const Case cases[] = {
        {"F7 at 8 channels per column keeps channel 2048 in column 256", true, View(4096, 8, 0, 256), true,
         1024, 3071, 4, 256},
        {"F8 clamps at the end of the spectrum", false, View(4096, 1, 3584, 0), true, 3072, 4095, 2, 256},
        {"F8 from the start keeps channel 100", false, View(4096, 1, 0, 100), true, 0, 1023, 2, 50},
        {"F7 from 0.5 snaps the cursor to a multiple of 4", true, View(4096, 0.5f, 1000, 6), true, 1002, 1129,
         0.25f, 4},
        {"F7 at 0.25 changes nothing", true, View(4096, 0.25f, 10, 8), false, 10, 137, 0.25f, 8},
        {"F8 with the whole spectrum shown changes nothing", false, View(4096, 8, 0, 100), false, 0, 4095, 8,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ExpandView and UnexpandView change the view in place, so each case works on its own
        // copy.
        core::ViewRange v = c.before;
        // The result says whether the zoom took place. The fields are compared in the refused
        // cases too, so a refusal must also leave window and cursor as they were.
        EXPECT_EQ(c.expand ? display::ExpandView(v) : display::UnexpandView(v), c.changes);
        EXPECT_EQ(v.nFirstChannel, c.first);
        EXPECT_EQ(v.nLastChannel, c.last);
        EXPECT_FLOAT_EQ(v.fChannelsPerColumn, c.cpc);
        EXPECT_EQ(v.nCursorColumn, c.cursor);
    }
}

// A zoom key is offered only where it can act: 4096 channels at 8 per column already show
// everything, which leaves F7, and 0.25 is the finest scale, which leaves F8. A 128-channel
// spectrum gets neither key even at 0.5, where 512 columns would span 256 channels.
TEST(SetupViewKeyBar, ZoomBitsAndF9Label) {
    EXPECT_EQ(ZoomBits(128, 0.25f), 0);
    EXPECT_EQ(ZoomBits(128, 0.5f), 0);
    EXPECT_EQ(ZoomBits(4096, 8), fkey::F7);
    EXPECT_EQ(ZoomBits(4096, 0.25f), fkey::F8);
    EXPECT_EQ(ZoomBits(4096, 1), fkey::F7 | fkey::F8);
    EXPECT_EQ(F9Label(true), "Chan");
    EXPECT_EQ(F9Label(false), "Ener");
}

// One poll is split into reads that each fill 32 points. At 8 channels per column a read covers
// 256 channels, so 16 reads fill 512 points, and the last starts at channel 3840 and point 480.
TEST(SetupViewPoll, ReadsOfOnePoll) {
    const auto wide = ReadsOfPoll(0, 8);
    ASSERT_EQ(wide.size(), 16u);
    EXPECT_EQ(wide[0], (SpectrumRead{0, 8, 0}));
    EXPECT_EQ(wide[1], (SpectrumRead{256, 8, 32}));
    EXPECT_EQ(wide[15], (SpectrumRead{3840, 8, 480}));
    EXPECT_EQ(PointsOfPoll(8), 512);

    // Below one channel per column the analyser is still read channel by channel, so the second
    // field stays 1 and fewer points are needed: 512 columns at 0.5 show 256 channels, which takes
    // 8 reads. The last one starts at 100 + 7 * 32 = 324.
    const auto half = ReadsOfPoll(100, 0.5f);
    ASSERT_EQ(half.size(), 8u);
    EXPECT_EQ(half[0], (SpectrumRead{100, 1, 0}));
    EXPECT_EQ(half[7], (SpectrumRead{324, 1, 224}));
    EXPECT_EQ(PointsOfPoll(0.5f), 256);
    EXPECT_EQ(ReadsOfPoll(0, 0.25f).size(), 4u);
    EXPECT_EQ(PointsOfPoll(0.25f), 128);

    // The factor is the share of the 512 points that a poll really fills: 256 of 512 gives 0.5.
    EXPECT_FLOAT_EQ(LivePointsFactor(8), 1.0f);
    EXPECT_FLOAT_EQ(LivePointsFactor(0.5f), 0.5f);
}

// Inside the window an arrow key moves only the cursor. At the edge the window shifts by a
// quarter, 128 columns, and the cursor is placed anew so that it goes on by one step: from channel
// 511 to 512, which is column 384 of a window starting at 128. At either end of the spectrum
// nothing moves and no scroll is reported.
TEST(SetupViewCursor, ArrowKeysAndScrolling) {
    struct Case {
        const char* what;
        core::ViewRange before;
        bool right;
        int16_t repeat;
        int16_t first, last, cursor;
        bool scrolled;
        float channel;
    };
    // The row with 2 channels per column starts on channel 2816 + 511 * 2 = 3838. A quarter would
    // shift the window by 256 to 3072, but its start is held at 3071, so column 384 shows channel
    // 3839 and the window ends at 4094. In the last row two cells of 4 columns each take the
    // cursor from column 100 to 92, which is channel 23.
    const Case cases[] = {
        {"Right at the right edge scrolls a quarter", View(4096, 1, 0, 511), true, 1, 128, 639, 384, true,
         512},
        {"Right scrolls to the end of the spectrum", View(4096, 1, 3456, 511), true, 1, 3584, 4095, 384, true,
         3968},
        {"Right at the end of the spectrum stays", View(4096, 1, 3584, 511), true, 1, 3584, 4095, 511, false,
         4095},
        {"Left at the left edge scrolls back to 0", View(4096, 1, 128, 0), false, 1, 0, 511, 127, true, 127},
        {"Left at channel 0 stays", View(4096, 1, 0, 0), false, 1, 0, 511, 0, false, 0},
        {"At 2 channels per column the last window ends one column early", View(4096, 2, 2816, 511), true, 1,
         3071, 4094, 384, true, 3839},
        {"A held key moves 3 cells on its third press", View(4096, 1, 0, 100), true, 3, 0, 511, 103, false,
         103},
        {"At 4 pixels per channel a step is 4 columns", View(4096, 0.25f, 0, 100), false, 2, 0, 127, 92,
         false, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without marking limits only the ends of the spectrum hold the cursor, and reaching those
        // gives no short sound, as the check below requires for each row.
        const keyboard::ArrowStep step = StepCursor(c.before, c.right, c.repeat, std::nullopt);
        EXPECT_EQ(step.view.nFirstChannel, c.first);
        EXPECT_EQ(step.view.nLastChannel, c.last);
        EXPECT_EQ(step.view.nCursorColumn, c.cursor);
        EXPECT_EQ(step.scrolled, c.scrolled);
        EXPECT_FALSE(step.shortSound);
        EXPECT_FLOAT_EQ(ChannelAt(step.view), c.channel);
    }
}

// The limits come from BeginMarking and go unchanged into the key step and the drag, so both ways
// of moving the cursor stop at the same channels. The lower limit is one past the end of the ROI
// on the left, 80 + 1, and the upper one before the start of the ROI on the right, 120 - 1.
TEST(SetupViewCursor, MarkingLimitsHoldTheCursorWithTheShortSound) {
    // ROIs 50..80 and 120..150, Shift at channel 100: the gap 81..119.
    const keyboard::RoiTable table = Table({{50, 80}, {120, 150}});
    const keyboard::MarkingStart start = keyboard::BeginMarking(table, 100, 4095, true, 0, 0);
    EXPECT_EQ(start.lowerLimit, 81);
    EXPECT_EQ(start.upperLimit, 119);
    EXPECT_EQ(keyboard::FirstRefusal(start.errors), -1);
    const keyboard::MarkLimits limits{start.lowerLimit, start.upperLimit};

    // The sound means that a step was cut short, not that the limit was reached: 117 + 5 would be
    // 122 and is held at 119 with the sound, while 118 + 1 lands on 119 by itself and stays
    // silent.
    auto right = StepCursor(View(4096, 1, 0, 117), true, 5, limits);
    EXPECT_EQ(right.view.nCursorColumn, 119);
    EXPECT_TRUE(right.shortSound);
    right = StepCursor(View(4096, 1, 0, 118), true, 1, limits);
    EXPECT_EQ(right.view.nCursorColumn, 119);
    EXPECT_FALSE(right.shortSound);
    // Leftwards the same holds: 83 - 4 would be 79 and is held at 81.
    const auto left = StepCursor(View(4096, 1, 0, 83), false, 4, limits);
    EXPECT_EQ(left.view.nCursorColumn, 81);
    EXPECT_TRUE(left.shortSound);

    // A drag is held by the same limits, in whole cells.
    const auto drag = keyboard::StepCursorByDrag(View(4096, 1, 0, 100), 300.0f, limits);
    // The drag gives no result when there is nothing to move, so the result must be tested before
    // it is read.
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->column, 119);
    EXPECT_TRUE(drag->shortSound);
}

TEST(SetupViewCursor, DragPointerZones) {
    // While the mouse moves: strictly within 2 pixels of the cell's centre.
    EXPECT_TRUE(PointerOverCursorCell(101.5, 100, 0));
    EXPECT_FALSE(PointerOverCursorCell(102, 100, 0));
    EXPECT_FALSE(PointerOverCursorCell(98, 100, 0));
    // The third argument shifts the centre from 100 to 102. 103.5 is then 1.5 pixels away and
    // hits, while 104 is exactly 2 away and misses.
    EXPECT_TRUE(PointerOverCursorCell(103.5, 100, 2));
    EXPECT_FALSE(PointerOverCursorCell(104, 100, 2));
    // After a key move: around the cursor column itself.
    EXPECT_TRUE(PointerOverCursorColumn(98.5, 100));
    EXPECT_FALSE(PointerOverCursorColumn(102, 100));
}

// On a KIB the top 1/32 of the channels is out of reach: 4096 - 128 - 1 = 3967 and 1024 - 32 - 1 =
// 991. A ZEF can use its last channel.
TEST(SetupViewRois, MaximumUldPerModel) {
    EXPECT_EQ(MaximumUld(4096, devlink::model::Kib), 3967);
    EXPECT_EQ(MaximumUld(1024, devlink::model::Kib), 991);
    EXPECT_EQ(MaximumUld(4096, devlink::model::Zef), 4095);
}

// BeginMarking fills one flag for each reason, and FirstRefusal turns them into the lowest index
// set, or -1 for none. That index selects text and help context, so the order of flags, texts and
// contexts 11001 to 11003 must stay in step.
TEST(SetupViewRois, TheThreeRefusalsWithTextsAndHelpContexts) {
    keyboard::RoiTable full;
    // Fills the table with ROIs 0..5, 10..15 and so on up to 150..155. They do not touch each
    // other, and anchors from 156 upwards are free, so a refusal there can only come from the
    // number of ROIs.
    for (int16_t i = 0; i < 16; ++i) {
        full.limits[static_cast<size_t>(i)] = {int16_t(i * 10), int16_t(i * 10 + 5)};
    }
    // The loop writes the limits directly, so the count has to be set by hand; without it the
    // table would still pass as empty.
    full.count = 16;
    struct Case {
        const char* what;
        keyboard::RoiTable table;
        int16_t anchor;
        int16_t maxUld;
        int refusal;
        const char* text;
        int help;
    };
    // Each row breaks one rule only: 500 lies clear of the 16 ROIs, 3968 is one channel above the
    // limit in an empty table, and 60 lies inside 50..80 but far below the maximum.
    const Case cases[] = {
        {"16 ROIs", full, 500, 4095, 0,
         "Cannot set new ROI!\r\rThe maximum number of ROIs is already reached.", 11001},
        {"above the maximum ULD of a KIB", Table({}), 3968, 3967, 1,
         "Cannot set new ROI!\r\rThe new ROI would exceed the maximum ULD.", 11002},
        {"inside a ROI", Table({{50, 80}}), 60, 4095, 2,
         "Cannot set new ROI!\r\rThe new ROI would overlap an existing ROI.", 11003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = keyboard::BeginMarking(c.table, c.anchor, c.maxUld, true, 0, 0);
        ASSERT_EQ(keyboard::FirstRefusal(start.errors), c.refusal);
        const keyboard::Refusal refusal = keyboard::RefusalFor(c.refusal);
        EXPECT_EQ(refusal.text, QString::fromLatin1(c.text));
        EXPECT_EQ(refusal.helpContext, c.help);
    }
    // A ZEF's last channel is no refusal.
    EXPECT_EQ(keyboard::FirstRefusal(keyboard::BeginMarking(Table({}), 3968, 4095, true, 0, 0).errors), -1);
}

// The release checks everything again instead of relying on the flags from the key press, because
// the table or the limits can have changed while Shift was held. No result means that the old
// table stays.
TEST(SetupViewRois, ShiftReleaseStoresOnlyAValidRoiInItsSortedPlace) {
    const keyboard::RoiTable two = Table({{50, 80}, {120, 150}});
    // Value initialisation sets the three flags to false, which stands for a press without any
    // refusal.
    const std::array<bool, 3> ok{};
    auto t = TableAfterMarking(two, ok, 100, 119, 4095);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, Table({{50, 80}, {100, 119}, {120, 150}}));
    // Marked leftwards: ordered.
    t = TableAfterMarking(Table({}), ok, 100, 90, 4095);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, Table({{90, 100}}));
    // Released on the anchor: nothing.
    EXPECT_FALSE(TableAfterMarking(two, ok, 100, 100, 4095));
    // A refusal flag, a full table, beyond the maximum ULD, an overlap: nothing, whatever happened between
    // the press and the release.
    EXPECT_FALSE(TableAfterMarking(two, {false, false, true}, 100, 119, 4095));
    keyboard::RoiTable full;
    for (int16_t i = 0; i < 16; ++i) {
        full.limits[static_cast<size_t>(i)] = {int16_t(i * 10), int16_t(i * 10 + 5)};
    }
    full.count = 16;
    // 1000..1010 overlaps nothing and lies below the maximum, so only the full table can stop it.
    EXPECT_FALSE(TableAfterMarking(full, ok, 1000, 1010, 4095));
    // The anchor 3960 is allowed, but the far end 3970 passes 3967; both ends count.
    EXPECT_FALSE(TableAfterMarking(Table({}), ok, 3960, 3970, 3967));
    // Starting in the gap is not enough: 100..130 runs into the ROI that begins at 120.
    EXPECT_FALSE(TableAfterMarking(two, ok, 100, 130, 4095));
}

// The ROIs behind the deleted one move up, so the table stays sorted and without holes. A cursor
// in a gap, such as 25 between 20 and 30, and an empty table both give no result, so the caller
// can tell that there is nothing to store.
TEST(SetupViewRois, DeleteRemovesTheRoiUnderTheCursor) {
    const keyboard::RoiTable three = Table({{10, 20}, {30, 40}, {50, 60}});
    const auto t = TableAfterDelete(three, 35);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->limits[0], (core::RoiLimits{10, 20}));
    EXPECT_EQ(t->limits[1], (core::RoiLimits{50, 60}));
    EXPECT_FALSE(TableAfterDelete(three, 25));
    EXPECT_FALSE(TableAfterDelete(Table({}), 25));
}

// Modes 0 and 1 are the linear scale, automatic and by hand, and 2 and 3 the same for the
// logarithmic one, where the full scale counts decades. The result asks for a redraw and does not
// promise a new value: 600000000 is drawn again unchanged.
TEST(SetupViewScale, UpAndDownByHand) {
    struct Case {
        int16_t mode;
        uint32_t full;
        bool up;
        bool redraw;
        int16_t modeAfter;
        uint32_t fullAfter;
    };
    // Doubling 2^31 would leave the 32-bit range, so the step above it is 4294967295, and one step
    // down from there returns to 2^31.
    const Case cases[] = {
        {0, 1024, true, true, 1, 2048},                // automatic becomes by hand, then doubles
        {1, 64, false, false, 1, 64},                  // the floor
        {1, 128, false, true, 1, 64},                  // halves
        {1, 536870912, true, true, 1, 1073741824},     // 2^29 doubles
        {1, 1073741824, true, true, 1, 2147483648u},   // 2^30 -> 2^31
        {1, 2147483648u, true, true, 1, 4294967295u},  // 2^31 -> the top
        {1, 4294967295u, true, false, 1, 4294967295u}, // the top
        {1, 4294967295u, false, true, 1, 2147483648u}, // back down
        {1, 2147483648u, false, true, 1, 1073741824},  // 2^31 -> 2^30
        {1, 1000, true, true, 1, 2000},                // any count from 64 to 2^29 doubles
        {1, 600000000, true, true, 1, 600000000},      // off the ladder: drawn again unchanged
        {1, 40, false, true, 1, 40},
        {2, 4, true, true, 3, 5},    // log automatic becomes by hand
        {3, 10, true, false, 3, 10}, // 10 decades
        {3, 2, false, false, 3, 2},  // 2 decades
        {3, 5, false, true, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " full " << c.full << " up " << c.up);
        int16_t mode = c.mode;
        // The full scale is kept in a signed 32-bit field but means an unsigned count. From 2^31
        // on it is negative there, so it must be cast back before comparing; 2147483648 is held as
        // -2147483648.
        auto full = static_cast<int32_t>(c.full);
        EXPECT_EQ(ScaleByHand(mode, full, c.up), c.redraw);
        EXPECT_EQ(mode, c.modeAfter);
        EXPECT_EQ(static_cast<uint32_t>(full), c.fullAfter);
    }
}

// Label 1 shows half the full scale and label 2 all of it, with units in steps of 1024: 1024 gives
// "0.5 K" and "1 K". The topmost scale is one count short of 2^32 and is still written as "4 G".
TEST(SetupViewScale, YLabelsFrom64To4294967295) {
    struct Case {
        uint32_t full;
        const char* half;
        const char* top;
    };
    const Case cases[] = {
        {64, "32", "64"},
        {128, "64", "128"},
        {256, "128", "256"},
        {512, "256", "512"},
        {1024, "0.5 K", "1 K"},
        {2048, "1 K", "2 K"},
        {4096, "2 K", "4 K"},
        {8192, "4 K", "8 K"},
        {16384, "8 K", "16 K"},
        {32768, "16 K", "32 K"},
        {65536, "32 K", "64 K"},
        {131072, "64 K", "128 K"},
        {262144, "128 K", "256 K"},
        {524288, "256 K", "512 K"},
        {1048576, "0.5 M", "1 M"},
        {2097152, "1 M", "2 M"},
        {4194304, "2 M", "4 M"},
        {8388608, "4 M", "8 M"},
        {16777216, "8 M", "16 M"},
        {33554432, "16 M", "32 M"},
        {67108864, "32 M", "64 M"},
        {134217728, "64 M", "128 M"},
        {268435456, "128 M", "256 M"},
        {536870912, "256 M", "512 M"},
        {1073741824, "0.5 G", "1 G"},
        {2147483648u, "1 G", "2 G"},
        {4294967295u, "2 G", "4 G"},
    };
    for (const Case& c : cases) {
        // Automatic and by-hand linear scales must give the same labels, since only the way the
        // full scale was chosen differs.
        for (const int16_t mode : {int16_t(0), int16_t(1)}) {
            SCOPED_TRACE(testing::Message() << "full scale " << c.full << " mode " << mode);
            const auto labels = YLabelsOf(mode, static_cast<int32_t>(c.full));
            ASSERT_TRUE(labels);
            EXPECT_EQ((*labels)[0].caption, QStringLiteral("0"));
            EXPECT_EQ((*labels)[1].caption, QString::fromLatin1(c.half));
            EXPECT_EQ((*labels)[2].caption, QString::fromLatin1(c.top));
            // Positions count downwards in pixels, so zero counts sit at 200 and the full scale at
            // 0.
            EXPECT_EQ((*labels)[0].top, 200);
            EXPECT_EQ((*labels)[1].top, 100);
            EXPECT_EQ((*labels)[2].top, 0);
            for (size_t i = 3; i < 11; ++i) {
                EXPECT_FALSE((*labels)[i].shown);
            }
        }
    }
    // A full scale off the table keeps the texts of labels 1 and 2 and still shows them.
    const auto odd = YLabelsOf(0, 1000);
    ASSERT_TRUE(odd);
    EXPECT_FALSE((*odd)[1].caption);
    EXPECT_TRUE((*odd)[1].shown && (*odd)[2].shown);
    // Any other mode writes nothing.
    EXPECT_FALSE(YLabelsOf(4, 1000));
}

// The decades share the 200 pixels evenly, so 4 decades give steps of 50. Label i names the power
// of ten i, counted from the bottom.
TEST(SetupViewScale, LogarithmicLabelsAndTicks) {
    const auto labels = YLabelsOf(2, 4);
    ASSERT_TRUE(labels);
    const int tops[] = {200, 150, 100, 50, 0};
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ((*labels)[static_cast<size_t>(i)].caption, QStringLiteral("10e%1").arg(i));
        EXPECT_EQ((*labels)[static_cast<size_t>(i)].top, tops[i]);
    }
    EXPECT_FALSE((*labels)[5].shown);
    // The ticks lie 6 pixels below the label tops, 206 for 200. The linear scale has nine ticks 25
    // pixels apart whatever the full scale is.
    EXPECT_EQ(YTicksOf(3, 4), (std::vector<int>{206, 156, 106, 56, 6}));
    EXPECT_EQ(YTicksOf(0, 64), (std::vector<int>{6, 31, 56, 81, 106, 131, 156, 181, 206}));
}

TEST(SetupViewScale, XTicksByChannelsPerColumn) {
    // Builds a channel axis. The two conversion functions stay empty because they are needed only
    // when the energy flag is set.
    const auto ticks = [](int16_t first, float cpc) {
        return XTicksOf({first, static_cast<int16_t>(first + cpc * 512 - 1), cpc, false, {}, {}});
    };
    // A tick's position is 91 plus its column, where 91 belongs to the first channel shown: (300 -
    // 250) / 1 + 91 = 141.
    EXPECT_EQ(ticks(250, 1).front(), 141); // channel 300
    EXPECT_EQ(ticks(0, 1), (std::vector<int>{191, 291, 391, 491, 591}));
    EXPECT_EQ(ticks(0, 2).size(), 10u);
    // At 0.25 only channels 0 to 127 are shown, so channel 100 is the single tick: 100 / 0.25 + 91
    // = 491.
    EXPECT_EQ(ticks(0, 0.25f), (std::vector<int>{491}));
    // At 8 channels per column the ticks are 1000 channels apart, 125 columns, and channel 0 gets
    // one too.
    EXPECT_EQ(ticks(0, 8), (std::vector<int>{91, 216, 341, 466, 591}));
    EXPECT_TRUE(ticks(0, 16).empty());
    EXPECT_TRUE(ticks(0, 32).empty());
}

TEST(SetupViewScale, EnergyTicksAndLabels) {
    // 1 keV a channel from 0: a range of 3000 keV gets a tick every 1000 keV.
    const auto linear = [](double c) { return c; };
    // The axis holds a function from channel to energy and its inverse. The ticks are chosen as
    // round energies and brought back to channels for drawing, so the two functions have to match.
    XAxis axis{0, 4095, 8, true, linear, linear};
    const auto ticks = XTicksOf(axis);
    // Channels 1000, 2000, 3000, 4000 (the +0.5 of the tick rounds to even), 8 channels a column.
    EXPECT_EQ(ticks, (std::vector<int>{91, 216, 341, 466, 591}));
    // A shown range between about 0.16 and 1.58 keV gets ticks every 1 keV.
    const auto tiny = [](double c) { return c / 1000.0; };
    const auto tinyBack = [](double e) { return e * 1000.0; };
    XAxis small{0, 1500, 4, true, tiny, tinyBack};
    EXPECT_EQ(XTicksOf(small).size(), 2u); // 0 and 1 keV
    // A flat or broken calibration gets no ticks.
    XAxis flat{0, 4095, 8, true, [](double) { return 5.0; }, linear};
    EXPECT_TRUE(XTicksOf(flat).empty());
    // Comparisons with NaN are false, so a test for a falling or flat range alone would let this
    // calibration through.
    XAxis broken{0, 4095, 8, true, [](double) { return std::nan(""); }, linear};
    EXPECT_TRUE(XTicksOf(broken).empty());
    // A calibration checked at 4096 channels that turns down inside a 16384-channel view: the last channel's
    // energy lies below the first's, and no tick is drawn.
    XAxis downturn{0, 16383, 32, true, [](double c) { return -0.001 * c * c + 3 * c; }, linear};
    EXPECT_TRUE(XTicksOf(downturn).empty());
    // At the last channel the product exceeds the range of a double and becomes infinite. Such a
    // range has no usable tick distance.
    XAxis endless{0, 4095, 8, true, [](double c) { return c * 1e308 * 10; }, linear};
    EXPECT_TRUE(XTicksOf(endless).empty());

    // The labels show the energies of the first and last channel with three decimals: 4095 * 0.5 +
    // 0.25 = 2047.750.
    XAxis labels{0, 4095, 8, true, [](double c) { return c * 0.5 + 0.25; }, linear};
    const auto texts = XLabelsOf(labels);
    EXPECT_EQ(texts[0], "0.250 keV");
    EXPECT_EQ(texts[1], "2047.750 keV");
    // The flag alone decides between energies and channel numbers; the conversion functions are
    // still set here and must be ignored.
    labels.energyAxis = false;
    EXPECT_EQ(XLabelsOf(labels)[0], "0");
    EXPECT_EQ(XLabelsOf(labels)[1], "4095");
}

// The switch is found anywhere inside an argument, as "x-scale_upy" shows, but upper and lower
// case must match.
TEST(SetupViewLayout, ScaleUpOnlyInExactlyThisCase) {
    EXPECT_TRUE(ScaleUpRequested({"veltra", "-scale_up"}));
    EXPECT_TRUE(ScaleUpRequested({"veltra", "x-scale_upy"}));
    EXPECT_FALSE(ScaleUpRequested({"veltra", "-SCALE_UP"}));
    EXPECT_FALSE(ScaleUpRequested({"veltra"}));
}

// All conditions must hold together: firmware 0x1304, a gating mode that does not discard, counted
// time, and more than 10 overflows a second. 12000 in 1000 seconds are 12 a second and bring the
// question; the limit itself does not. Without counted time there is no rate to compare.
TEST(SetupViewAccept, OverflowQuestion) {
    EXPECT_TRUE(OverflowQuestionDue(0x1304, 1000, 2, 12000));
    EXPECT_FALSE(OverflowQuestionDue(0x1304, 1000, 1, 12000)); // gating discards
    EXPECT_FALSE(OverflowQuestionDue(0x1304, 0, 2, 12000));    // no time counted
    EXPECT_FALSE(OverflowQuestionDue(0x1303, 1000, 2, 12000)); // older firmware
    EXPECT_FALSE(OverflowQuestionDue(0x1304, 1000, 2, 10000)); // exactly 10 a second
}
