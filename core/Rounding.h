#pragma once
// The program's one rounding rule: to the nearest whole number, halves to the even neighbour (2.5 gives 2,
// 3.5 gives 4). Every conversion of a fractional value into a whole number goes through here.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace core {

// Halves go to the even neighbour; values beyond the 64-bit range are clamped, NaN gives 0.
inline int64_t RoundHalfEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; everything at or beyond it is out of range.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    double rounded = std::round(value); // halves away from zero
    if (std::fabs(rounded - value) == 0.5) {
        rounded = 2.0 * std::round(value / 2.0);
    }
    return static_cast<int64_t>(rounded);
}

// Rounds as above and clamps into the range of T, so a value too large for a narrow variable saturates
// instead of wrapping.
template <std::integral T> T RoundHalfEvenTo(double value) {
    const int64_t r = RoundHalfEven(value);
    if constexpr (std::is_same_v<T, uint64_t>) {
        return r < 0 ? 0 : static_cast<T>(r);
    } else {
        constexpr auto lo = static_cast<int64_t>(std::numeric_limits<T>::min());
        constexpr auto hi = static_cast<int64_t>(std::numeric_limits<T>::max());
        return static_cast<T>(r < lo ? lo : (r > hi ? hi : r));
    }
}

inline int32_t RoundToInt32(double value) {
    return RoundHalfEvenTo<int32_t>(value);
}
inline int16_t RoundToInt16(double value) {
    return RoundHalfEvenTo<int16_t>(value);
}
inline uint16_t RoundToUInt16(double value) {
    return RoundHalfEvenTo<uint16_t>(value);
}
inline uint32_t RoundToUInt32(double value) {
    return RoundHalfEvenTo<uint32_t>(value);
}
inline uint8_t RoundToUInt8(double value) {
    return RoundHalfEvenTo<uint8_t>(value);
}

} // namespace core
