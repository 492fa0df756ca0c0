// The ZEF's pulse processing in the simulated spectrum: the trigger threshold's low-energy cut, the flat
// top's price in resolution on a slow detector, and a baseline outside the ADC range.
#include "platform/devlink/sim/ZefSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace devlink::sim;

AnalogSetup CsSetup(DetectorType detector) {
    AnalogSetup s;
    s.detector = detector;
    s.sources = {{Source::Cs137, 1.0}};
    s.highVoltage = s.operatingVoltage;
    s.coarseGain = 10;
    s.pzcValue = s.pzcOptimum;
    s.shapingTimeUs = OptimumShapingTimeUs(detector);
    return s;
}

int LowestCounted(const SpectrumModel& m) {
    for (size_t c = 0; c < m.rate.size(); ++c) {
        if (m.rate[c] > 0)
            return int(c);
    }
    return -1;
}

// Full width at half maximum of the highest peak, in channels.
double Fwhm(const SpectrumModel& m, int from) {
    size_t top = size_t(from);
    for (size_t c = size_t(from); c < m.rate.size(); ++c) {
        if (m.rate[c] > m.rate[top])
            top = c;
    }
    const double half = m.rate[top] / 2;
    size_t lo = top, hi = top;
    while (lo > 0 && m.rate[lo] > half)
        --lo;
    while (hi + 1 < m.rate.size() && m.rate[hi] > half)
        ++hi;
    return double(hi - lo);
}

// The share of each channel's pulses the trigger keeps, against the same spectrum without the processing;
// the NaI's spectrum is only cut and thinned evenly by merged pulses, which the share far above the cut
// takes out.
std::vector<double> KeptShare(const ZefSignalSetup& z) {
    const SpectrumModel before = ComputeModel(CsSetup(DetectorType::NaI));
    SpectrumModel after = before;
    ApplyZefSignal(after, z);
    const size_t far = 1000;
    const double even = after.rate[far] / before.rate[far];
    std::vector<double> share(before.rate.size(), 1.0);
    for (size_t c = 0; c < far; ++c)
        share[c] = before.rate[c] > 0 ? after.rate[c] / before.rate[c] / even : share[c - 1];
    return share;
}

// The channel where the kept share first reaches `level`, interpolated between channels.
double Crossing(const std::vector<double>& share, double level) {
    for (size_t c = 1; c < share.size(); ++c) {
        if (share[c] >= level)
            return double(c - 1) + (level - share[c - 1]) / (share[c] - share[c - 1]);
    }
    return -1;
}

TEST(ZefSignalTest, AHigherTriggerThresholdRaisesTheCut) {
    ZefSignalSetup z;
    double previous = -1;
    for (int16_t coefficient : {80, 160, 640, 1600}) {
        z.coefficient = coefficient;
        const double half = Crossing(KeptShare(z), 0.5);
        EXPECT_GT(half, previous) << coefficient;
        EXPECT_NEAR(half, TriggerCutChannel(z), 0.5) << coefficient;
        previous = half;
    }
    // A fixed threshold of 1000 ADC values out of 16384 sits a sixteenth up the spectrum.
    z.fixedThreshold = 1000 * 16384;
    EXPECT_NEAR(TriggerCutChannel(z), 1000.0 * 4096 / 16384, 1e-9);
    // A longer trigger filter has less noise, so the same coefficient cuts lower.
    z.fixedThreshold = 0;
    z.triggerFilter = 0;
    const double shortFilter = TriggerCutChannel(z);
    z.triggerFilter = 5;
    EXPECT_LT(TriggerCutChannel(z), shortFilter);
}

