/*
 * Checks the texts and visibility flags that ComputeMeasurementLabels returns for one set of
 * inputs, with no window or analyser involved. Small builders give a recent ZEF, an older ZEF and
 * a KIB, and modifiers take such a set by value and return a changed copy, so they can be nested
 * and the outermost one wins. Single tests cover the evaluation, acquiring, waiting and idle
 * states, while a parameterised table covers the count rate alone. Expected strings are compared
 * whole, so captions, spacing and number of decimals are all part of what is checked.
 */
#include "main_window/MeasurementLabels.h"
#include "tests/support/ParamNames.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

using main_window::ComputeMeasurementLabels;
using main_window::MeasurementLabelInputs;
using main_window::MeasurementLabelTexts;

namespace {

MeasurementLabelInputs RecentZef() {
    MeasurementLabelInputs in;
    in.model = devlink::model::Zef;
    in.zef.nFirmwareVersion = 0x1300;
    // Counted in units of 100 us, so the 100 channels below make a sweep of 100 s.
    in.zef.lTimePerChannel = 10000; // 1 s
    in.state.nMcsChannels = 100;
    in.online = true;
    return in;
}

// Differs from RecentZef only in the firmware version, so any difference in the labels comes from
// that.
MeasurementLabelInputs OldZef() {
    MeasurementLabelInputs in = RecentZef();
    in.zef.nFirmwareVersion = 0x1210;
    return in;
}

MeasurementLabelInputs Kib() {
    MeasurementLabelInputs in;
    in.model = devlink::model::Kib;
    // Counted in units of 10 ms here, unlike the ZEF field.
    in.state.nTimePerChannel = 150; // 1.5 s
    in.state.nMcsChannels = 64;
    in.online = true;
    return in;
}

TEST(MeasurementLabels, EvaluationScreenShowsDeadTimeIntegralAndFineElapsedTime) {
    MeasurementLabelInputs in = RecentZef();
    in.evaluationScreen = true;
    in.presentation = 1;
    in.realTime = 12.3456;
    // Dead time in ms over real time in s: 1.235 / 12.3456 gives 10.0 %.
    in.deadTime = 1235; // ms
    // Three times the largest 32-bit value, so an integral cut to 32 bits would show a different
    // number.
    in.integral = 4294967295ull * 3;
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_TRUE(t.countsShown);
    EXPECT_FALSE(t.waitingShown);
    ASSERT_TRUE(t.deadTimeShown);
    EXPECT_EQ(t.deadTimeCaption, "Dt =");
    EXPECT_EQ(t.deadTimeValue, "10.0 %");
    EXPECT_EQ(t.countRate, QString());
    EXPECT_EQ(t.presetIntegral, "Integral = 12884901885");
    EXPECT_EQ(t.elapsed, "Elapsed RT[sec] = 12.346");
}

TEST(MeasurementLabels, EvaluationScreenWithoutRealTimeShowsNoDeadTime) {
    MeasurementLabelInputs in = RecentZef();
    in.evaluationScreen = true;
    // Real time is left unset, so the percentage has no usable divisor; the expected text is 0.0
    // %, not an infinity.
    in.deadTime = 500;
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_EQ(t.deadTimeValue, "0.0 %");
}

TEST(MeasurementLabels, EvaluationScreenOfTheNeutronTraceAddsItsIntegral) {
    MeasurementLabelInputs in = OldZef();
    in.evaluationScreen = true;
    in.presentation = 0;
    in.additionalSpectrum = true;
    in.additionalDataLabel = "neutrons";
    in.realTime = 7;
    in.integral = 1500;
    // Shown after the slash behind the main integral, while the count rate label names the
    // additional data instead of a rate.
    in.traceIntegral = 42;
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_FALSE(t.deadTimeShown) << "an older ZEF online has no measured dead time to show";
    EXPECT_EQ(t.countRate, "Additional data are neutrons");
    EXPECT_EQ(t.presetIntegral, "Integral = 1500/42");
    EXPECT_EQ(t.elapsed, "Elapsed RT[sec] = 7");
}

TEST(MeasurementLabels, OfflineEvaluationShowsTheMeasuredDeadTimeAndFineElapsedTime) {
    MeasurementLabelInputs in = Kib();
    in.online = false;
    in.evaluationScreen = true;
    in.realTime = 20;
    // 4 s dead out of 20 s real gives 20.0 %. Offline, even a KIB gets three decimals of elapsed
    // time.
    in.deadTime = 4000;
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_TRUE(t.deadTimeShown);
    EXPECT_EQ(t.deadTimeValue, "20.0 %");
    EXPECT_EQ(t.elapsed, "Elapsed RT[sec] = 20.000");
}

struct RateCase {
    const char* name;
    MeasurementLabelInputs in;
    // No value means the label is to stay as it is; an empty string means it is cleared.
    std::optional<QString> countRate;
};

// Found by googletest through the argument's namespace, so a case prints as its name instead of
// its raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

// The count rate of 98765 is far from the last channel's counts in the table, so the expected text
// tells which of the two was used. Changes to the real time or acquisition state must come after
// this call, which sets both.
MeasurementLabelInputs Acquiring(MeasurementLabelInputs in, int16_t presentation, int32_t lastCounts) {
    in.acquiring = true;
    in.presentation = presentation;
    in.state.nAcquisitionState = devlink::acqstate::Running;
    in.state.lRealTime = 5;
    in.state.lLastChannelCounts = lastCounts;
    in.state.lCountRate = 98765;
    return in;
}

class CountRateTable : public ::testing::TestWithParam<RateCase> {};

TEST_P(CountRateTable, ShowsTheRateOfTheView) {
    const RateCase& c = GetParam();
    EXPECT_EQ(ComputeMeasurementLabels(c.in).countRate, c.countRate) << c.name;
}

// Clears the fields of both models, so it works on a ZEF or a KIB set.
MeasurementLabelInputs ZeroTime(MeasurementLabelInputs in) {
    in.zef.lTimePerChannel = 0;
    in.state.nTimePerChannel = 0;
    return in;
}

MeasurementLabelInputs KibAt(uint16_t tenMilliseconds, int32_t lastCounts) {
    MeasurementLabelInputs in = Acquiring(Kib(), 1, lastCounts);
    in.state.nTimePerChannel = tenMilliseconds;
    return in;
}

MeasurementLabelInputs NoRealTime(MeasurementLabelInputs in) {
    in.state.lRealTime = 0;
    return in;
}

// The halves round to even: 3 counts in 1.2 s are 2.5 and show 2, while 7 in 2 s are 3.5 and show
// 4. The cast count is negative as int32_t but has to be read as unsigned: 4000000000 / 1.5 s
// rounds to 2666666667.
INSTANTIATE_TEST_SUITE_P(
    Views, CountRateTable,
    ::testing::Values(
        RateCase{"recent ZEF, amplitude view", Acquiring(RecentZef(), 1, 7), QString("98765 cps")},
        RateCase{"older ZEF: last channel per second", Acquiring(OldZef(), 1, 7), QString("7 cps")},
        RateCase{"KIB: 2.5 per second, rounded to even", KibAt(120, 3), QString("2 cps")},
        RateCase{"KIB: 3.5 per second, rounded to even", KibAt(200, 7), QString("4 cps")},
        RateCase{"counts beyond 32 bits after the product",
                 Acquiring(Kib(), 1, static_cast<int32_t>(4000000000u)), QString("2666666667 cps")},
        RateCase{"time per channel 0: no rate", ZeroTime(Acquiring(OldZef(), 1, 7)), QString()},
        RateCase{"MCS view: counts per channel", Acquiring(Kib(), 0, 12), QString("12 cpc")},
        RateCase{"no real time yet: unchanged", NoRealTime(Acquiring(Kib(), 0, 12)), std::nullopt}),
    testing_support::PrintedName());

TEST(MeasurementLabels, WaitingForTheTriggerHidesTheRateAndTheLiveDeadTime) {
    MeasurementLabelInputs in = Acquiring(RecentZef(), 1, 5);
    in.state.nAcquisitionState = devlink::acqstate::WaitingForTrigger;
    // Would read 25.0 % if the live dead time were shown, so a hidden label is due to the waiting
    // state and not to a missing value.
    in.state.nDeadTimeRate = 250;
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_TRUE(t.waitingShown);
    EXPECT_EQ(t.countRate, QString());
    EXPECT_FALSE(t.deadTimeShown);
    EXPECT_FALSE(t.countsShown);
}

TEST(MeasurementLabels, AcquireScreenOfARecentZefShowsTheLiveDeadTimeAndThePreset) {
    MeasurementLabelInputs in = Acquiring(RecentZef(), 1, 5);
    // 123 ms per 1000 ms is 12.3 %. The live rate has the caption "dt", the figure for the whole
    // measurement "Dt".
    in.state.nDeadTimeRate = 123; // ms per s
    in.state.lRealTime = -1;      // 4294967295 s as the analyser counts
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_EQ(t.deadTimeCaption, "dt =");
    EXPECT_EQ(t.deadTimeValue, "12.3 %");
    EXPECT_EQ(t.presetIntegral, "Preset  RT[sec] = 100.000");
    EXPECT_EQ(t.elapsed, "Elapsed RT[sec] = 4294967295");
}

TEST(MeasurementLabels, IdleRecentZefShowsTheElapsedTimeFromTheChannelTimes) {
    MeasurementLabelInputs in = RecentZef();
    in.state.lCurrentChannel = 3;
    // Channel 3 at 1 s each plus 1234 units of 100 us makes 3.1234 s, the same as realTime below.
    // The dead time is 0.031 / 3.1234, or 1.0 %.
    in.zef.lChannelTime = 1234;
    in.realTime = 3.1234;
    in.deadTime = 31;
    const MeasurementLabelTexts t = ComputeMeasurementLabels(in);
    EXPECT_EQ(t.countRate, QString());
    EXPECT_EQ(t.deadTimeCaption, "Dt =");
    EXPECT_EQ(t.deadTimeValue, "1.0 %");
    EXPECT_EQ(t.elapsed, "Elapsed RT[sec] = 3.123");
}

TEST(MeasurementLabels, PresetOfOlderAnalysersIsTheWholeSweepInSeconds) {
    // 64 channels of 1.5 s are 96 s, shown without decimals, unlike the recent ZEF's preset.
    MeasurementLabelInputs kib = Acquiring(Kib(), 0, 1);
    EXPECT_EQ(ComputeMeasurementLabels(kib).presetIntegral, "Preset  RT[sec] = 96");
    MeasurementLabelInputs zef = Acquiring(OldZef(), 0, 1);
    // The largest time per channel times 16384 channels needs 46 bits before the division by
    // 10000, so a 32-bit product would overflow. The exact result, 7036874416.128 s, also needs
    // more digits than a float holds.
    zef.zef.lTimePerChannel = 4294967295u;
    zef.state.nMcsChannels = 16384;
    EXPECT_EQ(ComputeMeasurementLabels(zef).presetIntegral, "Preset  RT[sec] = 7036874416");
    EXPECT_EQ(ComputeMeasurementLabels(zef).elapsed, "Elapsed RT[sec] = 5");
}

} // namespace
