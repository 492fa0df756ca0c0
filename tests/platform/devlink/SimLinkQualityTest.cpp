// The slow and the noisy link of the simulated analysers: a slow link stretches each call's time on the
// wire; a noisy one breaks calls (never reaching the analyser) and loses answers (after the analyser acted)
// at the given rates, from a seeded generator, and a failed call leaves the caller's record untouched.
#include "platform/devlink/SimBackend.h"
#include "tests/support/SimFixture.h"

#include <cstring>

using namespace devlink;
using namespace devlink::testing;
using sim::LinkQuality;

TEST_F(SimTest, ASlowLinkStretchesEveryCallsTimeOnTheWire) {
    sim::Profile kib = sim::KibProfile();
    kib.baudRate = 38400;
    Use(kib);
    Open();
    backend->SetLinkQuality({4.0, 0, 0, 1});
    uint32_t values[32];
    const int64_t before = clock.NowMs();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(QORN_QUERY_SPECTRA_EX(int16_t(32 * i), 1, 1, values), reply::Done);
    // 40.5 ms a block on the plain link (39.5 ms on the wire, 1 ms in the analyser): 159 ms slowed down.
    EXPECT_EQ(clock.NowMs() - before, 1590);

    // Ten times slower, a whole row no longer fits the time-out: the answer is lost.
    backend->SetLinkQuality({30.0, 0, 0, 1});
    const int64_t slow = clock.NowMs();
    EXPECT_EQ(QORN_QUERY_SPECTRA_EX(0, 1, 1, values), reply::TimedOut);
    EXPECT_EQ(clock.NowMs() - slow, 1000);
}

TEST_F(SimTest, ABrokenCallNeverReachesTheAnalyserAndALostAnswerComesAfterItActed) {
    Use(sim::DefaultProfile());
    Open();
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    const int16_t channels = s.nMcsChannels == 128 ? 256 : 128;

    backend->SetLinkQuality({1, 0, 1.0, 1}); // every call broken
    EXPECT_EQ(QORN_SET_MCS_CHANNEL(channels), reply::LinkError);
    McaState untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    McaState probe = untouched;
    EXPECT_EQ(QORN_QUERY_STATE(probe), reply::LinkError);
    EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof probe), 0) << "a failed query fills nothing";

    backend->SetLinkQuality({1, 1.0, 0, 1}); // every answer lost
    const int64_t before = clock.NowMs();
    EXPECT_EQ(QORN_SET_MCS_CHANNEL(channels), reply::TimedOut);
    EXPECT_EQ(clock.NowMs() - before, 1000) << "the answer is awaited for the whole time-out";
    probe = untouched;
    EXPECT_EQ(QORN_QUERY_STATE(probe), reply::TimedOut);
    EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof probe), 0) << "a lost answer fills nothing";

    backend->SetLinkQuality({});
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nMcsChannels, channels) << "the broken setting was not taken, the lost one was";
}

TEST_F(SimTest, ANoisyLinkLosesCallsAtItsRatesAndRepeatsWithItsSeed) {
    Use(sim::DefaultProfile());
    Open();
    const auto run = [&](const LinkQuality& q) {
        backend->SetLinkQuality(q);
        std::vector<int16_t> results;
        McaState s{};
        for (int i = 0; i < 2000; ++i)
            results.push_back(QORN_QUERY_STATE(s));
        return results;
    };
    const std::vector<int16_t> first = run({1, 0.02, 0.05, 7});
    const auto count = [&](int16_t status) { return std::count(first.begin(), first.end(), status); };
    EXPECT_NEAR(double(count(reply::LinkError)), 100.0, 35.0);
    EXPECT_NEAR(double(count(reply::TimedOut)), 40.0, 20.0);
    EXPECT_EQ(count(reply::Done) + count(reply::LinkError) + count(reply::TimedOut), 2000);
    EXPECT_EQ(run({1, 0.02, 0.05, 7}), first) << "the same seed, the same calls lost";
    EXPECT_NE(run({1, 0.02, 0.05, 8}), first);
}

TEST(LinkQualitySetting, ReadsEachPartAndRefusesWhatItDoesNotKnow) {
    const auto q = sim::ParseLinkQuality(QStringLiteral("slow=4, timeouts=0.01,errors=0.001,seed=7"));
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->slowdown, 4.0);
    EXPECT_EQ(q->timeoutRate, 0.01);
    EXPECT_EQ(q->errorRate, 0.001);
    EXPECT_EQ(q->seed, 7u);
    const auto plain = sim::ParseLinkQuality(QString());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->slowdown, 1.0);
    EXPECT_EQ(plain->errorRate, 0.0);
    for (const char* bad :
         {"slow=0.5", "errors=2", "timeouts=-0.1", "loud=1", "slow", "seed=x", "errors=nan"})
        EXPECT_FALSE(sim::ParseLinkQuality(QString::fromLatin1(bad)).has_value()) << bad;
}
