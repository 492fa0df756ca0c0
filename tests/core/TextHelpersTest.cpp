/*
 * Fixes the exact text that the helpers produce for numbers, dates, durations, file selections and
 * messages. Numbers and dates are formatted through masks and must come out alike in every locale,
 * which matters because the tests run with a German default. The helpers are called directly, and
 * tables of cases hold the rounding and mask rules. The one piece of shared state is Qt's default
 * locale, which a test that changes it has to set back.
 */
#include "core/TextHelpers.h"
#include "tests/support/ParamNames.h"
#include "tests/support/QtPrinting.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

namespace {

struct NumberCase {
    double value;
    const char* mask;
    const char* expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value << " with " << c.mask;
}

class FormatWithPointTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatWithPointTable, FormatsWithAPointWhateverTheLocale) {
    const NumberCase& c = GetParam();
    // Mask and result are read as UTF-8 because one case contains the sign µ, which would
    // otherwise be garbled.
    EXPECT_EQ(core::FormatWithPoint(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected))
        << c.value << " with \"" << c.mask << "\"";
}

// Exact ties go to the even digit: 2.5 gives 2, 3.5 gives 4, and 0.125 gives 0.12. A value that
// rounds to zero loses its minus sign. Rounding may raise the exponent, as 9.9996 becomes
// 1.000E+1. A percent sign multiplies by 100, a # shows a digit only if needed, and a mask without
// digit places gets the plain number appended.
INSTANTIATE_TEST_SUITE_P(
    Masks, FormatWithPointTable,
    ::testing::Values(
        NumberCase{3.14159, "0", "3"}, NumberCase{3.14159, "0.0", "3.1"}, NumberCase{3.14159, "0.00", "3.14"},
        NumberCase{3.14159, "0.000", "3.142"}, NumberCase{3.14159, "0.0000", "3.1416"},
        NumberCase{3.14159, "0.000000", "3.141590"}, NumberCase{3.14159, " 0.000", " 3.142"},
        NumberCase{3.14159, "0.00000000000000", "3.14159000000000"}, NumberCase{3.14159, "00", "03"},
        NumberCase{3.14159, "000", "003"}, NumberCase{3.14159, "0000", "0003"},
        NumberCase{3.14159, "00000", "00003"}, NumberCase{3.14159, "000000", "000003"},
        NumberCase{3.14159, "00.00", "03.14"}, NumberCase{3.14159, "0.000E+", "3.142E+0"},
        NumberCase{0.00012344, "0.000E+", "1.234E-4"}, NumberCase{123456789.0, "0.000E+", "1.235E+8"},
        NumberCase{9.9996, "0.000E+", "1.000E+1"}, NumberCase{0.0, "0.000E+", "0.000E+0"},
        NumberCase{-0.000123, "0.000E+00", "-1.230E-04"}, NumberCase{1234.5, "0.00", "1234.50"},
        NumberCase{1234.5, "0", "1234"}, NumberCase{2.5, "0", "2"}, NumberCase{3.5, "0", "4"},
        NumberCase{0.125, "0.00", "0.12"}, NumberCase{0.375, "0.00", "0.38"}, NumberCase{0.04, "0.0", "0.0"},
        NumberCase{-3.14159, "0.00", "-3.14"}, NumberCase{-0.001, "0.00", "0.00"},
        NumberCase{-3.14159, " 0.000", " -3.142"}, NumberCase{12345.0, "00", "12345"},
        NumberCase{0.123, "0.0 %", "12.3 %"}, NumberCase{2.5, "0.0 µs", "2.5 µs"},
        NumberCase{0.5, ".00", ".50"}, NumberCase{3.5, "#.##", "3.5"},
        NumberCase{4294967295.0, "0", "4294967295"}, NumberCase{1e20, "0", "100000000000000000000"},
        NumberCase{3.25, "", "3.25"}, NumberCase{2.5, "n = ", "n = 2.5"}),
    testing_support::PrintedName());

// Whole numbers follow the same mask rules as fractions, including the factor of 100 for a percent
// sign. Padding counts digits only, so -7 with three places is -007, the sign coming on top.
TEST(FormatWithPoint, WholeNumbersStayExact) {
    EXPECT_EQ(core::FormatWithPoint(4294967295u, "0"), "4294967295");
    EXPECT_EQ(core::FormatWithPoint(int16_t(-7), "000"), "-007");
    // This is 2^53 + 1, the first whole number a double cannot hold. A detour through double would
    // end in 2 instead of 3.
    EXPECT_EQ(core::FormatWithPoint(int64_t(9007199254740993), "0"), "9007199254740993");
    // The magnitude of this value does not fit into int64_t, so simply negating it before printing
    // would overflow.
    EXPECT_EQ(core::FormatWithPoint(std::numeric_limits<int64_t>::min(), "0"), "-9223372036854775808");
    EXPECT_EQ(core::FormatWithPoint(42, "0.00"), "42.00");
    EXPECT_EQ(core::FormatWithPoint(7, "0000"), "0007");
    EXPECT_EQ(core::FormatWithPoint(3, "0.0 %"), "300.0 %");
    EXPECT_EQ(core::FormatWithPoint(2.5f, "0.0"), "2.5");
    EXPECT_EQ(core::FormatWithPoint(-12, ""), "-12");
}

