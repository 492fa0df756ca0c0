// The automatic saving: its file names, the questions about an existing file, the hand-overs to Save as, the
// report beside the spectrum, a full or write-protected drive and a failed write.
#include "printing/Autosave.h"
#include "core/PathHelpers.h"
#include "printing/ReportFile.h"
#include "tests/printing/ExportTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserFileRights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {

using printing_test::FilesIn;

// Takes the place of the program's window side. AutosaveSpectrum reports to it, and it records
// each call so that a test can tell a finished save (a path in saved) from a hand-over to Save as
// (a count in saveKeys).
class RecordingHost : public printing::AutosaveHost {
public:
    // Acts as an operator who types a remark at once: the text is already in the state when the
    // call returns, so a file written afterwards contains it.
    void ShowRemarksWindow() override {
        ++remarksShown;
        core::State().main.tSpectrum.sRemark2 = QStringLiteral("typed");
    }
    void ShowSavedSpectrumFile(const QString& path) override { saved << path; }
    void QueueSaveKey() override { ++saveKeys; }

    int remarksShown = 0;
    QStringList saved;
    int saveKeys = 0;
};

// Each test changes this starting state, queues the expected messages with their answers in seams,
// calls Run and then checks the host, the state and the directory. A run with nothing changed
// saves INS00042.spe and its report.
class AutosaveTest : public testing_support::VeltraTest {
protected:
    void SetUp() override {
        auto& c = S().core;
        c.sAutosaveDirectory = Directory();
        c.nAutosaveFileNameMode = 0;
        c.sAutosaveFileNameBegin = QStringLiteral("INS");
        c.lAutosaveFileNumber = 42;
        c.bAutosaveReportFile = true;
        c.bPromptForRemarks = false;
        // Remarks left over from an earlier file. They are not empty, so a test can see whether a
        // run without the remarks prompt really clears them.
        S().main.tSpectrum.sRemark2 = QStringLiteral("the last file's");
        S().main.bUnsavedSpectrum = true;
    }
    // The query is installed for the whole process, not for one fixture, so a small drive set up
    // by one test would still be in force in the next.
    void TearDown() override { core::InstallDriveSpaceQuery(nullptr); }

    // The directory is named here but not created. A test that needs it beforehand makes it with
    // mkpath or through Existing; otherwise the run itself has to create it.
    QString Directory() const { return dir.filePath(QStringLiteral("auto")); }
    QString PathOf(const QString& name) const { return Directory() + QLatin1Char('/') + name; }
    // Puts an old file in the way, with the content "the old file\r\n". Tests compare against that
    // text to see whether the file was replaced.
    void Existing(const QString& name) {
        QDir().mkpath(Directory());
        printing_test::WriteOld(PathOf(name));
    }
    void Run() { printing::AutosaveSpectrum(host); }
    // Nothing saved, nothing handed over.
    void ExpectNothingSaved() {
        EXPECT_TRUE(host.saved.isEmpty());
        EXPECT_EQ(host.saveKeys, 0);
        EXPECT_TRUE(S().main.bUnsavedSpectrum);
        // Compares with the number from SetUp, so a test that has changed or used up the number
        // must set it back to 42 before it relies on this check.
        EXPECT_EQ(S().core.lAutosaveFileNumber, 42);
    }
    // Handed over to Save as, which asks for no remarks then.
    void ExpectHandedOver() {
        // The file number is not checked here, because callers start from different numbers; those
        // for which it matters compare it themselves.
        EXPECT_TRUE(host.saved.isEmpty());
        EXPECT_EQ(host.saveKeys, 1);
        EXPECT_TRUE(S().main.bSkipRemarksPrompt);
        EXPECT_TRUE(S().main.bUnsavedSpectrum);
    }

    QTemporaryDir dir;
    RecordingHost host;
};

} // namespace

