#pragma once
// Running the trend library over the MCS series of the spectrum in memory: after a measurement behind the
// progress window, from the evaluation window with its progress in a text line. The library's four calls go
// through one replaceable table, so that tests can stand in a library that never finishes.
#include "platform/trend99/TrendParameters.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace trend {

struct TrendLibrary {
    void (*GetVersion)(char* buffer);
    void (*Start)(const int32_t* counts, int16_t channels, uint16_t timePerChannel,
                  const trend99::TrendParameters* parameters);
    uint8_t (*GetProgress)();
    int16_t (*GetResult)(char* result, char* errors);
};
// Our own engine unless a test has put another in.
TrendLibrary& Library();

// The library's version text, before its first zero character.
[[nodiscard]] QString ReadTrendVersion();

// How long the program waits for the library at most, in milliseconds of the clock.
inline constexpr int64_t kTrendPatienceMs = 60000;

struct TrendTexts {
    QString result;
    QString errors;
};

// Starts the library on the first `channels` counts of the MCS row, polls its progress every 100 ms, showing
// each value (100 at most), waits a second and fetches the texts. A library that does not finish within a
// minute leaves "TREND99 did not finish" as the error text.
[[nodiscard]] TrendTexts RunTrendLibrary(int16_t channels, uint16_t timePerChannel,
                                         const std::function<void(int percent)>& shown);

// After a measurement: the analysis behind the progress window "Running TREND99"; the texts go into the
// spectrum in memory.
void RunTrendAnalysis();

// The poll's check while a measurement runs with the analysis on: false once the last completed channel's
// rate exceeds the maximum counting rate.
[[nodiscard]] bool IsCountRateWithinTrendMaximum();

} // namespace trend
