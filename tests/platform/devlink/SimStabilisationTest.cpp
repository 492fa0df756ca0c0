// The simulated analyser's gain drift and peak stabilisation on the manual clock: a Cs-137 peak near channel
// 900 on a NaI detector whose gain falls by 0.1 % a minute.
#include "platform/devlink/SimAnalyser.h"
#include "platform/devlink/sim/Stabilisation.h"
#include "tests/support/SimFixture.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace devlink;
using namespace devlink::testing;

namespace {

constexpr double kCs137 = 661.657;
constexpr int64_t kMinute = 60000;

class Stabilise : public SimTest {
protected:
    // A ZEF with Cs-137 near channel 900, its high voltage up, measuring in MCA mode without preset.
    void Ready(double driftPercentPerMinute, bool measure = true) {
        sim::Profile profile = sim::ZefProfile(Edition::Tolv);
        profile.sources = {{sim::Source::Cs137, 1.0}};
        profile.gainDrift.percentPerMinute = driftPercentPerMinute;
        UseFresh(std::move(profile));
        Open();
        const sim::Profile& p = Analyser().GetProfile();
        int16_t zero = 0;
        ASSERT_EQ(QORN_SET_PZC_VALUE(int16_t(p.pzcOptimum), zero), reply::Done);
        ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(int16_t(p.operatingVoltage), 0), reply::Done);
        ASSERT_EQ(QORN_SET_GAIN(10, 6399), reply::Done);
        ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
        ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
        // The supply ramps up first; the drift has run meanwhile, so the clock starts over for the test.
        clock.Advance(30000);
        start = clock.NowMs();
        if (measure) {
            ASSERT_EQ(QORN_START_ACQUIRE(1, 1), reply::Done);
        }
    }
    // Where the Cs-137 peak lies now, after `minutes` of the test.
    double PeakAfter(double minutes) {
        clock.Set(start + int64_t(minutes * kMinute));
        McaState s{};
        EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
        return sim::PeakChannel(Analyser().Setup(), kCs137);
    }
    const sim::StabilisationLoop& Loop() { return Analyser().Stabilisation(); }

    int64_t start = 0;
};

TEST_F(Stabilise, WithoutStabilisationTheDriftingPeakWandersAboutNineChannelsInTenMinutes) {
    Ready(0.1);
    const double first = PeakAfter(0);
    EXPECT_NEAR(first, 900, 3);
    const double later = PeakAfter(10);
    EXPECT_NEAR(first - later, 9, 1) << first << " -> " << later;
    EXPECT_EQ(Loop().Cycles(), 0);

    // A steady detector keeps its peak.
    Ready(0);
    const double steady = PeakAfter(0);
    EXPECT_DOUBLE_EQ(PeakAfter(10), steady);
}

TEST_F(Stabilise, ATargetChannelHoldsTheCentroidOfTheRoi) {
    Ready(0.1);
    ASSERT_EQ(QORN_SET_STABILISATION(900, 850, 950), reply::Done);
    const double peak = PeakAfter(10);
    EXPECT_GT(Loop().Cycles(), 50);
    EXPECT_NEAR(Loop().LastCentroid(), 900, 0.5);
    EXPECT_NEAR(peak, 900, 1.5);
    EXPECT_GT(Loop().Correction(), 1.005);
    // The analyser reports its correction and steps as the status bar shows them.
    McaSystemData d{};
    ASSERT_EQ(QORN_QUERY_SYSTEM_DATA(d), reply::Done);
    EXPECT_EQ(d.lStabCounter, Loop().Cycles());
    EXPECT_EQ(d.lStabOffset, sim::StabOffsetUnits(Loop().Correction()));
    EXPECT_GT(d.lStabOffset, 500);
    EXPECT_GE(d.lStabOffsetMax, d.lStabOffset);
}

