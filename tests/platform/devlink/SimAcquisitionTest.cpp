// Measurements on the simulated analysers, on the manual clock: MCS sweeps with the amplitude spectrum beside
// them, MCA mode with presets, start codes and triggers, the analyser's repeat with its cycle memory, gating,
// and the read-out through the spectrum query.
#include "tests/support/SimFixture.h"

#include <algorithm>
#include <numeric>
#include <set>

using namespace devlink;
using namespace devlink::testing;

namespace {

constexpr double kCs137 = 661.657;
// Handed over at the start and read back as the start time. A cycle that began n seconds into a
// series reads kStamp + n.
constexpr int32_t kStamp = 1234567;

// Tests set up an analyser, start it, move the manual clock and query what has accrued by then.
// Calls also cost link time on the same clock, so a test that needs a certain moment uses
// clock.Set(start + offset) instead of adding up Advance steps. Tests that change the profile's
// delivery state or need the high voltage off skip Ready and open the analyser themselves.
class Measure : public SimTest {
protected:
    // A ZEF with its high voltage up and the pole-zero matched, in MCS mode with `channels` channels of
    // `tenthsOfMs` x 100 µs.
    void Ready(sim::Profile profile, int16_t channels, uint32_t tenthsOfMs) {
        UseFresh(std::move(profile));
        Open();
        // Read back from the analyser because the argument has been moved from by now.
        const sim::Profile& p = Analyser().GetProfile();
        int16_t zero = 0;
        ASSERT_EQ(QORN_SET_PZC_VALUE(int16_t(p.pzcOptimum), zero), reply::Done);
        ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(int16_t(p.operatingVoltage), 0), reply::Done);
        // Gives the high voltage a minute to come up. Without it no pulse reaches the ADC and
        // every count would be 0.
        clock.Advance(60000);
        ASSERT_EQ(QORN_SET_MCS_CHANNEL(channels), reply::Done);
        // The ZEF takes units of 100 µs, the KIB units of 10 ms: 10000 is sent to a KIB as 100,
        // which is 1 s on both. The division drops a remainder, so times for a KIB should be
        // multiples of 100.
        if (p.IsZef())
            ASSERT_EQ(QORN_SET_TIME_PER_CHANNELZEF(tenthsOfMs), reply::Done);
        else
            ASSERT_EQ(QORN_SET_TIME_PER_CHANNEL(uint16_t(tenthsOfMs / 100)), reply::Done);
    }

    // These query helpers return a value, which rules out the ASSERT macros; a failed query is
    // recorded by EXPECT and the test goes on with the record as it stands, zeroed beforehand.
    static McaState State() {
        McaState s{};
        EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
        return s;
    }
    static McaStateZef Zef() {
        McaStateZef z{};
        EXPECT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
        return z;
    }
    static McaSystemData System() {
        McaSystemData d{};
        EXPECT_EQ(QORN_QUERY_SYSTEM_DATA(d), reply::Done);
        return d;
    }
    // Reads a spectrum as the transfers do: 32 channels a call.
    static std::vector<uint32_t> Read(int16_t spectrum, int channels) {
        // Each call writes 32 values, so the buffer is rounded up to whole blocks: 60 channels
        // need 64 places, 20 need 32. Without this the last call would write past the end. The
        // surplus is cut off before returning.
        std::vector<uint32_t> row(size_t(channels + 31) / 32 * 32);
        for (int first = 0; first < channels; first += 32)
            EXPECT_EQ(QORN_QUERY_SPECTRA_EX(int16_t(first), 1, spectrum, &row[size_t(first)]), reply::Done);
        row.resize(size_t(channels));
        return row;
    }
    static uint64_t Sum(const std::vector<uint32_t>& row) {
        // The 0ull start value makes the sum run in 64 bits; a plain 0 would add up in int.
        return std::accumulate(row.begin(), row.end(), 0ull);
    }
};

} // namespace

TEST_F(Measure, AnMcsMeasurementRunsItsChannelsOnTheClockAndPutsCs137WhereTheGainSays) {
    sim::Profile p = sim::ZefProfile(Edition::Tolv);
    p.sources = {{sim::Source::Cs137, 1.0}};
    Ready(p, 60, 10000); // 60 channels of 1 s
    // Coarse 20 x fine 0.75 is a total gain of 15, one and a half times the 10 x 1.0 that puts
    // Cs-137 at channel 1400, hence 2100 below.
    ASSERT_EQ(QORN_SET_GAIN(20, 7500), reply::Done);
    ASSERT_EQ(QORN_CLEAR_MEMORY(), reply::Done);
    ASSERT_EQ(QORN_CLEAR_TIME(), reply::Done);
    const int64_t start = clock.NowMs();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);

    // Half a second into channel 30: thirty channels are complete, and the running one has used
    // 0.5 s, or 5000 units of 100 µs. The tolerance of 10 units, 1 ms, leaves room for the link
    // time of the calls.
    clock.Set(start + 30500);
    McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, acqstate::Running);
    EXPECT_EQ(s.lCurrentChannel, 30);
    EXPECT_EQ(s.lRealTime, 30);
    EXPECT_EQ(s.lStartTime, kStamp);
    EXPECT_GT(s.lCountRate, 1000);
    EXPECT_GT(s.nDeadTimeRate, 0);
    EXPECT_GT(s.lLastChannelCounts, 0);
    EXPECT_NEAR(Zef().lChannelTime, 5000, 10) << "half a channel";
    EXPECT_EQ(System().nSystemState, 2);

    // Well past the end at 60 s, to show that the figures stop there and do not follow the clock.
    clock.Set(start + 75000);
    s = State();
    const McaStateZef z = Zef();
    EXPECT_EQ(s.nAcquisitionState, 0);
    EXPECT_EQ(s.lCurrentChannel, 60);
    EXPECT_EQ(z.lChannelTime, 0);
    // 60 x 10000 + 0 units, divided by 10000 units a second, gives 60 s. The cast comes before the
    // product because many long channels would exceed 32 bits.
    EXPECT_EQ((int64_t(s.lCurrentChannel) * z.lTimePerChannel + z.lChannelTime) / 10000, 60)
        << "the real time of a recent ZEF, in 100 µs";
    EXPECT_EQ(s.lRealTime, 60);
    EXPECT_GT(s.lDeadTime, 0);
    EXPECT_LT(s.lBt, 60000) << "live time below real time";

    const std::vector<uint32_t> mcs = Read(selector::Mcs, 60);
    EXPECT_TRUE(std::all_of(mcs.begin(), mcs.end(), [](uint32_t c) { return c > 500; }));
    const std::vector<uint32_t> amplitude = Read(selector::Amplitude, 4096);
    const McaSystemData d = System();
    EXPECT_EQ(Counts(d), int64_t(Sum(amplitude))) << "the 48-bit counts are the spectrum's integral";
    // Above 65535 the low word alone cannot hold the total, so the comparison before it really
    // covers both parts.
    EXPECT_GT(Counts(d), 65535) << "and use their high part";
    EXPECT_EQ(d.lCycleRealTime, 60);
    EXPECT_EQ(d.lCycleStartTime, kStamp);

    const sim::AnalogSetup setup = Analyser().Setup();
    const double predicted = sim::PeakChannel(setup, kCs137);
    const double fwhm = sim::ResolutionFwhmKeV(setup.detector, kCs137) * sim::ChannelsPerKeV(setup);
    // With the gain above the quadratic term is 0.003 x 2100 x 2100 / 4096, about 3.23 channels.
    EXPECT_NEAR(predicted, 2100 + setup.adcZeroOffset + 0.003 * 2100 * 2100 / 4096, 0.01)
        << "gain x energy, the ADC's zero offset and its quadratic term";
    float centroid = 0;
    // One full width at half maximum on either side keeps the rest of the spectrum out of the
    // centroid.
    ASSERT_EQ(QORN_QUERY_CENTROID(int16_t(predicted - fwhm), int16_t(predicted + fwhm), centroid),
              reply::Done);
    EXPECT_NEAR(centroid, predicted, fwhm / 10);
    // The search skips the first 1000 channels, so that a tall low-energy part cannot be taken for
    // the peak.
    const auto top = std::max_element(amplitude.begin() + 1000, amplitude.end());
    EXPECT_NEAR(double(top - amplitude.begin()), predicted, fwhm / 2);
}