TEST(ZefSignalTest, TheFilterNoiseSoftensTheCutAndMovesItALittleFromRunToRun) {
    // At gain 10 on NaI the filter's noise is 4 channels of 4096: a coefficient of 7 (112 sixteenths) cuts
    // near channel 28, one of 100 near 400.
    struct Case {
        int16_t coefficient;
        double place;
        double minSpread; // channels between the lowest and highest cut of the runs
    };
    for (const Case& k : {Case{112, 28, 0.5}, Case{1600, 400, 5}}) {
        SCOPED_TRACE(k.coefficient);
        double lowest = 1e9, highest = -1;
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            ZefSignalSetup z;
            z.coefficient = k.coefficient;
            z.measuredNoise = MeasuredTriggerNoise(seed);
            const std::vector<double> share = KeptShare(z);
            const double half = Crossing(share, 0.5);
            const double rise = Crossing(share, 0.9) - Crossing(share, 0.1);
            EXPECT_NEAR(half, k.place, 0.06 * k.place) << "seed " << seed;
            EXPECT_GE(rise, 3) << "seed " << seed;
            EXPECT_LE(rise, 16) << "seed " << seed;
            lowest = std::min(lowest, half);
            highest = std::max(highest, half);
        }
        EXPECT_GE(highest - lowest, k.minSpread);
    }
}

TEST(ZefSignalTest, AShortFlatTopWidensACdZnTePeak) {
    const AnalogSetup setup = CsSetup(DetectorType::CdZnTe);
    const int from = int(PeakChannel(setup, 600));
    ZefSignalSetup z;
    z.detector = DetectorType::CdZnTe;
    z.flatTopUs = 2.0;
    SpectrumModel wide = ComputeModel(setup);
    ApplyZefSignal(wide, z);
    z.flatTopUs = 0.2;
    SpectrumModel narrow = ComputeModel(setup);
    ApplyZefSignal(narrow, z);
    EXPECT_GT(Fwhm(narrow, from), 1.5 * Fwhm(wide, from));
    EXPECT_GT(wide.deadTimeFraction, narrow.deadTimeFraction) << "a long flat top costs dead time";
    // A NaI does not care.
    z.detector = DetectorType::NaI;
    SpectrumModel nai = ComputeModel(CsSetup(DetectorType::NaI));
    const double before = Fwhm(nai, int(PeakChannel(CsSetup(DetectorType::NaI), 600)));
    ApplyZefSignal(nai, z);
    EXPECT_NEAR(Fwhm(nai, int(PeakChannel(CsSetup(DetectorType::NaI), 600))), before, 1);
}

TEST(ZefSignalTest, ABaselineOutsideTheAdcEmptiesTheSpectrum) {
    ZefSignalSetup z;
    z.baselineAdc = 17000;
    SpectrumModel m = ComputeModel(CsSetup(DetectorType::NaI));
    ApplyZefSignal(m, z);
    EXPECT_EQ(m.windowRate, 0);
    EXPECT_EQ(LowestCounted(m), -1);
}

TEST(ZefSignalTest, BaselineRestoringOffShiftsPeaksAtHighRates) {
    AnalogSetup setup = CsSetup(DetectorType::NaI);
    setup.sources = {{Source::Cs137, 20.0}};
    ZefSignalSetup z;
    SpectrumModel on = ComputeModel(setup);
    ApplyZefSignal(on, z);
    z.baselineRestoring = 0;
    SpectrumModel off = ComputeModel(setup);
    ApplyZefSignal(off, z);
    auto top = [](const SpectrumModel& m) {
        size_t t = 600;
        for (size_t c = 600; c < m.rate.size(); ++c)
            if (m.rate[c] > m.rate[t])
                t = c;
        return int(t);
    };
    EXPECT_LT(top(off), top(on));
}

TEST(ZefSignalTest, TheTraceShowsPulsesOfThePolarityOnTheBaseline) {
    ZefSignalSetup z;
    z.baselineAdc = 1638;
    const auto up = ZefTrace(z, 1400, 7, 512);
    ASSERT_EQ(up.size(), 512u);
    EXPECT_GT(*std::max_element(up.begin(), up.end()), 1638 + 5000);
    EXPECT_EQ(up, ZefTrace(z, 1400, 7, 512)) << "seeded";
    z.positive = false;
    z.baselineAdc = 14746;
    const auto down = ZefTrace(z, 1400, 7, 512);
    EXPECT_LT(*std::min_element(down.begin(), down.end()), 14746 - 5000);
}

} // namespace