TEST_F(Stabilise, TheAutomaticTargetKeepsTheFirstCentroid) {
    Ready(0.1);
    ASSERT_EQ(QORN_SET_STABILISATION(1, 850, 950), reply::Done);
    (void)PeakAfter(0.5);
    const double first = Loop().Target();
    EXPECT_NEAR(first, 900, 2);
    (void)PeakAfter(10);
    EXPECT_DOUBLE_EQ(Loop().Target(), first);
    EXPECT_NEAR(Loop().LastCentroid(), first, 0.5);
}

TEST_F(Stabilise, TheAutomaticRoiAndTargetHoldThePeakWhereTheFirstCycleFoundIt) {
    // As the program asks for it: the whole spectrum as the ROI, handed over again on every step.
    for (const auto& [setting, gating] : std::vector<std::pair<uint16_t, uint8_t>>{{2, 0}, {0x8002, 2}}) {
        SCOPED_TRACE(setting);
        Ready(0.1);
        ASSERT_EQ(QORN_SET_GATING(gating, 1, 0), reply::Done);
        ASSERT_EQ(QORN_SET_STABILISATION(int16_t(setting), 0, 4095), reply::Done);
        double minutes = 0;
        while (Loop().Cycles() == 0 && minutes < 2)
            (void)PeakAfter(minutes += 1.0 / 60);
        ASSERT_EQ(Loop().Cycles(), 1);
        const double first = PeakAfter(minutes);
        const double later = PeakAfter(12);
        EXPECT_NEAR(later, first, 1.5);
        EXPECT_GT(Loop().Cycles(), 15);
        EXPECT_GT(Loop().Correction(), 1.005);
        EXPECT_LT(Loop().RoiBegin(), 880);
        EXPECT_GT(Loop().RoiEnd(), 920);
        EXPECT_LT(Loop().RoiEnd() - Loop().RoiBegin(), 250);

        // A new gain searches again: the ROI follows the moved peak.
        ASSERT_EQ(QORN_SET_GAIN(10, 7500), reply::Done);
        const double moved = PeakAfter(12.5);
        EXPECT_GT(moved, 1000);
        EXPECT_LT(Loop().RoiBegin(), moved - 20);
        EXPECT_GT(Loop().RoiEnd(), moved + 20);
    }

    // Switched off, the same drift moves the peak about 10 channels.
    Ready(0.1);
    ASSERT_EQ(QORN_SET_STABILISATION(0, 0, 4095), reply::Done);
    const double first = PeakAfter(0);
    EXPECT_NEAR(first - PeakAfter(12), 10.5, 1);
}

TEST_F(Stabilise, TheRejectedBitStabilisesOnTheRejectedEventsWhileSortingByState) {
    // Sorting by state sends a quarter of the events to the rejected spectrum: its cycles take longer.
    Ready(0.1);
    ASSERT_EQ(QORN_SET_GATING(2, 1, 0), reply::Done);
    ASSERT_EQ(QORN_SET_STABILISATION(900, 850, 950), reply::Done);
    (void)PeakAfter(10);
    const int accepted = Loop().Cycles();

    Ready(0.1);
    ASSERT_EQ(QORN_SET_GATING(2, 1, 0), reply::Done);
    ASSERT_EQ(QORN_SET_STABILISATION(int16_t(0x8000 | 900), 850, 950), reply::Done);
    (void)PeakAfter(10);
    const int rejected = Loop().Cycles();
    EXPECT_NEAR(double(rejected) / accepted, 1.0 / 3, 0.08) << accepted << " " << rejected;
    EXPECT_NEAR(Loop().LastCentroid(), 900, 0.7);
}

TEST_F(Stabilise, AnEmptyRoiCorrectsNothingAndSwitchingOffFreezesTheCorrection) {
    Ready(0.1);
    ASSERT_EQ(QORN_SET_STABILISATION(3050, 3000, 3100), reply::Done);
    (void)PeakAfter(5);
    EXPECT_EQ(Loop().Cycles(), 0);
    EXPECT_EQ(Loop().Correction(), 1.0);

    ASSERT_EQ(QORN_SET_STABILISATION(900, 850, 950), reply::Done);
    (void)PeakAfter(10);
    ASSERT_EQ(QORN_SET_STABILISATION(0, 850, 950), reply::Done);
    const double frozen = Loop().Correction();
    EXPECT_GT(frozen, 1.0);
    (void)PeakAfter(20);
    EXPECT_EQ(Loop().Correction(), frozen);

    // A new gain starts the search again from an uncorrected gain.
    ASSERT_EQ(QORN_SET_STABILISATION(900, 850, 950), reply::Done);
    ASSERT_EQ(QORN_SET_GAIN(10, 6500), reply::Done);
    (void)PeakAfter(20.01);
    EXPECT_LT(std::abs(Loop().Correction() - 1.0), 0.002);
}

