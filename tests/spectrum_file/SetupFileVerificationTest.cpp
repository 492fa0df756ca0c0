// The checks a read file must pass before anything of it comes into force, with no analyser connected: each
// refusal with its text and help topic, the question about missing blocks, the remarks confirmation, and the
// pure rules the checks and windows share.
#include "core/ProgramState.h"
#include "tests/spectrum_file/SetupFileSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// Fixture for the tests that read a whole file. Each one edits a copy of the consistent ZEF file,
// sets up the live records where the case needs it, queues the message boxes it expects and calls
// Read; the result then shows in the boxes, the window counters and the live spectrum record. The
// parameterised classes below derive from it, while the pure rules at the end are plain tests
// without it.
class SetupFileCheck : public testing_support::VeltraTest {
protected:
    // Its destructor takes the continuation out of the reader again, so the installation made in
    // the constructor ends with the test.
    RecordingWindows windows;

    // All four read options start switched on, so a test about a partial read switches off just
    // the one it is about. The windows confirm by default; a test that wants a refusal there has
    // to say so.
    SetupFileCheck() {
        auto& core = S().core;
        core.bReadData = core.bReadRois = core.bReadEnergyCalibration = core.bReadSetup = true;
        windows.Install();
    }
    // Goes through a real file on disk, written under the default name. With applySetup false the
    // file is opened as a spectrum, with true it is read as a setup file, which adds the demand
    // for an application tag.
    bool Read(const BlockFile& file, bool applySetup = false) {
        return ReadSpectrumFile(WriteTestFile(file), applySetup);
    }
};

// One refusal case: how the good file is spoilt, and the box that must follow. The last two
// members have defaults, so a row that needs neither can stop after the help topic.
struct Refusal {
    const char* name;
    std::function<void(BlockFile&)> edit;
    const char* text; // a part of the box's text
    int help;
    // Set for the tag cases, because a missing or foreign application tag refuses a setup file but
    // not an opened spectrum.
    bool applySetup = false;
    // Changes the program state before the read, for refusals that depend on more than the file.
    // It may be empty, so the test checks it before the call.
    std::function<void(core::ProgramState&)> state = nullptr;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class Refusals : public SetupFileCheck, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, EndTheReadWithTheirBoxAndTakeNothing) {
    const Refusal& r = GetParam();
    // Runs before the copy below is taken, so whatever it changes counts as the starting point and
    // not as something the file brought in.
    if (r.state)
        r.state(S());
    // A copy by value: with a reference the comparisons at the end would hold the record against
    // itself and could not fail.
    const core::SpectrumRecord before = S().main.tSpectrum;
    BlockFile file = ConsistentZefFile();
    r.edit(file);
    // Queued before the read because the box comes up, and is answered, inside Read.
    seams.ExpectMessage(QString::fromUtf8(r.text));
    EXPECT_FALSE(Read(file, r.applySetup));
    // An assertion and not an expectation, since front() on an empty list would be undefined.
    // Exactly one box also means that the first refusal ends the checks.
    ASSERT_EQ(seams.messages.size(), 1u);
    const core::Message& box = seams.messages.front();
    EXPECT_EQ(box.helpContext, r.help);
    EXPECT_TRUE(box.helpButton);
    EXPECT_EQ(box.icon, core::Icon::Exclamation);
    EXPECT_EQ(box.buttons, core::Buttons::Ok);
    // The remarks window sounds as well, as the count of three in
    // MissingBlocksAskAndKeepTheCurrentValues shows, so a single sound means that the read ended
    // before that window.
    EXPECT_EQ(seams.WarningSounds(), 1);
    // Nothing of the file came into force.
    EXPECT_FALSE(S().spectrumFile.bFileIdentityInForce);
    // The counts, the high voltage and the ROI counts stand for the three parts a read can
    // replace: data, setup and ROIs.
    EXPECT_EQ(S().main.tSpectrum.lData, before.lData);
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nHighVoltage, before.tMcaState.nHighVoltage);
    EXPECT_EQ(S().main.tSpectrum.nRoiCount, before.nRoiCount);
}

