/*
 * Checks whether a sweep lasts long enough for the previous spectrum to be read out. A sweep takes
 * dwell x MCS channels / 10000 seconds; the read-out takes the number of blocks times the seconds
 * per block, plus 0.15 s. The first table compares the two for links that are not connected, and
 * the second fixes the seconds per block for each kind of link, on which the first depends.
 */
#include "core/SpectrumReset.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>

namespace {

using core::ReadoutLink;

struct DwellCase {
    const char* name;
    ReadoutLink link;
    int32_t dwell;
    int16_t adc, mcs, input;
    bool rejected;
    bool sufficient;
};

void PrintTo(const DwellCase& c, std::ostream* os) {
    *os << c.name;
}

class Dwell : public ::testing::TestWithParam<DwellCase> {};

TEST_P(Dwell, ComparesSweepWithReadOut) {
    const DwellCase& c = GetParam();
    EXPECT_EQ(core::IsDwellTimeSufficientOn(c.link, c.dwell, c.adc, c.mcs, c.input, c.rejected),
              c.sufficient);
}

// The values stand for connected, interface, USB, baud rate and ZEF. Without a connection the last
// one alone decides the block time: 0.0025 s for a ZEF, 0.0085 s otherwise.
constexpr ReadoutLink kOfflineZef{false, 0, false, 0, true};
constexpr ReadoutLink kOfflineKib{false, 0, false, 0, false};

// The rejected pair also brackets its limit of 0.3225 s: a dwell of 3 gives 1024 x 3 / 10000 =
// 0.3072 s and is too short, while 4 gives 0.4096 s.
INSTANTIATE_TEST_SUITE_P(
    Links, Dwell,
    ::testing::Values(
        // sweep 10.24 s against 165 blocks x 0.0025 s + 0.15 s
        DwellCase{"OfflineZef", kOfflineZef, 100, 4096, 1024, 2, false, true},
        // sweep 0.1024 s against 165 x 0.0085 + 0.15 = 1.5525 s
        DwellCase{"OfflineKibShortDwell", kOfflineKib, 1, 4096, 1024, 2, false, false},
        // 1024 x 15 / 10000 = 1.536 s: just short of 1.5525 s; 16 gives 1.6384 s
        DwellCase{"OfflineKibJustShort", kOfflineKib, 15, 4096, 1024, 2, false, false},
        DwellCase{"OfflineKibJustEnough", kOfflineKib, 16, 4096, 1024, 2, false, true},
        // TTL input with rejected spectra: 1024/16 + 5 = 69 blocks x 0.0025 + 0.15 = 0.3225 s
        DwellCase{"RejectedTtl", kOfflineZef, 4, 4096, 1024, 0, true, true},
        DwellCase{"RejectedTtlShort", kOfflineZef, 3, 4096, 1024, 0, true, false}),
    testing_support::PrintedName());

struct BlockCase {
    const char* name;
    ReadoutLink link;
    double seconds;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class Block : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Block, TimePerBlock) {
    EXPECT_DOUBLE_EQ(core::ReadBlockSeconds(GetParam().link), GetParam().seconds);
}

// With interface 0 the baud rate plays no part. With interface 1 the USB flag is looked at before
// the rate, so 115200 baud costs 0.0165 s per block over USB but 0.0345 s over a serial line.
INSTANTIATE_TEST_SUITE_P(Links, Block,
                         ::testing::Values(BlockCase{"FastInterface", {true, 0, false, 38400, true}, 0.0025},
                                           BlockCase{"Usb3M", {true, 1, true, 3000000, true}, 0.0105},
                                           BlockCase{"UsbOther", {true, 1, true, 115200, true}, 0.0165},
                                           BlockCase{"Serial38400", {true, 1, false, 38400, true}, 0.0435},
                                           BlockCase{"Serial115200", {true, 1, false, 115200, true}, 0.0345},
                                           BlockCase{"Serial307200", {true, 1, false, 307200, true}, 0.0085},
                                           BlockCase{"Serial57600", {true, 1, false, 57600, true}, 0.0015},
                                           BlockCase{"OfflineZef", kOfflineZef, 0.0025},
                                           BlockCase{"OfflineKib", kOfflineKib, 0.0085}),
                         testing_support::PrintedName());

} // namespace
