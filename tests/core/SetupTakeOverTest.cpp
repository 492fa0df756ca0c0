// Taking over the setup left in the analyser's user-data words.
#include "core/SetupTakeOver.h"
#include "tests/core/CoreDeviceFixture.h"
#include "tests/support/ParamNames.h"

namespace core_device_test {
namespace {

using Strings = std::vector<std::string>;
using core::TakeOverResult;
using qornfncs::FloatToUserData;
using qornfncs::IntegersToUserData;

// The tests plant raw words with Tag and Word, run core::TakeOverDeviceSetup, then compare the
// program state reached through S() and the calls logged by faults. Where an exact call list is
// checked right after planting, ClearLog comes first so that the log starts with the take-over
// itself.
class TakeOver : public CoreDeviceTest {
protected:
    // What this program leaves in a ZEF: ROIs (one pair of each view no longer fits the spectrum), a
    // three-point calibration, the trend analysis on, the rejected spectrum recorded, a repeat series.
    void WriteOwnSetup() {
        Tag("VLTR");
        // A ROI word is packed with its upper limit first: IntegersToUserData(20, 10) comes back
        // as RoiLimits{10, 20}. Words from 16 on belong to view 0, words from 32 on to view 1.
        Word(16, IntegersToUserData(20, 10));
        Word(17, IntegersToUserData(150, 100));
        Word(18, IntegersToUserData(200, 300)); // reversed
        Word(19, 0);
        Word(32, IntegersToUserData(700, 661));
        Word(33, IntegersToUserData(5100, 5000)); // beyond 4096 channels
        Word(34, 0);
        // Words 12 and 13 carry the channels and words 14 and 15 their energies, so the first two
        // points are (100, 210) and (200, 440). Words 10 and 11 add (400, 960). All three lie on
        // 2x + 0.001x²: 200 + 10, 400 + 40 and 800 + 160.
        Word(12, FloatToUserData(100));
        Word(13, FloatToUserData(200));
        Word(14, FloatToUserData(210));
        Word(15, FloatToUserData(440));
        const auto third = qornfncs::ECalToUserData({400, 960});
        Word(10, third[0]);
        Word(11, third[1]);
        Word(0, 1);
        Word(48, 60000);
        Word(49, 400000);
        // Unlike a ROI word, this pair has the smaller value first: 20 is the minimum period and
        // 50 the maximum.
        Word(50, IntegersToUserData(20, 50));
        Word(51, 2048);
        Word(52, FloatToUserData(0.01f));
        // Bit 0 marks the option word as valid and bit 1 asks for the rejected spectrum, so 3 sets
        // both.
        Word(64, 3);
        // The arguments are the sweeps done, whether the series is running, and the repeat mode.
        // This series is not running, so the take-over has nothing to stop.
        Word(8, qornfncs::RepeatDataToUserData(5, false, 100));
        Word(6, 0x30); // a Tolv's two 12 V supplies
    }
};

TEST_F(TakeOver, OwnSetupComesBackWhole) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    faults->ClearLog();
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);

