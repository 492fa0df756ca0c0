// The automatic fine gain without a window: the target range a ROI offers, and the controller that waits for
// the centroid to settle, then scales the fine gain by target over centroid within its bounds.
#include "visual_view/AutoGain.h"

#include <gtest/gtest.h>

#include <vector>

using namespace visual_view;

namespace {

using Outcome = AutoGainController::Outcome;

// Feeds readings at a fine gain and returns the outcome of each.
std::vector<Outcome> Feed(AutoGainController& c, const std::vector<float>& centroids, int32_t gain,
                          int32_t max = 15000) {
    std::vector<Outcome> outcomes;
    for (const float centroid : centroids) {
        outcomes.push_back(c.Reading(centroid, gain, max).outcome);
    }
    return outcomes;
}

} // namespace

TEST(AutoGain, TheRoiOffersTargetsFiveChannelsOrAQuarterOfItsWidthInside) {
    const struct {
        float cursor;
        int16_t begin, end;
        float lower, upper, target;
    } cases[] = {
        {101, 100, 200, 105, 195, 105},             // the cursor moves into the range
        {150, 100, 200, 105, 195, 150},             // or stays
        {199, 100, 200, 105, 195, 195},             //
        {104, 100, 112, 103, 109, 104},             // width 12: a quarter, 3 channels
        {100, 100, 120, 105, 115, 105},             // width 20: 5 channels
        {119, 100, 119, 104.75F, 114.25F, 114.25F}, // width 19: a quarter, exact
    };
    for (const auto& c : cases) {
        const TargetRange r = TargetRangeFor(c.cursor, c.begin, c.end);
        EXPECT_EQ(r.lowerBound, c.lower) << c.begin << ".." << c.end;
        EXPECT_EQ(r.upperBound, c.upper) << c.begin << ".." << c.end;
        EXPECT_EQ(r.target, c.target) << c.begin << ".." << c.end << " cursor " << c.cursor;
    }
}

TEST(AutoGain, NoReadingBeforeTheFifthCountsAsSettled) {
    // A centroid 10 channels below the target that does not move at all: the fifth reading is the first
    // that may count, and it scales the gain by target over centroid.
    AutoGainController c;
    c.Start(1000, 990);
    EXPECT_EQ(c.SettleLimit(), 50);
    EXPECT_EQ(Feed(c, {990, 990, 990, 990}, 10000),
              (std::vector<Outcome>{Outcome::Moving, Outcome::Moving, Outcome::Moving, Outcome::Moving}));
    const AutoGainController::Step fifth = c.Reading(990, 10000, 15000);
    EXPECT_EQ(fifth.outcome, Outcome::Change);
    EXPECT_EQ(fifth.fineGain, 10101) << "10000 x 1000 / 990 = 10101.01";
    EXPECT_EQ(c.Readings(), 0) << "a gain change starts the count again";
    EXPECT_EQ(c.SettleLimit(), 50);

    // After the change, again four readings pass before the next can count.
    EXPECT_EQ(Feed(c, {999.8F, 999.8F, 999.8F, 999.8F}, 10101),
              (std::vector<Outcome>{Outcome::Moving, Outcome::Moving, Outcome::Moving, Outcome::Moving}));
    const AutoGainController::Step done = c.Reading(999.8F, 10101, 15000);
    EXPECT_EQ(done.outcome, Outcome::Finished) << "within 0.4 channel of the target";
}

