// The full writer: the golden files byte for byte, the conditions of its optional blocks, the carried-over
// identity, and that a failed write never harms an existing file.
#include "spectrum_file/SpectrumFileWriter.h"
#include "core/Progress.h"
#include "core/Rounding.h"
#include "platform/qornfncs/QornFncs.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "spectrum_file/TrendSpectrumFile.h"
#include "tests/spectrum_file/GoldenSpectra.h"
#include "tests/spectrum_file/SpectrumFileTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserFileRights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// Tests fill the shared state S() with a golden spectrum, change the few fields they are about and
// then look at the text or file that comes out. The debug text comes from an installed source and
// not from S(), so it is pinned to a constant here; otherwise the golden comparison would depend
// on whatever source is in force.
class SpectrumFileWriterTest : public testing_support::VeltraTest {
protected:
    void SetUp() override {
        InstallDebugInfoSource([] { return QString::fromLatin1(kGoldenDebugText); });
    }
    // The source is installed outside the fixture object, so it has to be taken back or it would
    // outlive the test.
    void TearDown() override { InstallDebugInfoSource(nullptr); }

    // Runs the composer into memory, so the text can be checked without touching the disk. It
    // reads S() anew at each call, which lets a test change a field and compose again.
    std::string Compose(const QString& path = QStringLiteral("/data/x.spe")) {
        LineWriter out;
        core::ProgressTask progress(QString(), 0);
        SpectrumFileComposer(S(), out, progress).WriteAll(path);
        return out.Bytes();
    }
    BlockFile Blocks() { return BlockFile(Compose()); }
    static bool Has(const BlockFile& file, const std::string& key) { return file.Has(key); }
    // A file that cannot be opened gives an empty array, so a comparison with non-empty expected
    // bytes fails instead of passing unnoticed.
    static QByteArray ReadAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// The path goes to the composer beside the state, so the test passes the one that belongs to the
// golden file. A missing fixture throws in Fixture and fails the test, rather than being compared
// as empty text.
TEST_F(SpectrumFileWriterTest, ZefSpectrumWritesTheGoldenFileByteForByte) {
    FillGoldenZef(S());
    EXPECT_EQ(Compose(QString::fromLatin1(kGoldenZefPath)), Fixture("golden_zef.spe"));
}

TEST_F(SpectrumFileWriterTest, KibSpectrumWritesTheGoldenFileByteForByte) {
    FillGoldenKib(S());
    EXPECT_EQ(Compose(QString::fromLatin1(kGoldenKibPath)), Fixture("golden_kib.spe"));
}

// The golden files came from the writer itself; these lines are written by hand from the format, one or more
// per line form (right-aligned counts, identity lines, fixed-point, hexadecimal, the padded texts), so that a
// form that drifts is caught even where both golden files would drift with it.
TEST_F(SpectrumFileWriterTest, EveryLineFormAsTheFormatWritesIt) {
    using Lines = std::vector<std::string>;
    struct Expected {
        const char* key;
        Lines lines; // the block's first lines
    };
    // Composes once per call, so state changed between two calls is picked up. Just the leading
    // lines of a block are compared, which means that surplus lines go unnoticed here. The size
    // check must come before the comparison, because the iterator range would otherwise run past
    // the end of a short block. A failed ASSERT leaves this lambda only, and the test goes on with
    // its next step.
    const auto check = [this](const std::vector<Expected>& table) {
        const BlockFile file(Compose(QStringLiteral("/data/x.spe")));
        for (const Expected& e : table) {
            ASSERT_TRUE(file.Has(e.key)) << e.key;
            const Lines& got = file.Lines(e.key);
            ASSERT_GE(got.size(), e.lines.size()) << e.key;
            EXPECT_EQ(Lines(got.begin(), got.begin() + std::ptrdiff_t(e.lines.size())), e.lines) << e.key;
        }
    };

    FillGoldenZef(S());
    // These fields are set by hand so that the table below exercises line forms of its own, such
    // as a positive voltage padded to " +750V" and the padded "unused" inhibit text.
    auto& s = S().main.tSpectrum.tMcaState;
    s.nSerialNumber = 3120;
    s.nAdcInputMode = 0;
    s.nInputPolarity = 0;
    s.nHighVoltage = 750;
    s.nHvPolarity = 0;
    s.nHvInhibitMode = 0;
    // Widths are minimums: a count is padded to eight characters, as in "      42", but 4000000000
    // has ten digits and is written in full rather than cut. A serial number is padded to four
    // places, so 3120 fills the field while the KIB's 417 gets an extra space.
    check({
        {"$DEVICE_ID:", {"MCA-ZEF", "SN# 3120", "HW# 0203", "FW# 2003"}},
        {"$DATE_MEA:", {"03/02/2026 08:15:30", "03/02/2026 08:15:30 UTC"}},
        {"$DATA:", {"0 127", "       5", "      42", "      79", "4000000000", "123456789", "12345678"}},
        {"$ROI:", {"2", "  10    20", "  30    45"}},
        {"$ADC:", {"128", "3", "120"}},
        {"$THR:", {"2.5"}},
        {"$GAIN_VALUE:", {"100", "1.2345"}},
        {"$MCA_ZEF_OFFSET_DAC:", {"  100"}},
        {"$FLAT_TOP:", {"1.2"}},
        {"$MCA_ZEF_EXT_PORT_RS232_SETUP:", {"9600", "8", "even", "1"}},
        {"$MCA_ZEF_EXT_PORT_RS232_INPUT:",
         {"00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9"}},
        {"$INPUT:", {" Amplifier", "pos"}},
        {"$PUR:", {" on", "2.5"}},
        {"$HV:", {" +750V", "         unused"}},
        {"$MCS_INPUT:", {"   LLD/ULD"}},
        {"$MCS_TIME:", {"1000.0"}},
        {"$MCS_SWEEPS:", {"65535", "100"}},
        {"$POWER_STATE:",
         {"I+12=  35mA", "I-12=  -3mA", "I+24= 120mA", "I-24=   0mA", "IBAT= 450mA", "IHV =   1mA",
          "ICHR=   0mA", "UBAT=7400mV", "UHVs=3000V", "U+12=12.000V", "U-12=11.938V", "U+24=24.125V",
          "U-24=0.000V"}},
        {"$RT:", {"600.2500"}},
        {"$DT:", {"2500"}},
    });
    // A ZEF counts its time per channel in 0.1 ms, and the line keeps that digit.
    S().main.tSpectrum.tMcaStateZef.lTimePerChannel = 12345;
    check({{"$MCS_TIME:", {"1234.5"}}});

    FillGoldenKib(S());
    check({
        {"$DEVICE_ID:", {"MCA-KIB", "SN#  417", "HW# 0412", "FW# 0107"}},
        {"$MCA_KIB_ID:",
         {"SN#  417", "HW# 0412", "FW# 0107", "AP# VLTR (Veltra for Inspectors) Version 0.01.0000"}},
        {"$DATA:", {"0 255", "       0", "       1", "       2"}},
        {"$ROI:", {"0"}},
        {"$THR:", {"2"}},
        {"$GAIN_VALUE:", {"1000", "1.0000"}},
        {"$INPUT:", {" Amplifier", "pos"}},
        {"$PUR:", {"off"}},
        {"$HV:", {" +500V", "         unused"}},
        {"$MCS_INPUT:", {"extern TTL"}},
        {"$MCS_TIME:", {"1000"}},
        {"$POWER_STATE:",
         {"I+12=   0mA", "I-12=   0mA", "I+24=   0mA", "I-24=   0mA", "IBAT=   0mA", "IHV =   0mA",
          "ICHR=   0mA", "UBAT=   0mV", "UHVs=   0V"}},
    });
    const BlockFile kib(Compose());
    EXPECT_FALSE(kib.Has("$MCA_ZEF_OFFSET_DAC:")) << "no ZEF group for a KIB";
    EXPECT_FALSE(kib.Has("$MCS_AMP_DATA:")) << "extern TTL records no amplitude spectrum";
    // check compares only the first lines, so the count is tested separately: a KIB stops after
    // the nine lines up to UHVs, where the ZEF table above goes on with four supply voltages to
    // make thirteen.
    EXPECT_EQ(kib.Lines("$POWER_STATE:").size(), 9u);
}

TEST_F(SpectrumFileWriterTest, WrittenFileHoldsTheComposedBytesAndCountsAsSaved) {
    FillGoldenZef(S());
    S().main.bUnsavedSpectrum = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("A.SPE"));
    ASSERT_TRUE(WriteSpectrumFile(path));
    // The text is composed again after the save, so this also shows that saving changed nothing
    // that goes into the text.
    EXPECT_EQ(ReadAll(path).toStdString(), Compose(path));
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
    // The directory may hold nothing but the target, so a helper file left beside it would fail
    // the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("A.SPE")});
}

