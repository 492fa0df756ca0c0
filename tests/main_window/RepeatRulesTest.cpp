// The arithmetic of repeat series: the reads of a finished cycle, file and directory names, which cycles are
// saved, and the labels of a finished cycle.
#include "main_window/RepeatRules.h"
#include "core/SpectrumRecord.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

using namespace main_window;

namespace {

// The reads of one row: blocks of 32 from channel 0 while the block starts below `channels`.
void AddRow(std::vector<CycleRead>& reads, int channels, int16_t selector, int row) {
    // The bound tests where a block starts, so a channel count that is no multiple of 32 would
    // still get a block reaching past its end. The counts passed here divide evenly: 4096 channels
    // give 128 reads and 128 channels give 4.
    for (int f = 0; f < channels; f += 32)
        reads.push_back({f, selector, row});
}

} // namespace

// The plan is an ordered list: rejected amplitude, live amplitude, rejected MCS, live MCS. A row
// that the cycle lacks drops out and leaves the order of the others as it is.
TEST(RepeatRules, TheCycleReadTakesEveryRowWithTheSelectorsOfItsMode) {
    {
        SCOPED_TRACE("mode 1, rejected spectra, amplitude beside the MCS data");
        std::vector<CycleRead> expected;
        AddRow(expected, 4096, 15, core::row::RejectedMca);
        AddRow(expected, 4096, 7, core::row::Mca);
        AddRow(expected, 128, 11, core::row::RejectedMcs);
        // The live MCS row is spelled out because its final block differs: the read at channel 96
        // carries selector 2 where those at 0, 32 and 64 carry 3.
        expected.push_back({0, 3, core::row::Mcs});
        expected.push_back({32, 3, core::row::Mcs});
        expected.push_back({64, 3, core::row::Mcs});
        expected.push_back({96, 2, core::row::Mcs});
        // Comparing the whole vectors checks the order as well as the content of all 128 + 128 + 4
        // + 4 = 264 reads.
        EXPECT_EQ(PlanCycleRead(1, devlink::mcsinput::Window, true, 4096, 128), expected);
    }
    {
        SCOPED_TRACE("mode 4 takes the live amplitude rows");
        const auto reads = PlanCycleRead(4, devlink::mcsinput::Window, true, 64, 128);
        // 64 amplitude channels make 2 blocks a row and 128 MCS channels make 4, so index 0 is the
        // first block of the rejected amplitude row and index 2 the first of the live one. The
        // assertion ends the test before a shorter list could be indexed out of range.
        ASSERT_EQ(reads.size(), 2u + 2u + 4u + 4u);
        EXPECT_EQ(reads[0].selector, 9);
        EXPECT_EQ(reads[2].selector, 1);
    }
    {
        SCOPED_TRACE("an external TTL input records no amplitude spectrum; no rejected rows");
        const auto reads = PlanCycleRead(1, devlink::mcsinput::ExternalTtl, false, 4096, 128);
        // The 4096 amplitude channels are passed all the same; the four reads are 128 / 32 from
        // the MCS row alone.
        EXPECT_EQ(reads.size(), 4u);
    }
    // A block is 32 channels long, so when the count is no multiple of 32 the last block is moved
    // back to end on the last channel. With 1000 channels the 31 blocks starting at 0 to 960 cover
    // channels 0 to 991, and one more at 1000 - 32 = 968 reaches 999, which makes 32 reads.
    const struct {
        int channels;
        int lastFirst;
        std::size_t reads;
    } mcs[] = {
        {20, 0, 1},      // fewer than 32 channels: one read from channel 0, nothing below it
        {32, 0, 1},      //
        {1000, 968, 32}, // 0 .. 960 and the last block: channels 960 .. 967 are not skipped
        {16384, 16352, 512},
    };
    for (const auto& c : mcs) {
        SCOPED_TRACE(c.channels);
        // Without amplitude channels and rejected rows only the live MCS row is left, so back() is
        // the last block of that row.
        const auto reads = PlanCycleRead(1, devlink::mcsinput::ExternalTtl, false, 0, c.channels);
        ASSERT_EQ(reads.size(), c.reads);
        EXPECT_EQ(reads.back(), (CycleRead{c.lastFirst, 2, core::row::Mcs}));
        // The first channel that no read has reached yet. A read may start below it, as the one at
        // 968 does when 992 channels are covered, but one starting above it would leave a gap.
        int covered = 0;
        for (const CycleRead& r : reads) {
            EXPECT_GE(r.first, 0);
            EXPECT_LE(r.first, covered) << "no gap below " << r.first;
            covered = std::max(covered, r.first + 32);
        }
        // The reads may reach past the row: 20 channels end with 32 covered.
        EXPECT_GE(covered, c.channels);
    }
}

