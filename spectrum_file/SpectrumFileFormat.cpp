/*
 * Turns numbers and user text into the pieces of a spectrum file and appends finished lines to a
 * byte buffer. The free functions keep no data between calls and return new strings; the remark
 * and item cleaners both build on SafeBlockText. LineWriter's methods add to the shared bytes_, so
 * the order of calls is the order of lines in the output.
 */
#include "spectrum_file/SpectrumFileFormat.h"

#include "core/Cp1252.h"
#include "core/TextHelpers.h"

#include <QRegularExpression>

#include <charconv>

namespace spectrum_file {

// to_chars writes no terminator, so the end pointer sets the length; the longest value, sign
// included, takes 20 characters.
std::string Decimal(int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Join(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts)
        out.append(part);
    return out;
}

// The blank stands where a minus would: 5 gives " 5", -5 gives "-5".
std::string BlankLedDecimal(int64_t value) {
    return value >= 0 ? Join({" ", Decimal(value)}) : Decimal(value);
}

// Text already at or over the width is kept whole, never cut.
std::string RightAligned(std::string_view text, int width) {
    const auto length = static_cast<int>(text.size());
    std::string out;
    if (length < width)
        out.assign(static_cast<std::size_t>(width - length), ' ');
    out.append(text);
    return out;
}

std::string Hex4(uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    // Fills from the last digit back, so leading zeros stay: 0x1A2 gives "01A2".
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value = static_cast<uint16_t>(value >> 4);
    }
    return out;
}

std::string Hex2(uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0xF]};
}

// Two decimals give the mask "0.00"; zero or fewer give "0", without a point.
std::string FixedPoint(double value, int decimals) {
    QString mask = QStringLiteral("0");
    if (decimals > 0)
        mask += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return core::FormatWithPoint(value, mask).toStdString();
}

// Block keys start with "$", so a "$" in free text could pass for one.
QString SafeBlockText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('$'), QChar(0x00A4));
    return out;
}

QString SafeFirstRemark(const QString& text) {
    static const QRegularExpression kSeparatorRun(QStringLiteral("-{10,}"));
    QString out = SafeBlockText(text);
    // A run of ten or more hyphens shrinks to nine; shorter runs stay.
    out.replace(kSeparatorRun, QString(9, QLatin1Char('-')));
    return out;
}

QString SafeItemText(const QString& text) {
    QString out = SafeBlockText(text);
    out.replace(QLatin1Char(','), QLatin1Char(';'));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

void LineWriter::Text(const QString& text) {
    QString normalised = text;
    // CR LF must go first, or each pair would end up as two line breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray bytes = core::ToCp1252(normalised);
    bytes_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bytes_.append(kLineEnd);
}

void LineWriter::Count(uint32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto length = result.ptr - buffer;
    // Pads to eight columns; counts of nine or ten digits run wider.
    if (length < 8)
        bytes_.append(static_cast<std::size_t>(8 - length), ' ');
    bytes_.append(buffer, static_cast<std::size_t>(length));
    bytes_.append(kLineEnd);
}

} // namespace spectrum_file