    const auto& sp = S().main.tSpectrum;
    EXPECT_EQ(S().core.sDeviceAppTag, "VLTR");
    EXPECT_EQ(sp.nMcaModel, devlink::model::Zef);
    EXPECT_EQ(S().core.lDwellTimeFactor, 1);
    EXPECT_EQ(sp.tMcaState.nSerialNumber, 3120);
    // View 0 drops the pair running from 300 down to 200 and keeps two. View 1 drops 5000 to 5100,
    // which lies past the 4096 channels, and keeps one. A bad pair costs only itself, not the
    // others of its view.
    ASSERT_EQ(sp.nRoiCount, (std::array<int16_t, 2>{2, 1}));
    EXPECT_EQ(sp.Roi[0][0], (core::RoiLimits{10, 20}));
    EXPECT_EQ(sp.Roi[0][1], (core::RoiLimits{100, 150}));
    EXPECT_EQ(sp.Roi[1][0], (core::RoiLimits{661, 700}));
    EXPECT_EQ(sp.nECalPoints, 3);
    EXPECT_EQ(sp.nECalMethod, 1);
    EXPECT_TRUE(sp.bEnergyAxis);
    // The Act coefficients follow all three points and so have a square term. The Fit coefficients
    // are the straight line through the first two: (440 - 210) / (200 - 100) = 2.3, and 210 - 2.3
    // x 100 = -20.
    EXPECT_NEAR(sp.fECalActSlope, 2, 1e-4);
    EXPECT_NEAR(sp.fECalActOffset, 0, 1e-3);
    EXPECT_NEAR(sp.fECalActSquare, 0.001, 1e-7);
    EXPECT_NEAR(sp.fECalFitSlope, 2.3, 1e-5);
    EXPECT_NEAR(sp.fECalFitOffset, -20, 1e-4);
    EXPECT_TRUE(sp.bTrendAnalysisOn);
    EXPECT_EQ(sp.Trend99.lMinCountingRate, 60000);
    EXPECT_EQ(sp.Trend99.lMaxCountingRate, 400000);
    EXPECT_EQ(sp.Trend99.nMinPeriod, 20);
    EXPECT_EQ(sp.Trend99.nMaxPeriod, 50);
    EXPECT_EQ(sp.Trend99.nIntervalWidth, 2048);
    EXPECT_FLOAT_EQ(sp.Trend99.fErrorProbability, 0.01f);
    EXPECT_TRUE(sp.bRejectedSpectrumOn);
    EXPECT_EQ(S().main.nRepeatMode, 100);
    EXPECT_EQ(S().core.lSweepsDone, 5);
    EXPECT_TRUE(S().main.bRepeatSetupPending);
    EXPECT_TRUE(S().main.bReportHvShutdown);
    EXPECT_EQ(S().main.nBatteryReportLevel, 11);
    // Found in MCS mode, with the preamplifier supplies as stored: nothing is sent.
    EXPECT_EQ(Calls(),
              (Strings{"QORN_QUERY_USER_DATA(0)", "QORN_QUERY_STATEZEF_EX()", "QORN_QUERY_STATEZEF_EX2()",
                       "QORN_QUERY_STATEZEF_EX3()", "QORN_QUERY_USER_DATA(64)", "QORN_QUERY_USER_DATA(16)",
                       "QORN_QUERY_USER_DATA(32)", "QORN_QUERY_USER_DATA(0)", "QORN_QUERY_USER_DATA(0)",
                       "QORN_QUERY_USER_DATA(0)", "QORN_QUERY_USER_DATA(0)", "QORN_QUERY_USER_DATA(48)"}));
}

// An unknown tag is remembered in sDeviceAppTag, but the take-over ends after that single query.
// The link stays open and online, so Declined must not be handled like LinkLost.
TEST_F(TakeOver, ForeignTagLeavesEverythingAsItWas) {
    Connect(devlink::sim::KibProfile());
    Tag("ABCD");
    faults->ClearLog();
    // Noted after Connect, so the comparisons below catch a change made by the take-over and not
    // one made by connecting.
    const int16_t model = S().main.tSpectrum.nMcaModel;
    const int16_t adc = S().main.tSpectrum.tMcaState.nAdcChannels;
    EXPECT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::Declined);
    EXPECT_EQ(S().core.sDeviceAppTag, "ABCD");
    EXPECT_EQ(S().main.tSpectrum.nMcaModel, model);
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nAdcChannels, adc);
    EXPECT_EQ(S().main.nBatteryReportLevel, 0);
    EXPECT_EQ(Calls(), Strings{"QORN_QUERY_USER_DATA(0)"});
    EXPECT_TRUE(S().core.bMcaOnline);
}

