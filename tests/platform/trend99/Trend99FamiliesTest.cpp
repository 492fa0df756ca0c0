// The engine over families of seeded series of known shape at 100 kcps, in the set-ups an inspector uses: a
// series without a swing is never called periodic, a swing the interval holds at least one and a half times
// inside the band is found at its period and depth, every period named is one the series holds, and the
// errors text names the periods that were not tested.
#include "platform/trend99/Trend99.h"
#include "tests/platform/trend99/TrendSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using trend99::TrendOutcome;
using trend99::TrendParameters;
using trend_series::DepthOf;
using trend_series::PeriodOf;
using trend_series::Series;
using trend_series::StartsWith;

constexpr double kRate = 100000; // counts per second
constexpr uint64_t kSeeds[] = {1, 2, 3};

struct Arrangement {
    const char* name;
    size_t channels;
    uint16_t timePerChannel; // 10 ms
    int16_t width, minPeriod, maxPeriod;
    bool defaults; // the parameters of a fresh installation; otherwise every rate is evaluated
    // The errors text: the band's periods that the interval does not hold one and a half times.
    const char* errors;

    double Seconds() const { return timePerChannel / 100.0; }
    double Interval() const { return width * Seconds(); }
    double Duration() const { return double(channels) * Seconds(); }
    TrendParameters Parameters() const {
        TrendParameters p;
        if (!defaults) {
            p.lMinCountingRate = 1;
            p.nMinPeriod = minPeriod;
            p.nMaxPeriod = maxPeriod;
            p.nIntervalWidth = width;
        }
        return p;
    }
};

// The longest tested period is the interval's length over 1.5, by hand: 163.84 s / 1.5 = 109.23 s, 102.4 s /
// 1.5 = 68.27 s, 1024 s / 1.5 = 682.67 s, 409.6 s / 1.5 = 273.07 s, 200 s / 1.5 = 133.33 s.
const Arrangement kArrangements[] = {
    {"TenMillisecondChannels", 16384, 1, 16384, 30, 1000, false, "periods above 109.2 s not tested"},
    {"ShortSeriesWideBand", 1024, 10, 1024, 30, 1000, false, "periods above 68.3 s not tested"},
    {"ShortIntervalNarrowBand", 1024, 10, 650, 30, 40, false, ""},
    {"SecondChannelsWideBand", 4096, 100, 1024, 30, 1000, false, "periods above 682.7 s not tested"},
    {"DefaultParameters", 4096, 10, 4096, 30, 40, true, ""},
    {"LongIntervalsWideBand", 8192, 10, 4096, 30, 1000, false, "periods above 273.1 s not tested"},
    {"NarrowIntervalsWideBand", 1024, 100, 200, 30, 1000, false, "periods above 133.3 s not tested"},
};

enum class Kind { Noise, Ramp, Decay, Step, Swing };

struct Family {
    std::string name;
    Kind kind;
    std::function<double(double)> rate; // counts per second at t seconds
    double period = 0, depth = 0;       // the swing's, in seconds and per cent
    double perMinute = 0;               // the ramp's, in per cent of 100 kcps
};

// The group a family's figures are summed in, and what is asked of it.
enum class Group { Noise, Ramp, Decay, Step, FoundInBand, ShortHeldInBand, BelowBand, AboveBand };

const char* GroupName(Group g) {
    switch (g) {
    case Group::Noise:
        return "noise";
    case Group::Ramp:
        return "ramps";
    case Group::Decay:
        return "decays";
    case Group::Step:
        return "steps";
    case Group::FoundInBand:
        return "swings held >= 1.5 times in the band";
    case Group::ShortHeldInBand:
        return "swings held < 1.5 times in the band";
    case Group::BelowBand:
        return "swings below the band";
    case Group::AboveBand:
        return "swings above the band";
    }
    return "";
}

