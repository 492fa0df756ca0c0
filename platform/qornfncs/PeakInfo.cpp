#include "platform/qornfncs/QornFncs.h"
#include "platform/qornfncs/Rounding.h"

#include <algorithm>
#include <cmath>

namespace qornfncs {
namespace {

using detail::RoundHalfEven;
using detail::SaturateToInt32;

// A Gaussian peak sampled at whole channels may stand up to this much above its highest channel only when it
// is narrower than a channel; beyond it the three channels do not describe a peak and the highest channel is
// used.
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

// Height of the Gaussian through the top channel p and its neighbours: a parabola through their logarithms.
double PeakHeight(const NetCounts& net, std::size_t p, std::size_t begin, std::size_t end) {
    const double top = net(p);
    if (p == begin || p == end)
        return top;
    const double left = net(p - 1);
    const double right = net(p + 1);
    if (!(left > 0 && right > 0))
        return top;
    const double la = std::log(left);
    const double lb = std::log(top);
    const double lc = std::log(right);
    const double curvature = la - 2 * lb + lc;
    if (!(curvature < 0))
        return top;
    const double height = std::exp(lb - (la - lc) * (la - lc) / (8 * curvature));
    return height <= kMaxHeightOverTopChannel * top ? std::max(height, top) : top;
}

// Where the net counts, walking outward from p, first fall below `level`; the ROI edge when they never do.
double LeftCrossing(const NetCounts& net, std::size_t p, std::size_t begin, double level) {
    for (std::size_t j = p; j > begin; --j) {
        const double below = net(j - 1);
        if (below < level) {
            const double above = net(j);
            return static_cast<double>(j - 1) + (level - below) / (above - below);
        }
    }
    return static_cast<double>(begin);
}

double RightCrossing(const NetCounts& net, std::size_t p, std::size_t end, double level) {
    for (std::size_t j = p; j < end; ++j) {
        const double below = net(j + 1);
        if (below < level) {
            const double above = net(j);
            return static_cast<double>(j + 1) - (level - below) / (above - below);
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
    f.dFwhmLeft = LeftCrossing(net, p, begin, height / 2);
    f.dFwhmRight = RightCrossing(net, p, end, height / 2);
    f.dFwtmLeft = LeftCrossing(net, p, begin, height / 10);
    f.dFwtmRight = RightCrossing(net, p, end, height / 10);
    f.dFwhm = f.dFwhmRight - f.dFwhmLeft;
    f.dFwtm = f.dFwtmRight - f.dFwtmLeft;
    return f;
}

PeakFigures ComputePeakInfo(std::span<const uint32_t> counts, int16_t roiBegin, int16_t roiEnd,
                            int16_t channels) {
    return ComputePeakInfoEx(counts, roiBegin, roiEnd, channels);
}

} // namespace qornfncs
