#pragma once
// The rules of the trend analysis that need no window: the bounds of the parameters dialog, the measured part
// of the MCS series, the time per channel handed to the analysis, the counting-rate check during a
// measurement, and the texts of the evaluation window.
#include "platform/trend99/TrendParameters.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace core {
struct SpectrumRecord;
}

namespace trend {

// Who opens the parameters dialog: the evaluation window to evaluate (the interval then fits the measured
// part of the series), or anyone else.
enum class ParameterCaller : int16_t { Other = 0, Evaluation = 1 };

inline constexpr int32_t kMinRateLimit = 1;
inline constexpr int32_t kMaxMinRate = 50000;
inline constexpr int32_t kMaxMaxRate = 500000;
inline constexpr int16_t kShortestPeriod = 30;
inline constexpr int16_t kLongestPeriod = 1000;
inline constexpr int32_t kNarrowestInterval = 200;

// The measured part of the MCS series: last - first + 1 of the channels with counts among the first
// `channels`, and 1 - channels when none holds counts.
[[nodiscard]] int32_t SeriesSpan(std::span<const uint32_t> mcs, int channels);

// The widest interval: the measured part (at least 200) for the evaluation, else the MCS channel count.
[[nodiscard]] int32_t UpperWidthBound(ParameterCaller caller, std::span<const uint32_t> mcs, int channels);
// The whole channels in 30 seconds at `timePerChannel` x 10 ms, at least 200; 200 for a time of 0.
[[nodiscard]] int32_t LowerWidthBound(uint16_t timePerChannel);
// The stored width within the bounds; where they cross, the lower one wins.
[[nodiscard]] int32_t WorkingWidth(int32_t stored, int32_t lower, int32_t upper);
// A period within 30 to 1000 s.
[[nodiscard]] int16_t LimitPeriod(int32_t period);

// The error probabilities the dialog offers, by option: 0.001, 0.01, 0.1 per cent. The option of a stored
// value, compared exactly; 0 for any other value.
[[nodiscard]] float ErrorProbabilityOfOption(int option);
[[nodiscard]] int OptionOfErrorProbability(float probability);

// The time per channel the analysis works with, in 10 ms: on a ZEF its own time per channel (100 µs) / 100,
// rounded halves to even and kept within 16 bits; on a KIB the time per channel as it is.
[[nodiscard]] uint16_t TrendTimePerChannel(const core::SpectrumRecord& spectrum);

// Too few measured channels for one interval of 30 seconds; a time per channel of 0 leaves nothing to
// evaluate.
[[nodiscard]] bool IsShortSeries(std::span<const uint32_t> mcs, int channels, uint16_t timePerChannel);

// The last completed channel's rate (counts x 100 / time per channel) not above the maximum. A time of 0
// gives no rate, and so no warning.
[[nodiscard]] bool IsRateWithinMaximum(int32_t lastChannelCounts, uint16_t timePerChannel, int32_t maximum);

// The texts of the evaluation window, one line each. The header: the version and the three lines of origin.
[[nodiscard]] QStringList TrendHeaderLines(const QString& version);
// The header, the result, the errors and the six parameters.
[[nodiscard]] QStringList TrendResultLines(const QString& version, const QString& result,
                                           const QString& errors, const trend99::TrendParameters& parameters);
// The header and the message that the measured part is too short.
[[nodiscard]] QStringList ShortSeriesLines(const QString& version);
// "Running TREND99: " + the per cent right-aligned in three + " % done".
[[nodiscard]] QString RunningText(int percent);

} // namespace trend
