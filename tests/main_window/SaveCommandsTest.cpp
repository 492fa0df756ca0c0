// Save as: the file dialog it sets up, the checks of the chosen file, the written spectrum file, the remarks
// asked for before it, and the recently used files, title and caption that follow a save.
#include "main_window/SaveCommands.h"
#include "core/PathHelpers.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "platform/devlink/FaultInjector.h"
#include "platform/devlink/SimProfiles.h"
#include "setup_dialogs/RemarksWindow.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SimFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

namespace {

// What the system says of a write stopped by the file size limit that fills the disk here.
QString FileTooLarge() {
    // The text is taken from the system instead of being written out here, because its wording
    // depends on the platform and the language. strerror returns bytes in the local encoding,
    // hence the conversion.
    return QString::fromLocal8Bit(std::strerror(EFBIG));
}

// What the system says when a file cannot be put in place at `path`.
QString WhyNotWritable(const QString& path) {
    // Opens the file the way a save would and reports the reason when that fails, for example
    // because a directory has the name. When it can be opened, cancelWriting drops the attempt, so
    // nothing is put at the path, and the answer is empty.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.cancelWriting();
        return {};
    }
    return file.errorString();
}

using main_window::MainWindow;
using RecentFiles = std::array<QString, 4>;

// A file that is missing or cannot be opened reads as empty, so comparing with an empty array also
// serves as the check that nothing was written.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, which is why this helper returns void. A
// failure is recorded, but the calling test goes on.
void WriteOld(const QString& path) {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old file\r\n");
}

// The lines of one block of a written spectrum file, up to the next block.
QList<QByteArray> BlockLines(const QByteArray& file, const QByteArray& name) {
    // Splitting at the line feed leaves the carriage return on each line, and it is cut off below.
    // The result is empty when the file has no such block, so callers read it with value() or
    // check its size first.
    const QList<QByteArray> lines = file.split('\n');
    QList<QByteArray> block;
    bool inside = false;
    for (QByteArray line : lines) {
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (line.startsWith('$')) {
            // A line starting with a dollar sign opens a block. The first one after the wanted
            // block ends the search; before that, each one decides whether the following lines
            // belong to the result.
            if (inside)
                break;
            inside = line == name;
            continue;
        }
        if (inside)
            block << line;
    }
    return block;
}

// The command with the main window, driven as the operator does: the menu command (or its key), the remarks
// dialog run by the test's operators, the file dialog answered by the seam recorder.
class SaveCommandTest : public devlink::testing::SimTest {
protected:
    // Starts each test offline, with no simulated analyser. The replaced parts and the modal
    // handler are in place before the window is built, and the state is set after that, so nothing
    // the constructor does can overwrite it.
    void SetUp() override {
        Use(std::vector<devlink::sim::Profile>{});
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [](QWidget&) {};
        // A dialog that a test does not expect fails it and is rejected, instead of waiting for an
        // operator. Tests that expect a dialog install a handler of their own over this one.
        core::InstallModalHandler([](QDialog& dialog) {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        });
        window.emplace();
        S().core.bPromptForRemarks = false;
        S().core.bPromptInspectionInfo = false;
        S().core.sRecentFiles = {QStringLiteral("/d/x.spe"), QStringLiteral("/d/y.spe"), {}, {}};
        // A single marked channel, looked for again in the written file.
        S().main.tSpectrum.lData[core::row::Mcs][7] = 1234;
        S().main.bUnsavedSpectrum = true;
        // Neither a title of the program nor empty, so a test can tell whether the command has
        // touched the caption.
        window->setWindowTitle(QStringLiteral("before"));
    }
    void TearDown() override {
        // The window goes first, while the handler and the replaced parts it may still use are in
        // place.
        window.reset();
        core::InstallModalHandler(nullptr);
        main_window::Later() = savedParts;
    }

