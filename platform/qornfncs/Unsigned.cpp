/*
 * Converts between decimal text and unsigned values carried in signed fields, with one parser and
 * one digit writer working unsigned for both widths.
 */
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>

namespace qornfncs {
namespace {

uint64_t ParseUnsigned(QStringView text, uint64_t largest) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('+'))
        ++i;
    uint64_t value = 0;
    // Clamping at each digit keeps value * 10 far inside 64 bits however long the text is; further
    // digits leave it at the limit.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(value * 10 + static_cast<uint64_t>(text[i].unicode() - u'0'), largest);
    return value;
}

std::size_t WriteDigits(std::span<char> buffer, uint32_t value) {
    char digits[10];
    std::size_t n = 0;
    // Runs at least once so that 0 gives one digit; the digits come out lowest first and are
    // reversed on copying.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (buffer.size() < n + 1) {
        if (!buffer.empty())
            buffer[0] = '\0';
        return 0;
    }
    std::reverse_copy(digits, digits + n, buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), '\0');
    return n;
}

} // namespace

int16_t StringToUInt(QStringView text) {
    // "65535" comes back as -1, the same 16 bits.
    return static_cast<int16_t>(static_cast<uint16_t>(ParseUnsigned(text, 0xFFFF)));
}

int32_t StringToULng(QStringView text) {
    return static_cast<int32_t>(static_cast<uint32_t>(ParseUnsigned(text, 0xFFFFFFFF)));
}

std::size_t WriteUInt(std::span<char> buffer, int16_t value) {
    // Without the 16-bit cast, -1 would widen to 4294967295 instead of 65535.
    return WriteDigits(buffer, static_cast<uint16_t>(value));
}

std::size_t WriteULng(std::span<char> buffer, int32_t value) {
    return WriteDigits(buffer, static_cast<uint32_t>(value));
}

} // namespace qornfncs