// The file edited here has 512 MCS channels and 128 amplitude channels, counted from 0. The length
// and ROI cases therefore use 512 and 128, the first channels outside: DataLines(0, 512) gives 513
// counts, one too many.
const Refusal kRefusals[] = {
    {"NoApplicationTag", [](BlockFile& f) { f.Remove("$APPLICATION_ID:").Remove("$MCA_KIB_ID:"); },
     "No MCS or Veltra setup file!\r\rCannot apply this file.", 10101, true},
    {"ForeignApplicationTag",
     [](BlockFile& f) {
         // Both blocks need a foreign text, since a valid tag in $MCA_KIB_ID alone is enough for a
         // setup file to be accepted.
         f.Set("$APPLICATION_ID:", {"OTHR (Another program) Version 1.0"});
         f.Set("$MCA_KIB_ID:", {"AP# OTHR"});
     },
     "No MCS or Veltra setup file!", 10101, true},
    {"ModeMca", [](BlockFile& f) { f.Set("$MODE:", {"MCA"}); },
     "The Qorn mode according to $MODE is not  \"MCS\".\r\rCannot apply this file.", 10102},
    {"ModeOtherText", [](BlockFile& f) { f.Set("$MODE:", {"PHA"}); }, "is not  \"MCS\".", 10102},
    {"FaultyOnly", [](BlockFile& f) { f.Set("$PZC_VALUE:", {"abc"}); },
     "The following blocks contain syntax errors\r\nor values are out of range:\r\n\n$PZC_VALUE\r\n\rCannot "
     "apply",
     10103},
    {"MissingAndFaulty", [](BlockFile& f) { f.Remove("$FAST_DISCR:").Set("$PZC_VALUE:", {"abc"}); },
     "The following blocks are missing:\r\n\n$FAST_DISCR\r\n\nThe following blocks contain syntax errors",
     10104},
    {"McsDataWithoutAmplitudeSpectrum",
     [](BlockFile& f) { f.Remove("$MCS_AMP_DATA:").Remove("$MCS_AMP_DATA_REJECTED:"); },
     "The following blocks are missing:\r\n\n$MCS_AMP_DATA\r\n$MCS_AMP_DATA_REJECTED\r\n\rCannot apply this "
     "file.",
     10105},
    {"TrendOnWithoutItsBlock", [](BlockFile& f) { f.Remove("$TREND99:"); }, "$TREND99\r\n\rCannot apply",
     10105},
    {"AmplitudeSpectrumWithTtlInput", [](BlockFile& f) { f.Set("$MCS_INPUT:", {"extern TTL"}); },
     "An amplitude spectrum exists\ralthough the MCS input type is \"extern TTL\".\r\rCannot apply this "
     "file.",
     10107},
    {"McsSpectrumLongerThanItsSetup", [](BlockFile& f) { f.Set("$DATA:", DataLines(0, 512)); },
     "The spectrum length according to $DATA\rconflicts with the setup.\r\rCannot apply this file.", 10108},
    {"RejectedMcsLongerThanItsSetup", [](BlockFile& f) { f.Set("$DATA_REJECTED:", DataLines(0, 512)); },
     "The spectrum length according to $DATA_REJECTED\r", 10123},
    {"AmplitudeSpectrumLongerThanItsSetup", [](BlockFile& f) { f.Set("$MCS_AMP_DATA:", DataLines(0, 128)); },
     "The spectrum length according to $MCS_AMP_DATA\rconflicts with the setup.", 10109},
    {"RejectedAmplitudeLongerThanItsSetup",
     [](BlockFile& f) { f.Set("$MCS_AMP_DATA_REJECTED:", DataLines(0, 128)); },
     "The spectrum length according to $MCS_AMP_DATA_REJECTED\r", 10124},
    {"AdditionalTraceLongerThanTheSetup",
     [](BlockFile& f) {
         // The first line of $MCS_ADD_DATA is the label of the trace; the channel range and the
         // counts follow it.
         std::vector<std::string> lines{"neutrons"};
         for (const std::string& line : DataLines(0, 512))
             lines.push_back(line);
         f.Set("$MCS_ADD_DATA:", lines);
     },
     "The spectrum length according to $MCS_ADD_DATA\r", 10119},
    {"TimeNotAMultipleOfTheDetectorsDwellTime", [](BlockFile& f) { f.Set("$MCS_TIME:", {"1500.0"}); },
     "The time per channel conflicts with the minimum\rdwell time of the additional device.\r\rCannot apply "
     "this "
     "file.",
     10120, false,
     [](core::ProgramState& s) {
         // The factor counts in the 100 us units of lTimePerChannel, so 10000 is a dwell time of 1
         // s. The file's 1500 ms are 15000 units, which leaves a remainder of 5000; its usual 1000
         // ms would divide evenly.
         s.core.bAdditionalDeviceConnected = true;
         s.core.lDwellTimeFactor = 10000;
     }},
    {"StabilisationRoiBeyondTheSpectrum",
     [](BlockFile& f) {
         // The ROI ends on channel 128 while the last amplitude channel is 127.
         f.Set("$STAB:", {" on", "40", "128", "64"});
     },
     "File block $STAB conflicts with the setup.\r\rCannot apply this file.", 10123},
    {"StabilisationOnWithTtlInput",
     [](BlockFile& f) {
         // The amplitude spectra have to go, or the read would end with the refusal for an
         // amplitude spectrum with TTL input (10107). The amplitude ROIs go too, as they can draw
         // a warning box of their own. That leaves $STAB as the one block in conflict with the
         // input type.
         f.Set("$MCS_INPUT:", {"extern TTL"})
             .Remove("$MCS_AMP_DATA:")
             .Remove("$MCS_AMP_DATA_REJECTED:")
             .Remove("$MCS_AMP_ROI:");
     },
     "File block $STAB conflicts with the setup.", 10123},
    {"McsRoiEndingOnTheChannelCount",
     [](BlockFile& f) {
         // The first line is the number of ROIs, then comes one begin and end a line. An end of
         // 511 is still accepted, see TheLastChannelOfTheSetupIsInside.
         f.Set("$ROI:", {"1", "  10   512"});
     },
     "One or more ROIs are out of the MCS spectrum.\r\rCannot apply this file.", 10112},
    {"AmplitudeRoiEndingOnTheChannelCount",
     [](BlockFile& f) {
         f.Set("$MCS_AMP_ROI:", {"1", "  10   128"});
     },
     "One or more ROIs are out of the MCA spectrum.", 10112},
    {"ThreePointCalibrationBeyondTheSpectrum",
     [](BlockFile& f) {
         // Without the fit and the two-point block, $ENER_DATA_X is the calibration left to check.
         // Its third point lies at 128.0, beyond the last channel 127.
         f.Remove("$ENER_FIT:").Remove("$ENER_DATA:");
         f.Set("$ENER_DATA_X:", {"3", "10.5 32.1", "50.0 661.657", "128.0 1332.5"});
     },
     "The energy calibration according to $ENER_DATA_X\rconflicts with the setup.\r\rCannot apply this file",
     10113},
    {"TwoPointCalibrationBeyondTheSpectrum",
     [](BlockFile& f) {
         // Calibration points may lie between channels, and half a channel past the last one,
         // 127.5 against 127, is already refused.
         f.Set("$ENER_DATA:", {"2", "10.5 32.1", "127.5 661.657"});
     },
     "The energy calibration according to $ENER_DATA\r", 10113},
};

