#include "platform/qornfncs/QornFncs.h"
#include "platform/qornfncs/Rounding.h"

#include <algorithm>
#include <cmath>

namespace qornfncs {
namespace {

using detail::RoundHalfEven;
using detail::SaturateToInt32;

// A fitted height further than this from the highest channel's, either way, means the top is no Gaussian: a
// sampled Gaussian stands that far above its highest channel only when it is narrower than a channel.
constexpr double kMaxHeightOverTopChannel = 1.5;

// Net counts of the ROI above the straight background through its two edge channels.
class NetCounts {
public:
    NetCounts(std::span<const uint32_t> counts, std::size_t begin, std::size_t end)
        : counts_(counts), begin_(begin), left_(counts[begin]),
          slope_((static_cast<double>(counts[end]) - counts[begin]) / static_cast<double>(end - begin)) {}

    double operator()(std::size_t i) const {
        return counts_[i] - (left_ + slope_ * static_cast<double>(i - begin_));
    }

private:
    std::span<const uint32_t> counts_;
    std::size_t begin_;
    double left_;
    double slope_;
};

// Height of the Gaussian fitted to the top of the peak: the channels around p whose net counts stay above
// half of p's, at least p and its two neighbours. A parabola through their logarithms by least squares, each
// weighted by its counts (the logarithm of a Poisson count n varies as 1/n); exact for a Gaussian line, and
// on noisy counts it averages the noise of the top instead of taking the luckiest channel. N(p) itself where
// no such Gaussian fits.
double PeakHeight(const NetCounts& net, std::size_t p, std::size_t begin, std::size_t end) {
    const double top = net(p);
    std::size_t first = p;
    std::size_t last = p;
    while (first > begin && net(first - 1) >= top / 2)
        --first;
    while (last < end && net(last + 1) >= top / 2)
        ++last;
    first = std::min(first, p > begin ? p - 1 : p);
    last = std::max(last, p < end ? p + 1 : p);
    if (last - first < 2)
        return top;
    // Normal equations of ln N(x) = a + b x + c x^2, x = i - p.
    double s[5] = {};
    double t[3] = {};
    for (std::size_t i = first; i <= last; ++i) {
        const double v = net(i);
        if (!(v > 0))
            return top;
        const double x = static_cast<double>(i) - static_cast<double>(p);
        const double y = std::log(v);
        double xk = v;
        for (int k = 0; k < 5; ++k, xk *= x) {
            s[k] += xk;
            if (k < 3)
                t[k] += xk * y;
        }
    }
    const auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                         double a32, double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
    };
    const double d = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (!(std::abs(d) > 0))
        return top;
    const double a = det3(t[0], s[1], s[2], t[1], s[2], s[3], t[2], s[3], s[4]) / d;
    const double b = det3(s[0], t[0], s[2], s[1], t[1], s[3], s[2], t[2], s[4]) / d;
    const double c = det3(s[0], s[1], t[0], s[1], s[2], t[1], s[2], s[3], t[2]) / d;
    if (!(c < 0))
        return top;
    const double vertex = -b / (2 * c);
    const double height = std::exp(a - b * b / (4 * c));
    const bool plausible = vertex >= static_cast<double>(first) - static_cast<double>(p) &&
                           vertex <= static_cast<double>(last) - static_cast<double>(p) &&
                           height >= top / kMaxHeightOverTopChannel &&
                           height <= kMaxHeightOverTopChannel * top;
    return plausible ? height : top;
}

// Where between channel `in` (net count `above` >= level) and its outer neighbour `out` (`below` < level) the
// peak falls to `level`, as a fraction 0..1 of the way out. Along the Gaussian through `inner` (the channel
// inside `in`), `in` and `out` when all three are positive, which is exact for a Gaussian line; else along
// the straight line.
double CrossingFraction(double inner, double above, double below, double level) {
    const double straight = (above - level) / (above - below);
    if (!(inner > 0 && below > 0))
        return straight;
    const double l0 = std::log(above);
    const double slope = (std::log(below) - std::log(inner)) / 2;
    const double curvature = (std::log(below) + std::log(inner) - 2 * l0) / 2;
    const double target = std::log(level) - l0;
    double x = 0;
    if (curvature == 0) {
        x = target / slope;
    } else {
        const double discriminant = slope * slope + 4 * curvature * target;
        if (!(discriminant >= 0))
            return straight;
        // The root on the falling side, written so that it does not cancel when the curvature is small.
        const double root = std::sqrt(discriminant);
        x = slope < 0 ? 2 * target / (slope - root) : (-slope - root) / (2 * curvature);
    }
    return x >= 0 && x <= 1 ? x : straight;
}

// Where the net counts, walking outward from p, first fall below `level`; the ROI edge when they never do.
double LeftCrossing(const NetCounts& net, std::size_t p, std::size_t begin, std::size_t end, double level) {
    for (std::size_t j = p; j > begin; --j) {
        const double below = net(j - 1);
        if (below < level) {
            const double inner = j < end ? net(j + 1) : 0.0;
            return static_cast<double>(j) - CrossingFraction(inner, net(j), below, level);
        }
    }
    return static_cast<double>(begin);
}

double RightCrossing(const NetCounts& net, std::size_t p, std::size_t begin, std::size_t end, double level) {
    for (std::size_t j = p; j < end; ++j) {
        const double below = net(j + 1);
        if (below < level) {
            const double inner = j > begin ? net(j - 1) : 0.0;
            return static_cast<double>(j) + CrossingFraction(inner, net(j), below, level);
        }
    }
    return static_cast<double>(end);
}

} // namespace