TEST_F(SpectrumFileWriterTest, ASmallFileThatRunsOutOfSpaceIsNotPutInPlace) {
    FillGoldenKib(S());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.spe"));
    EXPECT_FALSE(testing_support::WithDiskFillingUp([&] { return WriteSpectrumFile(path); }, 1024));
    // There was no earlier file, so a failed write has to leave the directory empty. Hidden files
    // are listed too, to catch a partial file under a dotted name.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SpectrumFileWriterTest, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
    FillGoldenZef(S());
    S().main.tSpectrum.tMcaState.nMcsChannels = 16384;
    S().main.bUnsavedSpectrum = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.spe"));
    {
        // The inner scope destroys the QFile, which flushes and closes it, so the old bytes are on
        // disk before the write under test begins.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file\r\n");
    }
    // The result is kept and checked after the helper has returned, so the checks themselves run
    // with the disk back to normal.
    const bool written = testing_support::WithDiskFillingUp([&] { return WriteSpectrumFile(path); });

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), QByteArray("the old file\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.spe")});
    // The flag may be cleared only by a write that succeeded; otherwise a spectrum that reached no
    // file would count as saved.
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
}

TEST_F(SpectrumFileWriterTest, ASmallFileCutShortByAFullDiskKeepsTheOldFile) {
    // Small enough to go out in one piece when the file is closed, where a short write went unnoticed.
    FillGoldenKib(S());
    S().main.bUnsavedSpectrum = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.spe"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file\r\n");
    }
    // Guards the premise of the test: a longer text could partly reach the disk before the close,
    // and the failure would then show up at an earlier step than the one meant here.
    ASSERT_LT(Compose(path).size(), 16384u);
    const bool written = testing_support::WithDiskFillingUp([&] { return WriteSpectrumFile(path); }, 100);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), QByteArray("the old file\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.spe")});
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
}

