#include "platform/trend99/Trend99.h"
#include "platform/trend99/Interval.h"
#include "tests/platform/trend99/TrendSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using trend99::AnalyseSeries;
using trend99::TrendOutcome;
using trend99::TrendParameters;
using trend_series::DepthOf;
using trend_series::ExpectWellFormed;
using trend_series::PeriodOf;
using trend_series::Series;
using trend_series::StartsWith;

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

// The periods an interval holds at least one and a half times are tested up to the band's edge; longer ones
// are not named, and the errors text says so.
TEST(TrendEngine, APeriodIsTestedWhereTheIntervalHoldsItOneAndAHalfTimes) {
    struct Case {
        size_t channels;
        uint16_t timePerChannel; // 10 ms
        int16_t width, maxPeriod;
        double period, depth;
        bool named;
        const char* errors;
    };
    // The longest tested period: width x time per channel / 1.5, or the band's edge.
    const Case cases[] = {
        // 60 s and 52.5 s intervals hold 40 s and 35 s one and a half times.
        {1024, 10, 600, 40, 35, 5, true, ""},
        {1024, 10, 600, 40, 40, 5, true, ""},
        {1024, 10, 650, 40, 40, 5, true, ""},
        {1024, 10, 525, 40, 35, 5, true, "periods above 35.0 s not tested"},
        // 45 s: the band holds nothing longer than 30 s.
        {1024, 10, 450, 40, 35, 5, false, "periods above 30.0 s not tested"},
        // 163.84 s: up to 109.2 s.
        {16384, 1, 16384, 1000, 100, 5, true, "periods above 109.2 s not tested"},
        {16384, 1, 16384, 1000, 120, 5, false, "periods above 109.2 s not tested"},
        // 102.4 s: up to 68.3 s; a swing longer than the interval is no period of the band's.
        {1024, 10, 1024, 1000, 150, 10, false, "periods above 68.3 s not tested"},
        // 1024 s: up to 682.7 s.
        {4096, 100, 1024, 1000, 950, 5, false, "periods above 682.7 s not tested"},
    };
    for (const Case& c : cases)
        for (uint64_t seed : {1u, 2u, 3u}) {
            const double secondsPerChannel = c.timePerChannel / 100.0;
            const auto counts = Series(c.channels, secondsPerChannel, seed, [&](double t) {
                return 100000 * (1 + c.depth / 100 * std::sin(2 * std::numbers::pi * t / c.period));
            });
            TrendParameters p = Parameters(50000, c.width);
            p.nMaxPeriod = c.maxPeriod;
            const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
            ExpectWellFormed(outcome);
            const std::string where = std::to_string(c.channels) + " x " + std::to_string(secondsPerChannel) +
                                      " s, width " + std::to_string(c.width) + ", " +
                                      std::to_string(c.period) + " s, seed " + std::to_string(seed) + ": " +
                                      outcome.result;
            if (c.named) {
                EXPECT_NEAR(PeriodOf(outcome.result), c.period, 0.03 * c.period + 0.2) << where;
                EXPECT_NEAR(DepthOf(outcome.result), c.depth, 0.2 * c.depth + 0.3) << where;
            } else {
                EXPECT_FALSE(StartsWith(outcome.result, "Periodic")) << where;
            }
            EXPECT_EQ(outcome.errors, c.errors) << where;
        }
}

