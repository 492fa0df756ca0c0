#include "platform/trend99/ChangeFit.h"
#include "platform/trend99/Interval.h"
#include "platform/trend99/Shapes.h"
#include "platform/trend99/SineFits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace trend99::detail {
namespace {

// The longest swing looked for, in cycles per interval: a shorter piece of a sine has at most one turn, which
// the slow changes follow anyway.
constexpr double kLongestSwing = 0.5;
// The lowest frequency of a swing found after the first, in cycles per interval: a shorter piece of a sine
// is the slow change's, which the line beside it takes in part, and its depth runs away.
constexpr double kLowestSecond = 0.75;
constexpr double kEdgeErrors = 3; // of its frequency a swing may lie beyond the tested periods, at their edge
// In cycles per interval: two fits this close lie on one peak, and a swing climbs this far from where found.
constexpr double kSamePeak = 0.5;
// Swings nearer than this, in cycles per interval, are not told apart: each and the line pull the other in.
constexpr double kResolved = 0.9;
constexpr size_t kMostSwings = 3;  // beside a model's slow change
constexpr size_t kMostLevels = 64; // changes of a slow change of random levels
constexpr size_t kFractions = 2;   // of a swing's frequency, that the spectrum puts forward as fundamentals
// How near the swing, in Fourier spacings, a folded fraction's harmonic lies: the tested frequencies' own
// step. A fold is free between its repeats, and placed farther off it follows the scatter.
constexpr double kNear = 1 / kOversampling;
constexpr size_t kHarmonics = 8; // a shape is fitted with: enough for a square wave, sawtooth or short pulse
constexpr int kLooks = 8;        // points looked at across a fundamental's range before it is climbed
constexpr size_t kBins = 20;     // of phase a folded shape has: enough for a pulse of a tenth of the cycle
// The fewest cycles an interval holds of a folded shape, and of one that is named.
constexpr double kFoldCycles = 1.1, kNamedFoldCycles = 2;
constexpr double kFoldFine = 0.05; // in cycles per interval: how far a fold is climbed again once placed
// The most rounds of swings climbed in turn, and how little (cycles per interval) settled ones move. A pair
// on the change stops sooner: by the third round its slow swing only drifts along the change's parabola.
constexpr int kTurns = 8, kPairTurns = 3;
constexpr double kSettled = 0.01;
// Paid beyond a model's degrees of freedom for a place looked for among many (a step, a fold's offset).
constexpr double kPlaced = 1;
// A fundamental less than this share of the depth of the harmonic it would take is a swing of its own.
constexpr double kShallowFundamental = 0.5;
// Spacings either side of a swing its spectrum's level is read in, and those left out about each fit.
constexpr double kLevelReach = 8, kLevelGap = 1;
// Two swings found this near, in Fourier spacings, may be one swing whose depth changes within the interval
// (one that starts or stops): fitted as two sines, they lie on either side of its peak.
constexpr double kBeat = 1.5;

// The interval as the periodic test reads it, and the scale every fit is judged on.
struct Reading {
    Reading(const Series& s, const Grid& g, double spectrumStep)
        : x(s.x), residuals(s.residuals), grid(g), mean(s.mean), nn(double(s.x.size())), lineRss(s.lineRss),
          floor(1e-6 * s.mean), step(spectrumStep), count(std::log(double(g.count))), line(s.x),
          running(s.residuals) {}
    std::span<const double> x, residuals;
    const Grid& grid;
    double mean, nn, lineRss;
    double floor;      // the least variance: a perfectly straight series stays finite
    double step;       // of the spectrum the fits start from, in cycles per channel
    double count;      // the logarithm of the number of tested frequencies
    LineAndSines line; // the line alone, which every fit beside it starts from
    Running running;   // of the residuals, which shapes are folded from
    // Each sine's products with x, kept for the refits of models with one more or one less; copied out.
    mutable std::unordered_map<double, std::array<double, 2>> products = {};
    // The line and sines of the given frequencies.
    LineAndSines With(std::span<const double> frequencies) const {
        LineAndSines fit = line;
        for (const double f : frequencies) {
            const auto known = products.find(f);
            fit.Add(f, known != products.end() ? known->second
                                               : products.emplace(f, line.Products(f)).first->second);
        }
        return fit;
    }
    double Rss(std::span<const double> frequencies) const { return With(frequencies).Rss(); }
    double Variance(double rss, double dof) const { return std::max(rss / std::max(1.0, nn - dof), floor); }
    // The standard error of a sine's frequency (Cramer-Rao, in white scatter).
    double Spread(double amplitude, double variance) const {
        amplitude = std::max(amplitude, 1e-9 * mean);
        return std::sqrt(24 * variance / (amplitude * amplitude * nn * (nn * nn - 1))) /
               (2 * std::numbers::pi);
    }
    // A swing within kEdgeErrors standard errors of its frequency beyond an edge is at that edge; a shape's
    // fundamental also within the tested step beyond the short edge, where its harmonics can stand for none.
    bool Tested(double f, double spread, bool shape = false) const {
        const double margin = kEdgeErrors * spread;
        return f >= grid.first - margin && f <= grid.last + std::max(margin, shape ? kNear / nn : 0.0);
    }
    // Whether depth `a0` is less than half `ah` beyond kEdgeErrors standard errors: a swing of its own.
    bool Shallower(double a0, double ah, double variance) const {
        const double error = std::sqrt(2 * variance / nn * (1 + kShallowFundamental * kShallowFundamental));
        return kShallowFundamental * ah - a0 > kEdgeErrors * error;
    }
    // Whether `hi` is h times `lo` within kEdgeErrors standard errors of the difference or kNear spacings.
    bool Multiple(double hi, double hiSpread, double lo, double loSpread, double h) const {
        return std::abs(hi - h * lo) <=
               std::max(kEdgeErrors * std::hypot(hiSpread, h * loSpread), kNear / nn);
    }
};

// A shape repeating with one frequency: harmonics beside the line, or the counts folded into bins of phase.
struct Shape {
    SineFit fundamental; // as the shape names it: frequency and depth
    bool folded = false; // folded into bins, or into two levels where `bins` is 0
    size_t bins = 0;
    std::vector<double> harmonics; // the frequencies fitted, the fundamental first
    bool atPeak = false;           // named at the peak it was put forward for, not where its harmonics put it
};

// A whole model: a slow change (the line, or the change with one step), swings beside it, perhaps a shape.
struct Model {
    std::vector<SineFit> swings = {}; // as fitted in the model
    std::optional<Shape> shape = {};
    std::optional<size_t> step = {}; // the channel the change's step comes at; none: the line
    double rss = INFINITY, dof = 0;
    std::vector<double> rate = {}; // on a change, that the swings swing with (relative to the mean)
    double Cost(double price) const { return rss + price * dof; }
};

std::vector<double> Frequencies(std::span<const SineFit> sines) {
    std::vector<double> f(sines.size());
    std::transform(sines.begin(), sines.end(), f.begin(), [](const SineFit& s) { return s.frequency; });
    return f;
}

// The harmonics of `f0` up to the one nearest `f` (where `f` is 0, its own first kHarmonics): at most
// kHarmonics, the last moved to the one nearest f; none at or above two channels a cycle.
std::vector<double> Harmonics(double f0, double f) {
    const double nearest = f > 0 ? std::max(1.0, std::round(f / f0)) : double(kHarmonics);
    std::vector<double> shape;
    for (double h = 1; h <= std::min(nearest, double(kHarmonics)) && h * f0 < 0.5; ++h)
        shape.push_back(h * f0);
    if (nearest > double(kHarmonics) && nearest * f0 < 0.5)
        shape.back() = nearest * f0;
    return shape;
}

// `x` less a sine swinging with `rate` (steadily where it is empty).
std::vector<double> Less(std::span<const double> x, const SineFit& sine, std::span<const double> rate = {}) {
    std::vector<double> y(x.size());
    SineValues(sine, y);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = x[i] - (rate.empty() ? 1.0 : rate[i]) * y[i];
    return y;
}

// The line and sines fitted to `x`, as a model, and what they leave in `left` where it is given.
Model LineModel(const Reading& r, std::span<const double> frequencies, std::span<double> left = {}) {
    LineAndSines::Fitted fitted = r.With(frequencies).Fit();
    if (!left.empty()) {
        // What the sines leave less its own line: the joint fit's line.
        const double nn = double(left.size()), centre = (nn - 1) / 2;
        std::vector<double> y(r.x.begin(), r.x.end());
        for (const SineFit& s : fitted.sines)
            y = Less(y, s);
        double level = 0, slope = 0;
        for (size_t i = 0; i < y.size(); ++i) {
            level += y[i];
            slope += (double(i) - centre) * y[i];
        }
        level /= nn;
        slope /= nn * (nn * nn - 1) / 12;
        for (size_t i = 0; i < y.size(); ++i)
            left[i] = y[i] - (level + slope * (double(i) - centre));
    }
    return {.swings = std::move(fitted.sines), .rss = fitted.rss, .dof = 2 + 3 * double(frequencies.size())};
}

// The strongest peak of `y`'s spectrum in [lo, hi], at least kResolved Fourier spacings from each of `taken`.
double StrongestBeside(Spectrum& spectrum, std::span<const double> y, std::span<const double> taken,
                       double lo, double hi, double nn) {
    std::vector<double> powers;
    spectrum.Powers(y, powers);
    double strongest = lo, most = -1;
    const size_t last = std::min(powers.size() - 1, size_t(std::floor(hi / spectrum.Step())));
    for (size_t k = size_t(std::ceil(lo / spectrum.Step())); k <= last; ++k) {
        const double f = double(k) * spectrum.Step();
        if (powers[k] > most && std::none_of(taken.begin(), taken.end(),
                                             [&](double t) { return std::abs(f - t) < kResolved / nn; })) {
            most = powers[k];
            strongest = f;
        }
    }
    return strongest;
}

// The least of `leaves` by Nelder and Mead's simplex, from `start` and steps of `size`, to an eighth of it.
std::vector<double> Simplex(const std::vector<double>& start, double size,
                            const std::function<double(const std::vector<double>&)>& leaves) {
    const size_t d = start.size();
    std::vector<std::vector<double>> points(d + 1, start);
    for (size_t k = 0; k < d; ++k)
        points[k + 1][k] += size;
    std::vector<double> values(d + 1);
    std::transform(points.begin(), points.end(), values.begin(), leaves);
    const auto along = [&](const std::vector<double>& centre, const std::vector<double>& from, double t) {
        std::vector<double> p(d);
        std::transform(centre.begin(), centre.end(), from.begin(), p.begin(),
                       [t](double c, double f) { return c + t * (f - c); });
        return p;
    };
    for (int move = 0; move < 60 * int(d); ++move) {
        std::vector<size_t> order(d + 1);
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
        const size_t best = order[0], worst = order[d], second = order[d - 1];
        double span = 0;
        for (const std::vector<double>& p : points)
            for (size_t j = 0; j < d; ++j)
                span = std::max(span, std::abs(p[j] - points[best][j]));
        if (span < size / 8)
            break;
        std::vector<double> centre(d, 0.0);
        for (size_t k = 0; k <= d; ++k)
            for (size_t j = 0; j < d && k != worst; ++j)
                centre[j] += points[k][j] / double(d);
        std::vector<double> trial = along(centre, points[worst], -1);
        double value = leaves(trial);
        if (value < values[best]) {
            std::vector<double> expanded = along(centre, points[worst], -2);
            if (const double e = leaves(expanded); e < value)
                trial = std::move(expanded), value = e;
        } else if (!(value < values[second])) {
            trial = along(centre, points[worst], 0.5);
            if (value = leaves(trial); !(value < values[worst])) {
                for (size_t k = 0; k <= d; ++k)
                    if (k != best)
                        values[k] = leaves(points[k] = along(points[best], points[k], 0.5));
                continue;
            }
        }
        points[worst] = std::move(trial);
        values[worst] = value;
    }
    return points[size_t(std::min_element(values.begin(), values.end()) - values.begin())];
}

// Whether `here` is within `within` of one of `reached`, where a search goes on as from there; else added.
bool Reached(std::vector<std::vector<double>>& reached, std::vector<double> here, double within) {
    if (std::any_of(reached.begin(), reached.end(), [&](const std::vector<double>& e) {
            return std::equal(e.begin(), e.end(), here.begin(), here.end(),
                              [&](double a, double b) { return std::abs(a - b) < within; });
        }))
        return true;
    reached.push_back(std::move(here));
    return false;
}

// Swings climbed in turn until they stay, in the least squares of the line and all: each first from the
// strongest peak of what the others leave in its room, then on from where it got (each pulls the others'
// peaks, and one climbed from a pulled peak can settle on its flank).
void FindInTurn(const Reading& r, Spectrum& spectrum, std::vector<double>& f,
                std::span<const std::pair<double, double>> room) {
    std::vector<double> left(r.x.size()), others;
    for (int round = 0; round < kTurns; ++round) {
        bool settled = round > 0;
        for (size_t k = 0; k < f.size(); ++k) {
            others = f;
            others.erase(others.begin() + ptrdiff_t(k));
            double lo = room[k].first, hi = room[k].second, start = std::clamp(f[k], lo, hi);
            if (round == 0 && k + 1 < f.size()) { // the last was found so, beside the others
                LineModel(r, others, left);
                start = StrongestBeside(spectrum, left, others, lo, hi, r.nn);
            }
            const LineAndSines beside = r.With(others);
            for (const double g : others)
                if (g < start)
                    lo = std::max(lo, g + kResolved / r.nn);
                else
                    hi = std::min(hi, g - kResolved / r.nn);
            if (!(lo <= start && start <= hi))
                continue;
            const double was = f[k];
            f[k] = ClimbLeast(start, r.step, lo, hi, [&](double g) { return beside.Rss(g); }).frequency;
            settled = settled && std::abs(f[k] - was) < kSettled / r.nn;
        }
        if (settled)
            break;
    }
    // Swings that pull each other strongly creep along their joint ridge: a simplex moves them all at once.
    f = Simplex(f, kSettled / r.nn * 10, [&](const std::vector<double>& g) -> double {
        for (size_t k = 0; k < g.size(); ++k) {
            if (g[k] < room[k].first || g[k] > room[k].second)
                return INFINITY;
            for (size_t j = 0; j < k; ++j)
                if (std::abs(g[k] - g[j]) < kResolved / r.nn)
                    return INFINITY;
        }
        return r.Rss(g);
    });
}

// Swings beside the line after `first` (climbed within [lo, hi]): each next the strongest peak of what those
// found leave while it stands beyond the scatter, all climbed in turn again; a model for each count. Swings
// that settle where another start's did (`reached`) go on as those did.
std::vector<Model> SwingsBesideLine(const Reading& r, Spectrum& spectrum, const SineFit& first, double lo,
                                    double hi, std::vector<std::vector<double>>& reached) {
    std::vector<Model> models = {{.swings = {first}, .rss = r.lineRss - first.explained, .dof = 5}};
    std::vector<double> found = {first.frequency}, left(r.x.size());
    std::vector<std::pair<double, double>> room = {{lo, hi}};
    const double searched = std::log((0.5 - kLowestSecond / r.nn) * r.nn * kOversampling);
    while (found.size() < kMostSwings) {
        const double noise = 2 * std::max(r.Variance(models.back().rss, models.back().dof), r.mean) *
                             (found.size() == 1 ? r.count : searched);
        LineModel(r, found, left);
        const double next = StrongestBeside(spectrum, left, found, kLowestSecond / r.nn, 0.5, r.nn);
        if (FitSine(left, next).explained <= noise)
            break;
        found.push_back(next);
        room.emplace_back(kLowestSecond / r.nn, 0.5);
        FindInTurn(r, spectrum, found, room);
        std::vector<double> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        if (Reached(reached, std::move(sorted), kSettled / r.nn))
            break;
        models.push_back(LineModel(r, found));
    }
    return models;
}

// Where two swings lie within kBeat spacings, the deeper as one whose depth changes at one moment, climbed
// between them beside the others: named at its period with its depth averaged over the interval.
std::optional<Model> ChangingSwing(const Reading& r, const Model& m) {
    for (size_t a = 0; a < m.swings.size(); ++a)
        for (size_t b = 0; b < m.swings.size(); ++b) {
            const SineFit &deeper = m.swings[a], &other = m.swings[b];
            if (a == b || std::abs(deeper.frequency - other.frequency) >= kBeat / r.nn ||
                deeper.Amplitude() < other.Amplitude())
                continue;
            std::vector<double> y(r.x.begin(), r.x.end());
            std::vector<SineFit> others;
            for (size_t k = 0; k < m.swings.size(); ++k)
                if (k != a && k != b) {
                    others.push_back(m.swings[k]);
                    y = Less(y, m.swings[k]);
                }
            const double lo = std::min(deeper.frequency, other.frequency) - kSamePeak / r.nn;
            const double hi = std::max(deeper.frequency, other.frequency) + kSamePeak / r.nn;
            const SineFit at =
                ClimbLeast(deeper.frequency, r.step, std::max(kLongestSwing / r.nn, lo), std::min(0.5, hi),
                           [&](double g) { return FitSwingThatChanges(y, g).rss; });
            const auto fitted = FitSwingThatChanges(y, at.frequency);
            // One whose depth changes by less than half is a steady swing, or two swings the moment parts.
            const double before = fitted.before.Amplitude(), after = fitted.after.Amplitude();
            if (std::min(before, after) > kShallowFundamental * std::max(before, after))
                continue;
            // The swing on average: its two depths, each for its share of the interval.
            const SineFit& early = fitted.before;
            const double scale =
                (fitted.share * before + (1 - fitted.share) * after) / std::max(before, 1e-300);
            const double dof = 8 + 3 * double(others.size());
            others.insert(others.begin(),
                          {early.frequency, early.explained, early.cosine * scale, early.sine * scale});
            return Model{.swings = std::move(others), .rss = fitted.rss, .dof = dof};
        }
    return std::nullopt;
}

// Two swings on the change from a swing and its step at `at`: the second `given`, or the strongest peak of
// what they leave above `noise`; both climbed in turn, the step placed anew. Both lie among the tested
// periods: the change takes part of a slower swing, pulling it off a whole fraction of the other.
std::optional<Model> PairOnChange(const Reading& r, Spectrum& spectrum, size_t at, const SineFit& start,
                                  double given, double noise, double variance,
                                  std::vector<std::vector<double>>& reached) {
    const double g0 = start.frequency, lowest = kLowestSecond / r.nn;
    std::vector<double> rate = ChangeRate(r.x, r.mean, at), left(r.x.size());
    ChangeAndSinesLeave(Less(r.x, start, rate), at, {}, left);
    SineFit own = start, other;
    other.frequency =
        given > 0 ? given : StrongestBeside(spectrum, left, std::span(&g0, 1), lowest, 0.5, r.nn);
    if (FitSine(left, other.frequency).explained <= noise)
        return std::nullopt;
    for (int round = 0; round < kPairTurns; ++round) {
        const double reach = round == 0 ? r.step : r.step / 4;
        const double was[] = {own.frequency, other.frequency};
        const ChangeFit second =
            ClimbBesideChange(Less(r.x, own, rate), at, other.frequency, reach, lowest, 0.5, rate, false);
        const ChangeFit first = ClimbBesideChange(Less(r.x, second.sine, rate), at, own.frequency, reach,
                                                  std::max(lowest, g0 - kSamePeak / r.nn),
                                                  std::min(0.5, g0 + kSamePeak / r.nn), rate);
        own = first.sine;
        other = second.sine;
        // Settled only where the step stays too: both were climbed beside it.
        const bool stays = first.step == at;
        at = first.step;
        if (!stays)
            rate = ChangeRate(r.x, r.mean, at);
        // A start whose first round ends where an earlier start's did goes on as that one did.
        if (round == 0 && Reached(reached, {double(at), own.frequency, other.frequency}, kSettled / r.nn))
            return std::nullopt;
        if (round > 0 && stays && std::abs(own.frequency - was[0]) < kSettled / r.nn &&
            std::abs(other.frequency - was[1]) < kSettled / r.nn)
            break;
    }
    if (std::abs(own.frequency - other.frequency) < kResolved / r.nn ||
        !r.Tested(own.frequency, r.Spread(own.Amplitude(), variance)) ||
        !r.Tested(other.frequency, r.Spread(other.Amplitude(), variance)))
        return std::nullopt;
    const double both[] = {own.frequency, other.frequency};
    return Model{.swings = ChangeAndSinesLeave(r.x, at, both, left, rate),
                 .step = at,
                 .rss = FitChangeAndSines(r.x, at, both, rate),
                 .dof = kChangeFitDegrees + kPlaced + 3,
                 .rate = rate};
}

// Swings on the one-time change where it pays beside the line: one from `start` and one from the strongest
// peak of what the change leaves; and a pair, from the cheapest one and from the line's pair with the step
// placed beside both (placed with one swing, or alone, a step can take the other's long cycle).
std::vector<Model> SwingsOnChange(const Reading& r, Spectrum& spectrum, double start, const Change& alone,
                                  const std::optional<Model>& linePair, double scatterPrice) {
    std::vector<Model> models;
    if (!(alone.rss + scatterPrice * 5 < r.lineRss + scatterPrice * 2))
        return models;
    std::vector<double> left(r.x.size());
    ChangeAndSinesLeave(r.x, alone.step, {}, left);
    const std::vector<double> all = {start,
                                     StrongestBeside(spectrum, left, {}, r.grid.first, r.grid.last, r.nn)};
    // The change pays beside a swing where the swing fitted with it costs less than beside the line.
    const auto pays = [&](double f) {
        return FitChangeAndSines(r.x, alone.step, std::span(&f, 1)) + scatterPrice * kChangeFitDegrees <
               r.lineRss - FitSine(r.residuals, f).explained + scatterPrice * 5;
    };
    if (std::none_of(all.begin(), all.end(), pays))
        return models;
    // The swing climbs half a Fourier spacing beyond the tested periods, as a start among them does: held at
    // their edge, a sine on the change that a shape beyond it leaves would be named there.
    const double lo = std::max(kLongestSwing / r.nn, r.grid.first - 0.5 / r.nn);
    const double hi = std::min(0.5, r.grid.last + 0.5 / r.nn);
    for (const double from : all) {
        const ChangeFit joint = FitChangeAndSine(r.x, r.mean, from, r.step, lo, hi);
        models.push_back({.swings = {joint.sine},
                          .step = joint.step,
                          .rss = joint.rss,
                          .dof = kChangeFitDegrees + kPlaced,
                          .rate = ChangeRate(r.x, r.mean, joint.step)});
    }
    const Model one = *std::min_element(models.begin(), models.end(),
                                        [](const Model& a, const Model& b) { return a.rss < b.rss; });
    const double variance = r.Variance(one.rss, one.dof);
    const double noise = 2 * std::max(variance, r.mean) * r.count;
    std::vector<std::vector<double>> reached;
    std::optional<Model> pair =
        PairOnChange(r, spectrum, *one.step, one.swings[0], 0, noise, variance, reached);
    if (linePair) {
        const SineFit &first = linePair->swings[0], &second = linePair->swings[1];
        const size_t at = PlaceStep(Less(r.x, second), first.frequency);
        if (std::optional<Model> p =
                PairOnChange(r, spectrum, at, first, second.frequency, noise, variance, reached);
            p && (!pair || p->rss < pair->rss))
            pair = std::move(p);
    }
    if (pair)
        models.push_back(std::move(*pair));
    return models;
}

// Climbed from the best of `looks` points in [lo, hi] to the least of `leaves`, as less than none explained.
SineFit Place(double lo, double hi, const std::function<double(double)>& leaves, int looks = kLooks) {
    double start = lo, least = leaves(lo);
    for (int i = 1; i <= looks; ++i)
        if (const double g = lo + (hi - lo) * i / looks, v = leaves(g); v < least) {
            least = v;
            start = g;
        }
    return ClimbLeast(start, (hi - lo) / looks, lo, hi,
                      [&](double g) { return g == start ? least : leaves(g); });
}

// The shapes of a fundamental in [lo, hi] whose harmonics reach `f` (its own where 0): the line and harmonics
// placed by the fundamental and the one nearest f (the second for its own); the counts folded in [foldLo,
// foldHi], looked at every half bin where `fine` (a fold fits where its repeats meet the shape's in a bin).
std::array<Model, 3> ShapesOf(const Reading& r, double f, double lo, double hi, double foldLo, double foldHi,
                              bool fine) {
    const double f0 = (lo + hi) / 2, nearest = f > 0 ? std::max(1.0, std::round(f / f0)) : 2.0;
    const size_t placing = nearest > 1 && nearest * hi < 0.5 ? 2 : 1;
    const double harmonic = Place(lo, hi, [&](double g) {
                                const double fitted[] = {g, nearest * g};
                                return r.Rss(std::span(fitted, placing));
                            }).frequency;
    const std::vector<double> harmonics = Harmonics(harmonic, f);
    const Model line = LineModel(r, harmonics);
    const Model shaped{
        {}, Shape{line.swings[0], false, 0, harmonics}, {}, line.rss, 3 + 2 * double(harmonics.size())};
    // A fold repeats only where the interval holds more than a cycle.
    foldLo = std::max(foldLo, kFoldCycles / r.nn);
    foldHi = std::max(foldHi, foldLo);
    const int looks =
        fine ? std::max(kLooks, int(std::ceil((foldHi - foldLo) * r.nn * 2 * double(kBins)))) : kLooks;
    // A fold of `g` has kBins bins, or one a channel where a cycle is shorter.
    const auto binsOf = [](double g) { return std::clamp<size_t>(size_t(1 / g), 2, kBins); };
    // Placed among the range, or where the peak itself puts it (the middle of the range) or the harmonics
    // do: a fold's leavings are jagged across the range, and a few looks can miss its dip.
    const auto folds = [&](double g) { return Fold(r.running, g, binsOf(g)); };
    const SineFit first = Place(foldLo, foldHi, folds, looks);
    double placed = first.frequency, least = -first.explained;
    for (const double start : {(foldLo + foldHi) / 2, harmonic})
        if (const double g = std::clamp(start, foldLo, foldHi), v = folds(g); v < least) {
            placed = g;
            least = v;
        }
    const size_t bins = binsOf(placed);
    // A fold's edges smear a hundredth of a cycle an interval off: it and two levels climb again finely.
    const auto closer = [&](double around, const std::function<double(double)>& leaves) {
        return Place(std::max(foldLo, around - kFoldFine / r.nn), std::min(foldHi, around + kFoldFine / r.nn),
                     leaves);
    };
    const double at = closer(placed, [&](double g) { return Fold(r.running, g, bins); }).frequency;
    // Two levels, one for an arc of the phase: the shape of a pulse train or a square wave in its fewest
    // terms, so that one held only twice costs less than levels that change at each edge.
    const SineFit level = closer(at, [&](double g) { return TwoLevelsRss(r.residuals, r.running, g); });
    const auto fold = [&](double g, size_t b, double rss, double dof) {
        return Model{{}, Shape{FitSine(r.residuals, g), true, b, Harmonics(g, 0)}, {}, rss, dof};
    };
    return {shaped, fold(at, bins, Fold(r.running, at, bins, true), 3 + kPlaced + double(bins)),
            fold(level.frequency, 0, -level.explained, 3 + 3 * kPlaced)};
}

// A shape made of the swings found: its fundamental climbed again from each on a harmonic (the h-th at 1/h of
// it: a swing and a peak pull each other off it), one on none kept beside it where it stands. None where the
// fundamental does not stand beside the rest, or is an unrelated swing (Shallower than an in-band harmonic).
std::optional<Model> MadeOfSwings(const Reading& r, const Model& shape, std::span<const SineFit> found,
                                  double threshold) {
    const Shape& s = *shape.shape;
    double f0 = s.fundamental.frequency;
    std::vector<double> harmonics = s.folded ? Harmonics(f0, 0) : s.harmonics;
    const double count = double(harmonics.size());
    std::vector<double> loose, starts = {f0};
    const double v = r.Variance(shape.rss, shape.dof), spread0 = r.Spread(s.fundamental.Amplitude(), v);
    for (const SineFit& swing : found) {
        const double at = swing.frequency, h = std::max(1.0, std::round(at / f0));
        const double near = h == 1 ? kSamePeak / r.nn : 0;
        if (h > count || (std::abs(at - h * f0) >= near &&
                          !r.Multiple(at, r.Spread(swing.Amplitude(), v), f0, spread0, h))) {
            // A swing nearer a harmonic than the interval resolves is that harmonic's.
            if (h > count || std::abs(at - h * f0) >= kResolved / r.nn)
                loose.push_back(at);
            continue;
        }
        // A start within a step of the climb of another climbs to the same top.
        if (std::none_of(starts.begin(), starts.end(),
                         [&](double g) { return std::abs(g - at / h) < r.step / count; }))
            starts.push_back(at / h);
    }
    const auto multiples = [&](double g) {
        std::vector<double> m(harmonics.size());
        for (size_t h = 0; h < m.size(); ++h)
            m[h] = double(h + 1) * g;
        return m;
    };
    if (!s.folded) {
        double least = INFINITY;
        for (const double start : starts) {
            const SineFit climbed = ClimbLeast(
                start, r.step / count, std::max(kLongestSwing / r.nn, start - kSamePeak / (count * r.nn)),
                start + kSamePeak / (count * r.nn), [&](double g) {
                    const std::vector<double> m = multiples(g);
                    return m.back() < 0.5 ? r.Rss(m) : INFINITY;
                });
            if (-climbed.explained < least) {
                least = -climbed.explained;
                f0 = climbed.frequency;
            }
        }
        harmonics = multiples(f0);
    }
    // The gain of the last of `frequencies` beside the others and the line.
    const auto stands = [&](std::vector<double> frequencies) {
        const double with = r.Rss(frequencies);
        frequencies.pop_back();
        const double without = r.Rss(frequencies);
        const double beside = r.Variance(with, 3 + 2 * double(frequencies.size()));
        return r.count - (without - with) / (2 * beside) < threshold;
    };
    std::vector<double> fitted = harmonics;
    for (const double at : loose) {
        fitted.push_back(at);
        if (!stands(fitted))
            fitted.pop_back();
    }
    std::vector<double> others(fitted.begin() + 1, fitted.end());
    others.push_back(f0);
    if (!stands(others))
        return std::nullopt;
    // As the shape fits them, a fundamental much shallower than an in-band harmonic is none of it.
    const Model all = LineModel(r, fitted);
    for (size_t h = 1; h < harmonics.size(); ++h)
        if (r.Tested(all.swings[h].frequency, 0) &&
            r.Shallower(all.swings[0].Amplitude(), all.swings[h].Amplitude(), r.Variance(all.rss, all.dof)))
            return std::nullopt;
    Model made = shape;
    if (!s.folded) {
        made.rss = all.rss;
        made.dof = 3 + 2 * count + 3 * double(fitted.size() - harmonics.size());
        made.shape->harmonics = harmonics;
        made.shape->fundamental = {s.atPeak ? s.fundamental.frequency : f0, s.fundamental.explained,
                                   all.swings[0].cosine, all.swings[0].sine};
        made.swings.assign(all.swings.begin() + ptrdiff_t(harmonics.size()), all.swings.end());
    }
    return made;
}

// The shapes put forward: a peak's own where its 2nd or 3rd harmonic stands, placed within a spacing (the
// line and harmonics pull a peak held few times), named at the peak where tested; and at the two fractions of
// each named swing the spectrum ranks highest, unless a tested one's peak holds a swing not its fundamental.
std::vector<Model> ShapesPutForward(const Reading& r, const Spectrum& spectrum,
                                    const std::vector<double>& powers, std::span<const SineFit> peaks,
                                    std::span<const double> swings, std::span<const SineFit> found,
                                    double threshold) {
    std::vector<Model> shapes;
    const double low = kLongestSwing / r.nn, noise = 2 * r.mean * r.count;
    std::vector<double> left(r.x.size());
    for (const SineFit& peak : peaks) {
        const double f = peak.frequency;
        if (2 * f >= 0.5 || peak.explained <= noise)
            continue;
        left = Less(r.residuals, peak);
        if (FitSine(left, 2 * f).explained <= noise &&
            !(3 * f < 0.5 && FitSine(left, 3 * f).explained > noise))
            continue;
        const bool tested = r.Tested(f, 0);
        for (Model shape :
             ShapesOf(r, 0, std::max(low, f - 1 / r.nn), f + 1 / r.nn, f - 1 / r.nn, f + 1 / r.nn, !tested)) {
            SineFit& f0 = shape.shape->fundamental;
            if (tested && !shape.shape->folded &&
                f0.frequency >=
                    r.grid.first - kEdgeErrors * r.Spread(f0.Amplitude(), r.Variance(shape.rss, shape.dof))) {
                f0.frequency = f;
                shape.shape->atPeak = true;
            }
            shapes.push_back(std::move(shape));
        }
    }
    for (const double swing : swings) {
        LineModel(r, std::span(&swing, 1), left);
        std::vector<std::pair<double, int>> fractions; // power, divisor
        for (int k = 2; swing / k >= low; ++k)
            fractions.emplace_back(spectrum.Power(powers, swing / k), k);
        const size_t ranked = std::min(kFractions, fractions.size());
        std::partial_sort(fractions.begin(), fractions.begin() + ptrdiff_t(ranked), fractions.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        fractions.resize(ranked);
        for (const auto& fraction : fractions) {
            const int k = fraction.second;
            const double f0 = swing / k;
            // A fraction whose peak holds less than half the gain a fundamental needs to stand is none.
            if (FitSine(left, f0).explained <= r.mean * (r.count - threshold) ||
                std::any_of(found.begin(), found.end(), [&](const SineFit& s) {
                    return f0 >= r.grid.first && std::abs(s.frequency - f0) < kSamePeak / r.nn &&
                           !r.Multiple(swing, 0, s.frequency, 0, k);
                }))
                continue;
            for (Model shape :
                 ShapesOf(r, swing, std::max(low, (swing - 1 / r.nn) / k), (swing + 1 / r.nn) / k,
                          (swing - kNear / r.nn) / k, (swing + kNear / r.nn) / k, false))
                shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

// The spectrum's own level beside a swing at `f` as a white scatter's variance, and the independent powers it
// is read from (kLevelReach spacings about `f`, kLevelGap off each fit), log-averaged by side: a steep
// spectrum of random levels gives its peak no gain over that level; a real swing's peak stands out.
struct Level {
    double variance = 0, powers = 0;
};
Level LevelBeside(const Reading& r, Spectrum& spectrum, const Model& m, double f) {
    // What the model leaves, and every frequency it fits: a fold stands here as its harmonics.
    std::vector<double> harmonics = Frequencies(m.swings), left(r.x.size()), powers;
    if (m.shape)
        harmonics.insert(harmonics.end(), m.shape->harmonics.begin(), m.shape->harmonics.end());
    if (m.step)
        ChangeAndSinesLeave(r.x, *m.step, harmonics, left, m.rate);
    else
        LineModel(r, harmonics, left);
    spectrum.Powers(left, powers);
    std::array<double, 2> logs{}, counts{};
    for (size_t k = 1; k < powers.size(); ++k) {
        const double g = double(k) * spectrum.Step();
        if (std::abs(g - f) <= kLevelReach / r.nn && std::abs(g - f) >= kLevelGap / r.nn &&
            g >= kLongestSwing / r.nn && powers[k] > 0 &&
            std::none_of(harmonics.begin(), harmonics.end(),
                         [&](double h) { return std::abs(g - h) < kLevelGap / r.nn; })) {
            logs[g > f] += std::log(powers[k]);
            ++counts[g > f];
        }
    }
    // The spectrum the powers come from is oversampled: so many of them are one independent power.
    const double step = 1 / (r.nn * spectrum.Step());
    double log = 0, sides = 0;
    for (size_t side = 0; side < 2; ++side)
        if (counts[side] >= step) {
            log += logs[side] / counts[side];
            ++sides;
        }
    if (sides == 0)
        return {};
    // Powers scattered as chi-square in two degrees average Euler's constant below their mean's logarithm.
    return {std::exp(log / sides + std::numbers::egamma) / r.nn, (counts[0] + counts[1]) / step};
}

// The swing a model names: the deepest among the tested periods that is no part of a shape repeating outside
// them; a shape's own where its fundamental is among them (a fold's where the interval holds it twice).
struct Named {
    SineFit sine;
    bool shape = false;
    size_t index = 0; // among the model's swings
};
std::optional<Named> NamedBy(const Reading& r, const Model& m, double threshold) {
    const double v = r.Variance(m.rss, m.dof);
    // What the model leaves with swing `k` tied to the h-th harmonic of swing `j`, climbed within kSamePeak.
    const auto tied = [&](size_t k, size_t j, double h) {
        std::vector<double> f = Frequencies(m.swings);
        const double at = f[j];
        return ClimbLeast(at, r.step / h, std::max(kLongestSwing / r.nn, at - kSamePeak / r.nn),
                          at + kSamePeak / r.nn, [&](double g) {
                              f[j] = g;
                              f[k] = h * g;
                              return m.step ? FitChangeAndSines(r.x, *m.step, f, m.rate) : r.Rss(f);
                          });
    };
    // A swing at a whole multiple of a lower one at least half as deep is its harmonic (the two repeat as one
    // shape) unless, tied to it, they leave more than the scatter could at the error probability.
    const auto harmonic = [&](size_t k) {
        const SineFit& s = m.swings[k];
        for (size_t j = 0; j < m.swings.size(); ++j) {
            const SineFit& lower = m.swings[j];
            const double h = std::round(s.frequency / lower.frequency);
            if (lower.frequency < s.frequency && h >= 2 && h <= double(kHarmonics) &&
                std::abs(s.frequency - h * lower.frequency) < kSamePeak * h / r.nn &&
                !r.Shallower(lower.Amplitude(), s.Amplitude(), v) &&
                (-tied(k, j, h).explained - m.rss) / (2 * v) < r.count - threshold)
                return true;
        }
        return false;
    };
    std::optional<Named> named;
    for (size_t k = 0; k < m.swings.size(); ++k)
        if (const SineFit& s = m.swings[k]; r.Tested(s.frequency, r.Spread(s.Amplitude(), v)) &&
                                            (!named || s.Amplitude() > named->sine.Amplitude()) &&
                                            !harmonic(k))
            named = Named{s, false, k};
    if (const std::optional<Shape>& shape = m.shape) {
        const SineFit& f0 = shape->fundamental;
        // Its second harmonic tells its frequency twice as closely for its depth: a pulse train's fundamental
        // is shallow, and its own error alone would put a shape repeating well beyond the edge at it.
        double amplitude = f0.Amplitude();
        if (2 * f0.frequency < 0.5)
            amplitude = std::hypot(amplitude, 2 * FitSine(r.residuals, 2 * f0.frequency).Amplitude());
        const bool held = !shape->folded || f0.frequency * r.nn >= kNamedFoldCycles;
        if (r.Tested(f0.frequency, r.Spread(amplitude, v), true) && held &&
            (!named || f0.Amplitude() > named->sine.Amplitude()))
            named = Named{f0, true, 0};
    }
    return named;
}

// The residual sum of squares of a model without its named swing or shape, refitted.
double Without(const Reading& r, const Model& m, const Named& named, double alone) {
    std::vector<double> others;
    for (size_t k = 0; k < m.swings.size(); ++k)
        if (named.shape || k != named.index)
            others.push_back(m.swings[k].frequency);
    if (m.step)
        return others.empty() ? alone : FitChangeAndSines(r.x, *m.step, others, m.rate);
    if (m.shape && !named.shape) // a fold stands here as its harmonics
        others.insert(others.end(), m.shape->harmonics.begin(), m.shape->harmonics.end());
    return r.Rss(others);
}

// The cheapest of `models` once each degree of freedom pays `price`.
const Model& Cheapest(std::span<const Model> models, double price) {
    return *std::min_element(models.begin(), models.end(),
                             [&](const Model& a, const Model& b) { return a.Cost(price) < b.Cost(price); });
}

// The models that compete: swings beside the line from each start (one among the tested periods climbs within
// half a spacing of them), a swing that changes its depth, swings on the one-time change, and shapes.
std::vector<Model> Candidates(const Reading& r, Spectrum& spectrum, const Series& series, const Change& alone,
                              double threshold) {
    const double nn = r.nn, low = kLongestSwing / nn;
    // The starts: the strongest peak of what the line leaves among the tested periods, and anywhere.
    std::vector<double> powers;
    spectrum.Powers(series.residuals, powers);
    const double inBand = spectrum.Strongest(powers, r.grid.first, r.grid.last);
    const double anywhere = spectrum.Strongest(powers, low, 0.5);
    const double lo = std::max(low, r.grid.first - 0.5 / nn), hi = std::min(0.5, r.grid.last + 0.5 / nn);
    std::vector<Model> models;
    std::vector<SineFit> peaks;
    const auto known = [&](double f) {
        return std::any_of(peaks.begin(), peaks.end(),
                           [&](const SineFit& p) { return std::abs(p.frequency - f) < kSamePeak / nn; });
    };
    std::vector<std::vector<double>> reached;
    for (const auto& [start, inside] : {std::pair{inBand, true}, {anywhere, false}}) {
        const SineFit first = ClimbWith(start, r.step, inside ? lo : low, inside ? hi : 0.5,
                                        [&](double g) { return FitSine(r.residuals, g); });
        if (known(first.frequency))
            continue;
        peaks.push_back(first);
        for (Model& m : SwingsBesideLine(r, spectrum, first, inside ? lo : low, inside ? hi : 0.5, reached))
            models.push_back(std::move(m));
    }
    for (size_t k = 0, count = models.size(); k < count; ++k)
        if (std::optional<Model> changing = ChangingSwing(r, models[k]))
            models.push_back(std::move(*changing));
    const double scatter = r.Variance(series.turn.rss, series.turn.levels), price = std::log(nn);
    const Model lineBest = Cheapest(models, price * r.mean);
    std::optional<Model> linePair;
    for (const Model& m : models)
        if (m.swings.size() == 2 && (!linePair || m.rss < linePair->rss))
            linePair = m;
    const std::optional<Named> lineNamed = NamedBy(r, lineBest, threshold);
    std::vector<Model> onChange = SwingsOnChange(r, spectrum, lineNamed ? lineNamed->sine.frequency : inBand,
                                                 alone, linePair, price * scatter);
    models.insert(models.end(), onChange.begin(), onChange.end());
    std::vector<double> named;
    for (const Model& m : {lineBest, onChange.empty() ? lineBest : Cheapest(onChange, price * r.mean)})
        if (const std::optional<Named> swing = NamedBy(r, m, threshold);
            swing && !swing->shape &&
            std::find(named.begin(), named.end(), swing->sine.frequency) == named.end())
            named.push_back(swing->sine.frequency);
    // Each swing found beside the line may be a shape's fundamental too.
    for (const SineFit& swing : lineBest.swings)
        if (!known(swing.frequency))
            peaks.push_back(FitSine(series.residuals, swing.frequency));
    for (const Model& shape : ShapesPutForward(r, spectrum, powers, peaks, named, lineBest.swings, threshold))
        if (std::optional<Model> made = MadeOfSwings(r, shape, lineBest.swings, threshold))
            models.push_back(std::move(*made));
    return models;
}

} // namespace

Finding Periodicity(const Series& series, Spectrum& spectrum, double seconds, const Grid& grid,
                    double threshold) {
    const Reading r(series, grid, spectrum.Step());
    const Change alone = FitChange(series.x);
    const std::vector<Model> models = Candidates(r, spectrum, series, alone, threshold);
    // The cheapest, each degree paying log(width) times the best fit's scatter (a fit of many levels can
    // reach below Poisson's, the floor).
    double least = r.Variance(series.turn.rss, series.turn.levels);
    for (const Model& m : models)
        least = std::min(least, r.Variance(m.rss, m.dof));
    least = std::max(least, r.mean);
    const double price = std::log(r.nn) * least;
    const Model& chosen = Cheapest(models, price);
    const std::optional<Named> swing = NamedBy(r, chosen, threshold);
    if (!swing)
        return Finding{};

    // Its own gain: against itself without the swing, and against each null raised by what its further
    // degrees take from the scatter (twice against a lone sine, as in Mallows's Cp: the curve follows a swing
    // that rises or falls between its dips); judged by the scatter left, or the spectrum's level beside it.
    const double variance = r.Variance(chosen.rss, chosen.dof);
    const double own = Without(r, chosen, *swing, alone.rss) - chosen.rss;
    double gain = own / (2 * variance);
    const bool lone = chosen.swings.size() == 1 && !chosen.shape && !chosen.step;
    for (const auto& [rss, dof] :
         {std::pair{series.lineRss, 2.0}, {series.turn.rss, series.turn.levels}, {alone.rss, 5.0}}) {
        const double degrees = dof - chosen.dof, further = (degrees > 0 && lone ? 2 : 1) * degrees * least;
        gain = std::min(gain, (rss + further - chosen.rss) / (2 * variance));
    }
    // Random levels costing less than the model beyond what the scatter could make name no period. A shape
    // of sharp edges held few times costs about as much as levels changing at each edge: it stays named.
    const Levels levels = FitLevels(series.x, price, kMostLevels);
    if ((chosen.Cost(price) - (levels.rss + price * levels.dof)) / (2 * variance) > r.count - threshold)
        gain = 0;
    // And against the spectrum's own level: a power over it is F in two and twice its powers' degrees.
    double logP = r.count - gain;
    if (const Level level = LevelBeside(r, spectrum, chosen, swing->sine.frequency); level.powers > 0)
        logP = std::max(logP, r.count - level.powers * std::log1p(own / (2 * level.variance) / level.powers));
    return Finding{std::min(0.0, logP), seconds / std::clamp(swing->sine.frequency, grid.first, grid.last),
                   std::min(swing->sine.Amplitude() / series.mean * 100, 999.0)};
}

} // namespace trend99::detail