TEST_F(SpectrumFileWriterTest, WriteIntoReadOnlyDirectoryKeepsTheOldFile) {
    FillGoldenKib(S());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.spe"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Creating or renaming a file needs the write right on its directory, so taking that right
    // away blocks a replacement even though the old file itself stays writable.
    QFile::setPermissions(dir.path(),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Root passes over permission bits, so the write has to run with an ordinary user's rights or
    // it would succeed in spite of them.
    const bool written = testing_support::WithUserFileRights([&] { return WriteSpectrumFile(path); });
    // The write right is given back because QTemporaryDir has to delete the old file when it goes
    // out of scope.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
}

TEST_F(SpectrumFileWriterTest, WriteIntoMissingDirectoryFails) {
    FillGoldenKib(S());
    QTemporaryDir dir;
    // None of the parent directories exists; the writer has to report that as a failure.
    EXPECT_FALSE(WriteSpectrumFile(dir.filePath(QStringLiteral("no/such/dir/a.spe"))));
}

TEST_F(SpectrumFileWriterTest, UserTextsCannotEndABlockOrShiftTheInspectionLines) {
    FillGoldenZef(S());
    // The reader takes a leading '$' as the start of a block, so this remark would end its own
    // block if it were written as it stands. The line feed must still split it into two value
    // lines.
    S().main.tSpectrum.sRemark1 = QStringLiteral("$END:\nline two");
    S().main.tSpectrum.Inspection.sStratum = QStringLiteral("a,b$c");
    S().main.sAdditionalDataLabel = QStringLiteral("n,$");
    const BlockFile file = Blocks();
    // '$' is written as the byte A4. The literal is split because a hexadecimal escape takes in
    // all hex digits that follow, and the E of "END:" would become part of it; the same holds for
    // the "c" further down.
    EXPECT_EQ(file.Lines("$SPEC_REM:")[0], "\xa4"
                                           "END:");
    EXPECT_EQ(file.Lines("$SPEC_REM:")[1], "line two");
    // A comma becomes a semicolon as well, so "a,b$c" stays one value and the inspection line
    // keeps its index 8.
    EXPECT_EQ(file.Lines("$VELTRA_INFO:")[8], "a;b\xa4"
                                              "c");
    EXPECT_EQ(file.Lines("$MCS_ADD_DATA:")[0], "n;\xa4");
    // Reading the text back shows that no block was lost or broken. The replacement is one-way:
    // the reader returns the substituted characters, not the ones that were typed.
    const SpectrumFileContent c = Parse(Compose(), AllOptions(true));
    EXPECT_EQ(c.sMissingBlocks, "");
    EXPECT_EQ(c.sFaultyBlocks, "");
    EXPECT_EQ(c.sReadStratum, QString::fromLatin1("a;b\xa4"
                                                  "c"));
}

TEST_F(SpectrumFileWriterTest, DashesInTheMainRemarkStayInItAsNineAtMost) {
    FillGoldenZef(S());
    const QString ten(10, QLatin1Char('-'));
    const QString nine(9, QLatin1Char('-'));
    // Three cases in one remark: ten dashes inside a line, a run of twenty, and a run of nine
    // beside a short one. A run of ten or more shrinks to nine as a whole, so twenty dashes give
    // nine and not two groups; the nine and the "--" stay as they are.
    S().main.tSpectrum.sRemark1 = QStringLiteral("a") + ten + QStringLiteral("b\r\n") + ten + ten +
                                  QStringLiteral("\r\n") + nine + QStringLiteral(" c -- d");
    S().main.tSpectrum.sRemark2 = QStringLiteral("second ") + ten;
    const BlockFile file = Blocks();
    const std::vector<std::string> lines = file.Lines("$SPEC_REM:");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "a---------b");
    EXPECT_EQ(lines[1], "---------");
    EXPECT_EQ(lines[2], "--------- c -- d");
    // The line of eighty dashes separates the two remarks. The reader ends the main remark at ten
    // dashes, so a longer run left in the text would cut it off early and move its rest into the
    // second remark.
    EXPECT_EQ(lines[3], std::string(80, '-'));
    EXPECT_EQ(lines[4], "second ----------") << "only the main remark is read up to ten dashes";
    const SpectrumFileContent c = Parse(Compose(), AllOptions(true));
    // The main remark comes back with its shortened runs and its line breaks, and the second one
    // with all ten dashes.
    EXPECT_EQ(c.sReadRemark[1], QStringLiteral("a") + nine + QStringLiteral("b\r\n") + nine +
                                    QStringLiteral("\r\n") + nine + QStringLiteral(" c -- d"));
    EXPECT_EQ(c.sReadRemark[2], QStringLiteral("second ") + ten);
}