TEST(FormatWithPoint, IgnoresTheLocaleDecimalComma) {
    ASSERT_EQ(QLocale().decimalPoint(), ","); // the test programs run in a German locale
    EXPECT_EQ(core::FormatWithPoint(1234.5, "0.00"), "1234.50");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(core::FormatWithPoint(1234.5, "0.00"), "1234.50");
    // The default locale holds for the whole process, so it is put back for the tests that follow.
    // The checks above are EXPECT, not ASSERT, so a failure there does not skip this line.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

struct DateCase {
    const char* mask;
    const char* expected;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.mask;
}

class FormatDateEnglishTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatDateEnglishTable, FormatsTheFifthOfMarch) {
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(core::FormatDateEnglish(t, GetParam().mask), GetParam().expected) << GetParam().mask;
}

// After an hour mm means minutes, elsewhere the month: yymmddhhmm gives 2403051407 with 03 for
// March and 07 for the minutes, while nn is always minutes. A point between day, month and year
// turns into a dash, but the one between year and hour stays. Quoted text is copied without its
// quotes. The mask y counts the day of the year: 31 + 29 + 5 = 65 in the leap year 2024.
INSTANTIATE_TEST_SUITE_P(Masks, FormatDateEnglishTable,
                         ::testing::Values(DateCase{"yyyy/mm/dd", "2024/03/05"},
                                           DateCase{"mm/dd/yyyy hh:nn:ss", "03/05/2024 14:07:09"},
                                           DateCase{"hhnnss", "140709"}, DateCase{"yymmddhhmm", "2403051407"},
                                           DateCase{"hh:mm", "14:07"}, DateCase{"dd-mmm-yyyy", "05-Mar-2024"},
                                           DateCase{"mmmm d, yyyy", "March 5, 2024"},
                                           DateCase{"ddd dd.mm.yyyy", "Tue 05-03-2024"},
                                           DateCase{"d.m.yy.h", "5-3-24.14"},
                                           DateCase{"\"at\" h:n:s", "at 14:7:9"}, DateCase{"y", "65"}),
                         testing_support::PrintedName());

// All twelve months are tried because many are spelled alike in German; only names such as Mai,
// Okt or Dez would reveal that the default locale had been used.
TEST(FormatDateEnglish, MonthNamesAreEnglishAllYear) {
    const char* expected[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        const QDateTime t(QDate(2024, m, 1), QTime(0, 0), Qt::UTC);
        EXPECT_EQ(core::FormatDateEnglish(t, "mmm"), expected[m - 1]);
    }
}

TEST(FormatDateEnglish, HoursRunFromZeroToTwentyThree) {
    EXPECT_EQ(core::FormatDateEnglish(QDateTime(QDate(2024, 1, 1), QTime(0, 5, 0), Qt::UTC), "hhnnss"),
              "000500");
    EXPECT_EQ(core::FormatDateEnglish(QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59), Qt::UTC), "hh:nn:ss"),
              "23:59:59");
}

// A number counts days from 1899-12-30, its fraction being the time of day. The fraction runs
// forward even before that date: -1.25 is one day back and then 06:00, not 18:00 two days back.
// Rounding to the second can carry into the date, so 1.0 - 1e-9, about 86 microseconds before
// midnight, already shows the 31st.
TEST(FormatDateEnglish, DateValuesCountDaysFrom1899AndRoundToTheSecond) {
    // 25568.6666666666 days is 1969-12-31 16:00, a few microseconds early.
    EXPECT_EQ(core::FormatDateEnglish(25568.6666666666, "mm/dd/yyyy hh:nn:ss"), "12/31/1969 16:00:00");
    EXPECT_EQ(core::FormatDateEnglish(45356.5, "yyyy/mm/dd hh:nn:ss"), "2024/03/05 12:00:00");
    EXPECT_EQ(core::FormatDateEnglish(0.0, "yyyy/mm/dd"), "1899/12/30");
    EXPECT_EQ(core::FormatDateEnglish(-1.25, "yyyy/mm/dd hh:nn"), "1899/12/29 06:00");
    EXPECT_EQ(core::FormatDateEnglish(1.0 - 1e-9, "yyyy/mm/dd hh:nn:ss"), "1899/12/31 00:00:00");
}

struct DurationCase {
    double seconds;
    const char* expected;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.seconds << " s";
}

class FormatDurationTable : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTable, ShowsDaysHoursMinutesAndSeconds) {
    EXPECT_EQ(core::FormatDuration(GetParam().seconds), GetParam().expected) << GetParam().seconds;
}

