#include "platform/trend99/Shapes.h"

#include "platform/trend99/Spectrum.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace trend99::detail {
namespace {

// Bins start at a share `offset` of a bin: a step of the shape falls within a 32nd of a bin of a bin's edge
// at one of them, or within a channel where a bin holds fewer channels. A sharp edge cut further inside a bin
// leaves more than a swing beside the fold.
constexpr size_t kOffsets = 16;

} // namespace

// Every offset in one pass: the channels are summed into bins of an offset's share of a bin, and each
// offset's bins are runs of those; the slope's products are the same for all offsets.
Folding Fold(std::span<const double> y, double f0, size_t bins) {
    const size_t n = y.size();
    const size_t offsets = std::clamp<size_t>(size_t(1 / (f0 * double(bins))), 1, kOffsets);
    const size_t fine = offsets * bins;
    struct Sums {
        double y = 0, u = 0, count = 0;
    };
    // Running sums over the fine bins, one more than there are, so that a run is a difference.
    std::vector<Sums> running(fine + 1);
    double yy = 0, uu = 0, uy = 0;
    const double centre = (double(n) - 1) / 2;
    double cycles = 0; // the phase of channel i, in cycles, kept below 1
    const double scale = double(fine);
    // The bin that the channels fall in is summed in place and stored when they leave it: neighbours share
    // a bin, and each would wait on the store of the one before.
    size_t at = 1;
    Sums here = running[at];
    for (size_t i = 0; i < n; ++i) {
        const double u = (double(i) - centre) / double(n), v = y[i];
        yy += v * v;
        uu += u * u;
        uy += u * v;
        if (const size_t k = std::min(fine - 1, size_t(cycles * scale)) + 1; k != at) {
            running[at] = here;
            at = k;
            here = running[at];
        }
        here.y += v;
        here.u += u;
        here.count += 1;
        cycles += f0;
        if (cycles >= 1)
            cycles -= std::floor(cycles);
    }
    running[at] = here;
    for (size_t k = 1; k <= fine; ++k) {
        running[k].y += running[k - 1].y;
        running[k].u += running[k - 1].u;
        running[k].count += running[k - 1].count;
    }
    // The fine bins [from, to) of the phase, wrapping past its end.
    const auto run = [&](size_t from, size_t to) {
        Sums sum;
        const auto add = [&](size_t a, size_t b, double sign) {
            sum.y += sign * (running[b].y - running[a].y);
            sum.u += sign * (running[b].u - running[a].u);
            sum.count += sign * (running[b].count - running[a].count);
        };
        if (to <= fine) {
            add(from, to, 1);
        } else {
            add(from, fine, 1);
            add(0, to - fine, 1);
        }
        return sum;
    };
    Folding best{0, INFINITY};
    for (size_t k = 0; k < offsets; ++k) {
        // Offset k moves the bins' starts back by k fine bins: bin b holds the fine bins from its start on.
        double a = yy, b = uu, c = uy;
        for (size_t j = 0; j < bins; ++j) {
            const size_t from = (j * offsets + fine - k) % fine;
            if (const Sums bin = run(from, from + offsets); bin.count > 0) {
                const double share = 1 / bin.count;
                a -= bin.y * bin.y * share;
                b -= bin.u * bin.u * share;
                c -= bin.u * bin.y * share;
            }
        }
        const double rss = std::max(0.0, b > 1e-12 ? a - c * c / b : a);
        if (rss < best.rss)
            best = {double(k) / double(offsets), rss};
    }
    return best;
}

// Least squares in the slope and the sine once each is taken less its bins' means.
double FoldedAndSineRss(std::span<const double> y, double f0, size_t bins, double offset, double f) {
    const size_t n = y.size();
    constexpr size_t kTerms = 4; // y, the slope, cosine, sine
    // Per bin: the sums of y and of each function, and the count; overall their products.
    std::vector<std::array<double, kTerms + 1>> sums(bins, std::array<double, kTerms + 1>{});
    std::array<double, kTerms * kTerms> products{};
    const double centre = (double(n) - 1) / 2;
    Turning phase(2 * std::numbers::pi * f, centre);
    const double shift = offset / double(bins), scale = double(bins);
    for (size_t i = 0; i < n; ++i, phase.Next()) {
        const double cycles = f0 * double(i) + shift;
        const size_t b = std::min(bins - 1, size_t((cycles - std::floor(cycles)) * scale));
        const std::array<double, kTerms> at = {y[i], (double(i) - centre) / double(n), phase.c, phase.s};
        auto& bin = sums[b];
        for (size_t j = 0; j < kTerms; ++j) {
            bin[j] += at[j];
            for (size_t k = 0; k <= j; ++k)
                products[j * kTerms + k] += at[j] * at[k];
        }
        bin[kTerms] += 1;
    }
    for (const auto& bin : sums)
        if (bin[kTerms] > 0)
            for (size_t j = 0; j < kTerms; ++j)
                for (size_t k = 0; k <= j; ++k)
                    products[j * kTerms + k] -= bin[j] * bin[k] / bin[kTerms];
    constexpr Eigen::Index m = kTerms - 1;
    Eigen::Matrix<double, m, m> normal;
    Eigen::Matrix<double, m, 1> against;
    for (Eigen::Index j = 0; j < m; ++j) {
        against[j] = products[size_t(j + 1) * kTerms];
        for (Eigen::Index k = 0; k <= j; ++k)
            normal(j, k) = normal(k, j) = products[size_t(j + 1) * kTerms + size_t(k + 1)];
    }
    const Eigen::Matrix<double, m, 1> coefficients = normal.completeOrthogonalDecomposition().solve(against);
    return std::max(0.0, products[0] - coefficients.dot(against));
}

} // namespace trend99::detail
