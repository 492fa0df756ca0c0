// The writer of a repeat cycle: the golden cycle files byte for byte, the blocks that depend on the model,
// the firmware and the extension port, and that a failed write leaves nothing behind.
#include "spectrum_file/SpectrumFileSeams.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/spectrum_file/GoldenSpectra.h"
#include "tests/spectrum_file/SpectrumFileTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// A test fills the program state first and then calls WriteAs or Blocks, which write from that
// state. Each test gets its own scratch directory, removed together with the fixture.
class RepeatWriterTest : public testing_support::VeltraTest {
protected:
    // Writes the cycle into a scratch directory and returns the file with `shownPath` in place of the real
    // path, so the remark block reads as if it had been written there.
    std::string WriteAs(const char* shownPath) {
        // The name is the same on every call, so a test that writes several times replaces its
        // earlier file.
        const QString path = dir.filePath(QStringLiteral("R01000017.spe"));
        // EXPECT rather than ASSERT, because a gtest ASSERT can be used only in functions that
        // return void.
        EXPECT_TRUE(WriteRepeatSpectrumFile(path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        std::string bytes = file.readAll().toStdString();
        const std::string real = path.toStdString();
        // The scratch directory has a different name on each run, so the path inside the file must
        // be swapped before a comparison byte by byte. The first occurrence is replaced; if there
        // is none the bytes stay as they are, since replace would throw at npos.
        const auto at = bytes.find(real);
        if (at != std::string::npos)
            bytes.replace(at, real.size(), shownPath);
        return bytes;
    }
    BlockFile Blocks() { return BlockFile(WriteAs(kGoldenRepeatZefPath)); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RepeatWriterTest, ZefAndKibCyclesWriteTheGoldenFilesByteForByte) {
    // The debug text comes from an installed source, so a fixed one is put in for the golden
    // files. It is taken out again at the end of the test; the EXPECTs between do not return
    // early, so a mismatch still reaches that line.
    InstallDebugInfoSource([] { return QString::fromLatin1(kGoldenDebugText); });
    FillGoldenRepeatZef(S());
    EXPECT_EQ(WriteAs(kGoldenRepeatZefPath), Fixture("golden_repeat_zef.spe"));
    FillGoldenRepeatKib(S());
    EXPECT_EQ(WriteAs(kGoldenRepeatKibPath), Fixture("golden_repeat_kib.spe"));
    InstallDebugInfoSource(nullptr);
}

TEST_F(RepeatWriterTest, BlocksFollowTheModelFirmwareEditionPortAndLink) {
    using Lines = std::vector<std::string>;
    // Each case makes one change to the golden ZEF state and looks at one block; empty lines mean
    // that its presence alone is checked. The lambdas capture nothing, which lets them convert to
    // the plain function pointer. In the case for firmware words from 0x8000, 0x9000 as an int16_t
    // is 36864 - 65536 = -28672, and so compares below 0x1202.
    const struct {
        const char* name;
        void (*change)(core::ProgramState&);
        const char* key;
        bool present;
        Lines lines; // checked when present and not empty
    } cases[] = {
        {"a carried identity is ignored",
         [](core::ProgramState& s) {
             // The carried values differ from the golden ones on purpose: if the writer used them,
             // the block would show MCA-KIB and 99 instead of MCA-ZEF and 3012.
             s.spectrumFile.bFileIdentityInForce = true;
             s.spectrumFile.FileDeviceType = QStringLiteral("MCA-KIB");
             s.spectrumFile.FileSerialLine = QStringLiteral("SN#   99\r\n");
             s.spectrumFile.FileDateText = QStringLiteral("01/01/2001 00:00:00\r\n");
             s.spectrumFile.FileTemperatureBlock = QStringLiteral("$TEMPERATURE:\r\n1.00\r\n");
             s.spectrumFile.FilePowerStateText = QStringLiteral("$POWER_STATE:\r\nI+12=   1mA\r\n");
         },
         "$DEVICE_ID:", true, Lines{"MCA-ZEF", "SN# 3012", "HW# 0203", "FW# 2003"}},
        {"a carried date is ignored",
         [](core::ProgramState& s) { s.spectrumFile.bFileIdentityInForce = true; }, "$DATE_MEA:", true,
         Lines{"03/02/2026 08:25:30", "03/02/2026 08:25:30 UTC"}},
        {"a KIB has no ZEF group",
         [](core::ProgramState& s) { s.main.tSpectrum.nMcaModel = 0; },
         "$MCA_ZEF_GATING:",
         false,
         {}},
        {"a KIB has no pile-up counter",
         [](core::ProgramState& s) { s.main.tSpectrum.nMcaModel = 0; },
         "$PUR_COUNTER:",
         false,
         {}},
        {"a KIB has no temperatures",
         [](core::ProgramState& s) { s.main.tSpectrum.nMcaModel = 0; },
         "$TEMPERATURE:",
         false,
         {}},
        {"a KIB's real time is the cycle's", [](core::ProgramState& s) { s.main.tSpectrum.nMcaModel = 0; },
         "$RT:", true, Lines{"100.0000"}},
        {"firmware below 0x1202 has no pile-up counter",
         [](core::ProgramState& s) { s.main.tSpectrum.tMcaStateZef.nFirmwareVersion = 0x1201; },
         "$PUR_COUNTER:",
         false,
         {}},
        {"firmware 0x1202 writes a zero counter",
         [](core::ProgramState& s) {
             // The lowest firmware that gets the block, one above the 0x1201 of the case before. A
             // counter of zero is a value like any other and must not suppress the block.
             s.main.tSpectrum.tMcaStateZef.nFirmwareVersion = 0x1202;
             s.main.tSpectrum.tMcaStateZefEx.lPurCounterKept = 0;
         },
         "$PUR_COUNTER:", true, Lines{"0"}},
        {"firmware words from 0x8000 count as below 0x1202",
         [](core::ProgramState& s) { s.main.tSpectrum.tMcaStateZef.nFirmwareVersion = int16_t(0x9000); },
         "$PUR_COUNTER:",
         false,
         {}},
        {"an edition other than 0 has no supply voltages",
         [](core::ProgramState& s) { s.main.tSpectrum.tMcaStateZef.nEdition = 3; }, "$POWER_STATE:", true,
         Lines{"I+12=  35mA", "I-12=  -3mA", "I+24= 120mA", "I-24=   0mA", "IBAT= 450mA", "IHV =   1mA",
               "ICHR=   0mA", "UBAT=7400mV", "UHVs=3000V"}},
        {"part A at code 4 sets the port up",
         [](core::ProgramState& s) {
             // Index 0 is part A and index 2 is part C. Code 4 in part A is enough for the setup
             // block.
             auto* f = s.main.tSpectrum.tMcaStateZefEx.byExtPortFeature;
             f[0] = 4, f[1] = 1, f[2] = 2;
         },
         "$MCA_ZEF_EXT_PORT_RS232_SETUP:",
         true,
         {}},
        {"but only code 5 has received bytes",
         [](core::ProgramState& s) {
             // The same port settings as in the case before, now checked against the input block,
             // which must stay out although the setup block is written.
             auto* f = s.main.tSpectrum.tMcaStateZefEx.byExtPortFeature;
             f[0] = 4, f[1] = 1, f[2] = 2;
         },
         "$MCA_ZEF_EXT_PORT_RS232_INPUT:",
         false,
         {}},
        {"part C at code 5 has received bytes",
         [](core::ProgramState& s) {
             // Part A is cleared so that it cannot be what brings the block in.
             auto* f = s.main.tSpectrum.tMcaStateZefEx.byExtPortFeature;
             f[0] = 0, f[2] = 5;
         },
         "$MCA_ZEF_EXT_PORT_RS232_INPUT:",
         true,
         {}},
        {"online the shaping time follows",
         [](core::ProgramState& s) {
             // The expected 2.0 matches the high shaping time of 20 read in tenths; the low one of
             // 10 would give 1.0.
             s.core.bMcaOnline = true;
             s.main.tSpectrum.tMcaSystemData.byShapingTimeHigh = 20;
             s.main.tSpectrum.tMcaSystemData.byShapingTimeLow = 10;
         },
         "$DTC:", true, Lines{"2", "2.0"}},
        {"a debug window shown adds nothing",
         [](core::ProgramState& s) { s.main.bDebugWindowShown = true; },
         "$DEBUG_INFO",
         false,
         {}},
        {"zero cycle figures are still written",
         [](core::ProgramState& s) { s.main.tSpectrum.tMcaSystemData = devlink::McaSystemData{}; },
         "$BT:", true, Lines{"0"}},
        {"a negative live time keeps its sign",
         [](core::ProgramState& s) {
             // The line holds live time, then real time. The expected -1 fits 1 s of real time
             // less 2999 ms of dead time, which is -1.999 with its fraction cut off rather than
             // rounded to -2.
             s.main.tSpectrum.tMcaSystemData.lCycleRealTime = 1;
             s.main.tSpectrum.tMcaSystemData.lCycleDeadTime = 2999;
         },
         "$MEAS_TIM:", true, Lines{"-1 1"}},
    };
    for (const auto& c : cases) {
        // Refilled for every case, because the change is made to the shared program state and
        // would otherwise carry over, such as the model set to 0.
        FillGoldenRepeatZef(S());
        c.change(S());
        const BlockFile file = Blocks();
        // Ends the test on a mismatch, so Lines is not asked for a block that the file lacks.
        ASSERT_EQ(file.Has(c.key), c.present) << c.name;
        if (c.present && !c.lines.empty()) {
            EXPECT_EQ(file.Lines(c.key), c.lines) << c.name;
        }
    }
}

TEST_F(RepeatWriterTest, AFailedWriteLeavesNoFileAndTheSpectrumUnsaved) {
    FillGoldenRepeatZef(S());
    // Set by hand so that the test can see it survive both failures and then be cleared by the
    // write that succeeds.
    S().main.bUnsavedSpectrum = true;
    // The subdirectory is not created, so the file cannot be opened.
    const QString missing = dir.filePath(QStringLiteral("missing/R000000.spe"));
    WriteFailure failure;
    EXPECT_FALSE(WriteRepeatSpectrumFile(missing, RepeatSpectrumFileBytes(missing), &failure));
    EXPECT_FALSE(failure.reason.isEmpty());
    EXPECT_FALSE(failure.noRoom) << "a missing directory is no full disk";
    EXPECT_TRUE(S().main.bUnsavedSpectrum);

    const QString path = dir.filePath(QStringLiteral("R000001.spe"));
    // The same failure object is passed again, so noRoom has to change from false to true here.
    // The write starts in an existing directory and fails for lack of room; the reason is the
    // system's text for EFBIG, which counts as no room.
    EXPECT_FALSE(testing_support::WithDiskFillingUp(
        [&] { return WriteRepeatSpectrumFile(path, RepeatSpectrumFileBytes(path), &failure); }));
    EXPECT_EQ(failure.reason, "File too large");
    EXPECT_TRUE(failure.noRoom);
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also be found.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";

    // The path that just failed can be written once there is room, and this success is what clears
    // the unsaved mark.
    ASSERT_TRUE(WriteRepeatSpectrumFile(path));
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
}

// A repeat series stops on a failure that the next file would meet too: no room, whether the disk is full,
// the user's quota is used up or the file is larger than the file system allows. Any other failure may pass.
TEST(WriteFailureTest, AFullQuotaCountsAsAFullDiskAndOtherFailuresDoNot) {
    // EFBIG belongs to the true group because the next file of the series would hit the same
    // limit. An error of 0, meaning no error was recorded, must not be taken for a full disk.
    const struct {
        int error;
        bool noRoom;
    } cases[] = {{ENOSPC, true}, {EDQUOT, true}, {EFBIG, true},   {EACCES, false}, {EPERM, false},
                 {EROFS, false}, {EIO, false},   {ENOENT, false}, {EISDIR, false}, {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNoRoomError(c.error), c.noRoom) << std::strerror(c.error);
}
