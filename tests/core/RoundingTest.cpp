/*
 * Checks that the rounding helpers send halves to the even neighbour and keep results within the
 * target type. A value table covers the in-range cases; a separate test covers the limits and NaN.
 */
#include "core/Rounding.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>

namespace {

struct RoundCase {
    double value;
    int64_t expected;
};

void PrintTo(const RoundCase& c, std::ostream* os) {
    // Enough digits to tell 2.4999999 and 2.5000001 from 2.5.
    *os << std::setprecision(16) << c.value;
}

class RoundHalfEvenTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenTable, RoundsToTheNearestWithHalvesToEven) {
    EXPECT_EQ(core::RoundHalfEven(GetParam().value), GetParam().expected) << GetParam().value;
}

// At 4503599627370497, which is 2^52 + 1, doubles are 1 apart, so adding 0.5 and flooring would
// give 4503599627370498.
INSTANTIATE_TEST_SUITE_P(Rounding, RoundHalfEvenTable,
                         ::testing::Values(RoundCase{2.5, 2}, RoundCase{3.5, 4}, RoundCase{0.5, 0},
                                           RoundCase{1.5, 2}, RoundCase{-0.5, 0}, RoundCase{-1.5, -2},
                                           RoundCase{-2.5, -2}, RoundCase{2.4999999, 2},
                                           RoundCase{2.5000001, 3}, RoundCase{-2.6, -3}, RoundCase{0.0, 0},
                                           RoundCase{1e15 + 0.5, 1000000000000000},
                                           RoundCase{4503599627370497.0, 4503599627370497}),
                         testing_support::PrintedName());

// 32767.5 would round to 32768 and so ends at 32767, while 32766.5 goes to its even neighbour
// 32766 without reaching the limit. NaN gives 0.
TEST(Rounding, OutOfRangeValuesSaturateInsteadOfWrapping) {
    EXPECT_EQ(core::RoundHalfEven(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(core::RoundHalfEven(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(core::RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(core::RoundToInt16(32767.5), 32767);
    EXPECT_EQ(core::RoundToInt16(-40000.0), -32768);
    EXPECT_EQ(core::RoundToInt16(32766.5), 32766);
    EXPECT_EQ(core::RoundToUInt16(65000.4), 65000);
    EXPECT_EQ(core::RoundToUInt16(-3.0), 0);
    EXPECT_EQ(core::RoundToUInt8(255.5), 255);
    EXPECT_EQ(core::RoundToInt32(2147483647.5), 2147483647);
    EXPECT_EQ(core::RoundToUInt32(4294967294.5), 4294967294u);
}

} // namespace
