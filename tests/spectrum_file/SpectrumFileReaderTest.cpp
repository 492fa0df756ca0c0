// The full reader: which blocks it takes, how it accepts or refuses them, and the two report texts that name
// missing and faulty blocks. No file, however malformed, may crash it.
#include "tests/spectrum_file/SpectrumFileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// The blocks a ZEF read reports when the file yields none of them. The report is compared as one
// whole text, so a name too many or too few here fails the empty, binary and end-key cases
// together. Blocks that go unreported when absent stay out of the list: $MCS_ADD_DATA,
// $MCA_ZEF_CORE_CLOCK, and $MCA_ZEF_EVALUATION_FILTER, for which $MCA_ZEF_LF_REJECTION is named.
const std::vector<const char*> kAllZefBlocks = {"$MCA_KIB_ID",
                                                "$SPEC_REM",
                                                "$VELTRA_INFO",
                                                "$DATE_MEA",
                                                "$MEAS_TIM",
                                                "$DATA",
                                                "$ROI",
                                                "$ENER_FIT",
                                                "$ENER_DATA",
                                                "$ENER_DATA_X",
                                                "$ADC",
                                                "$PZC_VALUE",
                                                "$FAST_DISCR",
                                                "$SLOW_DISCR",
                                                "$THR",
                                                "$GAIN_VALUE",
                                                "$MCA_ZEF_OFFSET_DAC",
                                                "$MCA_ZEF_TRIGGER_FILTER",
                                                "$FLAT_TOP",
                                                "$MCA_ZEF_TRIGGER_PARAM",
                                                "$MCA_ZEF_BASELINE_RESTORING",
                                                "$MCA_ZEF_LF_REJECTION",
                                                "$MCA_ZEF_JITTER_CORRECTION",
                                                "$MCA_ZEF_GATING",
                                                "$MCA_ZEF_EXT_PORT",
                                                "$MCA_ZEF_EXT_PORT_RS232_SETUP",
                                                "$MCA_ZEF_EXT_PORT_RS232_INPUT",
                                                "$MCA_ZEF_EXT_PORT_COUNTERS",
                                                "$DTC",
                                                "$INPUT",
                                                "$PUR",
                                                "$STAB",
                                                "$STAB_PARAM",
                                                "$POWER",
                                                "$HV",
                                                "$MCS_CHANNELS",
                                                "$MCS_INPUT",
                                                "$MCS_TIME",
                                                "$MCS_SWEEPS",
                                                "$MODE",
                                                "$TDF",
                                                "$COUNTS",
                                                "$RT",
                                                "$DT"};

std::string Golden() {
    return Fixture("golden_zef.spe");
}

std::vector<std::string> Counts(int n, const std::string& value = "5") {
    return std::vector<std::string>(static_cast<std::size_t>(n), value);
}

// Builds the lines below a data key: the header with first and last channel, then one count per
// channel. DataBlock(128) gives "0 127" and 128 counts, 129 lines in all, so the count of channel
// n stands at index n + 1.
std::vector<std::string> DataBlock(int channels, const std::string& value = "5") {
    std::vector<std::string> lines{"0 " + std::to_string(channels - 1)};
    for (const auto& line : Counts(channels, value))
        lines.push_back(line);
    return lines;
}

// A block passes when its bit is clear both in the word of blocks still to read and in the word of
// incomplete ones. With setupBit left at 0 the setup half is true by itself. Clear bits do not
// prove the block was in the file: an absent core clock or additional trace also leaves them
// clear, so check a read value as well.
bool Accepted(const SpectrumFileContent& c, uint32_t dataBit, uint32_t setupBit = 0) {
    return (c.lDataToRead & dataBit) == 0 && (c.lDataIncomplete & dataBit) == 0 &&
           (c.lSetupToRead & setupBit) == 0 && (c.lSetupIncomplete & setupBit) == 0;
}

} // namespace

// Each golden file is read under the rules of its own model. The four words are joined with OR, so
// a single bit left in one of them fails the check even where no report text names the block.
TEST(SpectrumFileReader, GoldenFilesReadWithoutAnyReport) {
    for (const auto& [name, zef] : {std::pair{"golden_zef.spe", true}, std::pair{"golden_kib.spe", false}}) {
        const SpectrumFileContent c = Parse(Fixture(name), AllOptions(zef));
        EXPECT_EQ(c.lDataToRead | c.lDataIncomplete | c.lSetupToRead | c.lSetupIncomplete, 0u) << name;
        EXPECT_EQ(c.sMissingBlocks, "") << name;
        EXPECT_EQ(c.sFaultyBlocks, "") << name;
    }
}

// One damaged file and the exact report texts expected for it. An empty text means that nothing of
// that kind may be reported, so each case also guards against reports that do not belong to it.
struct MalformedCase {
    const char* name;
    std::string text;
    QString missing;
    QString faulty;
};