    // The dialogs are answered by handlers inside this call, so the whole command has run when it
    // returns and its results can be checked at once.
    void Save() { window->Command(QStringLiteral("CmdFileSave"))->trigger(); }
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList Files() const {
        // Lists plain files only, so a directory made by a test does not appear. Sorting makes the
        // comparison independent of the directory's own order.
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.sort();
        return files;
    }
    // A hidden entry reads as an empty string whatever text it still carries.
    QString MenuEntry(int k) const {
        QAction* entry = window->Command(QStringLiteral("CmdFileFiles(%1)").arg(k));
        return entry->isVisible() ? entry->text() : QString();
    }
    // Nothing that a saved file changes has changed.
    void ExpectNoSavedFile() {
        // Compares with the values from SetUp, so a test that saves successfully before calling
        // this has to restore them, the unsaved mark included.
        EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", "/d/y.spe", "", ""}));
        EXPECT_EQ(S().main.tSpectrum.sTitle, " [Empty spectrum]");
        EXPECT_EQ(window->windowTitle(), "before");
        EXPECT_TRUE(S().main.bUnsavedSpectrum);
    }

    main_window::LaterParts savedParts;
    // Optional so that SetUp can prepare the surroundings before the window is built and TearDown
    // can destroy it before they are restored.
    std::optional<MainWindow> window;
    QTemporaryDir dir;
};

TEST_F(SaveCommandTest, CancelEndsSilently) {
    // An empty answer stands for the operator's Cancel.
    seams.AnswerFileDialog({});
    QTest::keyClick(&*window, Qt::Key_F5);
    ASSERT_EQ(seams.fileRequests.size(), 1u) << "F5 runs the command";
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_TRUE(seams.sounds.empty());
    EXPECT_EQ(S().main.sCurrentSpectrumFile, "");
    EXPECT_FALSE(window->TimerComm->isActive()) << "offline the poll stays off";
    ExpectNoSavedFile();
}

TEST_F(SaveCommandTest, SavedSpectrumFileGoesOnTopOfRecentFilesAndIntoTitleAndCaption) {
    window->show();
    // Qt gives a window shortcut only to the active window, so the window is shown and activated
    // before Ctrl+S is sent.
    QApplication::setActiveWindow(&*window);
    const QString path = PathOf("A001.SPE");
    seams.AnswerFileDialog({path});
    QTest::keyClick(&*window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(seams.fileRequests.size(), 1u) << "Ctrl+S runs the command";

    EXPECT_TRUE(ReadAll(path).startsWith("$APPLICATION_ID:\r\n")) << "capitals still make a spectrum file";
    // One line of the block comes before the channels, so entry 8 is channel 7, the one SetUp
    // marked with 1234.
    EXPECT_EQ(BlockLines(ReadAll(path), "$DATA:").value(8).trimmed(), "1234");
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
    // The current file is remembered without its ending; the list of recent files keeps the full
    // name.
    EXPECT_EQ(S().main.sCurrentSpectrumFile, PathOf("A001"));
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{path, "/d/x.spe", "/d/y.spe", ""}));
    const QString shortDir = core::AbbreviatePath(dir.path());
    EXPECT_EQ(MenuEntry(0), "&1  " + shortDir + "/A001.SPE");
    EXPECT_EQ(MenuEntry(1), "&2  /d/x.spe");
    EXPECT_EQ(MenuEntry(2), "&3  /d/y.spe");
    // Only three of the four places are filled, and the empty one stays hidden in the menu.
    EXPECT_EQ(MenuEntry(3), "");
    EXPECT_TRUE(window->Command(QStringLiteral("SeparatorF6"))->isVisible());
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [" + shortDir + "/A001.SPE]");
    EXPECT_EQ(window->windowTitle(), "Veltra (I) [" + shortDir + "/A001.SPE] - Acquire screen");
    EXPECT_EQ(S().core.sTipText, "") << "offline there is no next measurement to start";
    EXPECT_TRUE(seams.messages.empty());

    // The same file again: the list stays, the title follows the screen.
    S().main.bEvaluationScreen = true;
    // The first save cleared the mark, so it is set again to show that the second save clears it
    // too.
    S().main.bUnsavedSpectrum = true;
    seams.AnswerFileDialog({path});
    Save();
    EXPECT_EQ(seams.fileRequests.back().fileName, PathOf("A001")) << "the last file is proposed";
    // The file is on top already, so it is neither entered twice nor does it push the others down.
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{path, "/d/x.spe", "/d/y.spe", ""}));
    EXPECT_EQ(window->windowTitle(), "Veltra (I) [" + shortDir + "/A001.SPE] - Evaluation screen");
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
}

