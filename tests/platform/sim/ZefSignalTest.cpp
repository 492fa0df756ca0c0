// The ZEF's pulse processing in the simulated spectrum: the trigger threshold's low-energy cut, the flat
// top's price in resolution on a slow detector, and a baseline outside the ADC range.
#include "platform/devlink/sim/ZefSignal.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(ZefSignalTest, AHigherTriggerThresholdRaisesTheLowestCountedChannel) {
    ZefSignalSetup z;
    int previous = -1;
    for (int16_t coefficient : {80, 160, 640, 1600}) {
        z.coefficient = coefficient;
        SpectrumModel m = ComputeModel(CsSetup(DetectorType::NaI));
        ApplyZefSignal(m, z);
        const int lowest = LowestCounted(m);
        EXPECT_GT(lowest, previous) << coefficient;
        EXPECT_NEAR(lowest, std::ceil(TriggerCutChannel(z)), 1) << coefficient;
        previous = lowest;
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
