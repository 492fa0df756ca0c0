#pragma once
// Stand-in until the shared rounding helper lands.
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace display {
inline int32_t RoundToInt(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}
} // namespace display