// The number is padded to five digits, so 42 gives 00042 and 99999 just fills the field. An empty
// beginning is allowed and leaves the digits alone. The report path replaces the extension
// whatever its case, and the new one is in small letters.
TEST(AutosaveNames, NumberedReportAndDirectoryForms) {
    EXPECT_EQ(printing::NumberedFileName("INS", 42), "INS00042.spe");
    EXPECT_EQ(printing::NumberedFileName("ABC", 99999), "ABC99999.spe");
    EXPECT_EQ(printing::NumberedFileName("", 0), "00000.spe");
    EXPECT_EQ(printing::PathInDirectory("/data", "a.spe"), "/data/a.spe");
    EXPECT_EQ(printing::PathInDirectory("/", "a.spe"), "/a.spe") << "a root gets no second separator";
    EXPECT_EQ(printing::ReportPathOf("/data/INS00042.spe"), "/data/INS00042.rep");
    EXPECT_EQ(printing::ReportPathOf("/data/X.SPE"), "/data/X.rep");
}

TEST_F(AutosaveTest, NumberedFileWithItsReportInANewDirectory) {
    Run();
    EXPECT_EQ(FilesIn(Directory()), (QStringList{"INS00042.rep", "INS00042.spe"}));
    EXPECT_TRUE(printing_test::ReadAll(PathOf("INS00042.spe")).startsWith("$APPLICATION_ID:\r\n"));
    EXPECT_TRUE(printing_test::ReadAll(PathOf("INS00042.rep")).startsWith("QORN - Veltra Report\r\n"));
    EXPECT_EQ(host.saved, QStringList{PathOf("INS00042.spe")});
    EXPECT_EQ(S().core.lAutosaveFileNumber, 43);
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
    EXPECT_EQ(host.remarksShown, 0);
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "") << "remarks not asked: the additional ones are dropped";
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(AutosaveTest, NamesAndCounterByMode) {
    struct Case {
        const char* what;
        int16_t mode;
        const char* code;
        int32_t number;
        const char* file;
        int32_t numberAfter;
    };
    // 99999 is the last number with five digits, so after saving it the counter goes back to 0.
    // With the facility code as the name no number is used, and the 7 stays.
    const Case cases[] = {
        {"last number", 0, "", 99999, "INS99999.spe", 0},
        {"facility code", 1, "RN-1", 7, "RN-1.spe", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S().core.nAutosaveFileNameMode = c.mode;
        S().main.tSpectrum.Inspection.sFacilityCode = QString::fromLatin1(c.code);
        S().core.lAutosaveFileNumber = c.number;
        S().core.bAutosaveReportFile = false;
        // One host serves both cases, and the check below compares the whole list, so the path of
        // the case before has to go.
        host.saved.clear();
        Run();
        EXPECT_EQ(host.saved, QStringList{PathOf(QString::fromLatin1(c.file))});
        EXPECT_TRUE(QFile::exists(PathOf(QString::fromLatin1(c.file))));
        EXPECT_EQ(S().core.lAutosaveFileNumber, c.numberAfter);
    }
}

TEST_F(AutosaveTest, MissingOrUnusableFacilityCodeHandsOverWithoutAskingForRemarks) {
    S().core.nAutosaveFileNameMode = 1;
    // Switched on so that the zero count of remarks windows below means something: the name is
    // checked before the remarks are asked for.
    S().core.bPromptForRemarks = true;
    // A missing code and one with path parts, which would lead out of the autosave directory, are
    // both refused as file names.
    for (const char* code : {"", "../elsewhere"}) {
        SCOPED_TRACE(code);
        S().main.tSpectrum.Inspection.sFacilityCode = QString::fromLatin1(code);
        // The expected text is just a part of the message. The full wording for the empty code is
        // compared after the loop.
        seams.ExpectMessage(QStringLiteral("Cannot create autosave file name!\r\r"));
        host.saveKeys = 0;
        Run();
        EXPECT_EQ(seams.messages.back().helpContext, 10001);
        EXPECT_EQ(host.remarksShown, 0);
        ExpectHandedOver();
        // Holds if the directory was never made as well as if it was made and stayed empty.
        EXPECT_FALSE(QFileInfo::exists(Directory()) && !FilesIn(Directory()).isEmpty()) << "nothing written";
    }
    // The messages are not cleared between the two codes, so the front one belongs to the empty
    // code and the sounds add up to two.
    EXPECT_EQ(seams.messages.front().text, "Cannot create autosave file name!\r\rFacility code is missing.");
    EXPECT_EQ(seams.WarningSounds(), 2);
}

TEST_F(AutosaveTest, ExistingNumberedFile) {
    const QString shown = core::AbbreviatePath(Directory()) + QStringLiteral("/INS00042.spe");
    struct Case {
        const char* what;
        // A second answer is given just where the first is No, since Yes to overwriting leaves
        // nothing more to ask.
        std::vector<core::Answer> answers; // to overwrite?, to find a name?
        int32_t numberBefore;
        // Places without a name are filled with null pointers, which the loop below skips.
        const char* existing[3];
        const char* written; // nullptr: handed over
        int32_t numberAfter;
    };
    const Case cases[] = {
        {"overwrite", {core::Answer::Yes}, 42, {"INS00042.spe"}, "INS00042.spe", 43},
        {"next free number",
         {core::Answer::No, core::Answer::Yes},
         42,
         {"INS00042.spe", "INS00043.spe"},
         "INS00044.spe",
         45},
        {"the operator names it", {core::Answer::No, core::Answer::No}, 42, {"INS00042.spe"}, nullptr, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the case before would change the search: the second case leaves INS00044.spe
        // behind, for example.
        QDir(Directory()).removeRecursively();
        for (const char* name : c.existing)
            if (name)
                Existing(QString::fromLatin1(name));
        S().core.lAutosaveFileNumber = c.numberBefore;
        S().core.bAutosaveReportFile = false;
        // The hand-over sets this flag and the file name below, so both are reset to show what
        // this case does.
        S().main.bSkipRemarksPrompt = false;
        S().main.sCurrentSpectrumFile.clear();
        S().main.bUnsavedSpectrum = true;
        host = {};
        seams.messages.clear();
        seams.ExpectMessage(QStringLiteral("File \"") + shown +
                                QStringLiteral("\" already exists!\r\rOverwrite?"),
                            c.answers[0]);
        if (c.answers.size() > 1)
            seams.ExpectMessage(QStringLiteral("Find suitable file name automatically?"), c.answers[1]);
        Run();
        EXPECT_EQ(seams.messages[0].defaultButton, 1) << "No is the default";
        if (c.answers.size() > 1) {
            EXPECT_EQ(seams.messages[1].icon, core::Icon::Question);
            EXPECT_EQ(seams.messages[1].helpContext, 10004);
        }
        // In the second case 42 and 43 are taken, so 44 is written and the counter moves on to 45.
        // After a hand-over it stays at 42.
        EXPECT_EQ(S().core.lAutosaveFileNumber, c.numberAfter);
        if (c.written) {
            EXPECT_EQ(host.saved, QStringList{PathOf(QString::fromLatin1(c.written))});
            EXPECT_NE(printing_test::ReadAll(PathOf(QString::fromLatin1(c.written))), "the old file\r\n");
        } else {
            ExpectHandedOver();
            EXPECT_EQ(S().main.sCurrentSpectrumFile, PathOf("INS00042.spe")) << "proposed in the save dialog";
            EXPECT_EQ(printing_test::ReadAll(PathOf("INS00042.spe")), "the old file\r\n");
        }
    }
}

// Starting from 99998, the search finds 99999 taken and ends there. Had it gone on from 0, it
// would have passed INS00000.spe and saved as INS00001.spe, and the hand-over check would fail.
TEST_F(AutosaveTest, NoFreeNumberAboveHandsOverTheFirstName) {
    S().core.lAutosaveFileNumber = 99998;
    Existing("INS99998.spe");
    Existing("INS99999.spe");
    Existing("INS00000.spe"); // the search does not start again at 0
    seams.ExpectMessage(QStringLiteral("already exists!"), core::Answer::No);
    seams.ExpectMessage(QStringLiteral("Find suitable file name automatically?"), core::Answer::Yes);
    seams.ExpectMessage(QStringLiteral("Cannot find suitable file name."));
    Run();
    EXPECT_EQ(seams.messages.back().text, "Cannot find suitable file name.");
    EXPECT_EQ(seams.messages.back().helpContext, 10005);
    ExpectHandedOver();
    // The name proposed is the one first asked about, not the last one tried.
    EXPECT_EQ(S().main.sCurrentSpectrumFile, PathOf("INS99998.spe"));
    EXPECT_EQ(S().core.lAutosaveFileNumber, 99998);
}

TEST_F(AutosaveTest, ExistingFacilityCodeFile) {
    S().core.nAutosaveFileNameMode = 1;
    S().main.tSpectrum.Inspection.sFacilityCode = QStringLiteral("RN-1");
    S().core.bAutosaveReportFile = false;
    Existing("RN-1.spe");
    seams.ExpectMessage(QStringLiteral("already exists!\r\rOverwrite?"), core::Answer::No);
    Run();
    EXPECT_EQ(seams.messages.back().defaultButton, 0) << "Yes is the default";
    EXPECT_EQ(seams.messages.size(), 1u) << "no automatic search in this mode";
    ExpectHandedOver();
    // Unlike a numbered name, the facility code's name is not proposed in the save dialog.
    EXPECT_EQ(S().main.sCurrentSpectrumFile, "");

    // Yes on a write-protected file: refused.
    host = {};
    QFile::setPermissions(PathOf("RN-1.spe"), QFile::ReadOwner);
    seams.ExpectMessage(QStringLiteral("already exists!"), core::Answer::Yes);
    seams.ExpectMessage(QStringLiteral("Cannot save the file!\r\rThe file is read only."));
    Run();
    // A refusal after Yes ends the run: it neither saves nor hands over to Save as.
    EXPECT_EQ(host.saveKeys, 0);
    EXPECT_TRUE(host.saved.isEmpty());
    EXPECT_EQ(printing_test::ReadAll(PathOf("RN-1.spe")), "the old file\r\n");
}

TEST_F(AutosaveTest, RemarksAreAskedBeforeTheFileIsWritten) {
    S().core.bPromptForRemarks = true;
    Run();
    EXPECT_EQ(host.remarksShown, 1);
    // The host sets this text during the run, so finding it in the file proves the order of the
    // two steps.
    EXPECT_NE(printing_test::ReadAll(PathOf("INS00042.spe")).indexOf("typed\r\n"), -1);
}

TEST_F(AutosaveTest, FullDriveOrFailedWrite) {
    // A drive with room for two units of 4096 bytes: a spectrum of 128 MCS channels without an amplitude
    // spectrum (3328 bytes) fits, a report (16384 bytes) does not.
    auto& mca = S().main.tSpectrum.tMcaState;
    mca.nMode = devlink::mode::Mcs;
    mca.nMcsChannels = 128;
    mca.nMcsInputType = 0;
    // The query gives the same answer each time, whatever has been written. The spectrum needs one
    // unit of 4096 bytes, the report four, and two are free.
    core::InstallDriveSpaceQuery([](const QString&) { return core::DriveSpace{2, 4096}; });
    seams.ExpectMessage(QStringLiteral("The disk is full!\r\rCannot save the report."));
    Run();
    EXPECT_EQ(FilesIn(Directory()), QStringList{"INS00042.spe"});
    EXPECT_EQ(host.saved, QStringList{PathOf("INS00042.spe")}) << "the spectrum file stands";
    // A missing report does not undo the save: the number is used up and the spectrum counts as
    // saved.
    EXPECT_EQ(S().core.lAutosaveFileNumber, 43);
    EXPECT_FALSE(S().main.bUnsavedSpectrum);

    // No room for the spectrum either.
    QDir(Directory()).removeRecursively();
    // The first run has saved, so the flag, the number and the host go back to their starting
    // values for ExpectNothingSaved.
    S().main.bUnsavedSpectrum = true;
    S().core.lAutosaveFileNumber = 42;
    host = {};
    core::InstallDriveSpaceQuery([](const QString&) { return core::DriveSpace{0, 4096}; });
    seams.ExpectMessage(QStringLiteral("The disk is full!\r\rCannot save the spectrum."));
    Run();
    ExpectNothingSaved();
    EXPECT_TRUE(FilesIn(Directory()).isEmpty());

    // Room, but the disk fills up while writing.
    core::InstallDriveSpaceQuery(nullptr);
    mca.nMcsChannels = 4096;
    // An old file is put in place to show that a failed overwrite leaves its content whole.
    Existing("INS00042.spe");
    seams.ExpectMessage(QStringLiteral("already exists!"), core::Answer::Yes);
    // The writer's own reason.
    seams.ExpectMessage(QStringLiteral("Cannot save the spectrum.\r\r") +
                        QString::fromLocal8Bit(std::strerror(EFBIG)));
    // Run returns nothing, so the comma expression gives the helper a value to return.
    testing_support::WithDiskFillingUp([&] { return (Run(), 0); });
    ExpectNothingSaved();
    EXPECT_EQ(printing_test::ReadAll(PathOf("INS00042.spe")), "the old file\r\n");
    EXPECT_EQ(FilesIn(Directory()), QStringList{"INS00042.spe"}) << "no temporary file";
    // One for the full drive at the report, one at the spectrum, one for the overwrite question
    // and one for the failed write.
    EXPECT_EQ(seams.WarningSounds(), 4) << "each message after the warning sound";
}

TEST_F(AutosaveTest, WriteProtectedDirectoryIsReportedBeforeAnythingIsAskedOrWritten) {
    QDir().mkpath(Directory());
    printing_test::MakeReadOnlyDirectory(Directory());
    S().core.bPromptForRemarks = true;
    const QString drive = core::DriveRoot(Directory());
    const QString text =
        QStringLiteral("To ") + drive + QStringLiteral(" cannot be accessed.\rThe device is read only.");
    // The same message is expected twice: Retry repeats the test on the still protected directory,
    // and Cancel then ends the run.
    seams.ExpectMessage(text, core::Answer::Retry);
    seams.ExpectMessage(text, core::Answer::Cancel);
    // Permission bits do not stop a superuser, so the run needs an ordinary user's rights for the
    // protection to take effect.
    testing_support::WithUserFileRights([&] { return (Run(), 0); });
    // Made writable again before the checks, since the directory is removed further down and the
    // temporary directory must be able to clean up.
    printing_test::MakeWritableDirectory(Directory());
    EXPECT_EQ(seams.messages.size(), 2u) << "Retry tests again";
    EXPECT_EQ(seams.messages[0].buttons, core::Buttons::RetryCancel);
    EXPECT_EQ(seams.messages[0].icon, core::Icon::Critical);
    EXPECT_EQ(host.remarksShown, 0);
    ExpectNothingSaved();
    EXPECT_TRUE(FilesIn(Directory()).isEmpty()) << "no probe left behind";

    // A directory that does not exist yet is probed in the level above it, and created.
    QDir(Directory()).removeRecursively();
    // Three levels are missing here, as the autosave directory itself has just been removed; the
    // run has to create them all.
    S().core.sAutosaveDirectory = Directory() + QStringLiteral("/2026/march");
    Run();
    EXPECT_EQ(FilesIn(S().core.sAutosaveDirectory), (QStringList{"INS00042.rep", "INS00042.spe"}));
    // The temporary directory is the nearest level that exists, so a file left over from the probe
    // would show up here.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}