// The number is padded with zeros to six digits, so 999999 is the last one that fits and its
// successor is 0, not 1. The prefix may be empty, which leaves the bare number as the name.
TEST(RepeatRules, FileNumbersRunToSixDigitsAndStartAgainAtZero) {
    EXPECT_EQ(RepeatFileName(QStringLiteral("XYZ"), 17), "XYZ000017.spe");
    EXPECT_EQ(RepeatFilePath(QStringLiteral("/data/rep"), QString(), 999999), "/data/rep/999999.spe");
    EXPECT_EQ(NextRepeatFileNumber(0), 1);
    EXPECT_EQ(NextRepeatFileNumber(999998), 999999);
    EXPECT_EQ(NextRepeatFileNumber(999999), 0);
}

TEST(RepeatRules, AGeneratedDirectoryIsNamedBySerialNumberDateAndTime) {
    // 2026-03-02 08:15:40 as a date value.
    const double when = 46083.0 + (8 * 3600 + 15 * 60 + 40) / 86400.0;
    // The name is the serial number in four digits, then year, month, day, hour and minute in two
    // digits each: 3120, 260302, 0815. The 40 seconds are dropped, not rounded up to 0816. Serial
    // number 12 in the next check becomes 0012.
    EXPECT_EQ(NewRepeatDirectoryPath(QStringLiteral("/data/rep"), 3120, when), "/data/rep/31202603020815");
    EXPECT_EQ(NewRepeatDirectoryPath(QStringLiteral("/data/rep/"), 12, when), "/data/rep/00122603020815")
        << "no second separator";
    // Indexed by the automation value: 4 to 9 give 100 to 5000 files, while 0 to 3 and 10 give 0.
    const int32_t files[] = {0, 0, 0, 0, 100, 200, 500, 1000, 2000, 5000, 0};
    for (int16_t automation = 0; automation <= 10; ++automation)
        EXPECT_EQ(FilesPerRepeatDirectory(automation), files[automation]) << automation;
}

TEST(RepeatRules, EveryCycleIsSavedUnlessAnEndlessSeriesHasAThreshold) {
    // A sweep count of 0 stands for an endless series. The third and fifth rows differ only in the
    // countdown: 999 counts miss the threshold of 1000 in both, and the cycle is saved only where
    // the countdown has come down to 0. A countdown of 1 still counts as running, so in the last
    // two rows the counts decide.
    const struct {
        uint32_t minCounts;
        uint16_t sweeps;
        uint32_t highest;
        int16_t countdown;
        bool saved;
    } cases[] = {
        {0, 0, 0, 5, true},                      // no threshold
        {1000, 10, 0, 5, true},                  // a finite series
        {1000, 0, 999, 5, false},                // below the threshold, the countdown running
        {1000, 0, 1000, 5, true},                // the threshold reached
        {1000, 0, 999, 0, true},                 // the countdown out (one of nSaveAtLeastOneOf = 1)
        {3000000000u, 0, 4000000000u, 1, true},  // compared unsigned
        {4000000000u, 0, 3000000000u, 1, false}, //
    };
    for (const auto& c : cases)
        EXPECT_EQ(CycleIsSaved(c.minCounts, c.sweeps, c.highest, c.countdown), c.saved)
            << c.minCounts << " " << c.sweeps << " " << c.highest << " " << c.countdown;
}

