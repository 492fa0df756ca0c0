// The pure rules of the user-data words and of sending a setup.
#include "core/SetupSender.h"
#include "core/SetupTakeOver.h"
#include "core/UserData.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>

namespace {

// The tag is compared as a whole: "MCS " with its trailing blank passes while "MCS" fails, and
// lower case fails as well. Of the tags tried here, only "VLTA" depends on the second argument.
TEST(UserDataTags, WhichSetupsAreTakenOver) {
    EXPECT_TRUE(core::TagAllowsTakeOver("VLTR", false));
    EXPECT_TRUE(core::TagAllowsTakeOver("MCS ", false));
    EXPECT_FALSE(core::TagAllowsTakeOver("VLTA", false));
    EXPECT_TRUE(core::TagAllowsTakeOver("VLTA", true));
    EXPECT_FALSE(core::TagAllowsTakeOver("OSCI", true));
    EXPECT_FALSE(core::TagAllowsTakeOver("MCS", true));
    EXPECT_FALSE(core::TagAllowsTakeOver("vltr", true));
}

// One pair of records is changed step by step, so each expectation rests on the assignments before
// it. Moving a line changes what the later ones prove.
TEST(UserDataTags, SiblingStateIsReusedOnlyWhenIdleInMcaMode) {
    devlink::McaState state{};
    devlink::McaStateZef zef{};
    state.nMode = devlink::mode::Mca;
    state.nMcsChannels = 1024;
    EXPECT_TRUE(core::IsDeviceStateReusableFor(state, zef));
    state.nMode = devlink::mode::Mcs;
    EXPECT_FALSE(core::IsDeviceStateReusableFor(state, zef));
    state.nMode = devlink::mode::Mca;
    state.nMcsChannels = 0;
    EXPECT_FALSE(core::IsDeviceStateReusableFor(state, zef));
    state.nMcsChannels = 1024;
    zef.nBusy = 1;
    EXPECT_TRUE(core::IsDeviceStateReusableFor(state, zef)); // a KIB has no busy word
    // The firmware mark makes the state count as a ZEF's, so the busy word left at 1 above now
    // blocks the reuse that it did not block for a KIB.
    state.nFirmwareVersion = int16_t(devlink::kZefFirmwareMark);
    EXPECT_FALSE(core::IsDeviceStateReusableFor(state, zef));
    zef.nBusy = 0;
    EXPECT_TRUE(core::IsDeviceStateReusableFor(state, zef));
}

// The setting fills the word with its sign extended, and the flag adds 0x10000. For 1 with the
// flag this gives 0x10001.
TEST(UserDataWords, StabilisationWordSignExtendsTheSetting) {
    EXPECT_EQ(core::StabilisationWord(0, false), 0);
    EXPECT_EQ(core::StabilisationWord(1, true), 0x10001);
    EXPECT_EQ(core::StabilisationWord(700, false), 700);
    EXPECT_EQ(core::StabilisationWord(int16_t(0x8005), false), int32_t(0xFFFF8005u));
    // 0xFFFF8005 plus 0x10000 carries out of 32 bits and leaves 0x00008005, so for a negative
    // setting the upper half reads 0 when the flag is given, not 1.
    EXPECT_EQ(core::StabilisationWord(int16_t(0x8005), true), 0x00008005);
}

// Bit 0 is set whatever comes in, the flag sets or clears the mask 2, and the other bits stay.
// 0x7F0 thus becomes 0x7F3, and 3 without the flag becomes 1.
TEST(UserDataWords, OptionWordIsAlwaysMarkedValid) {
    EXPECT_EQ(core::OptionFlagsWord(0, 2, true), 3);
    EXPECT_EQ(core::OptionFlagsWord(3, 2, false), 1);
    EXPECT_EQ(core::OptionFlagsWord(0, 2, false), 1);
    EXPECT_EQ(core::OptionFlagsWord(0x7F0, 2, true), 0x7F3);
}

struct CoreClockCase {
    int16_t setting, firmware;
    bool dalv;
    uint8_t minimum, maximum;
    int16_t sent;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. The limits are cast to int because a uint8_t would be streamed as a character.
void PrintTo(const CoreClockCase& c, std::ostream* os) {
    *os << c.setting << " at firmware 0x" << std::hex << std::uppercase << c.firmware << std::dec
        << (c.dalv ? " Dalv" : "") << " within " << int(c.minimum) << " to " << int(c.maximum);
}

class CoreClock : public ::testing::TestWithParam<CoreClockCase> {};

TEST_P(CoreClock, IsKeptWhereTheAnalyserTakesIt) {
    const CoreClockCase& c = GetParam();
    EXPECT_EQ(core::CorrectedCoreClock(c.setting, c.firmware, c.dalv, c.minimum, c.maximum), c.sent);
}

// At 0x1400 a Dalv's 6 drops to 4 while another model keeps it, and at 0x1304 and 0x1405 a 2 is
// raised to 4. From 0x1406 the limits decide: 7 within 2 to 5 becomes 5. The last row has its
// limits reversed, and the maximum wins: 3 is raised to 5, then cut to 2. std::clamp is undefined
// for such limits.
INSTANTIATE_TEST_SUITE_P(
    Firmware, CoreClock,
    ::testing::Values(CoreClockCase{6, 0x1400, true, 0, 0, 4}, CoreClockCase{6, 0x1400, false, 0, 0, 6},
                      CoreClockCase{2, 0x1304, false, 0, 0, 4}, CoreClockCase{2, 0x1405, true, 0, 0, 4},
                      CoreClockCase{7, 0x1500, false, 2, 5, 5}, CoreClockCase{1, 0x1406, true, 2, 5, 2},
                      CoreClockCase{3, 0x2001, false, 2, 5, 3}, CoreClockCase{3, 0x2001, false, 5, 2, 2}),
    testing_support::PrintedName());

// Bit 0x01 is enough with either flag. Without the flag 0x02 or 0x04 alone is enough too, but with
// it even both together are not.
TEST(ExtensionPort, Rs232IsSentUnlessTheAnalyserCannotTakeIt) {
    EXPECT_TRUE(core::SendsExtensionRs232(0x01, false));
    EXPECT_TRUE(core::SendsExtensionRs232(0x01, true));
    EXPECT_FALSE(core::SendsExtensionRs232(0x00, false));
    EXPECT_FALSE(core::SendsExtensionRs232(0x08, false));
    EXPECT_TRUE(core::SendsExtensionRs232(0x02, false));
    EXPECT_TRUE(core::SendsExtensionRs232(0x04, false));
    EXPECT_FALSE(core::SendsExtensionRs232(0x06, true));
}

// Type 0 goes out with either feature, type 1 needs the first, type 2 the second, and type 3 is
// held back even when both are there.
TEST(EvalFilter, TypesNeedTheirFeature) {
    using devlink::feature::LfRejectionFilter;
    using devlink::feature2::SlowRiseFilter;
    EXPECT_FALSE(core::SendsEvalFilter(0, 0, 0));
    EXPECT_TRUE(core::SendsEvalFilter(0, LfRejectionFilter, 0));
    EXPECT_TRUE(core::SendsEvalFilter(0, 0, SlowRiseFilter));
    EXPECT_TRUE(core::SendsEvalFilter(1, LfRejectionFilter, 0));
    EXPECT_FALSE(core::SendsEvalFilter(1, 0, SlowRiseFilter));
    EXPECT_TRUE(core::SendsEvalFilter(2, 0, SlowRiseFilter));
    EXPECT_FALSE(core::SendsEvalFilter(2, LfRejectionFilter, 0));
    EXPECT_FALSE(core::SendsEvalFilter(3, LfRejectionFilter, SlowRiseFilter));
}

// A low value is replaced by 800 and not lifted to the nearest accepted one: 50 gives 800, yet 100
// stays 100.
TEST(KibTdf, LowValuesBecome800) {
    EXPECT_EQ(core::CorrectedTdf(50), 800);
    EXPECT_EQ(core::CorrectedTdf(-1), 800);
    EXPECT_EQ(core::CorrectedTdf(100), 100);
    EXPECT_EQ(core::CorrectedTdf(1200), 1200);
}

// A change of 3000 V gives 150000 ms in either direction, 50 ms per volt. At that rate 500 V would
// get 25000 ms, so the floor of 60000 ms takes over.
TEST(HighVoltageWait, IsBoundedByTheRampAndAtLeastAMinute) {
    EXPECT_EQ(core::HighVoltageWaitLimitMs(0, 0), 60000);
    EXPECT_EQ(core::HighVoltageWaitLimitMs(0, 500), 60000);
    EXPECT_EQ(core::HighVoltageWaitLimitMs(0, 3000), 150000);
    EXPECT_EQ(core::HighVoltageWaitLimitMs(3000, 0), 150000);
}

} // namespace

namespace {

struct SweepCase {
    const char* name;
    int64_t timePerChannel;
    int mcsChannels;
    int32_t baud;
    core::SweepTiming expected;
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.name;
}

class Sweep : public ::testing::TestWithParam<SweepCase> {};

// The sweep lasts time times channels divided by 10: 100 * 4096 / 10 = 40960 ms. The watch time is
// 2500 less, 38460. The wait is 17 less at 115200 baud and 53 less at 38400. Short sweeps may give
// negative times, but the poll interval stays at 1.
TEST_P(Sweep, TimingOfTheAnalysersRepeat) {
    const SweepCase& c = GetParam();
    const core::SweepTiming t = core::ComputeSweepTiming(c.timePerChannel, c.mcsChannels, c.baud);
    EXPECT_EQ(t.watch, c.expected.watch);
    EXPECT_EQ(t.wait, c.expected.wait);
    EXPECT_EQ(t.pollInterval, c.expected.pollInterval);
}

// In HalvesToEven the sweep is 0.5, so -2499.5 must round to -2500 and -16.5 to -16. Rounding
// halves away from zero would give -17 for the wait.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, Sweep,
    ::testing::Values(SweepCase{"LongSweep", 100, 4096, 115200, {38460, 40943, 1500}},
                      SweepCase{"LongSweepSlowLink", 100, 4096, 38400, {38460, 40907, 1500}},
                      SweepCase{"ShortSweep", 1, 1024, 115200, {-2398, 85, 1}},
                      SweepCase{"HalvesToEven", 5, 1, 115200, {-2500, -16, 1}},
                      // 16384 channels of the longest time per channel overflow 32 bits: the times saturate
                      SweepCase{"Longest", 0xFFFFFFFFll, 16384, 115200, {2147483647, 2147483647, 1500}}),
    testing_support::PrintedName());

TEST(KibRepeat, TooFastWhenTheReadOutOutlastsTheSweep) {
    EXPECT_FALSE(core::KibRepeatTooFast(4096, 1024, 1)); // 10 s read-out, 10.24 s sweep
    // Twice the channels double the read-out to about 20 s, against the same sweep of 10.24 s.
    EXPECT_TRUE(core::KibRepeatTooFast(8192, 1024, 1));
    EXPECT_TRUE(core::KibRepeatTooFast(4096, 1024, 0));
    EXPECT_FALSE(core::KibRepeatTooFast(4096, 1024, 65535)); // unsigned time per channel
}

} // namespace

