// The send and restore sequences of the ZEF amplifier dialog, worked out against hand-made live records.
#include "amplifier/ZefTransfer.h"
#include "amplifier/ZefRules.h"

#include <gtest/gtest.h>

namespace {

using namespace amplifier;
using Texts = std::vector<std::string>;

// Each test starts with a live record, the held values taken from it and controls showing the same
// settings. Send then returns nothing, so a command in a result can be traced to what the test
// changed.
class ZefTransferTest : public ::testing::Test {
protected:
    ZefTransferTest() {
        auto& mca = live.tMcaState;
        mca.nCoarseGain = 10;
        mca.nFineGain = 15000;
        mca.nShapingTimeSelect = 1;
        mca.nInputPolarity = 0;
        mca.nPzcValue = 1000;
        mca.nStabRoiBegin = 4;
        mca.nStabRoiEnd = 120;
        // Times are stored in tenths of a microsecond, so the pair is 1.0 and 2.0 us.
        // nShapingTimeSelect 1 picks the low one, matching shapingUs 1.0 in Unchanged().
        live.tMcaSystemData.byShapingTimeLow = 10;
        live.tMcaSystemData.byShapingTimeHigh = 20;
        auto& zef = live.tMcaStateZef;
        zef.nFirmwareVersion = 0x1406;
        zef.lFeatureFlags = int32_t(zefbit::Baseline | zefbit::CoarseGain);
        zef.byTriggerFilterLow = 1;
        zef.byTriggerFilterHigh = 1;
        zef.nFlatTopTime = 8;
        zef.nCoreClock = 6;
        zef.nOffsetDac = 5230;
        zef.byBaselineRestoring = 3;
        zef.nTriggerThresholdCoefficient = 112;
        live.tMcaStateZefEx.nTriggerThresholdCoefficientDirect = 320;
        live.tMcaStateZefEx2.nFlatTopMax = 30;
        // held has to be taken once the record is complete, and before Unchanged(), which copies
        // held.trigger. In another order the tests would start with differences nobody made.
        held = HeldOf(live);
        controls = Unchanged();
    }
    // The controls as the dialog loads them.
    ZefControls Unchanged() const {
        ZefControls c;
        c.coarseIndex = 2;
        c.fineGain = 15000;
        c.shapingUs = 1.0;
        c.flatTopUs = 0.8;
        // Mask 0x3F offers codes 0 to 5 without a gap, so index and code are equal here, and code
        // 1 is index 1.
        c.triggerFilterIndex = TriggerFilterToListIndex(context.triggerFilterMask, 1);
        c.baselineIndex = 3;
        c.polarityIndex = 0;
        c.evalIndex = 0;
        c.clockIndex = 4; // base 2: code 6
        c.samplingIndex = 0;
        c.trigger = held.trigger;
        return c;
    }
    // Reads controls, held, context and live as they stand at the call and changes none of them,
    // so a test can alter one control and send again. The function is written amplifier::Texts
    // because the alias Texts in this file hides it.
    Texts Send(SendRun run = SendRun::Ok) const {
        return Texts(amplifier::Texts(SendSequence(run, controls, held, context, live)));
    }