TEST_F(SpectrumFileWriterTest, McsInputDecidesTheAmplitudeBlocks) {
    FillGoldenZef(S());
    auto& state = S().main.tSpectrum.tMcaState;
    // The first ROI list is emptied and the second gets one ROI, from 50 to 70. With input type 0
    // that ROI must appear nowhere: $ROI holds just the count 0, and neither an ROI_INFO nor an
    // amplitude ROI block is written.
    S().main.tSpectrum.nRoiCount = {0, 1};
    S().main.tSpectrum.Roi[1][0] = {50, 70};
    state.nMcsInputType = 0;
    BlockFile ttl = Blocks();
    for (const char* key :
         {"$MCS_AMP_DATA:", "$MCS_AMP_DATA_REJECTED:", "$MCS_AMP_ROI:", "$MCS_AMP_ROI_INFO:"})
        EXPECT_FALSE(Has(ttl, key)) << key;
    EXPECT_TRUE(Has(ttl, "$DATA_REJECTED:"));
    EXPECT_EQ(ttl.Lines("$ROI:"), std::vector<std::string>{"0"});
    EXPECT_FALSE(Has(ttl, "$ROI_INFO:"));

    // Type 1 swaps the rejected data: $MCS_AMP_DATA_REJECTED appears and $DATA_REJECTED goes.
    state.nMcsInputType = 1;
    BlockFile rate = Blocks();
    EXPECT_FALSE(Has(rate, "$DATA_REJECTED:"));
    EXPECT_TRUE(Has(rate, "$MCS_AMP_DATA_REJECTED:"));
    // The amplitude ROI figures are the library's peak figures of the ROI.
    const auto peak = qornfncs::ComputePeakInfo(S().main.tSpectrum.lData[core::row::Mca], 50, 70, 128);
    // The ROI number takes two places and its limits six each, followed by two columns of nine and
    // three of eleven, which makes 65 characters as long as no value overflows its column. The
    // integral is a floating-point value rounded half to even, so 2.5 would be written as 2.
    const std::string expected = " 1    50    70" + RightAligned(FixedPoint(peak.dCentroid, 2), 9) +
                                 RightAligned(FixedPoint(peak.dFwhm, 2), 9) +
                                 RightAligned(Decimal(core::RoundHalfEven(peak.dIntegral)), 11) +
                                 RightAligned(Decimal(peak.lArea), 11) +
                                 RightAligned(Decimal(peak.lAreaError), 11);
    EXPECT_EQ(rate.Lines("$MCS_AMP_ROI_INFO:"), std::vector<std::string>{expected});
}

