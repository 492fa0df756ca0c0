#pragma once
// A shape that repeats with one frequency, whatever its form: a line and the counts folded at that frequency
// into bins of its phase, each bin's mean (beside the line) the shape there.
#include <cstddef>
#include <span>

namespace trend99::detail {

// The residual sum of squares of `y` about a line and the means of `bins` bins of the phase of frequency `f0`
// (cycles per channel), at the best of a few offsets of the bins (a share of a bin).
struct Folding {
    double offset, rss;
};
Folding Fold(std::span<const double> y, double f0, size_t bins);
// The residual sum of squares of the folded shape and a sine of frequency `f` fitted together.
double FoldedAndSineRss(std::span<const double> y, double f0, size_t bins, double offset, double f);

} // namespace trend99::detail