TEST(SpectrumFileReader, MalformedFilesGiveTheirReportsAndNeverCrash) {
    // Since 131 is odd, i * 131 modulo 256 runs through every byte value once in 256 steps, so the
    // 4096 bytes hold each value 16 times, NUL, CR and LF included. The dollar sign becomes 0, so
    // that no key can start by chance and all blocks must come out missing.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131) % 256 == '$' ? 0 : (i * 131) % 256);
    const std::string golden = Golden();
    // Every call starts from a fresh copy of the golden file, so the edits of one case cannot
    // reach the next.
    const auto edited = [&](auto edit) {
        BlockFile file(golden);
        edit(file);
        return file.Text();
    };
    // The header still promises channels 0 to 127, but 101 lines are the header and just 100
    // counts.
    auto fewLines = DataBlock(128);
    fewLines.resize(101);
    // All 128 promised counts are there, followed by five more lines. The case expects no report:
    // the header decides how many counts are taken, and what follows them up to the next key is
    // skipped.
    auto manyLines = DataBlock(128);
    manyLines.insert(manyLines.end(), 5, "7");
    // Keeps 300 characters from the start of the "$DATA:" key, which is too few for 128 count
    // lines. The file therefore ends inside the spectrum.
    const std::string truncated = golden.substr(0, golden.find("$DATA:") + 300);

    // Some values sit just past a limit. 99999999999 does not fit into 32 bits, DataBlock(16385)
    // names channel 16384 where 16383 is the last, and the ROIs 10..20 and 20..30 share channel
    // 20, so both limits belong to a ROI. "601 600" is faulty because the live time comes first
    // and may not exceed the real time.
    const MalformedCase cases[] = {
        {"empty file", "", MissingText(kAllZefBlocks), ""},
        {"binary file", binary, MissingText(kAllZefBlocks), ""},
        {"end key first", "$END:\r\n" + golden, MissingText(kAllZefBlocks), ""},
        {"missing data block", edited([](BlockFile& f) { f.Remove("$DATA:"); }), MissingText({"$DATA"}), ""},
        {"bad number in data", edited([](BlockFile& f) {
             auto lines = DataBlock(128);
             lines[50] = "12x4";
             f.Set("$DATA:", lines);
         }),
         "", FaultyText({"$DATA"})},
        {"too few data lines", edited([&](BlockFile& f) { f.Set("$DATA:", fewLines); }), "",
         FaultyText({"$DATA"})},
        {"too many data lines", edited([&](BlockFile& f) { f.Set("$DATA:", manyLines); }), "", ""},
        {"huge count", edited([](BlockFile& f) { f.Set("$DATA:", DataBlock(128, "99999999999")); }), "",
         FaultyText({"$DATA"})},
        {"last channel beyond the spectrum", edited([](BlockFile& f) { f.Set("$DATA:", DataBlock(16385)); }),
         "", FaultyText({"$DATA"})},
        {"dollar inside an inspection text", edited([](BlockFile& f) {
             auto lines = f.Lines("$VELTRA_INFO:");
             lines[5] = "Fuel $tore";
             f.Set("$VELTRA_INFO:", lines);
         }),
         "", FaultyText({"$VELTRA_INFO"})},
        {"ADC of 3000 channels", edited([](BlockFile& f) {
             f.Set("$ADC:", {"3000", "0", "2999"});
         }),
         "", FaultyText({"$ADC"})},
        {"MCS channels the dialog cannot set",
         edited([](BlockFile& f) { f.Set("$MCS_CHANNELS:", {"1000"}); }), "", FaultyText({"$MCS_CHANNELS"})},
        {"seventeen ROIs", edited([](BlockFile& f) { f.Set("$ROI:", {"17"}); }), "", FaultyText({"$ROI"})},
        {"overlapping ROIs", edited([](BlockFile& f) {
             f.Set("$ROI:", {"2", "  10    20", "  20    30"});
         }),
         "", FaultyText({"$ROI"})},
        {"error probability 0.05", edited([](BlockFile& f) {
             f.Set("$TREND99:", {"1000", "20000", "300", "30", "60", "0.05"});
         }),
         "", FaultyText({"$TREND99"})},
        {"real time below live time", edited([](BlockFile& f) { f.Set("$MEAS_TIM:", {"601 600"}); }), "",
         FaultyText({"$MEAS_TIM"})},
        {"high voltage without sign", edited([](BlockFile& f) { f.Set("$HV:", {"1200V"}); }), "",
         FaultyText({"$HV"})},
        {"missing and faulty", edited([](BlockFile& f) {
             f.Remove("$RT:");
             f.Set("$GAIN_VALUE:", {"25", "1.0"});
         }),
         MissingText({"$RT"}), FaultyText({"$GAIN_VALUE"})},
    };
    // All cases are read as a ZEF with every option on, so that each block a ZEF expects can show
    // up in a report.
    for (const MalformedCase& c : cases) {
        const SpectrumFileContent content = Parse(c.text, AllOptions(true));
        EXPECT_EQ(content.sMissingBlocks, c.missing) << c.name;
        EXPECT_EQ(content.sFaultyBlocks, c.faulty) << c.name;
    }

    // A file cut off in the middle of its MCS data: that block is faulty, everything after it missing.
    const SpectrumFileContent cut = Parse(truncated, AllOptions(true));
    // The line end belongs to the search text: "$DATA" alone would also match "$DATA_REJECTED".
    EXPECT_TRUE(cut.sFaultyBlocks.contains("$DATA\r\n"));
    EXPECT_TRUE(cut.sMissingBlocks.contains("$ROI\r\n"));
    EXPECT_TRUE(cut.sMissingBlocks.contains("$TDF\r\n"));
}

