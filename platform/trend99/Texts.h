#pragma once
// The texts of the result and the errors.
#include "platform/trend99/Interval.h"

#include <cstddef>
#include <optional>
#include <string>

namespace trend99::detail {

constexpr size_t kTextRoom = 99; // a buffer of 100 characters with its terminating zero

// A number with `decimals` decimals, and with its sign.
std::string Fixed(double value, int decimals);
std::string Signed(double value, int decimals);
// The band's periods that no interval could test; empty when the grid spans the band.
std::string CoverageNote(const std::optional<Grid>& grid, double seconds);
// One line of at most kTextRoom characters.
std::string Clip(std::string text);
// "3 of 7", and "3 of 7 intervals".
std::string Share(int part, int whole);
std::string Of(int part, int whole);

} // namespace trend99::detail