TEST_F(SaveCommandTest, RefusedOrFailedSaveSaysWhyKeepsTheOldFileAndChangesNothingElse) {
    // The preparation runs after the old file has been written afresh. The last field is the name
    // proposed by the next save: empty for none, taken as it stands when it starts with a slash,
    // otherwise a name in the temporary directory.
    struct Case {
        const char* what;
        QString path;
        std::function<void()> prepare;
        bool diskFillsUp;
        QString message;
        const char* proposedNext;
    };
    const QString old = PathOf("old.spe");
    // Only the read-only refusal leaves the chosen name unremembered; the other three failures
    // keep it without its ending, so the next dialog proposes it again. The third row raises the
    // channel count to make a longer file. That count stays set for the fourth, which is refused
    // for its ending alone.
    const Case cases[] = {
        {"read-only file", old,
         [&] { QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); }, false,
         "Cannot save the file!\r\rThe file is read only.", ""},
        // The process file system never has room: the free-space check refuses it before anything is written.
        {"no room on the drive", QStringLiteral("/proc/veltra-save-test.spe"), [] {}, false,
         "Cannot save the spectrum.\r\rThe disk is full!", "/proc/veltra-save-test"},
        // The writer's own reason.
        {"disk filling up while writing", old, [&] { S().main.tSpectrum.tMcaState.nMcsChannels = 16384; },
         true, "Cannot save the spectrum.\r\r" + FileTooLarge(), "old"},
        {"another ending", PathOf("notes.txt"), [] {}, false,
         "Cannot save the file!\r\rA file name ends in \".spe\", \".tka\" or \".rep\".", "notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(old);
        WriteOld(old);
        // Cleared so that a name remembered in the round before cannot pass for one set in this
        // round.
        S().main.sCurrentSpectrumFile.clear();
        c.prepare();
        seams.AnswerFileDialog({c.path});
        seams.ExpectMessage(c.message);
        // Save returns nothing, so the comma expression gives the lambda a value to return.
        if (c.diskFillsUp)
            testing_support::WithDiskFillingUp([&] { return (Save(), 0); });
        else
            Save();
        EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
        EXPECT_EQ(seams.messages.back().helpContext, 0);
        // The message has the exclamation icon, yet no warning sound is counted.
        EXPECT_EQ(seams.WarningSounds(), 0);
        EXPECT_EQ(ReadAll(old), "the old file\r\n");
        // Also shows that a write broken off midway leaves no temporary or partial file beside the
        // old one.
        EXPECT_EQ(Files(), QStringList{"old.spe"});
        const QString proposed = QString::fromLatin1(c.proposedNext);
        EXPECT_EQ(S().main.sCurrentSpectrumFile,
                  proposed.startsWith('/') || proposed.isEmpty() ? proposed : PathOf(c.proposedNext));
        ExpectNoSavedFile();
        // Gives the owner write permission back, so the read-only row leaves nothing behind that
        // could disturb the next round.
        QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(SaveCommandTest, RemarksAreAskedBeforeTheFileAndWrittenIntoIt) {
    S().core.bPromptForRemarks = true;
    S().main.tSpectrum.sRemark1 = QStringLiteral("site 4");
    S().main.tSpectrum.sRemark2 = QStringLiteral("the last file's");
    const QString path = PathOf("r.spe");
    // The operator at the remarks dialog; it counts the showings.
    int shown = 0;
    // Kept in a variable that the handler below captures by reference, so the second half of the
    // test can change what the operator does without installing a new handler. The second field
    // must come up empty although the state still held the last file's remark.
    std::function<void(setup_dialogs::RemarksWindow&)> operate = [](setup_dialogs::RemarksWindow& remarks) {
        EXPECT_EQ(remarks.TextRemarks0->toPlainText(), "site 4");
        EXPECT_EQ(remarks.TextRemarks1->toPlainText(), "");
        QTest::keyClicks(remarks.TextRemarks1, "seal intact");
        QTest::mouseClick(remarks.CommandOk, Qt::LeftButton);
    };
    core::InstallModalHandler([&](QDialog& dialog) {
        // Any other dialog fails the test and is rejected, so a null pointer is never passed on.
        auto* remarks = dynamic_cast<setup_dialogs::RemarksWindow*>(&dialog);
        EXPECT_NE(remarks, nullptr) << dialog.objectName().toStdString();
        if (!remarks)
            return int(QDialog::Rejected);
        // Each save adds one file request after its remarks dialog, so there are none before the
        // first showing and one before the second.
        EXPECT_EQ(seams.fileRequests.size(), size_t(shown)) << "the remarks come before the file";
        ++shown;
        // The dialog is shown without an event loop of its own. The operator's click or key ends
        // it, and result() then tells the command how it ended.
        remarks->show();
        operate(*remarks);
        return remarks->result();
    });
    seams.AnswerFileDialog({path});
    Save();
    const QList<QByteArray> remark = BlockLines(ReadAll(path), "$SPEC_REM:");
    ASSERT_GE(remark.size(), 3);
    EXPECT_EQ(remark[0], "site 4");
    EXPECT_EQ(remark[2], "seal intact");

    // Cancel still saves, without additional remarks; after an automatic save had asked, nobody asks.
    operate = [](setup_dialogs::RemarksWindow& remarks) { QTest::keyClick(&remarks, Qt::Key_Escape); };
    seams.AnswerFileDialog({path});
    Save();
    EXPECT_EQ(shown, 2);
    // The text typed for the first save must not be carried into the second file.
    EXPECT_EQ(BlockLines(ReadAll(path), "$SPEC_REM:").value(2), "");
    // The mark holds for one save only: the command skips the dialog once and clears the mark, so
    // the save after that would ask again.
    S().main.bSkipRemarksPrompt = true;
    seams.AnswerFileDialog({path});
    Save();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(S().main.bSkipRemarksPrompt);
}

TEST_F(SaveCommandTest, OnALiveMeasurementTheSpectrumIsTransferredFirstAndThePollRestsMeanwhile) {
    Use(devlink::sim::DefaultProfile());
    // The injector wraps the simulated analyser, and the scoped backend sends the program's calls
    // through it, where they can be counted or made to fail. At the end of the test they are
    // destroyed in reverse order, so the injector outlives its use.
    devlink::FaultInjector faults(*backend);
    devlink::ScopedBackend throughFaults(faults);
    // Puts the program online with the poll running. It is called again for each failing routine
    // below, because losing the analyser leaves both switched off.
    const auto goOnline = [&] {
        Open();
        S().core.bMcaOnline = true;
        window->TimerComm->start();
    };
    goOnline();
    S().core.bUserGuidedMode = true;
    S().main.bAcquiring = true;
    S().main.bEvaluationScreen = false;
    S().core.sTipText.clear();

    // Starts as true so that the check below also fails if the file dialog is never reached.
    bool pollDuringDialog = true;
    // A handler of its own takes the place of the recorded answer, because the poll has to be
    // looked at while the dialog is open, not after the command.
    core::InstallFileDialogHandler([&](core::FileDialogKind, const core::FileDialogRequest&) {
        pollDuringDialog = window->TimerComm->isActive();
        return std::optional<core::FileDialogResult>(core::FileDialogResult{{PathOf("live.spe")}, 0});
    });
    Save();
    EXPECT_GT(faults.Count(devlink::Routine::QuerySpectraEx), 0) << "the spectra were transferred first";
    EXPECT_FALSE(pollDuringDialog);
    EXPECT_TRUE(window->TimerComm->isActive()) << "online the poll runs again";
    EXPECT_TRUE(QFile::exists(PathOf("live.spe")));
    EXPECT_EQ(window->windowTitle(), "before") << "the live screen keeps its caption";
    EXPECT_EQ(S().core.sTipText, "") << "the measurement still runs";

    // Idle in user-guided mode nothing is transferred and the operator is told the next step.
    S().main.bAcquiring = false;
    // Empties the record of calls, so the count of 0 below speaks for this save alone.
    faults.ClearLog();
    Save();
    EXPECT_EQ(faults.Count(devlink::Routine::QuerySpectraEx), 0);
    EXPECT_EQ(S().core.sTipText, "To start next measurement press F4.");
    // The same file saved with the measurement idle does change the caption, unlike the save on
    // the live screen above.
    EXPECT_TRUE(window->windowTitle().endsWith("/live.spe] - Acquire screen"));

    // A status query or transfer that loses the analyser ends the command before any dialog.
    core::InstallFileDialogHandler([](core::FileDialogKind, const core::FileDialogRequest& r) {
        ADD_FAILURE() << "unexpected file dialog: " << r.title.toStdString();
        return std::optional<core::FileDialogResult>();
    });
    // The state query and the transfer are made to fail in turn, so the loss is tried at both
    // steps before the dialog.
    for (const devlink::Routine failing : {devlink::Routine::QueryState, devlink::Routine::QuerySpectraEx}) {
        SCOPED_TRACE(devlink::RoutineName(failing));
        goOnline();
        S().main.bAcquiring = true;
        S().main.bEvaluationScreen = false;
        // Warning sounds add up over the whole test, so only the difference belongs to this round.
        const int warnings = seams.WarningSounds();
        // Set only after going online, so that opening the analyser cannot use up the failure
        // meant for the save.
        faults.FailNext(failing);
        Save();
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_FALSE(window->TimerComm->isActive());
        EXPECT_EQ(seams.WarningSounds() - warnings, 1) << "the main window went offline";
    }
}

TEST_F(SaveCommandTest, ToolkitAndReportFilesByTheNamesEndingChangeNothingButTheUnsavedMark) {
    auto& mca = S().main.tSpectrum.tMcaState;
    // An input with an amplitude spectrum of 128 channels, so the toolkit file has to come out
    // with 128 lines.
    mca.nMcsInputType = 1;
    mca.nAdcChannels = 128;
    S().main.tSpectrum.lData[core::row::Mca][0] = 17;
    struct Case {
        const char* name;
        const char* begins;
    };
    // The ending picks the form of the file without regard to case, as "x.REP" and "y.Tka" show. A
    // toolkit line holds one channel's counts, right-aligned in eight places.
    for (const Case c : {Case{"x.tka", "      17\r\n       0\r\n"}, Case{"x.REP", "QORN - Veltra Report\r\n"},
                         Case{"y.Tka", "      17\r\n"}}) {
        SCOPED_TRACE(c.name);
        S().main.bUnsavedSpectrum = true;
        seams.AnswerFileDialog({PathOf(c.name)});
        Save();
        EXPECT_TRUE(ReadAll(PathOf(c.name)).startsWith(c.begins));
        EXPECT_FALSE(S().main.bUnsavedSpectrum) << "the inspector chose this form to keep the spectrum";
        EXPECT_EQ(S().main.sCurrentSpectrumFile, PathOf(c.name).chopped(4));
        // Spelled out here because ExpectNoSavedFile also demands that the unsaved mark is still
        // set, and these saves clear it.
        EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", "/d/y.spe", "", ""}));
        EXPECT_EQ(S().main.tSpectrum.sTitle, " [Empty spectrum]");
        EXPECT_EQ(window->windowTitle(), "before");
    }
    EXPECT_EQ(ReadAll(PathOf("x.tka")).count('\n'), 128) << "one line per channel";
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(SaveCommandTest, RefusedOrFailedToolkitAndReportFilesSayWhy) {
    auto& mca = S().main.tSpectrum.tMcaState;
    // The two flags are different failures: with the first the drive is reported as full before
    // writing, with the second the write itself breaks off and the system's reason is shown.
    struct Case {
        const char* what;
        const char* name;
        int16_t input, channels;
        bool full, fillsUp;
        QString message;
    };
    // 8192 channels exceed the limit of a toolkit file, while 4096 are just allowed and so get as
    // far as the space check or the writer. At ten bytes a line, 4096 channels need 40960 bytes.
    const Case cases[] = {
        {"too many channels", "a.tka", 1, 8192, false, false,
         "Cannot save the toolkit file.\r\rA toolkit file holds at most 4096 channels."},
        {"toolkit, disk full", "a.tka", 1, 4096, true, false,
         "Cannot save the toolkit file.\r\rThe disk is full!"},
        {"report, disk full", "a.rep", 1, 4096, true, false,
         "Cannot save the report file.\r\rThe disk is full!"},
        {"toolkit, disk filling up", "old.tka", 1, 4096, false, true,
         "Cannot save the toolkit file.\r\r" + FileTooLarge()},
        {"report, disk filling up", "old.rep", 1, 4096, false, true,
         "Cannot save the report file.\r\r" + FileTooLarge()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mca.nMcsInputType = c.input;
        mca.nAdcChannels = c.channels;
        const QString path = PathOf(c.name);
        // Only the rows that break off while writing start with an old file, which has to survive.
        // In the others no file may appear at all.
        if (c.fillsUp)
            WriteOld(path);
        // The nearly full drive is faked only for the rows that need it; the others install an
        // empty query, as the nullptr after the save does.
        core::InstallDriveSpaceQuery(c.full ? [](const QString&) { return core::DriveSpace{3, 4096}; }
                                            : core::DriveSpaceQuery());
        seams.AnswerFileDialog({path});
        seams.ExpectMessage(c.message);
        if (c.fillsUp)
            testing_support::WithDiskFillingUp([&] { return (Save(), 0); }, 100);
        else
            Save();
        core::InstallDriveSpaceQuery(nullptr);
        EXPECT_EQ(seams.messages.back().text, c.message);
        EXPECT_EQ(ReadAll(path), c.fillsUp ? QByteArray("the old file\r\n") : QByteArray());
        ExpectNoSavedFile();
        // Rows share file names, so each one has to start without the file of the row before.
        QFile::remove(path);
    }
}

TEST_F(SaveCommandTest, ReportBesideASavedSpectrumFileWhenAskedFor) {
    S().core.bAutosaveReportFile = true;
    auto& mca = S().main.tSpectrum.tMcaState;
    mca.nMode = devlink::mode::Mcs;
    mca.nMcsChannels = 128;
    mca.nMcsInputType = 0;
    seams.AnswerFileDialog({PathOf("s.spe")});
    Save();
    // The report takes the name of the spectrum file with the ending changed.
    EXPECT_EQ(Files(), (QStringList{"s.rep", "s.spe"}));
    EXPECT_TRUE(ReadAll(PathOf("s.rep")).startsWith("QORN - Veltra Report\r\n"));

    // Room for the spectrum file (3328 bytes) but not for the report: the spectrum file still counts.
    core::InstallDriveSpaceQuery([](const QString&) { return core::DriveSpace{2, 4096}; });
    S().main.bUnsavedSpectrum = true;
    seams.AnswerFileDialog({PathOf("t.spe")});
    // The space check says "the report" where the writer's failure further down says "the report
    // file", so the text shows which of the two stopped it.
    seams.ExpectMessage(QStringLiteral("Cannot save the report.\r\rThe disk is full!"));
    Save();
    core::InstallDriveSpaceQuery(nullptr);
    // The spectrum file is written before the report is tried, so t.spe is there without a t.rep.
    EXPECT_EQ(Files(), (QStringList{"s.rep", "s.spe", "t.spe"}));
    EXPECT_EQ(S().core.sRecentFiles[0], PathOf("t.spe"));
    EXPECT_TRUE(window->windowTitle().endsWith("/t.spe] - Acquire screen"));
    EXPECT_FALSE(S().main.bUnsavedSpectrum);

    // Room, but the report cannot be written (a directory holds its name): the writer says why.
    ASSERT_TRUE(QDir().mkpath(PathOf("u.rep")));
    S().main.bUnsavedSpectrum = true;
    seams.AnswerFileDialog({PathOf("u.spe")});
    // The expected reason comes from trying the same path here, so the directory has to exist
    // before this line runs.
    seams.ExpectMessage(QStringLiteral("Cannot save the report file.\r\r") + WhyNotWritable(PathOf("u.rep")));
    Save();
    // The directory u.rep is not in the list, as only plain files are counted.
    EXPECT_EQ(Files(), (QStringList{"s.rep", "s.spe", "t.spe", "u.spe"}));
    EXPECT_EQ(S().core.sRecentFiles[0], PathOf("u.spe"));
}

// A typed ".tka" name makes a toolkit file whatever the input, only the channel count decides; the dialog
// offers the type only with an amplitude spectrum.
TEST_F(SaveCommandTest, ATypedToolkitNameIsWrittenAlsoWithExternalTtlInput) {
    auto& mca = S().main.tSpectrum.tMcaState;
    mca.nMode = devlink::mode::Mcs;
    mca.nMcsInputType = devlink::mcsinput::ExternalTtl;
    // Well below the limit of 4096 channels, so nothing but the input type could speak against the
    // file.
    mca.nAdcChannels = 1024;
    seams.AnswerFileDialog({PathOf("ttl.tka")});
    Save();
    ASSERT_FALSE(seams.fileRequests.empty());
    // The filter only limits what the dialog offers; the form of the file follows from the ending
    // typed.
    EXPECT_FALSE(seams.fileRequests.back().filter.contains(QStringLiteral("*.tka")));
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_EQ(ReadAll(PathOf("ttl.tka")).count('\n'), 1024) << "one line per channel";
}

TEST(SaveDialog, ProposesTheFacilityCodeOnlyWhileInspectionIsPrompted) {
    // A program state for this test alone; building the request needs no window and shows no
    // dialog.
    core::ScopedProgramState programState;
    auto& s = programState.get();
    s.main.sCurrentSpectrumFile = QStringLiteral("/data/A001");
    s.core.sFavoriteDataDirectory = QStringLiteral("/data/fav");
    struct Case {
        const char* facilityCode;
        bool promptInspection;
        int16_t mcsInput;
        const char* proposed;
        const char* filter;
    };
    const char* all = "Spectrum-File (*.spe);;Toolkit Spectrum (*.tka);;Report-File (*.rep)";
    // The facility code is proposed only when it is filled in and the inspection prompt is on. The
    // second row lacks the prompt and the third the code, and both fall back to the last file. The
    // input type varies independently and decides only whether the toolkit type is offered.
    for (const Case c : {Case{"FAC-7", true, 1, "FAC-7", all}, Case{"FAC-7", false, 2, "/data/A001", all},
                         Case{"", true, 0, "/data/A001", "Spectrum-File (*.spe);;Report-File (*.rep)"}}) {
        s.main.tSpectrum.Inspection.sFacilityCode = QString::fromLatin1(c.facilityCode);
        s.core.bPromptInspectionInfo = c.promptInspection;
        s.main.tSpectrum.tMcaState.nMcsInputType = c.mcsInput;
        const core::FileDialogRequest r = main_window::SaveDialogRequest();
        EXPECT_EQ(r.fileName, c.proposed) << c.facilityCode << " " << c.promptInspection;
        EXPECT_EQ(r.title, "Save spectrum as");
        // The favourite directory is set in each row, although the proposed name may itself be a
        // full path to somewhere else.
        EXPECT_EQ(r.initialDirectory, "/data/fav");
        EXPECT_EQ(r.filter, c.filter) << "the toolkit type only with an amplitude spectrum";
        EXPECT_EQ(r.defaultSuffix, "spe");
        EXPECT_TRUE(r.confirmOverwrite);
        EXPECT_FALSE(r.mustExist);
        EXPECT_FALSE(r.multiSelect);
    }
}

TEST(SaveRemarks, PromptedUnlessSwitchedOffOrAskedAlready) {
    core::ScopedProgramState programState;
    auto& s = programState.get();
    struct Case {
        bool prompt;
        bool skip;
        bool due;
        const char* remark2After;
    };
    // With the prompt on, the additional remark is left alone, whether the dialog is due or was
    // already answered. With the prompt off it is emptied, so the last file's remark does not get
    // into the next one.
    for (const Case c : {Case{true, false, true, "last"}, Case{true, true, false, "last"},
                         Case{false, false, false, ""}, Case{false, true, false, ""}}) {
        s.core.bPromptForRemarks = c.prompt;
        s.main.bSkipRemarksPrompt = c.skip;
        s.main.tSpectrum.sRemark1 = QStringLiteral("main");
        s.main.tSpectrum.sRemark2 = QStringLiteral("last");
        // The question has side effects: it clears the skip mark and may empty the additional
        // remark. It should be asked once per save, since after a skip a second call would find
        // the mark gone and answer true.
        EXPECT_EQ(main_window::RemarksPromptDue(), c.due) << c.prompt << c.skip;
        EXPECT_FALSE(s.main.bSkipRemarksPrompt);
        EXPECT_EQ(s.main.tSpectrum.sRemark1, "main");
        EXPECT_EQ(s.main.tSpectrum.sRemark2, c.remark2After) << c.prompt << c.skip;
    }
}

TEST(RecentFiles, SavedOrOpenedFileGoesOnTop) {
    struct Case {
        RecentFiles before;
        QString path;
        bool changed;
        RecentFiles after;
    };
    // A listed file moves up and closes its own gap, so "c" gives c, a, b, d, while a new one
    // pushes the fourth out. Names are compared with regard to case, so "A" is new beside "a". An
    // empty place between entries is moved down like any other and not closed up, as the last row
    // shows.
    const Case cases[] = {
        {{"a", "b", "c", "d"}, "a", false, {"a", "b", "c", "d"}},
        {{"a", "b", "c", "d"}, "b", true, {"b", "a", "c", "d"}},
        {{"a", "b", "c", "d"}, "c", true, {"c", "a", "b", "d"}},
        {{"a", "b", "c", "d"}, "d", true, {"d", "a", "b", "c"}},
        {{"a", "b", "c", "d"}, "e", true, {"e", "a", "b", "c"}},
        {{"a", "b", "c", "d"}, "A", true, {"A", "a", "b", "c"}},
        {{"", "", "", ""}, "a", true, {"a", "", "", ""}},
        {{"a", "", "c", ""}, "b", true, {"b", "a", "", "c"}},
    };
    for (const Case& c : cases) {
        RecentFiles files = c.before;
        // The list is changed in place, hence the copy above. The result is false only when the
        // file was on top already and nothing moved.
        EXPECT_EQ(main_window::PutOnTopOfRecentFiles(files, c.path), c.changed) << c.path.toStdString();
        EXPECT_EQ(files, c.after) << c.path.toStdString();
    }
}

TEST(SaveCaption, StaysOnTheLiveScreenOfARunningMeasurement) {
    // The third argument selects the evaluation screen and the fourth says that a measurement
    // runs. On the evaluation screen the caption is built even during a measurement, with the
    // spectrum's remark at its end.
    EXPECT_EQ(main_window::CaptionAfterSave(" [t]", " (Rejected spectrum)", true, true),
              "Veltra (I) [t] - Evaluation screen (Rejected spectrum)");
    // No value means that the window keeps the caption it has, as in the live save above.
    EXPECT_EQ(main_window::CaptionAfterSave(" [t]", "", false, true), std::nullopt);
}

} // namespace
