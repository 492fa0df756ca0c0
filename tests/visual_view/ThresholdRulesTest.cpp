// The visual threshold window's hint and dead-time texts, in both models' units.
#include "visual_view/ThresholdRules.h"

#include <gtest/gtest.h>

using namespace visual_view;

// Checks pure text functions against tables of inputs and exact strings, with no window or device.
// A flag picks the unit of the threshold: whole percent when false, tenths of a percent when true.
TEST(ThresholdRules, TheHintNamesTheKeysThatMoveTheThreshold) {
    struct Case {
        bool zef;
        int16_t threshold;
        const char* hint;
    };
    // The same number can differ by unit: 60 is the maximum in whole percent and offers only F4,
    // but in tenths it is 6.0 % and offers both keys.
    const Case cases[] = {
        {false, 0, "Change threshold 0 % with F5 (+)"},
        {false, 1, "Change threshold 1 % with F4 (-) or F5 (+)"},
        {false, 59, "Change threshold 59 % with F4 (-) or F5 (+)"},
        {false, 60, "Change threshold 60 % with F4 (-)"},
        // Taken over from an analyser above the window's maximum: the maximum's text.
        {false, 75, "Change threshold 60 % with F4 (-)"},
        {true, 0, "Change threshold 0.0 % with F5 (+)"},
        {true, 1, "Change threshold 0.1 % with F4 (-) or F5 (+)"},
        {true, 30, "Change threshold 3.0 % with F4 (-) or F5 (+)"},
        {true, 599, "Change threshold 59.9 % with F4 (-) or F5 (+)"},
        {true, 600, "Change threshold 60.0 % with F4 (-)"},
        {true, 60, "Change threshold 6.0 % with F4 (-) or F5 (+)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.zef ? "ZEF " : "KIB ") << c.threshold);
        EXPECT_EQ(ThresholdHint(c.threshold, c.zef).toStdString(), c.hint);
    }
    EXPECT_EQ(MaxThreshold(false), 60);
    EXPECT_EQ(MaxThreshold(true), 600);
}

TEST(ThresholdRules, TheDeadTimeReadsTheRateAsAPercentWithOneDecimal) {
    // Rates are tenths of a percent, so 5 gives 0.5 % and 1000 gives 100.0 %.
    const std::pair<int16_t, const char*> cases[] = {
        {123, "12.3 %"}, {0, "0.0 %"}, {5, "0.5 %"}, {1000, "100.0 %"}, {999, "99.9 %"}};
    for (const auto& [rate, text] : cases) {
        EXPECT_EQ(DeadTimeText(rate).toStdString(), text) << rate;
    }
}
