#pragma once
// A shape that repeats with one frequency, whatever its form: a line and the counts folded at that frequency
// into bins of its phase, each bin's mean (beside the line) the shape there.
#include <cstddef>
#include <span>

namespace trend99::detail {

// The residual sum of squares of `y` about a line and the means of `bins` bins of the phase of frequency `f0`
// (cycles per channel), at the best of a few offsets of the bins (a share of a bin); `finely`: offsets a
// quarter of a channel apart.
struct Folding {
    double offset, rss;
};
Folding Fold(std::span<const double> y, double f0, size_t bins, bool finely = false);
// The residual sum of squares of `y` about two levels that repeat with frequency `f0`: one for an arc of the
// phase, the other for the rest (a pulse train, a square wave), the arc's ends placed within a quarter of a
// channel.
double TwoLevelsRss(std::span<const double> y, double f0);

} // namespace trend99::detail
