#pragma once
// Rounding shared by the library's groups (not part of its interface).
#include <cstdint>
#include <limits>

namespace qornfncs::detail {

// Nearest whole number, halves to the even neighbour, for |v| < 2^51. Adding and taking away 1.5 * 2^52
// leaves the rounding to the FPU's default mode, which is exactly that, and costs two additions instead of a
// call (the compiler keeps both, as they change the value under IEEE arithmetic).
inline double RoundHalfEven(double v) {
    constexpr double kShift = 6755399441055744.0;
    return (v + kShift) - kShift;
}

inline int32_t SaturateToInt32(double v) {
    if (!(v > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

} // namespace qornfncs::detail
