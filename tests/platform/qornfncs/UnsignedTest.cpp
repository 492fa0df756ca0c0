/*
 * Checks the conversions that treat signed 16-bit and 32-bit fields as holders of unsigned
 * numbers. Each table row pairs a held bit pattern with its number and its digits, so that one row
 * drives the numeric, parsing and writing routines together. The rows sit at the edges where the
 * sign bit changes meaning, and further tests cover odd text and buffers that are too short.
 */
#include "platform/qornfncs/QornFncs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace qornfncs;

namespace {
constexpr int32_t k2Pow31 = INT32_MIN; // 2^31 held in a signed field
// All 32 bits set, which read without a sign is 4294967295.
constexpr int32_t k2Pow32Minus1 = -1;
} // namespace

TEST(UnsignedNumbers, ThirtyTwoBitValuesAtTheEdges) {
    struct Case {
        int32_t held;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.0, "0"},
        {1, 1.0, "1"},
        {INT32_MAX, 2147483647.0, "2147483647"},
        {k2Pow31, 2147483648.0, "2147483648"},
        {k2Pow32Minus1, 4294967295.0, "4294967295"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ULngToDbl(c.held), c.value) << c.text;
        EXPECT_EQ(StringToULng(QString::fromLatin1(c.text)), c.held) << c.text;
        // Ten digits of 4294967295 plus the terminating NUL: the smallest buffer that holds every
        // value.
        std::array<char, 11> buffer;
        // Filled with 'x' so that any NUL found afterwards must have been written by the routine.
        buffer.fill('x');
        EXPECT_EQ(WriteULng(buffer, c.held), std::strlen(c.text));
        EXPECT_STREQ(buffer.data(), c.text);
        EXPECT_EQ(buffer.back(), '\0') << "the rest of the buffer is NUL";
    }
    // A signed comparison would say the opposite here, as k2Pow31 is held as INT32_MIN.
    EXPECT_TRUE(IsALargerEqualB(k2Pow31, INT32_MAX));
    EXPECT_TRUE(IsALargerEqualB(k2Pow32Minus1, k2Pow31));
    EXPECT_TRUE(IsALargerEqualB(k2Pow32Minus1, k2Pow32Minus1));
    EXPECT_TRUE(IsALargerEqualB(0, 0));
    EXPECT_FALSE(IsALargerEqualB(0, 1));
    EXPECT_FALSE(IsALargerEqualB(INT32_MAX, k2Pow31));
    EXPECT_FALSE(IsALargerEqualB(k2Pow31, k2Pow32Minus1));
}

TEST(UnsignedNumbers, SixteenBitValuesAtTheEdges) {
    struct Case {
        int16_t held;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0"}, {32767, 32767, "32767"}, {-32768, 32768, "32768"}, {-1, 65535, "65535"}};
    for (const Case& c : cases) {
        EXPECT_EQ(UIntToLng(c.held), c.value) << c.text;
        EXPECT_EQ(UIntToDbl(c.held), static_cast<double>(c.value)) << c.text;
        EXPECT_EQ(LngToUInt(c.value), c.held) << c.text;
        EXPECT_EQ(StringToUInt(QString::fromLatin1(c.text)), c.held) << c.text;
        std::array<char, 6> buffer;
        buffer.fill('x');
        EXPECT_EQ(WriteUInt(buffer, c.held), std::strlen(c.text));
        EXPECT_STREQ(buffer.data(), c.text);
    }
    // Just the low 16 bits are kept.
    EXPECT_EQ(LngToUInt(0x12345678), 0x5678);
}

TEST(UnsignedNumbers, TextReadingStopsAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Blanks and a plus sign before the digits are skipped, but a minus sign counts as a
    // non-digit, so "-5" gives 0. Values above 4294967295 saturate there, which the field holds as
    // -1.
    const Case cases[] = {
        {"  +123abc", 123},  {"42 17", 42}, {"", 0},
        {"abc", 0},          {"-5", 0},     {"4294967296", -1},
        {"99999999999", -1}, {"007", 7},    {"2147483648\r\n", k2Pow31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringToULng(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(StringToUInt(u"65536"), -1) << "saturates at 65535";
    EXPECT_EQ(StringToUInt(u" 240"), 240);
}

TEST(UnsignedNumbers, TooShortBufferGetsOnlyANul) {
    // One char short: the ten digits would fit, but not their NUL.
    std::array<char, 10> buffer;
    buffer.fill('x');
    EXPECT_EQ(WriteULng(buffer, -1), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(WriteULng(std::span<char>(), 5), 0u);
    // The long buffers some windows pass work the same.
    std::array<char, 1000> wide;
    wide.fill('x');
    EXPECT_EQ(WriteULng(wide, 1520), 4u);
    EXPECT_STREQ(wide.data(), "1520");
    EXPECT_EQ(wide[999], '\0');
}

static_assert(UIntToLng(-1) == 65535);
static_assert(LngToUInt(65535) == -1);
static_assert(IsALargerEqualB(-1, 0));
