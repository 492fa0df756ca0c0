#include "platform/trend99/ChangeFit.h"
#include "platform/trend99/Interval.h"
#include "platform/trend99/Shapes.h"
#include "platform/trend99/SineFits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <optional>

namespace trend99::detail {
namespace {

// The longest sine that competes for the best fit, in cycles per interval: a shorter piece of a sine has at
// most one turn, which the non-periodic rival follows anyway.
constexpr double kLongestRival = 0.5;
// How many standard errors of its frequency a best fit may lie beyond the tested periods and still count as a
// swing at their edge.
constexpr double kEdgeErrors = 3;
// Two fits this close, in cycles per interval, lie on one peak.
constexpr double kSamePeak = 0.5;
// A rival of fewer cycles an interval than this shares much with the line.
constexpr double kFewCycles = 3;
// How many whole fractions of the swing's frequency the spectrum puts forward as a shape's fundamental.
constexpr size_t kFractions = 2;
// How near the swing, in Fourier spacings, a folded fraction's harmonic lies: the tested frequencies' own
// step. A fold is free between its repeats, and placed farther off it follows the scatter.
constexpr double kNear = 1 / kOversampling;
// The harmonics a shape is fitted with: enough for a square wave, a sawtooth or a short pulse.
constexpr size_t kHarmonics = 8;
// Points looked at across a fundamental's range before it is climbed.
constexpr int kLooks = 8;
// The bins of phase a folded shape has: enough for a pulse of a tenth of the cycle.
constexpr size_t kBins = 20;
// The fewest cycles an interval holds of a folded shape.
constexpr double kFoldCycles = 1.1;
constexpr double kNamedFoldCycles = 2;
// Rounds of the curve with one turn and the swing fitted in turn.
constexpr int kRounds = 8;
// The lowest frequency of a swing found, in cycles per interval: a shorter piece of a sine is the slow
// change's, which the line beside it takes in part, and its amplitude runs away.
constexpr double kLowestSecond = 0.75;
// The most rounds of two swings climbed in turn, and how little, in cycles per interval, their frequencies
// move once they have settled.
constexpr int kTurns = 8;
constexpr double kSettled = 0.01;

// A fit of the interval and what it costs: its residual sum of squares and its degrees of freedom. `sine` is
// the swing it names: a sine's, or a shape's fundamental.
struct Fit {
    enum class Kind { Sine, Harmonics, Folded, Joint };
    SineFit sine;
    double rss = 0, dof = 0;
    Kind kind = Kind::Sine;
    double reach = 0;      // the frequency the harmonics reach
    double offset = 0;     // of a folded shape's bins
    bool fraction = false; // a shape put forward as repeating with a whole fraction of the swing's frequency
    size_t step = 0;       // the channel a change's step comes at
    double Variance(double n, double floor) const { return std::max(rss / std::max(1.0, n - dof), floor); }
};

// The harmonics of a shape with fundamental `f0` that reach a swing of frequency `f` (1 up to the one nearest
// it), or of a shape of its own where `f` is 0 (the first kHarmonics); at most kHarmonics, the last moved to
// the one nearest f; none at or above two channels a cycle.
std::vector<double> Harmonics(double f0, double f) {
    const double nearest = f > 0 ? std::max(1.0, std::round(f / f0)) : double(kHarmonics);
    std::vector<double> shape;
    for (double h = 1; h <= std::min(nearest, double(kHarmonics)) && h * f0 < 0.5; ++h)
        shape.push_back(h * f0);
    if (nearest > double(kHarmonics) && nearest * f0 < 0.5)
        shape.back() = nearest * f0;
    return shape;
}

} // namespace

Finding Periodicity(Workspace& ws, double mean, double seconds, const Grid& grid, double sLine,
                    const OneTurnFit::Result& turn, double threshold) {
    const std::span<const double> x(ws.x);
    const size_t n = x.size();
    const double nn = double(n);
    const double step = ws.spectrum.Step();
    const double low = kLongestRival / nn;
    const double floor = 1e-6 * mean;
    const double count = std::log(double(grid.count));

    // In `ws.y` what the one-turn curve leaves.
    ws.y.resize(n);
    for (size_t i = 0; i < n; ++i)
        ws.y[i] = x[i] - ws.curve[i];
    // The starts: the strongest sine among the tested periods and outside them, beside the line and beside
    // the one-turn curve.
    std::vector<double> starts;
    const auto look = [&](std::span<const double> y) {
        ws.spectrum.Powers(y, ws.powers);
        starts.push_back(ws.spectrum.Strongest(ws.powers, grid.first, grid.last));
        const double longer = ws.spectrum.Strongest(ws.powers, low, grid.first);
        const double shorter = ws.spectrum.Strongest(ws.powers, grid.last, 0.5);
        starts.push_back(
            ws.spectrum.Power(ws.powers, longer) > ws.spectrum.Power(ws.powers, shorter) ? longer : shorter);
    };
    look(ws.residuals);
    std::swap(ws.powers, ws.linePowers);
    look(ws.y);

    // The standard error of a sine's frequency (Cramer-Rao, in white scatter), or of a shape's fundamental
    // where `amplitude` also counts its second harmonic.
    const auto spread = [&](const SineFit& sine, double variance, double amplitude = 0) {
        amplitude = std::max(amplitude > 0 ? amplitude : sine.Amplitude(), 1e-9 * mean);
        return std::sqrt(24 * variance / (amplitude * amplitude * nn * (nn * nn - 1))) /
               (2 * std::numbers::pi);
    };
    // A best fit within kEdgeErrors standard errors of its frequency beyond the tested band's edge is a swing
    // at that edge; a shape's by its fundamental alike. At the short edge a shape's fundamental, placed by
    // its harmonics or its bins, is there within the tested frequencies' own step too, a quarter of a
    // Fourier spacing: its harmonics lie beyond the band, and none is named in its place. A shape's error
    // counts its second harmonic too, which tells the fundamental's frequency twice as closely for its depth:
    // a pulse train's fundamental is shallow, and its own error alone would put a shape repeating well
    // beyond the edge at it.
    const auto tested = [&](const SineFit& sine, double variance, bool shape = false) {
        double amplitude = sine.Amplitude();
        if (shape && 2 * sine.frequency < 0.5) {
            const double second = FitSine(ws.residuals, 2 * sine.frequency).Amplitude();
            amplitude = std::hypot(amplitude, 2 * second);
        }
        const double margin = kEdgeErrors * spread(sine, variance, amplitude);
        return sine.frequency >= grid.first - margin &&
               sine.frequency <= grid.last + std::max(margin, shape ? kNear / nn : 0.0);
    };
    // The bins of a folded shape of fundamental f0: kBins, or one a channel where a cycle is shorter.
    const auto bins = [](double f0) { return std::clamp<size_t>(size_t(1 / f0), 2, kBins); };
    // Where `leaves(g)` is least in [lo, hi], climbed from the best of `looks` points across it, and (as less
    // than nothing explained) what it leaves there.
    const auto place = [&](double lo, double hi, const std::function<double(double)>& leaves,
                           int looks = kLooks) {
        const auto fit = [&](double g) {
            SineFit sum;
            sum.frequency = g;
            sum.explained = -leaves(g);
            return sum;
        };
        double start = lo, least = leaves(lo);
        for (int i = 1; i <= looks; ++i)
            if (const double g = lo + (hi - lo) * i / looks, v = leaves(g); v < least) {
                least = v;
                start = g;
            }
        return ClimbWith(start, (hi - lo) / looks, lo, hi, fit, 10);
    };
    // The shapes of a fundamental within [lo, hi] whose harmonics reach `f`: the line and those harmonics
    // (placed by the fundamental and the harmonic nearest f, for speed), and the counts folded.
    const auto shapeFits = [&](double f0, double f, double lo, double hi, double foldLo, double foldHi,
                               bool fine = false) {
        // A shape of its own is placed by its fundamental and second harmonic.
        const double nearest = f > 0 ? std::max(1.0, std::round(f / f0)) : 2.0;
        std::vector<double> frequencies(nearest > 1 && nearest * hi < 0.5 ? 2 : 1);
        const double harmonic = place(lo, hi, [&](double g) {
                                    frequencies[0] = g;
                                    if (frequencies.size() > 1)
                                        frequencies[1] = nearest * g;
                                    return FitLineAndSines(x, frequencies);
                                }).frequency;
        const std::vector<double> shape = Harmonics(harmonic, f);
        // A fold repeats only where the interval holds more than a cycle.
        foldLo = std::max(foldLo, kFoldCycles / nn);
        foldHi = std::max(foldHi, foldLo);
        // A fold fits only where its repeats meet the shape's within a bin across the interval: its dip is a
        // bin's width in cycles an interval, which `fine` looks for at a quarter of that step.
        const int looks =
            fine ? std::max(kLooks, int(std::ceil((foldHi - foldLo) * nn * 4 * double(kBins)))) : kLooks;
        const double folded =
            place(
                foldLo, foldHi, [&](double g) { return Fold(ws.residuals, g, bins(g)).rss; }, looks)
                .frequency;
        const Folding folding = Fold(ws.residuals, folded, bins(folded));
        return std::array<Fit, 2>{Fit{FitSine(ws.residuals, harmonic), FitLineAndSines(x, shape),
                                      3 + 2 * double(shape.size()), Fit::Kind::Harmonics, f},
                                  Fit{FitSine(ws.residuals, folded), folding.rss, 3 + double(bins(folded)),
                                      Fit::Kind::Folded, f, folding.offset}};
    };
    // The residual sum of squares of a fit and a sine of frequency f together.
    const auto withSwing = [&](const Fit& fit, double f) {
        const double f0 = fit.sine.frequency;
        switch (fit.kind) {
        case Fit::Kind::Folded:
            return FoldedAndSineRss(ws.residuals, f0, bins(f0), fit.offset, f);
        case Fit::Kind::Joint: {
            const double both[] = {f0, f};
            return FitChangeAndSines(x, fit.step, both);
        }
        case Fit::Kind::Harmonics:
        case Fit::Kind::Sine:
            break;
        }
        std::vector<double> frequencies =
            fit.kind == Fit::Kind::Harmonics ? Harmonics(f0, fit.reach) : std::vector<double>{f0};
        frequencies.push_back(f);
        return FitLineAndSines(x, frequencies);
    };

    // The strongest peak of `ws.values`, over every frequency looked at but the peaks of the swings at
    // `peaks`: the gaps between them are looked at from the highest down, and a lower gap's peak is kept only
    // where it is stronger.
    const auto strongestBeside = [&](std::initializer_list<double> peaks) {
        const double apart = kSamePeak / nn, lowest = kLowestSecond / nn;
        std::vector<double> edges(peaks);
        std::sort(edges.begin(), edges.end());
        ws.spectrum.Powers(ws.values, ws.powers);
        double strongest = ws.spectrum.Strongest(ws.powers, std::min(0.5, edges.back() + apart), 0.5);
        bool found = edges.back() + apart < 0.5;
        for (size_t k = edges.size(); k-- > 0;)
            if (const double lo = k == 0 ? lowest : edges[k - 1] + apart, hi = edges[k] - apart; lo < hi)
                if (const double at = ws.spectrum.Strongest(ws.powers, lo, hi);
                    !found || ws.spectrum.Power(ws.powers, at) > ws.spectrum.Power(ws.powers, strongest)) {
                    strongest = at;
                    found = true;
                }
        return strongest;
    };
    // The swings found from a start: the swing there and the strongest peak, over every frequency looked at,
    // of what the line and that swing leave; the two climbed in turn, each beside the other, for each pulls
    // the other's peak, and the first kept on its own peak. A shape is made of swings found: its fundamental
    // must stand beyond the scatter beside them and its further harmonics, each swing standing in for the
    // harmonic it lies on.
    struct Found {
        SineFit own, second;
        double ownSpread = 0, secondSpread = 0;
    };
    // Climbed on what the line leaves of the other swing, a swing held few times lies off its period, for the
    // line took part of the other; taken less its line (`lineFree`), the two are climbed as the line and both
    // together would have them. Each way can go wrong in an interval of few cycles (the first pulls a
    // swing held 1.4 times into the band, the second can settle on neither swing), and a pair is two swings
    // only where both ways find it so.
    std::array<std::optional<Found>, 2> foundSwings;
    std::array<double, 2> foundFor{};
    const auto swingsFound = [&](double start, bool lineFree = false) -> const Found& {
        std::optional<Found>& found = foundSwings[lineFree];
        if (found && foundFor[lineFree] == start)
            return *found;
        foundFor[lineFree] = start;
        ws.values.resize(n);
        const auto less = [&](const SineFit& sine) {
            SineValues(sine, ws.values);
            double level = 0, slope = 0;
            if (lineFree) {
                for (size_t i = 0; i < n; ++i) {
                    level += ws.values[i];
                    slope += (double(i) - (nn - 1) / 2) * ws.values[i];
                }
                level /= nn;
                slope /= nn * (nn * nn - 1) / 12;
            }
            for (size_t i = 0; i < n; ++i)
                ws.values[i] = ws.residuals[i] - ws.values[i] + level + slope * (double(i) - (nn - 1) / 2);
        };
        const double f = start, apart = kSamePeak / nn, lowest = kLowestSecond / nn;
        SineFit own = FitSine(ws.residuals, f), second;
        less(own);
        second.frequency = strongestBeside({f});
        for (int round = 0; round < kTurns; ++round) {
            const double was[] = {own.frequency, second.frequency};
            less(own);
            second = Climb(ws.values, second.frequency, step, lowest, 0.5);
            less(second);
            own =
                Climb(ws.values, own.frequency, step, std::max(lowest, f - apart), std::min(0.5, f + apart));
            if (round > 0 && std::abs(own.frequency - was[0]) < kSettled / nn &&
                std::abs(second.frequency - was[1]) < kSettled / nn)
                break;
        }
        const double both[] = {own.frequency, second.frequency};
        const double v = std::max(FitLineAndSines(x, both) / (nn - 6), std::max(floor, mean));
        found = Found{own, second, spread(own, v), spread(second, v)};
        return *found;
    };
    // Whether `hi` is h times `lo`, two of the swings found, within kEdgeErrors standard errors of the
    // difference or a quarter of a Fourier spacing.
    const auto multiple = [&](const Found& found, double hi, double lo, double h) {
        return std::abs(hi - h * lo) <=
               std::max(kEdgeErrors * std::hypot(found.ownSpread, h * found.secondSpread), kNear / nn);
    };
    const auto standsBeside = [&](double f0, const Found& found) {
        std::vector<double> others = Harmonics(f0, 0);
        others.erase(others.begin());
        // A swing found within kEdgeErrors standard errors or a quarter of a Fourier spacing of the
        // fundamental is the fundamental (below the tested periods within half a spacing: the line pulls a
        // fundamental held less than 1.5 times off its peak); one that lies on a harmonic stands in for it;
        // another counts where it stands beyond the scatter beside the shape, else the shape holds it.
        std::vector<double> loose;
        for (const auto& [at, error] : {std::pair{found.own.frequency, found.ownSpread},
                                        std::pair{found.second.frequency, found.secondSpread}}) {
            const double same = (f0 < grid.first ? kSamePeak : kNear) / nn;
            if (std::abs(at - f0) < std::max(kEdgeErrors * error, same))
                continue;
            const auto on = std::find_if(others.begin(), others.end(),
                                         [&](double h) { return std::abs(h - at) < kSamePeak / nn; });
            if (on != others.end())
                *on = at;
            else
                loose.push_back(at);
        }
        for (const double at : loose) {
            std::vector<double> shape = others;
            shape.push_back(f0);
            const double held = FitLineAndSines(x, shape);
            shape.push_back(at);
            const double both = FitLineAndSines(x, shape);
            const double v = std::max(both / (nn - 1 - 2 * double(shape.size())), floor);
            if (count - (held - both) / (2 * v) < threshold)
                others.push_back(at);
        }
        const double without = FitLineAndSines(x, others);
        others.push_back(f0);
        const double with = FitLineAndSines(x, others);
        const double beside = std::max(with / (nn - 1 - 2 * double(others.size())), floor);
        return count - (without - with) / (2 * beside) < threshold;
    };
    // The swings found beside the line may take a shape's fundamental held few times (the second settles at
    // the lowest frequency looked at, the line beside it) or pull the first off its harmonic; found less
    // their lines, they do not. A fundamental that stands beside the swings found either way is a swing.
    const auto fundamentalStands = [&](double f0, double start) {
        return standsBeside(f0, swingsFound(start)) || standsBeside(f0, swingsFound(start, true));
    };

    // The peaks beside the line: those among the tested periods are swings, the others their rivals; and each
    // as the fundamental of a shape that repeats with it, the line and its harmonics, the fundamental placed
    // within one Fourier spacing of the peak.
    std::vector<Fit> fits, rivals, shapes;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A start among the tested periods climbs within half a Fourier spacing of them, one outside them
        // anywhere: a swing among the tested periods beside a change is not carried off by the change.
        const bool inside = k % 2 == 0;
        const SineFit sine =
            Climb(ws.residuals, starts[k], step, inside ? std::max(low, grid.first - 0.5 / nn) : low,
                  inside ? std::min(0.5, grid.last + 0.5 / nn) : 0.5);
        const auto same = [&](const Fit& f) {
            return std::abs(f.sine.frequency - sine.frequency) < kSamePeak / nn;
        };
        if (std::any_of(fits.begin(), fits.end(), same) || std::any_of(rivals.begin(), rivals.end(), same))
            continue;
        Fit fit{sine, sLine - sine.explained, 5};
        const bool peakTested = tested(sine, fit.Variance(nn, floor));
        if (peakTested) {
            fits.push_back(fit);
        } else if (sine.frequency * nn >= kFewCycles) {
            rivals.push_back(fit);
        } else {
            // A rival of few cycles is placed beside the line, not on what the line leaves of it: the line
            // takes part of a long swing and moves its peak, and the swing's further fits would gain by that.
            const SineFit placed =
                place(std::max(low, sine.frequency - 1 / nn), std::min(0.5, sine.frequency + 1 / nn),
                      [&](double g) { return FitLineAndSines(x, std::span(&g, 1)); });
            fit.sine = FitSine(ws.residuals, placed.frequency);
            fit.rss = std::min(fit.rss, -placed.explained);
            rivals.push_back(fit);
        }
        // A peak is a shape's where a harmonic beside it (the second or the third) is more than the scatter
        // could make among the tested frequencies.
        const double noise = 2 * std::max(fit.Variance(nn, floor), mean) * count;
        const double f = sine.frequency;
        if (2 * f >= 0.5 || sine.explained <= noise)
            continue;
        ws.values.resize(n);
        SineValues(sine, ws.values);
        for (size_t i = 0; i < n; ++i)
            ws.values[i] = ws.residuals[i] - ws.values[i];
        const bool harmonic = FitSine(ws.values, 2 * f).explained > noise ||
                              (3 * f < 0.5 && FitSine(ws.values, 3 * f).explained > noise);
        // The shape's fundamental is placed within a Fourier spacing of the peak, which the line and the
        // harmonics pull where the interval holds few cycles; where that peak is among the tested periods the
        // shape is named at it, never at a fundamental moved to meet another swing with a harmonic. A peak
        // outside them names no shape: the shape's fundamental is its own.
        if (harmonic)
            for (Fit shape : shapeFits(f, 0, std::max(low, f - 1 / nn), f + 1 / nn, f - 1 / nn, f + 1 / nn,
                                       !peakTested)) {
                if (inside && peakTested &&
                    shape.sine.frequency >=
                        grid.first - kEdgeErrors * spread(shape.sine, shape.Variance(nn, floor)))
                    shape.sine = sine;
                shapes.push_back(shape);
            }
    }
    // A folded shape is free between its repeats: it names a period only where the interval holds it
    // kNamedFoldCycles times.
    for (const Fit& shape : shapes)
        if (tested(shape.sine, shape.Variance(nn, floor), true) &&
            (shape.kind != Fit::Kind::Folded || shape.sine.frequency * nn >= kNamedFoldCycles))
            fits.push_back(shape);

