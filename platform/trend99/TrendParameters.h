#pragma once
// The six parameters that steer the trend analysis. The trend library reads this record directly, so its
// 20-byte little-endian layout is fixed; the member defaults are those of a fresh installation.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace trend99 {

static_assert(std::endian::native == std::endian::little, "the trend parameters are little-endian");

struct TrendParameters {
    int32_t lMinCountingRate = 50000;  // counts per second
    int32_t lMaxCountingRate = 500000; // counts per second; also the limit of the count-rate warning
    int16_t nMinPeriod = 30;           // seconds
    int16_t nMaxPeriod = 40;           // seconds
    int16_t nIntervalWidth = 4096;     // MCS channels
    uint8_t reserved14[2] = {0, 0};    // always 0
    float fErrorProbability = 0.1f;    // per cent: 0.001, 0.01 or 0.1

    friend bool operator==(const TrendParameters&, const TrendParameters&) = default;
};

static_assert(sizeof(TrendParameters) == 20);
static_assert(sizeof(float) == 4);
static_assert(offsetof(TrendParameters, lMinCountingRate) == 0);
static_assert(offsetof(TrendParameters, lMaxCountingRate) == 4);
static_assert(offsetof(TrendParameters, nMinPeriod) == 8);
static_assert(offsetof(TrendParameters, nMaxPeriod) == 10);
static_assert(offsetof(TrendParameters, nIntervalWidth) == 12);
static_assert(offsetof(TrendParameters, reserved14) == 14);
static_assert(offsetof(TrendParameters, fErrorProbability) == 16);

} // namespace trend99
