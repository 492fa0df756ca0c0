#include "main_window/CommandLine.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>

namespace main_window {
namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The longest prefix of `text` (after leading blanks) that reads as a decimal number with optional sign,
// fraction and exponent; 0 when there is none.
double ReadLeadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j]))
                ++j;
            end = j;
        }
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    // Too large for a double still means "very large", which the caller clamps.
    return ok || std::isinf(value) ? value : 0;
}

} // namespace

QString CommandLineText(const QStringList& arguments) {
    return arguments.mid(1).join(QLatin1Char(' '));
}

int16_t ParseInstance(const QString& commandLine) {
    static const QString kOption = QStringLiteral("-instance");
    static const QString kOptionWithValue = QStringLiteral("-instance=");
    const qsizetype at = commandLine.indexOf(kOption);
    if (at < 0)
        return 1;
    const qsizetype withValue = commandLine.indexOf(kOptionWithValue);
    const qsizetype valueAt = withValue >= 0 ? withValue + kOptionWithValue.size() : at + kOption.size();
    const int64_t value = core::RoundHalfEven(ReadLeadingNumber(commandLine.mid(valueAt)));
    return static_cast<int16_t>(std::clamp<int64_t>(value, 1, 32767));
}

} // namespace main_window
