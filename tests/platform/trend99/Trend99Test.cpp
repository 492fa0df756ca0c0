#include "platform/trend99/Trend99.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using trend99::AnalyseSeries;
using trend99::TrendOutcome;
using trend99::TrendParameters;

// A Poisson series whose expected count per channel follows `rate` (counts per second at time t seconds).
std::vector<int32_t> Series(size_t channels, double secondsPerChannel, uint64_t seed,
                            const std::function<double(double)>& rate) {
    std::mt19937_64 rng(seed);
    std::vector<int32_t> counts(channels);
    for (size_t i = 0; i < channels; ++i) {
        const double t = (double(i) + 0.5) * secondsPerChannel;
        std::poisson_distribution<int32_t> poisson(std::max(0.0, rate(t)) * secondsPerChannel);
        counts[i] = poisson(rng);
    }
    return counts;
}

TrendParameters Parameters(int32_t minRate, int16_t width, float errorProbability = 0.1f) {
    TrendParameters p;
    p.lMinCountingRate = minRate;
    p.lMaxCountingRate = 500000;
    p.nMinPeriod = 30;
    p.nMaxPeriod = 40;
    p.nIntervalWidth = width;
    p.fErrorProbability = errorProbability;
    return p;
}

bool StartsWith(const std::string& text, const char* head) {
    return text.rfind(head, 0) == 0;
}

void ExpectWellFormed(const TrendOutcome& outcome) {
    for (const std::string* text : {&outcome.result, &outcome.errors}) {
        EXPECT_LE(text->size(), 99u) << *text;
        EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos) << *text;
        EXPECT_FALSE(StartsWith(*text, "$")) << *text;
    }
    EXPECT_EQ(outcome.errors.find_first_of("$,"), std::string::npos) << outcome.errors;
}

double PeriodOf(const std::string& result) {
    const auto at = result.find("T=");
    return at == std::string::npos ? -1 : std::stod(result.substr(at + 2));
}

TEST(TrendEngine, ConstantRatesGiveNoTrendAtLeast99PercentOfSeeds) {
    struct Case {
        double rate;
        uint16_t timePerChannel; // 10 ms
        size_t channels;
        int16_t width;
    };
    for (const Case c : {Case{100000, 100, 2048, 1024}, Case{60000, 10, 4096, 4096}}) {
        int noTrend = 0;
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            const auto counts =
                Series(c.channels, c.timePerChannel / 100.0, seed, [&](double) { return c.rate; });
            const TrendOutcome outcome =
                AnalyseSeries(counts, c.timePerChannel, Parameters(50000, c.width, 0.1f));
            ExpectWellFormed(outcome);
            if (StartsWith(outcome.result, "No trend"))
                ++noTrend;
            else
                EXPECT_TRUE(StartsWith(outcome.result, "Periodic") || StartsWith(outcome.result, "Linear") ||
                            StartsWith(outcome.result, "Excess"))
                    << outcome.result;
        }
        EXPECT_GE(noTrend, 198) << "rate " << c.rate;
    }
}