TEST_F(Measure, AFullSixteenThousandChannelSpectrumReadsBackInBlocksOf32) {
    Ready(sim::ZefProfile(Edition::Tolv), 100, 1000); // 100 channels of 0.1 s
    ASSERT_EQ(QORN_SET_ADC_RES_DISCR(16384, 20, 16383), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    // The sweep takes 100 x 0.1 s = 10 s; the extra second covers the link time.
    clock.Advance(11000);
    ASSERT_EQ(State().nAcquisitionState, 0);

    const int64_t before = clock.NowMs();
    const std::vector<uint32_t> row = Read(selector::Amplitude, 16384); // 512 calls
    // 16384 / 32 = 512 calls, so the limit amounts to more than 1 ms a call on average.
    EXPECT_GT(clock.NowMs() - before, 512) << "each block costs link time";
    EXPECT_EQ(int64_t(Sum(row)), Counts(System()));
    // Channels 0 to 19 lie under the lower discriminator of 20 set above.
    EXPECT_EQ(std::accumulate(row.begin(), row.begin() + 20, 0ull), 0u) << "nothing below the LLD";
    EXPECT_GT(std::accumulate(row.begin() + 16000, row.end(), 0ull), 0u) << "the last blocks are read too";
    const auto top = std::max_element(row.begin() + 2000, row.end());
    EXPECT_NEAR(double(top - row.begin()), 1400.0 * 4, 150) << "Cs-137 at four times its 4096-channel place";
    uint32_t past[32];
    // The block starting just behind the last channel is answered with Done and zeros, not
    // refused. The array is left unset beforehand, so the zeros come from the call.
    ASSERT_EQ(QORN_QUERY_SPECTRA_EX(16384, 1, selector::Amplitude, past), reply::Done);
    EXPECT_TRUE(std::all_of(std::begin(past), std::end(past), [](uint32_t c) { return c == 0; }));
    // Several channels per value, as the live display reads them: each value is the largest count of its
    // channels, as a display column of the transferred spectrum shows it.
    uint32_t wide[32];
    // 32 values of 512 channels each span all 16384 channels in one call; value k covers channels
    // k x 512 to k x 512 + 511.
    ASSERT_EQ(QORN_QUERY_SPECTRA_EX(0, 512, selector::Amplitude, wide), reply::Done);
    for (size_t k = 0; k < 32; ++k) {
        const auto first = row.begin() + std::ptrdiff_t(k * 512);
        EXPECT_EQ(wide[k], *std::max_element(first, first + 512)) << "value " << k;
    }
}

TEST_F(Measure, RepeatSweepsSetTheCycleStatusAndReadingTheCycleClearsIt) {
    Ready(sim::ZefProfile(Edition::Tolv), 20, 1000); // sweeps of 2 s
    ASSERT_EQ(QORN_SET_REPEAT(3), reply::Done);
    const int64_t start = clock.NowMs();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::RepeatMode1, kStamp), reply::Done);

    // The first sweep is only half done, so there is no finished cycle yet.
    clock.Set(start + 1000);
    EXPECT_EQ(System().nCycleStatus & kCycleReady, 0);
    EXPECT_EQ(State().nCurrentSweep, 1);

    // The first sweep ended at 2 s and is now the cycle, while the second has run for 0.5 s. That
    // is why the cycle's real time is 2 and the running one's still 0.
    clock.Set(start + 2500);
    McaSystemData d = System();
    EXPECT_NE(d.nCycleStatus & kCycleReady, 0);
    EXPECT_EQ(d.nSystemState, 2);
    EXPECT_EQ(d.lCycleRealTime, 2);
    EXPECT_EQ(d.lCycleStartTime, kStamp);
    EXPECT_EQ(State().nCurrentSweep, 2);
    EXPECT_EQ(State().lRealTime, 0) << "the real time counts the running sweep";
    std::vector<uint32_t> cycle(32);
    ASSERT_EQ(QORN_QUERY_SPECTRA_EX(0, 1, selector::CycleMcs, cycle.data()), reply::Done);
    EXPECT_NE(System().nCycleStatus & kCycleReady, 0) << "reading on does not hand the cycle back";
    // With fewer than 64 channels the transfer's last block starts before channel 0.
    std::vector<uint32_t> last(32);
    // Starting at -12, the block holds 12 places before channel 0, which read as zeros, and then
    // channels 0 to 19. Reading through this selector is what hands the cycle back, so it must be
    // the last MCS read of a transfer.
    ASSERT_EQ(QORN_QUERY_SPECTRA_EX(20 - 32, 1, selector::CycleMcsLast, last.data()), reply::Done);
    EXPECT_EQ(System().nCycleStatus & kCycleReady, 0);
    EXPECT_EQ(std::vector<uint32_t>(last.begin(), last.begin() + 12), std::vector<uint32_t>(12, 0));
    EXPECT_EQ(std::vector<uint32_t>(last.begin() + 12, last.end()),
              std::vector<uint32_t>(cycle.begin(), cycle.begin() + 20));
    // Values 20 to 31 lie behind the sweep's last channel and take no part in the check.
    cycle.resize(20);
    EXPECT_TRUE(std::all_of(cycle.begin(), cycle.end(), [](uint32_t c) { return c > 0; }));
    // The cycle's amplitude spectrum can still be read after the ready bit has been cleared.
    EXPECT_EQ(Sum(Read(selector::CycleAmplitude, 4096)), uint64_t(CycleCounts(System())));

    // The second sweep ran from 2 s to 4 s, so a new cycle sets the bit again and carries the
    // stamp + 2.
    clock.Set(start + 4500);
    d = System();
    EXPECT_NE(d.nCycleStatus & kCycleReady, 0);
    EXPECT_EQ(d.lCycleStartTime, kStamp + 2);

    // The third sweep ran from 4 s to 6 s and no fourth follows, so the live memory and the cycle
    // memory hold the same data.
    clock.Set(start + 7000); // three sweeps done
    d = System();
    EXPECT_EQ(State().nAcquisitionState, 0);
    EXPECT_EQ(d.nSystemState, 0);
    EXPECT_NE(d.nCycleStatus & kCycleReady, 0) << "the last cycle waits to be read";
    EXPECT_EQ(d.lCycleStartTime, kStamp + 4);
    EXPECT_EQ(Read(selector::Mcs, 20), Read(selector::CycleMcs, 20)) << "the last sweep stays in the memory";
    EXPECT_EQ(Read(selector::Amplitude, 4096), Read(selector::CycleAmplitude, 4096));
}