// A remark has no fixed number of lines, so ending early is no fault. The line holding the dollar
// sign is lost as a whole, "Cost 5" included, while the lines before it are kept.
TEST(SpectrumFileReader, DollarInARemarkEndsTheRemarkBlock) {
    BlockFile file(Golden());
    auto lines = file.Lines("$SPEC_REM:");
    // The fourth line is where the third remark, sReadRemark[2], begins. The second remark takes
    // up the two lines before it.
    lines[3] = "Cost 5$";
    file.Set("$SPEC_REM:", lines);
    const SpectrumFileContent c = Parse(file.Text(), AllOptions(true));
    EXPECT_EQ(c.sReadRemark[1], "Drum 17, north store\r\nsecond line");
    EXPECT_EQ(c.sReadRemark[2], "");
    EXPECT_EQ(c.sMissingBlocks, "");
    EXPECT_EQ(c.sFaultyBlocks, "");
}

TEST(SpectrumFileReader, KeysAreFoundInsideLinesAndTakenOnlyOnce) {
    BlockFile file(Golden());
    const auto original = file.Lines("$DATA:");
    const std::string text = file.Text();
    // A key in the middle of a line, and a second "$DATA:" block whose lines are skipped.
    std::string moved = text;
    // The 8 characters replaced are "$DATA:" with its CR LF. The text before and after the key on
    // its line must be ignored, and the header is still expected on the next line.
    moved.replace(moved.find("$DATA:\r\n"), 8, "xx $DATA: yy\r\n");
    moved += "$DATA:\r\n0 1\r\n77\r\n77\r\n";
    const SpectrumFileContent c = Parse(moved, AllOptions(true));
    EXPECT_EQ(c.sMissingBlocks, "");
    EXPECT_EQ(c.sFaultyBlocks, "");
    // Index 2 is the count of channel 1, after the header and channel 0. Had the appended block
    // been taken, this value would be 77 and the last channel 1 instead of 127.
    EXPECT_EQ(c.lReadData[0][1], static_cast<uint32_t>(std::stoul(original[2])));
    EXPECT_EQ(c.nReadLastChannel[0], 127);
}

// The $DT block behind the end key is well formed, so the end key alone can be the reason that it
// is reported missing.
TEST(SpectrumFileReader, TextAfterTheEndKeyIsNeverRead) {
    BlockFile file(Golden());
    file.Remove("$DT:");
    const SpectrumFileContent c = Parse(file.Text() + "$END:\r\n$DT:\r\n100\r\n", AllOptions(true));
    EXPECT_EQ(c.sMissingBlocks, MissingText({"$DT"}));
}

// With all options off the identity and the remark are still read. The short file holds both, so
// nothing is missing, although it has no "$APPLICATION_ID:" block. The serial line is kept as
// written, with its two spaces.
TEST(SpectrumFileReader, OlderFilesNameTheirApplicationInTheKibBlock) {
    const std::string old = "$MCA_KIB_ID:\r\nSN#  417\r\nHW# 0412\r\nFW# 0107\r\nAP# MCS (old program) "
                            "Version 3.1\r\n$SPEC_REM:\r\n";
    const SpectrumFileContent c = Parse(old, ReadOptions{});
    EXPECT_EQ(c.sApplicationLine, "AP# MCS (old program) Version 3.1");
    EXPECT_EQ(c.sReadDeviceType, "MCA-KIB");
    EXPECT_EQ(c.sReadSerialLine, "SN#  417");
    EXPECT_EQ(c.sMissingBlocks, "");

    // After "$APPLICATION_ID:" the KIB block is not read again.
    const SpectrumFileContent both = Parse("$APPLICATION_ID:\r\nVLTR (x)\r\n" + old, ReadOptions{});
    // The text of "$APPLICATION_ID:" gets the prefix "AP# ", so both sources give a line of the
    // same form. The empty device type shows that the KIB block was passed over, for reading it
    // would have set "MCA-KIB".
    EXPECT_EQ(both.sApplicationLine, "AP# VLTR (x)");
    EXPECT_EQ(both.sReadDeviceType, "");
}

// The header gives the first and the last channel, both included: "0 0" is a spectrum of one
// channel, and a range running backwards is refused. These short files lack nearly every other
// block, so the checks look at the data block alone.
TEST(SpectrumFileReader, DataHeaderNamesTheChannelRange) {
    const auto read = [](const std::string& block) { return Parse("$DATA:\r\n" + block, AllOptions(true)); };
    const SpectrumFileContent one = read("0 0\r\n42\r\n");
    EXPECT_TRUE(Accepted(one, kDataMcs));
    EXPECT_EQ(one.lReadData[0][0], 42u);
    const SpectrumFileContent reversed = read("5 3\r\n1\r\n1\r\n1\r\n");
    EXPECT_TRUE(reversed.sFaultyBlocks.contains("$DATA\r\n"));
    // The first count goes to the channel the header names: 7 lands in channel 2, and channel 1
    // keeps its 0. A count of -1 is accepted and wraps to 4294967295, the same 32 bits read as
    // unsigned.
    const SpectrumFileContent offset = read("2 3\r\n7\r\n-1\r\n");
    EXPECT_TRUE(Accepted(offset, kDataMcs));
    EXPECT_EQ(offset.lReadData[0][1], 0u);
    EXPECT_EQ(offset.lReadData[0][2], 7u);
    EXPECT_EQ(offset.lReadData[0][3], 4294967295u);
}