// The case name becomes part of the test name, so the names in the table must be unique and made
// of letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(SetupFile, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// TREND99 parameters that do not fit the file's MCS setup, or the analyser's when the setup is not read: the
// file opens, and its parameters come into force as they stand.
struct TrendSet {
    const char* name;
    // In order: lowest and highest counting rate, interval width in channels, shortest and longest
    // period in seconds, error probability.
    std::vector<std::string> trend; // the six values of $TREND99
    const char* mcsChannels;
    const char* msPerChannel; // nullptr: the file carries no $MCS_TIME
    // When false, the channels and the time per channel come from the live records and not from
    // the file.
    bool readSetup = true;
};

void PrintTo(const TrendSet& c, std::ostream* os) {
    *os << c.name;
}

class TrendSetsThatMissTheSetup : public SetupFileCheck, public ::testing::WithParamInterface<TrendSet> {};

TEST_P(TrendSetsThatMissTheSetup, OpenWithTheirParameters) {
    const TrendSet& c = GetParam();
    // Overrides the fixture's default, so it has to stand before the read.
    S().core.bReadSetup = c.readSetup;
    if (!c.readSetup) {
        auto& live = S().main.tSpectrum;
        live.tMcaState.nMcsInputType = 2; // an input that gives the file's amplitude spectrum
        // Both records of the time per channel are zeroed, the ZEF's in 100 us units and the other
        // in 10-ms units, so that neither gives the interval a length.
        live.tMcaStateZef.lTimePerChannel = 0;
        live.tMcaState.nTimePerChannel = 0;
    }
    BlockFile file = ConsistentZefFile();
    file.Set("$TREND99:", c.trend).Set("$MCS_CHANNELS:", {c.mcsChannels});
    // The base file has a $MCS_TIME of its own, so a row without a time must remove the block;
    // merely leaving it unset would keep 1000 ms.
    if (c.msPerChannel)
        file.Set("$MCS_TIME:", {c.msPerChannel});
    else
        file.Remove("$MCS_TIME:");
    EXPECT_TRUE(Read(file));
    const trend99::TrendParameters& t = S().main.tSpectrum.Trend99;
    // The five whole numbers are compared as text in one go, so a failure prints the full set. The
    // error probability is checked separately as a number, because std::to_string would turn 0.010
    // into "0.010000".
    EXPECT_EQ((std::vector<std::string>{std::to_string(t.lMinCountingRate),
                                        std::to_string(t.lMaxCountingRate), std::to_string(t.nIntervalWidth),
                                        std::to_string(t.nMinPeriod), std::to_string(t.nMaxPeriod)}),
              std::vector<std::string>(c.trend.begin(), c.trend.begin() + 5));
    EXPECT_FLOAT_EQ(t.fErrorProbability, std::stof(c.trend[5]));
    EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
}