TEST_F(Measure, RepeatMode4GathersTheAmplitudeSpectrumOverAllSweeps) {
    Ready(sim::ZefProfile(Edition::Tolv), 20, 1000);
    // With link time charged, the start and the reads would shift the clock off the 2 s boundary,
    // and the first sum would miss part of sweep 1 or take in part of sweep 2.
    backend->SetChargeLinkTime(false); // read at the sweep's very end
    ASSERT_EQ(QORN_SET_REPEAT(3), reply::Done);
    const int64_t start = clock.NowMs();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::RepeatMode4, kStamp), reply::Done);
    clock.Set(start + 2000);
    const uint64_t oneSweep = Sum(Read(selector::Amplitude, 4096));
    clock.Set(start + 7000);
    const uint64_t threeSweeps = Sum(Read(selector::Amplitude, 4096));
    // Three sweeps gathered against one give a ratio near 3; if the amplitude spectrum restarted
    // with each sweep it would be near 1.
    EXPECT_NEAR(double(threeSweeps) / double(oneSweep), 3.0, 0.1);
    // The MCS memory holds the third sweep alone, so its sum compares with one sweep's amplitude
    // counts. The two are separate random draws, hence the margin of five standard deviations: 500
    // for 10000 counts.
    EXPECT_NEAR(double(Sum(Read(selector::Mcs, 20))), double(oneSweep), 5 * std::sqrt(double(oneSweep)))
        << "while the MCS sweeps start afresh";
}

TEST_F(Measure, AnEndlessSeriesLeftAloneKeepsRunningWithoutCountingEverySweep) {
    Ready(sim::ZefProfile(Edition::Tolv), 10, 100); // sweeps of 0.1 s
    const int64_t start = clock.NowMs();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::RepeatMode1, kStamp), reply::Done);
    // After 3600.05 s, 36000 sweeps of 0.1 s are over and number 36001 is half done.
    clock.Set(start + 3600050);
    const McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, acqstate::Running);
    // The sweep number has 16 bits and 36001 is beyond 32767, so as a signed value it would read
    // -29535. Both sides are compared unsigned.
    EXPECT_EQ(uint16_t(s.nCurrentSweep), uint16_t(36001));
    const McaSystemData d = System();
    EXPECT_NE(d.nCycleStatus & kCycleReady, 0);
    // The last finished sweep began at 3599.9 s, and the stamp counts whole seconds.
    EXPECT_EQ(d.lCycleStartTime, kStamp + 3599);
    EXPECT_GT(Sum(Read(selector::CycleMcs, 10)), 0u);
}

TEST_F(Measure, ARepeatSeriesKeepsRejectedCycleRowsLosesUnreadCyclesAndStopsAtAPowerFail) {
    Ready(sim::ZefProfile(Edition::Tolv), 20, 1000);  // sweeps of 2 s
    ASSERT_EQ(QORN_SET_GATING(2, 1, 0), reply::Done); // sorted: the gate is high a quarter of the time
    const int64_t start = clock.NowMs();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::RepeatMode1, kStamp), reply::Done);

    // Taken in the middle of the first sweep as a yardstick for the overflow count of a single
    // sweep later on.
    clock.Set(start + 1500);
    McaStateZefEx first{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(first), reply::Done);
    const int32_t firstSweepOverflows = first.lAdcOverflows;
    ASSERT_GT(firstSweepOverflows, 0);
    clock.Set(start + 2500);
    const double accepted = double(Sum(Read(selector::CycleMcs, 20)));
    // Rejected is a bit added to a selector: the same read then returns the pulses the gate turned
    // away.
    const double rejected = double(Sum(Read(selector::CycleMcs | selector::Rejected, 20)));
    // The gate is high a quarter of the time and this polarity rejects while it is high, so
    // rejected / all is 0.25.
    EXPECT_NEAR(rejected / (accepted + rejected), 0.25, 0.03);
    const double amplitude = double(Sum(Read(selector::CycleAmplitude, 4096)));
    const double amplitudeRejected = double(Sum(Read(selector::CycleAmplitude | selector::Rejected, 4096)));
    EXPECT_NEAR(amplitudeRejected / (amplitude + amplitudeRejected), 0.25, 0.03);

    // Nobody reads the second cycle: the third one takes its place.
    clock.Set(start + 6500);
    // Sweeps end at 2, 4 and 6 s. At 6.5 s the cycle memory holds the third, which began at 4 s;
    // the one that began at 2 s is gone.
    EXPECT_EQ(System().lCycleStartTime, kStamp + 4);
    McaStateZefEx ex{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    // The fourth sweep is only half a second old, yet its overflow time reads 1, so a rate formed
    // by dividing by it has no zero divisor here.
    EXPECT_EQ(ex.nAdcOverflowTime, 1) << "the running sweep's time";
    EXPECT_LT(ex.lAdcOverflows, 2 * firstSweepOverflows) << "and that sweep's overflows alone";

    // The failure comes in the fourth sweep. It ends the series but leaves the cycle memory as it
    // was.
    Analyser().SetPowerFail(true);
    clock.Set(start + 7500);
    const McaSystemData d = System();
    EXPECT_NE(d.nSystemState, 2);
    EXPECT_EQ(State().nAcquisitionState, acqstate::PowerFailure);
    EXPECT_EQ(d.lCycleStartTime, kStamp + 4) << "the last finished cycle is still there to be read";
}

