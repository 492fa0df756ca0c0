// The engine over families of seeded series of known shape at 100 kcps, in the set-ups an inspector uses: a
// series without a swing is never called periodic, also a bright decay, a swing the interval holds at least
// one and a half times inside the band is found at its period and depth, also on a change it turns and beside
// other swings, a shape that repeats is named at the period it repeats with or not at all, every period named
// is one the series holds, a non-linear trend reads the rate's own distance from its line, and the errors
// text names the periods that were not tested.
#include "platform/trend99/Trend99.h"
#include "tests/platform/trend99/TrendSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using trend99::TrendOutcome;
using trend99::TrendParameters;
using trend_series::DepthOf;
using trend_series::PeriodOf;
using trend_series::Series;
using trend_series::StartsWith;

constexpr double kRate = 100000; // counts per second
// The first families' seeds, and those of the shapes, the swings on a change and the steps and S-rises
// added to them.
constexpr uint64_t kSeeds[] = {1, 2, 3};
constexpr uint64_t kMoreSeeds[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Those of several swings at once, of shapes repeating just beyond the tested periods, and of bright decays.
constexpr uint64_t kSeveralSeeds[] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
constexpr uint64_t kEdgeSeeds[] = {41, 42, 43, 44, 45, 46, 47, 48, 49, 50};
// Those of a swing beside a slower one, of a swing that starts or stops, of two swings on a decay, and of
// random switching.
constexpr uint64_t kBesideSeeds[] = {61, 62, 63, 64, 65, 66, 67, 68, 69, 70};
const std::vector<uint64_t> kSwitchingSeeds = [] {
    std::vector<uint64_t> seeds;
    for (uint64_t seed = 101; seed <= 150; ++seed)
        seeds.push_back(seed);
    return seeds;
}();
const std::vector<uint64_t> kDecaySeeds = [] {
    std::vector<uint64_t> seeds;
    for (uint64_t seed = 51; seed <= 100; ++seed)
        seeds.push_back(seed);
    return seeds;
}();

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

enum class Kind {
    Noise,
    Ramp,
    Decay,
    Step,
    Rise,
    Swing,
    Shape,
    TwoSwings,
    SwingOnChange,
    Several,
    BeyondEdge,
    ShapeOfTwo,
    Partial,
    OnDecay,
    Switching
};

// One of several swings of a series: its period, its depth and where it starts in its cycle.
struct Swing {
    double period, depth, phase;
};

struct Family {
    std::string name;
    Kind kind;
    // Counts per second at t seconds, with a swing or a shape `phase` cycles on.
    std::function<double(double t, double phase)> rate;
    double period = 0, depth = 0; // the swing's or the shape's, in seconds and per cent
    double perMinute = 0;         // the ramp's, in per cent of 100 kcps
    // Where a non-linear trend must read the rate's own largest distance from its line: in the intervals that
    // hold `centre` seconds, or in every interval when `everywhere`.
    bool figure = false, everywhere = false;
    double centre = 0;
    // A swing on a change that it turns: at least 1.5 times as steep as the change.
    bool steeper = false;
    // Several swings drawn for each seed, each a share of `rate` (then the change they ride on); the deepest
    // is to be named, either of them where two are as deep.
    std::function<std::vector<Swing>(uint64_t seed)> swings = {};
    // A swing present from `from` to `to` seconds only.
    double from = 0, to = 0;
    // The moments, in seconds, at which the rate switches between 2 % above and below, drawn for each seed.
    std::function<std::vector<double>(uint64_t seed)> switches = {};
};

// The group a family's figures are summed in, and what is asked of it.
enum class Group {
    Noise,
    Ramp,
    Decay,
    Step,
    Rise,
    FoundInBand,
    ShortHeldInBand,
    BelowBand,
    AboveBand,
    ShapeInBand,
    ShapeAboveBand,
    TwoSwings,
    SwingTurnsChange,
    SwingOnSteeperChange,
    SeveralSwings,
    ShapeBeyondEdge,
    ShapeOfTwo,
    PartSwing,
    SwingsOnDecay,
    Switching,
};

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
    case Group::Rise:
        return "S-rises";
    case Group::FoundInBand:
        return "swings held >= 1.5 times in the band";
    case Group::ShortHeldInBand:
        return "swings held < 1.5 times in the band";
    case Group::BelowBand:
        return "swings below the band";
    case Group::AboveBand:
        return "swings above the band";
    case Group::ShapeInBand:
        return "shapes repeating in the tested periods";
    case Group::ShapeAboveBand:
        return "shapes repeating above them";
    case Group::TwoSwings:
        return "swings at half the period of one above";
    case Group::SwingTurnsChange:
        return "swings on a change they turn";
    case Group::SwingOnSteeperChange:
        return "swings on a change as steep";
    case Group::SeveralSwings:
        return "several swings in the tested periods";
    case Group::ShapeBeyondEdge:
        return "shapes repeating just beyond the tested periods";
    case Group::ShapeOfTwo:
        return "swings with an as deep one at a whole fraction above the tested periods";
    case Group::PartSwing:
        return "swings in part of the series";
    case Group::SwingsOnDecay:
        return "two swings on a decay";
    case Group::Switching:
        return "random switching";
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
    case Kind::Rise:
        return Group::Rise;
    case Kind::Shape:
        return f.period <= std::min<double>(s.maxPeriod, s.Interval() / 1.5) ? Group::ShapeInBand
                                                                             : Group::ShapeAboveBand;
    case Kind::TwoSwings:
        return Group::TwoSwings;
    case Kind::SwingOnChange:
        return f.steeper ? Group::SwingTurnsChange : Group::SwingOnSteeperChange;
    case Kind::Several:
        return Group::SeveralSwings;
    case Kind::BeyondEdge:
        return Group::ShapeBeyondEdge;
    case Kind::ShapeOfTwo:
        return Group::ShapeOfTwo;
    case Kind::Partial:
        return Group::PartSwing;
    case Kind::OnDecay:
        return Group::SwingsOnDecay;
    case Kind::Switching:
        return Group::Switching;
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

double Sine(double t, double period, double phase) {
    return std::sin(2 * std::numbers::pi * (t / period + phase));
}

void AddSteps(const Arrangement& s, std::vector<Family>& families) {
    for (const double at : {1.0 / 3, 0.5})
        for (const double height : {1.0, 5.0, 20.0}) {
            const double when = at * s.Duration();
            Family f{"step +" + Fixed(height) + " % at " + Fixed(when) + " s", Kind::Step,
                     [=](double t, double) { return kRate * (t < when ? 1 : 1 + height / 100); }};
            f.figure = true;
            f.centre = when;
            families.push_back(f);
        }
}

// The decay whose first interval averages `average` (100 kcps unless given).
std::function<double(double, double)> Decay(const Arrangement& s, double halfLife, double average = kRate) {
    const double k = std::numbers::ln2 / halfLife;
    const double start = average * k * s.Interval() / (1 - std::exp(-k * s.Interval()));
    return [=](double t, double) { return start * std::exp(-k * t); };
}

// Shapes that repeat: the rise over 100 kcps at `u` cycles, in per cent, and the lowest harmonic above the
// fundamental.
struct Shape {
    const char* name;
    double (*rise)(double u);
    int harmonic;
};
constexpr Shape kShapes[] = {
    {"square wave +-5 %", [](double u) { return u < 0.5 ? 5.0 : -5.0; }, 3},
    {"sawtooth +-5 %", [](double u) { return 5 * (2 * u - 1); }, 2},
    {"pulses +5 % a tenth", [](double u) { return u < 0.1 ? 5.0 : 0.0; }, 2},
    {"pulses +10 % a tenth", [](double u) { return u < 0.1 ? 10.0 : 0.0; }, 2},
};

std::function<double(double, double)> Repeating(const Shape& shape, double period) {
    return [rise = shape.rise, period](double t, double phase) {
        const double cycles = t / period + phase;
        return kRate * (1 + rise(cycles - std::floor(cycles)) / 100);
    };
}

std::vector<Family> Families(const Arrangement& s) {
    std::vector<Family> families;
    families.push_back({"noise", Kind::Noise, [](double, double) { return kRate; }});

    // Ramps through 100 kcps at the middle of the series, where the rate stays within 20 to 180 kcps.
    const double middle = s.Duration() / 2;
    for (const double perMinute : {1.0, 5.0, 20.0})
        for (const double sign : {+1.0, -1.0}) {
            const double slope = sign * perMinute / 100 / 60;
            if (std::abs(slope) * middle > 0.8)
                continue;
            families.push_back({"ramp " + Fixed(sign * perMinute) + " %/min", Kind::Ramp,
                                [=](double t, double) { return kRate * (1 + slope * (t - middle)); }, 0, 0,
                                sign * perMinute});
        }

    for (const double intervals : {0.25, 1.0, 4.0, 20.0}) {
        const double halfLife = intervals * s.Interval();
        Family f{"decay, half-life " + Fixed(halfLife) + " s", Kind::Decay, Decay(s, halfLife)};
        f.figure = f.everywhere = intervals >= 1;
        families.push_back(f);
    }

    AddSteps(s, families);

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
        for (const double depth : {1.0, 2.0, 5.0, 10.0, 20.0})
            families.push_back({"swing " + Fixed(period) + " s " + Fixed(depth) + " %", Kind::Swing,
                                [period, depth](double t, double phase) {
                                    return kRate * (1 + depth / 100 * Sine(t, period, phase));
                                },
                                period, depth});
    return families;
}

// Repeating shapes, in the tested periods and above them with a harmonic inside; a swing at half the
// period of one above them; swings on one-time changes; S-shaped rises; steps again on other seeds.
std::vector<Family> MoreFamilies(const Arrangement& s) {
    std::vector<Family> families;
    const double longest = std::min<double>(s.maxPeriod, s.Interval() / 1.5);
    const double middle = std::sqrt(s.minPeriod * longest); // of the tested periods, geometrically

    // In the tested periods, held at least two and a half times: with its second harmonic among them where
    // the interval holds that, else the middle, else the shortest.
    double inside = std::max<double>(middle, 2 * s.minPeriod);
    if (inside > std::min(longest, s.Interval() / 2.5))
        inside = std::max<double>(s.minPeriod, std::min(middle, s.Interval() / 2.5));
    for (const Shape& shape : kShapes) {
        // Above the tested periods, with a harmonic at their middle or beyond a quarter more than the
        // longest.
        const double above = std::max(shape.harmonic * middle, 1.25 * longest);
        for (const double period : {inside, above})
            families.push_back({std::string(shape.name) + " " + Fixed(period) + " s", Kind::Shape,
                                Repeating(shape, period), period});
    }

    const double half = std::max(2 * middle, 1.25 * longest) / 2;
    families.push_back({"swings " + Fixed(half) + " s and " + Fixed(2 * half) + " s 5 %", Kind::TwoSwings,
                        [=](double t, double phase) {
                            return kRate *
                                   (1 + 0.05 * Sine(t, half, 2 * phase) + 0.05 * Sine(t, 2 * half, phase));
                        },
                        half, 5});

    // Swings held at least twice in the band on changes. A swing turns the sum where it is steeper than the
    // change; on a rise or a decay it must be found where it is 1.5 times as steep over the series: its
    // steepest slope, 2 pi depth / period of the rate, against the change's own steepest, both largest
    // where the rate is highest.
    const double period = std::max<double>(s.minPeriod, std::min(middle, s.Interval() / 2));
    const double duration = s.Duration();
    const double when = 0.4 * duration;
    struct Change {
        std::string name;
        std::function<double(double)> rate;
        double steepest; // relative to the rate where it is highest, per second; 0 for a step, flat beside
                         // its jump
    };
    const double decayHalfLife = s.Interval();
    const auto decay = Decay(s, decayHalfLife);
    const Change changes[] = {
        {"step +5 %", [=](double t) { return kRate * (t < when ? 1 : 1.05); }, 0},
        {"step +20 %", [=](double t) { return kRate * (t < when ? 1 : 1.2); }, 0},
        {"rise 30 %", [=](double t) { return kRate * (1 + 0.3 * (t - duration / 2) / duration); },
         0.3 / duration / 1.15},
        {"decay, half-life " + Fixed(decayHalfLife) + " s", [=](double t) { return decay(t, 0); },
         std::numbers::ln2 / decayHalfLife},
    };
    for (const Change& change : changes)
        for (const double depth : {2.0, 5.0}) {
            Family f{"swing " + Fixed(period) + " s " + Fixed(depth) + " % on " + change.name,
                     Kind::SwingOnChange,
                     [=, rate = change.rate](double t, double phase) {
                         return rate(t) * (1 + depth / 100 * Sine(t, period, phase));
                     },
                     period, depth};
            f.steeper = 2 * std::numbers::pi * depth / 100 / period >= 1.5 * change.steepest;
            families.push_back(f);
        }

    for (const double height : {5.0, 20.0}) {
        const double tau = s.Interval() / 20;
        Family f{"S-rise +" + Fixed(height) + " %", Kind::Rise, [=](double t, double) {
                     return kRate * (1 + height / 100 / (1 + std::exp(-(t - duration / 2) / tau)));
                 }};
        f.figure = true;
        f.centre = duration / 2;
        families.push_back(f);
    }
    AddSteps(s, families);
    return families;
}

// The frequencies, in cycles per interval (Fourier spacings), of the band's periods that the interval holds
// at least twice.
std::pair<double, double> HeldTwice(const Arrangement& s) {
    return {std::max(2.0, s.Interval() / s.maxPeriod), s.Interval() / s.minPeriod};
}

// Two swings are unrelated where neither lies within half a Fourier spacing of a whole multiple (up to the
// 8th) of the other: twice as far as the engine takes a swing for a harmonic of the other.
bool Unrelated(double a, double b) {
    const double low = std::min(a, b), high = std::max(a, b);
    for (int h = 2; h <= 8; ++h)
        if (std::abs(high - h * low) < 0.5)
            return false;
    return true;
}

// Swings of `depths` at frequencies (cycles per interval) drawn by `pick` from a generator seeded with the
// series' seed, until `fits` takes them; each at a phase of its own.
using Pick = std::function<std::vector<double>(std::mt19937_64&)>;
using Fits = std::function<bool(const std::vector<double>&)>;
std::function<std::vector<Swing>(uint64_t)> Drawn(const Arrangement& s, std::vector<double> depths, Pick pick,
                                                  Fits fits) {
    return [=, interval = s.Interval()](uint64_t seed) {
        std::mt19937_64 rng(seed);
        std::vector<double> cycles;
        do
            cycles = pick(rng);
        while (!fits(cycles));
        std::uniform_real_distribution<double> phase(0, 1);
        std::vector<Swing> swings;
        for (size_t k = 0; k < depths.size(); ++k)
            swings.push_back({interval / cycles[k], depths[k], phase(rng)});
        return swings;
    };
}

// Whether `fits` takes any of many draws: the set-up has room for the row.
bool Room(const Pick& pick, const Fits& fits) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 100000; ++i)
        if (fits(pick(rng)))
            return true;
    return false;
}

