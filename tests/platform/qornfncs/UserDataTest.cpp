/*
 * Packs integer pairs, floats, four-letter tags, calibration points and repeat states into 32-bit
 * words and expects the same values back after unpacking. Several tests also pin which input gives
 * the word 0, because that word ends the ROI table: no ROI may pack to it, while a zero float or
 * an idle repeat state does. Input that does not fit is cut or saturated before it is packed.
 */
#include "platform/qornfncs/QornFncs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace qornfncs;

TEST(UserDataPacking, TwoIntegersComeBackExactly) {
    const int16_t values[] = {0,     1,     2,     -1,    -2,     255,    256,  4095,
                              16383, 16384, 32766, 32767, -32768, -32767, 12345};
    for (const int16_t first : values) {
        for (const int16_t second : values) {
            // A starting value that is not among the tested ones, so an output left unwritten
            // shows up.
            int16_t firstBack = 99;
            const int16_t secondBack = UserDataToIntegers(firstBack, IntegersToUserData(first, second));
            ASSERT_EQ(firstBack, first) << first << "," << second;
            ASSERT_EQ(secondBack, second) << first << "," << second;
        }
    }
    // Every word unpacks to a pair that packs back to the same word: the packing is a bijection.
    for (int64_t word = INT32_MIN; word <= INT32_MAX; word += 65521 * 7) {
        // The loop counter has 64 bits because a 32-bit one would overflow when stepping past
        // INT32_MAX. Steps of 458647 visit about 9400 words spread over the whole range.
        int16_t first = 0;
        const int16_t second = UserDataToIntegers(first, static_cast<int32_t>(word));
        ASSERT_EQ(IntegersToUserData(first, second), word);
    }
}

TEST(UserDataPacking, OneChannelRoiAtChannelZeroDoesNotEndTheRoiTable) {
    EXPECT_NE(IntegersToUserData(0, 0), 0);
    // The table's end word is the one pair no ROI, voltage or period can be.
    int16_t first = 0;
    EXPECT_EQ(UserDataToIntegers(first, 0), 0);
    EXPECT_EQ(first, -1);
    // Covers one-channel and wider ROIs that start at channel 0, as well as pairs that begin with
    // the last channel, 16383.
    for (int16_t channel = 0; channel < 16384; ++channel) {
        ASSERT_NE(IntegersToUserData(channel, 0), 0);
        ASSERT_NE(IntegersToUserData(channel, channel), 0);
        ASSERT_NE(IntegersToUserData(16383, channel), 0);
    }
}

TEST(UserDataPacking, SingleComesBackBitForBit) {
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.5f,
                            661.657f,
                            0.001f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // The bits are compared, not the values: a NaN is unequal to itself, and -0.0 equals 0.0, so a
    // plain comparison would fail on the first and miss a lost sign on the second.
    for (const float v : values)
        EXPECT_EQ(std::bit_cast<uint32_t>(UserDataToFloat(FloatToUserData(v))), std::bit_cast<uint32_t>(v))
            << v;
    EXPECT_EQ(FloatToUserData(0.0f), 0);
    EXPECT_EQ(UserDataToFloat(0), 0.0f);
}

TEST(UserDataPacking, ApplicationTagComesBack) {
    // Blanks belong to the tag, in front and at the end, while a tag shorter than four characters
    // comes back without padding.
    for (const char* tag : {"VLTR", "VLTA", "MCS ", "OSCI", "AB", "", " A B"}) {
        EXPECT_EQ(UserDataToAppName(AppNameToUserData(QString::fromLatin1(tag))), QString::fromLatin1(tag))
            << tag;
    }
    EXPECT_EQ(AppNameToUserData(u""), 0);
    EXPECT_EQ(UserDataToAppName(0), QString());
    // Characters after the fourth are dropped.
    EXPECT_EQ(UserDataToAppName(AppNameToUserData(u"VELTRA")), QStringLiteral("VELT"));
    EXPECT_NE(AppNameToUserData(u"VLTR"), AppNameToUserData(u"VLTA"));
}

TEST(UserDataPacking, ThirdCalibrationPointComesBack) {
    const auto zero = ECalToUserData({0.0f, 0.0f});
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[1], 0);
    // One coordinate may be zero while the other is not; each has a word of its own.
    for (const ECalPoint p :
         {ECalPoint{1173.2f, 1173.228f}, ECalPoint{3.5f, 0.0f}, ECalPoint{0.0f, 59.54f}}) {
        const auto words = ECalToUserData(p);
        const ECalPoint back = UserDataToECal(words[0], words[1]);
        EXPECT_EQ(back.fChannel, p.fChannel);
        EXPECT_EQ(back.fEnergy, p.fEnergy);
    }
}

TEST(UserDataPacking, RepeatStateComesBack) {
    struct Case {
        int32_t count;
        bool running;
        int16_t kind;
        // The count expected after unpacking, which differs from the one put in when that is
        // negative or above kMaxRepeatCount.
        int32_t countBack;
    };
    const Case cases[] = {
        {0, false, 0, 0},
        {0, true, 100, 0},
        {17, false, 1, 17},
        {999999, true, 4, 999999},
        {kMaxRepeatCount, true, 100, kMaxRepeatCount},
        {kMaxRepeatCount + 1, false, 100, kMaxRepeatCount}, // saturates rather than spilling into the flags
        {INT32_MAX, true, 4, kMaxRepeatCount},
        {-5, false, 1, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start with wrong values, so the test fails if unpacking leaves either of
        // them alone.
        int32_t count = -1;
        bool running = !c.running;
        const int16_t kind =
            UserDataToRepeatData(RepeatDataToUserData(c.count, c.running, c.kind), count, running);
        EXPECT_EQ(kind, c.kind) << c.count;
        EXPECT_EQ(running, c.running) << c.count;
        EXPECT_EQ(count, c.countBack) << c.count;
    }
    EXPECT_EQ(RepeatDataToUserData(0, false, 0), 0);
}
