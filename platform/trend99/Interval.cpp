#include "platform/trend99/Interval.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace trend99::detail {
namespace {

constexpr double kTrendShare = 0.5; // of the departure from the mean beyond Poisson scatter
// The non-linear figure reads the counts averaged over this share of the interval, which follow the change
// and not the scatter, each beyond this many of its standard errors: about the largest one interval's reach.
constexpr double kFigureSpan = 1.0 / 32;
constexpr double kFigureErrors = 2;

// The tails of the distributions, as logarithms, so that far-out findings keep their order instead of
// underflowing to zero. The standard normal's upper tail at z:
double LogUpperNormalTail(double z) {
    if (z < 8)
        return std::log(0.5 * std::erfc(z / std::numbers::sqrt2));
    const double z2 = z * z;
    return -0.5 * z2 - std::log(z) - 0.5 * std::log(2 * std::numbers::pi) +
           std::log(1 - 1 / z2 + 3 / (z2 * z2));
}

// Chi-square's with k degrees of freedom at x (Wilson-Hilferty).
double LogChiSquareTail(double x, double k) {
    const double v = 2 / (9 * k);
    return LogUpperNormalTail((std::cbrt(x / k) - (1 - v)) / std::sqrt(v));
}

// Chi-square's with 3 degrees at x, exactly: erfc(z) + sqrt(2 x / pi) exp(-x / 2), z = sqrt(x / 2).
double LogChiSquare3Tail(double x) {
    if (!(x > 0))
        return 0;
    const double z = std::sqrt(x / 2);
    if (z < 8)
        return std::log(std::erfc(z) + std::sqrt(2 * x / std::numbers::pi) * std::exp(-x / 2));
    return -x / 2 + std::log(std::sqrt(2 * x / std::numbers::pi) +
                             (1 - 1 / (2 * z * z)) / (z * std::sqrt(std::numbers::pi)));
}

// The largest distance from the line through 0 at the centre with `slope` of `curve` averaged over `span`
// channels about each (fewer at the ends), beyond kFigureErrors standard errors in `variance` a channel.
double LargestDistance(std::span<const double> curve, double slope, size_t span, double variance) {
    const size_t n = curve.size();
    std::vector<double> sums(n + 1, 0.0);
    std::partial_sum(curve.begin(), curve.end(), sums.begin() + 1);
    const double centre = (double(n) - 1) / 2;
    double largest = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t from = i >= span / 2 ? i - span / 2 : 0, to = std::min(n, i + span / 2 + 1);
        const double level = (sums[to] - sums[from]) / double(to - from);
        const double error = kFigureErrors * std::sqrt(variance / double(to - from));
        largest = std::max(largest, std::abs(level - slope * (double(i) - centre)) - error);
    }
    return largest;
}

} // namespace

std::optional<Grid> SearchGrid(size_t width, double seconds, const TrendParameters& p) {
    if (p.nMinPeriod <= 0 || p.nMaxPeriod <= 0)
        return std::nullopt;
    const double n = double(width), shortest = std::min(p.nMinPeriod, p.nMaxPeriod);
    const double longest = std::max(p.nMinPeriod, p.nMaxPeriod);
    Grid grid{std::max(seconds / longest, kCyclesHeld / n), std::min(seconds / shortest, 0.5)};
    if (!(grid.first <= grid.last))
        return std::nullopt;
    grid.count = size_t(std::floor((grid.last - grid.first) * kOversampling * n)) + 1;
    grid.longCut = seconds / longest < grid.first;
    grid.shortCut = grid.last < seconds / shortest;
    return grid;
}

Interval Evaluate(std::span<const int32_t> counts, double mean, double seconds,
                  const std::optional<Grid>& grid, double threshold, Workspace& ws) {
    const size_t width = counts.size();
    const double n = double(width), centre = (n - 1) / 2;
    ws.x.resize(width);
    double stc = 0, constant = 0;
    for (size_t i = 0; i < width; ++i) {
        ws.x[i] = double(counts[i]) - mean;
        stc += (double(i) - centre) * ws.x[i];
        constant += ws.x[i] * ws.x[i];
    }
    const double stt = n * (n * n - 1) / 12, slope = stc / stt;
    ws.residuals.resize(width);
    double squares = 0;
    for (size_t i = 0; i < width; ++i) {
        ws.residuals[i] = ws.x[i] - slope * (double(i) - centre);
        squares += ws.residuals[i] * ws.residuals[i];
    }
    // Slope, curve and period are judged against the interval's own scatter, so that extra-Poisson noise
    // shows as excess scatter and not as a trend; the floor keeps a perfectly straight series finite.
    const double variance = std::max(squares / (n - 2), 1e-6 * mean);
    Interval out;
    out.linear = Finding{std::log(2.0) + LogUpperNormalTail(std::abs(slope / std::sqrt(variance / stt))),
                         slope / mean / seconds * 60 * 100, 0};
    // Scatter about the one-turn curve (its levels its degrees of freedom): a step or stopped ramp is none.
    const OneTurnFit::Result turn = ws.oneTurn.Fit(ws.x, ws.curve);
    const double free = std::max(1.0, n - turn.levels);
    out.dispersion = Finding{LogChiSquareTail(turn.rss / mean, free), turn.rss / mean / free, 0};
    // The curve: what the polynomials of degree 2 and above take from the line's residuals.
    constexpr size_t kTerms = Polynomials::kTerms;
    static_assert(kTerms - 2 == 3, "the curve's test is chi-square with 3 degrees of freedom");
    double projections[kTerms] = {}, p[kTerms];
    for (size_t i = 0; i < width; ++i) {
        ws.polynomials.Values(i, p);
        for (size_t d = 2; d < kTerms; ++d)
            projections[d] += ws.residuals[i] * p[d];
    }
    double curved = 0;
    for (size_t d = 2; d < kTerms; ++d)
        curved += projections[d] * projections[d] / ws.polynomials.Norm(d);
    const double deviation = std::max(
        0.0, LargestDistance(ws.x, slope, std::max<size_t>(1, size_t(kFigureSpan * n)), turn.rss / free));
    const double curveVariance = std::max((squares - curved) / (n - 2 - double(kTerms - 2)), 1e-6 * mean);
    out.curved =
        Finding{LogChiSquare3Tail(curved / curveVariance), std::min(deviation / mean * 100, 999.0), 0};
    // Taking too little of the departure names no trend: the rate moves faster, as a swing off the band does.
    const double departure = constant - (n - 1) * mean, line = constant - squares;
    if (line < kTrendShare * departure)
        out.linear->logP = 0;
    if (line + curved < kTrendShare * departure)
        out.curved->logP = 0;
    if (grid)
        out.periodic = Periodicity(Series{ws.x, ws.residuals, mean, squares, turn}, ws.spectrum, seconds,
                                   *grid, threshold);
    return out;
}

} // namespace trend99::detail
