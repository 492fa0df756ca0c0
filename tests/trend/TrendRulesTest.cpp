// The trend analysis's rules without windows: the dialog's width bounds, the measured part of the series, the
// time per channel handed to the library, the counting-rate check, the texts of the evaluation window, and a
// library that never finishes.
#include "trend/TrendRules.h"

#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/SpectrumRecord.h"
#include "platform/devlink/McaRecords.h"
#include "tests/support/Fixtures.h"
#include "trend/TrendRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace trend;

// A series of `channels` channels with counts in `first` to `last` only.
std::vector<uint32_t> Counts(int channels, int first, int last) {
    std::vector<uint32_t> row(size_t(channels), 0);
    // With `first` and `last` both -1 the loop starts at 0 and ends at once, so the row stays all
    // zero. The tests use this for a series without counts.
    for (int i = std::max(first, 0); i <= last && i < channels; ++i)
        row[size_t(i)] = 7;
    return row;
}

TEST(TrendRules, WidthBoundsOfTheParametersDialog) {
    struct Lower {
        uint16_t timePerChannel;
        int32_t bound;
    };
    // The bounds fit 3000 divided by the time per channel, cut to a whole number and raised to at
    // least 200: 3000 / 7 = 428.57 gives 428, and 3000 / 30 = 100 becomes 200. A time of 0 must
    // give 200 too, not a division by zero.
    for (const Lower c :
         {Lower{1, 3000}, Lower{10, 300}, Lower{7, 428}, Lower{30, 200}, Lower{0, 200}, Lower{65535, 200}})
        EXPECT_EQ(LowerWidthBound(c.timePerChannel), c.bound) << c.timePerChannel;

    struct Upper {
        ParameterCaller caller;
        int first, last;
        int32_t bound;
    };
    // For the evaluation the bound is the measured part of the row, but at least 200: 100 to 250
    // are 151 channels and give 200, while 10 to 1009 are exactly 1000. The other caller gets the
    // full channel number, whatever the counts are.
    for (const Upper c : {Upper{ParameterCaller::Evaluation, 100, 250, 200},
                          Upper{ParameterCaller::Evaluation, 10, 1009, 1000},
                          Upper{ParameterCaller::Evaluation, -1, -1, 200}, // no counts at all
                          Upper{ParameterCaller::Other, 100, 250, 4096}}) {
        const auto row = Counts(4096, c.first, c.last);
        EXPECT_EQ(UpperWidthBound(c.caller, row, 4096), c.bound) << c.first << ".." << c.last;
    }

    // The arguments are the wanted width, the lower bound and the upper bound.
    EXPECT_EQ(WorkingWidth(4096, 300, 1024), 1024);
    EXPECT_EQ(WorkingWidth(100, 300, 1024), 300);
    EXPECT_EQ(WorkingWidth(500, 300, 1024), 500);
    // A time per channel of 1 with 1024 channels makes the bounds cross like this. The result must
    // be 3000, so the upper bound has to be applied before the lower one.
    EXPECT_EQ(WorkingWidth(500, 3000, 1024), 3000) << "where the bounds cross, the lower one wins";
    EXPECT_EQ(LimitPeriod(25), 30);
    EXPECT_EQ(LimitPeriod(20000), 1000);
}

TEST(TrendRules, MeasuredPartAndShortSeries) {
    const auto row = Counts(4096, 1000, 1099);
    // Both ends count: 1099 - 1000 + 1 = 100. A row without counts gives a negative span instead
    // of 0, so comparing it with a minimum length still finds it too short.
    EXPECT_EQ(SeriesSpan(row, 4096), 100);
    EXPECT_EQ(SeriesSpan(Counts(4096, -1, -1), 4096), -4095);
    // Counts from channel 1050 on are ignored, which leaves 1000 to 1049.
    EXPECT_EQ(SeriesSpan(row, 1050), 50) << "only the channels of the MCS setup count";

    // The time per channel is in units of 10 ms, so 10 means 0.1 s and the shortest period of 30 s
    // needs 300 channels. With 100, a channel lasts 1 s and 30 channels are enough for the 100
    // measured ones.
    EXPECT_TRUE(IsShortSeries(row, 4096, 10)) << "300 channels in 30 s, 100 measured";
    EXPECT_FALSE(IsShortSeries(row, 4096, 100)) << "30 channels in 30 s";
    EXPECT_TRUE(IsShortSeries(Counts(4096, -1, -1), 4096, 100));
    EXPECT_TRUE(IsShortSeries(row, 4096, 0)) << "no time per channel, nothing to evaluate";
}

TEST(TrendRules, TimePerChannelForTheAnalysis) {
    core::SpectrumRecord s;
    s.nMcaModel = devlink::model::Zef;
    s.tMcaState.nTimePerChannel = 77; // what a ZEF reports there does not count
    struct Case {
        uint32_t zefTime; // 100 µs
        uint16_t expected;
    };
    // The ZEF time is divided by 100 to get units of 10 ms, and halves go to the even neighbour:
    // 15050 is 150.5 and gives 150, 15150 is 151.5 and gives 152. 7000000 would be 70000, which
    // does not fit 16 bits and stops at 65535.
    for (const Case c :
         {Case{15000, 150}, Case{15050, 150}, Case{15150, 152}, Case{49, 0}, Case{7000000, 65535}}) {
        s.tMcaStateZef.lTimePerChannel = c.zefTime;
        EXPECT_EQ(TrendTimePerChannel(s), c.expected) << c.zefTime;
    }
    // The same record read as another model uses the 10 ms field, so the ZEF time left over from
    // the loop must have no effect.
    s.nMcaModel = devlink::model::Kib;
    EXPECT_EQ(TrendTimePerChannel(s), 77);
}