// An interval lasts its width times the time per channel. In the second row 300 x 1 s = 300 s
// stays short of the period of 400 s, and 2999 x 10 ms = 29.99 s just misses 30 s. None of these
// rows may end in a refusal.
const TrendSet kTrendSets[] = {
    {"IntervalWiderThanTheSpectrum", {"1000", "20000", "600", "30", "60", "0.010"}, "512", "1000.0"},
    {"IntervalShorterThanItsPeriod", {"1000", "20000", "300", "30", "400", "0.010"}, "512", "1000.0"},
    // 3000 x 10 ms = 30 s, below the maximum period of 40 s.
    {"ThirtySecondsBelowAPeriodOfForty", {"50000", "500000", "3000", "30", "40", "0.100"}, "4096", "10.0"},
    {"ThirtySecondsAtAPeriodOfThirty", {"50000", "500000", "3000", "30", "30", "0.100"}, "4096", "10.0"},
    {"ShorterThanThirtySeconds", {"50000", "500000", "2999", "30", "30", "0.100"}, "4096", "10.0"},
    {"WiderThanTheMcsChannels", {"50000", "500000", "5000", "30", "30", "0.100"}, "4096", "10.0"},
    {"OffATenMillisecondStep", {"50000", "500000", "3000", "30", "30", "0.100"}, "4096", "15.0"},
    // 300 channels of 0.1 s: the dialog's lower bound with the default band, 30 s below 40 s.
    {"LowerBoundWithTheDefaultBand", {"50000", "500000", "300", "30", "40", "0.100"}, "1024", "100.0"},
    {"WidestOfEightThousandChannels", {"50000", "500000", "8192", "30", "40", "0.100"}, "8192", "10.0"},
    {"WidestOfSixteenThousandChannels", {"50000", "500000", "16384", "30", "1000", "0.001"}, "16384", "10.0"},
    // Without Read setup the analyser's own setup stands, here one with no time per channel at all.
    {"NoTimePerChannelWithoutReadSetup",
     {"1000", "20000", "300", "30", "60", "0.010"},
     "512",
     nullptr,
     false},
};