// The operator's stop at the analyser in mid-series, by the test's method and by the profile's time: the
// running sweep (the third of 2 s sweeps, 1.5 s in) is broken off and stays in memory, the state tells a
// plain stop, and the last finished cycle (the second) is still there to be read. Each finished sweep is on
// record as its cycle reads.
TEST_F(Measure, AStopAtTheAnalyserBreaksOffTheRunningSweepAndKeepsItInMemory) {
    for (const bool byProfile : {false, true}) {
        SCOPED_TRACE(byProfile ? "stop=5.5" : "StopAtAnalyser");
        QStringList errors;
        const std::vector<sim::Profile> p =
            sim::ParseSimSetting(byProfile ? QStringLiteral("zef:stop=5.5") : QStringLiteral("zef"), &errors);
        ASSERT_TRUE(errors.isEmpty());
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].stopAfterMs, byProfile ? 5500 : -1);
        Ready(p[0], 20, 1000); // sweeps of 2 s
        ASSERT_EQ(QORN_SET_REPEAT(5), reply::Done);
        ASSERT_EQ(QORN_START_ACQUIRE(startcode::RepeatMode1, kStamp), reply::Done);
        const int64_t start = clock.NowMs(); // the analyser starts as the call reaches it
        clock.Set(start + 5000);
        // Sweeps end at 2, 4 and 6 s, so at 5 s there are 1000 ms left. The exact figure also
        // proves that start is the analyser's own starting moment.
        EXPECT_EQ(Analyser().MsToSweepEnd(), 1000);
        if (!byProfile) {
            clock.Set(start + 5500);
            Analyser().StopAtAnalyser();
        }
        // The clock runs on to where two more sweeps would have begun, to show that the series
        // does not resume.
        clock.Set(start + 9000);
        const McaState s = State();
        EXPECT_EQ(s.nAcquisitionState, 0) << "neither a hardware (5) nor a power failure (6)";
        EXPECT_EQ(s.nCurrentSweep, 3);
        // The third sweep began at 4 s and was stopped at 5.5 s: 1.5 s / 0.1 s = 15 channels.
        EXPECT_EQ(s.lCurrentChannel, 15);
        EXPECT_EQ(s.lStartTime, kStamp);
        EXPECT_EQ(Analyser().MsToSweepEnd(), -1);
        const std::vector<uint32_t> live = Read(selector::Mcs, 20);
        EXPECT_TRUE(std::all_of(live.begin(), live.begin() + 15, [](uint32_t c) { return c > 0; }));
        // Zeros in channels 15 to 19 also show that nothing of the second sweep was left in the
        // live memory.
        EXPECT_TRUE(std::all_of(live.begin() + 15, live.end(), [](uint32_t c) { return c == 0; }))
            << "the channels the stop broke off";

        const McaSystemData d = System();
        EXPECT_EQ(d.nSystemState, 0);
        EXPECT_NE(d.nCycleStatus, 0) << "the second cycle is still there to be read";
        EXPECT_EQ(d.lCycleStartTime, kStamp + 2);
        const auto& records = Analyser().FinishedSweeps();
        // Only complete sweeps are put on record, so the broken-off third one is missing.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].sweep, 1);
        EXPECT_EQ(records[0].figures.startStamp, kStamp);
        const sim::SimAnalyser::SweepRecord& second = records[1];
        EXPECT_EQ(second.sweep, 2);
        EXPECT_EQ(second.figures.startStamp, kStamp + 2);
        EXPECT_EQ(second.figures.realSeconds, 2);
        EXPECT_EQ(second.figures.deadMs, d.lCycleDeadTime);
        // The count is split like the main one: high part x 65536 + low part. The high part goes
        // through uint32_t first so that it is widened without a sign.
        EXPECT_EQ(second.figures.counts, int64_t(uint32_t(d.lCycleCountsHigh)) * 65536 + d.nCycleCountsLow);
        EXPECT_EQ(second.mcs[0], Read(selector::CycleMcs, 20));
        EXPECT_EQ(second.amplitude[0], Read(selector::CycleAmplitude, 4096));
        EXPECT_EQ(Sum(second.amplitude[0]), uint64_t(second.figures.counts)) << "mode 1: the sweep's own";
    }
}

TEST_F(Measure, AnAnalyserWithNothingStoredTakesTheMcsTimingItWasLeftWith) {
    sim::Profile zef = sim::ZefProfile(Edition::Tolv);
    zef.initialMcsChannels = 16384;
    zef.initialTimePerChannel = 25;
    // The profile is passed as a copy because it is changed and used again below.
    UseFresh(zef);
    Open();
    EXPECT_EQ(State().nMcsChannels, 16384);
    EXPECT_EQ(Zef().lTimePerChannel, 25u);
    // A ZEF's 16-bit 10 ms word says what setting the same time would say, so sending an unchanged time
    // changes nothing that the program compares: 0.0025 s is 0 (halves to even), 1234.56 s is beyond the
    // word.
    EXPECT_EQ(State().nTimePerChannel, 0);
    // In units of 10 ms these are 123456, beyond a 16-bit word, 1.5, a half that needs rounding,
    // and 1, which fits as it is.
    for (const uint32_t t : {12345600u, 150u, 100u}) {
        zef.initialTimePerChannel = int32_t(t);
        UseFresh(zef);
        Open();
        // Read before the set call; the point is that delivery and setting arrive at the same
        // word, whatever its value.
        const auto left = State().nTimePerChannel;
        ASSERT_EQ(QORN_SET_TIME_PER_CHANNELZEF(t), reply::Done);
        EXPECT_EQ(State().nTimePerChannel, left) << t;
    }
    sim::Profile kib = sim::KibProfile();
    kib.initialMcsChannels = 128;
    // 300 units of 100 µs are 30 ms, which the KIB reports as 3 units of 10 ms.
    kib.initialTimePerChannel = 300;
    UseFresh(kib);
    Open();
    EXPECT_EQ(State().nMcsChannels, 128);
    EXPECT_EQ(State().nTimePerChannel, 3);
}

TEST_F(Measure, ATriggeredStartWaitsForTheTrigger) {
    sim::Profile p = sim::ZefProfile(Edition::Tolv);
    // -1 keeps the simulation from firing by itself, so the wait lasts until FireTrigger.
    p.autoTriggerMs = -1;
    Ready(p, 10, 10000);
    ASSERT_EQ(QORN_START_ACQUIRE(int16_t(startcode::TriggerE | startcode::Single), kStamp), reply::Done);
    clock.Advance(10000);
    McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, acqstate::WaitingForTrigger);
    // Ten seconds of waiting do not count as real time, though the start stamp is already set.
    EXPECT_EQ(s.lRealTime, 0);
    EXPECT_EQ(s.lStartTime, kStamp);
    Analyser().FireTrigger();
    clock.Advance(5000);
    s = State();
    EXPECT_EQ(s.nAcquisitionState, acqstate::Running);
    EXPECT_EQ(s.lRealTime, 5);

    Ready(sim::ZefProfile(Edition::Tolv), 10, 10000); // the trigger arrives after 2.5 s
    ASSERT_EQ(QORN_START_ACQUIRE(int16_t(startcode::TriggerC | startcode::Single), kStamp), reply::Done);
    clock.Advance(2000);
    EXPECT_EQ(State().nAcquisitionState, acqstate::WaitingForTrigger);
    clock.Advance(3000);
    EXPECT_EQ(State().nAcquisitionState, acqstate::Running);
    // Five seconds after the start, with the trigger at 2.5 s, leave 2.5 s of measuring, reported
    // as 2 whole seconds.
    EXPECT_EQ(State().lRealTime, 2);
    EXPECT_EQ(QORN_STOP_ACQUIRE(), reply::Done);

    // Refused while still in MCS mode, so the code itself is the reason; after the change to MCA
    // mode even a valid repeat code is refused.
    EXPECT_EQ(QORN_START_ACQUIRE(3, kStamp), reply::BadArgument) << "no repeat mode 2";
    ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
    EXPECT_EQ(QORN_START_ACQUIRE(startcode::RepeatMode1, kStamp), reply::BadArgument)
        << "sweeps need MCS mode";
}

