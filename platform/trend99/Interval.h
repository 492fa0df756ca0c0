#pragma once
// One interval's tests (Trend99.h states the rule) and what they share across the intervals of a series.
#include "platform/trend99/OneTurnFit.h"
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
    std::optional<Finding> linear, curved, periodic; // periodic: none where the band does not fit
    Finding dispersion;
};

// The tested frequencies of a series' intervals, in cycles per channel: the band's that an interval holds
// kCyclesHeld times and two channels resolve, `count` of them a quarter of a Fourier spacing apart.
struct Grid {
    double first = 0, last = 0;
    size_t count = 0;
    bool longCut = false;  // band periods longer than the interval holds kCyclesHeld times left out
    bool shortCut = false; // periods shorter than two channels left out
};

// The grid of the intervals of `width` channels of `seconds` each; none when the band lies outside them.
std::optional<Grid> SearchGrid(size_t width, double seconds, const TrendParameters& p);

// The non-linear test's polynomials of degree 0 to 4, orthogonal over the interval's channels (symmetric
// about its centre), by their recurrence p[d] = t p[d-1] - beta[d] p[d-2], t from -1 to 1 over the interval.
class Polynomials {
public:
    static constexpr size_t kTerms = 5;
    explicit Polynomials(size_t width) : width_(width) {
        norms_[0] = double(width);
        for (size_t d = 1; d < kTerms; ++d) {
            if (d >= 2)
                beta_[d] = norms_[d - 1] / norms_[d - 2];
            double p[kTerms];
            for (size_t i = 0; i < width; ++i) {
                Values(i, p);
                norms_[d] += p[d] * p[d];
            }
        }
    }
    void Values(size_t i, double* p) const {
        p[0] = 1;
        p[1] = (2 * double(i) - (double(width_) - 1)) / double(width_);
        for (size_t d = 2; d < kTerms; ++d)
            p[d] = p[1] * p[d - 1] - beta_[d] * p[d - 2];
    }
    double Norm(size_t d) const { return norms_[d]; }

private:
    size_t width_;
    double norms_[kTerms] = {}, beta_[kTerms] = {};
};

// Buffers and transforms shared by the intervals of one series, all of one width.
struct Workspace {
    explicit Workspace(size_t width) : polynomials(width), spectrum(width) {}
    Polynomials polynomials;
    Spectrum spectrum;
    OneTurnFit oneTurn;
    std::vector<double> x, residuals, curve; // the counts less their mean, the line's residuals, the curve
};

// The tests of one interval of mean `mean`; `threshold`: log of each test's share of the error probability.
Interval Evaluate(std::span<const int32_t> counts, double mean, double seconds,
                  const std::optional<Grid>& grid, double threshold, Workspace& ws);

// What the periodic test reads: the counts less their mean, the line's residuals and rss, the one-turn fit.
struct Series {
    std::span<const double> x, residuals;
    double mean = 0, lineRss = 0;
    OneTurnFit::Result turn;
};
Finding Periodicity(const Series& series, Spectrum& spectrum, double seconds, const Grid& grid,
                    double threshold);

} // namespace trend99::detail