// Several sine swings at once, held at least twice in the band and drawn for each seed, in every set-up with
// room for them: two unrelated ones at least 1.5 Fourier spacings apart, also on a +10 % step, and three a
// spacing apart or more, so that they span two; a 5 % swing with a 3 % swing whose frequency lies one to two
// spacings off twice its own, and the same with the 3 % swing near half its frequency.
std::vector<Family> SeveralSwings(const Arrangement& s) {
    const auto [lo, hi] = HeldTwice(s);
    constexpr double kApart = 1.5;
    const auto uniform = [lo, hi](size_t count) {
        return [=](std::mt19937_64& rng) {
            std::uniform_real_distribution<double> cycles(lo, hi);
            std::vector<double> drawn(count);
            for (double& c : drawn)
                c = cycles(rng);
            return drawn;
        };
    };
    const auto apartAndUnrelated = [](double apart) {
        return [=](const std::vector<double>& cycles) {
            for (size_t a = 0; a < cycles.size(); ++a)
                for (size_t b = 0; b < a; ++b)
                    if (std::abs(cycles[a] - cycles[b]) < apart || !Unrelated(cycles[a], cycles[b]))
                        return false;
            return true;
        };
    };
    // The first swing's frequency, and the second's one to two spacings off twice it, or off half it.
    const auto nearMultiple = [lo, hi](bool twice) {
        return [=](std::mt19937_64& rng) {
            std::uniform_real_distribution<double> cycles(lo, hi), off(1, 2);
            std::bernoulli_distribution sign(0.5);
            const double first = cycles(rng), d = sign(rng) ? off(rng) : -off(rng);
            return std::vector<double>{first, twice ? 2 * first + d : (first + d) / 2};
        };
    };
    const auto inRangeAndApart = [lo, hi](const std::vector<double>& cycles) {
        return cycles[1] >= lo && cycles[1] <= hi && std::abs(cycles[1] - cycles[0]) >= kApart;
    };

    std::vector<Family> families;
    const auto add = [&](const std::string& name, std::vector<double> depths, const Pick& pick,
                         const Fits& fits, std::function<double(double, double)> rate) {
        if (!Room(pick, fits))
            return;
        Family f{name, Kind::Several, std::move(rate)};
        f.swings = Drawn(s, std::move(depths), pick, fits);
        families.push_back(std::move(f));
    };
    const auto flat = [](double, double) { return kRate; };
    add("swings 5 % and 3 %", {5, 3}, uniform(2), apartAndUnrelated(kApart), flat);
    add("swings 5 % and 1.5 %", {5, 1.5}, uniform(2), apartAndUnrelated(kApart), flat);
    add("swings 4 % and 4 %", {4, 4}, uniform(2), apartAndUnrelated(kApart), flat);
    add("swings 5 %, 3 % and 2 %", {5, 3, 2}, uniform(3), apartAndUnrelated(1), flat);
    add("swing 5 % and 3 % near twice its frequency", {5, 3}, nearMultiple(true), inRangeAndApart, flat);
    add("swing 5 % and 3 % near half its frequency", {5, 3}, nearMultiple(false), inRangeAndApart, flat);
    const double when = 0.4 * s.Duration();
    add("swings 5 % and 3 % on a step +10 %", {5, 3}, uniform(2), apartAndUnrelated(kApart),
        [=](double t, double) { return kRate * (t < when ? 1 : 1.1); });
    return families;
}