TEST_F(Stabilise, PresetNoneKeepsTheStoredPresetValue) {
    Ready(0, false);
    ASSERT_EQ(QORN_SET_PRESET_REAL_TIME(120), reply::Done);
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nPresetMode, 0);
    EXPECT_EQ(s.lPresetValue, 120);
}

TEST(GainDrift, TheTemperatureSwingsOverHoursAndTheGainFollowsIt) {
    const sim::GainDrift drift{0.1};
    const auto nai = sim::DetectorType::NaI;
    EXPECT_EQ(drift.GainFactor(nai, 0), 1.0);
    EXPECT_NEAR(drift.GainFactor(nai, 600), 0.99, 0.0005);
    EXPECT_GT(drift.TemperatureOffset(nai, 600), 3);
    EXPECT_NEAR(drift.GainFactor(nai, sim::kDriftPeriodSeconds / 2), 1.0, 1e-9);
    EXPECT_GT(drift.GainFactor(nai, sim::kDriftPeriodSeconds * 0.75), 1.03);
    EXPECT_EQ(sim::GainDrift{}.GainFactor(nai, 600), 1.0);
}

TEST_F(Stabilise, TheDetectorTemperatureStaysPhysicalAndTheElectronicsDriftTheRest) {
    // Each detector at the fastest drifts either way and at a slow one.
    for (const sim::DetectorType detector :
         {sim::DetectorType::NaI, sim::DetectorType::CsI, sim::DetectorType::LaBr3, sim::DetectorType::CdZnTe,
          sim::DetectorType::HPGe}) {
        for (const double drift : {1.0, -1.0, 0.1}) {
            SCOPED_TRACE(::testing::Message() << int(detector) << " at " << drift);
            sim::Profile profile = sim::ZefProfile(Edition::Tolv);
            profile.detector = detector;
            profile.gainDrift.percentPerMinute = drift;
            UseFresh(std::move(profile));
            Open();
            const sim::GainDrift& gain = Analyser().GetProfile().gainDrift;
            // At first the gain falls as asked.
            EXPECT_NEAR(1 - gain.GainFactor(detector, 60), drift / 100, std::abs(drift) / 100 * 0.01);
            double lowest = 100;
            double highest = -100;
            double lowestGain = 2;
            double highestGain = 0;
            double before = 0;
            const int64_t origin = clock.NowMs();
            for (int minute = 0; minute <= 6 * 60; ++minute) {
                clock.Set(origin + minute * kMinute);
                McaStateZef zef{};
                ASSERT_EQ(QORN_QUERY_STATEZEF(zef), reply::Done);
                const double celsius = zef.nDetectorTemperature / 128.0;
                lowest = std::min(lowest, celsius);
                highest = std::max(highest, celsius);
                if (minute > 0) {
                    EXPECT_LE(std::abs(celsius - before), 1.15) << "minute " << minute;
                }
                before = celsius;
                const double factor = gain.GainFactor(detector, minute * 60.0);
                lowestGain = std::min(lowestGain, factor);
                highestGain = std::max(highestGain, factor);
            }
            EXPECT_GE(lowest, -20);
            EXPECT_LE(highest, 50);
            EXPECT_GE(lowestGain, 0.92 - 1e-9);
            EXPECT_LE(highestGain, 1.08 + 1e-9);
            // Fast drifts swing the whole way within the stabilisation's reach.
            if (std::abs(drift) == 1.0) {
                EXPECT_LT(lowestGain, 0.921);
            }
        }
    }
}

} // namespace
