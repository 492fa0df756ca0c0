/*
 * Formats numbers, dates and durations by masks and tidies texts and file selections. A number
 * mask is split into tokens, its shape sets how many digits the value is rounded to, and LayOut
 * then puts those digits into the places of the mask. Whole numbers take a path of their own that
 * avoids double. Dates have a separate mask reader with fixed English names, so no locale setting
 * alters the output. The functions keep no state between calls.
 */
#include "core/TextHelpers.h"

#include "core/Rounding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace core {
namespace {

// ---- number masks ----

enum class Tok { Zero, Hash, Point, Exp, Percent, Literal };

// Digit places and the point carry no text; LayOut supplies their output itself.
struct Token {
    Tok kind;
    QString text; // what a literal or "%" shows; "E+"/"e-" for the exponent
};

// Example: "0.0E+00" becomes Zero, Point, Zero, Exp with "E+", Zero, Zero. Characters without a
// meaning of their own become literals, among them a second point, a comma and an E that no sign
// follows.
std::vector<Token> TokeniseNumberMask(const QString& mask) {
    std::vector<Token> tokens;
    bool placeholderSeen = false;
    bool pointSeen = false;
    bool expSeen = false;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'0' || c == u'#') {
            tokens.push_back({c == u'0' ? Tok::Zero : Tok::Hash, {}});
            placeholderSeen = true;
        } else if (c == u'.' && !pointSeen && !expSeen) {
            tokens.push_back({Tok::Point, {}});
            pointSeen = true;
            // A point counts as a place, so a mask such as ".E+0" can still have an exponent.
            placeholderSeen = true;
        } else if ((c == u'E' || c == u'e') && placeholderSeen && !expSeen && i + 1 < mask.size() &&
                   (mask[i + 1] == u'+' || mask[i + 1] == u'-')) {
            tokens.push_back({Tok::Exp, mask.mid(i, 2)});
            expSeen = true;
            // Steps over the sign, which is already part of the exponent's text.
            ++i;
        } else if (c == u'%') {
            tokens.push_back({Tok::Percent, QStringLiteral("%")});
        } else if (c == u'\\' && i + 1 < mask.size()) {
            tokens.push_back({Tok::Literal, QString(mask[++i])});
        } else if (c == u'"') {
            const qsizetype end = mask.indexOf(u'"', i + 1);
            // An unclosed quote takes the rest of the mask. Otherwise i ends on the closing quote
            // and the loop steps past it.
            const qsizetype stop = end < 0 ? mask.size() : end;
            tokens.push_back({Tok::Literal, mask.mid(i + 1, stop - i - 1)});
            i = stop;
        } else {
            tokens.push_back({Tok::Literal, QString(c)});
        }
    }
    return tokens;
}

bool IsDigitPlace(const Token& t) {
    return t.kind == Tok::Zero || t.kind == Tok::Hash;
}

// The digits of a rounded value: sign, integer digits, exactly the mask's decimals as fraction digits.
struct Digits {
    bool negative = false;
    std::string integer;
    std::string fraction;
    int exponent = 0;
};