TEST(RepeatRules, CycleLabelsComeFromTheCycleFigures) {
    // The elapsed time of a recent ZEF is computed from the sweep: 20 channels of 2500 times 100
    // µs are 5.000 s, even while the real time is still 0. Dead time is 250 ms of those 5 s, which
    // is 5.0 %; it falls back to 0.0 % when the real time or the time per channel is 0. Firmware
    // 0x1299 and the KIB show the real time in whole seconds and no dead time, and -1 is printed
    // as the unsigned 4294967295.
    const struct {
        const char* name;
        int16_t model;
        int16_t firmware;
        uint32_t time;
        int32_t real;
        int32_t dead;
        CycleLabelTexts texts;
    } cases[] = {
        {"recent ZEF",
         devlink::model::Zef,
         0x1300,
         2500,
         5,
         250,
         {true, "DT =", "5.0 %", "Elapsed RT[sec] = 5.000"}},
        {"no real time yet",
         devlink::model::Zef,
         0x2003,
         2500,
         0,
         250,
         {true, "DT =", "0.0 %", "Elapsed RT[sec] = 5.000"}},
        {"no time per channel",
         devlink::model::Zef,
         0x2003,
         0,
         5,
         250,
         {true, "DT =", "0.0 %", "Elapsed RT[sec] = 0.000"}},
        {"older ZEF", devlink::model::Zef, 0x1299, 2500, 5, 250, {false, "", "", "Elapsed RT[sec] = 5"}},
        {"KIB, unsigned",
         devlink::model::Kib,
         0x0107,
         100,
         -1,
         0,
         {false, "", "", "Elapsed RT[sec] = 4294967295"}},
    };
    for (const auto& c : cases) {
        devlink::McaState state{};
        state.nMcsChannels = 20;
        devlink::McaStateZef zef{};
        zef.nFirmwareVersion = c.firmware;
        zef.lTimePerChannel = c.time;
        devlink::McaSystemData system{};
        system.lCycleRealTime = c.real;
        system.lCycleDeadTime = c.dead;
        EXPECT_EQ(ComputeCycleLabels(c.model, state, zef, system), c.texts) << c.name;
    }
}