// Where the interval cuts the band, shapes that repeat 1.05 to 1.2 times the longest tested period, whose
// harmonics fall among the tested periods: no period is named. And pure noise on the same seeds.
std::vector<Family> BeyondTheEdge(const Arrangement& s) {
    std::vector<Family> families = {{"noise", Kind::Noise, [](double, double) { return kRate; }}};
    const double longest = s.Interval() / 1.5;
    if (longest >= s.maxPeriod)
        return families;
    for (const double beyond : {1.05, 1.1, 1.15, 1.2}) {
        const double period = beyond * longest;
        for (const Shape& shape : kShapes)
            families.push_back({std::string(shape.name) + " " + Fixed(period) + " s", Kind::BeyondEdge,
                                Repeating(shape, period), period});
        families.push_back(
            {"swings " + Fixed(period) + " s and " + Fixed(period / 2) + " s 5 %", Kind::BeyondEdge,
             [=](double t, double phase) {
                 return kRate *
                        (1 + 0.05 * Sine(t, period, phase) + 0.05 * Sine(t, period / 2, 2 * phase + 0.3));
             },
             period});
    }
    return families;
}

// The interval starts of the engine: half an interval apart, and the last ending with the series.
std::vector<size_t> IntervalStarts(const Arrangement& s) {
    const size_t width = std::min<size_t>(size_t(s.width), s.channels);
    std::vector<size_t> starts;
    for (size_t at = 0; at + width <= s.channels; at += width / 2)
        starts.push_back(at);
    if (starts.back() + width < s.channels)
        starts.push_back(s.channels - width);
    return starts;
}

