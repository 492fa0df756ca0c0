/*
 * Reads the figures of a spectrum file from text, by two sets of rules. LeadingNumber is lenient:
 * it takes the number at the start, ignores what follows and gives 0 for text without one; the
 * functions ending in "Of" pass its result on to a rounding step that checks the range of the
 * target type. ParseCount and ParseUInt16 are strict: through PlainInteger they accept nothing but
 * one whole number with blanks around it. In both sets nullopt stands for a figure that cannot be
 * used, so callers must keep it apart from a real 0.
 */
#include "spectrum_file/NumberText.h"

#include "core/Rounding.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace spectrum_file {
namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

template <class T> std::optional<T> RoundInto(double value) {
    // The bound of 4e18 lies below the int64_t maximum of about 9.22e18, so the rounded value fits
    // before it is compared with the range of T. The finite test also keeps out NaN.
    if (!std::isfinite(value) || std::abs(value) > 4e18)
        return std::nullopt;
    const int64_t r = core::RoundHalfEven(value);
    if (r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(r);
}

// Moves past leading blanks and a sign; true when the sign was "-".
bool SkipBlanksAndSign(std::string_view text, std::size_t& i) {
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        return text[i++] == '-';
    return false;
}

// Digits with an optional leading sign and blanks around them; the magnitude and the sign.
std::optional<std::pair<uint64_t, bool>> PlainInteger(std::string_view text, uint64_t limit) {
    std::size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    const std::size_t digitsBegin = i;
    uint64_t value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checking after every digit keeps `value` at or below the limit before the next
        // multiplication by 10, so the 64-bit sum cannot wrap for the 16-bit and 32-bit limits
        // used here.
        if (value > limit)
            return std::nullopt;
        ++i;
    }
    if (i == digitsBegin)
        return std::nullopt;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Anything but blanks after the digits rejects the whole text, so "12a" and "1.5" are no
    // integers here.
    if (i != text.size())
        return std::nullopt;
    return std::pair{value, negative};
}
} // namespace

std::optional<double> LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    // The number starts after the sign because std::from_chars does not accept a leading "+"; the
    // sign is put back at the end.
    const std::size_t begin = i;
    bool digits = false;
    while (i < text.size() && IsDigit(text[i])) {
        digits = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            digits = true;
            ++i;
        }
    }
    // Covers empty text, a lone sign and a lone ".", all of which read as 0.
    if (!digits)
        return 0.0;
    std::size_t end = i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        const bool minus = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            ++j;
        // The exponent counts only when a digit follows: "2e3x" reads as 2000, but "2ex" as 2.
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            end = j;
            negativeExponent = minus;
        }
    }
    double value = 0;
    // On a range error `value` is left unchanged and does not tell too large from too small, hence
    // the flag: "1e400" gives nullopt and "1e-400" gives 0.
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    if (ec == std::errc::result_out_of_range) {
        // Only a negative exponent can make a number too small: that reads as 0; too large is no number.
        return negativeExponent ? std::optional<double>(0.0) : std::nullopt;
    }
    if (ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

std::optional<int16_t> RoundToInt16(double value) {
    return RoundInto<int16_t>(value);
}
std::optional<int32_t> RoundToInt32(double value) {
    return RoundInto<int32_t>(value);
}
std::optional<uint8_t> RoundToByte(double value) {
    return RoundInto<uint8_t>(value);
}

std::optional<int64_t> RoundToCurrency(double value) {
    // The range of the 64-bit currency type with its four decimals.
    constexpr double kLimit = 922337203685477.0;
    // The limit is the largest whole number that still fits 64 bits when multiplied by 10000. The
    // result itself is the plain whole number, not scaled.
    if (!std::isfinite(value) || std::abs(value) > kLimit)
        return std::nullopt;
    return core::RoundHalfEven(value);
}

std::optional<float> ToSingle(double value) {
    // The range is tested first because converting a double beyond the float range is undefined
    // behaviour.
    if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(value);
}

// Text without a number gives 0; nullopt means the figure was too large, as with "70000".
std::optional<int16_t> Int16Of(std::string_view text) {
    const auto v = LeadingNumber(text);
    return v ? RoundToInt16(*v) : std::nullopt;
}
std::optional<int16_t> ScaledInt16Of(std::string_view text, double factor) {
    const auto v = LeadingNumber(text);
    // Scaling comes before rounding so that the decimals count: "1.26" with factor 10 is rounded
    // from 12.6, not from 1.
    return v ? RoundToInt16(*v * factor) : std::nullopt;
}
std::optional<int32_t> ScaledInt32Of(std::string_view text, double factor) {
    const auto v = LeadingNumber(text);
    return v ? RoundToInt32(*v * factor) : std::nullopt;
}
std::optional<int64_t> CurrencyOf(std::string_view text) {
    const auto v = LeadingNumber(text);
    return v ? RoundToCurrency(*v) : std::nullopt;
}
std::optional<int32_t> Int32Of(std::string_view text) {
    const auto v = LeadingNumber(text);
    return v ? RoundToInt32(*v) : std::nullopt;
}
std::optional<uint8_t> ByteOf(std::string_view text) {
    const auto v = LeadingNumber(text);
    return v ? RoundToByte(*v) : std::nullopt;
}

namespace {
// An unsigned figure of the type T; a leading "-" reads as the two's complement that older files wrote.
template <class T> std::optional<T> UnsignedOf(std::string_view text) {
    constexpr uint64_t kMax = std::numeric_limits<T>::max();
    const auto parsed = PlainInteger(text, kMax);
    if (!parsed)
        return std::nullopt;
    const auto [magnitude, negative] = *parsed;
    if (!negative)
        return static_cast<T>(magnitude);
    // For uint16_t the lowest figure accepted is -32768, which reads as 32768; -32769 is rejected.
    if (magnitude > kMax / 2 + 1)
        return std::nullopt;
    // "-1" gives 65535 for uint16_t. The sum is formed in 64 bits, so for "-0" it reaches 65536
    // and the cast brings it back to 0.
    return static_cast<T>(kMax - magnitude + 1);
}
} // namespace

std::optional<uint32_t> ParseCount(std::string_view text) {
    // Fast path for the plain digits that make up nearly every line of a data block.
    if (!text.empty() && text.size() <= 9) {
        // Nine digits reach at most 999999999, which fits 32 bits without a check per digit.
        // Longer text, blanks or a sign go to UnsignedOf, which gives the same result for plain
        // digits.
        uint32_t value = 0;
        bool plain = true;
        for (const char c : text) {
            if (!IsDigit(c)) {
                plain = false;
                break;
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (plain)
            return value;
    }
    return UnsignedOf<uint32_t>(text);
}

// Accepts -32768 to 65535, the negative half mapped onto 32768 to 65535.
std::optional<uint16_t> ParseUInt16(std::string_view text) {
    return UnsignedOf<uint16_t>(text);
}

} // namespace spectrum_file