TEST_F(Measure, StopClearMemoryAndClearTime) {
    Ready(sim::ZefProfile(Edition::Tolv), 100, 10000);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    // Stopped half-way through channel 12: twelve channels and twelve seconds are complete.
    clock.Advance(12500);
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    clock.Advance(10000);
    McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, 0);
    EXPECT_EQ(s.lCurrentChannel, 12);
    EXPECT_EQ(s.lRealTime, 12);
    const uint64_t counts = Sum(Read(selector::Amplitude, 4096));
    EXPECT_GT(counts, 0u);
    clock.Advance(10000);
    EXPECT_EQ(Sum(Read(selector::Amplitude, 4096)), counts) << "nothing is counted after the stop";

    ASSERT_EQ(QORN_CLEAR_MEMORY(), reply::Done);
    EXPECT_EQ(Sum(Read(selector::Amplitude, 4096)), 0u);
    EXPECT_EQ(Sum(Read(selector::Mcs, 100)), 0u);
    // Memory and time are cleared by separate calls, so a fresh start needs both.
    EXPECT_EQ(State().lRealTime, 12) << "the time stays until it is cleared";
    ASSERT_EQ(QORN_CLEAR_TIME(), reply::Done);
    s = State();
    EXPECT_EQ(s.lRealTime, 0);
    EXPECT_EQ(s.lCurrentChannel, 0);
    EXPECT_EQ(s.lDeadTime, 0);
    EXPECT_EQ(s.lStartTime, 0);

    Ready(sim::KibProfile(), 100, 10000); // a KIB stops when its memory is cleared
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, 0), reply::Done);
    // Clearing comes after the start here, the reverse of the usual order: on a KIB it ends the
    // acquisition, so the next five seconds count nothing. The memory has to be cleared before
    // starting.
    ASSERT_EQ(QORN_CLEAR_MEMORY(), reply::Done);
    ASSERT_EQ(QORN_CLEAR_TIME(), reply::Done);
    clock.Advance(5000);
    EXPECT_EQ(State().nAcquisitionState, 0);
    EXPECT_EQ(Sum(Read(selector::Amplitude, 4096)), 0u);
}

TEST_F(Measure, TheMcsInputDecidesWhatTheTimeChannelsCount) {
    struct Result {
        uint64_t mcs, amplitude;
    };
    // Each run gets a fresh analyser and differs only in the input routine passed in, so the three
    // results can be compared with one another.
    auto run = [&](int16_t (*input)()) {
        Ready(sim::ZefProfile(Edition::Tolv), 10, 10000);
        EXPECT_EQ(input(), reply::Done);
        EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
        clock.Advance(11000);
        return Result{Sum(Read(selector::Mcs, 10)), Sum(Read(selector::Amplitude, 4096))};
    };
    const Result ttl = run(QORN_SET_MCS_INPUT_TTL);
    const Result icr = run(QORN_SET_MCS_INPUT_ICR);
    const Result window = run(QORN_SET_MCS_INPUT_DISCR);
    // 250 pulses a second over 10 s make 2500, with a margin of five standard deviations, 5 x 50 =
    // 250.
    EXPECT_NEAR(double(ttl.mcs), 2500, 5 * std::sqrt(2500.0)) << "250 TTL pulses a second";
    EXPECT_EQ(ttl.amplitude, 0u) << "no amplitude spectrum beside an outside TTL input";
    EXPECT_GT(icr.mcs, window.mcs) << "the input rate counts what the window and the dead time cut away";
    // Window counts and spectrum come from the same accepted pulses but agree within statistics,
    // not to the count.
    EXPECT_NEAR(double(window.mcs), double(window.amplitude), 5 * std::sqrt(double(window.amplitude)));
}