// The frequencies, in cycles per interval, of the band's tested periods.
std::pair<double, double> Tested(const Arrangement& s) {
    return {std::max(1.5, s.Interval() / s.maxPeriod), s.Interval() / s.minPeriod};
}

// A 5 % swing in the band beside a slower swing above the tested periods, near or at a whole fraction (the
// 2nd, 3rd or 4th) of its frequency: 1 % and 0.5 % 0.2 to 0.5 Fourier spacings off it, and 1 % at it, are
// unrelated swings, and the band swing is named; 5 % at it repeats with the band swing as one shape above the
// tested periods, and no period is named. Also two swings of 5 % with 1.5 % and 3 % 0.2 to 0.4 spacings off
// twice its frequency, where the interval is cut into several, named at the 5 % swing's period and depth. In
// every set-up with room.
std::vector<Family> BesideSlowerSwings(const Arrangement& s) {
    const auto [lo, hi] = HeldTwice(s);
    const double first = Tested(s).first;
    std::vector<Family> families;
    const auto add = [&](const std::string& name, Kind kind, std::vector<double> depths, const Pick& pick,
                         const Fits& fits) {
        if (!Room(pick, fits))
            return;
        Family f{name, kind, [](double, double) { return kRate; }};
        f.swings = Drawn(s, std::move(depths), pick, fits);
        families.push_back(std::move(f));
    };
    // The band swing, and the slower near its k-th fraction, `off` spacings either side.
    const auto nearFraction = [lo = lo, hi = hi](double least, double most) {
        return [=](std::mt19937_64& rng) {
            std::uniform_real_distribution<double> cycles(lo, hi), off(least, most);
            std::uniform_int_distribution<int> fraction(2, 4);
            std::bernoulli_distribution sign(0.5);
            const double band = cycles(rng), k = fraction(rng), d = sign(rng) ? off(rng) : -off(rng);
            return std::vector<double>{band, band / k + d};
        };
    };
    // Well above the tested periods (a quarter of a Fourier spacing: no swing at their edge) and 1.5 spacings
    // from the band swing, as other swings the interval tells apart.
    const auto slowerAbove = [first](const std::vector<double>& cycles) {
        return cycles[1] <= first - 0.25 && cycles[1] >= 0.75 && cycles[0] - cycles[1] >= 1.5;
    };
    for (const double depth : {1.0, 0.5})
        add("swing 5 % and " + Fixed(depth) + " % near a fraction of its frequency", Kind::Several, {5, depth},
            nearFraction(0.2, 0.5), slowerAbove);
    add("swing 5 % and 1.0 % at a fraction of its frequency", Kind::Several, {5, 1}, nearFraction(0, 0),
        slowerAbove);
    add("swing 5 % and 5.0 % at a fraction of its frequency", Kind::ShapeOfTwo, {5, 5}, nearFraction(0, 0),
        slowerAbove);
    if (IntervalStarts(s).size() >= 3) {
        const auto nearTwice = [lo = lo, hi = hi](std::mt19937_64& rng) {
            std::uniform_real_distribution<double> cycles(lo, hi), off(0.2, 0.4);
            std::bernoulli_distribution sign(0.5);
            const double band = cycles(rng), d = sign(rng) ? off(rng) : -off(rng);
            return std::vector<double>{band, 2 * band + d};
        };
        const auto inBand = [hi = hi](const std::vector<double>& cycles) { return cycles[1] <= hi; };
        for (const double depth : {1.5, 3.0})
            add("swing 5 % and " + Fixed(depth) + " % near twice its frequency", Kind::Several, {5, depth},
                nearTwice, inBand);
    }
    return families;
}

