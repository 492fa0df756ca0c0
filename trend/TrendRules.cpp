/*
 * Works out the limits and texts of the trend evaluation from the values passed in, without
 * touching windows or program state. SeriesSpan measures the stretch of channels that holds
 * counts; the upper width bound and the short-series test both rest on it. That test and the lower
 * width bound also share the quotient 3000 / time per channel, so a change to one has to be made
 * in the other.
 */
#include "trend/TrendRules.h"

#include "core/Rounding.h"
#include "core/SpectrumRecord.h"
#include "core/TextHelpers.h"
#include "platform/devlink/McaRecords.h"
#include "platform/trend99/TrendCredit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trend {
namespace {

// The index is the option number. The lookup back compares floats for equality, which works for
// values taken from this table.
constexpr std::array<float, 3> kErrorProbabilities = {0.001f, 0.01f, 0.1f};

// Right-aligned in six characters; a longer text whole.
QString R(const QString& text) {
    return text.rightJustified(6, QLatin1Char(' '));
}

} // namespace

// Counts from the first to the last non-zero channel, both included; zeros in between count too.
// With counts only in channels 3 and 10 the result is 11 - 3 = 8. A series without counts gives 1
// - channels, for example -255 for 256 channels, so callers must expect zero or less.
int32_t SeriesSpan(std::span<const uint32_t> mcs, int channels) {
    const auto row = mcs.first(std::clamp<size_t>(size_t(std::max(channels, 0)), 0, mcs.size()));
    const auto first = std::find_if(row.begin(), row.end(), [](uint32_t c) { return c != 0; });
    if (first == row.end())
        return 1 - channels;
    const auto last = std::find_if(row.rbegin(), row.rend(), [](uint32_t c) { return c != 0; });
    return int32_t((row.rend() - last) - (first - row.begin()));
}

int32_t UpperWidthBound(ParameterCaller caller, std::span<const uint32_t> mcs, int channels) {
    if (caller == ParameterCaller::Other)
        return channels;
    const int32_t span = SeriesSpan(mcs, channels);
    return span < kNarrowestInterval ? kNarrowestInterval : span;
}

// The integer division rounds down: a time of 7 gives 428. Zero is caught first, as it would
// divide by zero.
int32_t LowerWidthBound(uint16_t timePerChannel) {
    if (timePerChannel == 0)
        return kNarrowestInterval;
    return std::max<int32_t>(3000 / timePerChannel, kNarrowestInterval);
}

// The lower bound is applied last and wins when the bounds cross: stored 50, lower 30 and upper 20
// give 30.
int32_t WorkingWidth(int32_t stored, int32_t lower, int32_t upper) {
    return std::max(std::min(stored, upper), lower);
}

int16_t LimitPeriod(int32_t period) {
    // Clamped while still 32 bits wide, so a large period ends at the limit instead of wrapping in
    // the cast.
    return int16_t(std::clamp<int32_t>(period, kShortestPeriod, kLongestPeriod));
}

float ErrorProbabilityOfOption(int option) {
    return kErrorProbabilities[size_t(std::clamp(option, 0, 2))];
}

// A probability that is not in the table selects option 0.
int OptionOfErrorProbability(float probability) {
    for (size_t i = 0; i < kErrorProbabilities.size(); ++i)
        if (probability == kErrorProbabilities[i])
            return int(i);
    return 0;
}

uint16_t TrendTimePerChannel(const core::SpectrumRecord& spectrum) {
    // This model keeps the time in a field a hundred times finer: 2500 there becomes 25.
    if (spectrum.nMcaModel == devlink::model::Zef)
        return core::RoundToUInt16(double(spectrum.tMcaStateZef.lTimePerChannel) / 100);
    return spectrum.tMcaState.nTimePerChannel;
}

// Equality is enough: at a time of 100 the series needs 30 channels, so a span of 29 is short and
// 30 is not.
bool IsShortSeries(std::span<const uint32_t> mcs, int channels, uint16_t timePerChannel) {
    if (timePerChannel == 0)
        return true;
    return 3000 / int32_t(timePerChannel) > SeriesSpan(mcs, channels);
}

// A rate equal to the maximum passes: 500 counts at a time of 50 give 1000, which is within 1000.
// Calculating in double keeps the product from overflowing 32 bits. With no time there is no rate
// to object to.
bool IsRateWithinMaximum(int32_t lastChannelCounts, uint16_t timePerChannel, int32_t maximum) {
    if (timePerChannel == 0)
        return true;
    return !(double(lastChannelCounts) * 100 / double(timePerChannel) > double(maximum));
}

QStringList TrendHeaderLines(const QString& version) {
    QStringList lines{QStringLiteral("TREND99 - Version ") + version};
    for (const char* line : trend99::kCreditLines)
        lines << QString::fromLatin1(line);
    return lines;
}

QStringList TrendResultLines(const QString& version, const QString& result, const QString& errors,
                             const trend99::TrendParameters& p) {
    QStringList lines = TrendHeaderLines(version);
    lines << QString() << QStringLiteral("Result:") << QStringLiteral("  ") + result
          << QStringLiteral("Errors:") << QStringLiteral("  ") + errors << QStringLiteral("Parameters:")
          << QStringLiteral("  Minimum counting rate = ") + R(QString::number(p.lMinCountingRate)) +
                 QStringLiteral(" cps")
          << QStringLiteral("  Maximum counting rate = ") + R(QString::number(p.lMaxCountingRate)) +
                 QStringLiteral(" cps")
          << QStringLiteral("  Width of Interval     = ") + R(QString::number(p.nIntervalWidth)) +
                 QStringLiteral(" ch")
          << QStringLiteral("  Minimum period        = ") + R(QString::number(p.nMinPeriod)) +
                 QStringLiteral(" sec")
          << QStringLiteral("  Maximum period        = ") + R(QString::number(p.nMaxPeriod)) +
                 QStringLiteral(" sec")
          << QStringLiteral("  Error probability     = ") +
                 R(core::FormatWithPoint(double(p.fErrorProbability), QStringLiteral("0.000"))) +
                 QStringLiteral(" %");
    return lines;
}

QStringList ShortSeriesLines(const QString& version) {
    // Trend2Window cuts off the header and this one blank line by count, so what stands before the
    // message must not change alone.
    return TrendHeaderLines(version) << QString()
                                     << QStringLiteral("The number of measured channels is less than")
                                     << QStringLiteral("the minimum interval necessary for TREND99!")
                                     << QString() << QStringLiteral("Cannot execute TREND99.");
}

QString RunningText(int percent) {
    // Padded to three places, so the line keeps its length from 0 to 100.
    return QStringLiteral("Running TREND99: ") +
           QString::number(percent).rightJustified(3, QLatin1Char(' ')) + QStringLiteral(" % done");
}

} // namespace trend
