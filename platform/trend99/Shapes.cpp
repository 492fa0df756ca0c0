#include "platform/trend99/Shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace trend99::detail {
namespace {

// Bins start at a share `offset` of a bin: a step of the shape falls within a 32nd of a bin of a bin's edge
// at one of them, or within a channel where a bin holds fewer channels. A sharp edge cut further inside a bin
// leaves more than a swing beside the fold.
constexpr size_t kOffsets = 16;
// Finely, and for two levels' arc ends: among this many steps of the phase, or a quarter of a channel where a
// cycle holds more channels. An edge a channel off leaves more than levels that change at each edge would.
constexpr size_t kArcSteps = 4096;
constexpr double kArcStepsAChannel = 4;
constexpr size_t kCoarseArcs = 40; // the arcs of phase two levels are first looked for among

struct Sums {
    double y = 0, at = 0, count = 0; // of y, of the channels' places and of channels
};

} // namespace

Running::Running(std::span<const double> y) : sums(y.size() + 1) {
    const double n = double(y.size()), centre = (n - 1) / 2;
    for (size_t i = 0; i < y.size(); ++i) {
        sums[i + 1] = sums[i] + y[i];
        squares += y[i] * y[i];
        slope += (double(i) - centre) / n * y[i];
    }
}

// Every offset in one pass: the channels are summed into bins of an offset's share of a bin, and each
// offset's bins are runs of those; the slope's products are the same for all offsets.
double Fold(const Running& y, double f0, size_t bins, bool finely) {
    const size_t n = y.sums.size() - 1;
    const size_t offsets =
        finely ? std::clamp<size_t>(size_t(kArcStepsAChannel / (f0 * double(bins))), 1, kArcSteps)
               : std::clamp<size_t>(size_t(1 / (f0 * double(bins))), 1, kOffsets);
    const size_t fine = offsets * bins;
    // Running sums over the fine bins (one more, so that a run is a difference), kept as two levels' are. A
    // fine bin's channels in one cycle are a run: where a cycle is long, far fewer runs than channels.
    thread_local std::vector<Sums> running;
    running.assign(fine + 1, {});
    const double nn = double(n), centre = (nn - 1) / 2, perBin = 1 / (f0 * double(fine));
    for (size_t g = 1, from = 0, bin = 1; from < n; ++g, bin = bin == fine ? 1 : bin + 1) {
        // The first channel of the next run: its phase's bin reaches g (ceil, without a call to round).
        const double end = std::min(nn, double(g) * perBin);
        const size_t to = size_t(end) + (double(size_t(end)) < end);
        const double count = double(to - from);
        running[bin].y += y.sums[to] - y.sums[from];
        running[bin].at += count * double(from + to - 1); // twice the channels' sum, placed below
        running[bin].count += count;
        from = to;
    }
    const double yy = y.squares, uu = (nn * nn - 1) / (12 * nn), uy = y.slope;
    for (size_t k = 1; k <= fine; ++k) {
        running[k].y += running[k - 1].y;
        running[k].at = (running[k].at / 2 - running[k].count * centre) / nn + running[k - 1].at;
        running[k].count += running[k - 1].count;
    }
    // The fine bins [from, to) of the phase, wrapping past its end.
    const auto run = [&](size_t from, size_t to) {
        Sums sum;
        const auto add = [&](size_t a, size_t b) {
            sum.y += running[b].y - running[a].y;
            sum.at += running[b].at - running[a].at;
            sum.count += running[b].count - running[a].count;
        };
        add(from, std::min(to, fine));
        if (to > fine)
            add(0, to - fine);
        return sum;
    };
    double best = INFINITY;
    for (size_t k = 0; k < offsets; ++k) {
        // Offset k moves the bins' starts back by k fine bins: bin b holds the fine bins from its start on.
        double a = yy, b = uu, c = uy;
        for (size_t j = 0; j < bins; ++j) {
            const size_t from = (j * offsets + fine - k) % fine;
            if (const Sums bin = run(from, from + offsets); bin.count > 0) {
                const double share = 1 / bin.count;
                a -= bin.y * bin.y * share;
                b -= bin.at * bin.at * share;
                c -= bin.at * bin.y * share;
            }
        }
        best = std::min(best, std::max(0.0, b > 1e-12 ? a - c * c / b : a));
    }
    return best;
}