// After the analyser's repeat stopped, the sweep in its memory began one sweep length after the last finished
// one (rounded to whole seconds, halves to the even neighbour), unless it ran whole or none had finished.
TEST(RepeatRules, TheSweepInMemoryStartsOneSweepAfterTheLastFinishedOne) {
    // Worked through: 512 channels of 100 times 100 µs last 5.12 s, rounded to 5, so 1010 becomes
    // 1015; a KIB's 256 channels of 10 ms last 2.56 s, rounded to 3, so 1002 becomes 1005. A last
    // cycle stamped 990 lies before the series start of 1000 and is ignored, while one stamped
    // exactly 1000 belongs to the series. In the last row the cycle stamp is negative as a signed
    // number, so a signed comparison would take it for an earlier measurement's.
    const struct {
        const char* name;
        int16_t model;
        int16_t channels;
        uint32_t time; // a ZEF's 100 µs, a KIB's 10 ms
        int32_t series;
        int32_t lastFinished;
        int32_t channelsDone;
        int32_t start;
    } cases[] = {
        {"ZEF, 5.12 s sweeps, in the fourth", devlink::model::Zef, 512, 100, 1000, 1010, 33, 1015},
        {"in the second, the first began with the series", devlink::model::Zef, 512, 100, 1000, 1000, 0,
         1005},
        {"in the first: the analyser names no cycle", devlink::model::Zef, 512, 100, 1000, 0, 33, 1000},
        {"in the first: an earlier measurement's cycle", devlink::model::Zef, 512, 100, 1000, 990, 33, 1000},
        {"the last sweep ran whole", devlink::model::Zef, 512, 100, 1000, 1010, 512, 1010},
        {"KIB, 2.56 s sweeps", devlink::model::Kib, 256, 1, 1000, 1002, 100, 1005},
        {"2.5 s sweeps: a half goes to the even 2", devlink::model::Zef, 250, 100, 1000, 1002, 1, 1004},
        {"3.5 s sweeps: a half goes to the even 4", devlink::model::Zef, 350, 100, 1000, 1003, 1, 1007},
        {"hour-long sweeps", devlink::model::Zef, 3600, 10000, 1000, 8200, 5, 11800},
        {"no measurement started", devlink::model::Zef, 512, 100, 0, 1010, 33, 0},
        {"stamps past 2^31 count on unsigned", devlink::model::Zef, 512, 100, 2147483647,
         static_cast<int32_t>(2147483649u), 3, static_cast<int32_t>(2147483654u)},
    };
    for (const auto& c : cases) {
        devlink::McaState state{};
        state.nMcsChannels = c.channels;
        state.lStartTime = c.series;
        state.lCurrentChannel = c.channelsDone;
        devlink::McaStateZef zef{};
        devlink::McaSystemData system{};
        system.lCycleStartTime = c.lastFinished;
        // Each model keeps its time per channel in a field of its own. The other field stays 0, so
        // reading the wrong one would give a sweep of no length and a wrong start.
        if (c.model == devlink::model::Zef)
            zef.lTimePerChannel = c.time;
        else
            state.nTimePerChannel = static_cast<uint16_t>(c.time);
        EXPECT_EQ(StartOfSweepInMemory(c.model, state, zef, system), c.start) << c.name;
    }
}

// The analyser's sweep whose cycle was read, from its state after the read: a running analyser has begun the
// next one, a stopped one counts the sweep it ended with, whole (the series' last) or broken off. The sweep
// in the analyser's memory is that one, in the analyser's own 16 bits.
TEST(RepeatRules, TheSweepOfACycleReadIsTheOneBeforeTheAnalysersCurrentUnlessItEndedWhole) {
    constexpr int16_t kRunning = devlink::acqstate::Running;
    constexpr int16_t kStopped = 0;
    constexpr int16_t kPowerFailure = devlink::acqstate::PowerFailure;
    // While running or waiting for a trigger the sweep read is the current one less 1; the same
    // holds for a stop after 100 of 256 channels. Only a stop with all 256 done gives the current
    // sweep itself. The analyser counts in 16 bits, so the full number is the first one from the
    // expected sweep on that matches: with 65535 expected and 2 current, the 16-bit value 1 means
    // 65537.
    const struct {
        const char* name;
        int32_t expected; // the first sweep not read before
        int16_t current;  // the analyser's current sweep
        int16_t acquisition;
        int32_t channelsDone; // of 256
        int32_t read;
    } cases[] = {
        {"in time: the analyser runs the next sweep", 3, 4, kRunning, 10, 3},
        {"late by one sweep: it runs the one after the next", 3, 5, kRunning, 10, 4},
        {"late by three sweeps", 3, 7, kRunning, 200, 6},
        {"waiting for the trigger of the next sweep", 3, 4, devlink::acqstate::WaitingForTrigger, 0, 3},
        {"the series' last sweep, in time", 5, 5, kStopped, 256, 5},
        {"the series' last sweep, one lost before it", 4, 5, kStopped, 256, 5},
        {"stopped at the analyser in the next sweep", 3, 4, kStopped, 100, 3},
        {"a power failure in the next sweep but one", 3, 5, kPowerFailure, 100, 4},
        {"the endless series' count wraps", 65536, 1, kRunning, 10, 65536},
        {"late across the wrap", 65535, 2, kRunning, 10, 65537},
    };
    for (const auto& c : cases) {
        devlink::McaState state{};
        state.nMcsChannels = 256;
        state.nCurrentSweep = c.current;
        state.nAcquisitionState = c.acquisition;
        state.lCurrentChannel = c.channelsDone;
        EXPECT_EQ(SweepOfCycleRead(c.expected, state), c.read) << c.name;
        // The cast keeps the low 16 bits, so 65536 is expected as 0 and 65537 as 1.
        EXPECT_EQ(SweepInCycleMemory(state), static_cast<uint16_t>(c.read)) << c.name << ": in 16 bits";
    }
}

