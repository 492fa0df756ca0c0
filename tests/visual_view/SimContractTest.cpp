// What the setup view relies on of the simulated analyser in MCA mode: a start clears the spectrum and the
// times and takes the start stamp, a read of N channels per value combines exactly those channels (into
// their largest count, the display columns' rule), a preset stops the acquisition at its exact instant, the
// centroid readout scatters less the more counts it has and gives 0 without a peak, and the discriminators
// cut the stored spectrum exactly at their channels.
#include "tests/support/SimFixture.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

using namespace devlink;
using namespace devlink::testing;

namespace {

class McaContract : public SimTest {
protected:
    // Cs-137 near channel 1405 at coarse gain 10: a stretch of its Compton continuum, and a ROI whose ends
    // lie on the peak's flanks.
    static constexpr std::pair<int16_t, int16_t> kContinuum{700, 760};
    static constexpr std::pair<int16_t, int16_t> kFlanks{1360, 1450};

    void SetUp() override {
        UseFresh(sim::DefaultProfile());
        Open();
        const sim::Profile& p = Analyser().GetProfile();
        int16_t zero = 0;
        ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
        ASSERT_EQ(QORN_SET_PZC_VALUE(int16_t(p.pzcOptimum), zero), reply::Done);
        ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(int16_t(p.operatingVoltage), 0), reply::Done);
        clock.Advance(60000);
        ASSERT_EQ(QORN_SET_ADC_RES_DISCR(4096, 0, 4095), reply::Done);
    }
    static McaState State() {
        McaState s{};
        EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
        return s;
    }
    static std::vector<uint32_t> Values(int16_t first, int16_t perValue) {
        std::vector<uint32_t> values(32);
        EXPECT_EQ(QORN_QUERY_SPECTRA_EX(first, perValue, selector::Mcs, values.data()), reply::Done);
        return values;
    }
};

} // namespace

TEST_F(McaContract, AStartClearsSpectrumAndTimesAndTakesTheStamp) {
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1111), reply::Done);
    clock.Advance(20000);
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    const McaState before = State();
    ASSERT_GT(before.lRealTime, 0);
    const auto counted = Values(0, 128);
    ASSERT_GT(std::accumulate(counted.begin(), counted.end(), 0ull), 0ull);

    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 2222), reply::Done);
    const McaState after = State();
    EXPECT_EQ(after.lStartTime, 2222);
    EXPECT_EQ(after.nAcquisitionState, 2);
    EXPECT_EQ(after.lRealTime, 0);
    const auto fresh = Values(0, 128);
    EXPECT_EQ(std::accumulate(fresh.begin(), fresh.end(), 0ull), 0ull);
}

