#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qornfncs;

namespace {

constexpr int64_t kUnix2038 = 2147483647; // 2038-01-19 03:14:07 UTC: the last second of a signed Unix count
constexpr double kHourDays = 1.0 / 24;

// The test programs run in UTC, so local date values are UTC ones here.
QDateTime UtcOf(double dateValue) {
    const auto ms = static_cast<int64_t>(std::llround((dateValue - kUnixEpochDateValue) * 86400000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

class TimeRoutines : public ::testing::Test {
protected:
    platform::ManualClock clock;
    platform::ScopedClock scope{clock};
};

// The system's time zone for one scope; the test programs run in UTC otherwise.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) { qputenv("TZ", zone); }
    ~ScopedZone() { qputenv("TZ", "UTC"); }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
};

int64_t UtcMs(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch();
}

uint32_t StampOf(int64_t utcMs) {
    return static_cast<uint32_t>(utcMs / 1000 + kDeviceEpochOffsetSeconds);
}

// hh:mm of a local date value.
QString ClockText(double dateValue) {
    return UtcOf(dateValue).toString(u"yyyy-MM-dd hh:mm");
}

} // namespace

TEST_F(TimeRoutines, SecondsCountStartsEightHoursBeforeTheUnixEpoch) {
    clock.Set(0);
    EXPECT_EQ(GetGTSeconds2(), 28800u);
    clock.Set(999);
    EXPECT_EQ(GetGTSeconds2(), 28800u) << "whole seconds, not rounded up";
    clock.Set(-1);
    EXPECT_EQ(GetGTSeconds2(), 28799u);
    clock.Set(platform::ManualClock::kDefaultStartMs);
    EXPECT_EQ(GetGTSeconds2(), 1772443800u + 28800u);
    EXPECT_EQ(UtcOf(SecondsToDouble2(0, NowAsDateValue())),
              QDateTime(QDate(1969, 12, 31), QTime(16, 0), QTimeZone::utc()));
}

TEST_F(TimeRoutines, SecondsCountRunsOnPastTheYear2038) {
    // The count passes 2^31 eight hours before the signed Unix count does.
    const int64_t crossingUnixSeconds = (int64_t{1} << 31) - 28800;
    clock.Set(crossingUnixSeconds * 1000 - 1000);
    const uint32_t before = GetGTSeconds2();
    clock.Advance(1000);
    const uint32_t after = GetGTSeconds2();
    EXPECT_EQ(before, 0x7FFFFFFFu);
    EXPECT_EQ(after, 0x80000000u);
    EXPECT_LT(static_cast<int32_t>(after), 0) << "a signed field holds it with the sign bit set";

    const double now = NowAsDateValue();
    const QDateTime beforeDate = UtcOf(SecondsToDouble2(before, now));
    const QDateTime afterDate = UtcOf(SecondsToDouble2(after, now));
    EXPECT_EQ(beforeDate, QDateTime(QDate(2038, 1, 18), QTime(19, 14, 7), QTimeZone::utc()));
    EXPECT_EQ(beforeDate.secsTo(afterDate), 1);

    clock.Set((kUnix2038 + 3600) * 1000);
    EXPECT_EQ(UtcOf(SecondsToDouble2(GetGTSeconds2(), NowAsDateValue())),
              QDateTime(QDate(2038, 1, 19), QTime(4, 14, 7), QTimeZone::utc()));
    EXPECT_EQ(UtcOf(SecondsToDouble2(0xFFFFFFFFu, NowAsDateValue())),
              QDateTime(QDate(2106, 2, 6), QTime(22, 28, 15), QTimeZone::utc()));
}

TEST_F(TimeRoutines, DateAndSecondsAreExactInverses) {
    for (const int64_t nowMs : {platform::ManualClock::kDefaultStartMs, (kUnix2038 + 86400 * 30) * 1000}) {
        clock.Set(nowMs);
        for (const double shiftHours : {0.0, 2.0, -5.5, 13.75}) {
            const double now = NowAsDateValue() + shiftHours * kHourDays;
            for (const uint32_t s : {0u, 1u, 28800u, 1000000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                                     0xFFFFFFFFu, GetGTSeconds2()}) {
                ASSERT_EQ(DoubleToSeconds2(SecondsToDouble2(s, now), now), s) << s << " at +" << shiftHours;
            }
        }
    }
}

TEST_F(TimeRoutines, PresentLocalTimeGivesTheZoneOffset) {
    const uint32_t stamp = GetGTSeconds2();
    const double utcNow = NowAsDateValue(); // UTC in the tests
    // Two hours ahead of UTC, as the caller's present local time says (a few seconds late does not matter).
    const double local = utcNow + 2 * kHourDays + 3.0 / 86400;
    EXPECT_NEAR(SecondsToDouble2(stamp, local), utcNow + 2 * kHourDays, 1.0 / 86400);
    EXPECT_EQ(UtcOf(SecondsToDouble2(stamp, local)).toString(u"hhmmss"),
              QDateTime::fromMSecsSinceEpoch(clock.NowMs() + 7200000, QTimeZone::utc()).toString(u"hhmmss"));
    // A "now" that cannot come from this clock falls back to the system's zone (UTC here).
    EXPECT_NEAR(SecondsToDouble2(stamp, 0.0), utcNow, 1.0 / 86400);
    EXPECT_EQ(DoubleToSeconds2(utcNow, 0.0), stamp);
}

TEST_F(TimeRoutines, DatesOutsideTheCountsRangeAreClamped) {
    const double now = NowAsDateValue();
    EXPECT_EQ(DoubleToSeconds2(0.0, now), 0u); // 1899
    EXPECT_EQ(DoubleToSeconds2(kUnixEpochDateValue - 1, now), 0u);
    EXPECT_EQ(DoubleToSeconds2(80000.0, now), 0xFFFFFFFFu); // 2119
    EXPECT_EQ(DoubleToSeconds2(std::nan(""), now), 0u);
}

TEST_F(TimeRoutines, StopwatchRunsOnTheClock) {
    InitStopWatch();
    EXPECT_EQ(GetStopWatchTime(), 0);
    clock.Advance(1500);
    EXPECT_EQ(GetStopWatchTime(), 1500);
    StartStopWatch();
    EXPECT_EQ(GetStopWatchTime(), 0);
    clock.Advance(500);
    WaitUntil(2000);
    EXPECT_EQ(clock.SleptMs(), 1500);
    EXPECT_EQ(GetStopWatchTime(), 2000);
    WaitUntil(1000); // already past: no wait
    EXPECT_EQ(clock.SleptMs(), 1500);
    clock.Set(clock.NowMs() - 10000); // a clock put back never gives a negative time
    EXPECT_EQ(GetStopWatchTime(), 0);
    SetStopWatchTime(740); // as if started 740 ms ago
    EXPECT_EQ(GetStopWatchTime(), 740);
    clock.Advance(60);
    WaitUntil(1000);
    EXPECT_EQ(clock.SleptMs(), 1500 + 200);
    EXPECT_EQ(GetStopWatchTime(), 1000);
}

// A stamp turns into the local time of its own second: a July measurement saved in December reads in summer
// time, a January one saved in July in winter time; zones without summer time never shift.
TEST_F(TimeRoutines, AStampReadsInTheZoneOffsetOfItsOwnSecond) {
    const struct {
        const char* zone;
        int64_t measuredUtcMs;
        int64_t savedUtcMs;
        const char* local;
    } cases[] = {
        {"Europe/Berlin", UtcMs(2026, 7, 15, 10, 0), UtcMs(2026, 12, 14, 12, 0), "2026-07-15 12:00"},
        {"Europe/Berlin", UtcMs(2026, 1, 15, 10, 0), UtcMs(2026, 7, 14, 12, 0), "2026-01-15 11:00"},
        {"America/New_York", UtcMs(2026, 7, 15, 14, 0), UtcMs(2026, 12, 14, 17, 0), "2026-07-15 10:00"},
        {"America/New_York", UtcMs(2026, 1, 15, 14, 0), UtcMs(2026, 7, 14, 17, 0), "2026-01-15 09:00"},
        {"Asia/Tokyo", UtcMs(2026, 7, 15, 1, 0), UtcMs(2026, 12, 14, 1, 0), "2026-07-15 10:00"},
        {"Asia/Kolkata", UtcMs(2026, 1, 15, 4, 30), UtcMs(2026, 7, 14, 4, 30), "2026-01-15 10:00"},
        {"UTC", UtcMs(2026, 7, 15, 10, 0), UtcMs(2026, 12, 14, 12, 0), "2026-07-15 10:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        ScopedZone zone(c.zone);
        clock.Set(c.savedUtcMs);
        const uint32_t stamp = StampOf(c.measuredUtcMs);
        const double now = NowAsDateValue();
        EXPECT_EQ(ClockText(SecondsToDouble2(stamp, now)), c.local);
        EXPECT_EQ(DoubleToSeconds2(SecondsToDouble2(stamp, now), now), stamp);
        // The same with a present time that the caller read itself.
        EXPECT_EQ(ClockText(SecondsToDouble2(stamp, now + 2.0 / 86400)), c.local);
    }
}
