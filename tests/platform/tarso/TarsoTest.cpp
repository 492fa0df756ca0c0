// The neutron detector's library on the simulated detector: opening on its port, the trace in step with the
// clock, sweeps, and the data modes.
#include "platform/tarso/Tarso.h"
#include "platform/tarso/SimTarso.h"
#include "tests/support/Fixtures.h"

#include <numeric>
#include <string>
#include <vector>

using namespace tarso;

namespace {

// Tests share one simulated detector on COM2 that yields 5 neutrons a second. They drive it
// through the library's free functions and move time only with the fixture's clock, so expected
// counts follow from rate times elapsed seconds.
class TarsoTest : public testing_support::VeltraTest {
protected:
    SimTarso detector{QStringLiteral("COM2"), 5.0};
    // Must stay declared after the detector: members are destroyed in reverse order, so the
    // installation ends before the detector it refers to.
    ScopedDetector installed{detector};

    // Opens the port in lower case and sets the sweep's shape; a sweep lasts channels times dwell
    // seconds. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void Connect(int16_t channels, int32_t dwell) {
        QString port = QStringLiteral("com2");
        ASSERT_NE(InitTarso(port), 0);
        EXPECT_EQ(port, "COM2") << "the name comes back as the driver spells it";
        SetTarsoChannels(channels);
        SetTarsoDwellTime(dwell);
    }
    static std::vector<uint32_t> Trace(int points, int mode = kTraceNow, int perPoint = 1) {
        // The non-zero fill makes a point the call leaves unwritten show up as 0xDEAD, so a 0 read
        // back was really written.
        std::vector<uint32_t> data(size_t(points), 0xDEAD);
        GetTarsoData(data.data(), perPoint, points, mode);
        return data;
    }
};

} // namespace

TEST_F(TarsoTest, OpensOnlyOnItsOwnPort) {
    QString other = QStringLiteral("COM1");
    EXPECT_EQ(InitTarso(other), 0);
    EXPECT_EQ(GetTarsoState(), 0);
    Connect(10, 1);
    CloseTarso();
    CloseTarso(); // harmless when none is open
    EXPECT_EQ(GetTarsoState(), 0);
    EXPECT_EQ(GetTarsoStartTime(), 0);
}

TEST_F(TarsoTest, TheTraceAdvancesOneChannelPerDwellTimeAndCarriesTheStartStamp) {
    Connect(10, 2);
    StartTarso(777, 0);
    EXPECT_NE(GetTarsoState() & state::Running, 0);
    EXPECT_EQ(GetTarsoStartTime(), 777);
    // At 9 s with 2 s a channel, channel 3 (6 to 8 s) is complete with about 10 counts expected,
    // and channel 4 is still filling.
    clock.Advance(9000);
    std::vector<uint32_t> t = Trace(10);
    EXPECT_GT(t[3], 0u);
    EXPECT_EQ(t[5], 0u) << "channel 5 starts at 10 s";
    // This brings the time to 21 s, one second past the sweep's 10 x 2 s.
    clock.Advance(12000);
    EXPECT_EQ(GetTarsoState() & state::Running, 0) << "one sweep, then it stops";
    EXPECT_NE(GetTarsoState() & state::SweepComplete, 0);
    t = Trace(12);
    const uint64_t total = std::accumulate(t.begin(), t.end(), 0ull);
    // The bound is five standard deviations of a Poisson count of 100, so totals from 50 to 150
    // pass.
    EXPECT_NEAR(double(total), 100, 5 * std::sqrt(100.0)) << "5 neutrons a second for 20 s";
    EXPECT_EQ(t[10], 0u) << "points past the channels are 0";
    EXPECT_EQ(Trace(2, kTraceNow, 5)[0], t[0] + t[1] + t[2] + t[3] + t[4]);
}