TEST_F(Measure, McaModeStopsAtItsPreset) {
    Ready(sim::ZefProfile(Edition::Tolv), 10, 10000);
    ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
    ASSERT_EQ(QORN_SET_PRESET_REAL_TIME(10), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(30000);
    McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, 0);
    EXPECT_EQ(s.lRealTime, 10);
    EXPECT_EQ(s.lCurrentChannel, 0);
    // Selector 0 is read here with 4096 channels, as there are no time channels in this mode.
    EXPECT_EQ(Read(selector::Mcs, 4096), Read(selector::Amplitude, 4096))
        << "in MCA mode selector 0 is the spectrum";

    ASSERT_EQ(QORN_SET_PRESET_LIVE_TIME(10), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(30000);
    s = State();
    EXPECT_NEAR(s.lBt, 10000, 1);
    // 100000 units of 100 µs are 10 s. Reaching 10 s of live time takes longer than that because
    // of the dead time.
    EXPECT_GT(Zef().lChannelTime, 100000) << "more real than live time";

    ASSERT_EQ(QORN_SET_PRESET_INTEGRAL(200000), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(600000);
    // The stop is not exact to the count; the margin is 5 x 447, about 2236.
    EXPECT_NEAR(double(Counts(System())), 200000, 5 * std::sqrt(200000.0));

    ASSERT_EQ(QORN_SET_ROI(1300, 1500), reply::Done);
    ASSERT_EQ(QORN_SET_PRESET_AREA(50000), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(600000);
    const std::vector<uint32_t> row = Read(selector::Amplitude, 4096);
    // The region includes both its ends, so the range runs to 1501 to take in channel 1500. It
    // brackets the Cs-137 peak near 1400.
    EXPECT_NEAR(double(std::accumulate(row.begin() + 1300, row.begin() + 1501, 0ull)), 50000,
                5 * std::sqrt(50000.0));
    EXPECT_EQ(State().nAcquisitionState, 0);
}

// The pulse detector counts every pulse the spectrum took and those it lost (to the dead time, the window,
// the gate): its count is drawn at random like the counts and never falls below them, over the input rate the
// analyser reports. Twenty fragments of 0.3 s each (ten MCS channels of 30 ms): single measurements, and the
// cycles of both repeat modes, in which mode 4 gathers both over the series.
TEST_F(Measure, ThePdCountsAreDrawnLikeTheCountsAndNeverFallBelowThem) {
    const struct {
        const char* name;
        sim::Profile profile;
        int16_t start;
    } cases[] = {
        {"ZEF, single measurements", sim::ZefProfile(Edition::Tolv), startcode::Single},
        {"ZEF, mode 1", sim::ZefProfile(Edition::Tolv), startcode::RepeatMode1},
        {"ZEF, mode 4", sim::ZefProfile(Edition::Tolv), startcode::RepeatMode4},
        {"KIB, single measurements", sim::KibProfile(), startcode::Single},
        {"KIB, mode 1", sim::KibProfile(), startcode::RepeatMode1},
        {"KIB, mode 4", sim::KibProfile(), startcode::RepeatMode4},
    };
    constexpr int kFragments = 20;
    constexpr int64_t kFragmentMs = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 units are 30 ms on a ZEF and 3 units of 10 ms on a KIB, so ten channels last 300 ms
        // on both.
        Ready(c.profile, 10, 300);
        const bool single = c.start == startcode::Single;
        ASSERT_EQ(QORN_SET_REPEAT(single ? 1 : kFragments), reply::Done);
        std::set<int64_t> pdCounts;
        double inputRate = 0;
        int64_t pdSum = 0;
        int64_t start = clock.NowMs();
        for (int k = 1; k <= kFragments; ++k) {
            // Single measurements are started anew for each fragment, a series just once. The rate
            // is read half-way through a fragment, while the analyser is running.
            if (single || k == 1) {
                start = clock.NowMs();
                ASSERT_EQ(QORN_START_ACQUIRE(c.start, kStamp), reply::Done);
                clock.Advance(kFragmentMs / 2);
                inputRate = State().lCountRate;
            }
            // 10 ms past a fragment's end. For a series, k = 2 gives start + 610 ms, when the
            // second cycle is finished and the third has barely begun. For single measurements
            // start moves along instead.
            clock.Set(start + (single ? 1 : k) * kFragmentMs + 10);
            const McaSystemData d = System();
            const int64_t pd = single ? PdCounts(d) : CyclePdCounts(d);
            const int64_t counts = single ? Counts(d) : CycleCounts(d);
            ASSERT_GT(counts, 0);
            EXPECT_GE(pd, counts) << "fragment " << k;
            pdCounts.insert(pd);
            // The condition as a whole picks pd or 0. In mode 4 each cycle already contains the
            // earlier ones, so only the last is added; summing them all would count the first
            // fragment twenty times.
            pdSum += single || c.start == startcode::RepeatMode1 || k == kFragments ? pd : 0;
        }
        EXPECT_GT(pdCounts.size(), std::size_t{kFragments / 2}) << "drawn, not computed";
        if (inputRate > 0) {
            // Twenty fragments of 300 ms are 6 s, so the expected sum is six times the input rate.
            const double expected = inputRate * kFragments * kFragmentMs / 1000.0;
            EXPECT_NEAR(double(pdSum), expected, 5 * std::sqrt(expected)) << "the input rate reported";
        }
    }
}

TEST_F(Measure, GatingSortsRejectedPulsesIntoTheirOwnSpectraOrDiscardsThem) {
    auto run = [&](uint8_t mode, uint8_t polarity) {
        Ready(sim::ZefProfile(Edition::Tolv), 10, 10000); // the gate is high a quarter of the time
        EXPECT_EQ(QORN_SET_GATING(mode, polarity, 0), reply::Done);
        EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
        clock.Advance(11000);
        // Order of the results: amplitude accepted, amplitude rejected, MCS accepted, MCS
        // rejected. The checks below go by these positions.
        return std::array<double, 4>{double(Sum(Read(selector::Amplitude, 4096))),
                                     double(Sum(Read(selector::Amplitude | selector::Rejected, 4096))),
                                     double(Sum(Read(selector::Mcs, 10))),
                                     double(Sum(Read(selector::Mcs | selector::Rejected, 10)))};
    };
    const auto off = run(0, 0);
    const auto sortHigh = run(2, 1);
    const auto sortLow = run(2, 0);
    const auto discard = run(1, 1);
    EXPECT_EQ(off[1], 0);
    EXPECT_NEAR(sortHigh[1] / (sortHigh[0] + sortHigh[1]), 0.25, 0.01);
    // The opposite polarity rejects while the gate is low, three quarters of the time.
    EXPECT_NEAR(sortLow[1] / (sortLow[0] + sortLow[1]), 0.75, 0.01);
    EXPECT_NEAR(sortHigh[3] / (sortHigh[2] + sortHigh[3]), 0.25, 0.02);
    // Mode 1 keeps no rejected spectrum; the loss shows only against the run without gating, as
    // 0.75 of its counts.
    EXPECT_EQ(discard[1], 0);
    EXPECT_NEAR(discard[0] / off[0], 0.75, 0.01);
}

TEST_F(Measure, APowerFailStopsTheAcquisition) {
    Ready(sim::KibProfile(), 100, 10000);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(5000);
    Analyser().SetPowerFail(true);
    clock.Advance(5000);
    McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, acqstate::PowerFailure);
    // Five of the ten seconds passed before the failure, and the real time stays there.
    EXPECT_EQ(s.lRealTime, 5);
    Analyser().SetPowerFail(false);
    // The state is kept after the power returns, so a late query still learns why the measurement
    // ended.
    EXPECT_EQ(State().nAcquisitionState, acqstate::PowerFailure) << "until the next start";
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    EXPECT_EQ(State().nAcquisitionState, acqstate::Running);
}

TEST_F(Measure, WithoutHighVoltageNothingReachesTheAdc) {
    // Ready would raise the high voltage, so it is not used. The acquisition itself still runs,
    // just without counts.
    UseFresh(sim::ZefProfile(Edition::Tolv));
    Open();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(20000);
    EXPECT_EQ(Sum(Read(selector::Amplitude, 4096)), 0u);
    EXPECT_EQ(State().nAcquisitionState, acqstate::Running);
}

TEST_F(Measure, AMeasurementGoesOnWhileTheProgramIsAway) {
    Ready(sim::ZefProfile(Edition::Tolv), 60, 10000);
    const int64_t start = clock.NowMs();
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Set(start + 10500);
    ASSERT_EQ(COMM_CLOSE(), reply::Done);
    // The installed object goes before the backend it was set up with.
    installed.reset();
    backend.reset(); // the program ends
    clock.Set(start + 30500);

    // Use takes up the analyser as it was left, still measuring. UseFresh would begin with a new
    // one and lose the run.
    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    McaState s = State();
    EXPECT_EQ(s.nAcquisitionState, acqstate::Running);
    // The 30 s include the 20 s in which no backend existed.
    EXPECT_EQ(s.lRealTime, 30);
    EXPECT_EQ(s.lStartTime, kStamp);
    clock.Set(start + 61000);
    s = State();
    EXPECT_EQ(s.nAcquisitionState, 0);
    EXPECT_EQ(s.lCurrentChannel, 60);
    const std::vector<uint32_t> mcs = Read(selector::Mcs, 60);
    EXPECT_TRUE(std::all_of(mcs.begin(), mcs.end(), [](uint32_t c) { return c > 0; }));
}

TEST_F(Measure, TheOffsetHistogramShowsTheBaselineWhereTheDacPutsIt) {
    Ready(sim::ZefProfile(Edition::Tolv), 10, 10000);
    // Returns the highest bin, leaving out the first and last, where clipped values pile up. With
    // width 64 the 256 bins span all 16384 ADC values.
    auto peakBin = [](int16_t first, int16_t width) {
        std::array<int32_t, 256> bins{};
        EXPECT_EQ(QORN_QUERY_HISTOGRAM(first, width, bins.data()), reply::Done);
        return int(std::max_element(bins.begin() + 1, bins.end() - 1) - bins.begin());
    };
    // A tenth of 16384 is 1638, and 1638 / 64 falls in bin 25. The fine view below starts at 1510,
    // so the same value lies in bin 128.
    EXPECT_NEAR(peakBin(0, 64), 25, 1) << "delivered with the baseline at a tenth of the range";
    EXPECT_NEAR(peakBin(1510, 1), 128, 8);
    const int16_t offset = Zef().nOffsetDac;
    ASSERT_EQ(QORN_SET_OFFSET_DAC(int16_t(offset + 648)), reply::Done);
    // 1638 + 648 = 2286, and 2286 / 64 falls in bin 35.
    EXPECT_NEAR(peakBin(0, 64), 35, 1) << "hardware 0x1001: one DAC step moves about one ADC value";
    // Moving down by 3000 from about 1638 takes the baseline below 0, so it gathers in bin 0.
    ASSERT_EQ(QORN_SET_OFFSET_DAC(int16_t(offset - 3000)), reply::Done);
    std::array<int32_t, 256> clipped{};
    ASSERT_EQ(QORN_QUERY_HISTOGRAM(0, 64, clipped.data()), reply::Done);
    EXPECT_GT(clipped[0], *std::max_element(clipped.begin() + 1, clipped.end() - 1))
        << "clipped at the ADC's end";
}

TEST_F(Measure, TheTriggerCoefficientCutsAboveTheThresholdOnlyWhenRaisedFar) {
    // The default ZEF at coarse gain 10 and 4096 channels keeps its 3 % threshold (channel 123); the trigger
    // filter's noise lets a coefficient of about 30 cut no higher, 50 and 100 above it.
    Ready(sim::DefaultProfile(), 128, 10000);
    ASSERT_EQ(QORN_SET_MODE_MCA(), reply::Done);
    // The lower discriminator is 0, so only the threshold and the trigger coefficient decide where
    // counting begins.
    ASSERT_EQ(QORN_SET_ADC_RES_DISCR(4096, 0, 4095), reply::Done);
    ASSERT_EQ(QORN_SET_PRESET_NONE(), reply::Done);
    // Tenths of a percent: 3 % of 4096 is 122.9, which gives channel 123.
    ASSERT_EQ(Zef().nThreshold, 30);
    ASSERT_EQ(State().nCoarseGain, 10);
    struct Case {
        int coefficient;
        int lowest, highest; // the lowest counted channel
    };
    for (const Case& c : {Case{5, 123, 123}, Case{7, 123, 123}, Case{20, 123, 123}, Case{30, 123, 123},
                          Case{50, 170, 230}, Case{100, 340, 460}}) {
        SCOPED_TRACE(c.coefficient);
        // The routine takes sixteenths, so a coefficient of 5 is sent as 80 and 100 as 1600.
        ASSERT_EQ(QORN_SET_TRIGGER_PARAM(0, c.coefficient * 16), reply::Done);
        ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
        clock.Advance(30000);
        ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
        // In MCA mode this selector returns the spectrum; its first channel with a count is the
        // effective cut.
        const std::vector<uint32_t> row = Read(selector::Mcs, 4096);
        const auto first = std::find_if(row.begin(), row.end(), [](uint32_t n) { return n > 0; });
        ASSERT_NE(first, row.end());
        EXPECT_GE(first - row.begin(), c.lowest);
        EXPECT_LE(first - row.begin(), c.highest);
    }
}

TEST_F(Measure, PoleZeroReportsItsZeroOffsetWhilePulsesArrive) {
    Ready(sim::ZefProfile(Edition::Tolv), 10, 10000);
    const int optimum = Analyser().GetProfile().pzcOptimum;
    McaPzcResult r{};
    // The offset points toward the optimum (the program's search adds it, times its gain, to the value),
    // with the fine residual of the same sign; far above the optimum none is found and it reads saturated;
    // without pulses the record stays empty.
    ASSERT_EQ(QORN_SET_PZC_MANUAL(int16_t(optimum + 100), r), reply::Done);
    EXPECT_NE(r.nOffsetValid, 0);
    EXPECT_LT(r.nZeroOffset, 0);
    EXPECT_LT(r.nFineOffset, 0);
    ASSERT_EQ(QORN_SET_PZC_MANUAL(int16_t(optimum - 100), r), reply::Done);
    EXPECT_GT(r.nZeroOffset, 0);
    EXPECT_GT(r.nFineOffset, 0);
    // Far above the optimum but held to 2499. The -127 and -32768 are then end-of-range readings,
    // so nOffsetValid has to be looked at before they are used.
    ASSERT_EQ(QORN_SET_PZC_MANUAL(int16_t(std::min(optimum + 900, 2499)), r), reply::Done);
    EXPECT_EQ(r.nOffsetValid, 0);
    EXPECT_EQ(r.nZeroOffset, -127);
    EXPECT_EQ(r.nFineOffset, -32768);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(0, 0), reply::Done);
    // Time for the voltage to run down, so that no pulses arrive for either value tried below.
    clock.Advance(10000);
    for (const int value : {optimum, std::min(optimum + 900, 2499)}) {
        ASSERT_EQ(QORN_SET_PZC_MANUAL(int16_t(value), r), reply::Done);
        EXPECT_EQ(r.nOffsetValid, 0);
        EXPECT_EQ(r.nZeroOffset, 0);
        EXPECT_EQ(r.nFineOffset, 0);
    }
}

