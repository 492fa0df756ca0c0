#pragma once
// Locale-free texts of numbers, dates and durations for files, reports and labels, and small text routines
// that many windows share. None keeps state or shows anything.
#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>

namespace core {

// The value formatted with a number mask, always with "." as decimal separator and no grouping:
//   "0"  a digit, shown also as a leading or trailing zero      "#"  a digit, only where significant
//   "."  the decimal point; the "0"s after it give the decimals  "%"  the value times 100, "%" shown
//   "E+" / "E-" scientific notation, exponent always / only negative signed, as many digits as the "0"s after
//   it any other character stands for itself (" 0.000", "0.0 µs").
// The value is rounded to the mask's decimals from its exact binary value, halves to the even neighbour.
QString FormatWithPoint(double value, const QString& mask);
QString FormatWithPoint(int64_t value, const QString& mask);
template <std::integral T> QString FormatWithPoint(T value, const QString& mask) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
        return FormatWithPoint(static_cast<double>(value), mask);
    } else {
        return FormatWithPoint(static_cast<int64_t>(value), mask);
    }
}

// A date and time with a date mask, with English month names and "/" (or "-") and ":" as separators:
// "yyyy" "yy" year, "mm" "m" month (minutes right after an hour), "mmm" "mmmm" month name, "dd" "d" day,
// "ddd" "dddd" weekday, "y" day of the year, "hh" "h" hour 0..23, "nn" "n" minutes, "ss" "s" seconds;
// text in double quotes or after "\" stands for itself.
QString FormatDateEnglish(const QDateTime& dateTime, const QString& mask);
// The same for a date value in days since 1899-12-30 00:00 (fraction = time of day), to the nearest second.
QString FormatDateEnglish(double dateValue, const QString& mask);
QDateTime DateTimeFromDateValue(double dateValue);

// "hh:nn:ss.ss", preceded by the days and " days, " when there is at least one whole day.
QString FormatDuration(double seconds);

// The number of files a multi-selection of the file dialog holds: the directory and each name are separated
// by NUL characters; a single selection is one full path.
int CountSelectedFiles(const QString& selection);
// The names of a multi-selection sorted without regard to letter case, names that compare equal keeping their
// order; the directory stays first. A single selection is returned unchanged.
QString SortSelectedFiles(const QString& selection);

// A remark as at most two printed lines of about 80 characters.
struct TwoLines {
    QString line1;
    QString line2;
};
TwoLines SplitIntoTwoLines(const QString& text);

// Without the CR LF pairs at its beginning and end; a lone CR or LF stays.
QString TrimLineBreaks(const QString& text);
// The text before its first NUL character.
QString TrimAtNull(const QString& text);
// The number of bits set, the sign bit included.
int CountSetBits(uint32_t value);
inline int CountSetBits(int32_t value) {
    return CountSetBits(static_cast<uint32_t>(value));
}

} // namespace core