PeakFiguresEx ComputePeakInfoEx(std::span<const uint32_t> counts, int16_t roiBegin, int16_t roiEnd,
                                int16_t channels) {
    PeakFiguresEx f;
    const std::size_t available =
        std::min(counts.size(), static_cast<std::size_t>(std::max<int16_t>(channels, 0)));
    if (available == 0 || roiEnd < 0 || roiEnd < roiBegin)
        return f;
    const std::size_t begin = static_cast<std::size_t>(std::max<int16_t>(roiBegin, 0));
    const std::size_t end = std::min(static_cast<std::size_t>(roiEnd), available - 1);
    if (begin > end)
        return f;

    uint64_t sum = 0;
    for (std::size_t i = begin; i <= end; ++i)
        sum += counts[i];
    const double n = static_cast<double>(end - begin + 1);
    const double edges = static_cast<double>(counts[begin]) + counts[end];
    f.dIntegral = static_cast<double>(sum);
    const double area = f.dIntegral - n * edges / 2;
    const double variance = end > begin ? f.dIntegral - edges + (1 - n / 2) * (1 - n / 2) * edges : 0.0;
    f.lArea = SaturateToInt32(RoundHalfEven(area));
    f.lAreaError = SaturateToInt32(RoundHalfEven(std::sqrt(std::max(variance, 0.0))));
    if (end - begin < 2 || !(area > 0))
        return f;

    const NetCounts net(counts, begin, end);
    std::size_t p = begin;
    double top = net(begin);
    double weight = 0;
    double moment = 0;
    for (std::size_t i = begin; i <= end; ++i) {
        const double v = net(i);
        if (v > top) {
            top = v;
            p = i;
        }
        if (v > 0) {
            weight += v;
            moment += v * static_cast<double>(i);
        }
    }
    if (!(top > 0) || moment == 0)
        return f;

    const double height = PeakHeight(net, p, begin, end);
    f.dCentroid = moment / weight;
    f.dFwhmLeft = LeftCrossing(net, p, begin, end, height / 2);
    f.dFwhmRight = RightCrossing(net, p, begin, end, height / 2);
    f.dFwtmLeft = LeftCrossing(net, p, begin, end, height / 10);
    f.dFwtmRight = RightCrossing(net, p, begin, end, height / 10);
    f.dFwhm = f.dFwhmRight - f.dFwhmLeft;
    f.dFwtm = f.dFwtmRight - f.dFwtmLeft;
    return f;
}

PeakFigures ComputePeakInfo(std::span<const uint32_t> counts, int16_t roiBegin, int16_t roiEnd,
                            int16_t channels) {
    return ComputePeakInfoEx(counts, roiBegin, roiEnd, channels);
}

} // namespace qornfncs