// Every line ends with CR LF, the last too: a count without it may have lost digits to a cut ("     704"
// cut to "     7"), and its block is faulty. The same count with its line end is taken.
TEST(SpectrumFileReader, ALastCountWithoutItsLineEndMakesItsDataBlockFaulty) {
    const std::string golden = Fixture("golden_zef.spe");
    // The dollar sign in the search text makes sure that this is the last count before the next
    // key. The match is 5 blanks, 3 digits, CR LF and the dollar sign.
    const std::size_t last = golden.find("     704\r\n$");
    ASSERT_NE(last, std::string::npos);
    // Six characters keep the 5 blanks and the 7. That is a valid number, so the absent line end
    // is the one sign of the cut. The ten characters kept further down take in "704" and its CR
    // LF.
    const SpectrumFileContent cut = Parse(golden.substr(0, last + 6), AllOptions(true));
    EXPECT_FALSE(Accepted(cut, kDataMcs));
    EXPECT_TRUE(cut.sFaultyBlocks.contains("$DATA\r\n"));
    const SpectrumFileContent whole = Parse(golden.substr(0, last + 10), AllOptions(true));
    EXPECT_TRUE(Accepted(whole, kDataMcs));
    EXPECT_EQ(whole.lReadData[0][127], 704u);

    // The same rule holds for the other data rows. The header "0 1" is satisfied by 5 and 7, so
    // the unfinished last line is what makes each block faulty. chopped(1) drops the colon,
    // because the reports name keys without it.
    for (const char* key : {"$DATA:", "$MCS_AMP_DATA:", "$DATA_REJECTED:"}) {
        SCOPED_TRACE(key);
        const SpectrumFileContent c = Parse(std::string(key) + "\r\n0 1\r\n5\r\n7", AllOptions(true));
        EXPECT_TRUE(c.sFaultyBlocks.contains(QString::fromLatin1(key).chopped(1) + "\r\n"));
    }
}

TEST(SpectrumFileReader, RoiEntriesAreOrderedAndChecked) {
    const auto read = [](const std::string& lines) { return Parse("$ROI:\r\n" + lines, AllOptions(true)); };
    const SpectrumFileContent c = read("3\r\n  60    70\r\n  30    10\r\n  40    50\r\n");
    // Stops the test here when the block was refused, since the entries checked next would then
    // mean nothing.
    ASSERT_TRUE(Accepted(c, kDataRoi));
    EXPECT_EQ(c.nReadRoiCount[0], 3);
    EXPECT_EQ(c.tReadRoi[0][0], (core::RoiLimits{10, 30}));
    EXPECT_EQ(c.tReadRoi[0][1], (core::RoiLimits{40, 50}));
    EXPECT_EQ(c.tReadRoi[0][2], (core::RoiLimits{60, 70}));
    EXPECT_TRUE(Accepted(read("0\r\n"), kDataRoi));
    EXPECT_FALSE(Accepted(read("1\r\n  10    10\r\n"), kDataRoi));
    EXPECT_FALSE(Accepted(read("1\r\n  10 16384\r\n"), kDataRoi));
}

// Any one of the three calibration blocks is enough to keep the others out of the missing report.
// lECalSources records which of them count as a source.
TEST(SpectrumFileReader, CalibrationBlocksStandInForEachOther) {
    const std::string fit = "$ENER_FIT:\r\n-1.5 2.0\r\n";
    const std::string data = "$ENER_DATA:\r\n2\r\n10 20\r\n30 60\r\n";
    const std::string dataX = "$ENER_DATA_X:\r\n3\r\n10 20\r\n30 60\r\n50 100\r\n";
    const struct {
        std::string text;
        // The kECalFrom bits expected. An extended block that holds no more points than the
        // $ENER_DATA block beside it adds no bit of its own, but without $ENER_DATA it counts.
        uint32_t sources;
    } cases[] = {// A third point is only in the extended block: with it that block counts as well.
                 {fit + data + dataX, kECalFromFit | kECalFromData | kECalFromDataX},
                 {fit + data + "$ENER_DATA_X:\r\n2\r\n10 20\r\n30 60\r\n", kECalFromFit | kECalFromData},
                 {fit + data, kECalFromFit | kECalFromData},
                 {data + dataX, kECalFromData | kECalFromDataX},
                 {fit + dataX, kECalFromFit | kECalFromDataX},
                 {fit, kECalFromFit},
                 {data, kECalFromData},
                 {dataX, kECalFromDataX}};
    for (const auto& c : cases) {
        const SpectrumFileContent content = Parse(c.text, AllOptions(true));
        EXPECT_EQ(content.lECalSources, c.sources) << c.text;
        EXPECT_FALSE(content.sMissingBlocks.contains("$ENER")) << c.text;
    }
    const SpectrumFileContent all = Parse(fit + data + dataX, AllOptions(true));
    // The order is turned round on reading: the line "-1.5 2.0" puts its second number at index 0
    // and its first at index 1.
    EXPECT_FLOAT_EQ(all.fReadECalFit[0], 2.0f);
    EXPECT_FLOAT_EQ(all.fReadECalFit[1], -1.5f);
    EXPECT_EQ(all.nReadECalXPoints, 3);
    EXPECT_FLOAT_EQ(all.fReadECalXEnergies[2], 100.0f);
    // $ENER_DATA refuses a third point, which belongs in the extended block. The extended block
    // takes 2 or 3 points in these tests and refuses 0 and 4. The search text is the start of both
    // names, so it finds either block in the report.
    for (const char* bad : {"$ENER_DATA:\r\n3\r\n1 1\r\n2 2\r\n3 3\r\n", "$ENER_DATA_X:\r\n0\r\n",
                            "$ENER_DATA_X:\r\n4\r\n1 1\r\n2 2\r\n3 3\r\n4 4\r\n"})
        EXPECT_TRUE(Parse(bad, AllOptions(true)).sFaultyBlocks.contains("$ENER_DATA")) << bad;
}