INSTANTIATE_TEST_SUITE_P(SetupFile, TrendSetsThatMissTheSetup, ::testing::ValuesIn(kTrendSets),
                         [](const auto& test) { return std::string(test.param.name); });

// The refusal table compares only a part of the text, so it cannot see how the box ends; this test
// pins the ending.
TEST_F(SetupFileCheck, TheFullStopIsMissingOnlyFromTheCalibrationRefusal) {
    BlockFile file = ConsistentZefFile();
    // Channel 200.0 lies beyond the last amplitude channel, 127.
    file.Set("$ENER_DATA:", {"2", "10.5 32.1", "200.0 661.657"});
    seams.ExpectMessage(QStringLiteral("$ENER_DATA"));
    EXPECT_FALSE(Read(file));
    EXPECT_TRUE(seams.messages.front().text.endsWith(QLatin1String("\rCannot apply this file")));
}

TEST_F(SetupFileCheck, ASetupFileNeedsItsTagButAnOpenedSpectrumDoesNot) {
    BlockFile file = ConsistentZefFile();
    file.Remove("$APPLICATION_ID:").Set("$MCA_KIB_ID:", {"AP# MCS Version 4.2"});
    EXPECT_TRUE(Read(file, true)) << "the older MCS tag is accepted";

    // The edits add up: $APPLICATION_ID is already gone, so no tag block is left. Read as a setup
    // file this would end with topic 10101.
    file.Remove("$MCA_KIB_ID:");
    // Opened, the file misses only its identity block: the question, and Yes takes it.
    seams.ExpectMessage(
        QStringLiteral("$MCA_KIB_ID\r\n\rSome information is missing, but file can be applied."
                       "\r\rApply file and keep current blocks for missing blocks?"),
        core::Answer::Yes);
    EXPECT_TRUE(Read(file, false));
    EXPECT_EQ(seams.messages.back().helpContext, 10106);
    EXPECT_EQ(seams.messages.back().buttons, core::Buttons::YesNo);
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Information);
}

TEST_F(SetupFileCheck, MissingBlocksAskAndKeepTheCurrentValues) {
    BlockFile file = ConsistentZefFile();
    // With TTL input the amplitude spectra are not demanded. They and the stabilisation are taken
    // out below, since either would refuse the read outright before the question about the missing
    // blocks could be answered.
    file.Remove("$PZC_VALUE:").Remove("$DATA:").Set("$MCS_INPUT:", {"extern TTL"});
    file.Remove("$MCS_AMP_DATA:")
        .Remove("$MCS_AMP_DATA_REJECTED:")
        .Remove("$MCS_AMP_ROI:")
        .Set("$STAB:", {"off", "40", "90", "64"});
    auto& live = S().main.tSpectrum;
    // Differs from the 1600 the file normally carries, so the check after Yes can tell a kept
    // value from one read.
    live.tMcaState.nPzcValue = 1234;
    live.lData[core::row::Mcs][3] = 99;

    // The same file is read twice, first with No and then with Yes. The marked count in channel 3
    // must survive the first read and be gone after the second.
    seams.ExpectMessage(QStringLiteral("$PZC_VALUE"), core::Answer::No);
    EXPECT_FALSE(Read(file));
    EXPECT_EQ(live.lData[core::row::Mcs][3], 99u) << "No takes nothing";

    seams.ExpectMessage(QStringLiteral("$PZC_VALUE"), core::Answer::Yes);
    EXPECT_TRUE(Read(file));
    EXPECT_EQ(live.tMcaState.nPzcValue, 1234) << "the missing block keeps the present value";
    EXPECT_EQ(live.tMcaState.nFastDiscriminator, 800) << "a present block is applied";
    // The rows are cleared even though $DATA was missing.
    EXPECT_EQ(live.lData[core::row::Mcs][3], 0u);
    // The first read sounds once, for its question, and ends at No. The second sounds for its
    // question and again for the remarks.
    EXPECT_EQ(seams.WarningSounds(), 3) << "each question and the one remarks window after the sound";
}