TEST(TrendRules, CountingRateAgainstTheMaximum) {
    // The arguments are counts in a channel, time per channel in 10 ms and the maximum in cps.
    // 5000 counts in 10 ms are 500000 cps, which still passes; one count more makes 500100.
    EXPECT_TRUE(IsRateWithinMaximum(5000, 1, 500000)) << "exactly 500000 cps";
    EXPECT_FALSE(IsRateWithinMaximum(5001, 1, 500000));
    EXPECT_TRUE(IsRateWithinMaximum(50000, 100, 50000));
    EXPECT_FALSE(IsRateWithinMaximum(50001, 100, 50000));
    EXPECT_TRUE(IsRateWithinMaximum(2000000000, 0, 1)) << "no time per channel, no rate";
}

TEST(TrendRules, TextsOfTheEvaluationWindow) {
    trend99::TrendParameters p;
    const QStringList lines =
        TrendResultLines(QStringLiteral("9.9"), QStringLiteral("No trend: Poisson scatter"), QString(), p);
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], "TREND99 - Version 9.9");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "Result:");
    EXPECT_EQ(lines[6], "  No trend: Poisson scatter");
    EXPECT_EQ(lines[7], "Errors:");
    EXPECT_EQ(lines[8], "  ") << "an empty error text leaves the two blanks";
    EXPECT_EQ(lines[9], "Parameters:");
    // Numbers are right-aligned in six places, so 50000 gets one extra blank and 4096 two. The
    // values come from a default-constructed parameter set, so changed defaults show up here.
    EXPECT_EQ(lines[10], "  Minimum counting rate =  50000 cps");
    EXPECT_EQ(lines[11], "  Maximum counting rate = 500000 cps");
    EXPECT_EQ(lines[12], "  Width of Interval     =   4096 ch");
    EXPECT_EQ(lines[13], "  Minimum period        =     30 sec");
    EXPECT_EQ(lines[14], "  Maximum period        =     40 sec");
    EXPECT_EQ(lines[15], "  Error probability     =  0.100 %");
    p.lMaxCountingRate = 1234567;
    EXPECT_EQ(TrendResultLines(QString(), QString(), QString(), p)[11],
              "  Maximum counting rate = 1234567 cps")
        << "a longer number shows whole";

    const QStringList shortSeries = ShortSeriesLines(QStringLiteral("9.9"));
    EXPECT_EQ(shortSeries.mid(4),
              (QStringList{"", "The number of measured channels is less than",
                           "the minimum interval necessary for TREND99!", "", "Cannot execute TREND99."}));
    EXPECT_EQ(shortSeries.mid(0, 4), TrendHeaderLines(QStringLiteral("9.9")));

    EXPECT_EQ(RunningText(7), "Running TREND99:   7 % done");
    EXPECT_EQ(RunningText(100), "Running TREND99: 100 % done");

    EXPECT_EQ(OptionOfErrorProbability(0.05f), 0) << "any other value shows the first option";
    EXPECT_EQ(OptionOfErrorProbability(0.01f), 1);
    EXPECT_EQ(OptionOfErrorProbability(0.1f), 2);
}

class TrendLibraryTest : public testing_support::VeltraTest {
protected:
    // The library is a shared table of functions that the tests overwrite. The copy in `saved` is
    // taken when the fixture is constructed, before a test body runs, and has to be put back so
    // that later tests do not inherit the replacements.
    void TearDown() override { Library() = saved; }
    TrendLibrary saved = Library();
};

TEST_F(TrendLibraryTest, ALibraryThatNeverFinishesIsGivenUpAfterAMinute) {
    // Progress stays at 42 for good, so only the time limit can end the run.
    Library().GetProgress = [] { return uint8_t(42); };
    std::vector<int> shown;
    const int64_t start = clock.NowMs();
    const TrendTexts texts = RunTrendLibrary(100, 100, [&](int p) { shown.push_back(p); });
    EXPECT_EQ(texts.errors, "TREND99 did not finish");
    EXPECT_EQ(texts.result, "Not evaluated");
    EXPECT_EQ(clock.NowMs() - start, kTrendPatienceMs);
    // Progress is shown once per poll, and a poll comes every 100 ms until the patience is used
    // up.
    EXPECT_EQ(shown.size(), size_t(kTrendPatienceMs / 100));
    EXPECT_EQ(shown.front(), 42);

    // Restoring the table brings back the normal progress, so this second run fails only through
    // the nonzero return of GetResult. It must end in the same error text.
    Library() = saved;
    Library().GetResult = [](char*, char*) { return int16_t(1); };
    EXPECT_EQ(RunTrendLibrary(100, 100, [](int) {}).errors, "TREND99 did not finish");
}

TEST_F(TrendLibraryTest, TheRunAfterAMeasurementKeepsTheTextsBeforeTheirFirstZero) {
    Library().GetResult = [](char* result, char* errors) {
        // The reader must stop at 100 characters by itself, because no terminator ends this text.
        std::memset(result, 'R', 100); // no zero at all: all 100 characters
        std::strcpy(errors, "E1");
        return int16_t(0);
    };
    // Eight bytes are the seven characters of the literal and its closing zero. What follows the
    // first zero must not reach the version text.
    Library().GetVersion = [](char* buffer) { std::memcpy(buffer, "v1\0junk", 8); };
    EXPECT_EQ(ReadTrendVersion(), "v1");
    RunTrendAnalysis();
    EXPECT_EQ(S().main.tSpectrum.sTrendResult, QString(100, QLatin1Char('R')));
    EXPECT_EQ(S().main.tSpectrum.sTrendErrors, "E1");
    EXPECT_EQ(clock.SleptMs(), 100 + 1000) << "one poll at 100 %, then the second before the result";
}

} // namespace