double TwoLevelsRss(std::span<const double> y, const Running& running, double f0) {
    const size_t n = y.size();
    const double nn = double(n), centre = (nn - 1) / 2;
    // The phase of each channel's centre in fine bins (a few to a channel), summing y, the place and channels
    // round the phase (an arc is a difference); kept between calls: a fresh block outcosts a short series.
    const size_t fine = std::clamp<size_t>(size_t(kArcStepsAChannel / f0), kCoarseArcs, kArcSteps);
    thread_local std::vector<Sums> sums;
    sums.assign(fine + 1, {});
    double cycles = 0.5 * f0, u = -centre, slope = 0;
    for (size_t i = 0; i < n; ++i, u += 1) {
        Sums& bin = sums[std::min(fine - 1, size_t(std::ptrdiff_t(cycles * double(fine)))) + 1];
        bin.y += y[i], bin.at += u, bin.count += 1;
        slope += u * y[i];
        cycles += f0;
        if (cycles >= 1) // less than a cycle a channel
            cycles -= 1;
    }
    for (size_t k = 1; k <= fine; ++k)
        sums[k] = {sums[k - 1].y + sums[k].y, sums[k - 1].at + sums[k].at, sums[k - 1].count + sums[k].count};
    // An arc past the end of the phase ends at the whole phase and a head.
    const auto prefix = [&](size_t k) {
        const Sums &whole = sums[fine], &head = sums[k > fine ? k - fine : 0];
        return k <= fine ? sums[k] : Sums{whole.y + head.y, whole.at + head.at, whole.count + head.count};
    };
    // What a level for an arc takes from what the line leaves: its sum against what of the arc the line does
    // not stand for, as a ratio kept apart so that the search need not divide.
    const double total = running.sums[n], places = nn * (nn * nn - 1) / 12, perN = 1 / nn,
                 perPlace = 1 / places;
    const double line = running.squares - total * total / nn - slope * slope / places;
    struct Takes {
        double d2 = 0, beside = 1;
    };
    const auto takes = [&](const Sums& from, const Sums& to) {
        const double c = to.count - from.count, p = to.at - from.at;
        const double beside = c - c * c * perN - p * p * perPlace;
        const double d = to.y - from.y - c * total * perN - p * slope * perPlace;
        return Takes{d * d, beside > 1e-9 * c ? beside : 0}; // none where the line stands for all of it
    };
    Takes best{-1, 1};
    size_t a = 0, length = 0;
    const auto consider = [&](Takes t, size_t from, size_t l) {
        if (!(t.beside > 0))
            t = Takes{};
        if (t.d2 * best.beside > best.d2 * t.beside)
            best = t, a = from, length = l;
    };
    // The best arc of whole coarse steps, then each end moved within a step in turn. A row of coarse arcs is
    // weighed on vector lanes, compared one by one only where one may lead (by a margin far beyond rounding).
    const size_t step = fine / kCoarseArcs;
    std::array<double, kCoarseArcs * 3 / 2> ys, ats, counts;
    for (size_t k = 0; k < ys.size(); ++k) {
        const Sums s = prefix(k * step);
        ys[k] = s.y, ats[k] = s.at, counts[k] = s.count;
    }
    std::array<double, kCoarseArcs / 2 + 1> d2s, besides, margins;
    for (size_t i = 0; i < kCoarseArcs; ++i) {
        const double over = best.beside * (1 + 1e-9), under = best.d2;
        for (size_t l = 1; l < margins.size(); ++l) { // the rest of the phase takes as much as the arc
            const Takes t = takes({ys[i], ats[i], counts[i]}, {ys[i + l], ats[i + l], counts[i + l]});
            d2s[l] = t.d2;
            besides[l] = t.beside;
            margins[l] = t.d2 * over - under * t.beside;
        }
        for (auto l =
                 size_t(std::find_if(margins.begin() + 1, margins.end(), [](double m) { return !(m < 0); }) -
                        margins.begin());
             l < margins.size(); ++l)
            consider({d2s[l], besides[l]}, i * step, l * step);
    }
    for (int round = 0; round < 2; ++round) {
        const size_t end = a + length;
        for (size_t start = a + fine - step; start <= a + fine + step; ++start) {
            const size_t s0 = start % fine, l = (end + fine - s0) % fine;
            if (l > 0 && l < fine)
                consider(takes(prefix(s0), prefix(s0 + l)), s0, l);
        }
        const size_t from = a;
        const Sums head = prefix(from);
        for (size_t l = length > step ? length - step : 1; l <= std::min(fine - 1, length + step); ++l)
            consider(takes(head, prefix(from + l)), from, l);
    }
    return std::max(0.0, line - best.d2 / best.beside);
}

} // namespace trend99::detail