TEST(TrendEngine, FindsA35SecondSinusoidOf5PercentAt100kcps) {
    for (uint64_t seed : {7u, 8u, 9u}) {
        const auto counts = Series(4096, 1.0, seed, [](double t) {
            return 100000 * (1 + 0.05 * std::sin(2 * std::numbers::pi * t / 35));
        });
        const TrendOutcome outcome = AnalyseSeries(counts, 100, Parameters(50000, 4096));
        ExpectWellFormed(outcome);
        ASSERT_TRUE(StartsWith(outcome.result, "Periodic trend: T=")) << outcome.result;
        EXPECT_GE(PeriodOf(outcome.result), 30.0);
        EXPECT_LE(PeriodOf(outcome.result), 40.0);
        EXPECT_NEAR(PeriodOf(outcome.result), 35.0, 0.5);
        const auto at = outcome.result.find("amplitude ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(std::stod(outcome.result.substr(at + 10)), 5.0, 0.3) << outcome.result;
        EXPECT_EQ(outcome.errors, "");
    }
}

// A short interval of a few cycles: the period and the depth of the fitted sine, not the nearest point of
// the searched frequencies (which a narrow band leaves at its edge).
TEST(TrendEngine, PeriodAndDepthOfA35SecondSwingInAShortIntervalOverSeedsAndPhases) {
    struct Case {
        int16_t minPeriod, maxPeriod, width;
    };
    // The rms of the periods about 35 s: 0.06 s on these seeds, twice that with room for an outlier of 0.3 s.
    constexpr double kPeriodRms = 0.12;
    for (const Case c : {Case{30, 40, 1024}, Case{34, 36, 800}}) {
        double periods = 0, depths = 0, squares = 0;
        constexpr int kRuns = 30;
        for (int run = 0; run < kRuns; ++run) {
            const double phase = 2 * std::numbers::pi * run / kRuns;
            const auto counts = Series(1024, 0.1, uint64_t(100 + run), [&](double t) {
                return 100000 * (1 + 0.05 * std::sin(2 * std::numbers::pi * t / 35 + phase));
            });
            TrendParameters p = Parameters(50000, c.width);
            p.nMinPeriod = c.minPeriod;
            p.nMaxPeriod = c.maxPeriod;
            const TrendOutcome outcome = AnalyseSeries(counts, 10, p);
            ExpectWellFormed(outcome);
            ASSERT_TRUE(StartsWith(outcome.result, "Periodic trend: T=")) << outcome.result;
            const double period = PeriodOf(outcome.result);
            const double depth = std::stod(outcome.result.substr(outcome.result.find("amplitude ") + 10));
            // The texts show one decimal. In 800 channels the least-squares optimum itself lies 0.3 s off on
            // about one series in a hundred: there the mean and the scatter are bounded, not each series.
            if (c.width == 1024) {
                EXPECT_LE(std::abs(period - 35), 0.2 + 1e-9)
                    << c.minPeriod << "-" << c.maxPeriod << " s, run " << run;
            }
            squares += (period - 35) * (period - 35);
            EXPECT_LE(std::abs(depth - 5), 0.3 + 1e-9)
                << c.minPeriod << "-" << c.maxPeriod << " s, run " << run;
            periods += period;
            depths += depth;
        }
        EXPECT_NEAR(periods / kRuns, 35, 0.05) << c.minPeriod << "-" << c.maxPeriod << " s";
        EXPECT_LE(std::sqrt(squares / kRuns), kPeriodRms) << c.minPeriod << "-" << c.maxPeriod << " s";
        EXPECT_NEAR(depths / kRuns, 5, 0.1) << c.minPeriod << "-" << c.maxPeriod << " s";
    }
}

// Intervals that hold fewer than two cycles of the band's longest periods: the decision rests on the periods
// they hold twice, the fitted period may lie beyond them, and the errors text names the periods only fitted.
TEST(TrendEngine, APeriodLongerThanHalfTheIntervalIsFittedInsideTheWholeBand) {
    struct Case {
        size_t channels;
        uint16_t timePerChannel; // 10 ms
        int16_t width, maxPeriod;
        double period, tolerance;
        const char* errors;
    };
    // The grid's longest period is half the interval: width x time per channel / 2. The fit goes on to the
    // band's longest period or the interval's length, whichever is shorter.
    const Case cases[] = {
        {1024, 10, 600, 40, 35, 0.5, "periods 30.0-40.0 s only fitted"},
        {1024, 10, 620, 40, 35, 0.5, "periods 31.0-40.0 s only fitted"},
        {1024, 10, 640, 40, 35, 0.5, "periods 32.0-40.0 s only fitted"},
        {1024, 10, 660, 40, 35, 0.5, "periods 33.0-40.0 s only fitted"},
        {1024, 10, 680, 40, 35, 0.5, "periods 34.0-40.0 s only fitted"},
        {1024, 10, 700, 40, 35, 0.5, "periods 35.0-40.0 s only fitted"},
        {16384, 1, 16384, 1000, 120, 2, "periods 81.9-163.8 s only fitted"},
    };
    for (const Case& c : cases)
        for (uint64_t seed : {1u, 2u, 3u}) {
            const double secondsPerChannel = c.timePerChannel / 100.0;
            const auto counts = Series(c.channels, secondsPerChannel, seed, [&](double t) {
                return 100000 * (1 + 0.05 * std::sin(2 * std::numbers::pi * t / c.period));
            });
            TrendParameters p = Parameters(50000, c.width);
            p.nMaxPeriod = c.maxPeriod;
            const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
            ExpectWellFormed(outcome);
            ASSERT_TRUE(StartsWith(outcome.result, "Periodic trend: T=")) << outcome.result;
            EXPECT_NEAR(PeriodOf(outcome.result), c.period, c.tolerance)
                << c.channels << " x " << secondsPerChannel << " s, width " << c.width << ", seed " << seed;
            EXPECT_EQ(outcome.errors, c.errors);
        }
}

// A slow change that is no period, 100 kcps at the start, band 30-1000 s: the interval holds less than one
// cycle of the band's long periods, where a sine fits any curvature. The period and the depth stay those of
// the periods the interval holds twice: the grid finds the curvature's share there, no more.
TEST(TrendEngine, ASlowChangeIsNotFittedAsAPeriodLongerThanTheInterval) {
    constexpr double kLong = 163.84; // 16384 x 10 ms
    struct Case {
        const char* change;
        size_t channels;
        uint16_t timePerChannel; // 10 ms
        std::function<double(double)> rate;
        // The most depth a sine of two cycles or more takes from the change: sqrt 2 x the rms that the change
        // leaves beside the line over the interval, 9 % more for the sine's share of the line, and 0.3 % for
        // the counting noise. (The rms: 4.68 %, 0.53 %, 0.59 % and 0.47 % of the mean.)
        double maxDepth;
        const char* errors;
        double period = 0, depth = 0; // the grid's own fit, where it is known
    };
    const auto halfLife = [](double seconds) {
        return [seconds](double t) { return 100000 * std::exp2(-t / seconds); };
    };
    const Case cases[] = {
        {"100 s half-life", 16384, 1, halfLife(100), 7.5, "periods 81.9-163.8 s only fitted", 70.0, 2.9},
        {"300 s half-life", 16384, 1, halfLife(300), 1.1, "periods 81.9-163.8 s only fitted"},
        {"2 % higher at both ends", 16384, 1,
         [&](double t) {
             const double x = (t - kLong / 2) / (kLong / 2);
             return 100000 * (1 + 0.02 * x * x);
         },
         1.2, "periods 81.9-163.8 s only fitted"},
        {"200 s half-life", 1024, 10, halfLife(200), 1.0,
         "interval narrowed to 1024 channels; periods 51.2-102.4 s only fitted"},
    };
    for (const Case& c : cases)
        for (uint64_t seed : {1u, 2u, 3u}) {
            const double secondsPerChannel = c.timePerChannel / 100.0;
            const double interval = double(c.channels) * secondsPerChannel;
            const auto counts = Series(c.channels, secondsPerChannel, seed, c.rate);
            TrendParameters p = Parameters(50000, 16384);
            p.nMaxPeriod = 1000;
            const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
            ExpectWellFormed(outcome);
            ASSERT_TRUE(StartsWith(outcome.result, "Periodic trend: T=")) << c.change << ", seed " << seed;
            const double period = PeriodOf(outcome.result);
            const double depth = std::stod(outcome.result.substr(outcome.result.find("amplitude ") + 10));
            // The grid holds periods up to half the interval.
            EXPECT_LE(period, interval / 2) << c.change << ", seed " << seed << ": " << outcome.result;
            EXPECT_LE(depth, c.maxDepth) << c.change << ", seed " << seed << ": " << outcome.result;
            if (c.period > 0) {
                EXPECT_NEAR(period, c.period, 0.5) << c.change << ", seed " << seed;
                EXPECT_NEAR(depth, c.depth, 0.2) << c.change << ", seed " << seed;
            }
            EXPECT_EQ(outcome.errors, c.errors) << c.change;
        }
}

TEST(TrendEngine, APeriodOutsideTheBandIsNotReportedAsPeriodic) {
    const auto counts = Series(4096, 1.0, 3, [](double t) {
        return 100000 * (1 + 0.05 * std::sin(2 * std::numbers::pi * t / 120));
    });
    const TrendOutcome outcome = AnalyseSeries(counts, 100, Parameters(50000, 4096));
    EXPECT_FALSE(StartsWith(outcome.result, "Periodic")) << outcome.result;
}

TEST(TrendEngine, ARampGivesALinearTrendOfItsSign) {
    struct Case {
        double percentPerMinute;
        const char* head;
    };
    for (const Case c : {Case{+1.0, "Linear trend: +"}, Case{-1.0, "Linear trend: -"}}) {
        const auto counts =
            Series(1200, 1.0, 11, [&](double t) { return 80000 * (1 + c.percentPerMinute / 100 * t / 60); });
        const TrendOutcome outcome = AnalyseSeries(counts, 100, Parameters(50000, 600));
        ExpectWellFormed(outcome);
        ASSERT_TRUE(StartsWith(outcome.result, c.head)) << outcome.result;
        // The slope is taken against each interval's own mean, which the ramp moves a little.
        const double slope = std::stod(outcome.result.substr(std::strlen("Linear trend: ")));
        EXPECT_NEAR(slope, c.percentPerMinute, 0.2 * std::abs(c.percentPerMinute)) << outcome.result;
    }
}

TEST(TrendEngine, ScatterBeyondPoissonIsFoundWhenNoTrendExplainsIt) {
    // Each channel's expected count jumps at random by a few per cent: no period, no slope.
    std::mt19937_64 jitter(5);
    std::normal_distribution<double> gauss(0, 0.02);
    const auto counts = Series(1024, 1.0, 5, [&](double) { return 100000 * (1 + gauss(jitter)); });
    const TrendOutcome outcome = AnalyseSeries(counts, 100, Parameters(50000, 1024));
    EXPECT_TRUE(StartsWith(outcome.result, "Excess scatter: variance ")) << outcome.result;
}

TEST(TrendEngine, IntervalsOutsideTheRateLimitsAreCountedAndNotEvaluated) {
    // 2048 channels, width 1024: three intervals at half overlap.
    const auto low = Series(2048, 1.0, 2, [](double) { return 1000; });
    TrendOutcome outcome = AnalyseSeries(low, 100, Parameters(50000, 1024));
    ExpectWellFormed(outcome);
    EXPECT_EQ(outcome.result, "Not evaluated");
    EXPECT_EQ(outcome.errors, "3 of 3 below min rate");

    TrendParameters tight = Parameters(1, 1024);
    tight.lMaxCountingRate = 500;
    outcome = AnalyseSeries(low, 100, tight);
    EXPECT_EQ(outcome.result, "Not evaluated");
    EXPECT_EQ(outcome.errors, "3 of 3 above max rate");

    // A rate that drops midway: the first interval is evaluated, the two that reach the low part are not.
    const auto step = Series(2048, 1.0, 2, [](double t) { return t < 1024 ? 100000 : 20000; });
    outcome = AnalyseSeries(step, 100, Parameters(70000, 1024));
    EXPECT_EQ(outcome.errors, "2 of 3 below min rate");
    EXPECT_TRUE(StartsWith(outcome.result, "No trend: Poisson scatter in 1 of 3 intervals"))
        << outcome.result;
}

// Rates below and above the limits and a band the intervals cannot wholly search: all three notes whole.
TEST(TrendEngine, TheThreeNotesThatCanMeetFitTheErrorsText) {
    struct Case {
        size_t channels;
        uint16_t timePerChannel;
        int16_t minPeriod, width, maxPeriod;
        int32_t minRate, maxRate;
        // Channels below `low` run at the low rate, from `high` on at the high rate, between at the middle
        // one.
        size_t low, high;
        double lowRate, middleRate, highRate;
        const char* errors;
    };
    const Case cases[] = {
        // Intervals 0-599, 300-899 and 424-1023 at means of 60, 100 and 141 kcps.
        {1024, 10, 30, 600, 40, 70000, 130000, 300, 900, 20000, 100000, 300000,
         "1 of 3 below min rate; 1 of 3 above max rate; periods 30.0-40.0 s only fitted"},
        // The longest numbers: 2047 intervals of 32 channels of 655.35 s, 16 apart. Intervals 0-999 lie in
        // the low part, 1000 (half low, 55 cps) to 1046 are evaluated, 1047 (half high, 550 cps) to 2046 lie
        // above. Two channels span 1310.7 s, half an interval 10485.6 s, an interval 20971.2 s, the band
        // 30-32767 s: the fit ends at the interval's length. The longest text: 98 characters.
        {32768, 65535, 30, 32, 32767, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; "
         "tested 1310.7-10485.6 (fit to 20971.2) s"},
        // The band 30-15000 s: the fit ends at the band's edge.
        {32768, 65535, 30, 32, 15000, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; "
         "tested 1310.7-10485.6 (fit to 15000.0) s"},
        // The band 1311-32767 s, which two channels resolve: only the long end is cut.
        {32768, 65535, 1311, 32, 32767, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; periods 10485.6-20971.2 s only fitted"},
        // The band 30-1000 s, all of it shorter than two channels.
        {32768, 65535, 30, 32, 1000, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; period band not covered"},
    };
    for (const Case& c : cases) {
        const double secondsPerChannel = c.timePerChannel / 100.0;
        const auto counts = Series(c.channels, secondsPerChannel, 6, [&](double t) {
            const double channel = t / secondsPerChannel;
            return channel < double(c.low) ? c.lowRate : channel < double(c.high) ? c.middleRate : c.highRate;
        });
        TrendParameters p = Parameters(c.minRate, c.width);
        p.lMaxCountingRate = c.maxRate;
        p.nMinPeriod = c.minPeriod;
        p.nMaxPeriod = c.maxPeriod;
        const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
        ExpectWellFormed(outcome);
        EXPECT_NE(outcome.result, "Not evaluated");
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

TEST(TrendEngine, SeriesThatCannotBeEvaluated) {
    const auto counts = Series(1024, 1.0, 1, [](double) { return 100000; });
    const std::vector<int32_t> zeros(1024, 0);
    struct Case {
        std::span<const int32_t> counts;
        uint16_t timePerChannel;
        const char* errors;
    };
    for (const Case c :
         {Case{counts, 0, "Time per channel 0: the series is not evaluable"},
          Case{{}, 100, "The series holds no counts"}, Case{zeros, 100, "The series holds no counts"},
          Case{std::span(counts).first(5), 100, "Fewer than 8 measured channels"}}) {
        const TrendOutcome outcome = AnalyseSeries(c.counts, c.timePerChannel, Parameters(1, 4096));
        ExpectWellFormed(outcome);
        EXPECT_EQ(outcome.result, "Not evaluated");
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

TEST(TrendEngine, OnlyTheMeasuredPartCountsAndAWideIntervalIsNarrowedToIt) {
    // A stopped sweep: 600 channels measured of 4096.
    auto counts = Series(600, 1.0, 4, [](double) { return 100000; });
    counts.resize(4096, 0);
    const TrendOutcome outcome = AnalyseSeries(counts, 100, Parameters(50000, 4096));
    EXPECT_EQ(outcome.result, "No trend: Poisson scatter in 1 of 1 intervals");
    EXPECT_EQ(outcome.errors, "interval narrowed to 600 channels");
}

TEST(TrendEngine, TheFourLibraryCallsHandOverZeroTerminatedTexts) {
    char version[100];
    std::memset(version, 'x', sizeof version);
    trend99::TrendGetVersion(version);
    EXPECT_STREQ(version, trend99::kVersion);

    const auto counts = Series(
        4096, 1.0, 7, [](double t) { return 100000 * (1 + 0.05 * std::sin(2 * std::numbers::pi * t / 35)); });
    const TrendParameters p = Parameters(50000, 4096);
    trend99::TrendStart(counts.data(), 4096, 100, &p);
    EXPECT_EQ(trend99::TrendGetProgress(), 100);
    char result[100];
    char errors[100];
    std::memset(result, 0, sizeof result);
    std::memset(errors, 0, sizeof errors);
    ASSERT_EQ(trend99::TrendGetResult(result, errors), 0);
    EXPECT_EQ(std::string(result), AnalyseSeries(counts, 100, p).result);
    EXPECT_STREQ(errors, "");
}

} // namespace
