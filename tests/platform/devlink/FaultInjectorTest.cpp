// Each fault the injector can bring about, and its call log.
#include "tests/support/SimFixture.h"

#include <cstring>

using namespace devlink;
using namespace devlink::testing;

namespace {

// Calls travel from the QORN routines through the injector to the simulated backend. The injector
// is built on the backend and installed by the scoped object, so SetUp must create them in that
// order, and Open comes last so that the link is opened through the injector too.
class FaultTest : public SimTest {
protected:
    void SetUp() override {
        Use(sim::ZefProfile(Edition::Tolv));
        faults.emplace(*backend);
        through.emplace(*faults);
        Open();
    }
    // Reverse order of SetUp: the installed object refers to the injector, so it has to go first.
    void TearDown() override {
        through.reset();
        faults.reset();
    }
    // The query fills a block of 16 words starting at index, so the wanted word is the first one.
    // The array must hold the whole block even though one word is used.
    int32_t Word(int16_t index) {
        int32_t words[16] = {};
        EXPECT_EQ(QORN_QUERY_USER_DATA(index, words), reply::Done);
        return words[0];
    }
    std::optional<FaultInjector> faults;
    std::optional<ScopedBackend> through;
};

} // namespace

TEST_F(FaultTest, FailNextFailsOnlyTheNextCallOfThatRoutineAndTheAnalyserNeverSeesIt) {
    faults->FailNext(Routine::SetUserData);
    McaState s;
    std::memset(&s, 0x5A, sizeof s);
    // The state query passes without using up the fault, which is still pending for the set call
    // below.
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done) << "other routines are not touched";
    EXPECT_EQ(QORN_SET_USER_DATA(20, 99), reply::LinkError);
    // Zero shows that the failed set never reached the analyser; the same call then succeeds
    // because the fault was spent.
    EXPECT_EQ(Word(20), 0);
    EXPECT_EQ(QORN_SET_USER_DATA(20, 99), reply::Done);
    EXPECT_EQ(Word(20), 99);

    faults->FailNext(Routine::QueryState, reply::TimedOut);
    // Filling both bytes of every 16-bit field with 0x5A makes any write by the failing query
    // visible as something other than 0x5A5A.
    std::memset(&s, 0x5A, sizeof s);
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::TimedOut);
    EXPECT_EQ(s.nSerialNumber, 0x5A5A) << "a failed query leaves the record alone";

    faults->FailNext(Routine::CommInitSelect);
    LinkParameters p = SilentLink();
    // This routine reports failure as 0, not as a reply code, so the injected fault has to appear
    // in that form.
    EXPECT_EQ(COMM_INIT_SELECT(p, 1000, 4, 0), 0);
}

TEST_F(FaultTest, FailAfterLetsTheGivenNumberOfCallsPassFirst) {
    McaState s;
    // Calls 1 to 3 pass, call 4 fails and call 5 passes again: the fault strikes once.
    faults->FailAfter(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done) << i;
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::LinkError);
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);

    McaPower power;
    faults->FailAfter(1, reply::NotSupported, Routine::QueryPower); // counting only that routine
    EXPECT_EQ(QORN_QUERY_POWER(power), reply::Done);
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(QORN_QUERY_POWER(power), reply::NotSupported);
}

// The action runs once, before the picked call reaches the analyser, which answers what the action left.
TEST_F(FaultTest, BeforeCallRunsItsActionOnceJustBeforeThePickedCall) {
    int seen = 0;
    // The && keeps other routines from raising seen. The first Word(30) makes it 1, the second
    // makes it 2 and picks that call, so the action's 7 is stored before the query is answered.
    faults->BeforeCall(
        [&seen](const Call& call) { return call.routine == Routine::QueryUserData && ++seen == 2; },
        [] { ASSERT_EQ(QORN_SET_USER_DATA(30, 7), reply::Done); });
    EXPECT_EQ(Word(30), 0);
    McaState s;
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(Word(30), 7) << "the second query saw the action's word";
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(QORN_SET_USER_DATA(30, 8), reply::Done);
    EXPECT_EQ(Word(30), 8) << "once only";
    EXPECT_EQ(seen, 2) << "a used hook asks no more";
    // The action's own set call goes through the injector as well, so it is logged ahead of the
    // later one.
    EXPECT_EQ(faults->Calls({Routine::SetUserData}),
              (std::vector<std::string>{"QORN_SET_USER_DATA(30, 7)", "QORN_SET_USER_DATA(30, 8)"}));
}

TEST_F(FaultTest, FailAlwaysFailsUntilHealed) {
    McaPower power;
    McaState s;
    faults->FailAlways(Routine::QueryPower);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QORN_QUERY_POWER(power), reply::LinkError);
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
    // Without a routine the fault covers them all, so the state query that passed a moment ago now
    // fails.
    faults->FailAlways();
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::LinkError);
    EXPECT_EQ(GET_USB_CHARGER(), 0) << "value routines answer no";
    faults->Heal();
    EXPECT_EQ(QORN_QUERY_POWER(power), reply::Done);
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
}

TEST_F(FaultTest, ADroppedLinkTimesOutEveryCallUntilItIsOpenedAgain) {
    McaState s;
    ASSERT_EQ(SET_TIMEOUT(1500), reply::Done);
    faults->DropLink();
    const int64_t before = clock.NowMs();
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::TimedOut);
    EXPECT_EQ(QORN_SET_USER_DATA(1, 1), reply::TimedOut);
    // Two calls at 1500 ms each give 3000 ms on the manual clock.
    EXPECT_EQ(clock.NowMs() - before, 3000) << "each call waits for the whole time-out";
    EXPECT_EQ(COMM_CLOSE(), reply::Done);
    Open();
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
    // The set that timed out left word 1 untouched.
    EXPECT_EQ(Word(1), 0);
}

TEST_F(FaultTest, TheLogHoldsEveryCallWithItsArgumentsInOrder) {
    // SetUp opened the link through the injector, so the log is emptied to let the first call
    // below be entry 0.
    faults->ClearLog();
    McaState s;
    QORN_SET_GAIN(10, 12000);
    faults->FailNext(Routine::SetHighVoltages);
    QORN_SET_HIGH_VOLTAGES(800, 0);
    QORN_QUERY_STATE(s);
    QORN_START_ACQUIRE(1, 4711);
    QORN_STOP_ACQUIRE();
    EXPECT_EQ(faults->Calls(),
              (std::vector<std::string>{"QORN_SET_GAIN(10, 12000)", "QORN_SET_HIGH_VOLTAGES(800, 0)",
                                        "QORN_QUERY_STATE()", "QORN_START_ACQUIRE(1, 4711)",
                                        "QORN_STOP_ACQUIRE()"}));
    EXPECT_EQ(faults->Calls({Routine::StartAcquire, Routine::StopAcquire}),
              (std::vector<std::string>{"QORN_START_ACQUIRE(1, 4711)", "QORN_STOP_ACQUIRE()"}));
    // Entry 1 is the high-voltage call: a call that is made to fail is logged like the others,
    // with its injected reply.
    EXPECT_TRUE(faults->Log()[1].injected);
    EXPECT_EQ(faults->Log()[1].result, reply::LinkError);
    EXPECT_FALSE(faults->Log()[0].injected);
    EXPECT_EQ(faults->Count(Routine::QueryState), 1);
}
