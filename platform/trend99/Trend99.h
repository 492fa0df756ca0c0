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
//     3 degrees. Its figure is the rate's own largest distance from the line: the counts averaged over a 32nd
//     of the interval (fewer channels at its ends) follow a step, a decay or an S-shaped rise, and each
//     average counts only beyond two of its standard errors, about the largest its own scatter reaches, so
//     the scatter is kept out of the figure (which reads a change that much low: a +5 % step at a third of
//     1024 channels of 10,000 counts, 2.7 % off its line, reads 2.0-2.6 %);
//   - periodicity (below);
//   - dispersion: the residual sum of squares about the best curve with at most one turn (below) over the
//     mean count, chi-square in the channels less the curve's levels. One step, a ramp that stops or a decay
//     leaves no more than Poisson scatter about that curve, so none of them is excess scatter more often
//     than pure noise gets a finding.
// A line, or a line and the curve, that take less than half of the departure from the mean beyond Poisson
// scatter name no trend: the rate then moves faster than they do, and that is excess scatter.
// The error probability (per cent) is shared out over every test of every interval (Bonferroni), so the
// chance of any false finding in a series stays at or below it. The result names the strongest finding:
// periodic before non-linear before linear before excess scatter.
//
// Periodicity. The tested periods are the band's (nMinPeriod to nMaxPeriod) that the interval holds at least
// 1.5 times and two channels resolve, four tested frequencies to the Fourier spacing (a cycle an interval).
// The test chooses once among whole models of the interval, names a swing of the model chosen, and judges
// that swing by its own gain. What competes: models that hold at least one swing.
//   - Swings beside the line, from two starts (the strongest peak of what the line leaves among the tested
//     periods, and anywhere): the first climbed to its peak's top, then a second and a third, each the
//     strongest peak of what the line and those found leave at least 0.9 Fourier spacings from them while it
//     stands beyond what the scatter could make among the tested frequencies (the third: among all
//     searched), all climbed again in the least squares of the line and all of them; a model for one, two
//     and three swings.
//   - A swing that changes: where two of those lie within 1.5 Fourier spacings, one sine whose depth and
//     phase change at one moment (a swing that starts or stops), beside the others.
//   - Swings on a one-time change (a parabola and a step at the channel that leaves least), where that change
//     pays for its freedom beside the line: one sine swinging by a share of the rate, from the swing named
//     beside the line and from the strongest peak of what the change leaves, and two, climbed in turn beside
//     each other and the change with its step placed anew (three rounds at most), both among the tested
//     periods.
//   - Shapes: a peak's own where a harmonic beside it (the 2nd or 3rd) stands beyond the scatter, and the two
//     whole fractions of the swing named by the cheapest swings beside the line and on the change that the
//     spectrum ranks highest, where the fraction's peak beside that swing holds at least half the gain a
//     shape's fundamental needs to stand (below); each fitted as the line with the fundamental and its
//     harmonics up to the 8th, as the counts folded into 20 bins of its phase (one a channel where a cycle is
//     shorter), and as two levels, one for an arc of the phase (a pulse train, a square wave). The swings
//     found beside the line at whole multiples of the fundamental (within three standard errors of the
//     difference or a quarter of a Fourier spacing) stand in for those harmonics and set the fundamental,
//     which is never moved to meet another swing; one on no harmonic stays beside the shape where it stands
//     beyond the scatter. A shape competes only where its fundamental stands beyond the scatter beside the
//     rest and is at least half as deep as each harmonic among the tested periods (short of it by more than
//     three standard errors of the difference, the fundamental is an unrelated swing, at an exact fraction
//     too).
// The changes without a swing are the nulls, not candidates: the line; the best curve with at most one turn
// (a least-squares rise then fall, or fall then rise, each part monotone, by pooled adjacent violators),
// which follows every change that turns once, whatever its shape; and the change with one step.
// The cheapest model is chosen: its residual sum of squares plus, for each degree of freedom, log(width)
// times the least variance any model leaves (never below Poisson's); a place looked for among many (a step
// among the channels, a fold's bins among their offsets) costs a degree more.
// The swing named is the deepest of the chosen model's swings among the tested periods (a fit beyond an
// edge by no more than three standard errors of its frequency counts as at the edge) that is no harmonic of
// a lower one: at a whole multiple of a swing at least half as deep, it is that swing's harmonic unless,
// tied to the multiple, the two leave more than the scatter could make at the error probability. A shape's
// own period is named where its fundamental lies among the tested periods (its error counting its second
// harmonic too, and within a quarter of a Fourier spacing at the short edge) and is deeper; a fold or two
// levels only where the interval holds two cycles. A shape repeating above the tested periods names none.
// The swing's gain is its own: the model against the same model without that swing or shape, refitted, and
// against each null, whose residual sum is first raised by what its further degrees of freedom take from
// the scatter (twice for the curve against a lone sine, as in Mallows's Cp: the curve follows a swing that
// rises or falls between its dips); the least is chi-square in two degrees, taken against the number of
// tested frequencies. A swing must stand against changes of random level too: levels changing at up to 64
// channels (each change placed where it leaves least, paying two degrees) that cost less than the model
// beyond what the scatter could make at the error probability name no period; and the gain must stand
// against the spectrum's own level beside the swing (what the model leaves, one to eight Fourier spacings
// either side, away from the frequencies it fits), an F-ratio with two and twice that many degrees.
// Why series come out right: a sine is the cheapest model of itself; two or three unrelated swings are
// fitted together and the deepest named; a swing that starts or stops is one changing sine, named at its
// period with its depth averaged over the interval (about half its own for a swing in half of it); a square
// wave, a sawtooth or a pulse train is its own shape, named at the period it repeats with, or at none above
// the tested periods, for its fundamental is at least half as deep as its harmonics; an in-band swing beside
// a shallower slow swing near or at a fraction of its frequency is no shape's harmonic and is named; a
// change with one turn leaves the curve nothing a sine could take beyond the scatter, and a one-time change
// leaves the swing fitted on it nothing either.
// Limits: the error probability holds for Poisson scatter; random switching between two levels 2 % apart
// after waits of 30 s on average is named periodic in at most 5 of 50 series (3 of 50 at most in each of our
// seven set-ups); a change that turns twice within one interval without repeating (up, down and up again) can
// be named; a swing on a change at least as steep as the swing is mostly taken for that change (named at its
// period in up to 9 of 30), and one less than 1.5 times as steep can be; a swing held less than twice beside
// a change, or fewer than five cycles within part of the series, can be named off its period; a slow swing at
// least half as deep as an in-band swing, within a quarter of a Fourier spacing of a fraction of it, makes
// one shape with it, and no period is named; in an interval that holds the tested periods two to five times
// three swings pull one another, and the deepest can be named off its period (about one in twenty of 5, 3 and
// 2 % swings a Fourier spacing apart, 10 ms channels); a shape above the tested periods held less than 1.1
// times cannot be folded and can pass for a change beside a swing at its harmonic.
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
inline constexpr const char* kVersion = "2.5 (Veltra engine)";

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