TEST_F(SpectrumFileWriterTest, SpecIntegralSumsTheMcsChannels) {
    FillGoldenZef(S());
    auto& sp = S().main.tSpectrum;
    sp.tMcaState.nMcsChannels = 1024;
    sp.tMcaState.nAdcChannels = 4096;
    sp.lData.Clear();
    // All 4096 ADC channels are filled but only the 1024 MCS channels may count: 1024 * 4000000000
    // = 4096000000000. Summing by the ADC count would give four times that, and a 32-bit sum would
    // overflow at the second channel.
    for (std::size_t c = 0; c < 4096; ++c)
        sp.lData[core::row::Mcs][c] = 4000000000u;
    EXPECT_EQ(Blocks().Lines("$SPEC_INTEGRAL:"), std::vector<std::string>{"4096000000000"});
}

TEST_F(SpectrumFileWriterTest, ShapingTimeLineFollowsTheLink) {
    FillGoldenZef(S());
    auto& sp = S().main.tSpectrum;
    EXPECT_EQ(Blocks().Lines("$DTC:"), (std::vector<std::string>{"2", "2.4"}));
    // Without a link the kept shaping time is written, and zero means there is none, so the second
    // line is left out.
    sp.nShapingTime = 0;
    EXPECT_EQ(Blocks().Lines("$DTC:"), (std::vector<std::string>{"2"}));
    // Once the analyser is online, the time comes from its system data in tenths, and the
    // selection picks the byte. Selection 2 takes the high one, where 44 is written as 30.0, that
    // is (44 + 256) / 10; selection 1 takes the low one, where 200 gives 20.0.
    S().core.bMcaOnline = true;
    sp.tMcaSystemData.byShapingTimeLow = 200;
    sp.tMcaSystemData.byShapingTimeHigh = 44;
    EXPECT_EQ(Blocks().Lines("$DTC:"), (std::vector<std::string>{"2", "30.0"}));
    sp.tMcaState.nShapingTimeSelect = 1;
    EXPECT_EQ(Blocks().Lines("$DTC:"), (std::vector<std::string>{"1", "20.0"}));
}

TEST_F(SpectrumFileWriterTest, LiveFiguresWhileAcquiringKeptOnesAfterwards) {
    FillGoldenZef(S());
    auto& sp = S().main.tSpectrum;
    sp.tMcaPower.lBatteryCurrent = 999;
    // Temperatures are held in units of 1/128 degree, so 25 * 128 is written as "25.00".
    sp.tMcaStateZef.nDetectorTemperature = 25 * 128;
    sp.tMcaStateZef.nMcaTemperature = 30 * 128;
    S().main.bAcquiring = true;
    const BlockFile live = Blocks();
    EXPECT_EQ(live.Lines("$POWER_STATE:")[4], "IBAT= 999mA");
    EXPECT_EQ(live.Lines("$TEMPERATURE:"), (std::vector<std::string>{"25.00", "30.00"}));
    // After acquisition the kept values count again: the battery current returns to 450 although
    // the live field still holds 999. A kept reading of zero for pin 3 is written as "not
    // measured", not as a temperature.
    S().main.bAcquiring = false;
    sp.tMcaPower.nPin3ReadingKept = 0;
    const BlockFile kept = Blocks();
    EXPECT_EQ(kept.Lines("$POWER_STATE:")[4], "IBAT= 450mA");
    EXPECT_EQ(kept.Lines("$TEMPERATURE:"), (std::vector<std::string>{"not measured", "37.50"}));
}