// With this tag only part of the stored words counts. The ROIs of view 0 and the first two
// calibration points are used; the words for view 1, the third point, the trend analysis and the
// repeat series are all present but ignored.
TEST_F(TakeOver, OlderVersionKeepsItsMcsRoisAndTwoPoints) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    Tag("MCS ");
    Word(6, 0);
    Word(64, 0x10);
    faults->ClearLog();
    auto& sp = S().main.tSpectrum;
    // Values planted in the program itself show which ones the take-over overwrites: the ROI count
    // of view 1 must fall to 0, while the rejected spectrum flag must survive.
    sp.nRoiCount[1] = 3;
    sp.bRejectedSpectrumOn = true;
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_EQ(sp.nRoiCount, (std::array<int16_t, 2>{2, 0}));
    EXPECT_EQ(sp.nECalPoints, 2);
    EXPECT_EQ(sp.fECalManCh[2], 0);
    // Without the third point the active slope is that of the line through (100, 210) and (200,
    // 440), 2.3 instead of the 2 found with the curve.
    EXPECT_NEAR(sp.fECalActSlope, 2.3, 1e-5);
    EXPECT_TRUE(sp.bEnergyAxis);
    EXPECT_FALSE(sp.bTrendAnalysisOn);
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_TRUE(sp.bRejectedSpectrumOn); // another tag's option word says nothing
    EXPECT_EQ(AnalyserWord(64), 1);
    // A stored 0 records the supplies that are on instead of switching them off.
    EXPECT_EQ(AnalyserWord(6), 0x30);
    EXPECT_EQ(faults->Count(Routine::SetPreamplifierPower), 0);
}

// The same tag is declined while the analyser is in MCS mode and accepted once it is in MCA mode.
// Of the setup, the repeat mode is taken from the words, while the ROIs of view 1 and the
// calibration held by the program are cleared.
TEST_F(TakeOver, SiblingSetupOnlyFromAnIdleAnalyserInMcaMode) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv)); // delivered in MCS mode
    Tag("VLTA");
    Word(8, qornfncs::RepeatDataToUserData(3, false, 4));
    faults->ClearLog();
    EXPECT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::Declined);

    ASSERT_EQ(devlink::QORN_SET_MODE_MCA(), 0);
    // The mode was changed by a direct device call, so the test connects again before the second
    // attempt and the program starts from the new mode.
    Reconnect();
    auto& sp = S().main.tSpectrum;
    sp.nRoiCount = {2, 2};
    sp.fECalActSlope = 3;
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_EQ(sp.nRoiCount, (std::array<int16_t, 2>{2, 0}));
    EXPECT_EQ(sp.fECalActSlope, 0);
    EXPECT_EQ(S().main.nRepeatMode, 4);
    EXPECT_GT(S().core.lRepeatPollInterval, 0);
    // Left in MCA mode, the analyser is put back into MCS mode and the connection copy follows.
    EXPECT_EQ(sp.tMcaState.nMode, devlink::mode::Mcs);
    EXPECT_EQ(S().core.tConnectMcaState.nMode, devlink::mode::Mcs);
    // Only the tail is compared, as the point here is the order of the mode change: memory and
    // time are cleared first, then the mode is set, and the closing state query brings the
    // program's copy up to date.
    const Strings calls = Calls();
    EXPECT_EQ(Strings(calls.end() - 4, calls.end()), (Strings{"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()",
                                                              "QORN_SET_MODE_MCS()", "QORN_QUERY_STATE()"}));
}

TEST_F(TakeOver, AnalyserLeftInOscilloscopeModeIsResetAndAskedAgain) {
    Profile zef = devlink::sim::ZefProfile(Edition::Tolv);
    Connect(zef);
    WriteOwnSetup();
    (void)devlink::COMM_CLOSE();
    // The oscilloscope tool takes the analyser over and is closed without giving it back.
    wrapped.reset();
    // wrapped was built on *faults, and faults on *backend, so they are torn down in that order
    // before Use installs the next analyser. Below they are built up again the other way round;
    // otherwise one would refer to an object already gone.
    faults.reset();
    zef.oscilloscopeMode = true;
    Use(zef);
    faults = std::make_unique<devlink::FaultInjector>(*backend);
    wrapped.emplace(*faults);
    Reconnect();
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_EQ(S().core.sDeviceAppTag, "VLTR");
    const Strings calls = Calls();
    // The first query finds the analyser in oscilloscope mode. After the reset both state queries
    // are repeated and the user data is read a second time; the tag from that second read decides
    // how the take-over goes on.
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + 5),
              (Strings{"QORN_QUERY_USER_DATA(0)", "ResetMcaZefOscilloscope()", "QORN_QUERY_STATE()",
                       "QORN_QUERY_STATEZEF()", "QORN_QUERY_USER_DATA(0)"}));
}

// The tag alone is enough to make the take-over try the reset. If the reset fails, the result is
// LinkLost with the link closed, not Declined.
TEST_F(TakeOver, FailedOscilloscopeResetGoesOffline) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    Tag("OSCI");
    faults->ClearLog();
    faults->FailNext(Routine::OscilloscopeReset);
    EXPECT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::LinkLost);
    EXPECT_EQ(main.offline, 1);
    EXPECT_TRUE(LinkClosed());
}