// A 5 % swing in the band present in the first half, the first three quarters or the second half of the
// series only, where that holds it at least five times: named at its period, its depth the average over an
// interval that holds it.
std::vector<Family> SwingsInPart(const Arrangement& s) {
    std::vector<Family> families;
    const double duration = s.Duration();
    const double longest = std::min<double>(s.maxPeriod, s.Interval() / 2);
    for (const auto& [name, from, to] : {std::tuple{"first half", 0.0, 0.5}, {"first three quarters", 0.0, 0.75},
                                         {"second half", 0.5, 1.0}}) {
        const double held = (to - from) * duration;
        const double period = std::min(longest, held / 5);
        if (period < s.minPeriod)
            continue;
        Family f{"swing " + Fixed(period) + " s 5 % in the " + name, Kind::Partial,
                 [=](double t, double phase) {
                     const bool on = t >= from * duration && t < to * duration;
                     return kRate * (1 + (on ? 0.05 * Sine(t, period, phase) : 0));
                 },
                 period, 5};
        f.from = from * duration;
        f.to = to * duration;
        families.push_back(f);
    }
    return families;
}

// Two unrelated swings of 4 % and 2.5 % in the band on a decay of one interval's half-life that starts near
// 300 kcps, the deeper at least 1.5 times as steep as the decay: the deeper is named.
std::vector<Family> SwingsOnADecay(const Arrangement& s) {
    std::vector<Family> families;
    const auto [lo, hi] = HeldTwice(s);
    // Steeper: 2 pi 0.04 / period >= 1.5 ln 2 / half-life, so at least this many cycles an interval.
    const double steep = 1.5 * std::numbers::ln2 / (2 * std::numbers::pi * 0.04);
    const auto pick = [lo = lo, hi = hi](std::mt19937_64& rng) {
        std::uniform_real_distribution<double> cycles(lo, hi);
        return std::vector<double>{cycles(rng), cycles(rng)};
    };
    const auto fits = [steep](const std::vector<double>& cycles) {
        return cycles[0] >= steep && std::abs(cycles[0] - cycles[1]) >= 1.5 && Unrelated(cycles[0], cycles[1]);
    };
    if (!Room(pick, fits))
        return families;
    // The first interval averages 0.72 of the decay's start.
    Family f{"swings 4 % and 2.5 % on a decay, half-life " + Fixed(s.Interval()) + " s", Kind::OnDecay,
             Decay(s, s.Interval(), 216000)};
    f.swings = Drawn(s, {4, 2.5}, pick, fits);
    families.push_back(std::move(f));
    return families;
}