// The additional detector is optional, so its absence leaves no bit in the four words and no name
// in the report. bReadAdditional is what tells a caller that there is no such trace.
TEST(SpectrumFileReader, MissingTraceOfTheAdditionalDetectorIsNeverReported) {
    BlockFile file(Golden());
    file.Remove("$MCS_ADD_DATA:");
    const SpectrumFileContent c = Parse(file.Text(), AllOptions(true));
    EXPECT_EQ(c.lDataToRead | c.lDataIncomplete | c.lSetupToRead | c.lSetupIncomplete, 0u);
    EXPECT_EQ(c.sMissingBlocks, "");
    EXPECT_FALSE(c.bReadAdditional);
}

// Both blocks feed nReadLfRejection, so either one is enough. Of the filter line "2 (Slow rise)"
// the number is what counts.
TEST(SpectrumFileReader, EvaluationFilterAndLfRejectionStandInForEachOther) {
    BlockFile withoutFilter(Golden());
    withoutFilter.Remove("$MCA_ZEF_EVALUATION_FILTER:");
    const SpectrumFileContent a = Parse(withoutFilter.Text(), AllOptions(true));
    EXPECT_EQ(a.sMissingBlocks, "");
    EXPECT_EQ(a.sFaultyBlocks, "");
    EXPECT_EQ(a.nReadLfRejection, 1);

    BlockFile withoutLf(Golden());
    withoutLf.Remove("$MCA_ZEF_LF_REJECTION:").Set("$MCA_ZEF_EVALUATION_FILTER:", {"2 (Slow rise)"});
    const SpectrumFileContent b = Parse(withoutLf.Text(), AllOptions(true));
    EXPECT_EQ(b.sMissingBlocks, "");
    EXPECT_EQ(b.nReadLfRejection, 2);

    // Without both, the LF-rejection block is the one reported, and nothing shows up as faulty.
    withoutLf.Remove("$MCA_ZEF_EVALUATION_FILTER:");
    const SpectrumFileContent c = Parse(withoutLf.Text(), AllOptions(true));
    EXPECT_EQ(c.sMissingBlocks, MissingText({"$MCA_ZEF_LF_REJECTION"}));
    EXPECT_EQ(c.sFaultyBlocks, "");

    // The LF-rejection block is still present and good here, yet it does not cover for a faulty
    // filter block: standing in helps against absence, not against a bad value.
    BlockFile badFilter(Golden());
    badFilter.Set("$MCA_ZEF_EVALUATION_FILTER:", {"3 (unknown)"});
    EXPECT_EQ(Parse(badFilter.Text(), AllOptions(true)).sFaultyBlocks,
              FaultyText({"$MCA_ZEF_EVALUATION_FILTER"}));
}

TEST(SpectrumFileReader, OpenOptionsDecideWhichBlocksAreRead) {
    const std::string golden = Golden();
    // A $USB_CHARGER block is added so that there is one to ignore: -1 shows that it was not read.
    // With all options off just the application identity and the remark are requested, and the
    // other fields keep their initial values.
    const SpectrumFileContent none = Parse(golden + "$USB_CHARGER:\r\noff\r\n", ReadOptions{});
    EXPECT_EQ(none.lDataRequested, kDataApplicationId | kDataRemark);
    EXPECT_EQ(none.lSetupRequested, 0u);
    EXPECT_FALSE(none.sApplicationLine.isEmpty());
    // The byte A4 must come through as one Latin-1 character. It is no dollar sign, so it does not
    // end the remark as in the test above.
    EXPECT_EQ(none.sReadRemark[2], QString::fromLatin1("Cost 5\xa4"));
    EXPECT_EQ(none.nReadUsbCharger, -1);
    EXPECT_EQ(none.sReadDeviceType, "");
    EXPECT_EQ(none.nReadLastChannel[0], 0);
    EXPECT_EQ(none.tFileMcaState.nAdcChannels, 0);
    EXPECT_EQ(none.sMissingBlocks, "");

    ReadOptions setupOnly;
    setupOnly.bApplySetup = true;
    const SpectrumFileContent setup = Parse(golden, setupOnly);
    // Every bit except bit 17. The KIB's mask further down is bits 0 to 16, so bit 17 is requested
    // for neither model.
    EXPECT_EQ(setup.lSetupRequested, 0xFFFDFFFFu);
    EXPECT_EQ(setup.tFileMcaState.nAdcChannels, 128);
    EXPECT_EQ(setup.lReadData[0][0], 0u);

    // A KIB reads only the base setting blocks: no stabilisation, no ZEF group.
    ReadOptions kib = AllOptions(false);
    const SpectrumFileContent k = Parse(golden, kib);
    EXPECT_EQ(k.lSetupRequested, 0x0001FFFFu);
    EXPECT_EQ(k.sReadStabSwitch, "");
    EXPECT_EQ(k.lReadStabArea, 0);
    EXPECT_EQ(k.nReadOffsetDac, 0);
    // Its stabilisation blocks it keeps as they stand.
    EXPECT_EQ(k.sReadStabBlock, "$STAB:\r\n on\r\n40\r\n90\r\n64\r\nrejected");
    EXPECT_EQ(k.sReadStabParamBlock, "$STAB_PARAM:\r\n60\r\n5000");
    EXPECT_EQ(Parse(golden, AllOptions(true)).sReadStabBlock, "") << "a ZEF reads them into its setup";
}