// In the value 2 the bit for the rejected spectrum is set but the valid bit is not, so the whole
// word is distrusted. The flag is switched off in the program and the word is rewritten as 1,
// valid with no option chosen.
TEST_F(TakeOver, OptionWordWithoutItsValidBitIsRepaired) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    Word(64, 2);
    S().main.tSpectrum.bRejectedSpectrumOn = true;
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_FALSE(S().main.tSpectrum.bRejectedSpectrumOn);
    EXPECT_EQ(AnalyserWord(64), 1);
}

// The word is compared with 1 and not merely tested for non-zero, so a 2 also switches off a trend
// analysis that was on in the program.
TEST_F(TakeOver, TrendWordOtherThanOneMeansOff) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    Word(0, 2);
    S().main.tSpectrum.bTrendAnalysisOn = true;
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_FALSE(S().main.tSpectrum.bTrendAnalysisOn);
}

struct HandEntered {
    const char* name;
    float slope, offset;
    int16_t method;
    bool energyAxis;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of HandEntered. Without it a failing case would be shown as raw bytes.
void PrintTo(const HandEntered& c, std::ostream* os) {
    *os << c.name;
}

class HandCalibration : public TakeOver, public ::testing::WithParamInterface<HandEntered> {};

TEST_P(HandCalibration, CoefficientsTypedByHand) {
    const HandEntered& c = GetParam();
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    // Two channels of 0 tell typed coefficients from measured points: words 14 and 15 then hold
    // slope and offset instead of energies. The third point from WriteOwnSetup is still stored,
    // yet it must not count, hence two points, no square term and channels all 0.
    Word(12, 0);
    Word(13, 0);
    Word(14, FloatToUserData(c.slope));
    Word(15, FloatToUserData(c.offset));
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    const auto& sp = S().main.tSpectrum;
    EXPECT_EQ(sp.nECalMethod, c.method);
    EXPECT_EQ(sp.bEnergyAxis, c.energyAxis);
    EXPECT_EQ(sp.fECalActSlope, c.slope);
    EXPECT_EQ(sp.fECalInpSlope, c.slope);
    EXPECT_EQ(sp.fECalFitOffset, c.offset);
    EXPECT_EQ(sp.fECalActSquare, 0);
    EXPECT_EQ(sp.nECalPoints, 2);
    EXPECT_EQ(sp.fECalManCh, (std::array<float, 3>{0, 0, 0}));
}

// Usable and TooFlat both count as typed by hand (method 2), but a slope of 0.0005 is too small
// for an energy axis, although it is still taken over. With slope and offset both 0 nothing was
// typed, and the method is 1.
INSTANTIATE_TEST_SUITE_P(Words, HandCalibration,
                         ::testing::Values(HandEntered{"Usable", 0.5f, 2, 2, true},
                                           HandEntered{"TooFlat", 0.0005f, 0, 2, false},
                                           HandEntered{"Empty", 0, 0, 1, false}),
                         testing_support::PrintedName());

TEST_F(TakeOver, CalibrationWordsThatAreNoNumbersMeanNoCalibration) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    // One unusable word discards the calibration as a whole, even though the other words hold good
    // numbers. The slope of 3 and the energy axis planted below must also go, so that no older
    // calibration stays in use.
    Word(13, int32_t(0x7FC00000)); // NaN
    auto& sp = S().main.tSpectrum;
    sp.fECalActSlope = 3;
    sp.bEnergyAxis = true;
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_EQ(sp.fECalActSlope, 0);
    EXPECT_EQ(sp.fECalManCh, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FALSE(sp.bEnergyAxis);
    EXPECT_EQ(sp.nECalPoints, 2);
}

TEST_F(TakeOver, RunningRepeatSeriesIsStoppedAndItsTimingSet) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    WriteOwnSetup();
    // Same layout as in WriteOwnSetup, now with the running flag set. The series is stopped on the
    // analyser and its word rewritten with 0 sweeps and no running flag, while the program keeps
    // the 7 sweeps and the mode but has no active series.
    Word(8, qornfncs::RepeatDataToUserData(7, true, 1));
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    EXPECT_EQ(S().main.nRepeatMode, 1);
    EXPECT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_EQ(S().core.lSweepsDone, 7);
    EXPECT_EQ(faults->Count(Routine::StopAcquire), 1);
    EXPECT_EQ(AnalyserWord(8), qornfncs::RepeatDataToUserData(0, false, 1));
    const auto& sp = S().main.tSpectrum;
    // The expected timing comes from the same function, so this checks that the take-over feeds it
    // the time per channel, channel count and baud rate of this analyser, not the arithmetic
    // inside.
    const core::SweepTiming expected = core::ComputeSweepTiming(
        sp.tMcaStateZef.lTimePerChannel, sp.tMcaState.nMcsChannels, S().core.lBaudRate);
    EXPECT_EQ(S().core.lSweepWatchTime, expected.watch);
    EXPECT_EQ(S().core.lSweepWaitTime, expected.wait);
    EXPECT_EQ(S().core.lRepeatPollInterval, expected.pollInterval);
}