TEST_F(Measure, TheExtensionPortCountsAndReceivesWhereItIsSetUpTo) {
    Ready(sim::ZefProfile(Edition::Tolv), 100, 10000);
    Rs232Receive rx{};
    ASSERT_EQ(QORN_QUERY_EXTENSION_RS232_RX(0, rx), reply::Done);
    EXPECT_EQ(rx.nReceived, 0);
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(4, 0, 1, 0, 1, 0), reply::Done); // RS232, counter 2, counter 1
    ASSERT_EQ(QORN_SET_EXTENSION_RS232(1302, 3), reply::Done);         // the GPS receiver's 4800 Bd, 8N1
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(10000);
    ASSERT_EQ(QORN_QUERY_EXTENSION_RS232_RX(0, rx), reply::Done);
    ASSERT_GT(rx.nReceived, 0);
    // The data is taken by its length, not up to a closing zero; the check above makes sure that
    // the length is positive.
    const std::string received(reinterpret_cast<const char*>(rx.byData), size_t(rx.nReceived));
    EXPECT_EQ(received.substr(0, 3), "$GP") << "the buffer keeps whole sentences";
    EXPECT_NE(received.find("$GPGGA,"), std::string::npos);
    McaStateZefEx ex{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    // 137 pulses a second over 10 s are 1370, and the second counter gets 42 a second. The margin
    // of 2 allows for the link time.
    EXPECT_NEAR(ex.lExtCounter1, 1370, 2);
    EXPECT_NEAR(ex.lExtCounter2, 420, 2);
    EXPECT_EQ(ex.lExtCounter1Cps, 137);
}