TEST_F(TarsoTest, SweepsOfARepeatSeriesAreFetchedOneByOne) {
    Connect(4, 1);
    StartTarso(1, 3);
    // A sweep takes 4 x 1 s, so 4.5 s lies half a second into the second of three.
    clock.Advance(4500);
    EXPECT_NE(GetTarsoState() & state::SweepComplete, 0);
    EXPECT_NE(GetTarsoState() & state::Running, 0);
    const std::vector<uint32_t> first = Trace(4, kCompletedSweep);
    EXPECT_GT(std::accumulate(first.begin(), first.end(), 0ull), 0u);
    EXPECT_EQ(GetTarsoState() & state::SweepComplete, 0) << "fetching the sweep acknowledges it";
    // Now at 12.5 s, past the 12 s that three sweeps take.
    clock.Advance(8000);
    EXPECT_EQ(GetTarsoState() & state::Running, 0) << "three sweeps";

    StartTarso(2, -1);
    clock.Advance(3600000);
    EXPECT_NE(GetTarsoState() & state::Running, 0) << "endless";
    StopTarso(0);
    EXPECT_EQ(GetTarsoState() & state::Running, 0);
}

TEST(TarsoEnvironment, VeltraTarsoNamesThePortOrNone) {
    const QByteArray old = qgetenv("VELTRA_TARSO");
    // Tells an unset variable from an empty one, since the saved value is empty for both.
    const bool wasSet = qEnvironmentVariableIsSet("VELTRA_TARSO");
    qputenv("VELTRA_TARSO", "none");
    EXPECT_EQ(SimTarso::FromEnvironment(), nullptr);
    qputenv("VELTRA_TARSO", "com5:rate=12:lag=2.5");
    const auto d = SimTarso::FromEnvironment();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Port(), "COM5");
    // The lag is given in seconds and read back in milliseconds.
    EXPECT_EQ(d->LagMs(), 2500);
    qunsetenv("VELTRA_TARSO");
    EXPECT_EQ(SimTarso::FromEnvironment()->Port(), "COM2");
    if (wasSet)
        qputenv("VELTRA_TARSO", old);
}

TEST_F(TarsoTest, LogsEveryCallAndReportsWhatItWasGiven) {
    Connect(256, 3);
    StartTarso(42, -1);
    StopTarso(0);
    CloseTarso();
    // The log keeps the port name as it was passed in, before the call rewrote it to COM2.
    EXPECT_EQ(detector.Calls({"InitTarso", "SetTarsoChannels", "SetTarsoDwellTime", "StartTarso", "StopTarso",
                              "CloseTarso"}),
              (std::vector<std::string>{"InitTarso(com2)", "SetTarsoChannels(256)", "SetTarsoDwellTime(3)",
                                        "StartTarso(42, -1)", "StopTarso(0)", "CloseTarso()"}));
    EXPECT_EQ(detector.Channels(), 256);
    EXPECT_EQ(detector.DwellSeconds(), 3);
}

TEST_F(TarsoTest, FaultModes) {
    detector.SetFault(SimTarso::Fault::Absent);
    QString port = QStringLiteral("COM2");
    EXPECT_EQ(InitTarso(port), 0) << "nothing answers on the port";

    detector.SetFault(SimTarso::Fault::StopsCounting);
    Connect(4, 1);
    StartTarso(9, 0);
    // Fifteen times the 4 s sweep, so a working detector would long have finished.
    clock.Advance(60000);
    EXPECT_NE(GetTarsoState() & state::Running, 0) << "it still claims to run";
    EXPECT_EQ(GetTarsoState() & state::SweepComplete, 0) << "and never finishes the sweep";
    const std::vector<uint32_t> t = Trace(4);
    EXPECT_EQ(std::accumulate(t.begin(), t.end(), 0ull), 0u);

    detector.SetFault(SimTarso::Fault::ForeignStamp);
    StartTarso(9, 0);
    EXPECT_NE(GetTarsoStartTime(), 9);
}

TEST_F(TarsoTest, TheSameSeedGivesTheSameTraceOnEveryRun) {
    // Each run builds its own detector, so only the seed can link two traces. The clock is not
    // reset between runs, so equal traces also show that the counts do not depend on the absolute
    // time of the start.
    auto run = [&](uint64_t seed) {
        SimTarso d(QStringLiteral("COM2"), 20.0, seed);
        ScopedDetector seeded(d);
        QString port = QStringLiteral("COM2");
        InitTarso(port);
        SetTarsoChannels(8);
        SetTarsoDwellTime(1);
        StartTarso(1, 0);
        clock.Advance(8000);
        std::vector<uint32_t> data(8);
        GetTarsoData(data.data(), 1, 8, kTraceNow);
        CloseTarso();
        return data;
    };
    const std::vector<uint32_t> first = run(11);
    EXPECT_EQ(run(11), first);
    EXPECT_NE(run(12), first);
}
