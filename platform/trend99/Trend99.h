#pragma once
// The trend analysis of an MCS counting-rate series, behind the four calls the program makes: the version,
// the start, the progress and the result. The analysis itself is a pure function of the counts, the time per
// channel and the parameters, so runs repeat exactly.
//
// Method. The measured part of the series (first to last channel with counts) is cut into intervals of
// nIntervalWidth channels that overlap by half. An interval whose mean rate lies below lMinCountingRate or
// above lMaxCountingRate is not evaluated. Each evaluated interval is judged against its own scatter:
//   - linear drift: the least-squares slope, as a normal score;
//   - non-linear change: what polynomials of degree 2 to 4 take from the line's residuals, chi-square with
//     3 degrees; its figure is the curve's largest distance from the line;
//   - periodicity (below);
//   - dispersion: the line's residual sum of squares over the mean count, chi-square with width - 2 degrees.
// A line, or a line and the curve, that take less than half of the departure from the mean beyond Poisson
// scatter name no trend: the rate then moves faster than they do, and that is excess scatter.
// The error probability (per cent) is shared out over every test of every interval (Bonferroni), so the
// chance of any false finding in a series stays at or below it. The result names the strongest finding:
// periodic before non-linear before linear before excess scatter.
//
// Periodicity. The tested periods are the band's (nMinPeriod to nMaxPeriod) that the interval holds at least
// 1.5 times and two channels resolve. A period is named only where line + sine explains the interval
// significantly better, at the error probability, than each non-periodic alternative:
//   - the best curve with at most one turn: a least-squares rise then fall, or fall then rise, each part
//     monotone (pooled adjacent violators). It follows every change that turns at most once, whatever its
//     shape: a ramp, a decay, one step, an S-shaped rise, two steps the same way, a step up and back, a ramp
//     that stops, a decay on a rising or a falling ramp. Such a change leaves the curve nothing a sine could
//     take beyond the scatter, so none of them is named periodic, however strong. A swing the interval holds
//     1.5 times turns at least twice, and the curve leaves it. The test passes when either line + sine in the
//     curve's place or a sine beside the curve gains enough;
//   - a swing outside the tested periods (below the band, above it, longer than the interval), whose power
//     leaks into the band: beside the strongest sine fits outside them (searched from half a cycle per
//     interval to two channels), the sine inside must gain enough again. A fit that lies beyond the band's
//     edge by no more than three standard errors of its frequency counts as at the edge.
// The gain, the fall in the residual sum of squares over twice the scatter, is exponential for a sine that
// is not there, and is taken against the number of tested frequencies (four to the Fourier spacing). Period
// and depth come from the least-squares line + sine at the peak. Limits: a change that turns twice or more
// within one interval without repeating (up, down and up again) can be named; a swing on a change steeper
// than the swing itself, so that the sum never turns, is taken for that change.
//
// The errors text names the band's periods that no interval tested: longer than the interval's length over
// 1.5 ("periods above 68.3 s not tested"), shorter than two channels ("periods below 20.0 s not tested"),
// both ("only periods 20.0-68.3 s tested"), or all ("period band not covered").
#include "platform/trend99/TrendParameters.h"

#include <cstdint>
#include <span>
#include <string>

namespace trend99 {

// Both texts are single-line, at most 99 characters, and never begin with "$".
struct TrendOutcome {
    std::string result;
    std::string errors;
};

// The analysis of one series; `timePerChannel` in units of 10 ms.
[[nodiscard]] TrendOutcome AnalyseSeries(std::span<const int32_t> counts, uint16_t timePerChannel,
                                         const TrendParameters& parameters);

// The engine's version, as TrendGetVersion writes it.
inline constexpr const char* kVersion = "2.4 (Veltra engine)";

// The calls of the trend library. The buffers hold 100 characters; each text is written zero-terminated.
void TrendGetVersion(char* buffer);
// Starts an analysis of `channels` counts from `counts`.
void TrendStart(const int32_t* counts, int16_t channels, uint16_t timePerChannel,
                const TrendParameters* parameters);
// Per cent done; 100 when the analysis has ended (or none was started).
[[nodiscard]] uint8_t TrendGetProgress();
// 0 once both texts have been written; any other value: not yet.
[[nodiscard]] int16_t TrendGetResult(char* result, char* errors);

} // namespace trend99
