#pragma once
// Sines fitted to an interval's residuals: one at a frequency, climbed to the top of a peak, and several at
// once beside a line.
#include <cmath>
#include <cstddef>
#include <functional>
#include <span>

namespace trend99::detail {

// A sine of one frequency fitted beside a line: on the line's residuals, with the phase counted from the
// interval's centre, so that the cosine is even and the sine odd; the constant then takes only the
// cosine's mean and the slope only the sine's trend, and the two amplitudes separate.
struct SineFit {
    double frequency = 0; // cycles per channel
    double explained = 0; // the sum of squares the sine takes from the residuals
    double cosine = 0, sine = 0;
    double Amplitude() const { return std::hypot(cosine, sine); }
};

SineFit FitSine(std::span<const double> residuals, double f);
// The fitted sine's values at each channel of `values`, without the constant.
void SineValues(const SineFit& fit, std::span<double> values);

// The top of the peak of `fit(f).explained` that `f` lies on, within [lo, hi]: golden-section searches `step`
// either side, moved on while the best lies at a search's end, so that a start on a peak's flank climbs to
// its top.
SineFit ClimbWith(double f, double step, double lo, double hi, const std::function<SineFit(double)>& fit,
                  int goldenSteps = 14);

// The peak of the sine fitted to `y` that `f` lies on.
SineFit Climb(std::span<const double> y, double f, double step, double lo, double hi);
// The most sines fitted beside a line at once.
inline constexpr size_t kMostSines = 10;
// The residual sum of squares of a line and sines of the given frequencies (kMostSines at most), least
// squares.
double FitLineAndSines(std::span<const double> y, std::span<const double> frequencies);

} // namespace trend99::detail