// One file read under one combination of model in force, online or offline, and data wanted or
// not. The expected model has two parts because they can differ: what the identity names, and by
// whose rules the blocks are then read.
struct ModelCase {
    const char* name;
    std::string text;
    bool zefInForce;
    bool offline;
    bool readData;
    int16_t named;   // the model the identity names
    bool readAsZef;  // the blocks expected and the limits: the ZEF's or the KIB's
    QString missing; // the report of blocks missing
    QString faulty;  // and of blocks faulty
};

// Offline a file is read as its own model's: the model its identity names, read before any other block and
// whatever the open options say; a file naming none is read as the model in force, and online the connected
// analyser's model rules.
TEST(SpectrumFileReader, OfflineAFileIsReadAsTheModelItsIdentityNames) {
    const std::string kib = Fixture("golden_kib.spe");
    // A ZEF's spectra longer than a KIB takes: 8192 channels in both views.
    BlockFile bigZef(Golden());
    // 8192 channels are valid for a ZEF and too many for a KIB, so the two channel blocks turn
    // faulty as soon as the KIB's limits are applied.
    bigZef.Set("$ADC:", {"8192", "3", "8000"}).Set("$MCS_CHANNELS:", {"8192"});
    // A file saved again from one whose identity named no device.
    BlockFile anonymous(kib);
    anonymous.Set("$DEVICE_ID:", {"unknown", "SN#    0", "HW# 0000", "FW# 0000"});
    // An older KIB's file names its device in "$MCA_KIB_ID:" alone.
    BlockFile older(kib);
    // Removing "$DEVICE_ID:" alone would not do: after "$APPLICATION_ID:" the KIB block is not
    // read again, and the file would then name no model.
    older.Remove("$APPLICATION_ID:").Remove("$DEVICE_ID:");
    const auto kibMissingZef =
        MissingText({"$MCA_ZEF_OFFSET_DAC", "$MCA_ZEF_TRIGGER_FILTER", "$FLAT_TOP", "$MCA_ZEF_TRIGGER_PARAM",
                     "$MCA_ZEF_BASELINE_RESTORING", "$MCA_ZEF_LF_REJECTION", "$MCA_ZEF_JITTER_CORRECTION",
                     "$MCA_ZEF_GATING", "$MCA_ZEF_EXT_PORT", "$MCA_ZEF_EXT_PORT_RS232_SETUP",
                     "$MCA_ZEF_EXT_PORT_RS232_INPUT", "$MCA_ZEF_EXT_PORT_COUNTERS"});
    // A KIB writes its records' stabilisation, which no ZEF takes: a ROI of 0..0, a time of 0 s.
    const auto kibStab = FaultyText({"$STAB", "$STAB_PARAM"});
    const auto kib8192 = FaultyText({"$ADC", "$MCS_CHANNELS"});
    using devlink::model::Kib;
    using devlink::model::Zef;
    const ModelCase cases[] = {
        {"KibFileOfflineOnAZef", kib, true, true, true, Kib, false, "", ""},
        {"KibFileOnlineOnAZef", kib, true, false, true, Kib, true, kibMissingZef, kibStab},
        {"BigZefFileOfflineOnAKib", bigZef.Text(), false, true, true, Zef, true, "", ""},
        {"BigZefFileOnlineOnAKib", bigZef.Text(), false, false, true, Zef, false, "", kib8192},
        {"BigZefFileOfflineOnAKibWithoutTheData", bigZef.Text(), false, true, false, Zef, true, "", ""},
        {"FileNamingNoModelOfflineOnAZef", anonymous.Text(), true, true, true, kNoModelNamed, true,
         kibMissingZef, kibStab},
        {"OlderKibFileOfflineOnAZef", older.Text(), true, true, true, Kib, false, "", ""},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadOptions options = AllOptions(c.zefInForce);
        options.bReadData = c.readData;
        // This flag makes the file's own model decide. When it is off, the model passed to
        // AllOptions rules whatever the file says.
        options.bFileModelRules = c.offline;
        const SpectrumFileContent read = Parse(c.text, options);
        EXPECT_EQ(read.nIdentityModel, c.named);
        EXPECT_EQ(read.lSetupRequested, c.readAsZef ? 0xFFFDFFFFu : 0x0001FFFFu);
        // Bits 16 to 20 of the data word depend on the model: a ZEF requests all five, a KIB bits
        // 16 to 18. Without the data option these blocks are not expected, so the check is left
        // out.
        if (c.readData) {
            EXPECT_EQ(read.lDataRequested & 0x001F0000u, c.readAsZef ? 0x001F0000u : 0x00070000u);
        }
        EXPECT_EQ(read.sMissingBlocks, c.missing);
        EXPECT_EQ(read.sFaultyBlocks, c.faulty);
        // Leaves the ZEF file read by ZEF rules, with and without its spectra. The channel counts
        // come from the setup blocks, so they must be there in both cases.
        if (c.faulty.isEmpty() && c.named == Zef) {
            EXPECT_EQ(read.tFileMcaState.nAdcChannels, 8192);
            EXPECT_EQ(read.tFileMcaState.nMcsChannels, 8192);
        }
    }
}