// The digits come from the absolute value and the sign is kept apart, so LayOut can place or drop
// the minus. Example: -3.14159 with 2 decimals gives negative, "3" and "14".
Digits FixedDigits(double value, int decimals) {
    // Room for the 309 integer digits of the largest double and every decimal asked for.
    std::string buf(static_cast<std::size_t>(320 + decimals), '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::fixed, decimals);
    const std::string text(buf.data(), res.ptr);
    Digits d;
    d.negative = std::signbit(value);
    const auto point = text.find('.');
    d.integer = text.substr(0, point);
    d.fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    return d;
}

// Spreads the mantissa over several integer places and lowers the exponent to match. Example:
// 12345.678 with 2 integer places and 1 decimal is rounded to 1.23e+04; the digits 123 split into
// "12" and "3", and the exponent becomes 4 - 1 = 3.
Digits ScientificDigits(double value, int integerPlaces, int decimals) {
    const int precision = integerPlaces - 1 + decimals;
    std::string buf(static_cast<std::size_t>(32 + precision), '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::scientific, precision);
    const std::string text(buf.data(), res.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    Digits d;
    d.negative = std::signbit(value);
    d.integer = mantissa.substr(0, static_cast<std::size_t>(integerPlaces));
    d.fraction = mantissa.substr(static_cast<std::size_t>(integerPlaces));
    // Zero keeps exponent 0; the shift for the integer places would otherwise show a negative one.
    d.exponent = value == 0 ? 0 : std::stoi(text.substr(e + 1)) - (integerPlaces - 1);
    return d;
}

// Builds the text in the order leading literals, minus, integer part, fraction, exponent, trailing
// literals. The digits are taken by value because filling the places uses them up. The fraction
// must hold one digit for each decimal place that ShapeOf counted.
QString LayOut(const std::vector<Token>& tokens, Digits digits) {
    const auto begin = std::find_if(tokens.begin(), tokens.end(),
                                    [](const Token& t) { return IsDigitPlace(t) || t.kind == Tok::Point; });
    const auto exp =
        std::find_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Tok::Exp; });
    // The iterator exp is the end of the tokens when the mask has no exponent, and point equals
    // exp when there is no decimal point. The tokeniser accepts an exponent only after a place, so
    // begin cannot lie behind exp.
    const auto point = std::find_if(begin, exp, [](const Token& t) { return t.kind == Tok::Point; });
    // Literals after the last digit place of the mantissa belong to the tail, not to the fraction.
    auto mantissaEnd = exp;
    if (exp == tokens.end()) {
        mantissaEnd = std::find_if(tokens.rbegin(), tokens.rend(), [](const Token& t) {
                          return IsDigitPlace(t) || t.kind == Tok::Point;
                      }).base();
    }

    // Integer digits beyond the places all go to the leftmost place; "0" is no significant digit.
    std::string integer = digits.integer;
    // For a text of zeros the search finds nothing, and the minimum turns that into erasing the
    // whole text.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    // A value that rounds to zero loses its minus: -0.001 with "0.00" shows 0.00.
    const bool allZero = integer.empty() && digits.fraction.find_first_not_of('0') == std::string::npos;
    const bool negative = digits.negative && !allZero;

    const auto intEnd = point != exp ? point : mantissaEnd;
    QString intText;
    const auto leftmost = std::find_if(begin, intEnd, IsDigitPlace);
    // Fills the places from the right. Example: 7 with "00" finds no digit for the second place
    // and gets a zero, 07; 1234 with "00" places 4 and 3, and the leftmost place takes the
    // remaining 12 as well.
    for (auto it = intEnd; it != begin;) {
        --it;
        switch (it->kind) {
        case Tok::Zero:
        case Tok::Hash:
            if (!integer.empty()) {
                intText.prepend(QChar(integer.back()));
                integer.pop_back();
            } else if (it->kind == Tok::Zero) {
                intText.prepend(u'0');
            }
            if (it == leftmost) {
                intText.prepend(QString::fromStdString(integer));
                integer.clear();
            }
            break;
        default:
            intText.prepend(it->text);
            break;
        }
    }
    // Digits are left over here only when the mask has no integer place: 12.5 with ".00" shows
    // 12.50.
    intText.prepend(QString::fromStdString(integer)); // a mask without integer places still shows them

    QString fracText;
    if (point != exp) {
        // Trailing "#" places drop their zeros.
        for (auto rit = std::make_reverse_iterator(mantissaEnd);
             rit != std::make_reverse_iterator(point) && !digits.fraction.empty(); ++rit) {
            if (!IsDigitPlace(*rit)) {
                continue;
            }
            // Example: 1.5 with "0.0##" arrives with the fraction 500. The two "#" places drop
            // their zeros, then the "0" place ends the walk and 1.5 remains.
            if (rit->kind != Tok::Hash || digits.fraction.back() != '0') {
                break;
            }
            digits.fraction.pop_back();
        }
        // The point is shown even when every fraction digit was dropped: 2 with "0.##" gives "2.".
        fracText = QStringLiteral(".");
        std::size_t next = 0;
        for (auto it = std::next(point); it != mantissaEnd; ++it) {
            if (IsDigitPlace(*it)) {
                if (next < digits.fraction.size()) {
                    fracText.append(QChar(digits.fraction[next++]));
                }
            } else {
                fracText.append(it->text);
            }
        }
    }

    QString out;
    for (auto it = tokens.begin(); it != begin; ++it) {
        out.append(it->text);
    }
    // The minus stands directly before the number, behind any leading literals: -5 with "U=0"
    // gives U=-5.
    if (negative) {
        out.append(u'-');
    }
    out.append(intText);
    out.append(fracText);

    auto tail = mantissaEnd;
    if (exp != tokens.end()) {
        out.append(exp->text.front());
        if (digits.exponent < 0) {
            out.append(u'-');
        } else if (exp->text.back() == u'+') {
            // "E+" shows the sign of either kind, "E-" only a minus.
            out.append(u'+');
        }
        qsizetype width = 0;
        tail = std::next(exp);
        for (; tail != tokens.end() && IsDigitPlace(*tail); ++tail) {
            // Only "0" places set a minimum width; a longer exponent is never cut. Exponent 3 with
            // "E+00" shows E+03.
            width += tail->kind == Tok::Zero ? 1 : 0;
        }
        out.append(QString::number(std::abs(digits.exponent)).rightJustified(width, u'0'));
    }
    for (; tail != tokens.end(); ++tail) {
        out.append(tail->text);
    }
    return out;
}

struct MaskShape {
    bool numberPlaces = false; // a digit place or a decimal point
    int decimals = 0;
    int integerPlaces = 0;
    bool scientific = false;
    bool percent = false;
};

// Counts the places on both sides of the point: "#0.00" has 2 integer places and 2 decimals. These
// counts become the rounding precision.
MaskShape ShapeOf(const std::vector<Token>& tokens) {
    MaskShape shape;
    bool afterPoint = false;
    for (const Token& t : tokens) {
        if (t.kind == Tok::Exp) {
            shape.scientific = true;
            afterPoint = true; // exponent places are no decimals
            break;
        }
        shape.numberPlaces = shape.numberPlaces || IsDigitPlace(t) || t.kind == Tok::Point;
        if (t.kind == Tok::Point) {
            afterPoint = true;
        } else if (IsDigitPlace(t)) {
            (afterPoint ? shape.decimals : shape.integerPlaces) += 1;
        }
    }
    // Searched over the whole mask, since the loop above stops at the exponent and a percent sign
    // may follow it.
    shape.percent =
        std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Tok::Percent; });
    return shape;
}