TEST_F(SpectrumFileWriterTest, CodesOutsideTheListsWriteNoLine) {
    FillGoldenZef(S());
    auto& sp = S().main.tSpectrum;
    sp.tMcaStateZef.nFirmwareVersion = 0x1205;
    sp.tMcaStateZef.byBaselineRestoring = 9;
    sp.tMcaStateZef.byTriggerFilterHigh = 7;
    sp.tMcaState.nHvInhibitMode = 5;
    sp.tMcaState.nAdcInputMode = 2;
    sp.tMcaStateZefEx.nExtRs232Divisor = 1000;
    // A code without a text loses its own line and the rest of the block moves up. Input mode 2
    // therefore leaves "neg" as the first line of $INPUT, and divisor 1000 leaves the RS232 block
    // starting with its data bits.
    const BlockFile file = Blocks();
    EXPECT_EQ(file.Lines("$MCA_ZEF_TRIGGER_PARAM:"),
              (std::vector<std::string>{"7.0000", "20.0000", "0.00000000000000"}));
    // Lines throws for an absent block, so this also proves that the key line is still written,
    // with no value under it.
    EXPECT_TRUE(file.Lines("$MCA_ZEF_BASELINE_RESTORING:").empty());
    // The trigger filter is the exception: its unknown code is written as a number with a remark.
    EXPECT_EQ(file.Lines("$MCA_ZEF_TRIGGER_FILTER:"), std::vector<std::string>{"7 (unknown)"});
    EXPECT_EQ(file.Lines("$HV:"), std::vector<std::string>{"-1200V"});
    EXPECT_EQ(file.Lines("$INPUT:"), std::vector<std::string>{"neg"});
    EXPECT_EQ(file.Lines("$MCA_ZEF_EXT_PORT_RS232_SETUP:"), (std::vector<std::string>{"8", "even", "1"}));
}

TEST_F(SpectrumFileWriterTest, CarriedIdentityReplacesTheAnalysersBlocks) {
    FillGoldenZef(S());
    auto& file = S().spectrumFile;
    // The flag puts the carried texts in force. The date, power state and BT texts hold several
    // lines joined by CR LF, the latter two with their own key line, so they go out as whole
    // blocks. The firmware line is left unset on purpose, and the writer fills in "FW# 0000" for
    // it.
    file.bFileIdentityInForce = true;
    file.FileDeviceType = QStringLiteral("MCA-KIB");
    file.FileSerialLine = QStringLiteral("SN#  417");
    file.FileHardwareLine = QStringLiteral("HW# 0412");
    file.FileDateText = QStringLiteral("01/02/2020 10:00:00\r\n01/02/2020 10:00:00 UTC");
    file.FilePowerStateText = QStringLiteral("$POWER_STATE:\r\nI+12=   1mA");
    file.FileBtBlock = QStringLiteral("$BT:\r\n77");
    const std::string first = Compose();
    const BlockFile carried(first);
    EXPECT_EQ(carried.Lines("$DEVICE_ID:"),
              (std::vector<std::string>{"MCA-KIB", "SN#  417", "HW# 0412", "FW# 0000"}));
    EXPECT_EQ(carried.Lines("$MCA_KIB_ID:")[2], "FW# 0000");
    EXPECT_EQ(carried.Lines("$DATE_MEA:")[0], "01/02/2020 10:00:00");
    EXPECT_EQ(carried.Lines("$POWER_STATE:"), std::vector<std::string>{"I+12=   1mA"});
    EXPECT_EQ(carried.Lines("$BT:"), std::vector<std::string>{"77"});
    // The present analyser's figures must not appear under another device's identity, so these
    // blocks are absent instead of being filled from the live state.
    for (const char* key : {"$MCA_ZEF_OFFSET_DAC:", "$MCA_ZEF_EXT_PORT:", "$TEMPERATURE:", "$PD_COUNTS:",
                            "$STAB_OFFSET:", "$REC_COUNTER:"})
        EXPECT_FALSE(Has(carried, key)) << key;
    // Saving again writes the same carried blocks, each once.
    EXPECT_EQ(Compose(), first);

    // A measurement start clears the identity: the analyser's own blocks come back.
    S().spectrumFile = SpectrumFileVars{};
    const BlockFile own = Blocks();
    EXPECT_EQ(own.Lines("$DEVICE_ID:")[0], "MCA-ZEF");
    EXPECT_EQ(own.Lines("$PD_COUNTS:"), std::vector<std::string>{"131073"});
    EXPECT_TRUE(Has(own, "$TEMPERATURE:"));
}

