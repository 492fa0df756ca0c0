// The pole-zero rules: the offset gauge, the search by offset minimisation against a model analyser, and
// the search by peak shape against a noise-free peak whose width grows with the distance from its optimum.
#include "amplifier/PzcRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace amplifier;

namespace {

// A peak 20 channels wide at the optimum, a channel wider every 10 mV away from it.
double Fwhm(int value, int optimum) {
    // Dividing by 10.0 keeps the fraction, so two values tie only when equally far from the
    // optimum: 1230 against 1437 gives 20 + 20.7 = 40.7.
    return 20.0 + std::abs(value - optimum) / 10.0;
}

struct SearchRun {
    // Stays at Measure if the guard runs out, so an endless search cannot be taken for a finished
    // one.
    SearchNext end = SearchNext::Measure;
    int16_t value = 0;
    std::vector<int16_t> measured;
};

// Plays the analyser's part: it measures the value the search asks for, hands back the width, and
// repeats until the search reports an end.
SearchRun RunSearch(int16_t start, int optimum) {
    PzcSearch s;
    BeginPzcSearch(s, start);
    SearchRun run;
    for (int guard = 0; guard < 100; ++guard) {
        // Noted before the width is handed over, because TakeTestFwhm moves on to the next value.
        run.measured.push_back(s.nCurrentPzcValue);
        const SearchNext next = TakeTestFwhm(s, Fwhm(s.nCurrentPzcValue, optimum));
        if (next != SearchNext::Measure) {
            run.end = next;
            run.value = s.nCurrentPzcValue;
            return run;
        }
    }
    ADD_FAILURE() << "the search did not end";
    return run;
}

} // namespace

