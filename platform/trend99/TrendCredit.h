#pragma once
// The lines that name where the trend analysis comes from, shown under its version in the evaluation window
// and in the text report.
#include <array>

namespace trend99 {

inline constexpr std::array<const char*, 3> kCreditLines = {
    "Trend analysis of MCS counting-rate series:",
    "periodic deviations from the mean rate, tested",
    "against the chosen error probability.",
};

} // namespace trend99
