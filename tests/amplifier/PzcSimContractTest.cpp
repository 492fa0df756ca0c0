// What the pole-zero dialog and the search by peak shape rely on of the simulated analyser: the zero
// offset points toward the optimum, a mismatched setting widens the peak, and in MCA mode the count word
// holds the last second's counts.
#include "amplifier/PzcRules.h"
#include "core/Rounding.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/SimFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace devlink;
using namespace devlink::testing;

namespace {

struct SearchRoi {
    std::pair<int16_t, int16_t> limits;
    int below = 0;
    int above = 0;
};

class PzcContract : public SimTest {
protected:
    void Ready(sim::Profile p, int16_t channels = 4096, double activity = 12) {
        p.sources = {{sim::Source::Cs137, activity}};
        UseFresh(std::move(p));
        Open();
        const sim::Profile& q = Analyser().GetProfile();
        ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
        ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(int16_t(q.operatingVoltage), 0), reply::Done);
        clock.Advance(60000);
        ASSERT_EQ(QORN_SET_ADC_RES_DISCR(channels, 20, int16_t(channels * 3900 / 4096)), reply::Done);
        channels_ = channels;
    }
    // The FWHM of the highest peak above the lowest twentieth after an area preset of 50000 counts on its
    // ROI.
    double PeakFwhm(int16_t pzc, std::pair<int16_t, int16_t>& roi) {
        const std::vector<uint32_t> row = Measure(pzc, roi);
        const auto peak = qornfncs::ComputePeakInfo(row, roi.first, roi.second, channels_);
        EXPECT_GT(peak.dCentroid, 0) << "at " << pzc;
        return peak.dFwhm;
    }
    // The spectrum after an area preset of 50000 counts on the ROI with the pole-zero at `pzc`.
    std::vector<uint32_t> Measure(int16_t pzc, const std::pair<int16_t, int16_t>& roi) {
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
        return Spectrum();
    }
    // The FWHM as the automatic window takes it: over the ROI's shape around the reference peak, moved to
    // the centroid this measurement shows.
    double SearchFwhm(int16_t pzc, const SearchRoi& roi) {
        const std::vector<uint32_t> row = Measure(pzc, roi.limits);
        const auto first = qornfncs::ComputePeakInfo(row, roi.limits.first, roi.limits.second, channels_);
        EXPECT_GT(first.dCentroid, 0) << "at " << pzc;
        const int m = int(core::RoundHalfEven(first.dCentroid));
        return qornfncs::ComputePeakInfo(row, int16_t(std::max(0, m - roi.below)),
                                         int16_t(std::min(channels_ - 1, m + roi.above)), channels_)
            .dFwhm;
    }
    std::vector<uint32_t> Spectrum() const {
        std::vector<uint32_t> row(static_cast<size_t>(channels_));
        for (int16_t first = 0; first < channels_; first += 32)
            EXPECT_EQ(QORN_QUERY_SPECTRA_EX(first, 1, selector::Mcs, row.data() + first), reply::Done);
        return row;
    }
    // The tests' rule: around the highest peak, its width at a tenth of its height, half that again either
    // side, measured at the optimum.
    std::pair<int16_t, int16_t> PeakRoi() { return PeakSearchRoi().limits; }
    // The ROI of the tests' rule with the window's margins: the reference peak's rounded centroid less the
    // first channel, and the last channel less that centroid.
    SearchRoi PeakSearchRoi() {
        McaPzcResult r{};
        EXPECT_EQ(QORN_SET_PZC_MANUAL(int16_t(Analyser().GetProfile().pzcOptimum), r), reply::Done);
        EXPECT_EQ(QORN_SET_PRESET_REAL_TIME(10), reply::Done);
        EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
        clock.Advance(12000);
        const std::vector<uint32_t> row = Spectrum();
        const auto top =
            std::max_element(row.begin() + channels_ / 20, row.begin() + channels_ * 3900 / 4096);
        int left = int(top - row.begin()), right = left;
        // Wide enough for a widened peak: the edges, which stand for the background, stay clear of it.
        while (left > 0 && row[size_t(left)] > *top / 10)
            --left;
        while (right < channels_ - 1 && row[size_t(right)] > *top / 10)
            ++right;
        const int width = right - left;
        SearchRoi roi;
        roi.limits = {int16_t(left - width / 2), int16_t(std::min(channels_ - 1, right + width / 2))};
        const auto peak = qornfncs::ComputePeakInfo(row, roi.limits.first, roi.limits.second, channels_);
        const int m = int(core::RoundHalfEven(peak.dCentroid));
        roi.below = m - roi.limits.first;
        roi.above = roi.limits.second - m;
        return roi;
    }
    // Where a search by peak shape that starts at `start` ends, measuring as the automatic window does;
    // nullopt when it finds nothing.
    std::optional<int> SearchFrom(int start) {
        const SearchRoi roi = PeakSearchRoi();
        amplifier::PzcSearch search;
        amplifier::BeginPzcSearch(search, int16_t(start));
        amplifier::SearchNext next = amplifier::SearchNext::Measure;
        while (next == amplifier::SearchNext::Measure)
            next = amplifier::TakeTestFwhm(search, SearchFwhm(search.nCurrentPzcValue, roi));
        if (next != amplifier::SearchNext::Complete)
            return std::nullopt;
        return search.nCurrentPzcValue;
    }