namespace {

TEST(RoiWords, TableEndsAtTheZeroWordAndDropsImpossiblePairs) {
    using qornfncs::IntegersToUserData;
    // The upper limit is packed first, so (20, 10) decodes to {10, 20}. The pair (0, 0) is kept as
    // an ROI, whereas the bare 0 ends the table and (50, 40) behind it is not read.
    const std::array<int32_t, 8> words{IntegersToUserData(20, 10),     IntegersToUserData(0, 0),
                                       IntegersToUserData(5, 9),       // reversed
                                       IntegersToUserData(4, -3),      // negative
                                       IntegersToUserData(1024, 1000), // beyond 1024 channels
                                       IntegersToUserData(1023, 1000), 0,
                                       IntegersToUserData(50, 40)};
    std::array<core::RoiLimits, core::kMaxRois> table{};
    ASSERT_EQ(core::DecodeRoiTable(words, 1024, table), 3);
    EXPECT_EQ(table[0], (core::RoiLimits{10, 20}));
    EXPECT_EQ(table[1], (core::RoiLimits{0, 0}));
    // Dropped pairs leave no gap: this ROI was the sixth word and lands at index 2. Its end 1023
    // is the last of 1024 channels, which is why 1024 was refused.
    EXPECT_EQ(table[2], (core::RoiLimits{1000, 1023}));
}

// All sixteen words are in use, so the decoder has to stop at the end of the words without meeting
// a zero. The last one, for i = 15, packs 155 and 150.
TEST(RoiWords, SixteenRoisNeedNoEndWord) {
    std::array<int32_t, 16> words{};
    for (int i = 0; i < 16; ++i) {
        words[size_t(i)] = qornfncs::IntegersToUserData(int16_t(i * 10 + 5), int16_t(i * 10));
    }
    std::array<core::RoiLimits, core::kMaxRois> table{};
    ASSERT_EQ(core::DecodeRoiTable(words, 4096, table), 16);
    EXPECT_EQ(table[15], (core::RoiLimits{150, 155}));
}

} // namespace
