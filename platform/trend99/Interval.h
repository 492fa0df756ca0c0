#pragma once
// One interval's tests (the header Trend99.h states the rule) and what they share across the intervals of a
// series.
#include "platform/trend99/OneTurnFit.h"
#include "platform/trend99/Polynomials.h"
#include "platform/trend99/Spectrum.h"
#include "platform/trend99/TrendParameters.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trend99::detail {

// An interval tests the periods it holds at least this often: below it a change with one turn can pass
// for most of a swing, and the swing's period and depth have no fair fit.
constexpr double kCyclesHeld = 1.5;
constexpr double kOversampling = 4; // the tested frequencies, as counted for the error probability

struct Finding {
    double logP = 0;
    double value = 0;  // period in seconds, slope in per cent a minute, deviation in per cent, variance ratio
    double value2 = 0; // relative amplitude in per cent (periodic only)
};

struct Interval {
    std::optional<Finding> linear;
    std::optional<Finding> curved;
    std::optional<Finding> periodic; // empty when the period band does not fit the interval
    Finding dispersion;
};

// The tested frequencies of every interval of one series, in cycles per channel: the band's, where the
// interval holds them at least kCyclesHeld times and two channels resolve them. `count` of them lie a
// quarter of the interval's Fourier spacing apart.
struct Grid {
    double first = 0, last = 0;
    size_t count = 0;
    bool longCut = false;  // band periods longer than the interval holds kCyclesHeld times left out
    bool shortCut = false; // periods shorter than two channels left out
};

// The grid of the intervals of `width` channels of `seconds` each; none when the band lies outside them.
std::optional<Grid> SearchGrid(size_t width, double seconds, const TrendParameters& p);

// Buffers and transforms shared by the intervals of one series, all of one width.
struct Workspace {
    explicit Workspace(size_t width) : polynomials(width), spectrum(width) {}
    Polynomials polynomials;
    Spectrum spectrum;
    OneTurnFit oneTurn;
    // The counts less their mean, the line's residuals and the one-turn curve.
    std::vector<double> x, residuals, curve;
};

// The tests of one interval of counts whose mean is `mean`. `threshold` is the logarithm of the share of the
// error probability that each test of the series has.
Interval Evaluate(std::span<const int32_t> counts, double mean, double seconds,
                  const std::optional<Grid>& grid, double threshold, Workspace& ws);

// What the periodic test reads of one interval: its counts less their mean, what the line leaves of them and
// its residual sum of squares, and the curve with one turn.
struct Series {
    std::span<const double> x, residuals, curve;
    double mean = 0, lineRss = 0;
    OneTurnFit::Result turn;
};
// The periodic test of one interval.
Finding Periodicity(const Series& series, Spectrum& spectrum, double seconds, const Grid& grid,
                    double threshold);

} // namespace trend99::detail