    void SearchesEndNearTheOptimum(double activity, int32_t minRate, int32_t maxRate);

    int16_t channels_ = 4096;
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

TEST_F(PzcContract, FortyWidthsMeasuredAtTheOptimumAreNarrowerThanFortyMillivoltsOff) {
    // At about 30000 pulses a second the mismatch widens the line from the first millivolts on.
    Ready(sim::KibProfile(), 4096, 6);
    auto roi = PeakRoi();
    double optimum = 0, off = 0;
    const int16_t best = int16_t(Analyser().GetProfile().pzcOptimum);
    for (int i = 0; i < 4; ++i) {
        optimum += PeakFwhm(best, roi);
        off += (PeakFwhm(int16_t(best - 40), roi) + PeakFwhm(int16_t(best + 40), roi)) / 2;
    }
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_GT(s.lLastChannelCounts, 20000);
    EXPECT_LT(s.lLastChannelCounts, 40000);
    EXPECT_GT(off, 1.1 * optimum);
}

TEST_F(PzcContract, ThePeakShapeSearchEndsNearTheOptimum) {
    // Analysers of different serials, optima and seeds, each started within 500 mV of its optimum.
    for (const int16_t channels : {int16_t(1024), int16_t(2048), int16_t(4096)}) {
        constexpr int kRuns = 40;
        int within = 0;
        for (int run = 0; run < kRuns; ++run) {
            sim::Profile kib = sim::KibProfile();
            kib.serialNumber = uint16_t(1100 + 37 * run + channels / 1024);
            kib.seed = uint64_t(run * 7919 + channels);
            kib.pzcOptimum = 900 + (run * 173) % 700;
            const int start = std::clamp(kib.pzcOptimum - 500 + (run * 263) % 1001, 650, 1850);
            Ready(kib, channels, 6);
            auto roi = PeakRoi();
            amplifier::PzcSearch search;
            amplifier::BeginPzcSearch(search, int16_t(start));
            amplifier::SearchNext next = amplifier::SearchNext::Measure;
            while (next == amplifier::SearchNext::Measure)
                next = amplifier::TakeTestFwhm(search, PeakFwhm(search.nCurrentPzcValue, roi));
            const bool near = next == amplifier::SearchNext::Complete &&
                              std::abs(search.nCurrentPzcValue - kib.pzcOptimum) <= 30;
            within += near ? 1 : 0;
            if (!near)
                std::printf("%d channels: optimum %d, start %d, ended at %d%s\n", channels, kib.pzcOptimum,
                            start, search.nCurrentPzcValue,
                            next == amplifier::SearchNext::NotFound ? " (not found)" : "");
            installed.reset();
        }
        std::printf("%d channels: %d of %d searches within 30 mV\n", channels, within, kRuns);
        EXPECT_GE(within, kRuns * 95 / 100) << channels << " channels";
    }
}

namespace {

// An analyser of the seeded tables at 4096 channels: serial, seed and optimum vary with the run, and the
// search starts within 500 mV of the optimum.
sim::Profile SeededKib(int run) {
    sim::Profile kib = sim::KibProfile();
    kib.serialNumber = uint16_t(1300 + 53 * run);
    kib.seed = uint64_t(run * 104729 + 17);
    kib.pzcOptimum = 800 + (run * 211) % 900;
    return kib;
}

int SeededStart(const sim::Profile& kib, int run) {
    return std::clamp(kib.pzcOptimum - 500 + (run * 389) % 1001, 650, 1850);
}

// Searches at 4096 channels over 60 seeded analysers with Cs-137 of `activity`, measuring as the automatic
// window does: at least 95 % end within 30 mV of the optimum, and at most one ends more than 150 mV off (a
// line far off outgrows the window and measures with more scatter, so rarely the first pass takes it).
// The last second's count rate after the first search lies in [minRate, maxRate].
void PzcContract::SearchesEndNearTheOptimum(double activity, int32_t minRate, int32_t maxRate) {
    constexpr int kRuns = 60;
    int within = 0;
    int far = 0;
    for (int run = 0; run < kRuns; ++run) {
        const sim::Profile kib = SeededKib(run);
        const int start = SeededStart(kib, run);
        Ready(kib, 4096, activity);
        const std::optional<int> ended = SearchFrom(start);
        ASSERT_TRUE(ended.has_value()) << "optimum " << kib.pzcOptimum << ", start " << start;
        if (run == 0) {
            McaState s{};
            ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
            ASSERT_GE(s.lLastChannelCounts, minRate);
            ASSERT_LE(s.lLastChannelCounts, maxRate);
        }
        const int off = std::abs(*ended - kib.pzcOptimum);
        within += off <= 30 ? 1 : 0;
        if (off > 150) {
            ++far;
            std::printf("optimum %d, start %d, ended %d\n", kib.pzcOptimum, start, *ended);
        }
        installed.reset();
    }
    std::printf("%d of %d searches within 30 mV, %d more than 150 mV off\n", within, kRuns, far);
    EXPECT_GE(within, kRuns * 95 / 100);
    EXPECT_LE(far, 1);
}

} // namespace

TEST_F(PzcContract, FarOffTheSearchSeesTheLineClearlyWider) {
    // At about 30000 pulses a second, as the automatic window measures: 450 mV off the optimum the line is
    // over a fifth wider than 200 mV off, on either side.
    double at200 = 0, at450 = 0;
    for (int run = 0; run < 20; ++run) {
        const sim::Profile kib = SeededKib(run);
        Ready(kib, 4096, 6);
        const SearchRoi roi = PeakSearchRoi();
        const int side = run % 2 == 0 ? 1 : -1;
        at200 += SearchFwhm(int16_t(kib.pzcOptimum + side * 200), roi);
        at450 += SearchFwhm(int16_t(kib.pzcOptimum + side * 450), roi);
        installed.reset();
    }
    std::printf("450 mV off / 200 mV off: %.3f\n", at450 / at200);
    EXPECT_GT(at450, 1.2 * at200);
}

TEST_F(PzcContract, AtFourThousandChannelsAndFullRateTheSearchEndsNearTheOptimum) {
    // Far starts are where a line that stops widening lets the search settle hundreds of mV off and report
    // it complete.
    SearchesEndNearTheOptimum(6, 20000, 40000);
}

TEST_F(PzcContract, AtAQuarterOfFullRateTheSearchStillEndsNearTheOptimum) {
    // A line that widens with the root of the rate gives the search half the contrast here, and scatter
    // of the widths then sends it tens of mV astray.
    SearchesEndNearTheOptimum(1.5, 5000, 10000);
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

TEST_F(PzcContract, TheOffsetSearchEndsAtTheOptimumFromAnyStart) {
    // Serials whose offset gain lies below and above the assumed one; far above the optimum the analyser sees
    // no offset and the search walks down until it does.
    struct Analyser {
        sim::Profile profile;
        int bound;
    };
    std::vector<Analyser> analysers;
    for (const uint16_t serial : {uint16_t(1187), uint16_t(1500), uint16_t(3001)}) {
        sim::Profile kib = sim::KibProfile();
        kib.serialNumber = serial;
        analysers.push_back({kib, 4});
    }
    for (const Edition e : {Edition::Tolv, Edition::Dalv, Edition::Fesk})
        analysers.push_back({sim::ZefProfile(e), 15});
    for (const Analyser& a : analysers) {
        for (const int optimum : {250, 1240, 2300}) {
            sim::Profile p = a.profile;
            p.pzcOptimum = optimum;
            Ready(p);
            const bool zef = p.IsZef();
            const bool fine = zef && int16_t(p.firmwareVersion) >= int16_t(0x1205);
            for (const int16_t start : {int16_t(0), int16_t(1000), int16_t(2000), int16_t(2499)}) {
                SCOPED_TRACE(::testing::Message() << p.Name().toStdString() << " " << p.serialNumber
                                                  << ", optimum " << optimum << ", start " << start);
                McaPzcResult last{};
                ASSERT_EQ(QORN_SET_PZC_MANUAL(start, last), reply::Done);
                int16_t slider = start;
                amplifier::OffsetSearchIo io;
                io.send = [&last](int16_t v) { return QORN_SET_PZC_MANUAL(v, last) == reply::Done; };
                ASSERT_TRUE(amplifier::RunOffsetSearch(slider, last, zef, fine, io));
                EXPECT_LE(std::abs(slider - optimum), a.bound) << "ended at " << slider;
            }
            installed.reset();
        }
    }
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