    // The changes no swing rides on: the line, the curve with one turn, and a smooth change with one step.
    // Where that change pays for its freedom beside the line, the swing is also fitted together with it:
    // from the strongest swing beside the line and from the strongest swing that the curve alone leaves.
    const double scatter = std::max(turn.rss / std::max(1.0, nn - turn.levels), floor);
    const double price = std::log(nn);
    const Change alone = FitChange(x);
    const std::array<Fit, 3> changes = {
        {{SineFit{}, sLine, 2}, {SineFit{}, turn.rss, turn.levels}, {SineFit{}, alone.rss, 5}}};
    const auto strongest =
        std::min_element(fits.begin(), fits.end(), [](const Fit& a, const Fit& b) { return a.rss < b.rss; });
    std::optional<double> lineSwing; // the strongest sine beside the line among the tested periods
    for (double least = INFINITY; const Fit& fit : fits)
        if (fit.kind == Fit::Kind::Sine && fit.rss < least) {
            least = fit.rss;
            lineSwing = fit.sine.frequency;
        }
    const double swingFrequency = strongest != fits.end() ? strongest->sine.frequency : starts[0];
    // The change pays beside the line, and beside a swing where the strongest swing, the strongest that the
    // curve leaves or the strongest that the change leaves lies (the change keeps the last two from the
    // line's residuals, whose spectrum its step fills).
    const auto changePays = [&](double f) {
        return FitChangeAndSines(x, alone.step, std::span(&f, 1)) + price * scatter * kChangeFitDegrees <
               sLine - FitSine(ws.residuals, f).explained + price * scatter * 5;
    };
    if (alone.rss + price * scatter * 5 < sLine + price * scatter * 2) {
        ws.values.resize(n);
        ChangeResiduals(x, alone.step, ws.values);
        ws.spectrum.Powers(ws.values, ws.powers);
        const double changeLeaves = ws.spectrum.Strongest(ws.powers, grid.first, grid.last);
        const double jointStarts[] = {swingFrequency, starts[2], changeLeaves};
        if (std::any_of(std::begin(jointStarts), std::end(jointStarts), changePays)) {
            // The swing climbs half a Fourier spacing beyond the tested periods, as a start among them does:
            // held at their edge, a sine on the change that a shape beyond it leaves would be named there.
            const double lo = std::max(low, grid.first - 0.5 / nn), hi = std::min(0.5, grid.last + 0.5 / nn);
            for (size_t k = 0; k < std::size(jointStarts); ++k) {
                // A start within a tested step of an earlier one climbs to the same swing.
                const double start = jointStarts[k];
                if (std::any_of(jointStarts, jointStarts + k,
                                [&](double other) { return std::abs(other - start) < step; }))
                    continue;
                const ChangeFit joint = FitChangeAndSine(x, mean, start, step, lo, hi);
                Fit fit{joint.sine, joint.rss, kChangeFitDegrees, Fit::Kind::Joint};
                fit.step = joint.step;
                fits.push_back(fit);
            }
        }
    }