// A rate that switches between 2 % above and 2 % below 100 kcps after waits drawn from an exponential
// distribution of mean 30 s, as an intermittent source or shield makes it: no swing.
std::vector<Family> RandomSwitching(const Arrangement& s) {
    const double duration = s.Duration();
    Family f{"random switching by 2 %, mean wait 30 s", Kind::Switching, [](double, double) { return kRate; }};
    f.switches = [duration](uint64_t seed) {
        std::mt19937_64 rng(seed * 7919);
        std::exponential_distribution<double> wait(1.0 / 30);
        std::vector<double> moments;
        for (double t = wait(rng); t < duration; t += wait(rng))
            moments.push_back(t);
        return moments;
    };
    return {f};
}

// Decays of half an interval's, one and two intervals' half-life whose first interval averages 150 or 480
// kcps: no period is named. And pure noise on the same seeds.
std::vector<Family> BrightDecays(const Arrangement& s) {
    std::vector<Family> families = {{"noise", Kind::Noise, [](double, double) { return kRate; }}};
    for (const double average : {150000.0, 480000.0})
        for (const double intervals : {0.5, 1.0, 2.0}) {
            const double halfLife = intervals * s.Interval();
            families.push_back(
                {"decay from " + Fixed(average / 1000) + " kcps, half-life " + Fixed(halfLife) + " s",
                 Kind::Decay, Decay(s, halfLife, average)});
        }
    return families;
}

void PrintRows(const Arrangement& s, const std::vector<Family>& families) {
    std::printf("%s holds:", s.name);
    for (const Family& f : families)
        std::printf(" [%s]", f.name.c_str());
    std::printf("\n");
}

// The smallest and the largest distance, in per cent of the mean, of the expected rate from its own
// least-squares line over the intervals that hold the family's change.
std::pair<double, double> RateDistances(const Arrangement& s, const Family& f) {
    const size_t width = std::min<size_t>(size_t(s.width), s.channels);
    double smallest = INFINITY, largest = 0;
    for (const size_t start : IntervalStarts(s)) {
        const double from = double(start) * s.Seconds(), to = double(start + width) * s.Seconds();
        if (!f.everywhere && !(from <= f.centre && f.centre < to))
            continue;
        std::vector<double> rate(width);
        double mean = 0, tMean = (double(width) - 1) / 2, slope = 0, tt = 0;
        for (size_t i = 0; i < width; ++i) {
            rate[i] = f.rate((double(start + i) + 0.5) * s.Seconds(), 0);
            mean += rate[i] / double(width);
        }
        for (size_t i = 0; i < width; ++i) {
            slope += (double(i) - tMean) * rate[i];
            tt += (double(i) - tMean) * (double(i) - tMean);
        }
        slope /= tt;
        double distance = 0;
        for (size_t i = 0; i < width; ++i)
            distance = std::max(distance, std::abs(rate[i] - mean - slope * (double(i) - tMean)));
        smallest = std::min(smallest, distance / mean * 100);
        largest = std::max(largest, distance / mean * 100);
    }
    return {smallest, largest};
}

// The smallest and the largest depth on average over an interval, in per cent, of a swing present in part of
// the series, over the intervals that hold it.
std::pair<double, double> PartDepths(const Arrangement& s, const Family& f) {
    const double width = double(std::min<size_t>(size_t(s.width), s.channels)) * s.Seconds();
    double least = INFINITY, most = 0;
    for (const size_t start : IntervalStarts(s)) {
        const double from = double(start) * s.Seconds();
        const double held = std::min(f.to, from + width) - std::max(f.from, from);
        if (held <= 0)
            continue;
        least = std::min(least, f.depth * held / width);
        most = std::max(most, f.depth * held / width);
    }
    return {least, most};
}

struct Figures {
    int series = 0, periodic = 0, right = 0;
    int figures = 0, figuresRight = 0; // non-linear findings of a change, and those that read its distance
    int strange = 0;                   // periods named that are none of the series' swings'
};

// Whether a periodic result names a swing of `period` and `depth`: within 3 % + 0.2 s and 20 % + 0.3 points,
// or 10 % of the period for a swing shallower than 2 %.
bool Names(const std::string& result, double period, double depth) {
    const double periodBound = depth < 2 ? 0.10 * period : 0.03 * period + 0.2;
    return std::abs(PeriodOf(result) - period) <= periodBound &&
           std::abs(DepthOf(result) - depth) <= 0.2 * depth + 0.3;
}

