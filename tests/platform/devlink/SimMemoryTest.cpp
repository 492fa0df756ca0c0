// What the analyser keeps: user-data words and the setup survive closing the link, a new simulator (the
// program started again) and belong to one serial number each.
#include "tests/support/SimFixture.h"

using namespace devlink;
using namespace devlink::testing;

namespace {

// Reads sixteen words starting at word `first`, so an index into the result counts from there:
// word 127 is Words(112)[15]. The checks inside are EXPECT because the function returns a value,
// and gtest's ASSERT macros need a void function. If the query fails, the array stays zero, so a
// caller comparing with 0 relies on this EXPECT to show the failure.
std::array<int32_t, 16> Words(int16_t first) {
    std::array<int32_t, 16> words{};
    EXPECT_EQ(QORN_QUERY_USER_DATA(first, words.data()), reply::Done);
    return words;
}

} // namespace

// Words are written in three different blocks of sixteen, then read back twice: after closing and
// reopening the link, and after the simulator has been replaced by a new one.
TEST_F(SimTest, UserDataWordsSurviveReopeningTheLinkAndANewSimulator) {
    Use({sim::ZefProfile(Edition::Tolv), sim::KibProfile()});
    Open(3120);
    // The shifts bind tighter than the ors, so this packs four characters into one word with 'V'
    // in the lowest byte and 'R' in the highest.
    ASSERT_EQ(QORN_SET_USER_DATA(4, 'V' | 'L' << 8 | 'T' << 16 | 'R' << 24), reply::Done);
    ASSERT_EQ(QORN_SET_USER_DATA(8, -2), reply::Done);
    ASSERT_EQ(QORN_SET_USER_DATA(64, 3), reply::Done);
    // 127 is the last word there is, and the value is the largest a signed word holds, so both
    // ends of the range are covered.
    ASSERT_EQ(QORN_SET_USER_DATA(127, 0x7FFFFFFF), reply::Done);
    ASSERT_EQ(QORN_SET_GAIN(50, 11500), reply::Done);
    ASSERT_EQ(COMM_CLOSE(), reply::Done);

    Open(3120);
    EXPECT_EQ(Words(0)[8], -2);
    EXPECT_EQ(Words(64)[0], 3);

    Use({sim::ZefProfile(Edition::Tolv), sim::KibProfile()}); // the program starts again
    Open(3120);
    const auto first = Words(0);
    EXPECT_EQ(first[4], 'V' | 'L' << 8 | 'T' << 16 | 'R' << 24);
    EXPECT_EQ(first[8], -2);
    EXPECT_EQ(Words(112)[15], 0x7FFFFFFF);
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nCoarseGain, 50);
    EXPECT_EQ(s.nFineGain, 11500);

    Open(1187); // another analyser has its own words
    EXPECT_EQ(Words(0)[8], 0);
    int32_t words[16];
    // A query reads sixteen words, so starting at 113 it would end at 128, one past the last word.
    // 112 is the highest start that fits.
    EXPECT_EQ(QORN_QUERY_USER_DATA(113, words), reply::BadArgument) << "only 128 words";
}

TEST_F(SimTest, TheHighVoltageStaysOnWhileTheProgramIsAway) {
    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 0), reply::Done);
    // At 60 V a second 700 V takes under 12 s, so the supply has settled before the link is
    // closed.
    clock.Advance(20000);
    ASSERT_EQ(COMM_CLOSE(), reply::Done);
    // The simulator is destroyed before the clock moves on, so no object exists during that hour.
    // The next one has to work out from the saved state and the clock what happened in between.
    backend.reset();
    clock.Advance(3600000);

    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    McaPower p{};
    ASSERT_EQ(QORN_QUERY_POWER(p), reply::Done);
    EXPECT_EQ(p.lHighVoltage, 700);
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nHighVoltage, 700);
    // A Tolv starts at 86 %. A new simulator that began from its profile instead of the saved
    // state would show that figure again.
    EXPECT_LT(s.nBatteryCapacity, 86) << "the battery ran down meanwhile";
}

TEST_F(SimTest, ResetRestoresTheFactorySetupButKeepsUserDataAndHighVoltage) {
    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    ASSERT_EQ(QORN_SET_USER_DATA(4, 12345), reply::Done);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(650, 0), reply::Done);
    // The gain, the repeat count and the gating get values that differ from the factory ones
    // checked below, so those checks fail if the reset leaves any of them alone.
    ASSERT_EQ(QORN_SET_GAIN(200, 15000), reply::Done);
    ASSERT_EQ(QORN_SET_REPEAT(7), reply::Done);
    ASSERT_EQ(QORN_SET_GATING(2, 1, 0), reply::Done);
    ASSERT_EQ(QORN_RESET(), reply::Done);
    McaState s{};
    McaStateZef z{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    EXPECT_EQ(s.nCoarseGain, 10);
    EXPECT_EQ(s.nSweeps, 0);
    EXPECT_EQ(s.nMode, mode::Mca);
    EXPECT_EQ(z.byGatingMode, 0);
    EXPECT_EQ(s.nHighVoltage, 650);
    EXPECT_EQ(Words(0)[4], 12345);
    EXPECT_EQ(s.nSerialNumber, 3120);
    // The state record holds the flags as a signed word, hence the cast. The reset must not touch
    // what the analyser says it can do.
    EXPECT_EQ(z.lFeatureFlags, int32_t(sim::ZefProfile(Edition::Tolv).featureFlags));
    EXPECT_EQ(s.nAdcUpperLevel, 4095);

    // A KIB's ULD cannot reach its top 32nd: the factory value is one its MCA dialog accepts.
    Use(sim::KibProfile());
    Open();
    ASSERT_EQ(QORN_RESET(), reply::Done);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    // The top 32nd of 4096 channels is 128 channels, which leaves 4096 - 128 - 1 = 3967 as the
    // highest level.
    EXPECT_EQ(s.nAdcUpperLevel, 3967);
}

TEST_F(SimTest, ABusyAnalyserIsFreedByDeletingItsSavedState) {
    sim::Profile p = sim::ZefProfile(Edition::Fesk);
    p.busy = true;
    Use(p);
    Open();
    McaStateZef z{};
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    EXPECT_NE(z.nBusy, 0);
    ASSERT_EQ(SET_TIMEOUT(30000), reply::Done);
    ASSERT_EQ(QORN_DELETE_MCA_STATE(), reply::Done);
    // The same record is queried again, since the busy mark is known to the caller from the last
    // query alone.
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    EXPECT_EQ(z.nBusy, 0);

    Use(sim::ZefProfile(Edition::Sorn)); // firmware 0x1406 has no saved state to delete
    Open();
    EXPECT_EQ(QORN_DELETE_MCA_STATE(), reply::NotSupported);
}

TEST_F(SimTest, AnAnalyserHeldByAnotherApplicationSaysSo) {
    sim::Profile p = sim::ZefProfile(Edition::Tolv);
    p.operatedElsewhere = true;
    Use(p);
    Open();
    McaStateZef z{};
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    // The two fields are read together: a flag of 0 with a count above 0 means that there is a
    // connection, but it is not ours.
    EXPECT_EQ(z.nConnectionFlag, 0);
    EXPECT_GT(z.nConnectionCount, 0);

    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    EXPECT_NE(z.nConnectionFlag, 0);
}