TEST_F(SetupFileCheck, SurplusAmplitudeRoisWithTtlInputAreIgnored) {
    BlockFile file = ConsistentZefFile();
    file.Set("$MCS_INPUT:", {"extern TTL"})
        .Remove("$MCS_AMP_DATA:")
        .Remove("$MCS_AMP_DATA_REJECTED:")
        .Set("$STAB:", {"off", "40", "90", "64"});
    // One ROI stays behind without an amplitude spectrum. This draws a warning, unlike surplus
    // spectrum data, which ends the read.
    file.Set("$MCS_AMP_ROI:", {"1", "  10    20"});
    auto& live = S().main.tSpectrum;
    // A ROI is in force beforehand, so the count of 0 afterwards shows that the table was replaced
    // and not just left empty.
    live.Roi[core::view::Mca][0] = {100, 110};
    live.nRoiCount[core::view::Mca] = 1;
    seams.ExpectMessage(
        QStringLiteral("ROIs for an amplitude spectrum exists\ralthough the MCS input type is "
                       "\"extern TTL\".\r\rSurplus ROIs are ignored."));
    EXPECT_TRUE(Read(file));
    EXPECT_EQ(seams.messages.front().helpContext, 10110);
    EXPECT_EQ(live.nRoiCount[core::view::Mca], 0) << "the table takes the count the warning set";
    EXPECT_EQ(live.nRoiCount[core::view::Mcs], 2);
}

TEST_F(SetupFileCheck, ClosingTheRemarksWithoutContinueEndsTheRead) {
    // The file passes the checks, and the read then ends in its remarks window. No message box
    // follows, in contrast to the refusals.
    windows.confirmRemarks = false;
    EXPECT_FALSE(Read(ConsistentZefFile()));
    EXPECT_EQ(windows.remarksShown, 1);
    EXPECT_TRUE(windows.remarkPart1.startsWith(QStringLiteral("Drum 17, north store")));
    EXPECT_FALSE(S().spectrumFile.bFileIdentityInForce);
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(SetupFileCheck, RemarksAreConfirmedOnlyWhenDataIsRead) {
    // The remarks describe the data, so a read without data asks nothing and still succeeds.
    S().core.bReadData = false;
    EXPECT_TRUE(Read(ConsistentZefFile()));
    EXPECT_EQ(windows.remarksShown, 0);
}

TEST_F(SetupFileCheck, OpeningWithoutReadSetupUsesTheAnalysersChannels) {
    // The file's own setup would refuse its $DATA (64 channels); without Read setup the analyser's 4096 hold.
    S().core.bReadSetup = false;
    // The analyser's setup has to suit the file's data: 10000 units of 100 us are the file's own 1
    // s per channel, and input type 2 goes with its amplitude spectrum.
    S().main.tSpectrum.tMcaStateZef.lTimePerChannel = 10000;
    S().main.tSpectrum.tMcaState.nMcsInputType = 2;
    BlockFile file = ConsistentZefFile();
    // Each of these edits conflicts with a rule that applies when the setup is read: too few
    // channels, a mode other than MCS, and a stabilisation ROI far beyond the spectrum.
    file.Set("$MCS_CHANNELS:", {"64"}).Set("$MODE:", {"MCA"}).Set("$STAB:", {" on", "40", "9000", "64"});
    EXPECT_TRUE(Read(file));
    // The live channel count stays in force; the file's 64 is not taken over.
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nMcsChannels, 4096);
    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mcs][1], 42u);
}

// The counterpart of the refusals with 512: the highest valid channel is the count less one.
TEST_F(SetupFileCheck, TheLastChannelOfTheSetupIsInside) {
    BlockFile file = ConsistentZefFile();
    file.Set("$ROI:", {"1", "  10   511"}).Set("$DATA:", DataLines(0, 511));
    EXPECT_TRUE(Read(file)) << "DATA ends on channel 511 of 512, the ROI too";
    EXPECT_EQ(S().main.tSpectrum.Roi[core::view::Mcs][0], (core::RoiLimits{10, 511}));
    // 7 is the count DataLines writes by default.
    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mcs][511], 7u);
}

// Pure rules.