// Runs every family over the seeds and checks each outcome against what its group asks; prints the figures.
void Study(const Arrangement& s, const std::vector<Family>& families, std::span<const uint64_t> seeds) {
    std::map<Group, Figures> figures;
    for (size_t index = 0; index < families.size(); ++index) {
        const Family& family = families[index];
        const Group group = GroupOf(s, family);
        const auto [nearest, farthest] =
            family.figure ? RateDistances(s, family) : std::pair<double, double>{0, 0};
        int found = 0;
        // The figure reads averages of a 32nd of the interval less twice their own scatter: one seed in ten
        // may lie a standard error beyond the bounds.
        int figuresMissed = 0;
        std::string figureMisses, misses;
        int periodics = 0;
        for (const uint64_t seed : seeds) {
            // Each seed meets a swing at another phase.
            const double phase = std::fmod(0.618 * double(seed + 7 * index), 1.0);
            const std::vector<Swing> swings = family.swings ? family.swings(seed) : std::vector<Swing>{};
            const std::vector<double> switches = family.switches ? family.switches(seed) : std::vector<double>{};
            const auto counts =
                trend_series::Series(s.channels, s.Seconds(), seed * 1000 + index, [&](double t) {
                    double share = 1;
                    for (const Swing& w : swings)
                        share += w.depth / 100 * Sine(t, w.period, w.phase);
                    if (family.switches)
                        share *= (std::upper_bound(switches.begin(), switches.end(), t) - switches.begin()) % 2
                                     ? 0.98
                                     : 1.02;
                    return family.rate(t, phase) * share;
                });
            const TrendOutcome outcome = trend99::AnalyseSeries(counts, s.timePerChannel, s.Parameters());
            trend_series::ExpectWellFormed(outcome);
            std::string where = family.name + ", seed " + std::to_string(seed) + ": " + outcome.result +
                                " | " + outcome.errors;
            for (const Swing& w : swings)
                where += " | swing " + Fixed(w.period) + " s " + Fixed(w.depth) + " %";

            const bool periodic = StartsWith(outcome.result, "Periodic trend: T=");
            const double periodBound = family.depth < 2 ? 0.10 * family.period : 0.03 * family.period + 0.2;
            bool right = false;
            if (periodic && family.period > 0) {
                right = std::abs(PeriodOf(outcome.result) - family.period) <= periodBound &&
                        (family.kind == Kind::Shape ||
                         std::abs(DepthOf(outcome.result) - family.depth) <= 0.2 * family.depth + 0.3);
            }
            // Of several swings the deepest is named, either where two are as deep; a period named that is
            // none of theirs is strange.
            bool strange = periodic && !swings.empty();
            double deepest = 0;
            for (const Swing& w : swings)
                deepest = std::max(deepest, w.depth);
            for (const Swing& w : swings)
                if (periodic && Names(outcome.result, w.period, w.depth)) {
                    strange = false;
                    right = right || w.depth == deepest;
                }
            // A swing in part of the series is named with its depth on average over an interval that holds it.
            if (family.kind == Kind::Partial) {
                const auto [least, most] = PartDepths(s, family);
                const double depth = DepthOf(outcome.result);
                right = periodic && std::abs(PeriodOf(outcome.result) - family.period) <= periodBound &&
                        depth >= least - (0.2 * least + 0.3) && depth <= most + (0.2 * most + 0.3);
            }
            Figures& f = figures[group];
            ++f.series;
            f.periodic += periodic;
            periodics += periodic;
            f.right += right;
            f.strange += strange;
            found += right;

            switch (group) {
            case Group::FoundInBand:
                // A 1 % swing held less than twice may pass for a change with one turn: the scatter hides
                // the short ends of its cycles.
                if (family.depth < 2 && s.Interval() < 2 * family.period)
                    EXPECT_TRUE(!periodic || right) << where;
                else
                    EXPECT_TRUE(right) << where;
                break;
            case Group::ShapeInBand:
                EXPECT_TRUE(right) << where;
                break;
            case Group::ShortHeldInBand:
            case Group::SwingTurnsChange:
            case Group::SwingOnSteeperChange:
                EXPECT_TRUE(!periodic || right) << where;
                break;
            case Group::BelowBand:
            case Group::AboveBand:
            case Group::ShapeAboveBand:
                // A shallow swing whose period lies within its bounds of the band's edge may be taken at the
                // edge: the scatter blurs its period by about the distance.
                if (family.depth <= 2 && std::abs(family.period - Edge(s, family.period)) <= periodBound)
                    EXPECT_TRUE(!periodic || right) << where;
                else
                    EXPECT_FALSE(periodic) << where;
                break;
            case Group::TwoSwings:
            case Group::ShapeBeyondEdge:
            case Group::ShapeOfTwo:
                EXPECT_FALSE(periodic) << where;
                break;
            case Group::SeveralSwings:
            case Group::PartSwing:
            case Group::SwingsOnDecay:
            case Group::Switching:
                // Counted over the seeds below.
                if (!right && group != Group::Switching)
                    misses += where + "\n";
                if (periodic && group == Group::Switching)
                    misses += where + "\n";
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
            case Group::Rise:
                // A slow change is a trend, or too small to tell from the scatter.
                EXPECT_TRUE(StartsWith(outcome.result, "Non-linear trend: ") ||
                            StartsWith(outcome.result, "Linear trend: ") ||
                            StartsWith(outcome.result, "No trend: "))
                    << where;
                break;
            }
            constexpr const char* kCurved = "Non-linear trend: up to ";
            if (family.figure && StartsWith(outcome.result, kCurved)) {
                const double figure = std::stod(outcome.result.substr(std::string(kCurved).size()));
                const bool near = figure >= nearest - (0.15 * nearest + 0.2) &&
                                  figure <= farthest + (0.15 * farthest + 0.2);
                ++f.figures;
                f.figuresRight += near;
                if (!near)
                    figureMisses += where + " (the rate lies " + Fixed(nearest) + "-" + Fixed(farthest) +
                                    " % off its line)\n";
                figuresMissed += !near;
            }
            // The errors text: the periods not tested; rate notes only where the rate leaves the limits.
            const TrendParameters p = s.Parameters();
            if (family.rate(s.Duration(), phase) >= p.lMinCountingRate)
                EXPECT_EQ(outcome.errors, s.errors) << where;
            else
                EXPECT_TRUE(outcome.errors == s.errors ||
                            (outcome.errors.find(" below min rate") != std::string::npos &&
                             outcome.errors.ends_with(s.errors)))
                    << where;
        }
        EXPECT_LE(figuresMissed, int(seeds.size()) / 10) << figureMisses;
        if (group == Group::SwingTurnsChange || group == Group::SeveralSwings || group == Group::PartSwing) {
            EXPECT_GE(found, int(seeds.size()) - 1)
                << family.name << ": found right on " << found << " seeds\n" << misses;
        }
        if (group == Group::SwingsOnDecay) {
            EXPECT_GE(found, int(seeds.size()) - 2)
                << family.name << ": found right on " << found << " seeds\n" << misses;
        }
        // Random switching is called periodic in at most one series in ten.
        if (group == Group::Switching) {
            EXPECT_LE(10 * periodics, int(seeds.size())) << family.name << ": periodic in " << periodics
                                                           << " of " << seeds.size() << "\n" << misses;
        }
    }
    for (const auto& [group, f] : figures) {
        std::printf("%s, %s: %d series, %d periodic, %d right, %d of %d figures right", s.name,
                    GroupName(group), f.series, f.periodic, f.right, f.figuresRight, f.figures);
        if (group == Group::SeveralSwings)
            std::printf(", %d named at none of their swings", f.strange);
        std::printf("\n");
    }
    // At most one series in fifty of several swings is named at a period and depth none of its swings has.
    if (const auto several = figures.find(Group::SeveralSwings); several != figures.end()) {
        EXPECT_LE(50 * several->second.strange, several->second.series)
            << several->second.strange << " of " << several->second.series
            << " named at none of their swings";
    }
}