// A slow change that is no period, 100 kcps at the start, band 30-1000 s: a non-linear trend, however well a
// sine of one or two cycles would follow it.
TEST(TrendEngine, ASlowChangeIsANonLinearTrendAndNoPeriod) {
    constexpr double kLong = 163.84; // 16384 x 10 ms
    struct Case {
        const char* change;
        size_t channels;
        uint16_t timePerChannel; // 10 ms
        std::function<double(double)> rate;
        const char* errors;
        double deviation = -1; // the largest distance from the line in per cent of the mean, where known
    };
    const auto halfLife = [](double seconds) {
        return [seconds](double t) { return 100000 * std::exp2(-t / seconds); };
    };
    const Case cases[] = {
        {"100 s half-life", 16384, 1, halfLife(100), "periods above 109.2 s not tested"},
        {"300 s half-life", 16384, 1, halfLife(300), "periods above 109.2 s not tested"},
        // 1 + 0.02 x^2 about the middle: the line is flat at 1 + 0.02 / 3, the ends lie 0.02 x 2 / 3 above
        // it: 1.33 % of 1.0067, 1.3 % of the mean; read within 15 % + 0.2 points.
        {"2 % higher at both ends", 16384, 1,
         [&](double t) {
             const double x = (t - kLong / 2) / (kLong / 2);
             return 100000 * (1 + 0.02 * x * x);
         },
         "periods above 109.2 s not tested", 1.3},
        {"200 s half-life", 1024, 10, halfLife(200),
         "interval narrowed to 1024 channels; periods above 68.3 s not tested"},
    };
    for (const Case& c : cases)
        for (uint64_t seed : {1u, 2u, 3u}) {
            const auto counts = Series(c.channels, c.timePerChannel / 100.0, seed, c.rate);
            TrendParameters p = Parameters(50000, 16384);
            p.nMaxPeriod = 1000;
            const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
            ExpectWellFormed(outcome);
            ASSERT_TRUE(StartsWith(outcome.result, "Non-linear trend: up to "))
                << c.change << ", seed " << seed << ": " << outcome.result;
            EXPECT_TRUE(outcome.result.ends_with(" % off a straight line, in 1 of 1 intervals"))
                << outcome.result;
            if (c.deviation >= 0) {
                EXPECT_NEAR(std::stod(outcome.result.substr(std::strlen("Non-linear trend: up to "))),
                            c.deviation, 0.15 * c.deviation + 0.2)
                    << c.change << ", seed " << seed;
            }
            EXPECT_EQ(outcome.errors, c.errors) << c.change;
        }
}

// One change leaves no more than Poisson scatter about the curve with at most one turn, whatever its height
// or shape: the dispersion figure itself, each change on ten seeds, 1024 x 0.1 s at 100 kcps.
TEST(TrendEngine, OneChangeLeavesNoMoreThanPoissonScatter) {
    struct Case {
        const char* change;
        std::function<double(double)> rate;
    };
    const Case cases[] = {
        {"step +5 %", [](double t) { return 100000 * (t < 34 ? 1 : 1.05); }},
        {"step +20 %", [](double t) { return 100000 * (t < 51 ? 1 : 1.2); }},
        {"ramp +20 % that stops", [](double t) { return 100000 * (1 + 0.2 * std::min(t, 60.0) / 60); }},
        {"decay of 20 % with a 10 s half-life",
         [](double t) { return 100000 * (1 + 0.2 * std::exp2(-t / 10)); }},
    };
    trend99::detail::Workspace workspace(1024);
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            const auto counts = Series(1024, 0.1, seed, c.rate);
            double mean = 0;
            for (const int32_t count : counts)
                mean += double(count) / 1024;
            const trend99::detail::Interval findings =
                trend99::detail::Evaluate(counts, mean, 0.1, std::nullopt, std::log(1e-5), workspace);
            EXPECT_LE(findings.dispersion.value, 1.15) << c.change << ", seed " << seed;
        }
}

// A pulse of +5 % for 10 s every 100 s repeats every 100 s: its harmonics at 50 s and 33.3 s, as deep as its
// fundamental, are parts of its shape.
TEST(TrendEngine, APulseEveryHundredSecondsIsNamedAtItsRepeat) {
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        const double start = 10.0 * double(seed);
        const auto counts = Series(
            1024, 1.0, seed, [&](double t) { return 100000 * (std::fmod(t + start, 100) < 10 ? 1.05 : 1); });
        TrendParameters p = Parameters(50000, 1024);
        p.nMaxPeriod = 300;
        const TrendOutcome outcome = AnalyseSeries(counts, 100, p);
        ExpectWellFormed(outcome);
        EXPECT_NEAR(PeriodOf(outcome.result), 100, 3.2) << "seed " << seed << ": " << outcome.result;
    }
}

