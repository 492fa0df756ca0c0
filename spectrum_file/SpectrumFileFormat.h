#pragma once
// The text forms and value tables that the writers and readers of the spectrum file share. Lines are plain
// ASCII except the user's texts, which travel as Windows-1252 bytes; every line ends with CR LF.
#include <QString>

#include "core/Rs232Rates.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace spectrum_file {

inline constexpr std::string_view kLineEnd = "\r\n";

// Texts of the coded settings, indexed by the device code.
inline constexpr std::array<std::string_view, 6> kTriggerFilterTexts = {
    "0 (-1,+1)",        "1 (-1,0,+1)",         "2 (+1,-2,+1)",
    "3 (+1,0,-2,0,+1)", "4 (4*[-1;0;0;0;+1])", "5 (4*[+1;0;-2;0;+1])"};
inline constexpr std::array<std::string_view, 7> kBaselineRestoringTexts = {"off", "1/1",  "1/2", "1/4",
                                                                            "1/8", "1/16", "1/32"};
inline constexpr std::array<std::string_view, 3> kEvaluationFilterTexts = {"0 (Standard)", "1 (LF rejection)",
                                                                           "2 (Slow rise)"};
inline constexpr std::array<std::string_view, 3> kGatingModeTexts = {"off", "discard", "sort"};
inline constexpr std::array<std::string_view, 3> kMcsInputTexts = {"extern TTL", "Input Rate", "LLD/ULD"};

// High-voltage inhibit modes: the device code and its text.
struct InhibitMode {
    int16_t code;
    std::string_view text;
};
inline constexpr std::array<InhibitMode, 4> kInhibitModes = {
    {{0, "unused"}, {1, "Canberra HPGe"}, {2, "DSG HPGe"}, {-1, "EG&G Ortec HPGe"}}};

// ADC inputs: the device code and its text.
struct AdcInput {
    int16_t code;
    std::string_view text;
};
inline constexpr std::array<AdcInput, 4> kAdcInputs = {
    {{0, "Amplifier"}, {3, "+3V dir."}, {4, "-3V dir."}, {6, "direct (PIA)"}}};

// RS232 baud rates of the extension port and the device's divisor as a 16-bit word.
using BaudRate = core::Rs232BaudRate;
inline constexpr const auto& kBaudRates = core::kRs232BaudRates;

// The text forms of the format.
// The parts one after the other.
std::string Join(std::initializer_list<std::string_view> parts);
std::string Decimal(int64_t value);
// A non-negative value led by one blank.
std::string BlankLedDecimal(int64_t value);
// The text led by blanks up to `width` characters; a longer text stays whole.
std::string RightAligned(std::string_view text, int width);
std::string Hex4(uint16_t value);
std::string Hex2(uint8_t value);
// Fixed-point with "." whatever the locale, rounded to `decimals`.
std::string FixedPoint(double value, int decimals);

// A user's text made safe for the file: "$" would end the block when the file is read back, and in texts
// read item by item a "," or a line break would split the value and shift every later line of the block.
QString SafeBlockText(const QString& text);
QString SafeItemText(const QString& text);
// The main remark, in which a run of ten "-" would be read back as the line that ends it: each run of ten or
// more is written as nine.
QString SafeFirstRemark(const QString& text);

// Collects the file's bytes line by line.
class LineWriter {
public:
    LineWriter() { bytes_.reserve(1 << 20); }
    void Line(std::string_view ascii) {
        bytes_.append(ascii);
        bytes_.append(kLineEnd);
    }
    // A text that may hold line breaks, written in Windows-1252 with every break as CR LF.
    void Text(const QString& text);
    // One count of a data block: unsigned decimal right-aligned in 8.
    void Count(uint32_t value);
    [[nodiscard]] const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

} // namespace spectrum_file
