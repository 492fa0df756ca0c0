// The visual amplifier window's rules without a window: the coarse-gain ring, the fine-gain bounds and its
// adaptive step, the hint lines, and the centroid readout with the offer of the automatic fine gain.
#include "visual_view/AmplifierRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace visual_view;

// From 1000 a step up wraps round to 2, and from 2 a step down wraps round to 1000. A gain missing
// from the ring, here 3 or 0, comes back as it went in, so a caller has to expect a key press that
// changes nothing.
TEST(AmplifierRules, TheCoarseGainRunsInARingAndAnUnlistedGainStays) {
    const struct {
        int16_t from;
        bool up;
        int16_t to;
    } cases[] = {{1000, true, 2}, {2, false, 1000}, {2, true, 5},  {500, true, 1000},
                 {10, false, 5},  {3, true, 3},     {3, false, 3}, {0, true, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(NextCoarseGain(c.from, c.up), c.to) << c.from << (c.up ? " up" : " down");
    }
    // The flag lifts the bound to 65000 whatever the coarse gain. Without it the bound is 15000,
    // except at coarse gain 1000, where it is 10000. Fine gains are whole ten-thousandths, so
    // 15000 is shown as 1.5000.
    EXPECT_EQ(MaxFineGain(1000, false), 10000);
    EXPECT_EQ(MaxFineGain(500, false), 15000);
    EXPECT_EQ(MaxFineGain(2, false), 15000);
    EXPECT_EQ(MaxFineGain(1000, true), 65000);
    EXPECT_EQ(MaxFineGain(2, true), 65000);
}

TEST(AmplifierRules, TheFineStepGrowsTowardsRoundValuesAndNeverPassesABound) {
    struct Case {
        int32_t gain;
        int16_t step;
        bool up;
        int32_t max;
        bool moved;
        int32_t gainAfter;
        int16_t stepAfter;
    };
    // From 9991 a step of 1 lands on 9990, a multiple of 10, so the next step is 10. From 9910 a
    // step of 10 lands on 9900, and the next step is 100. A refused move leaves both gain and step
    // untouched.
    const Case cases[] = {
        {5005, 10, false, 15000, false, 5005, 10}, // would pass 5000: nothing, not shortened
        {5005, 1, false, 15000, true, 5004, 1},
        {5001, 1, false, 15000, true, 5000, 1}, // a round value reached by ones keeps the step
        {10000, 1, false, 15000, true, 9999, 1},
        {9991, 1, false, 15000, true, 9990, 10},
        {9910, 10, false, 15000, true, 9900, 100},
        {9100, 100, false, 15000, true, 9000, 100},
        {14999, 1, true, 15000, true, 15000, 1},
        {14950, 100, true, 15000, false, 14950, 100},
        {15000, 1, true, 15000, false, 15000, 1},
        {9990, 10, true, 10000, true, 10000, 10}, // a multiple of 1000 keeps the step
    };
    for (const Case& c : cases) {
        // StepFineGain changes gain and step in place, so each case works on copies, and the
        // failure messages can still name the starting values.
        int32_t gain = c.gain;
        int16_t step = c.step;
        EXPECT_EQ(StepFineGain(gain, step, c.up, c.max), c.moved) << c.gain << " step " << c.step;
        EXPECT_EQ(gain, c.gainAfter) << c.gain << " step " << c.step;
        EXPECT_EQ(step, c.stepAfter) << c.gain << " step " << c.step;
    }
}

TEST(AmplifierRules, HeldDownFromOneTheStepRunsByOnesTensAndHundredsToTheBound) {
    int32_t gain = 10000;
    int16_t step = 1;
    std::vector<int32_t> seen;
    // The loop ends because StepFineGain returns false at the lower bound of 5000. The step it
    // leaves behind feeds the next call, as with a held key.
    while (StepFineGain(gain, step, false, 15000)) {
        seen.push_back(gain);
    }
    EXPECT_EQ(gain, 5000);
    ASSERT_GE(seen.size(), 20u);
    const std::vector<int32_t> head{9999, 9998, 9997, 9996, 9995, 9994, 9993, 9992, 9991, 9990, 9980};
    EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + 11), head);
    // Ten steps of 1 reach 9990 at index 9, nine steps of 10 reach 9900 at index 18, and steps of
    // 100 follow.
    EXPECT_EQ(seen[18], 9900);
    EXPECT_EQ(seen[19], 9800);
    EXPECT_EQ(seen[20], 9700);
}

TEST(AmplifierRules, TheHintLines) {
    struct Case {
        GainHintInput in;
        const char* coarse;
        const char* fine;
    };
    // At the maximum the line offers -, at 5000 it offers +, and between them both. The automatic
    // text replaces these, and the external text wins when both flags are set, as the last case
    // shows.
    const Case cases[] = {
        {{false, false, true, 1000, 10000, 10000},
         "Change coarse gain 1000 with space bar",
         "Change fine gain 1.0000 with -"},
        {{false, false, true, 20, 15000, 15000},
         "Change coarse gain 20 with space bar",
         "Change fine gain 1.5000 with -"},
        {{false, false, true, 20, 5000, 15000},
         "Change coarse gain 20 with space bar",
         "Change fine gain 0.5000 with + "},
        {{false, false, true, 20, 12345, 15000},
         "Change coarse gain 20 with space bar",
         "Change fine gain 1.2345 with - or +"},
        {{false, true, true, 20, 12345, 15000},
         "Fine gain is being adjusted automatically",
         "Fine gain = 1.2345"},
        {{true, true, true, 20, 12345, 15000},
         "Adjust the external amplifier",
         "and after that press F4 for restart."},
    };
    for (const Case& c : cases) {
        const auto [coarse, fine] = GainHints(c.in);
        EXPECT_EQ(coarse.toStdString(), c.coarse);
        EXPECT_EQ(fine.toStdString(), c.fine);
    }
}

TEST(AmplifierRules, TheCentroidReadoutAndTheOfferOfF10) {
    // The question marks are escaped because two of them before a closing bracket form a trigraph
    // in older C++ standards.
    EXPECT_EQ(CentroidText(0, false).toStdString(), "(\?\?\?)");
    EXPECT_EQ(CentroidText(1400.456f, false).toStdString(), " 1400.46");
    EXPECT_EQ(NoRoiText().toStdString(), "(ROI?)");
    EXPECT_EQ(TooWideText().toStdString(), "(ROI>249Ch)");
    // Both ends of the accepted range, 10 and 249, are tested with their refused neighbours 9 and
    // 250. An external amplifier gets no offer even at width 100.
    const struct {
        int width;
        bool external;
        bool offered;
    } cases[] = {
        {9, false, false}, {10, false, true}, {249, false, true}, {250, false, false}, {100, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(OffersAutoGain(c.width, c.external), c.offered)
            << c.width << (c.external ? " external" : "");
    }
}
