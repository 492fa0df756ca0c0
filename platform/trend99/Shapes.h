#pragma once
// A shape that repeats with one frequency, whatever its form: a line and the counts folded at that frequency
// into bins of its phase, each bin's mean (beside the line) the shape there.
#include <cstddef>
#include <span>
#include <vector>

namespace trend99::detail {

// A series' running sums, so that a run of channels' sum is a difference.
struct Running {
    explicit Running(std::span<const double> y);
    std::vector<double> sums;      // of the first i channels
    double squares = 0, slope = 0; // of y with itself and with the channel's place about the centre
};
// The residual sum of squares of `y` about a line and the means of `bins` bins of the phase of frequency `f0`
// (cycles per channel), at the best of a few offsets (shares of a bin), `finely` a quarter channel apart.
double Fold(const Running& y, double f0, size_t bins, bool finely = false);
// The residual sum of squares of `y` (`running` its sums) about two levels repeating with frequency `f0`: one
// for an arc of the phase, one for the rest (a pulse train, a square wave), arc ends to a quarter channel.
double TwoLevelsRss(std::span<const double> y, const Running& running, double f0);

} // namespace trend99::detail