    core::SpectrumRecord live;
    ZefHeld held;
    ZefContext context{0x3F, 2, true};
    ZefControls controls;
};

TEST_F(ZefTransferTest, NothingChangedSendsNothing) {
    EXPECT_EQ(Send(), Texts{});
    // From 0x2001 the third extended record is read again; with the sampling rate offered it is sent, but
    // marks nothing while it is the one found at load.
    live.tMcaStateZef.nFirmwareVersion = 0x2001;
    live.tMcaStateZefEx2.lFeatureFlags2 = int32_t(zefbit::SamplingRate);
    const ZefCommands commands = SendSequence(SendRun::Ok, controls, held, context, live);
    EXPECT_EQ(amplifier::Texts(commands), (Texts{"QORN_QUERY_STATEZEF_EX3()", "QORN_SET_SAMPLING_RATE(0)"}));
    for (const ZefCommand& c : commands)
        EXPECT_FALSE(c.marks) << Text(c);
    // Index 1 differs from the rate found at load, so the same command now marks.
    controls.samplingIndex = 1;
    EXPECT_TRUE(SendSequence(SendRun::Ok, controls, held, context, live).back().marks);
}

TEST_F(ZefTransferTest, ShapingTimeChoosesThePair) {
    // 0.8 us replaces the low time and keeps 20. The low one is already selected, so no selecting
    // command is needed; 1.1 us replaces the high time and has to switch to it first.
    controls.shapingUs = 0.8;
    EXPECT_EQ(Send(), (Texts{"QORN_SET_SHAPING_TIME_PAIR(8, 20)"}));
    controls.shapingUs = 1.1;
    EXPECT_EQ(Send(), (Texts{"QORN_SET_SHAPING_TIME_HIGH()", "QORN_SET_SHAPING_TIME_PAIR(10, 11)"}));
    // The first argument follows the shaping time: with the high one selected the filter goes to
    // slot 2.
    controls.triggerFilterIndex = 4;
    EXPECT_EQ(Send(), (Texts{"QORN_SET_SHAPING_TIME_HIGH()", "QORN_SET_SHAPING_TIME_PAIR(10, 11)",
                             "QORN_SET_TRIGGER_FILTER(2, 4)"}));
    controls.triggerFilterIndex = -1;
    EXPECT_EQ(Send(), (Texts{"QORN_SET_SHAPING_TIME_HIGH()", "QORN_SET_SHAPING_TIME_PAIR(10, 11)"}))
        << "a list with no selection keeps the analyser's value";
}

TEST_F(ZefTransferTest, GainFlatTopAndTriggerParameters) {
    controls.coarseIndex = 3;
    controls.fineGain = 65000;
    controls.flatTopUs = 3.5;
    live.tMcaStateZef.nFirmwareVersion = 0x1600;
    live.tMcaStateZef.lFeatureFlags |= int32_t(zefbit::FlatTopSecond);
    controls.trigger.fixedThreshold = 268419072;
    // Flat top 3.5 us is 35 tenths, and the second argument is the same time capped at
    // nFlatTopMax, 30. Parameter 2 is the fixed threshold, here already scaled by 16384.
    const ZefCommands commands = SendSequence(SendRun::Ok, controls, held, context, live);
    EXPECT_EQ(amplifier::Texts(commands),
              (Texts{"mark", "QORN_SET_GAIN(20, 65000)", "QORN_SET_FLAT_TOP_TIME2(35, 30)",
                     "QORN_SET_TRIGGER_PARAM(2, 268419072)"}));
    // 12 is below the cap, so both arguments agree. The mark takes position 0, which puts the gain
    // at 1 and the flat top at 2.
    controls.flatTopUs = 1.2;
    EXPECT_EQ(Send()[2], "QORN_SET_FLAT_TOP_TIME2(12, 12)");
    controls.coarseIndex = -1;
    EXPECT_EQ(Send()[1], "QORN_SET_GAIN(10, 65000)") << "no coarse gain selected keeps the analyser's";
}

TEST_F(ZefTransferTest, ToolsRunTheirSubsets) {
    controls.baselineIndex = 5;
    controls.pileUp = true;
    controls.trigger.coefficientDirect = 400;
    live.tMcaStateZefEx2.lFeatureFlags2 = int32_t(zefbit::SamplingRate);
    controls.samplingIndex = 1;
    controls.minEventUs = 2.0;
    // All runs see the same changed controls, so the lists show which settings each tool leaves
    // out: the amplifier run sends no sampling rate, and the others shown next send no baseline.
    EXPECT_EQ(Send(SendRun::Amplifier),
              (Texts{"QORN_SET_BASELINE_RESTORING(5)", "QORN_SET_PILE_UP_REJECTION(1)",
                     "QORN_SET_TRIGGER_PARAM(1, 400)", "QORN_SET_MINIMUM_EVENT_DISTANCE(20)",
                     "QORN_QUERY_STATEZEF_EX2()"}));
    EXPECT_EQ(Send(SendRun::Pzc), (Texts{"QORN_SET_PILE_UP_REJECTION(1)", "QORN_SET_SAMPLING_RATE(1)"}));
    EXPECT_EQ(Send(SendRun::Oscilloscope),
              (Texts{"QORN_SET_TRIGGER_PARAM(1, 400)", "QORN_SET_SAMPLING_RATE(1)"}));
    // The DAC offset tool sends the gain only for a changed coarse gain, and the polarity.
    controls.fineGain = 20000;
    controls.polarityIndex = 1;
    EXPECT_EQ(Send(SendRun::DacOffset), (Texts{"QORN_SET_INPUT_POLARITY_NEG()"}));
    // Index 4 is gain 50. The command carries both gains, so the fine gain changed above now goes
    // along.
    controls.coarseIndex = 4;
    EXPECT_EQ(Send(SendRun::DacOffset), (Texts{"QORN_SET_GAIN(50, 20000)", "QORN_SET_INPUT_POLARITY_NEG()"}));
}

TEST_F(ZefTransferTest, RestorePutsBackWhatChanged) {
    held.stabCentroid = 2;
    // Nothing in the record has changed since HeldOf, yet the stabilisation and the core clock are
    // sent.
    EXPECT_EQ(amplifier::Texts(RestoreSequence(held, live)),
              (Texts{"QORN_SET_STABILISATION(2, 4, 120)", "QORN_SET_CORE_CLOCK(6)"}));
    auto& mca = live.tMcaState;
    mca.nCoarseGain = 50;
    mca.nInputPolarity = 1;
    mca.nPzcValue = 1200;
    live.tMcaStateZef.nOffsetDac = 5300;
    live.tMcaStateZef.nTriggerThresholdCoefficient = 200;
    // The record now differs from held, and each command carries the held value: polarity goes
    // back to 0, which is POS, and parameter 0 to 112.
    EXPECT_EQ(
        amplifier::Texts(RestoreSequence(held, live)),
        (Texts{"QORN_SET_GAIN(10, 15000)", "QORN_SET_MCA_INPUT_AMPLIFIER_POS()", "QORN_SET_PZC_MANUAL(1000)",
               "QORN_SET_STABILISATION(2, 4, 120)", "QORN_SET_OFFSET_DAC(5230)",
               "QORN_SET_TRIGGER_PARAM(0, 112)", "QORN_SET_CORE_CLOCK(6)"}));
    // On a direct input the polarity alone is put back, so the analyser stays on that input.
    mca.nAdcInputMode = 3;
    EXPECT_EQ(amplifier::Texts(RestoreSequence(held, live))[1], "QORN_SET_INPUT_POLARITY_POS()");
}

TEST_F(ZefTransferTest, OfflineConfirmAndRestore) {
    core::SpectrumRecord before = live;
    EXPECT_FALSE(ConfirmOffline(controls, held, context, live)) << "nothing changed";
    controls.polarityIndex = 1;
    controls.shapingUs = 2.5;
    controls.triggerFilterIndex = 0;
    // Offline there is no command list: the values go straight into the record, in its own units.
    // 2.5 us becomes 25 and selects the high time, 2.
    EXPECT_TRUE(ConfirmOffline(controls, held, context, live));
    EXPECT_EQ(live.tMcaState.nShapingTimeSelect, 2);
    EXPECT_EQ(live.tMcaSystemData.byShapingTimeHigh, 25);
    EXPECT_EQ(live.tMcaStateZef.byTriggerFilterLow, 2);
    EXPECT_EQ(live.tMcaStateZef.byTriggerFilterHigh, 0);
    EXPECT_EQ(live.nShapingTime, 25);
    // The values come back from held, not from the copy named before, which serves only as the
    // reference for the last comparison.
    RestoreOffline(held, live);
    EXPECT_EQ(live.tMcaState.nInputPolarity, 0);
    EXPECT_EQ(live.tMcaSystemData.byShapingTimeHigh, 20);
    EXPECT_EQ(HeldOf(live).trigger, HeldOf(before).trigger);
}

} // namespace