TEST(AutoGain, ARunThatStartsAtItsTargetEndsByItselfAtTheFifthReading) {
    // The settling test never goes below 2.0: with a limit of 0 nothing could ever count as settled.
    AutoGainController c;
    c.Start(700.0F, 700.0F);
    EXPECT_EQ(c.Changes()[4], AutoGainController::kSettleFloor);
    EXPECT_EQ(Feed(c, {700.1F, 700.0F, 699.9F, 700.0F}, 12000),
              (std::vector<Outcome>{Outcome::Moving, Outcome::Moving, Outcome::Moving, Outcome::Moving}));
    const AutoGainController::Step fifth = c.Reading(700.0F, 12000, 15000);
    EXPECT_EQ(fifth.outcome, Outcome::Finished);

    // The changes of one run stay in the ring for the next, but the seed keeps the next from ending early.
    c.Start(700.0F, 700.0F);
    EXPECT_EQ(Feed(c, {700, 700, 700, 700, 700}, 12000),
              (std::vector<Outcome>{Outcome::Moving, Outcome::Moving, Outcome::Moving, Outcome::Moving,
                                    Outcome::Finished}));
}

TEST(AutoGain, AMovingCentroidKeepsTheRunWaiting) {
    AutoGainController c;
    c.Start(1000, 900); // limit 500
    // Swings of 200 a reading: five of them sum to 1000, not settled.
    for (const Outcome o : Feed(c, {1100, 900, 1100, 900, 1100, 900, 1100}, 10000)) {
        EXPECT_EQ(o, Outcome::Moving);
    }
    // It settles once the last five changes sum to less than the limit: two still moving readings of the
    // five (400) are few enough.
    EXPECT_EQ(Feed(c, {1100, 1100}, 10000), (std::vector<Outcome>{Outcome::Moving, Outcome::Moving}));
    const AutoGainController::Step step = c.Reading(1100, 10000, 15000);
    EXPECT_EQ(step.outcome, Outcome::Change);
    EXPECT_EQ(step.fineGain, 9091) << "10000 x 1000 / 1100";
}

TEST(AutoGain, TheNewGainIsRoundedHalfToEvenAndKeptWithinItsBounds) {
    const struct {
        float target, centroid;
        int32_t gain, max;
        Outcome outcome;
        int32_t next;
    } cases[] = {
        {1500, 1000, 5001, 15000, Outcome::Change, 7502},     // 7501.5 -> even
        {1500, 1000, 5003, 15000, Outcome::Change, 7504},     // 7504.5 -> even
        {1500, 1000, 12000, 15000, Outcome::Change, 15000},   // above the KIB maximum
        {1500, 1000, 15000, 15000, Outcome::Finished, 15000}, // at the bound: no change, the run ends
        {1500, 1000, 9000, 10000, Outcome::Change, 10000},    // coarse gain 1000
        {1500, 1000, 60000, 65000, Outcome::Change, 65000},   // ZEF
        {500, 1000, 9000, 15000, Outcome::Change, 5000},      // below the minimum
        {500, 1000, 5000, 15000, Outcome::Finished, 5000},
    };
    for (const auto& k : cases) {
        AutoGainController c;
        c.Start(k.target, k.centroid);
        const std::vector<Outcome> waiting =
            Feed(c, {k.centroid, k.centroid, k.centroid, k.centroid}, k.gain, k.max);
        ASSERT_EQ(waiting.back(), Outcome::Moving);
        const AutoGainController::Step step = c.Reading(k.centroid, k.gain, k.max);
        EXPECT_EQ(step.outcome, k.outcome) << k.gain << " x " << k.target << " / " << k.centroid;
        EXPECT_EQ(step.fineGain, k.next) << k.gain << " x " << k.target << " / " << k.centroid;
    }
}

TEST(AutoGain, WithoutAPeakTheFirstSettledReadingEndsTheRunUnchanged) {
    AutoGainController c;
    c.Start(1000, 990);
    // The centroid falls to 0 (no peak): that change of 990 keeps the run waiting for five readings.
    EXPECT_EQ(Feed(c, {0, 0, 0, 0, 0}, 11000),
              (std::vector<Outcome>{Outcome::Moving, Outcome::Moving, Outcome::Moving, Outcome::Moving,
                                    Outcome::Moving}));
    const AutoGainController::Step step = c.Reading(0, 11000, 15000);
    EXPECT_EQ(step.outcome, Outcome::Finished);
    EXPECT_EQ(step.fineGain, 11000);
}