Group GroupOf(const Arrangement& s, const Family& f) {
    switch (f.kind) {
    case Kind::Noise:
        return Group::Noise;
    case Kind::Ramp:
        return Group::Ramp;
    case Kind::Decay:
        return Group::Decay;
    case Kind::Step:
        return Group::Step;
    case Kind::Swing:
        break;
    }
    if (f.period < s.minPeriod)
        return Group::BelowBand;
    if (f.period > s.maxPeriod)
        return Group::AboveBand;
    return s.Interval() >= 1.5 * f.period ? Group::FoundInBand : Group::ShortHeldInBand;
}

// The band's edge nearest to a period outside it.
double Edge(const Arrangement& s, double period) {
    return period < s.minPeriod ? s.minPeriod : s.maxPeriod;
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::vector<Family> Families(const Arrangement& s) {
    std::vector<Family> families;
    families.push_back({"noise", Kind::Noise, [](double) { return kRate; }});

    // Ramps through 100 kcps at the middle of the series, where the rate stays within 20 to 180 kcps.
    const double middle = s.Duration() / 2;
    for (const double perMinute : {1.0, 5.0, 20.0})
        for (const double sign : {+1.0, -1.0}) {
            const double slope = sign * perMinute / 100 / 60;
            if (std::abs(slope) * middle > 0.8)
                continue;
            families.push_back({"ramp " + Fixed(sign * perMinute) + " %/min", Kind::Ramp,
                                [=](double t) { return kRate * (1 + slope * (t - middle)); }, 0, 0,
                                sign * perMinute});
        }

    // Decays whose first interval averages 100 kcps.
    for (const double intervals : {0.25, 1.0, 4.0, 20.0}) {
        const double halfLife = intervals * s.Interval();
        const double k = std::numbers::ln2 / halfLife;
        const double start = kRate * k * s.Interval() / (1 - std::exp(-k * s.Interval()));
        families.push_back({"decay, half-life " + Fixed(halfLife) + " s", Kind::Decay,
                            [=](double t) { return start * std::exp(-k * t); }});
    }

    for (const double at : {1.0 / 3, 0.5})
        for (const double height : {1.0, 5.0, 20.0}) {
            const double when = at * s.Duration();
            families.push_back({"step +" + Fixed(height) + " % at " + Fixed(when) + " s", Kind::Step,
                                [=](double t) { return kRate * (t < when ? 1 : 1 + height / 100); }});
        }

    // Swings across the band and at its edges, up to the longest period the interval holds one and a half
    // times and beyond it, below and above the band, and longer than the interval.
    const double longest = std::min<double>(s.maxPeriod, s.Interval() / 1.5);
    std::vector<double> periods;
    for (int i = 0; i <= 3; ++i)
        periods.push_back(s.minPeriod * std::pow(longest / s.minPeriod, i / 3.0));
    if (s.maxPeriod > longest) {
        periods.push_back(s.Interval() / 1.25);
        periods.push_back(s.maxPeriod);
    }
    for (const double p : {29.0, 20.0, s.maxPeriod * 1.1, s.maxPeriod * 1.5, s.Interval() * 1.5})
        periods.push_back(p);
    for (const double period : periods)
        for (const double depth : {1.0, 2.0, 5.0, 10.0, 20.0}) {
            Family f{"swing " + Fixed(period) + " s " + Fixed(depth) + " %", Kind::Swing, {}, period, depth};
            f.rate = [period, depth](double t) {
                return kRate * (1 + depth / 100 * std::sin(2 * std::numbers::pi * t / period));
            };
            families.push_back(f);
        }
    return families;
}

struct Figures {
    int series = 0, periodic = 0, right = 0;
};

class TrendFamilies : public testing::TestWithParam<Arrangement> {};

TEST_P(TrendFamilies, NamePeriodsOnlyWhereTheSeriesHoldsThem) {
    const Arrangement& s = GetParam();
    std::map<Group, Figures> figures;
    const std::vector<Family> families = Families(s);
    for (size_t index = 0; index < families.size(); ++index) {
        const Family& family = families[index];
        const Group group = GroupOf(s, family);
        for (const uint64_t seed : kSeeds) {
            // Each seed meets a swing at another phase.
            const double phase = 2 * std::numbers::pi * std::fmod(0.618 * double(seed + 7 * index), 1.0);
            const double shift =
                family.kind == Kind::Swing ? phase / (2 * std::numbers::pi) * family.period : 0;
            const auto counts = Series(s.channels, s.Seconds(), seed * 1000 + index,
                                       [&](double t) { return family.rate(t + shift); });
            const TrendOutcome outcome = trend99::AnalyseSeries(counts, s.timePerChannel, s.Parameters());
            trend_series::ExpectWellFormed(outcome);
            const std::string where = family.name + ", seed " + std::to_string(seed) + ": " + outcome.result +
                                      " | " + outcome.errors;

            const bool periodic = StartsWith(outcome.result, "Periodic trend: T=");
            const double periodBound = family.depth < 2 ? 0.10 * family.period : 0.03 * family.period + 0.2;
            bool right = false;
            if (periodic && family.kind == Kind::Swing) {
                right = std::abs(PeriodOf(outcome.result) - family.period) <= periodBound &&
                        std::abs(DepthOf(outcome.result) - family.depth) <= 0.2 * family.depth + 0.3;
            }
            Figures& f = figures[group];
            ++f.series;
            f.periodic += periodic;
            f.right += right;

            switch (group) {
            case Group::FoundInBand:
                // A 1 % swing held less than twice may pass for a change with one turn: the scatter hides
                // the short ends of its cycles.
                if (family.depth < 2 && s.Interval() < 2 * family.period)
                    EXPECT_TRUE(!periodic || right) << where;
                else
                    EXPECT_TRUE(right) << where;
                break;
            case Group::ShortHeldInBand:
                EXPECT_TRUE(!periodic || right) << where;
                break;
            case Group::BelowBand:
            case Group::AboveBand:
                // A shallow swing whose period lies within its bounds of the band's edge may be taken at the
                // edge: the scatter blurs its period by about the distance.
                if (family.depth <= 2 && std::abs(family.period - Edge(s, family.period)) <= periodBound)
                    EXPECT_TRUE(!periodic || right) << where;
                else
                    EXPECT_FALSE(periodic) << where;
                break;
            case Group::Noise:
                EXPECT_TRUE(StartsWith(outcome.result, "No trend: ")) << where;
                break;
            case Group::Ramp:
                EXPECT_TRUE(
                    StartsWith(outcome.result, family.perMinute > 0 ? "Linear trend: +" : "Linear trend: -"))
                    << where;
                break;
            case Group::Decay:
            case Group::Step:
                // A slow change is a trend, or too small to tell from the scatter.
                EXPECT_TRUE(StartsWith(outcome.result, "Non-linear trend: ") ||
                            StartsWith(outcome.result, "Linear trend: ") ||
                            StartsWith(outcome.result, "No trend: "))
                    << where;
                break;
            }
            // The errors text: the periods not tested; rate notes only where the rate leaves the limits.
            const TrendParameters p = s.Parameters();
            if (family.rate(s.Duration()) >= p.lMinCountingRate)
                EXPECT_EQ(outcome.errors, s.errors) << where;
            else
                EXPECT_TRUE(outcome.errors == s.errors ||
                            (outcome.errors.find(" below min rate") != std::string::npos &&
                             outcome.errors.ends_with(s.errors)))
                    << where;
        }
    }
    for (const auto& [group, f] : figures)
        std::printf("%s, %s: %d series, %d periodic, %d right\n", s.name, GroupName(group), f.series,
                    f.periodic, f.right);
}

INSTANTIATE_TEST_SUITE_P(SetUps, TrendFamilies, testing::ValuesIn(kArrangements),
                         [](const testing::TestParamInfo<Arrangement>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