TEST_F(Measure, TooMuchGainOverflowsTheAdc) {
    Ready(sim::ZefProfile(Edition::Tolv), 100, 10000);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(10000);
    McaStateZefEx ex{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    // The limit is a rate: overflows divided by the whole seconds reported with them.
    EXPECT_LT(double(ex.lAdcOverflows) / ex.nAdcOverflowTime, 10) << "Cs-137 and K-40 fit at coarse gain 10";

    Ready(sim::ZefProfile(Edition::Tolv), 100, 10000);
    // Five times the gain would put the Cs-137 peak near channel 7000, far outside the 4096
    // channels.
    ASSERT_EQ(QORN_SET_GAIN(50, 10000), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(10000);
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    EXPECT_GT(double(ex.lAdcOverflows) / ex.nAdcOverflowTime, 10);
}

TEST_F(Measure, TheOverflowRateOfAPartSecondIsThatOfTheWholeSecondsReported) {
    Ready(sim::ZefProfile(Edition::Tolv), 100, 10000);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(10000);
    McaStateZefEx ex{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    const double steadyRate = double(ex.lAdcOverflows) / ex.nAdcOverflowTime;

    Ready(sim::ZefProfile(Edition::Tolv), 100, 10000);
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    // 1.95 s reads as one second. If the overflows of all 1.95 s were reported with it, the rate
    // would come out almost twice the steady one.
    clock.Advance(1950); // a poll just before the second second is complete
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    EXPECT_EQ(ex.nAdcOverflowTime, 1);
    EXPECT_NEAR(double(ex.lAdcOverflows) / ex.nAdcOverflowTime, steadyRate, 2.5);
}

TEST_F(Measure, AModulatedSourceCarriesItsSwingAndRampIntoTheMcsSeries) {
    struct Case {
        sim::RateModulation modulation;
        double depth;  // expected share of the sine in the series
        double growth; // expected ratio of the last to the first 20 channels
    };
    // The middles of the first and last 20 channels lie 100 s apart, and the ramp is given per
    // minute: 0.1 yields 1 + 0.1 x 100 / 60 = 1.167, and -0.2 yields 0.667.
    for (const Case c : {Case{{20, 0.3, 0}, 0.3, 1.0}, Case{{0, 0, 0.1}, 0.0, 1 + 0.1 * 100.0 / 60},
                         Case{{0, 0, -0.2}, 0.0, 1 - 0.2 * 100.0 / 60}}) {
        sim::Profile p = sim::ZefProfile(Edition::Tolv);
        p.sources = {{sim::Source::Cs137, 1.0}};
        Ready(p, 120, 10000); // 120 channels of 1 s
        // Must follow Ready, which installs a fresh analyser and would drop an earlier setting.
        Analyser().SetRateModulation(c.modulation);
        // The input rate is not cut by dead time, which would flatten the swing at high rates.
        ASSERT_EQ(QORN_SET_MCS_INPUT_ICR(), reply::Done);
        ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
        clock.Advance(125000);
        const std::vector<uint32_t> mcs = Read(selector::Mcs, 120);
        double total = 0, sine = 0;
        for (size_t i = 0; i < mcs.size(); ++i) {
            total += mcs[i];
            // Multiplies the series by the expected sine at each channel's middle. Over 120
            // channels, six whole periods, the steady part cancels and a share d leaves d x total
            // / 2, so 2 x sine / total gives d back.
            sine += mcs[i] * std::sin(2 * M_PI * (double(i) + 0.5) / 20);
        }
        ASSERT_GT(total, 120 * 1000.0);
        // The sine over a whole channel is a little flatter than at its middle.
        if (c.depth > 0) {
            // The flattening factor is 0.996, so a depth of 0.3 is expected as 0.299.
            EXPECT_NEAR(2 * sine / total, c.depth * std::sin(M_PI / 20) / (M_PI / 20), 0.02);
        }
        // Twenty channels are one whole period, so the sine cancels out of both sums and only the
        // ramp shows in their ratio.
        const auto head = std::accumulate(mcs.begin(), mcs.begin() + 20, 0.0);
        const auto tail = std::accumulate(mcs.end() - 20, mcs.end(), 0.0);
        EXPECT_NEAR(tail / head, c.growth, 0.03);
    }
}

TEST_F(Measure, TheAdcAddsAZeroOffsetFixedByTheSerialNumberAndAQuadraticTerm) {
    // Two analysers alike but for their serial numbers: 7000 has the least offset (1.5 channels), 7006 the
    // most (4.5). A Cs-137 peak at two gains shows the offset, the gain and the non-linearity apart; a
    // germanium detector's narrow peak gives the centroid readout exact figures.
    struct Reading {
        double offset, atGain1, atGain2;
    };
    auto measure = [&](uint16_t serial) {
        sim::Profile p = sim::ZefProfile(Edition::Tolv);
        p.serialNumber = serial;
        p.detector = sim::DetectorType::HPGe;
        p.sources = {{sim::Source::Cs137, 3.0}};
        Ready(p, 10, 10000);
        EXPECT_EQ(QORN_SET_MODE_MCA(), reply::Done);
        EXPECT_EQ(QORN_SET_PRESET_REAL_TIME(300), reply::Done);
        Reading r{Analyser().Setup().adcZeroOffset, 0, 0};
        // Fine gain 10000 stands for 1.0 and 15000 for 1.5, so the peak is placed at 1400 and then
        // 2100 before offset and quadratic term.
        for (uint16_t fine : {10000, 15000}) {
            EXPECT_EQ(QORN_SET_GAIN(10, fine), reply::Done);
            EXPECT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
            // The preset of 300 s has run out by then, so the centroid is taken from a finished
            // spectrum.
            clock.Advance(310000);
            // Computed after the gain is set, because the setup it uses contains the gain; the
            // centroid window follows the peak.
            const double expected = sim::PeakChannel(Analyser().Setup(), kCs137);
            float centroid = 0;
            EXPECT_EQ(QORN_QUERY_CENTROID(int16_t(expected - 15), int16_t(expected + 15), centroid),
                      reply::Done);
            (fine == 10000 ? r.atGain1 : r.atGain2) = centroid;
        }
        return r;
    };
    // Measured from left to right, so the analyser still in use afterwards is the one with serial
    // number 7006.
    const Reading low = measure(7000), high = measure(7006);
    EXPECT_EQ(low.offset, 1.5);
    EXPECT_EQ(high.offset, 4.5);
    EXPECT_EQ(Analyser().Setup().adcNonLinearity, sim::kSimulatedAdcNonLinearity);
    // Cs-137 at gain 1.0 lies at 1400 + offset + 0.003 x 1400^2 / 4096 (1.44 channels of non-linearity).
    EXPECT_NEAR(high.atGain1 - low.atGain1, 3.0, 0.1) << "the offset does not scale with the gain";
    // An offset that scaled with the gain would differ by 4.5 channels here instead of 3.0.
    EXPECT_NEAR(high.atGain2 - low.atGain2, 3.0, 0.1);
    for (const Reading& r : {low, high}) {
        EXPECT_NEAR(r.atGain1, 1400 + r.offset + 0.003 * 1400 * 1400 / 4096, 0.1);
        EXPECT_NEAR(r.atGain2, 2100 + r.offset + 0.003 * 2100 * 2100 / 4096, 0.1);
        // Raising the gain by half would move the peak by half its place above the offset; the quadratic
        // term moves it 0.003 x (2100^2 - 1.5 x 1400^2) / 4096 = 1.08 channels further.
        const double linearStep = 0.5 * (r.atGain1 - r.offset);
        // For serial number 7000 the peaks lie at 1402.94 and 2104.73. Half of 1401.44 is 700.72,
        // and 701.79 - 700.72 leaves the 1.08 channels of the quadratic term, up to rounding.
        EXPECT_NEAR(r.atGain2 - r.atGain1 - linearStep, 0.003 * (2100.0 * 2100 - 1.5 * 1400 * 1400) / 4096,
                    0.15);
    }
}