// The sweeps a series lost, as its end names them: touching runs joined into one, up to ten runs named and
// the rest counted.
TEST(RepeatRules, TheSweepsNotReadAreNamedAsRunsUpToTenAndThenCounted) {
    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    // Runs of one and two sweeps in turn, 2, 5 to 6, 8, 11 to 12 and so on up to 35 to 36, with a
    // gap after each so that none of them join.
    Runs twelve;
    for (int32_t i = 0; i < 12; ++i)
        twelve.push_back({2 + 3 * i, 2 + 3 * i + (i % 2)});
    // The eleventh run is sweep 32 alone, and the last one is moved to 33 to 36 to touch it.
    // Joining must go on past the ten runs that are named, or the text would end in "2 more"
    // instead of "1 more".
    Runs eleventhJoinsTwelfth = twelve;
    eleventhJoinsTwelfth.back() = {twelve[10].second + 1, twelve[10].second + 4};
    const struct {
        const char* name;
        Runs added;
        const char* text;
        bool oneSweep;
    } cases[] = {
        {"one sweep", {{5, 5}}, "sweep 5", true},
        {"one run", {{2, 8}}, "sweeps 2 to 8", false},
        {"two runs", {{2, 8}, {10, 11}}, "sweeps 2 to 8 and 10 to 11", false},
        {"two single sweeps", {{2, 2}, {5, 5}}, "sweeps 2 and 5", false},
        {"runs and single sweeps", {{2, 2}, {4, 6}, {9, 9}}, "sweeps 2, 4 to 6 and 9", false},
        {"a run that touches the one before", {{2, 4}, {5, 5}}, "sweeps 2 to 5", false},
        {"touching runs between others",
         {{2, 2}, {4, 6}, {7, 8}, {9, 9}, {12, 12}},
         "sweeps 2, 4 to 9 and 12",
         false},
        {"ten runs", Runs(twelve.begin(), twelve.begin() + 10),
         "sweeps 2, 5 to 6, 8, 11 to 12, 14, 17 to 18, 20, 23 to 24, 26 and 29 to 30", false},
        {"eleven runs", Runs(twelve.begin(), twelve.begin() + 11),
         "sweeps 2, 5 to 6, 8, 11 to 12, 14, 17 to 18, 20, 23 to 24, 26, 29 to 30 and 1 more", false},
        {"twelve runs", twelve,
         "sweeps 2, 5 to 6, 8, 11 to 12, 14, 17 to 18, 20, 23 to 24, 26, 29 to 30 and 2 more", false},
        {"the twelfth run touches the eleventh", eleventhJoinsTwelfth,
         "sweeps 2, 5 to 6, 8, 11 to 12, 14, 17 to 18, 20, 23 to 24, 26, 29 to 30 and 1 more", false},
        {"the largest sweeps",
         {{2147483640, 2147483645}, {2147483647, 2147483647}},
         "sweeps 2147483640 to 2147483645 and 2147483647",
         false},
        {"up to the largest sweep, joined",
         {{2147483640, 2147483645}, {2147483646, 2147483647}},
         "sweeps 2147483640 to 2147483647",
         false},
    };
    for (const auto& c : cases) {
        // The runs are added in ascending order, as each case lists them.
        SweepRuns runs;
        for (const auto& [first, last] : c.added)
            runs.Add(first, last);
        EXPECT_EQ(runs.Text(), QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(runs.OneSweep(), c.oneSweep) << c.name;
    }
}