    // The swing: the fit with the least residual sum of squares once each degree of freedom pays log(width)
    // times the scatter.
    // The scatter is that of the best fit, and never below Poisson's, which a fit of many levels can reach.
    double least = scatter;
    for (const Fit& f : fits)
        least = std::min(least, f.Variance(nn, floor));
    least = std::max(least, mean);
    const auto cost = [&](const Fit& f) { return f.rss + price * least * f.dof; };
    // A shape is the best fit only where its fundamental is a swing of its own beside the swings found from
    // the strongest peak among the tested periods: its own peak may be a remainder of theirs.
    std::vector<const Fit*> candidates;
    for (const Fit& f : fits)
        if (tested(f.sine, f.Variance(nn, floor),
                   f.kind == Fit::Kind::Harmonics || f.kind == Fit::Kind::Folded))
            candidates.push_back(&f);
    const Fit* chosen = nullptr;
    for (;;) {
        chosen = nullptr;
        for (const Fit* f : candidates)
            if (!chosen || cost(*f) < cost(*chosen))
                chosen = f;
        if (!chosen || chosen->kind == Fit::Kind::Sine || chosen->kind == Fit::Kind::Joint ||
            fundamentalStands(chosen->sine.frequency, fits.front().sine.frequency))
            break;
        std::erase(candidates, chosen);
    }
    if (!chosen)
        return Finding{};
    Fit best = *chosen;
    std::vector<SineFit> others; // swings fitted beside the best's own
    // Two swings whose frequencies stand as whole multiples are one shape's harmonics, not two swings.
    const auto twoSwings = [&](const Found& found, double v) {
        const double lo = std::min(found.own.frequency, found.second.frequency);
        const double hi = std::max(found.own.frequency, found.second.frequency);
        const double h = std::round(hi / lo);
        const bool harmonics = h <= double(kHarmonics) && multiple(found, hi, lo, h);
        return !harmonics && tested(found.own, v) && tested(found.second, v);
    };
    // Two swings among the tested periods, fitted together beside the line, where they cost less than the
    // best fit of one: the deeper is named, as climbed beside the other. A change fitted with one swing
    // takes part of the other and pulls the first off its peak.
    if (best.kind == Fit::Kind::Sine || best.kind == Fit::Kind::Joint) {
        const Found& pair = swingsFound(best.sine.frequency);
        const double both[] = {pair.own.frequency, pair.second.frequency};
        const bool ownDeeper = pair.own.Amplitude() >= pair.second.Amplitude();
        Fit two{ownDeeper ? pair.own : pair.second, FitLineAndSines(x, both), 8};
        const double v = two.Variance(nn, floor);
        if (twoSwings(pair, v) && cost(two) < cost(best) &&
            twoSwings(swingsFound(best.sine.frequency, true), v)) {
            best = two;
            others = {ownDeeper ? pair.second : pair.own};
        }
    }
    const double variance = best.Variance(nn, floor);
    const double f = best.sine.frequency;
    // A swing fitted with a change alone is pulled by a second swing beside it, which the line cannot tell
    // from the change's step: two swings are climbed in turn, each beside the change and the other, the
    // step placed anew beside them, from the step placed with the one swing, from the change's own and from
    // the two swings found beside the line; where the best pair costs less than the best fit and is no
    // shape's harmonics, its deeper swing is named.
    // A shape chosen as the best fit, or a pair beside the line, is so tried from the cheapest swing on the
    // change too: a shape's harmonics take a step and a second swing near one of them, and the line cannot
    // tell a step from a third swing. The pair is climbed once, where it is first asked for.
    const bool shapeBest = best.kind == Fit::Kind::Harmonics || best.kind == Fit::Kind::Folded;
    const Fit* joint = nullptr;
    for (const Fit& fit : fits)
        if (fit.kind == Fit::Kind::Joint && (!joint || fit.rss < joint->rss))
            joint = &fit;
    const std::optional<Fit> base = best.kind == Fit::Kind::Joint && others.empty() ? best
                                    : (shapeBest || !others.empty()) && joint       ? *joint
                                                                                    : std::optional<Fit>{};
    struct OnChange {
        SineFit own, other;
        double rss = INFINITY;
        size_t at = 0;
    };
    std::optional<Fit> climbedPair;
    SineFit climbedOther; // the pair's shallower swing
    bool pairTried = false;
    const auto pairOnChange = [&](double target) -> std::optional<Fit> {
        if (!base)
            return std::nullopt;
        if (!pairTried) {
            pairTried = true;
            ws.values.resize(n);
            ws.y.resize(n);
            // `x` less a sine, in ws.y.
            const auto less = [&](const SineFit& sine) {
                SineValues(sine, ws.y);
                for (size_t i = 0; i < n; ++i)
                    ws.y[i] = x[i] - ws.y[i];
            };
            const double apart = kSamePeak / nn, lowest = kLowestSecond / nn;
            // From a swing and its step, the second the strongest peak of what they leave, or one given.
            const auto pairFrom = [&](size_t at, const SineFit& start, double given = 0) {
                const double g0 = start.frequency;
                OnChange pair{start, {}, INFINITY, at};
                less(pair.own);
                ChangeResiduals(ws.y, at, ws.values);
                pair.other.frequency = given > 0 ? given : strongestBeside({g0});
                // A second swing stands beyond what the scatter could make among the tested frequencies, and
                // the two where they were first found already cost less than the best fit.
                const double first[] = {g0, pair.other.frequency};
                if (FitSine(ws.values, pair.other.frequency).explained <=
                        2 * std::max(variance, mean) * count ||
                    FitChangeAndSines(x, at, first) + price * least * (kChangeFitDegrees + 3) >= cost(best))
                    return pair;
                for (int round = 0; round < kTurns; ++round) {
                    const double reach = round == 0 ? step : step / 4;
                    const double was[] = {pair.own.frequency, pair.other.frequency};
                    less(pair.own);
                    const ChangeFit other =
                        ClimbBesideChange(ws.y, pair.at, pair.other.frequency, reach, lowest, 0.5);
                    less(other.sine);
                    const ChangeFit own =
                        ClimbBesideChange(ws.y, pair.at, pair.own.frequency, reach,
                                          std::max(lowest, g0 - apart), std::min(0.5, g0 + apart));
                    pair.own = own.sine;
                    pair.other = other.sine;
                    // Settled only where the step stays too: both were climbed beside it.
                    const bool stays = own.step == pair.at;
                    pair.at = own.step;
                    if (round > 0 && stays && std::abs(pair.own.frequency - was[0]) < kSettled / nn &&
                        std::abs(pair.other.frequency - was[1]) < kSettled / nn)
                        break;
                }
                const double both[] = {pair.own.frequency, pair.other.frequency};
                pair.rss = FitChangeAndSines(x, pair.at, both);
                return pair;
            };
            OnChange pair = pairFrom(base->step, base->sine);
            if (alone.step != base->step)
                if (OnChange fromChange = pairFrom(alone.step, base->sine); fromChange.rss < pair.rss)
                    pair = fromChange;
            // And from the two swings found beside the line, the step placed beside them: placed beside one
            // swing, or alone, a step can take the other's long cycle and leave neither a peak to start from.
            // Where the pair climbed already lies on both their peaks, with the step where they place it,
            // they climb to it again.
            const Found& found = swingsFound(best.sine.frequency);
            const SineFit lineOwn = found.own, lineSecond = found.second;
            less(lineSecond);
            const size_t at = PlaceStep(ws.y, lineOwn.frequency);
            const auto onPeak = [&](double a, double b) { return std::abs(a - b) < kSamePeak / nn; };
            const bool climbed = std::isfinite(pair.rss) && at == pair.at &&
                                 ((onPeak(lineOwn.frequency, pair.own.frequency) &&
                                   onPeak(lineSecond.frequency, pair.other.frequency)) ||
                                  (onPeak(lineOwn.frequency, pair.other.frequency) &&
                                   onPeak(lineSecond.frequency, pair.own.frequency)));
            if (!climbed)
                if (OnChange fromLine = pairFrom(at, lineOwn, lineSecond.frequency); fromLine.rss < pair.rss)
                    pair = fromLine;
            if (!std::isfinite(pair.rss)) // no start was climbed
                return std::nullopt;
            const double v = std::max(pair.rss / (nn - 10), std::max(floor, mean));
            const Found onChange{pair.own, pair.other, spread(pair.own, v), spread(pair.other, v)};
            const bool ownDeeper = pair.own.Amplitude() >= pair.other.Amplitude();
            if (twoSwings(onChange, v)) {
                climbedPair =
                    Fit{ownDeeper ? pair.own : pair.other, pair.rss, kChangeFitDegrees + 3, Fit::Kind::Joint};
                climbedPair->step = pair.at;
                climbedOther = ownDeeper ? pair.other : pair.own;
            }
        }
        if (climbedPair && cost(*climbedPair) < target)
            return climbedPair;
        return std::nullopt;
    };
    // Its gain over each change without a swing, whose residual sum of squares is first raised by what its
    // further degrees of freedom take from scatter (or lowered by what it has fewer), so that a curve of many
    // levels gains nothing by following the scatter. Against a lone sine, which follows no change, the
    // curve's further levels pay twice that, as in Mallows's Cp: the curve follows a swing that rises or
    // falls between its dips, level by level.
    // `judged` is the fit, `beside` the swings fitted with its own.
    const auto gainOf = [&](const Fit& judged, const std::vector<SineFit>& beside) {
        const double judgedVariance = judged.Variance(nn, floor);
        const auto further = [&](const Fit& change) {
            const double degrees = change.dof - judged.dof;
            return (degrees > 0 && judged.kind == Fit::Kind::Sine ? 2 : 1) * degrees * least;
        };
        double gain = INFINITY;
        for (const Fit& change : changes)
            gain = std::min(gain, (change.rss + further(change) - judged.rss) / (2 * judgedVariance));
        // A swing fitted together with a one-time change must also stand beyond the scatter beside the curve
        // with one turn fitted anew with it, the two in turn, the curve's further levels paying twice their
        // scatter as above: at high counts the parabola and step leave a decay's remainder, which a sine
        // takes, and the curve follows a decay at any rate. The two are fitted from the curve alone and from
        // the swing's fit, and the better kept, for either can stop short of the joint fit.
        if (judged.kind == Fit::Kind::Joint || !beside.empty()) {
            std::vector<SineFit> swings{judged.sine};
            swings.insert(swings.end(), beside.begin(), beside.end());
            ws.values.resize(n);
            ws.y.resize(n);
            // What the curve and every swing but `skip` leave.
            const auto leaves = [&](const std::vector<SineFit>& fitted, size_t skip) {
                for (size_t i = 0; i < n; ++i)
                    ws.values[i] = x[i] - ws.curve[i];
                for (size_t k = 0; k < fitted.size(); ++k)
                    if (k != skip) {
                        SineValues(fitted[k], ws.y);
                        for (size_t i = 0; i < n; ++i)
                            ws.values[i] -= ws.y[i];
                    }
            };
            double withCurve = -INFINITY;
            for (const bool fromCurve : {true, false}) {
                std::vector<SineFit> fitted = swings;
                if (fromCurve)
                    for (SineFit& sine : fitted)
                        sine.cosine = sine.sine = 0;
                OneTurnFit::Result held{INFINITY, 0};
                for (int round = 0; round < kRounds; ++round) {
                    std::fill(ws.curve.begin(), ws.curve.end(), 0.0);
                    leaves(fitted, fitted.size());
                    const OneTurnFit::Result next = ws.oneTurn.Fit(ws.values, ws.curve);
                    const bool settled = held.rss - next.rss <= 1e-4 * next.rss;
                    held = next;
                    if (settled)
                        break;
                    for (size_t k = 0; k < fitted.size(); ++k) {
                        leaves(fitted, k);
                        fitted[k] = FitSine(ws.values, fitted[k].frequency);
                    }
                }
                withCurve = std::max(withCurve, (turn.rss - held.rss) / (2 * judgedVariance) +
                                                    2 * (turn.levels - held.levels));
            }
            gain = std::min(gain, std::max(0.0, withCurve));
        }

        // Beside each swing outside the tested periods, the swing inside them must explain as much again.
        for (const Fit& rival : rivals) {
            const double both[] = {judged.sine.frequency, rival.sine.frequency};
            const double rss = FitLineAndSines(x, both);
            gain = std::min(gain, (rival.rss - rss) / (2 * std::max(rss / (nn - 8), floor)));
        }
        return gain;
    };
    double gain = gainOf(best, others);
    // A best fit that does not stand is judged again as the pair on the change, where that costs less: a step
    // placed with one swing can take another's long cycle.
    if (count - gain >= threshold)
        if (const std::optional<Fit> two = pairOnChange(cost(best)))
            gain = gainOf(*two, {climbedOther});
    const auto finding = [&](const SineFit& named) {
        return Finding{std::min(0.0, count - gain),
                       seconds / std::clamp(named.frequency, grid.first, grid.last),
                       std::min(named.Amplitude() / mean * 100, 999.0)};
    };
    if (count - gain >= threshold)
        return finding(best.sine);

