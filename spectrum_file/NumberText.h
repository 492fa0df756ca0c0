#pragma once
// Numbers as the spectrum files hold them: "." as decimal point whatever the locale, taken from the start of
// a text. Every conversion into a narrower type rounds halves to the even neighbour and treats a value
// outside the type's range as a failure (nullopt), which makes the block that holds it faulty.
#include <cstdint>
#include <optional>
#include <string_view>

namespace spectrum_file {

// The number at the start of the text: blanks, an optional sign, digits with at most one point, an optional
// exponent. A text without a leading number reads as 0; nullopt only when the number overflows a double.
std::optional<double> LeadingNumber(std::string_view text);

std::optional<int16_t> RoundToInt16(double value);
std::optional<int32_t> RoundToInt32(double value);
std::optional<uint8_t> RoundToByte(double value);
// The integral-count figures of the analyser (48 bits and more), kept as whole 64-bit numbers.
std::optional<int64_t> RoundToCurrency(double value);
std::optional<float> ToSingle(double value);

// The number at the start of the text, rounded into the type; nullopt when it does not fit.
std::optional<int16_t> Int16Of(std::string_view text);
// The same, multiplied first (a value in units of a tenth: factor 10).
std::optional<int16_t> ScaledInt16Of(std::string_view text, double factor);
std::optional<int32_t> ScaledInt32Of(std::string_view text, double factor);
std::optional<int64_t> CurrencyOf(std::string_view text);
std::optional<int32_t> Int32Of(std::string_view text);
std::optional<uint8_t> ByteOf(std::string_view text);

// An unsigned 32-bit count written as decimal digits. Older files wrote counts above 2147483647 as negative
// numbers, so a leading "-" is read as the two's complement. Anything but digits (blanks around them aside),
// or a value beyond 32 bits, is a failure.
std::optional<uint32_t> ParseCount(std::string_view text);
// The same for an unsigned 16-bit figure (0 to 65535; a leading "-" from -32768 on as two's complement).
std::optional<uint16_t> ParseUInt16(std::string_view text);

} // namespace spectrum_file
