#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/qornfncs/Rounding.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qornfncs {
namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kQuarterHoursPerDay = 96.0;
// No time zone lies further from UTC; a larger gap means the caller's "now" did not come from the clock.
constexpr double kLargestZoneOffsetDays = 14.0 / 24.0;

int64_t ClockMs() {
    return platform::GetClock().NowMs();
}

int64_t SystemZoneOffsetMs(int64_t utcMs) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc());
    return int64_t{QTimeZone::systemTimeZone().offsetFromUtc(at)} * 1000;
}

// Local time minus UTC in days, taken from the caller's present local time against the clock.
double LocalOffsetDays(double now) {
    const int64_t utcMs = ClockMs();
    const double offset = now - (kUnixEpochDateValue + static_cast<double>(utcMs) / kMsPerDay);
    if (std::isfinite(offset) && std::abs(offset) <= kLargestZoneOffsetDays)
        return detail::RoundHalfEven(offset * kQuarterHoursPerDay) / kQuarterHoursPerDay;
    return static_cast<double>(SystemZoneOffsetMs(utcMs)) / kMsPerDay;
}

std::optional<int64_t> gStopWatchStartMs;

} // namespace

uint32_t GetGTSeconds2() {
    const int64_t ms = ClockMs();
    const int64_t unixSeconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    // The count is modulo 2^32 by design: unsigned, it runs until 2106.
    return static_cast<uint32_t>(unixSeconds + kDeviceEpochOffsetSeconds);
}

namespace {

// How much the zone's offset at an instant differs from its offset now (daylight saving), in days: a stamp
// of a summer's second reads in summer time also when it is turned into a date in winter.
double SeasonShiftDays(double unixSeconds) {
    // Beyond what a date can hold the offset of now stands.
    if (!std::isfinite(unixSeconds) || std::abs(unixSeconds) > 1.0e11)
        return 0.0;
    const auto atMs = static_cast<int64_t>(std::floor(unixSeconds)) * 1000;
    return static_cast<double>(SystemZoneOffsetMs(atMs) - SystemZoneOffsetMs(ClockMs())) / kMsPerDay;
}

} // namespace

double SecondsToDouble2(uint32_t seconds, double now) {
    const double unixSeconds = static_cast<double>(seconds) - static_cast<double>(kDeviceEpochOffsetSeconds);
    return kUnixEpochDateValue + unixSeconds / kSecondsPerDay + LocalOffsetDays(now) +
           SeasonShiftDays(unixSeconds);
}

uint32_t DoubleToSeconds2(double date, double now) {
    const double base = (date - LocalOffsetDays(now) - kUnixEpochDateValue) * kSecondsPerDay;
    // The offset belongs to the second sought: look it up where the present offset puts it, then where that
    // one puts it (twice settles every zone outside the hour that a change to winter time repeats).
    double unixSeconds = base;
    for (int pass = 0; pass < 2; ++pass)
        unixSeconds = base - SeasonShiftDays(unixSeconds) * kSecondsPerDay;
    const double seconds = unixSeconds + static_cast<double>(kDeviceEpochOffsetSeconds);
    if (!(seconds > 0))
        return 0;
    if (seconds >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(detail::RoundHalfEven(seconds));
}

double NowAsDateValue() {
    const int64_t utcMs = ClockMs();
    return kUnixEpochDateValue + static_cast<double>(utcMs + SystemZoneOffsetMs(utcMs)) / kMsPerDay;
}

void InitStopWatch() {
    gStopWatchStartMs = ClockMs();
}

void StartStopWatch() {
    gStopWatchStartMs = ClockMs();
}

int32_t GetStopWatchTime() {
    if (!gStopWatchStartMs)
        return 0;
    const int64_t elapsed = ClockMs() - *gStopWatchStartMs;
    return static_cast<int32_t>(std::clamp<int64_t>(elapsed, 0, INT32_MAX));
}

void SetStopWatchTime(int32_t ms) {
    gStopWatchStartMs = ClockMs() - ms;
}

void WaitUntil(int32_t ms) {
    const int64_t remaining = int64_t{ms} - GetStopWatchTime();
    if (remaining > 0)
        platform::GetClock().Sleep(remaining, false);
}

} // namespace qornfncs
