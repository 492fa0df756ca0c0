// What the pole-zero dialog and the search by peak shape rely on of the simulated analyser: the zero
// offset points toward the optimum, a mismatched setting widens the peak, and in MCA mode the count word
// holds the last second's counts.
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/SimFixture.h"

#include <algorithm>
#include <vector>

using namespace devlink;
using namespace devlink::testing;

namespace {

class PzcContract : public SimTest {
protected:
    void Ready(sim::Profile p) {
        p.sources = {{sim::Source::Cs137, 12}};
        UseFresh(std::move(p));
        Open();
        const sim::Profile& q = Analyser().GetProfile();
        ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
        ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(int16_t(q.operatingVoltage), 0), reply::Done);
        clock.Advance(60000);
        ASSERT_EQ(QORN_SET_ADC_RES_DISCR(4096, 20, 3900), reply::Done);
    }
    // The FWHM of the highest peak above channel 200 after an area preset of 50000 counts on its ROI.
    double PeakFwhm(int16_t pzc, std::pair<int16_t, int16_t>& roi) {
        McaPzcResult r{};
        EXPECT_EQ(QORN_SET_PZC_MANUAL(pzc, r), reply::Done);
        EXPECT_EQ(QORN_SET_ROI(roi.first, roi.second), reply::Done);
        EXPECT_EQ(QORN_SET_PRESET_AREA(50000), reply::Done);
        EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
        McaState s{};
        for (int i = 0; i < 600; ++i) {
            clock.Advance(1000);
            EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
            if (s.nAcquisitionState != 2)
                break;
        }
        EXPECT_NE(s.nAcquisitionState, 2) << "the area preset ends the measurement";
        std::vector<uint32_t> row(4096);
        for (int16_t first = 0; first < 4096; first += 32)
            EXPECT_EQ(QORN_QUERY_SPECTRA_EX(first, 1, selector::Mcs, row.data() + first), reply::Done);
        const auto peak = qornfncs::ComputePeakInfo(row, roi.first, roi.second, 4096);
        EXPECT_GT(peak.dCentroid, 0);
        return peak.dFwhm;
    }
    std::pair<int16_t, int16_t> PeakRoi() {
        McaPzcResult r{};
        EXPECT_EQ(QORN_SET_PZC_MANUAL(int16_t(Analyser().GetProfile().pzcOptimum), r), reply::Done);
        EXPECT_EQ(QORN_SET_PRESET_REAL_TIME(10), reply::Done);
        EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
        clock.Advance(12000);
        std::vector<uint32_t> row(4096);
        for (int16_t first = 0; first < 4096; first += 32)
            EXPECT_EQ(QORN_QUERY_SPECTRA_EX(first, 1, selector::Mcs, row.data() + first), reply::Done);
        const auto top = std::max_element(row.begin() + 200, row.begin() + 3900);
        int left = int(top - row.begin()), right = left;
        // Wide enough for a widened peak: the edges, which stand for the background, stay clear of it.
        while (left > 0 && row[size_t(left)] > *top / 10)
            --left;
        while (right < 4095 && row[size_t(right)] > *top / 10)
            ++right;
        const int width = right - left;
        return {int16_t(left - width / 2), int16_t(right + width / 2)};
    }
};

} // namespace

TEST_F(PzcContract, AMismatchedSettingWidensThePeak) {
    for (const int optimum : {900, 1437}) {
        SCOPED_TRACE(optimum);
        sim::Profile kib = sim::KibProfile();
        kib.pzcOptimum = optimum;
        Ready(kib);
        auto roi = PeakRoi();
        const double atOptimum = PeakFwhm(int16_t(optimum), roi);
        const double below = PeakFwhm(int16_t(optimum - 640), roi);
        const double above = PeakFwhm(int16_t(optimum + 640), roi);
        EXPECT_GT(below, atOptimum * 1.1);
        EXPECT_GT(above, atOptimum * 1.1);
        installed.reset();
    }
}

TEST_F(PzcContract, TheZeroOffsetPointsTowardTheOptimumWithTheAnalysersOwnGain) {
    // Analysers differ in their offset gain, from 0.6 to 1.5 times the 5 the program assumes on a KIB.
    std::vector<double> gains;
    for (const uint16_t serial :
         {uint16_t(1187), uint16_t(1500), uint16_t(2222), uint16_t(3001), uint16_t(4444)}) {
        sim::Profile kib = sim::KibProfile();
        kib.serialNumber = serial;
        kib.pzcOptimum = 1200;
        Ready(kib);
        McaPzcResult r{};
        ASSERT_EQ(QORN_SET_PZC_MANUAL(1000, r), reply::Done);
        ASSERT_NE(r.nOffsetValid, 0);
        ASSERT_GT(r.nZeroOffset, 0);
        gains.push_back(200.0 / r.nZeroOffset);
        ASSERT_EQ(QORN_SET_PZC_MANUAL(1300, r), reply::Done);
        EXPECT_LT(r.nZeroOffset, 0);
        EXPECT_LT(r.nFineOffset, 0);
        ASSERT_EQ(QORN_SET_PZC_MANUAL(1950, r), reply::Done);
        EXPECT_EQ(r.nOffsetValid, 0) << "far above the optimum";
        installed.reset();
    }
    for (double g : gains) {
        EXPECT_GE(g, 0.6 * 5 - 0.2);
        EXPECT_LE(g, 1.5 * 5 + 0.4);
    }
    EXPECT_TRUE(std::any_of(gains.begin(), gains.end(), [](double g) { return g < 5; }));
    EXPECT_TRUE(std::any_of(gains.begin(), gains.end(), [](double g) { return g > 5; }));
}

TEST_F(PzcContract, InMcaModeTheCountWordHoldsTheLastSecondsCounts) {
    Ready(sim::KibProfile());
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(3000);
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    EXPECT_GT(s.lLastChannelCounts, 30000) << "a strong source";
    EXPECT_LT(s.lLastChannelCounts, 200000);
}