// Two unrelated swings in the tested periods, nothing else changing: the deeper is named at its own period
// and depth, never at twice a period or at one pulled so that a harmonic meets the other swing.
TEST(TrendEngine, OfTwoUnrelatedSwingsTheDeeperIsNamed) {
    struct Case {
        size_t channels;
        uint16_t timePerChannel; // 10 ms
        int16_t width;
        int16_t longest;
        double deeper, other; // periods, s: 5 % and 3 %
    };
    const Case cases[] = {
        {1024, 100, 1024, 300, 200, 70},
        {16384, 1, 16384, 1000, 60, 37},
        {1024, 100, 200, 1000, 30.8, 86.5},
        {1024, 100, 1024, 300, 107.5, 169.4},
    };
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            const auto counts = Series(c.channels, c.timePerChannel / 100.0, seed, [&](double t) {
                return 100000 *
                       (1 + 0.05 * std::sin(2 * std::numbers::pi * t / c.deeper + 0.7 * double(seed)) +
                        0.03 * std::sin(2 * std::numbers::pi * t / c.other + 1.9 * double(seed)));
            });
            TrendParameters p = Parameters(50000, c.width);
            p.nMaxPeriod = c.longest;
            const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
            ExpectWellFormed(outcome);
            const std::string where = std::to_string(c.deeper) + " s with " + std::to_string(c.other) +
                                      " s, seed " + std::to_string(seed) + ": " + outcome.result;
            ASSERT_TRUE(StartsWith(outcome.result, "Periodic trend: T=")) << where;
            EXPECT_NEAR(PeriodOf(outcome.result), c.deeper, 0.03 * c.deeper + 0.2) << where;
            EXPECT_NEAR(DepthOf(outcome.result), 5, 1.3) << where;
        }
}

// In an interval that holds them two to five times, a third swing pulls both of a pair, and a change fitted
// with one swing takes the third: the deepest is still named at its own period and depth.
TEST(TrendEngine, OfThreeSwingsTheDeepestIsNamed) {
    const std::vector<double> cases[] = {{40.0, 31.6, 53.2}, {39.0, 31.3, 55.0}}; // s: 5 %, 3 % and 2 %
    constexpr double kDepths[] = {0.05, 0.03, 0.02};
    for (const std::vector<double>& periods : cases)
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            const auto counts = Series(16384, 0.01, seed, [&](double t) {
                double share = 1;
                for (size_t k = 0; k < periods.size(); ++k)
                    share += kDepths[k] *
                             std::sin(2 * std::numbers::pi * t / periods[k] + 1.3 * double(seed * (k + 1)));
                return 100000 * share;
            });
            TrendParameters p = Parameters(50000, 16384);
            p.nMaxPeriod = 1000;
            const TrendOutcome outcome = AnalyseSeries(counts, 1, p);
            ExpectWellFormed(outcome);
            const std::string where =
                std::to_string(periods[0]) + " s, seed " + std::to_string(seed) + ": " + outcome.result;
            if (!StartsWith(outcome.result, "Periodic trend: T=")) {
                ADD_FAILURE() << where;
                continue;
            }
            EXPECT_NEAR(PeriodOf(outcome.result), periods[0], 0.03 * periods[0] + 0.2) << where;
            EXPECT_NEAR(DepthOf(outcome.result), 5, 1.3) << where;
        }
}

// Two swings riding on a step, in an interval that holds them two to five times: a step placed beside one
// swing, or alone, takes part of the other's long cycle, so the pair is climbed with the step placed beside
// both, and where one swing on the change does not stand, the pair is judged. The deeper is named.
TEST(TrendEngine, TwoSwingsOnAStepNameTheDeeper) {
    struct Case {
        double deeper, other; // s: 5 % and 3 %
    };
    const Case cases[] = {{71.6, 31.5}, {76.4, 33.8}, {66.1, 40.5}, {74.5, 32.1}};
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            const auto counts = Series(16384, 0.01, seed, [&](double t) {
                return 100000 * (t < 65.5 ? 1 : 1.1) *
                       (1 + 0.05 * std::sin(2 * std::numbers::pi * t / c.deeper + 1.1 * double(seed)) +
                        0.03 * std::sin(2 * std::numbers::pi * t / c.other + 2.3 * double(seed)));
            });
            TrendParameters p = Parameters(50000, 16384);
            p.nMaxPeriod = 1000;
            const TrendOutcome outcome = AnalyseSeries(counts, 1, p);
            ExpectWellFormed(outcome);
            const std::string where = std::to_string(c.deeper) + " s with " + std::to_string(c.other) +
                                      " s, seed " + std::to_string(seed) + ": " + outcome.result;
            if (!StartsWith(outcome.result, "Periodic trend: T=")) {
                ADD_FAILURE() << where;
                continue;
            }
            EXPECT_NEAR(PeriodOf(outcome.result), c.deeper, 0.03 * c.deeper + 0.2) << where;
            EXPECT_NEAR(DepthOf(outcome.result), 5, 1.3) << where;
        }
}

