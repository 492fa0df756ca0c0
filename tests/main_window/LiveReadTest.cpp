/*
 * Checks how a live read of the spectrum is cut into blocks of 32 display points, and which
 * selector number a read asks for. Each plan follows from three numbers: the channels per display
 * point, the first channel and the selector. The tests compare planned reads field by field, so no
 * analyser or window is needed.
 */
#include "main_window/LiveRead.h"

#include <gtest/gtest.h>

using main_window::LiveSelector;
using main_window::PlanLiveRead;
using main_window::SpectrumRead;

namespace {

TEST(LiveRead, WholeViewReadsSixteenBlocksOfCombinedChannels) {
    const auto plan = PlanLiveRead(8.0f, 0, 1);
    ASSERT_EQ(plan.reads.size(), 16u);
    EXPECT_EQ(plan.reads[0], (SpectrumRead{0, 8, 1, 0}));
    EXPECT_EQ(plan.reads[1], (SpectrumRead{256, 8, 1, 32}));
    // Block 15 starts at channel 15 x 32 x 8 = 3840 and fills the points from 15 x 32 = 480 up to
    // 511.
    EXPECT_EQ(plan.reads[15], (SpectrumRead{3840, 8, 1, 480}));
    EXPECT_EQ(plan.firstEmptyPoint, 512);
}

TEST(LiveRead, FractionalChannelsPerPointRoundHalvesToEven) {
    const auto plan = PlanLiveRead(1.5f, 10, 0);
    ASSERT_EQ(plan.reads.size(), 16u);
    EXPECT_EQ(plan.reads[0], (SpectrumRead{10, 2, 0, 0}));
    // The start follows the unrounded 1.5: 10 + 32 x 1.5 = 58, although each value combines 2
    // channels.
    EXPECT_EQ(plan.reads[1], (SpectrumRead{58, 2, 0, 32}));
    // 2.5 channels per point: the value rounds to 2, and 32 x 2.5 + 0 = 80 exactly.
    EXPECT_EQ(PlanLiveRead(2.5f, 0, 0).reads[1], (SpectrumRead{80, 2, 0, 32}));
    EXPECT_EQ(PlanLiveRead(3.5f, 0, 0).reads[0].channelsPerValue, 4);
}

TEST(LiveRead, ZoomedInReadsOneChannelAValueAndEmptiesTheRest) {
    const auto plan = PlanLiveRead(0.25f, 100, 1);
    ASSERT_EQ(plan.reads.size(), 4u);
    EXPECT_EQ(plan.reads[0], (SpectrumRead{100, 1, 1, 0}));
    // Four blocks fill 128 points; the last starts at 100 + 96 channels, not at 100 + 96 x 0.25.
    EXPECT_EQ(plan.reads[3], (SpectrumRead{196, 1, 1, 96}));
    EXPECT_EQ(plan.firstEmptyPoint, 128);
    EXPECT_EQ(PlanLiveRead(0.5f, 0, 1).reads.size(), 8u);
}

TEST(LiveRead, ChannelsPerPointThatAreNotPositiveReadNothing) {
    const auto plan = PlanLiveRead(0.0f, 0, 1);
    EXPECT_TRUE(plan.reads.empty());
    EXPECT_EQ(plan.firstEmptyPoint, 0);
}

TEST(LiveRead, TheRejectedCounterpartIsReadOnlyFromAZefThatRecordsIt) {
    EXPECT_EQ(LiveSelector(1, true, false, 1), 1);
    // With both flags set, 0 and 2 become 8 while 1 and 3 become 9; one flag alone changes
    // nothing.
    EXPECT_EQ(LiveSelector(1, true, true, 1), 9);
    EXPECT_EQ(LiveSelector(1, false, true, 1), 1);
    EXPECT_EQ(LiveSelector(0, true, true, 2), 8);
    EXPECT_EQ(LiveSelector(0, true, true, 1), 0) << "the input-rate MCS spectrum has no rejected counterpart";
    EXPECT_EQ(LiveSelector(2, true, true, 0), 8);
    EXPECT_EQ(LiveSelector(3, true, true, 1), 9);
}

} // namespace