// The figures taken with the spectrum from the analyser, not the live records', which by now may be the next
// sweep's: in the file of Ctrl+S and of the automatic saving, and in the TREND99 window's. A spectrum that
// took none writes the live ones; a carried-over identity writes its own blocks.
TEST_F(SpectrumFileWriterTest, EveryWriterWritesThePdCountsAndBtTakenWithTheSpectrum) {
    // The trend writer needs a progress line to report to; this one shows nothing.
    struct Quiet : core::ProgressLine {
        void Show(const QString&) override {}
    };
    const auto saved = [](const QString& path) { return WriteSpectrumFile(path); };
    const auto trend = [](const QString& path) {
        Quiet line;
        return WriteTrendSpectrumFile(path, line);
    };
    // The taken PD count decides for both blocks: with -1 the BT falls back to the live 123456
    // too, although lBt holds 2517. The second case is 2^48 - 1, which would be cut by a 32-bit
    // field and rounded by a float.
    const struct {
        const char* name;
        int64_t taken; // -1: none taken
        bool carried;
        const char* pdCounts;
        const char* bt;
    } cases[] = {
        {"taken with the spectrum", 9976, false, "9976", "2517"},
        {"48 bits taken", 281474976710655, false, "281474976710655", "2517"},
        {"none taken: the live records'", -1, false, "131073", "123456"},
        {"a carried identity's blocks", 9976, true, "77", "88"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Two lambdas have different types, so both are wrapped in std::function to fit one
        // initializer list.
        for (const auto& [writer, write] :
             {std::pair{"Ctrl+S", std::function<bool(const QString&)>(saved)},
              std::pair{"TREND99", std::function<bool(const QString&)>(trend)}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + writer);
            // Refilled for each writer, so neither sees what the other's save left in the golden
            // state. The loop itself never takes back a carried identity, so a case added after
            // the last one would rely on this call to clear it.
            FillGoldenZef(S()); // live: PD counts 131073, BT 123456
            S().main.tSpectrum.cyPdCounts = c.taken;
            S().main.tSpectrum.lBt = 2517;
            if (c.carried) {
                auto& file = S().spectrumFile;
                file.bFileIdentityInForce = true;
                file.FilePdCountsBlock = QStringLiteral("$PD_COUNTS:\r\n77");
                file.FileBtBlock = QStringLiteral("$BT:\r\n88");
            }
            const QString path = dir.filePath(QStringLiteral("x.spe"));
            ASSERT_TRUE(write(path));
            const BlockFile file(ReadAll(path).toStdString());
            EXPECT_EQ(file.Lines("$PD_COUNTS:"), std::vector<std::string>{c.pdCounts});
            EXPECT_EQ(file.Lines("$BT:"), std::vector<std::string>{c.bt});
        }
    }
}

TEST_F(SpectrumFileWriterTest, DateOfStartStampZeroIsTheAnalysersEpoch) {
    FillGoldenKib(S());
    // Stamp 0 lies eight hours before the Unix epoch, and 86400 seconds move the date on by
    // exactly one day, to 16:00 on 01/01/1970. A stamp of zero is thus written as a date and not
    // treated as missing.
    EXPECT_EQ(Blocks().Lines("$DATE_MEA:"),
              (std::vector<std::string>{"12/31/1969 16:00:00", "12/31/1969 16:00:00 UTC"}));
    S().main.tSpectrum.lStartTime = 86400;
    EXPECT_EQ(Blocks().Lines("$DATE_MEA:")[1], "01/01/1970 16:00:00 UTC");
}
