// Name prefix, directory, date and remark helpers of the spectrum-file readers.
#include "spectrum_file/FileHelpers.h"
#include "tests/support/QtPrinting.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace spectrum_file;

namespace {
// Days are counted from 1899-12-30 and the time of day is added as a fraction, so 1969-12-31 16:00
// is 25568 + 57600 / 86400, about 25568.667.
double DateValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(QDate(year, month, day).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) +
           (hour * 3600 + minute * 60 + second) / 86400.0;
}
} // namespace

TEST(FileHelpers, FileTitleIsAtMostThreeCharactersBeforeTheDot) {
    EXPECT_EQ(FileTitleOf("/home/u/DATA/XYZ000012.spe"), "XYZ");
    EXPECT_EQ(FileTitleOf("/SETUP/x.spe"), "x");
    EXPECT_EQ(FileTitleOf("/A/ab.spe"), "ab");
    EXPECT_EQ(FileTitleOf("C:\\DATA\\XYZ000012.spe"), "XYZ");
    // With neither separator nor dot, the whole name is taken and still cut to three characters.
    EXPECT_EQ(FileTitleOf("abcd"), "abc");
}

TEST(FileHelpers, DirectoryIsThePathBeforeItsLastSeparator) {
    EXPECT_EQ(DirectoryOf("/home/u/DATA/XYZ000012.spe"), "/home/u/DATA");
    EXPECT_EQ(DirectoryOf("C:\\DATA\\XYZ000012.spe"), "C:\\DATA");
    EXPECT_EQ(DirectoryOf("plain.spe"), "");
}

TEST(FileHelpers, ParseFileDateReadsMonthFirstUnlessOnlyDayFirstIsADate) {
    EXPECT_DOUBLE_EQ(ParseFileDate("12/31/2024 23:59:58"), DateValue(2024, 12, 31, 23, 59, 58));
    EXPECT_DOUBLE_EQ(ParseFileDate("31.12.2024 23:59:58"), DateValue(2024, 12, 31, 23, 59, 58));
    // Both orders give a real date here, so the month wins even with dots: 6 May, not 5 June.
    EXPECT_DOUBLE_EQ(ParseFileDate("05.06.2024"), DateValue(2024, 5, 6));
    EXPECT_DOUBLE_EQ(ParseFileDate("13/01/2024"), DateValue(2024, 1, 13));
    // Neither order is a date, so the month-first reading rolls over: month 13 of 2024 becomes
    // January 2025.
    EXPECT_DOUBLE_EQ(ParseFileDate("13/14/2024"), DateValue(2025, 1, 14));
    EXPECT_DOUBLE_EQ(ParseFileDate("12-31-1969 16:00:00"), DateValue(1969, 12, 31, 16));
    EXPECT_DOUBLE_EQ(ParseFileDate(""), 0);
    EXPECT_DOUBLE_EQ(ParseFileDate("unknown"), 0);
    // A bad time discards the valid date as well; the result is 0, not midnight of that day.
    EXPECT_DOUBLE_EQ(ParseFileDate("12/31/2024 25:00:00"), 0);
    EXPECT_DOUBLE_EQ(ParseFileDate("12/31"), 0);
}

TEST(FileHelpers, SplitRemarkAtTheSeparatorLine) {
    const QString dashes(80, QLatin1Char('-'));
    const RemarkParts parts = SplitRemark("a\r\n" + dashes + "\r\nb");
    // The line break before the dashes stays with the first part, while the one after them belongs
    // to neither part.
    EXPECT_EQ(parts.part1, "a\r\n");
    EXPECT_EQ(parts.part2, "b");
    const RemarkParts none = SplitRemark("just one part\r\nof two lines");
    EXPECT_EQ(none.part1, "just one part\r\nof two lines");
    EXPECT_EQ(none.part2, "");
    const RemarkParts empty = SplitRemark("\r\n" + dashes + "\r\n");
    EXPECT_EQ(empty.part1, "\r\n");
    EXPECT_EQ(empty.part2, "");
}

TEST(FileHelpers, SpectrumFileEndingIgnoresCase) {
    EXPECT_TRUE(IsSpectrumFileName("/d/a.spe"));
    EXPECT_TRUE(IsSpectrumFileName("/d/A.SPE"));
    EXPECT_FALSE(IsSpectrumFileName("/d/a.tka"));
    // The ending needs its dot; a file merely named "spe" does not count.
    EXPECT_FALSE(IsSpectrumFileName("/d/spe"));
}