// Offline a file naming no model is read as a ZEF's where it holds a block only a ZEF writes, whatever model
// is in force; otherwise as the model in force. Online the connected analyser's model rules.
TEST(SpectrumFileReader, OfflineAFileNamingNoModelWithBlocksOnlyAZefHasIsReadAsAZefs) {
    BlockFile anonymous(Fixture("golden_kib.spe"));
    anonymous.Set("$DEVICE_ID:", {"unknown", "SN#    0", "HW# 0000", "FW# 0000"});
    const struct {
        const char* name;
        const char* key;
        std::vector<std::string> lines;
        bool offline;
        bool readAsZef;
    } cases[] = {
        {"NoneOfThem", nullptr, {}, true, false},
        {"AZefGroupSetting", "$MCA_ZEF_OFFSET_DAC:", {"  100"}, true, true},
        {"TheZefGroupsCounters", "$MCA_ZEF_EXT_PORT_COUNTERS:", {"1", "2", "3"}, true, true},
        {"FlatTop", "$FLAT_TOP:", {"1.2"}, true, true},
        {"RejectedMcsRow", "$DATA_REJECTED:", {"0 1", "5", "6"}, true, true},
        {"RejectedAmplitudeRow", "$MCS_AMP_DATA_REJECTED:", {"0 1", "5", "6"}, true, true},
        {"PurLineTwo", "$PUR:", {" on", "2.5"}, true, true},
        {"PurLineTwoAsAnItem", "$PUR:", {" on, 2.5"}, true, true},
        {"PurOfOneLine", "$PUR:", {" on"}, true, false},
        {"AZefGroupSettingOnline", "$MCA_ZEF_OFFSET_DAC:", {"  100"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockFile file = anonymous;
        // A null key stands for the file left as it is.
        if (c.key)
            file.Set(c.key, c.lines);
        ReadOptions options = AllOptions(false);
        options.bFileModelRules = c.offline;
        const SpectrumFileContent read = Parse(file.Text(), options);
        EXPECT_EQ(read.nIdentityModel, kNoModelNamed);
        // The decision goes into nFileModel, while nIdentityModel still says that the identity
        // named no model. The two must not be mixed up: one is inferred from the blocks, the other
        // is read.
        EXPECT_EQ(read.nFileModel, c.readAsZef ? devlink::model::Zef : kNoModelNamed);
        EXPECT_EQ(read.lSetupRequested, c.readAsZef ? 0xFFFDFFFFu : 0x0001FFFFu);
    }
}

// The TREND99 window's file leaves out the core clock: no report names it, and the holder keeps the core
// clock in force, which the take-over then sets again.
TEST(SpectrumFileReader, AMissingCoreClockIsNotNamedAndTheOneInForceStays) {
    BlockFile file(Golden());
    file.Remove("$MCA_ZEF_CORE_CLOCK:");
    ReadOptions options = AllOptions(true);
    // The value in force is handed in with the options, and it is what nReadCoreClock holds when
    // the file has no such block.
    options.nCoreClock = 6;
    const SpectrumFileContent read = Parse(file.Text(), options);
    EXPECT_EQ(read.sMissingBlocks, "");
    EXPECT_EQ(read.lSetupToRead & kSetupCoreClock, 0u);
    EXPECT_EQ(read.lSetupIncomplete & kSetupCoreClock, 0u);
    EXPECT_EQ(read.nReadCoreClock, 6);
    // A faulty one is still named.
    file.Set("$MCA_ZEF_CORE_CLOCK:", {"9"});
    EXPECT_EQ(Parse(file.Text(), options).sFaultyBlocks, FaultyText({"$MCA_ZEF_CORE_CLOCK"}));
}

// The six values of the port block decide what else is needed. With all of them 0 both RS232
// blocks may be absent without a report. A 4 in the first place calls for the setup block, a 5 in
// the third for the setup and the input block.
TEST(SpectrumFileReader, ExtensionPortDecidesWhetherTheRs232BlocksAreNeeded) {
    BlockFile file(Golden());
    file.Set("$MCA_ZEF_EXT_PORT:", {"0", "0", "0", "0", "0", "0"})
        .Remove("$MCA_ZEF_EXT_PORT_RS232_SETUP:")
        .Remove("$MCA_ZEF_EXT_PORT_RS232_INPUT:");
    EXPECT_EQ(Parse(file.Text(), AllOptions(true)).sMissingBlocks, "");
    file.Set("$MCA_ZEF_EXT_PORT:", {"4", "0", "0", "0", "0", "0"});
    EXPECT_EQ(Parse(file.Text(), AllOptions(true)).sMissingBlocks,
              MissingText({"$MCA_ZEF_EXT_PORT_RS232_SETUP"}));
    file.Set("$MCA_ZEF_EXT_PORT:", {"0", "0", "5", "0", "0", "0"});
    EXPECT_EQ(Parse(file.Text(), AllOptions(true)).sMissingBlocks,
              MissingText({"$MCA_ZEF_EXT_PORT_RS232_SETUP", "$MCA_ZEF_EXT_PORT_RS232_INPUT"}));
}

// The limits 200 and 16384 are both included. 4097 shows that the width need not be a power of
// two. The golden spectrum ends at channel 127, so the width is not held to the length of the
// file's own data.
TEST(SpectrumFileReader, TheTrendIntervalMayBeAsWideAsTheWidestMcsSpectrum) {
    const struct {
        const char* width;
        bool accepted;
    } cases[] = {{"199", false}, {"200", true},   {"4096", true},  {"4097", true},
                 {"8192", true}, {"16384", true}, {"16385", false}};
    for (const auto& c : cases) {
        BlockFile file(Golden());
        file.Set("$TREND99:", {"50000", "500000", c.width, "30", "40", "0.100"});
        const SpectrumFileContent content = Parse(file.Text(), AllOptions(true));
        EXPECT_EQ(content.sFaultyBlocks, c.accepted ? QString() : FaultyText({"$TREND99"})) << c.width;
        if (c.accepted) {
            EXPECT_EQ(content.nReadTrendWidth, std::stoi(c.width));
        }
    }
}

// The two lines after the six values are the result and the errors of the last analysis, each a whole line;
// a key line ends them, and the block after it is still read.
TEST(SpectrumFileReader, TheTrendBlocksResultAndErrorsAreItsNextTwoWholeLines) {
    const std::string result = "Periodic trend: T=35.1 s, amplitude 5.2 %, in 3 of 3 intervals";
    const std::string errors = "periods 32.5-40.0 s only fitted";
    // 16 characters and 100 times x make 116, of which the reader keeps the first 99.
    const std::string longResult = "Periodic trend, " + std::string(100, 'x');
    const struct {
        const char* name;
        std::vector<std::string> after; // the lines after the six values
        bool endOfFile;                 // the block is the file's last, else the temperature follows
        QString result;
        QString errors;
    } cases[] = {
        {"both", {result, errors}, false, QString::fromStdString(result), QString::fromStdString(errors)},
        {"neither", {}, false, "", ""},
        {"no errors line", {result}, false, QString::fromStdString(result), ""},
        {"empty result", {"", errors}, false, "", QString::fromStdString(errors)},
        {"lines after the second",
         {result, errors, "third", "fourth"},
         false,
         QString::fromStdString(result),
         QString::fromStdString(errors)},
        {"cut to 99 characters",
         {longResult, "a\xb1"},
         false,
         QString::fromStdString(longResult.substr(0, 99)),
         QString::fromLatin1("a\xb1")},
        {"the file ends after the result", {result}, true, QString::fromStdString(result), ""},
    };
    for (const auto& c : cases) {
        BlockFile file(Golden());
        // $DEBUG_INFO and the temperature block are taken out so that $TREND99 can be the last
        // block of the file. The temperature is put back behind it for the cases that need a key
        // line after the texts.
        file.Remove("$DEBUG_INFO");
        const std::vector<std::string> temperature = file.Lines("$TEMPERATURE:");
        file.Remove("$TEMPERATURE:");
        // Six valid values, so that a fault can come from the text lines alone. An empty first
        // line keeps its place: the line after it is still the errors line and does not move up to
        // become the result.
        std::vector<std::string> block{"1000", "20000", "300", "30", "60", "0.010"};
        block.insert(block.end(), c.after.begin(), c.after.end());
        file.Remove("$TREND99:").Set("$TREND99:", block);
        if (!c.endOfFile)
            file.Set("$TEMPERATURE:", temperature);
        const SpectrumFileContent content = Parse(file.Text(), AllOptions(true));
        EXPECT_EQ(content.sReadTrendResult, c.result) << c.name;
        EXPECT_EQ(content.sReadTrendErrors, c.errors) << c.name;
        EXPECT_EQ(content.sFaultyBlocks, "") << c.name;
        EXPECT_EQ(content.sMissingBlocks, "") << c.name;
        if (!c.endOfFile) {
            // Shows that reading the texts did not swallow the next key line, not even with no
            // text line or with two too many.
            EXPECT_FALSE(content.sReadTemperatureBlock.isEmpty()) << c.name;
        }
    }
}

// A result or errors line that runs into the end of the file without its line end is a copy cut short: its
// text may have lost its end ("T=3" of "T=35"), so the block counts as damaged, as a cut count does.
TEST(SpectrumFileReader, ATrendTextCutAtTheEndOfTheFileMakesTheBlockFaulty) {
    const std::string result = "Periodic trend: T=35";
    const std::string errors = "periods 32.5-40.0 s only fitted";
    const struct {
        const char* name;
        std::string tail; // after the six values, to the end of the file
        bool accepted;
    } cases[] = {
        {"the result whole", result + "\r\n", true},
        {"the result cut", "Periodic trend: T=3", false},
        {"the errors whole", result + "\r\n" + errors + "\r\n", true},
        {"the errors cut", result + "\r\nperiods 32.5-4", false},
        {"an empty errors line", result + "\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        BlockFile file(Golden());
        file.Remove("$DEBUG_INFO").Remove("$TREND99:");
        // The block is appended by hand, so that the file ends exactly with the tail of the case
        // and no line end is added behind it.
        const std::string text =
            file.Text() + "$TREND99:\r\n1000\r\n20000\r\n300\r\n30\r\n60\r\n0.010\r\n" + c.tail;
        const SpectrumFileContent content = Parse(text, AllOptions(true));
        EXPECT_EQ(content.sFaultyBlocks, c.accepted ? QString() : FaultyText({"$TREND99"})) << c.name;
        if (c.accepted) {
            EXPECT_EQ(content.sReadTrendResult.toStdString(), result) << c.name;
        }
    }
}

// The analyser's pile-up counter is unsigned: a cycle's file writes it above 2147483647, files of the full
// writer of before as its negative two's complement; both keep the counter's 32 bits.
TEST(SpectrumFileReader, ThePileUpCounterIsTheAnalysersUnsignedFigure) {
    const struct {
        const char* line;
        int32_t bits;
    } cases[] = {{"17", 17},
                 {"0", 0},
                 {"3000000000", static_cast<int32_t>(3000000000u)},
                 {"-1294967296", static_cast<int32_t>(3000000000u)}};
    for (const auto& c : cases) {
        const SpectrumFileContent content =
            Parse(std::string("$PUR_COUNTER:\r\n") + c.line + "\r\n", AllOptions(true));
        EXPECT_EQ(content.lReadPurCounter, c.bits) << c.line;
    }
}