TEST(ShapingTimeChoice, OfferedTimesAndPreselection) {
    // Times are in 0.1 us, so 24 means 2.4 us. The inputs are the two bytes of the system data and
    // the file's time; the results are the two times offered and the index of the one preselected,
    // 0 for the shorter and 1 for the longer.
    struct Case {
        uint8_t low, high;
        int file;
        int lo, hi, preselected;
    } cases[] = {
        {10, 20, 15, 10, 20, 0}, // a tie takes the first
        {10, 20, 16, 10, 20, 1},  {10, 20, 14, 10, 20, 0}, {10, 20, 5, 10, 20, 0},
        {10, 20, 25, 10, 20, 1},  {10, 4, 12, 10, 260, 0}, // the high byte wrapped: 4 + 256 = 26.0 us
        {10, 4, 200, 10, 260, 1},
    };
    for (const Case& c : cases) {
        const OfferedShapingTimes offered = ShapingTimesOffered(c.low, c.high);
        EXPECT_EQ(offered.lo, c.lo);
        EXPECT_EQ(offered.hi, c.hi);
        // The nearer time wins: for 16 the distances to 10 and 20 are 6 and 4, giving 1. With the
        // wrapped byte, 200 is 190 away from 10 but only 60 from 260, so again 1.
        EXPECT_EQ(PreselectedShapingTime(c.file, offered), c.preselected) << c.file;
    }
}

TEST(ZefEditions, EditionOneSplitsAtSerial2910) {
    // Serial 2910 itself still belongs to the lower side of the split; the other name begins at
    // 2911.
    EXPECT_EQ(EditionOf(1, 2911), ZefEdition::Tolv);
    EXPECT_EQ(EditionOf(1, 2910), ZefEdition::Sorn);
    // Edition 0 yields no name even with a serial above the split.
    EXPECT_EQ(EditionOf(0, 5000), ZefEdition::None);
    EXPECT_EQ(EditionOf(2, 1), ZefEdition::Ristel);
    EXPECT_EQ(EditionOf(3, 1), ZefEdition::Dalv);
    EXPECT_EQ(EditionOf(4, 1), ZefEdition::Fesk);
    EXPECT_EQ(EditionName(ZefEdition::Sorn), QStringLiteral("Sorn"));
}

TEST(RepeatTiming, SweepTimesFromTheMcsSetup) {
    // 1024 channels of 100 ms: a sweep of 102400 ms.
    RepeatTiming t = RepeatTimingFor(1024, 1000, 38400);
    // Times per channel come in 100 us units, so 1024 x 1000 / 10 gives the 102400 ms. The watch
    // time keeps 2500 ms clear of the sweep's end.
    EXPECT_EQ(t.lSweepWatchTime, 102400 - 2500);
    EXPECT_EQ(t.lSweepWaitTime, 102400 - 53);
    EXPECT_EQ(t.lRepeatPollInterval, 1500);
    t = RepeatTimingFor(1024, 1000, 3000000);
    // Raising the third argument from 38400 to 3000000 shrinks the margin of the wait time from 53
    // ms to 17 ms.
    EXPECT_EQ(t.lSweepWaitTime, 102400 - 17);
    // A sweep of 2.048 s: poll every millisecond.
    t = RepeatTimingFor(128, 160, 115200);
    // A sweep shorter than the margin gives a negative watch time, here -452 ms, which is returned
    // as it is and not raised to zero.
    EXPECT_EQ(t.lSweepWatchTime, 2048 - 2500);
    EXPECT_EQ(t.lRepeatPollInterval, 1);
    // Halves to the even neighbour: 3 x 5 / 10 = 1.5 -> 2.
    EXPECT_EQ(RepeatTimingFor(3, 5, 0).lSweepWaitTime, 2 - 17);
    // 16384 channels of 4294967295 x 100 us do not fit 32 bits: clamped, not wrapped.
    t = RepeatTimingFor(16384, 4294967295LL, 0);
    // The result is the largest 32-bit value itself and not 2500 less, so the margin comes off
    // before the clamping.
    EXPECT_EQ(t.lSweepWatchTime, 2147483647);
    EXPECT_EQ(t.lRepeatPollInterval, 1500);
}

} // namespace