    // A copy: the swings found from another start refill the same store.
    const Found found = swingsFound(f);
    const SineFit& second = found.second;
    const double g = found.own.frequency;
    // A swing that is no sine repeats with its fundamental and its harmonics. The fundamentals put forward:
    // the whole fractions of the swing's frequency that the spectrum of the line's residuals ranks highest,
    // and the shapes of the peaks beside the line below it. A swing fitted with a change is pulled off the
    // harmonic where the step takes a shape's sharp edge: the fractions of the strongest swing beside the
    // line are put forward too.
    // A fraction among the tested periods on whose peak the second swing lies, but whose multiple the swing
    // is not (within kEdgeErrors standard errors of the difference or a quarter of a Fourier spacing), is
    // none: a shape is made of swings found, its fundamental never placed to meet an unrelated swing.
    const auto putForward = [&](double swing) {
        std::vector<std::pair<double, int>> fractions; // power, divisor
        for (int k = 2; swing / k >= low; ++k)
            fractions.emplace_back(ws.spectrum.Power(ws.linePowers, swing / k), k);
        const size_t ranked = std::min(kFractions, fractions.size());
        std::partial_sort(fractions.begin(), fractions.begin() + ptrdiff_t(ranked), fractions.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        fractions.resize(ranked);
        for (const auto& [power, k] : fractions) {
            const double at = second.frequency, f0 = swing / k;
            if (f0 >= grid.first && std::abs(at - f0) < kSamePeak / nn && !multiple(found, swing, at, k))
                continue;
            for (Fit shape : shapeFits(f0, swing, std::max(low, (swing - 1 / nn) / k), (swing + 1 / nn) / k,
                                       (swing - kNear / nn) / k, (swing + kNear / nn) / k)) {
                shape.fraction = true;
                shapes.push_back(shape);
            }
        }
    };
    putForward(f);
    if (best.kind == Fit::Kind::Joint && lineSwing && std::abs(*lineSwing - f) >= kNear / nn)
        putForward(*lineSwing);
    std::erase_if(shapes, [&](const Fit& shape) { return shape.sine.frequency >= f * (1 - 1e-9); });
    std::sort(shapes.begin(), shapes.end(),
              [](const Fit& a, const Fit& b) { return a.sine.frequency < b.sine.frequency; });

    // The swing is part of a shape that repeats with a lower frequency where (1) that frequency is itself a
    // swing beyond the scatter beside it, (2) the shape, the fundamental with its harmonics, leaves the swing
    // nothing beyond the scatter, and (3) the shape explains the interval at least as well as the swing's own
    // fit once each pays for its freedom (a change that the swing rides on is no fundamental). The lowest
    // such fundamental is the shape's: among the tested periods it is named; above them, no period is.
    for (const Fit& shape : shapes) {
        const double f0 = shape.sine.frequency;
        // (3) A fold at a fraction of a shape's own frequency holds that shape as well: it pays one degree of
        // freedom more. A change's step is placed among every channel: it pays one more too.
        const double margin =
            price * least *
            ((shape.kind == Fit::Kind::Folded ? 1.0 : 0.0) - (best.kind == Fit::Kind::Joint ? 1.0 : 0.0));
        // A shape repeating with a fraction of the swing must also cost less than the pair on the change: a
        // shape of many harmonics, or a fold held barely more than once, takes a step and the swings near its
        // harmonics.
        if (cost(shape) + margin > cost(best) || pairOnChange(cost(shape) + margin))
            continue;
        // (2) The swing as fitted, or as climbed beside the second swing, whichever adds less: a change
        // fitted with the swing takes part of a shape and pulls the swing off its harmonic.
        const double rssBoth = std::max(withSwing(shape, f), withSwing(shape, g));
        const double v = std::max(rssBoth / std::max(1.0, nn - shape.dof - 2), floor);
        if (count - (shape.rss - rssBoth) / (2 * v) < threshold)
            continue;
        // (1) The fundamental is a swing of its own beside the shape's further harmonics and the swings
        // found, each of which stands in for the harmonic it lies on. Within a Fourier spacing of the swing a
        // peak's own shape and the swing are one peak, and the better fit tells which; a whole fraction of
        // the swing must be a swing of its own.
        if ((shape.fraction || f - f0 >= 1 / nn) && !fundamentalStands(f0, f))
            continue;
        if (!tested(shape.sine, v, true))
            return Finding{};
        return finding(shape.sine);
    }
    // A third swing pulls both of a pair in an interval that holds them few times: where the strongest peak
    // of what the line and the two leave stands beyond what the scatter could make among the tested
    // frequencies, the three are climbed in turn, each beside the line and the other two on its own peak;
    // where they cost less than the two and the deepest is no whole multiple of either other, it is named.
    const auto thirdSwing = [&](const SineFit& one, const SineFit& two) -> std::optional<Fit> {
        std::array<SineFit, 3> three{one, two, {}};
        ws.values.resize(n);
        ws.y.resize(n);
        const auto leaves = [&](size_t skip) {
            std::copy(ws.residuals.begin(), ws.residuals.end(), ws.values.begin());
            for (size_t k = 0; k < three.size(); ++k)
                if (k != skip && three[k].frequency > 0) {
                    SineValues(three[k], ws.y);
                    for (size_t i = 0; i < n; ++i)
                        ws.values[i] -= ws.y[i];
                }
        };
        leaves(2);
        const double apart = kSamePeak / nn, lowest = kLowestSecond / nn;
        const double third = strongestBeside({three[0].frequency, three[1].frequency});
        // The third must stand beyond the scatter, and the three where they were first found already cost
        // less than the best fit.
        const std::array<double, 3> peaks{three[0].frequency, three[1].frequency, third};
        if (FitSine(ws.values, third).explained > 2 * std::max(variance, mean) * count &&
            FitLineAndSines(x, peaks) + price * least * 11 < cost(best)) {
            three[2] = FitSine(ws.values, third);
            // Each climbed in the least squares of the line and all three: the line takes part of a swing
            // the interval holds twice, and a swing climbed on what the line leaves is pulled.
            double frequencies[] = {three[0].frequency, three[1].frequency, three[2].frequency};
            for (int round = 0; round < kTurns; ++round) {
                bool settled = round > 0;
                for (size_t k = 0; k < three.size(); ++k) {
                    const double was = frequencies[k];
                    frequencies[k] = place(std::max(lowest, std::max(peaks[k] - apart, was - step)),
                                           std::min(0.5, std::min(peaks[k] + apart, was + step)),
                                           [&](double at) {
                                               frequencies[k] = at;
                                               return FitLineAndSines(x, frequencies);
                                           })
                                         .frequency;
                    settled = settled && std::abs(frequencies[k] - was) < kSettled / nn;
                }
                if (settled)
                    break;
            }
            for (size_t k = 0; k < three.size(); ++k) {
                leaves(k);
                three[k] = FitSine(ws.values, frequencies[k]);
            }
            const double rss = FitLineAndSines(x, frequencies);
            const double v = std::max(rss / (nn - 11), std::max(floor, mean));
            const auto deepest =
                std::max_element(three.begin(), three.end(),
                                 [](const auto& p, const auto& q) { return p.Amplitude() < q.Amplitude(); });
            bool unrelated = true;
            for (const SineFit& other : three)
                if (&other != &*deepest)
                    unrelated = unrelated &&
                                twoSwings(Found{*deepest, other, spread(*deepest, v), spread(other, v)}, v);
            if (unrelated && rss + price * least * 11 < cost(best))
                return Fit{*deepest, rss, 11};
        }
        return std::nullopt;
    };
    // A shape chosen as the best fit is named at its fundamental's own peak, or at the pair on the change or
    // three swings beside the line where they cost less: placed with its harmonics or its bins, the
    // fundamental is pulled toward another swing near it, and a shape's harmonics take the swings near them.
    // Where a pair is named beside the line, the pair on the change is named where it costs less than the
    // pair and the three: the line cannot tell a step from a third swing.
    SineFit named = best.sine;
    std::optional<Fit> three;
    if (shapeBest && std::abs(found.own.frequency - f) < kSamePeak / nn && tested(found.own, variance)) {
        named = found.own;
        three = thirdSwing(found.own, found.second);
    } else if (others.size() == 1) {
        three = thirdSwing(best.sine, others[0]);
    } else if (best.kind == Fit::Kind::Joint) {
        // A change fitted with one swing also takes a third swing: the two found beside the line, which
        // alone cost more than the one on the change, are tried with a third too.
        const Found& pair = swingsFound(best.sine.frequency);
        three = thirdSwing(pair.own, pair.second);
    }
    // And from the strongest sine beside the line, where the best fit lies on another peak: a shape or a
    // change can take the deepest swing's peak.
    if (lineSwing && std::abs(*lineSwing - f) >= kSamePeak / nn) {
        const Found& pair = swingsFound(*lineSwing);
        if (const std::optional<Fit> fromLine = thirdSwing(pair.own, pair.second);
            fromLine && (!three || cost(*fromLine) < cost(*three)))
            three = fromLine;
    }
    if (const std::optional<Fit> two = pairOnChange(three ? cost(*three) : cost(best)))
        return finding(two->sine);
    return finding(three ? three->sine : named);
}

} // namespace trend99::detail