// Everything the chain can send: an analyser left in MCA mode, a running series, supplies to restore, an
// option word to repair.
class TakeOverFailure : public TakeOver {
protected:
    void Prepare() {
        Connect(devlink::sim::ZefProfile(Edition::Tolv));
        WriteOwnSetup();
        Word(64, 0);
        Word(8, qornfncs::RepeatDataToUserData(2, true, 1));
        Word(6, 0x10); // the Tolv has +-12 V on: +12 V only is to restore
        ASSERT_EQ(devlink::QORN_SET_MODE_MCA(), 0);
        Reconnect();
    }
};

TEST_F(TakeOverFailure, EveryStepOfTheChainSentAsExpected) {
    Prepare();
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    // The writes sit between the reads they depend on: the option word is repaired right after it
    // is read, the series is stopped and its word rewritten before the supplies are switched, and
    // the return to MCS mode comes last.
    EXPECT_EQ(Names(), (Strings{"QORN_QUERY_USER_DATA",    "QORN_QUERY_STATEZEF_EX",
                                "QORN_QUERY_STATEZEF_EX2", "QORN_QUERY_STATEZEF_EX3",
                                "QORN_QUERY_USER_DATA",    "QORN_SET_USER_DATA",
                                "QORN_QUERY_USER_DATA",    "QORN_QUERY_USER_DATA",
                                "QORN_QUERY_USER_DATA",    "QORN_QUERY_USER_DATA",
                                "QORN_STOP_ACQUIRE",       "QORN_SET_USER_DATA",
                                "QORN_QUERY_USER_DATA",    "QORN_SET_PREAMPLIFIER_POWER",
                                "QORN_QUERY_USER_DATA",    "QORN_QUERY_USER_DATA",
                                "QORN_CLEAR_MEMORY",       "QORN_CLEAR_TIME",
                                "QORN_SET_MODE_MCS",       "QORN_QUERY_STATE"}));
}

TEST_F(TakeOverFailure, AFailureAtAnyStepEndsOfflineWithTheLinkClosed) {
    Prepare();
    ASSERT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::TakenOver);
    // The number of steps is taken from a successful run, so the loop below grows with the chain
    // when a call is added.
    const size_t steps = faults->Log().size();
    for (size_t k = 0; k < steps; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        // The successful run above has set both values, so they are reset in every round. They
        // must stay untouched even when the very last call fails, which means they may be set only
        // after the whole chain has succeeded.
        S().main.bReportHvShutdown = false;
        S().main.nBatteryReportLevel = 0;
        Prepare();
        // Armed after Prepare, since the calls made there would otherwise use up the count. The
        // first k calls of the take-over succeed and the next one fails.
        faults->FailAfter(int(k));
        EXPECT_EQ(core::TakeOverDeviceSetup(main), TakeOverResult::LinkLost);
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_TRUE(LinkClosed());
        EXPECT_EQ(faults->Log().size(), k + 2); // the failed call, then closing the link
        EXPECT_EQ(faults->Log().back().routine, Routine::CommClose);
        EXPECT_FALSE(S().main.bReportHvShutdown);
        EXPECT_EQ(S().main.nBatteryReportLevel, 0);
    }
}

} // namespace
} // namespace core_device_test