TEST_F(McaContract, AValueOfNChannelsIsTheLargestOfThem) {
    ASSERT_EQ(QORN_SET_PRESET_REAL_TIME(30), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(40000);
    for (const int16_t n : {int16_t(2), int16_t(8), int16_t(16)}) {
        SCOPED_TRACE(n);
        const auto combined = Values(1024, n);
        for (int j = 0; j < 32; j += 7) {
            uint32_t largest = 0;
            for (int k = 0; k < n; k += 32) {
                const int16_t first = int16_t(1024 + j * n + k);
                const auto single = Values(first, 1);
                largest = std::max(largest,
                                   *std::max_element(single.begin(), single.begin() + std::min(32, n - k)));
            }
            EXPECT_EQ(combined[size_t(j)], largest) << "value " << j;
        }
    }
}

TEST_F(McaContract, APresetStopsAtItsExactInstant) {
    // The real time of an MCA acquisition, in 100 µs, as the ZEF reports it, well after the stop.
    const auto realTicks = [] {
        McaStateZef z{};
        EXPECT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
        return z.lChannelTime;
    };
    ASSERT_EQ(QORN_SET_PRESET_REAL_TIME(10), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(9000);
    EXPECT_EQ(State().nAcquisitionState, 2);
    clock.Advance(5000);
    const McaState s = State();
    EXPECT_NE(s.nAcquisitionState, 2);
    EXPECT_EQ(s.lRealTime, 10);
    EXPECT_EQ(realTicks(), 100000);

    ASSERT_EQ(QORN_SET_PRESET_REAL_TIME_MILLISECONDS(2500), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(6000);
    EXPECT_NE(State().nAcquisitionState, 2);
    EXPECT_EQ(realTicks(), 25000);
}

TEST_F(McaContract, TheCentroidScattersLessWithMoreCountsAndIsZeroWithoutAPeak) {
    // Cs-137 at gain 10 x 1.0 near channel 1405: the spread of ten centroids of 1 s against ten of 25 s.
    const auto spread = [&](int64_t ms) {
        std::vector<double> c;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
            clock.Advance(ms);
            float centroid = 0;
            EXPECT_EQ(QORN_QUERY_CENTROID(1300, 1510, centroid), reply::Done);
            EXPECT_NE(centroid, 0);
            c.push_back(centroid);
        }
        const double mean = std::accumulate(c.begin(), c.end(), 0.0) / double(c.size());
        double sum = 0;
        for (const double x : c) {
            sum += (x - mean) * (x - mean);
        }
        return std::sqrt(sum / double(c.size() - 1));
    };
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    const double short1 = spread(1000), long25 = spread(25000);
    EXPECT_GT(short1, 0.05) << "a centroid of few counts scatters";
    EXPECT_LT(long25, short1 / 2.5) << "about as one over the root of the counts: a fifth";

    // A fresh start has no counts, and a ROI of a few counts lies under the minimum net counts.
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    float centroid = -1;
    ASSERT_EQ(QORN_QUERY_CENTROID(1300, 1510, centroid), reply::Done);
    EXPECT_EQ(centroid, 0);
    clock.Advance(5);
    ASSERT_EQ(QORN_QUERY_CENTROID(1300, 1510, centroid), reply::Done);
    EXPECT_EQ(centroid, 0) << "5 ms of the peak is below the minimum net counts";
    // A ROI in the empty range above the ULD.
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    ASSERT_EQ(QORN_SET_ADC_RES_DISCR(4096, 0, 3000), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(20000);
    ASSERT_EQ(QORN_QUERY_CENTROID(3200, 3400, centroid), reply::Done);
    EXPECT_EQ(centroid, 0);
}

TEST_F(McaContract, TheCentroidNeedsANetAreaAboveTheScatterOfItsCounts) {
    // A ROI of continuum alone between the backscatter and the Compton edge nets about nothing.
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    int zeros = 0;
    const int polls = 60;
    for (int i = 0; i < polls; ++i) {
        clock.Advance(1000);
        float centroid = -1;
        ASSERT_EQ(QORN_QUERY_CENTROID(kContinuum.first, kContinuum.second, centroid), reply::Done);
        zeros += centroid == 0 ? 1 : 0;
    }
    EXPECT_GE(zeros, polls * 95 / 100);
}

TEST_F(McaContract, TheCentroidHoldsStillWithTheRoiEndsOnThePeaksFlanks) {
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(5000);
    std::vector<double> c;
    for (int i = 0; i < 40; ++i) {
        clock.Advance(500);
        float centroid = 0;
        ASSERT_EQ(QORN_QUERY_CENTROID(kFlanks.first, kFlanks.second, centroid), reply::Done);
        ASSERT_NE(centroid, 0);
        c.push_back(centroid);
    }
    const double mean = std::accumulate(c.begin(), c.end(), 0.0) / double(c.size());
    for (const double x : c)
        EXPECT_NEAR(x, mean, 2);
}

TEST_F(McaContract, TheDiscriminatorsCutTheStoredSpectrumExactlyAtTheirChannels) {
    ASSERT_EQ(QORN_SET_ADC_RES_DISCR(4096, 300, 1450), reply::Done);
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 1), reply::Done);
    clock.Advance(60000);
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    const auto at = [](int16_t channel) { return Values(channel, 1)[0]; };
    EXPECT_EQ(at(299), 0u);
    EXPECT_GT(at(300), 0u);
    EXPECT_GT(at(1450), 0u) << "the Cs-137 peak's upper half is cut at the ULD";
    EXPECT_EQ(at(1451), 0u);
    const auto below = Values(268, 1); // 268 .. 299
    EXPECT_EQ(std::accumulate(below.begin(), below.end(), 0ull), 0ull);
    const auto above = Values(1451, 1);
    EXPECT_EQ(std::accumulate(above.begin(), above.end(), 0ull), 0ull);
}