// A mask without any number place shows its text followed by the number in general form.
QString WithoutPlaces(const std::vector<Token>& tokens, const QString& number) {
    QString out;
    for (const Token& t : tokens) {
        out.append(t.text);
    }
    return out + number;
}

// ---- dates ----

constexpr std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
// Monday comes first because QDate numbers the weekdays from 1 for Monday.
constexpr std::array<const char*, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

QString TwoDigits(int v) {
    return QString::number(v).rightJustified(2, u'0');
}

// The letters of a date mask as the platform formats them, with "/" and ":" as the separators.
QString FormatDateParts(QDate date, QTime time, const QString& mask) {
    QString out;
    // Set while the last date letter was an hour, which makes a following "m" mean minutes.
    // Separators leave it as it is, so "hh:mm" shows minutes, while in "hh:nn mm" the "n" clears
    // it and "mm" is the month.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < mask.size()) {
        const QChar c = mask[i];
        const QChar lower = c.toLower();
        if (c == u'"') {
            const qsizetype end = mask.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? mask.size() : end;
            out.append(mask.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        if (c == u'\\' && i + 1 < mask.size()) {
            out.append(mask[i + 1]);
            i += 2;
            continue;
        }
        // Letters count in either case; other characters are copied unchanged.
        if (!QStringLiteral("ymdhns").contains(lower)) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < mask.size() && mask[i + run].toLower() == lower) {
            ++run;
        }
        i += run;
        // One letter: no leading zero; two: two digits; three: a short name; four: the full name.
        const auto number = [run](int v) { return run >= 2 ? TwoDigits(v) : QString::number(v); };
        const auto name = [run](const char* full) {
            const QString text = QString::fromLatin1(full);
            return run == 3 ? text.left(3) : text;
        };
        bool hour = false;
        switch (lower.unicode()) {
        case u'y':
            // Uses up the run in fours, then twos, then a single letter, which gives the day of
            // the year: 1 February shows 32.
            for (; run >= 4; run -= 4) {
                out.append(QString::number(date.year()).rightJustified(4, u'0'));
            }
            for (; run >= 2; run -= 2) {
                out.append(TwoDigits(date.year() % 100));
            }
            if (run == 1) {
                out.append(QString::number(date.dayOfYear()));
            }
            break;
        case u'm':
            if (run > 2) {
                out.append(name(kMonthNames[static_cast<std::size_t>(date.month() - 1)]));
            } else {
                out.append(number(afterHour ? time.minute() : date.month()));
            }
            break;
        case u'd':
            if (run > 2) {
                out.append(name(kDayNames[static_cast<std::size_t>(date.dayOfWeek() - 1)]));
            } else {
                out.append(number(date.day()));
            }
            break;
        case u'h':
            out.append(number(time.hour()));
            hour = true;
            break;
        case u'n':
            out.append(number(time.minute()));
            break;
        default: // 's'
            out.append(number(time.second()));
            break;
        }
        afterHour = hour;
    }
    return out;
}

} // namespace

