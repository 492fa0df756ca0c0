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
// 1.5 times and two channels resolve. Three changes without a swing are the nulls: the line; the best curve
// with at most one turn (a least-squares rise then fall, or fall then rise, each part monotone, by pooled
// adjacent violators), which follows every change that turns at most once, whatever its shape (a ramp, a
// decay, one step, an S-shaped rise, a step up and back, a ramp that stops); and a smooth change with one
// step (a parabola and a step at the channel that leaves least). The swings: from the strongest peak among
// the tested periods of the line's residuals and of what the one-turn curve leaves, these fits compete:
//   - the line and a sine, its frequency climbed to the top of the peak;
//   - where a harmonic beside the peak (the 2nd or the 3rd) stands beyond the scatter, the peak as the
//     fundamental of a shape that is no sine (a square wave, a sawtooth, a pulse train): the line with the
//     fundamental and its harmonics up to the 8th, and the counts folded at the fundamental into 20 bins of
//     its phase (a fold is free between its repeats: it is named only where the interval holds two cycles);
//   - where the smooth change with one step pays for its freedom beside the line and beside the swing: that
//     change and a sine that swings by a share of the rate, least squares in all their terms at once, from
//     the strongest swing beside the line, beside the one-turn curve and beside the change alone, the step
//     placed beside the sine and the sine climbed again beside the step. So a change that a swing rides on
//     pulls neither its period nor its depth.
// Of these the one with the least residual sum of squares once each degree of freedom pays log(width) times
// the scatter gives the period and the depth; a shape only where its fundamental is a swing of its own (as in
// (1) below, beside the swings found from the strongest peak among the tested periods). Where the best is a
// sine, alone or on the change, the swings found are it and the strongest peak of what the line and it leave,
// over every frequency looked at, the two climbed in turn, each beside the other; where both lie among the
// tested periods, neither is a whole multiple of the other (within three standard errors of the difference or
// a quarter of a Fourier spacing: such are one shape's harmonics) and, fitted together beside the line, cost
// less than the best fit, they are the fit, and the deeper is named at its own period and depth: a second
// swing pulls a lone sine's peak, and a change fitted with one swing takes part of the other. The two are
// also found with each taken less its line before the other is climbed, and are a pair only where that finds
// two such swings too: climbed on what the line leaves of the other, a swing held 1.4 times is pulled into
// the band off the harmonic it makes with the other, and climbed the second way it can settle on neither. A
// swing on the change named as no part of a shape, with no pair beside the line, is named from two swings
// found beside the change, for the line cannot tell a second swing from the step's misfit: where the
// strongest peak of what the change and the swing leave stands beyond what the scatter could make among the
// tested frequencies and the two, as first found, already cost less than the one, they are climbed in turn,
// each beside the change with its step as it stands and beside the other, the step then placed anew, until
// the swings and the step stay; from the step placed with the one swing, from the change's own, and from the
// two swings found beside the line with the step placed beside them (placed with one swing, or alone, a step
// can take the other's long cycle; a start that the pair climbed already holds, on both peaks with that
// step, is not climbed again); where the best pair costs less than the one and neither is a whole multiple
// of the other, the deeper is named. A shape chosen as the best fit is tried so too, from the
// cheapest swing on the change, and the pair named where it costs less than the shape; and a shape
// repeating with a fraction of the swing must cost less than that pair as well: a shape's harmonics, or a
// fold held barely more than once, take a step and a second swing near one of them. A third swing pulls both
// swings of a pair in an interval that holds them few times, and a change fitted with one swing takes it:
// where a pair is named beside the line, a swing on the change or a shape named at its fundamental's peak,
// each with two swings found beside the line (and from the strongest sine beside the line where that lies on
// another peak, with the swing found beside it: a shape or a change can take the deepest swing's peak, and
// the cheaper three are kept), and
// the strongest peak of what the line and the two leave stands beyond what the scatter could make among the
// tested frequencies, and the three as first found already cost less than the best fit, the three are
// climbed in turn, each in the least squares of the line and all three (climbed on what the line leaves, a
// swing held twice is pulled), and where they cost less than the best fit and the deepest is no whole
// multiple of either other, among the tested periods, it is named; but where the
// pair on the change, from the cheapest swing on it, costs less than the pair and the three, its deeper swing
// is named, for the line cannot tell a step from a third swing. The test is its
// gain over each null, chi-square in the degrees of freedom it adds, each null's sum first raised by what its
// further degrees of freedom take from the scatter; against a lone sine the one-turn curve's further levels
// pay twice that (as in Mallows's Cp), for the curve follows a swing that rises or falls between its dips. A
// swing fitted with the change, and two swings fitted together, must also gain beside the one-turn curve
// fitted anew with them (in turn, from the curve alone and from the swings' fit, the better kept), the
// curve's further levels paying twice as above: at high counts the parabola and step leave a decay's
// third-order remainder, which a sine takes, while the curve follows a decay of any half-life and leaves a
// sine nothing. The gain is taken against the number of tested frequencies (four to the Fourier spacing) and
// must hold again beside the strongest sine outside the tested periods (half a cycle per interval to two
// channels, placed beside the line), whose power leaks in. Where the best fit does not stand so, the pair on
// the change (above), where it costs less, is judged so in its place, its two swings together beside the
// curve: a step placed with one swing takes part of another's long cycle, and the one then stands beside no
// change, nor two swings beside the line beside the step. Shapes. A found swing is part of a shape that
// repeats with a lower frequency where (1) that frequency is itself a swing beyond the scatter at the error
// probability (counted among the tested frequencies) beside the shape's further harmonics and the swings
// found (each standing in for the harmonic it lies on; one that lies on no harmonic counts where it stands
// beyond the scatter beside the shape; one within half a Fourier spacing of a fundamental below the tested
// periods is that fundamental, pulled off its peak by the line), the swings found beside the line or found
// each less its line, whichever lets it stand (beside the line, a fundamental held few times is taken by a
// second swing at the lowest frequency looked at, and the first is pulled off its harmonic), (2) the swing
// adds nothing beyond the scatter beside the shape, and (3) the shape costs no more than the swing's fit as
// above (a fold one degree more; a fit on a change one less, for its step's place). The fundamentals put
// forward are the two whole fractions of the swing's frequency that the spectrum of the line's residuals
// ranks highest (a fold placed within a quarter of a Fourier spacing of the swing's multiple), and where the
// swing is fitted with the change, those of the strongest swing beside the line too (the step takes a shape's
// sharp edge and pulls the swing off its harmonic), unless the fraction lies among the tested periods and the
// second swing found lies on its peak without being its fundamental (the swing no whole multiple of it within
// three standard errors of the difference or a quarter of a Fourier spacing); and the shapes of lower peaks.
// A peak's own shape is placed within a Fourier spacing of the peak, for the line and its harmonics pull a
// peak the interval holds few times (outside the tested periods a fold is looked for at a quarter of a bin's
// width in cycles an interval, for it fits only where its repeats meet the shape's within a bin across the
// interval); where the peak is among the tested periods the shape is named at the peak itself (outside them
// at its own fundamental), and so is a shape chosen as the best fit, at the peak of its fundamental beside
// the line: a fundamental is never moved to meet another swing. The lowest that holds is the shape's: among
// the tested periods it is named; above them no period is, and the result is what else fits. Why other series
// come out right: a square wave, a sawtooth or a pulse train has its fundamental as a swing of its own, and
// its harmonics in the band are what its shape leaves nothing of, so it is named at the period it repeats
// with, or at none; a sine in the band has no fraction that is a swing of its own beside it and the swings
// found, so (1) fails and it is named; of two unrelated swings in the band, neither is a shape's harmonic
// (the second is no fundamental of a fraction it lies near, and no shape's fundamental moves to meet it), so
// the two are fitted together and the deeper is named; a real in-band swing at a whole fraction of the period
// of a real swing above the band makes one shape with it, which (1) to (3) take for the longer one, so no
// period is named; a change with one turn leaves the curve nothing a sine could take beyond the scatter,
// however strong, and a one-time change that the parabola and step follow leaves the swing's fit on it
// nothing either. A fit beyond the band's edge by no more than three standard errors of its frequency counts
// as at the edge, a shape's by its fundamental alike, whose error counts its second harmonic too (at the
// short edge within a quarter of a Fourier spacing too, where its harmonics lie beyond the band): a shape
// repeating beyond the long edge is named at no period. Every swing climbs up to half a Fourier spacing
// beyond the tested periods, the one on a change too, so that a sine that a shape beyond the edge leaves
// beside the change is not held at the edge. Limits: a change that turns twice or more within one interval
// without repeating (up, down and up again) can be named; a swing on a change steeper than the swing, so that
// the sum never turns, is taken for that change, and one less than about 1.5 times as steep as the change can
// be, for its sum barely turns; a swing held less than twice beside a change can be named off its period,
// where the parabola takes part of a cycle; an in-band swing and a swing above the tested periods whose
// multiple lies less than one Fourier spacing from it are taken for one shape; in an interval that holds the
// tested periods two to five times, three swings pull one another, and a third can make a fraction of a
// swing pass for a shape's fundamental, so the deepest can be named off its period, or another named (about
// one in twenty of 5, 3 and 2 % swings a Fourier spacing apart, 10 ms channels); two swings at two and three
// times one frequency repeat together with it, and beside a step, whose power lies at every low frequency,
// that frequency passes for a shape's fundamental: they are named at its period, or at none where it lies
// beyond the tested ones; a shape above the tested periods that the interval holds less than 1.1 times cannot
// be folded and may pass for a change beside a swing at its harmonic; a non-sine swing on a change steep
// enough to hide it is taken for the change; a swing present in only part of the series may be named off its
// period.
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
