// The stabilisation word, the captions at loading, the OK table and the visual window's ROI and target rules.
#include "stabilisation/StabRules.h"

#include <gtest/gtest.h>

namespace {

using namespace stabilisation;

// The low bits hold the mode or target and 0x8000 the rejected flag: 900 is 0x384, with the flag
// 0x8384. The largest target, 16383 (0x3FFF), gives 0xBFFF, so the two parts don't overlap. The
// user word adds 0x10000 when stabilisation is on and therefore needs more than 16 bits.
TEST(StabWord, IsUnsignedSixteenBitsWithTheRejectedBitOnTop) {
    EXPECT_EQ(EncodeStabWord({900, true}), 0x8384);
    EXPECT_EQ(DecodeStabWord(0x8384).mode, 900);
    EXPECT_TRUE(DecodeStabWord(0x8384).rejected);
    // The records are signed, so 0x8384 is held there as -31868 (33668 - 65536); it has to go back
    // through AsWord before decoding.
    EXPECT_EQ(DecodeStabWord(AsWord(int16_t(-31868))).mode, 900) << "read back from a signed record";
    EXPECT_EQ(EncodeStabWord({16383, true}), 0xBFFF);
    EXPECT_EQ(UserWordOf(0x8384, true), 0x18384);
    EXPECT_EQ(UserWordOf(0x8384, false), 0x8384);
    // Only the low 16 bits are kept: the on flag drops out of 0x18384, and -1 becomes 0xFFFF.
    EXPECT_EQ(SettingOfUserWord(0x18384), 0x8384);
    EXPECT_EQ(SettingOfUserWord(-1), 0xFFFF);
}

TEST(StabCaption, ReadsItsLeadingNumberRoundedHalfToEven) {
    struct Case {
        const char* caption;
        uint16_t number;
    };
    for (const Case& c : {Case{"900", 900}, Case{"auto", 0}, Case{"", 0}, Case{"12.5", 12}, Case{"13.5", 14},
                          Case{"104 keV", 104}, Case{"7x8", 7}, Case{".5", 0}, Case{"1.5.9", 2}}) {
        EXPECT_EQ(CaptionNumber(QString::fromLatin1(c.caption)), c.number) << c.caption;
    }
}

// Setting 1 means a ROI of numbers with automatic target, 2 means both automatic on a ZEF, and a
// larger number is the target itself. The setting in force wins when it isn't 0; otherwise the
// user's last choice is shown. A KIB shows its ROI in numbers even for setting 0.
TEST(StabCaptions, FollowTheSettingInForceOrTheUsersChoice) {
    struct Case {
        bool zef;
        uint16_t centroid, user;
        int16_t gating;
        const char *begin, *end, *target, *spectrum;
        uint16_t userAfter;
    };
    const Case cases[] = {
        // ZEF, on: the setting in force, which becomes the user's.
        {true, 1, 0, 0, "300", "400", "auto", "accepted", 1},
        {true, 2, 0, 0, "auto", "auto", "auto", "accepted", 2},
        {true, 0x8384, 0, 2, "300", "400", "900", "rejected", 0x8384},
        {true, 0x8384, 0, 0, "300", "400", "900", "accepted", 0x8384},
        // ZEF, off: the user's choice.
        {true, 0, 0, 0, "auto", "auto", "auto", "accepted", 0},
        {true, 0, 2, 0, "auto", "auto", "auto", "accepted", 2},
        {true, 0, 1, 0, "300", "400", "auto", "accepted", 1},
        {true, 0, 0x8384, 2, "300", "400", "900", "rejected", 0x8384},
        // KIB.
        {false, 1, 0, 0, "300", "400", "auto", nullptr, 1},
        {false, 900, 0, 0, "300", "400", "900", nullptr, 900},
        {false, 0, 1, 0, "300", "400", "auto", nullptr, 1},
        {false, 0, 0, 0, "300", "400", "auto", nullptr, 0},
        {false, 0, 905, 0, "300", "400", "905", nullptr, 905},
    };
    for (const Case& c : cases) {
        // The ROI 300..400 is passed in each case, so "auto" in the result shows that the setting
        // hides the numbers.
        const StabLoaded out = LoadCaptions({c.zef, c.centroid, c.user, 300, 400, c.gating});
        const auto where = ::testing::Message() << c.zef << " " << c.centroid << " " << c.user;
        EXPECT_EQ(out.captions.roiBegin, QString::fromLatin1(c.begin)) << where;
        EXPECT_EQ(out.captions.roiEnd, QString::fromLatin1(c.end)) << where;
        EXPECT_EQ(out.captions.centroid, QString::fromLatin1(c.target)) << where;
        // Only a ZEF has a spectrum caption. "rejected" needs both the bit and gating mode 2: with
        // 0x8384 and gating 0 the caption reads "accepted", while the user's setting keeps the
        // bit.
        EXPECT_EQ(out.captions.gating.has_value(), c.spectrum != nullptr) << where;
        if (c.spectrum) {
            EXPECT_EQ(*out.captions.gating, QString::fromLatin1(c.spectrum)) << where;
        }
        EXPECT_EQ(out.userSetting, c.userAfter) << where;
    }
}

// The user's setting is built from the captions whether or not the box is ticked; the setting sent
// is the same value when ticked and 0 when not. So "900" and "rejected" in gating mode 2 give
// 0x8384 and word 0x18384, and an unticked "900" sends 0 but keeps 900 in the word. A KIB ignores
// "rejected".
TEST(StabOkTable, GivesTheSettingTheRoiAndUserWordSeven) {
    struct Row {
        bool zef, ticked;
        const char *target, *begin;
        const char* gating;
        int16_t gatingMode;
        uint16_t user, setting;
        int16_t roiBegin, roiEnd;
        int32_t word;
    };
    const Row rows[] = {
        {true, true, "900", "850", "rejected", 2, 0x8384, 0x8384, 850, 950, 0x18384},
        {true, true, "auto", "auto", "rejected", 2, 0x8002, 0x8002, 0, 4095, 0x18002},
        {true, true, "auto", "850", "accepted", 2, 1, 1, 850, 950, 0x10001},
        {true, false, "900", "850", "accepted", 0, 900, 0, 850, 950, 900},
        {true, false, "auto", "auto", "accepted", 0, 2, 0, 4, 120, 2},
        {true, false, "auto", "850", "rejected", 2, 0x8001, 0, 850, 950, 0x8001},
        {false, true, "900", "850", "accepted", 2, 900, 900, 850, 950, 0x10384},
        {false, true, "auto", "850", "rejected", 2, 1, 1, 850, 950, 0x10001},
        {false, false, "900", "850", "accepted", 0, 900, 0, 850, 950, 900},
        {false, false, "auto", "850", "accepted", 0, 1, 0, 850, 950, 1},
    };
    for (const Row& r : rows) {
        const QString begin = QString::fromLatin1(r.begin);
        // Begin and end are automatic together or not at all, so the table needs only the begin.
        // An automatic ROI is sent as 0..4095 (all 4096 channels) when ticked and as 4..120 when
        // not.
        const QString end = begin == kAuto ? kAuto : QStringLiteral("950");
        // The third value says that stabilisation was on before; without it the unticked rows
        // would give no result at all.
        const auto send = SettingToSend({r.zef, r.ticked, true, QString::fromLatin1(r.target), begin, end,
                                         QString::fromLatin1(r.gating), r.gatingMode, 4096});
        const auto where = ::testing::Message()
                           << r.zef << " " << r.ticked << " " << r.target << " " << r.begin;
        // Must stop here on an empty result, since the lines below dereference it.
        ASSERT_TRUE(send) << where;
        EXPECT_EQ(send->userSetting, r.user) << where;
        EXPECT_EQ(send->setting, r.setting) << where;
        EXPECT_EQ(send->roiBegin, r.roiBegin) << where;
        EXPECT_EQ(send->roiEnd, r.roiEnd) << where;
        EXPECT_EQ(send->userWord, r.word) << where;
    }
    // "rejected" counts only in gating mode 2.
    EXPECT_EQ(SettingToSend({true, true, true, QStringLiteral("900"), QStringLiteral("850"),
                             QStringLiteral("950"), kRejected, 1, 4096})
                  ->setting,
              900);
    // Nothing is sent when the box is cleared and stabilisation was off, or without a target caption.
    EXPECT_FALSE(SettingToSend({true, false, false, QStringLiteral("900"), QStringLiteral("850"),
                                QStringLiteral("950"), kAccepted, 0, 4096}));
    EXPECT_FALSE(SettingToSend(
        {true, true, true, QString(), QStringLiteral("850"), QStringLiteral("950"), kAccepted, 0, 4096}));
    // The highest target with the rejected bit: no signed overflow.
    EXPECT_EQ(SettingToSend({true, true, true, QStringLiteral("16383"), QStringLiteral("16300"),
                             QStringLiteral("16379"), kRejected, 2, 16384})
                  ->setting,
              0xBFFF);
}

// For a ZEF, end minus begin must lie in 9..249, the begin at 4 or above and the end at most 4
// below the number of channels: 4092 of 4096 passes, 4093 doesn't. A KIB has its own, lower end
// limit.
TEST(StabRoiRules, WidthBeginAndEndLimits) {
    struct Case {
        int begin, end, channels;
        bool zef, valid;
    };
    const Case cases[] = {
        {100, 108, 4096, true, false},    {100, 109, 4096, true, true},    {100, 349, 4096, true, true},
        {100, 350, 4096, true, false},    {3, 20, 4096, true, false},      {4, 20, 4096, true, true},
        {4000, 4092, 4096, true, true},   {4000, 4093, 4096, true, false}, {3900, 3964, 4096, false, true},
        {3900, 3965, 4096, false, false}, {100, 108, 4096, false, false},  {4, 20, 4096, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidStabRoi(c.begin, c.end, c.channels, c.zef), c.valid)
            << c.begin << ".." << c.end << (c.zef ? " ZEF" : " KIB");
    // Both models leave three channels between the highest ROI end and the open upper level: 3964
    // and 3967 for a KIB, 4092 and 4095 for a ZEF.
    EXPECT_EQ(StabRoiEndLimit(4096, false), 3964);
    EXPECT_EQ(OpenUld(4096, false), 3967);
    EXPECT_EQ(OpenUld(4096, true), 4095);
}

// The target keeps four channels from either end, limits included: in 100..200 it may be 104 to
// 196.
TEST(StabTargetRules, FourChannelsInsideTheRoi) {
    for (const auto& [target, valid] : std::vector<std::pair<int, bool>>{
             {103, false}, {104, true}, {150, true}, {196, true}, {197, false}}) {
        EXPECT_EQ(ValidTarget(target, 100, 200), valid) << target;
    }
    // One end outside is enough, below the window in the first line and above it in the second. A
    // ROI that just fills the window counts as inside.
    EXPECT_TRUE(RoiOutsideWindow(50, 200, 60, 4095));
    EXPECT_TRUE(RoiOutsideWindow(100, 4000, 60, 3000));
    EXPECT_FALSE(RoiOutsideWindow(100, 200, 100, 200));
}

// Bit n - 1 stands for key Fn, so F11 is 0x400. The ZEF cases build on each other: gating mode 2
// adds 0x10, and the calibration adds 0x100. Of the zoom keys, 8 channels a column leave 0x40,
// 0.25 leave 0x80, and 1 gives both.
TEST(StabKeyMask, FollowsModelGatingZoomAndTarget) {
    StabKeyInput kib{false, 0, false, 128, 0.25f};
    EXPECT_EQ(StabKeyMask(kib), 0x825);
    StabKeyInput zef{true, 0, true, 4096, 8.0f};
    EXPECT_EQ(StabKeyMask(zef), 0x827 | 0x8 | 0x40);
    zef.gatingMode = 2;
    zef.channelsPerColumn = 0.25f;
    EXPECT_EQ(StabKeyMask(zef), 0x837 | 0x8 | 0x80);
    zef.channelsPerColumn = 1.0f;
    zef.energyCalibration = true;
    EXPECT_EQ(StabKeyMask(zef), 0x837 | 0x8 | 0xC0 | 0x100);
    // F11: automatic ROI, or a set ROI with an automatic or valid target.
    StabKeyInput f11{true, 0, false, 128, 1.0f};
    EXPECT_EQ(StabKeyMask(f11) & 0x400, 0);
    f11.autoRoi = true;
    EXPECT_EQ(StabKeyMask(f11) & 0x400, 0x400);
    // Filled afresh, so the automatic ROI of the check before is gone; with a ROI set but no
    // target the key must stay off.
    f11 = {true, 0, false, 128, 1.0f, false, false, false, true, false};
    EXPECT_EQ(StabKeyMask(f11) & 0x400, 0);
    f11.targetValid = true;
    EXPECT_EQ(StabKeyMask(f11) & 0x400, 0x400);
    f11.targetValid = false;
    f11.autoTarget = true;
    EXPECT_EQ(StabKeyMask(f11) & 0x400, 0x400);
}

} // namespace