QString FormatWithPoint(double value, const QString& mask) {
    // Infinities and NaN have no digits to lay out, so they bypass the mask.
    if (!std::isfinite(value)) {
        return std::isnan(value) ? QStringLiteral("NaN")
                                 : (value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf"));
    }
    const std::vector<Token> tokens = TokeniseNumberMask(mask);
    const MaskShape shape = ShapeOf(tokens);
    // Scaled before rounding, so the decimals apply to the percentage: 0.256 with "0.0%" shows
    // 25.6%.
    const double v = shape.percent ? value * 100.0 : value;
    if (!shape.numberPlaces) {
        return WithoutPlaces(tokens, QString::number(v, 'g', 15));
    }
    if (shape.scientific) {
        // A mask such as ".00E+0" has no integer place, but the mantissa still needs one digit
        // before the point.
        return LayOut(tokens, ScientificDigits(v, std::max(1, shape.integerPlaces), shape.decimals));
    }
    return LayOut(tokens, FixedDigits(v, shape.decimals));
}

QString FormatWithPoint(int64_t value, const QString& mask) {
    const std::vector<Token> tokens = TokeniseNumberMask(mask);
    const MaskShape shape = ShapeOf(tokens);
    if (shape.scientific || shape.percent) {
        // These two forms need scaling or rounding, so they go through the double version.
        return FormatWithPoint(static_cast<double>(value), mask);
    }
    if (!shape.numberPlaces) {
        return WithoutPlaces(tokens, QString::number(value));
    }
    // Whole numbers stay exact, also beyond the 53 bits a double holds.
    Digits d;
    d.negative = value < 0;
    // Subtracting in unsigned arithmetic also covers the smallest int64_t, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    const uint64_t magnitude = d.negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    d.integer = std::to_string(magnitude);
    // The zeros fill the decimal places of the mask, and LayOut removes those at trailing "#"
    // places again.
    d.fraction.assign(static_cast<std::size_t>(shape.decimals), '0');
    return LayOut(tokens, d);
}

QString FormatDateEnglish(const QDateTime& dateTime, const QString& mask) {
    const QString separator = mask.contains(u'/') ? QStringLiteral("/") : QStringLiteral("-");
    QString text = FormatDateParts(dateTime.date(), dateTime.time(), mask);
    // Only the first two points are replaced, those of a date at the front; later ones stay.
    // Example: 5 March 2024, 14:30 with "dd.mm.yyyy hh.nn" gives 05-03-2024 14.30. A "/" anywhere
    // in the mask selects that separator instead.
    for (int n = 0; n < 2; ++n) {
        const qsizetype dot = text.indexOf(u'.');
        if (dot < 0) {
            break;
        }
        text.replace(dot, 1, separator);
    }
    static const std::array<std::pair<QString, QString>, 4> kMonthFixes = {{
        {QStringLiteral("Mrz"), QStringLiteral("Mar")},
        {QStringLiteral("Mai"), QStringLiteral("May")},
        {QStringLiteral("Okt"), QStringLiteral("Oct")},
        {QStringLiteral("Dez"), QStringLiteral("Dec")},
    }};
    for (const auto& [from, to] : kMonthFixes) {
        const qsizetype at = text.indexOf(from);
        if (at >= 0) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

QString FormatDateEnglish(double dateValue, const QString& mask) {
    return FormatDateEnglish(DateTimeFromDateValue(dateValue), mask);
}

QDateTime DateTimeFromDateValue(double dateValue) {
    // Whole days count from 1899-12-30 toward zero; the fraction is the time of day also for earlier dates.
    const double days = std::trunc(dateValue);
    // Example: -1.25 is day -1 with 0.25 of a day, thus 1899-12-29 at 06:00. A fraction that
    // rounds up to 86400 s carries into the next day, because the seconds are added to midnight.
    const int64_t seconds = RoundHalfEven(std::fabs(dateValue - days) * 86400.0);
    const QDate day = QDate(1899, 12, 30).addDays(RoundHalfEven(days));
    // UTC only holds the wall-clock fields: no zone rule may move them.
    return QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(seconds);
}

// Example: 93784.5 s are 1 day, 2 hours, 3 minutes and 4.5 s, shown as "1 days, 02:03:04.50". The
// day part appears only from one full day on.
QString FormatDuration(double seconds) {
    const int64_t whole = static_cast<int64_t>(std::trunc(seconds));
    const int64_t days = whole / 86400;
    const int64_t hours = (whole - days * 86400) / 3600;
    const int64_t minutes = (whole - days * 86400 - hours * 3600) / 60;
    const double rest = seconds - static_cast<double>(days * 86400 + hours * 3600 + minutes * 60);
    QString text = FormatWithPoint(hours, QStringLiteral("00")) + u':' +
                   FormatWithPoint(minutes, QStringLiteral("00")) + u':' +
                   FormatWithPoint(rest, QStringLiteral("00.00"));
    if (days > 0) {
        text.prepend(QString::number(days) + QStringLiteral(" days, "));
    }
    return text;
}

int CountSelectedFiles(const QString& selection) {
    // In a multiple selection the part before the first NUL is not counted: two NULs separate
    // three parts and mean 2 files. Without a NUL the text is one file.
    const auto nuls = selection.count(QChar(u'\0'));
    return nuls == 0 ? 1 : static_cast<int>(nuls);
}

QString SortSelectedFiles(const QString& selection) {
    const QChar nul(u'\0');
    if (!selection.contains(nul)) {
        return selection;
    }
    QStringList parts = selection.split(nul);
    // The sort starts at the second part, so the first keeps its position in front of the names.
    // Names that differ only in case stay in their given order.
    std::stable_sort(parts.begin() + 1, parts.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return parts.join(nul);
}

TwoLines SplitIntoTwoLines(const QString& text) {
    QString t = text;
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    // Repeated because one pass only halves a longer run: four blanks become two, then one. A CR
    // LF pair has turned into two blanks and ends as one.
    while (t.contains(QStringLiteral("  "))) {
        t.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    // The first line breaks at the first blank from there on, so a long word can make it longer
    // than 80. Example: 100 characters with that blank at index 85 give lines of 85 and 14
    // characters. Without such a blank everything stays in the first line.
    const qsizetype blank = t.indexOf(u' ', 79); // position 80, counted from 1
    if (blank < 0) {
        return {t, QString()};
    }
    const auto trimBlanks = [](const QString& s) {
        qsizetype b = 0;
        qsizetype e = s.size();
        while (b < e && s[b] == u' ') {
            ++b;
        }
        while (e > b && s[e - 1] == u' ') {
            --e;
        }
        return s.mid(b, e - b);
    };
    TwoLines lines{trimBlanks(t.left(blank + 1)), trimBlanks(t.mid(blank + 1))};
    if (lines.line2.size() > 80) {
        // A cut second line is 84 characters long, including the dots.
        lines.line2 = lines.line2.left(80) + QStringLiteral(" ...");
    }
    return lines;
}

// Removes whole CR LF pairs from both ends; a lone CR or LF stops the trimming, and breaks inside
// the text stay.
QString TrimLineBreaks(const QString& text) {
    const QString crlf = QStringLiteral("\r\n");
    QString t = text;
    while (t.startsWith(crlf)) {
        t.remove(0, 2);
    }
    while (t.endsWith(crlf)) {
        t.chop(2);
    }
    return t;
}

// Keeps the part before the first NUL, which is empty when the text starts with one.
QString TrimAtNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// Gives 0 to 32; 0xF0 has 4 bits set.
int CountSetBits(uint32_t value) {
    return std::popcount(value);
}

} // namespace core