// The same, the families' rows printed first.
void StudyWithRows(const Arrangement& s, const std::vector<Family>& families, std::span<const uint64_t> seeds) {
    PrintRows(s, families);
    Study(s, families, seeds);
}

class TrendFamilies : public testing::TestWithParam<Arrangement> {};

TEST_P(TrendFamilies, NamePeriodsOnlyWhereTheSeriesHoldsThem) {
    Study(GetParam(), Families(GetParam()), kSeeds);
}

TEST_P(TrendFamilies, NameTheRepeatOfAShapeAndASwingOnAChange) {
    Study(GetParam(), MoreFamilies(GetParam()), kMoreSeeds);
}

TEST_P(TrendFamilies, NameTheDeepestOfSeveralSwingsAtItsPeriod) {
    StudyWithRows(GetParam(), SeveralSwings(GetParam()), kSeveralSeeds);
}

TEST_P(TrendFamilies, NameNoShapeRepeatingJustBeyondTheTestedPeriods) {
    StudyWithRows(GetParam(), BeyondTheEdge(GetParam()), kEdgeSeeds);
}

TEST_P(TrendFamilies, CallNoBrightDecayPeriodic) {
    StudyWithRows(GetParam(), BrightDecays(GetParam()), kDecaySeeds);
}

TEST_P(TrendFamilies, NameTheBandSwingBesideASlowerSwingNearAFractionOrTwiceItsFrequency) {
    StudyWithRows(GetParam(), BesideSlowerSwings(GetParam()), kBesideSeeds);
}

TEST_P(TrendFamilies, NameASwingInPartOfTheSeriesAtItsPeriodAndAverageDepth) {
    StudyWithRows(GetParam(), SwingsInPart(GetParam()), kBesideSeeds);
}

TEST_P(TrendFamilies, NameTheDeeperOfTwoSwingsOnADecay) {
    StudyWithRows(GetParam(), SwingsOnADecay(GetParam()), kBesideSeeds);
}

TEST_P(TrendFamilies, CallRandomSwitchingPeriodicInAtMostOneSeriesInTen) {
    Study(GetParam(), RandomSwitching(GetParam()), kSwitchingSeeds);
}

INSTANTIATE_TEST_SUITE_P(SetUps, TrendFamilies, testing::ValuesIn(kArrangements),
                         [](const testing::TestParamInfo<Arrangement>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