// The day part appears only from 86400 s on and always reads "days", even for one. For 93784.5 s,
// one day leaves 7384.5 s, which is 2 hours, 3 minutes and 4.5 seconds.
INSTANTIATE_TEST_SUITE_P(Durations, FormatDurationTable,
                         ::testing::Values(DurationCase{93784.5, "1 days, 02:03:04.50"},
                                           DurationCase{45.25, "00:00:45.25"},
                                           DurationCase{86400, "1 days, 00:00:00.00"},
                                           DurationCase{0, "00:00:00.00"},
                                           DurationCase{3 * 86400 + 3599.999, "3 days, 00:59:60.00"},
                                           DurationCase{360000, "4 days, 04:00:00.00"}),
                         testing_support::PrintedName());

// In a multi-selection the folder comes first and each name follows after a NUL, so the folder is
// not counted. Text without a NUL counts as one file, even when it is empty.
TEST(SelectedFiles, CountsTheNamesOfAMultiSelection) {
    const QChar nul(u'\0');
    EXPECT_EQ(core::CountSelectedFiles("/home/u/DATA/A.spe"), 1);
    EXPECT_EQ(core::CountSelectedFiles(QString("/home/u/DATA") + nul + "a.spe" + nul + "b.spe"), 2);
    EXPECT_EQ(core::CountSelectedFiles(""), 1);
}

// The folder keeps its place at the front and only the names behind it are sorted. Names differing
// only in case stay in the order they came in: B, b in one list and b, B in the next, which needs
// a stable sort.
TEST(SelectedFiles, SortsNamesWithoutRegardToCaseKeepingEqualOnesInOrder) {
    const QChar nul(u'\0');
    const auto join = [&](const QStringList& parts) { return parts.join(nul); };
    EXPECT_EQ(core::SortSelectedFiles(join({"/d", "b.spe", "A.spe"})), join({"/d", "A.spe", "b.spe"}));
    EXPECT_EQ(core::SortSelectedFiles(join({"/d", "c", "B", "b", "a"})), join({"/d", "a", "B", "b", "c"}));
    EXPECT_EQ(core::SortSelectedFiles(join({"/d", "b", "B", "a"})), join({"/d", "a", "b", "B"}));
    EXPECT_EQ(core::SortSelectedFiles("/d/z.spe"), "/d/z.spe");
}

TEST(SplitIntoTwoLines, BreaksAtTheFirstBlankFromPosition80) {
    const QString seventyNine(79, u'x');
    auto lines = core::SplitIntoTwoLines(seventyNine);
    EXPECT_EQ(lines.line1, seventyNine);
    EXPECT_TRUE(lines.line2.isEmpty());

    // A blank at position 80 ends line 1; line 2 loses its blanks at both ends.
    lines = core::SplitIntoTwoLines(QString(79, u'a') + "  second\r\nline ");
    EXPECT_EQ(lines.line1, QString(79, u'a'));
    EXPECT_EQ(lines.line2, "second line");

    // A word running across position 80 stays whole on line 1.
    lines = core::SplitIntoTwoLines(QString(70, u'a') + " " + QString(20, u'b') + " tail");
    EXPECT_EQ(lines.line1, QString(70, u'a') + " " + QString(20, u'b'));
    EXPECT_EQ(lines.line2, "tail");

    // A long line 2 is cut to 80 characters and marked.
    lines = core::SplitIntoTwoLines(QString(80, u'a') + " " + QString(100, u'c'));
    EXPECT_EQ(lines.line2, QString(80, u'c') + " ...");

    // Without a blank from position 80 on, the whole text is line 1.
    lines = core::SplitIntoTwoLines("short\r\n\r\ntext");
    // Two line breaks in a row become a single blank, not two.
    EXPECT_EQ(lines.line1, "short text");
    EXPECT_TRUE(lines.line2.isEmpty());
}

// Only complete CR LF pairs at the ends are removed, however many there are. A lone CR or LF and a
// pair inside the text stay.
TEST(TextTrimming, RemovesCrLfPairsAtTheEndsAndCutsAtNul) {
    EXPECT_EQ(core::TrimLineBreaks("\r\n\r\nabc\r\n"), "abc");
    EXPECT_EQ(core::TrimLineBreaks("\nabc\r"), "\nabc\r");
    EXPECT_EQ(core::TrimLineBreaks("a\r\nb"), "a\r\nb");
    EXPECT_EQ(core::TrimLineBreaks("\r\n"), "");
    EXPECT_EQ(core::TrimAtNull(QString("debug") + QChar(u'\0') + "rest"), "debug");
    EXPECT_EQ(core::TrimAtNull("no nul"), "no nul");
}

// For -1 all 32 bits are set, sign bit included. A loop that shifts a negative number right until
// it reaches 0 would not end, as the sign bit keeps being filled in.
TEST(CountSetBits, CountsEveryBitIncludingTheSign) {
    EXPECT_EQ(core::CountSetBits(int32_t(-1)), 32);
    EXPECT_EQ(core::CountSetBits(int32_t(0)), 0);
    EXPECT_EQ(core::CountSetBits(int32_t(5)), 2);
    EXPECT_EQ(core::CountSetBits(0x80000000u), 1);
}

} // namespace
