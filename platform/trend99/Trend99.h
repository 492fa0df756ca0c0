#pragma once
// The trend analysis of an MCS counting-rate series, behind the four calls the program makes: the version,
// the start, the progress and the result. The analysis itself is a pure function of the counts, the time per
// channel and the parameters, so runs repeat exactly.
//
// Method. The measured part of the series (first to last channel with counts) is cut into intervals of
// nIntervalWidth channels that overlap by half. An interval whose mean rate lies below lMinCountingRate or
// above lMaxCountingRate is not evaluated. In each evaluated interval three tests run against pure Poisson
// scatter (variance = mean count):
//   - linear drift: the least-squares slope over the interval, as a normal score;
//   - periodicity: the periodogram of the residuals of that line, searched four times finer than the
//     interval's Fourier grid over the frequencies of nMinPeriod to nMaxPeriod seconds that the interval
//     holds at least twice (and two channels resolve); the largest power (exponential under the null) is
//     taken against the number of frequencies searched; period and depth come from a least-squares fit of
//     line + sine whose frequency is refined between the strongest frequency's neighbours, inside the band,
//     and next to the grid's long end on up to nMaxPeriod, but no longer than the interval; a fit there that
//     runs to that bound follows a slow change, not a period, and is not taken. The errors text names the
//     periods not tested and those of them only fitted;
//   - dispersion: the residuals' sum of squares over the mean count, chi-square with width - 2 degrees.
// The error probability (per cent) is shared out over every test of every interval (Bonferroni), so the
// chance of any false finding in a series stays at or below it. The result names the strongest finding:
// periodic before linear before excess scatter.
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
inline constexpr const char* kVersion = "2.3 (Veltra engine)";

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