// A shape repeating a little beyond the longest tested period, where the interval cuts the band, is named at
// no period: its fundamental is held to three standard errors of its frequency, as a lone sine's is, and a
// pulse train's shallow fundamental to those its second harmonic allows; a swing with another at half its
// period is one shape, however the line pulls the longer or takes it.
TEST(TrendEngine, AShapeRepeatingJustBeyondTheTestedPeriodsIsNamedAtNone) {
    struct Case {
        const char* shape;
        size_t channels;
        uint16_t timePerChannel; // 10 ms
        int16_t width;
        std::function<double(double)> share;
    };
    const auto square = [](double period) {
        return [=](double t) { return std::fmod(t, period) < period / 2 ? 1.05 : 0.95; };
    };
    const auto pulses = [](double period) {
        return [=](double t) { return std::fmod(t, period) < period / 10 ? 1.05 : 1.0; };
    };
    const auto swings = [](double period) {
        return [=](double t) {
            return 1 + 0.05 * std::sin(2 * std::numbers::pi * t / period) +
                   0.05 * std::sin(4 * std::numbers::pi * t / period + 1);
        };
    };
    const Case cases[] = {
        {"square wave 115 s", 16384, 1, 16384, square(115)},
        {"square wave 120 s", 16384, 1, 16384, square(120)},
        {"square wave 126 s", 16384, 1, 16384, square(126)},
        // Intervals of 200 s test periods up to 133.3 s.
        {"pulses of a tenth 140 s", 1024, 100, 200, pulses(140)},
        {"pulses of a tenth 146.7 s", 1024, 100, 200, pulses(146.7)},
        {"swings 140 s and 70 s", 1024, 100, 200, swings(140)},
        // Beside the line, the longer is taken by a swing at the lowest frequency looked at.
        {"swings 153.3 s and 76.7 s", 1024, 100, 200, swings(153.3)},
    };
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            const double shift = 13.0 * double(seed);
            const auto counts = Series(c.channels, c.timePerChannel / 100.0, seed,
                                       [&](double t) { return 100000 * c.share(t + shift); });
            TrendParameters p = Parameters(50000, c.width);
            p.nMaxPeriod = 1000;
            const TrendOutcome outcome = AnalyseSeries(counts, c.timePerChannel, p);
            ExpectWellFormed(outcome);
            EXPECT_FALSE(StartsWith(outcome.result, "Periodic"))
                << c.shape << ", seed " << seed << ": " << outcome.result;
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
        // Intervals 0-599, 300-899 and 424-1023 at means of 60, 100 and 141 kcps; the 60 s interval holds
        // periods up to 40 s one and a half times.
        {1024, 10, 30, 600, 45, 70000, 130000, 300, 900, 20000, 100000, 300000,
         "1 of 3 below min rate; 1 of 3 above max rate; periods above 40.0 s not tested"},
        // The longest numbers: 2047 intervals of 32 channels of 655.35 s, 16 apart. Intervals 0-999 lie in
        // the low part, 1000 (half low, 55 cps) to 1046 are evaluated, 1047 (half high, 550 cps) to 2046 lie
        // above. Two channels span 1310.7 s, an interval 20971.2 s, which holds 13980.8 s one and a half
        // times; the band 30-32767 s. The longest text: 94 characters.
        {32768, 65535, 30, 32, 32767, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; only periods 1310.7-13980.8 s tested"},
        // The band 30-13000 s: only the short end is cut.
        {32768, 65535, 30, 32, 13000, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; periods below 1310.7 s not tested"},
        // The band 1311-32767 s, which two channels resolve: only the long end is cut.
        {32768, 65535, 1311, 32, 32767, 50, 500, 16016, 16768, 10, 100, 1000,
         "1000 of 2047 below min rate; 1000 of 2047 above max rate; periods above 13980.8 s not tested"},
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
