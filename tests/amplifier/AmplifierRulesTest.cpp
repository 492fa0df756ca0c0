// The KIB amplifier dialog's rules: the coarse-gain entries, the fine-gain code and its bounds.
#include "amplifier/AmplifierRules.h"

#include <gtest/gtest.h>

using namespace amplifier;

// Two blanks stand in for each missing digit: 2 gets six, 100 gets two and 1000 none. A gain
// outside the list has index -1.
TEST(AmplifierRules, CoarseGainEntriesLineUpOnTheRight) {
    EXPECT_EQ(CoarseGainEntry(2).toStdString(), "      2");
    EXPECT_EQ(CoarseGainEntry(10).toStdString(), "    10");
    EXPECT_EQ(CoarseGainEntry(100).toStdString(), "  100");
    EXPECT_EQ(CoarseGainEntry(1000).toStdString(), "1000");
    EXPECT_EQ(CoarseGainIndex(2), 0);
    EXPECT_EQ(CoarseGainIndex(1000), 8);
    EXPECT_EQ(CoarseGainIndex(3), -1);
}

TEST(AmplifierRules, FineGainBoundsDependOnTheCoarseGain) {
    EXPECT_EQ(MaxFineGainFor(1000), 1.0f);
    EXPECT_EQ(MaxFineGainFor(500), 1.5f);
    EXPECT_EQ(FineGainLabel(1.0f).toStdString(), "Fine Gain [ 0.5 - 1.0 ]:");
    EXPECT_EQ(FineGainLabel(1.5f).toStdString(), "Fine Gain [ 0.5 - 1.5 ]:");
    struct Case {
        double value;
        float max;
        bool valid;
    };
    // Both bounds are inclusive, so 0.5 and 1.5 pass while 0.4999 and 1.5001 fail. 1.2 fails only
    // because its upper bound is 1.0.
    for (const Case& c :
         {Case{0.5, 1.5f, true}, Case{1.5, 1.5f, true}, Case{1.0, 1.0f, true}, Case{0.4999, 1.5f, false},
          Case{1.2, 1.0f, false}, Case{1.5001, 1.5f, false}, Case{0, 1.5f, false}}) {
        EXPECT_EQ(IsValidFineGain(c.value, c.max), c.valid) << c.value << " up to " << c.max;
    }
}

TEST(AmplifierRules, FineGainCodeIsTheRoundedTenThousandfold) {
    // 1.23456 gives 12345.6 and so 12346; 0.99994 gives 9999.4 and so 9999. 40000 exceeds the
    // signed 16-bit limit of 32767, which is why it must be carried unsigned.
    EXPECT_EQ(FineGainCode(1.2), 12000);
    EXPECT_EQ(FineGainCode(1.23456), 12346);
    EXPECT_EQ(FineGainCode(0.99994), 9999);
    EXPECT_EQ(FineGainCode(4.0), 40000) << "carried unsigned";
    EXPECT_EQ(FineGainText(12000).toStdString(), "1.2000");
    EXPECT_EQ(FineGainText(40000).toStdString(), "4.0000");
}
