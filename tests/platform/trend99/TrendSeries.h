#pragma once
// Seeded Poisson series of known shape, and the parts of the engine's texts that the trend tests read.
#include "platform/trend99/Trend99.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace trend_series {

// A Poisson series whose expected count per channel follows `rate` (counts per second at time t seconds).
inline std::vector<int32_t> Series(size_t channels, double secondsPerChannel, uint64_t seed,
                                   const std::function<double(double)>& rate) {
    std::mt19937_64 rng(seed);
    std::vector<int32_t> counts(channels);
    for (size_t i = 0; i < channels; ++i) {
        const double t = (double(i) + 0.5) * secondsPerChannel;
        std::poisson_distribution<int32_t> poisson(std::max(0.0, rate(t)) * secondsPerChannel);
        counts[i] = poisson(rng);
    }
    return counts;
}

inline bool StartsWith(const std::string& text, const char* head) {
    return text.rfind(head, 0) == 0;
}

inline void ExpectWellFormed(const trend99::TrendOutcome& outcome) {
    for (const std::string* text : {&outcome.result, &outcome.errors}) {
        EXPECT_LE(text->size(), 99u) << *text;
        EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos) << *text;
        EXPECT_FALSE(StartsWith(*text, "$")) << *text;
    }
    EXPECT_EQ(outcome.errors.find_first_of("$,"), std::string::npos) << outcome.errors;
}

// The period of a periodic result in seconds; -1 for any other result.
inline double PeriodOf(const std::string& result) {
    const auto at = result.find("T=");
    return at == std::string::npos ? -1 : std::stod(result.substr(at + 2));
}

// The depth of a periodic result in per cent; -1 for any other result.
inline double DepthOf(const std::string& result) {
    const auto at = result.find("amplitude ");
    return at == std::string::npos ? -1 : std::stod(result.substr(at + 10));
}

} // namespace trend_series
