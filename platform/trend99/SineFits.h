#pragma once
// Sines fitted to an interval: one at a frequency, climbed to the top of a peak, and several beside a line.
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace trend99::detail {

// A sine fitted beside a line, its phase counted from the centre: the cosine even and the sine odd, the
// constant takes only the cosine's mean and the slope only the sine's trend, and the two amplitudes separate.
struct SineFit {
    double frequency = 0; // cycles per channel
    double explained = 0; // the sum of squares the sine takes from the residuals
    double cosine = 0, sine = 0;
    double Amplitude() const { return std::hypot(cosine, sine); }
};

SineFit FitSine(std::span<const double> residuals, double f);
// The fitted sine's values at each channel of `values`, without the constant.
void SineValues(const SineFit& fit, std::span<double> values);

// The top of the peak of `fit(f).explained` that `f` lies on, within [lo, hi]: searches `step` either side,
// moved on while the best lies at a search's end, so that a start on a peak's flank climbs to its top.
SineFit ClimbWith(double f, double step, double lo, double hi, const std::function<SineFit(double)>& fit,
                  int goldenSteps = 14);
// The same climb, in 10 golden sections, to the least of `leaves(f)`: less than nothing explained.
SineFit ClimbLeast(double f, double step, double lo, double hi, const std::function<double(double)>& leaves);

inline constexpr size_t kMostSines = 10; // fitted beside a line at once

// Least squares in a line and sines (kMostSines at most), each sine's row kept as it is added.
class LineAndSines {
public:
    explicit LineAndSines(std::span<const double> y);
    // A sine with its products with the series, `Products(f)`.
    void Add(double f, const std::array<double, 2>& products);
    std::array<double, 2> Products(double f) const;
    // The residual sum of squares beside the sines added, and one more of frequency `f` where it is above 0.
    double Rss(double f = 0) const;
    // The sines added, each with its depth as fitted beside the line and the others.
    struct Fitted {
        double rss;
        std::vector<SineFit> sines;
    };
    Fitted Fit() const;

private:
    static constexpr size_t kMost = 1 + kMostSines;
    struct Blocks {
        std::array<double, kMost * kMost> even{}, odd{};
        std::array<double, kMost> evenProducts{}, oddProducts{};
        size_t m = 0;
    };
    struct Half {
        double s, c, sn, cn; // sin and cos of w / 2 and of n w / 2
    };
    // The row of a sine of w in `b`; its half turns, which the rows of sines added after it use.
    Half Append(Blocks& b, double w, const std::array<double, 2>& products) const;

    std::span<const double> y_;
    double squares_ = 0;
    size_t sines_ = 0;
    std::array<double, kMostSines> w_{};
    std::array<Half, kMostSines> halves_{};
    Blocks blocks_; // the line's and the sines' added
};

// A line and a sine of frequency `f` whose depth and phase change at one moment (a swing that starts, stops
// or changes its depth) fitted to `y`, the moment at the 128th of the interval that leaves least.
struct SwingThatChanges {
    double rss;
    SineFit before, after;
    double share; // of the interval before the moment
};
SwingThatChanges FitSwingThatChanges(std::span<const double> y, double f);

// The residual sum of squares of a line and sines of the given frequencies.
double FitLineAndSines(std::span<const double> y, std::span<const double> frequencies);

} // namespace trend99::detail