TEST(OffsetGauge, BarAndTextFollowTheNegatedOffset) {
    struct Case {
        int16_t reported;
        int top;
        int height;
        const char* text;
    };
    // One unit is 24 high, so 3 units give 72 and 85 give 2040, where the height stops growing.
    // Positive readings keep the top at 2016; negative ones raise it, as in 2016 - 72 = 1944 for
    // -3. Texts without a minus carry a space in its place.
    const Case cases[] = {
        {100, 2016, 2040, "-100"}, {85, 2016, 2040, "-85"}, {86, 2016, 2040, "-86"}, {1, 2016, 24, "-1"},
        {0, 2016, 0, " 0"},        {-3, 1944, 72, " 3"},    {-85, -24, 2040, " 85"}, {-86, -24, 2040, " 86"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const OffsetBar bar = OffsetBarOf(c.reported);
        EXPECT_EQ(bar.top, c.top);
        EXPECT_EQ(bar.height, c.height);
        EXPECT_EQ(OffsetText(c.reported).toStdString(), c.text);
    }
    EXPECT_EQ(OffsetBarOf(85).height, 2040) << "85 units fill the bar exactly";
}

TEST(PeakShapeSearch, FirstPassTestsTheCentreAndSixHundredFortyEitherSide) {
    struct Case {
        int16_t start;
        std::array<int16_t, 3> tests;
    };
    for (const Case& c :
         {Case{1234, {1230, 590, 1870}}, Case{650, {650, 10, 1290}}, Case{1850, {1850, 1210, 2490}}}) {
        PzcSearch s;
        BeginPzcSearch(s, c.start);
        // 1234 is first cut to 1230, then 640 is taken off and added. The step already reads 320,
        // ready for the second pass. The extreme starts 650 and 1850 give 10 and 2490.
        EXPECT_EQ(s.nTestPzc, c.tests) << c.start;
        EXPECT_EQ(s.nCurrentPzcValue, c.tests[0]);
        EXPECT_EQ(s.nPzcStep, 320);
    }
    EXPECT_FALSE(IsSearchStartInRange(649));
    EXPECT_TRUE(IsSearchStartInRange(650));
    EXPECT_TRUE(IsSearchStartInRange(1850));
    EXPECT_FALSE(IsSearchStartInRange(1851));
}

TEST(PeakShapeSearch, TiesGoToTheCentreThenToTheLeft) {
    // Index 0 is the centre, 1 the left value and 2 the right one.
    EXPECT_EQ(BestTestIndex({5, 5, 5}), 0);
    EXPECT_EQ(BestTestIndex({6, 5, 5}), 1) << "left and right equal and below the centre";
    EXPECT_EQ(BestTestIndex({5, 5, 4}), 2) << "centre and left equal, right smaller";
    EXPECT_EQ(BestTestIndex({5, 4, 6}), 1);
    EXPECT_EQ(BestTestIndex({4, 5, 4}), 0);
}

TEST(PeakShapeSearch, FindsTheOptimumInFifteenMeasurements) {
    const SearchRun run = RunSearch(1234, 1437);
    EXPECT_EQ(run.end, SearchNext::Complete);
    EXPECT_EQ(run.value, 1440);
    // Three values in the first pass, then two in each of six passes with steps 320, 160, 80, 40,
    // 20 and 10: 3 + 6 * 2 = 15. The centre moves through 1550, 1390, 1470 and 1430 to 1440, whose
    // width of 20.3 beats the 20.7 at 1430.
    EXPECT_EQ(run.measured.size(), 15u);
    for (int16_t v : run.measured) {
        // The rounded start and the steps are all multiples of ten, so each tested value is one
        // too.
        EXPECT_EQ(v % 10, 0) << v;
    }
    const std::vector<int16_t> firstPasses(run.measured.begin(), run.measured.begin() + 5);
    EXPECT_EQ(firstPasses, (std::vector<int16_t>{1230, 590, 1870, 910, 1550}));
}

TEST(PeakShapeSearch, GivesUpWhenTheBestValueLeavesTheRange) {
    // Stepped by hand instead of through RunSearch, because the search state itself is examined at
    // the end.
    PzcSearch s;
    BeginPzcSearch(s, 1234);
    std::vector<int16_t> measured;
    SearchNext next = SearchNext::Measure;
    while (next == SearchNext::Measure) {
        measured.push_back(s.nCurrentPzcValue);
        next = TakeTestFwhm(s, Fwhm(s.nCurrentPzcValue, 2300));
    }
    EXPECT_EQ(next, SearchNext::NotFound);
    EXPECT_EQ(measured, (std::vector<int16_t>{1230, 590, 1870, 1550, 2190})) << "ends with the second pass";
    // The start is kept unrounded, unlike the 1230 that was measured first.
    EXPECT_EQ(s.nStartPzcValue, 1234) << "the value that goes back";
}

TEST(PeakShapeSearch, ValuesBeyondTheRangeAreNotMeasured) {
    // Right of 2499: the left value is measured, the right one counts as 512 and is skipped.
    const SearchRun high = RunSearch(1850, 2499);
    EXPECT_EQ(high.end, SearchNext::NotFound) << "a final 2490 is no value";
    EXPECT_EQ(high.value, 2490);
    EXPECT_TRUE(std::all_of(high.measured.begin(), high.measured.end(), [](int16_t v) { return v <= 2499; }));
    // From 2490 even the smallest step of 10 leads to 2500, so right-hand values drop out and the
    // run stays shorter.
    EXPECT_LT(high.measured.size(), 15u);
    // Left of 0: only the right value is measured; a left value of 0 is.
    const SearchRun low = RunSearch(650, 0);
    EXPECT_TRUE(std::all_of(low.measured.begin(), low.measured.end(), [](int16_t v) { return v >= 0; }));
    // The first pass moves to 10, and only the last step of 10 reaches 0 exactly.
    EXPECT_NE(std::find(low.measured.begin(), low.measured.end(), 0), low.measured.end());
    EXPECT_EQ(low.end, SearchNext::NotFound) << "a final 0 is no value";
    // Ten is the smallest result this test accepts, next to the rejected 0.
    const SearchRun ten = RunSearch(650, 10);
    EXPECT_EQ(ten.end, SearchNext::Complete);
    EXPECT_EQ(ten.value, 10);
}

namespace {

// A model analyser for the offset search: the offset points toward the optimum with its own gain; above the
// optimum by more than 700 it finds none and reads saturated.
struct OffsetModel {
    int optimum = 1200;
    double gain = 5;
    int blindAbove = 700;
    // When false, each reading stays all zero with its valid flag off.
    bool pulses = true;
    std::vector<int16_t> sent;
    devlink::McaPzcResult last{};

    void Send(int16_t value) {
        sent.push_back(value);
        // Cleared first, so a reading counts as valid only if the code below says so. The blind
        // branch leaves the flag off although its offsets are saturated.
        last = {};
        const int off = optimum - value;
        if (!pulses) {
            return;
        }
        if (-off > blindAbove) {
            last.nZeroOffset = -127;
            last.nFineOffset = -32768;
            return;
        }
        last.nOffsetValid = 1;
        // The coarse offset is the distance in units of gain: 200 below the optimum at gain 5
        // reads 40. The fine offset is four per step whatever the gain, so a distance of 3 still
        // reads 12 when the coarse one rounds to 0.
        last.nZeroOffset = int16_t(std::clamp(std::lround(off / gain), -127L, 127L));
        last.nFineOffset = int16_t(std::clamp(off * 4L, -32768L, 32767L));
    }
    bool Run(int16_t& slider, bool zef, bool fine) {
        // The search needs a reading to start from. The list is emptied afterwards, so it holds
        // only what the search sends itself.
        Send(slider);
        sent.clear();
        OffsetSearchIo io;
        io.send = [this](int16_t v) {
            Send(v);
            return true;
        };
        return RunOffsetSearch(slider, last, zef, fine, io);
    }
};

} // namespace

TEST(OffsetSearch, ReachesTheOptimumWhetherItOvershootsOrApproaches) {
    struct Case {
        const char* name;
        bool zef;
        double gain;
        int16_t start;
    };
    // A gain below 5 for KIB or 32 for ZEF overstates the distance. At gain 3, a start 200 too low
    // reads 67 units, and at 5 per unit that asks for 335, which runs past the optimum. A larger
    // gain understates it, so the value creeps up from one side.
    const Case cases[] = {
        {"KIB, overshooting", false, 5 * 0.6, 1000},
        {"KIB, monotone", false, 5 * 1.5, 1000},
        {"ZEF, overshooting", true, 32 * 0.6, 600},
        {"ZEF, monotone", true, 32 * 1.5, 1700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffsetModel model;
        model.gain = c.gain;
        int16_t slider = c.start;
        // A ZEF closes the last offset unit with its fine stage, a step at a time.
        ASSERT_TRUE(model.Run(slider, c.zef, c.zef));
        EXPECT_NEAR(slider, model.optimum, c.zef ? 15 : 4);
        EXPECT_EQ(slider, model.sent.back());
        const bool overshoot = c.gain < (c.zef ? 32 : 5);
        const bool passed = std::any_of(model.sent.begin(), model.sent.end(), [&](int16_t v) {
            // A negative product means that the value lies on the other side of the optimum from
            // the start. It must also be more than one unit beyond, so rounding near the end does
            // not count as overshoot.
            return (v - model.optimum) * (c.start - model.optimum) < 0 &&
                   std::abs(v - model.optimum) > c.gain;
        });
        EXPECT_EQ(passed, overshoot) << "overshoot path taken";
    }
}

TEST(OffsetSearch, WalksDownFrom2499UntilAnOffsetIsSeen) {
    OffsetModel model;
    model.optimum = 1000;
    int16_t slider = 2200; // blind there
    ASSERT_TRUE(model.Run(slider, false, false));
    ASSERT_GE(model.sent.size(), 10u);
    EXPECT_EQ(model.sent[0], 2499);
    // The model sees nothing more than 700 above the optimum, here above 1700. 2499 - 800 = 1699
    // is the first value with a valid offset, so the even steps of 100 are checked up to there.
    for (size_t i = 1; i < 9; ++i) {
        EXPECT_EQ(model.sent[i], 2499 - int(i) * 100) << i;
    }
    EXPECT_NEAR(slider, 1000, 10);
}

TEST(OffsetSearch, WithoutPulsesEndsAtTheTenthTimeTheLowerBoundIsMet) {
    OffsetModel model;
    model.pulses = false;
    int16_t slider = 1200;
    // The search still returns true without a single valid reading; false is what a failed send
    // gives.
    ASSERT_TRUE(model.Run(slider, false, false));
    EXPECT_EQ(model.sent.front(), 2499);
    EXPECT_EQ(slider, 0);
    // 2499 down to 99 in 25 steps, then 0, then the bound is met nine more times without a send.
    EXPECT_EQ(std::count(model.sent.begin(), model.sent.end(), int16_t(0)), 1);
    EXPECT_EQ(model.sent.size(), 1u + 24u + 1u);
}

TEST(OffsetSearch, TheFineStageStaysInsideTheRange) {
    OffsetModel model;
    model.gain = 32;
    model.optimum = 2520; // beyond the range: the fine residual keeps asking for more
    int16_t slider = 2400;
    ASSERT_TRUE(model.Run(slider, true, true));
    EXPECT_EQ(slider, 2499);
    EXPECT_TRUE(std::all_of(model.sent.begin(), model.sent.end(), [](int16_t v) { return v <= 2499; }));

    OffsetModel fine;
    fine.gain = 32;
    fine.optimum = 1203;
    // Only 8 from the optimum at gain 32, the coarse offset rounds to 0, so the fine stage has to
    // do all the moving.
    int16_t near = 1195;
    ASSERT_TRUE(fine.Run(near, true, true));
    EXPECT_EQ(near, 1203) << "the fine stage closes the last units";
}

TEST(OffsetSearch, AFailedSendEndsTheSearchAtOnce) {
    devlink::McaPzcResult last{};
    last.nOffsetValid = 1;
    last.nZeroOffset = 40;
    int sends = 0;
    OffsetSearchIo io;
    // The first send succeeds and the second fails. The reading stays at 40 units throughout, so
    // the search has reason to go on, and a count of 2 shows that it stopped at the failure.
    io.send = [&](int16_t) { return ++sends < 2; };
    int16_t slider = 1000;
    EXPECT_FALSE(RunOffsetSearch(slider, last, false, false, io));
    EXPECT_EQ(sends, 2);
}
