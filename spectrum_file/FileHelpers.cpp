/*
 * Turns the path, date text and remark of a spectrum file into separate pieces, each function
 * working on its arguments alone. The date takes the longest way: it is cut at its separators, its
 * three figures are read by DatePart, put in month-day order, rolled onto a real calendar day and
 * joined with the fraction from TimeOfDay. Text that fails on the way gives 0 instead of an error.
 */
#include "spectrum_file/FileHelpers.h"

#include "spectrum_file/NumberText.h"

#include <QDate>
#include <QStringList>

namespace spectrum_file {
namespace {
// Gives -1 when neither separator occurs; FileTitleOf then starts at character 0 and DirectoryOf
// returns an empty string.
qsizetype LastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// The day number of the date value 0, 1899-12-30.
constexpr qint64 kDateBaseJulianDay = 2415019;

// Fails only for a figure outside int16_t; text without digits reads as 0.
std::optional<int16_t> DatePart(const QString& text) {
    const QByteArray latin = text.toLatin1();
    return Int16Of(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

// "hh:nn" or "hh:nn:ss" as a fraction of a day.
std::optional<double> TimeOfDay(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    // The seconds stay 0 when the text has two parts: "12:30" gives 45000 / 86400, about 0.5208.
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || values[i] < 0)
            return std::nullopt;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59)
        return std::nullopt;
    return (values[0] * 3600.0 + values[1] * 60.0 + values[2]) / 86400.0;
}
} // namespace

QString FileTitleOf(const QString& path) {
    QString title = path.mid(LastSeparator(path) + 1, 3);
    const qsizetype dot = title.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        title.truncate(dot);
    return title;
}

QString DirectoryOf(const QString& path) {
    const qsizetype separator = LastSeparator(path);
    return separator < 0 ? QString() : path.left(separator);
}

double ParseFileDate(const QString& text) {
    QString work = text;
    work.replace(QLatin1Char('-'), QLatin1Char('/'));
    work.replace(QLatin1Char('.'), QLatin1Char('/'));
    // The added blank marks the end of the year when no time follows, so the search for a blank
    // below finds one.
    work += QLatin1Char(' ');
    const qsizetype slash1 = work.indexOf(QLatin1Char('/'));
    if (slash1 < 0)
        return 0;
    const qsizetype slash2 = work.indexOf(QLatin1Char('/'), slash1 + 1);
    const qsizetype blank = work.indexOf(QLatin1Char(' '));
    if (slash2 < 0 || blank < slash2)
        return 0;
    const auto first = DatePart(work.left(slash1));
    const auto second = DatePart(work.mid(slash1 + 1, slash2 - slash1 - 1));
    const auto third = DatePart(work.mid(slash2 + 1, blank - slash2 - 1));
    if (!first || !second || !third)
        return 0;
    int month = *first;
    int day = *second;
    // 25/12/2020 becomes month 12, day 25. 13/14/2020 is not swapped and rolls over to 14 January
    // 2021.
    if (month > 12 && day <= 12)
        std::swap(month, day);
    int year = *third;
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    // Month and day outside their ranges roll over into the neighbouring months and years.
    const int monthIndex = year * 12 + (month - 1);
    // Rounds down for negative indexes too, which keeps the month within 1 to 12: index -1 gives
    // year -1, month 12.
    const int wholeYears = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    const QDate firstOfMonth(wholeYears, monthIndex - wholeYears * 12 + 1, 1);
    if (!firstOfMonth.isValid())
        return 0;
    // Counting days from the first of the month lets 31 April become 1 May and day 0 the last day
    // of the month before.
    const QDate date = firstOfMonth.addDays(day - 1);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return 0;
    double value = static_cast<double>(date.toJulianDay() - kDateBaseJulianDay);
    const QString timeText = work.mid(blank + 1).trimmed();
    if (!timeText.isEmpty()) {
        const auto time = TimeOfDay(timeText);
        if (!time)
            return 0;
        value += *time;
    }
    return value;
}

RemarkParts SplitRemark(const QString& text) {
    const qsizetype dashes = text.indexOf(QString(10, QLatin1Char('-')));
    if (dashes < 0)
        return {text, QString()};
    RemarkParts parts;
    parts.part1 = text.left(dashes);
    qsizetype rest = dashes;
    // A run longer than ten is dropped whole, while a line break before it stays in part1.
    while (rest < text.size() && text[rest] == QLatin1Char('-'))
        ++rest;
    if (text.mid(rest, 2) == QLatin1String("\r\n"))
        rest += 2;
    parts.part2 = text.mid(rest);
    return parts;
}

bool IsSpectrumFileName(const QString& path) {
    return path.endsWith(QLatin1String(".spe"), Qt::CaseInsensitive);
}

} // namespace spectrum_file
