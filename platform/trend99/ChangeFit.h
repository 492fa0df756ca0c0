#pragma once
// A swing on a one-time change (a parabola and one step), least squares in both at once, so that the change
// pulls neither the swing's period nor its depth and cannot take part of the swing as a free curve would.
#include "platform/trend99/SineFits.h"

#include <cstddef>
#include <span>
#include <vector>

namespace trend99::detail {

// The change alone fitted to `x`: a one-time change that no swing rides on.
struct Change {
    double rss = 0;
    size_t step = 0; // the channel its step comes at
};
Change FitChange(std::span<const double> x);
struct ChangeFit : Change {
    SineFit sine; // its cosine and sine beside the change
};
// The degrees of freedom of the fit: the change's three, the step's height and place, and the sine's three.
inline constexpr double kChangeFitDegrees = 8;
// Levels changing at a few channels, each change where it leaves least (cut in two again and again): random
// levels, as an intermittent source or shield makes them. Cut while a cut takes more than three `price` (its
// height, its place and a degree more for a place looked for among many), at most `most` times.
struct Levels {
    double rss = 0, dof = 0;
};
Levels FitLevels(std::span<const double> x, double price, size_t most);

// Where the change's step leaves least of `x` beside a sine of frequency `f` (swinging with `rate` if given).
size_t PlaceStep(std::span<const double> x, double f, std::span<const double> rate = {});
// What the change at `at` and sines of the given frequencies (swinging with `rate` if given) leave of `x`.
double FitChangeAndSines(std::span<const double> x, size_t at, std::span<const double> frequencies,
                         std::span<const double> rate = {});
// The rate relative to the mean `mean` that the change alone, its step at `at`, gives channel by channel.
std::vector<double> ChangeRate(std::span<const double> x, double mean, size_t at);

// What the change at `at` and sines of the given frequencies leave of `x`, in `left`; the sines fitted.
std::vector<SineFit> ChangeAndSinesLeave(std::span<const double> x, size_t at,
                                         std::span<const double> frequencies, std::span<double> left,
                                         std::span<const double> rate = {});

// A sine climbed beside the change at `at` from `start` in [lo, hi] by `step`; the step anew if `place`.
ChangeFit ClimbBesideChange(std::span<const double> y, size_t at, double start, double step, double lo,
                            double hi, std::span<const double> rate, bool place = true);

// The change and a sine fitted to `x` (less its mean `mean`), the sine climbed from `start` within [lo, hi],
// `step` either side at a time, swinging by a share of the rate as a source's does.
ChangeFit FitChangeAndSine(std::span<const double> x, double mean, double start, double step, double lo,
                           double hi);

} // namespace trend99::detail
