// File > Open, the recently used files of the File menu and Setup > Read setup file, driven as the operator
// does with no analyser connected: the file dialog, what the main window shows afterwards, the recent list
// and its menu, and the TREND99 switch.
#include "main_window/OpenCommands.h"

#include "core/InOutWindow.h"
#include "core/PathHelpers.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "platform/devlink/FaultInjector.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/RemarksWindow.h"
#include "spectrum_file/ConfirmationWindows.h"
#include "tests/spectrum_file/SetupFileSupport.h"
#include "tests/support/SimFixture.h"
#include "tests/support/UserFileRights.h"
#include "tests/support/UserInput.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using main_window::MainWindow;
using RecentFiles = std::array<QString, 4>;
using spectrum_file_test::BlockFile;
using spectrum_file_test::ConsistentZefFile;

// The operator lets the reading go on in each confirmation window and keeps the analyser's setup (or declines
// to reconnect) in the connection dialog.
int Operate(QDialog& dialog, QStringList& shown) {
    dialog.show();
    shown << dialog.objectName();
    if (auto* inOut = dynamic_cast<core::InOutWindow*>(&dialog))
        QTest::mouseClick(inOut->CommandCancel, Qt::LeftButton);
    else if (auto* remarks = dynamic_cast<setup_dialogs::RemarksWindow*>(&dialog))
        QTest::mouseClick(remarks->CommandOk, Qt::LeftButton);
    else if (auto* safety = dynamic_cast<spectrum_file::SafetyWindow*>(&dialog))
        QTest::mouseClick(safety->CommandOk, Qt::LeftButton);
    else
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
    return dialog.result();
}

QString WriteBytes(const QTemporaryDir& dir, const QByteArray& bytes, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

QString WriteIn(const QTemporaryDir& dir, const BlockFile& file, const char* name) {
    return WriteBytes(dir, QByteArray::fromStdString(file.Text()), name);
}

class OpenCommandTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        Use(std::vector<devlink::sim::Profile>{});
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [](QWidget&) {};
        core::InstallModalHandler([this](QDialog& dialog) { return Operate(dialog, shownDialogs); });
        window.emplace();
        auto& core = S().core;
        core.bReadData = core.bReadRois = core.bReadEnergyCalibration = core.bReadSetup = true;
        core.sRecentFiles = {QStringLiteral("/d/x.spe"), QStringLiteral("/d/y.spe"), {}, {}};
        window->BuildRecentFilesMenu();
    }
    void TearDown() override {
        window.reset();
        core::InstallModalHandler(nullptr);
        main_window::Later() = savedParts;
    }

    QString Write(const BlockFile& file, const char* name) { return WriteIn(dir, file, name); }
    void Open(const QString& path) {
        seams.AnswerFileDialog({path});
        window->Command(QStringLiteral("CmdFileOpen"))->trigger();
    }
    void OpenRecent(int k) { window->Command(QStringLiteral("CmdFileFiles(%1)").arg(k))->trigger(); }
    QString MenuEntry(int k) const {
        QAction* entry = window->Command(QStringLiteral("CmdFileFiles(%1)").arg(k));
        return entry->isVisible() ? entry->text() : QString();
    }
    QString Title(const QString& path) const {
        return QStringLiteral(" [") + core::AbbreviatePath(dir.path()) + QLatin1Char('/') +
               QFileInfo(path).fileName() + QLatin1Char(']');
    }

    main_window::LaterParts savedParts;
    std::optional<MainWindow> window;
    QTemporaryDir dir;
    QStringList shownDialogs;
};

TEST_F(OpenCommandTest, CtrlOOpensTheFileOnTheEvaluationScreenAndPutsItOnTop) {
    window->show();
    QApplication::setActiveWindow(&*window);
    const QString path = Write(ConsistentZefFile(), "a.spe");
    seams.AnswerFileDialog({path});
    QTest::keyClick(&*window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(seams.fileRequests.size(), 1u) << "Ctrl+O runs the command";
    const core::FileDialogRequest& request = seams.fileRequests.front();
    EXPECT_EQ(request.title, QStringLiteral("Open spectrum"));
    EXPECT_EQ(request.initialDirectory, S().core.sFavoriteDataDirectory);
    EXPECT_EQ(request.filter, QStringLiteral("Spectrum-File (*.spe)"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("spe"));
    EXPECT_TRUE(request.mustExist);

    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mcs][1], 42u);
    EXPECT_EQ(S().main.tSpectrum.sTitle, Title(path));
    EXPECT_EQ(S().main.sCurrentSpectrumFile, dir.filePath(QStringLiteral("a")));
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Veltra (I)") + Title(path) + " - Evaluation screen (Accepted spectrum)")
        << "the file records rejected spectra";
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{path, "/d/x.spe", "/d/y.spe", ""}));
    EXPECT_EQ(MenuEntry(0), "&1  " + core::AbbreviatePath(dir.path()) + "/a.spe");
    EXPECT_EQ(MenuEntry(2), "&3  /d/y.spe");
    // The file's TREND99 switch is on: the command is checked without a message.
    EXPECT_TRUE(window->Command(QStringLiteral("CmdAnalysisTrend"))->isChecked());
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_EQ(shownDialogs, QStringList{QStringLiteral("RemarksWindow")});
    EXPECT_FALSE(window->TimerComm->isActive()) << "offline the poll stays off";
}

TEST_F(OpenCommandTest, TheRecentListFollowsEachOpen) {
    const QString a = Write(ConsistentZefFile(), "a.spe");
    const QString b = Write(ConsistentZefFile(), "b.spe");
    const QString c = Write(ConsistentZefFile(), "c.spe");
    const QString d = Write(ConsistentZefFile(), "d.spe");
    const QString e = Write(ConsistentZefFile(), "e.spe");
    const QString upperA = Write(ConsistentZefFile(), "A.spe");
    struct Step {
        std::function<void()> act;
        RecentFiles expected;
        QString read; // the file read, whose name the title then shows; none when the reader refuses
    } steps[] = {
        {[&] { Open(a); }, {a, "/d/x.spe", "/d/y.spe", ""}, a},
        {[&] { Open(a); }, {a, "/d/x.spe", "/d/y.spe", ""}, a}, // already on top: read, the list unchanged
        {[&] { Open(b); }, {b, a, "/d/x.spe", "/d/y.spe"}, b},
        {[&] { Open(c); }, {c, b, a, "/d/x.spe"}, c}, // the oldest drops out
        {[&] { Open(a); }, {a, c, b, "/d/x.spe"}, a}, // from entry 3 to the top
        {[&] {
             seams.ExpectMessage(QStringLiteral("Cannot read this spectrum file.\r/d/x.spe\rNo such file"));
             Open(QStringLiteral("/d/x.spe"));
         },
         {a, c, b, "/d/x.spe"},
         {}},                                               // missing: the reader refuses
        {[&] { Open(upperA); }, {upperA, a, c, b}, upperA}, // letter case counts
        {[&] { OpenRecent(2); }, {c, upperA, a, b}, c},
        {[&] { OpenRecent(3); }, {b, c, upperA, a}, b}, // entry 4, as a new file would
        {[&] { OpenRecent(0); }, {b, c, upperA, a}, b}, // already on top: read, the list unchanged
        {[&] { Open(d); }, {d, b, c, upperA}, d},
        {[&] { Open(e); }, {e, d, b, c}, e},
    };
    int n = 0;
    for (const Step& step : steps) {
        // A step that repeats the list of the one before tells by the title alone that its file was read.
        const QString untouched = QStringLiteral(" [not read]");
        S().main.tSpectrum.sTitle = untouched;
        step.act();
        EXPECT_EQ(S().main.tSpectrum.sTitle, step.read.isEmpty() ? untouched : Title(step.read))
            << "step " << n;
        EXPECT_EQ(S().core.sRecentFiles, step.expected) << "step " << n;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(MenuEntry(k).endsWith(QFileInfo(step.expected[size_t(k)]).fileName()),
                      !step.expected[size_t(k)].isEmpty())
                << "step " << n << " entry " << k;
        ++n;
    }
}

TEST_F(OpenCommandTest, AMissingRecentFileIsReportedAndLeavesTheMenu) {
    S().core.sRecentFiles = {dir.filePath(QStringLiteral("gone.spe")), {}, {}, {}};
    window->BuildRecentFilesMenu();
    ASSERT_TRUE(window->Command(QStringLiteral("SeparatorF6"))->isVisible());
    seams.ExpectMessage(QStringLiteral("Cannot find this spectrum file."));
    OpenRecent(0);
    EXPECT_EQ(seams.messages.front().helpContext, 10003);
    EXPECT_EQ(seams.messages.front().icon, core::Icon::Exclamation);
    EXPECT_EQ(seams.WarningSounds(), 1);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"", "", "", ""}));
    EXPECT_FALSE(window->Command(QStringLiteral("SeparatorF6"))->isVisible());
    EXPECT_EQ(MenuEntry(0), QString());

    // In the middle of the list the later entries move up.
    const QString a = Write(ConsistentZefFile(), "a.spe");
    S().core.sRecentFiles = {a, dir.filePath(QStringLiteral("gone.spe")), "/d/y.spe", "/d/z.spe"};
    window->BuildRecentFilesMenu();
    seams.ExpectMessage(QStringLiteral("Cannot find this spectrum file."));
    OpenRecent(1);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{a, "/d/y.spe", "/d/z.spe", ""}));
    EXPECT_EQ(MenuEntry(3), QString());
}

TEST_F(OpenCommandTest, ARefusedRecentFileKeepsItsPlace) {
    BlockFile faulty = ConsistentZefFile();
    faulty.Set("$PZC_VALUE:", {"abc"});
    const QString path = Write(faulty, "faulty.spe");
    S().core.sRecentFiles = {"/d/x.spe", path, {}, {}};
    window->BuildRecentFilesMenu();
    seams.ExpectMessage(QStringLiteral("The following blocks contain syntax errors"));
    OpenRecent(1);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", path, "", ""}));
    EXPECT_FALSE(S().main.bEvaluationScreen);
    EXPECT_NE(S().main.tSpectrum.sTitle, Title(path));
}

TEST_F(OpenCommandTest, AFileWithTheTrendSwitchOffUnchecksTrendOnce) {
    S().main.tSpectrum.bTrendAnalysisOn = true;
    window->Command(QStringLiteral("CmdAnalysisTrend"))->setChecked(true);
    BlockFile file = ConsistentZefFile();
    std::vector<std::string> info = file.Lines("$VELTRA_INFO:");
    info[0] = "ANALYSIS:NONE";
    info.erase(info.begin() + 12); // no reactor type without TREND99
    file.Set("$VELTRA_INFO:", info);
    const QString path = Write(file, "plain.spe");
    seams.ExpectMessage(QStringLiteral("The TREND99 analysis program is unchecked now."));
    Open(path);
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages.front().helpContext, 10402);
    EXPECT_FALSE(window->Command(QStringLiteral("CmdAnalysisTrend"))->isChecked());
    EXPECT_FALSE(S().main.tSpectrum.bTrendAnalysisOn);
    Open(path);
    EXPECT_EQ(seams.messages.size(), 1u) << "off already: no message again";
}

TEST_F(OpenCommandTest, AnExternalTtlFileShowsTheMcsView) {
    BlockFile file = ConsistentZefFile();
    file.Set("$MCS_INPUT:", {"extern TTL"}).Remove("$MCS_AMP_DATA:").Remove("$MCS_AMP_DATA_REJECTED:");
    file.Remove("$MCS_AMP_ROI:").Set("$STAB:", {"off", "40", "90", "64"});
    S().display.nPresentation = 1;
    Open(Write(file, "ttl.spe"));
    EXPECT_EQ(S().display.nPresentation, 0);
}

TEST_F(OpenCommandTest, ACancelledDialogChangesNothing) {
    seams.AnswerFileDialog({});
    window->Command(QStringLiteral("CmdFileOpen"))->trigger();
    seams.AnswerFileDialog({});
    window->Command(QStringLiteral("CmdSetupRead"))->trigger();
    EXPECT_EQ(seams.fileRequests.size(), 2u);
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", "/d/y.spe", "", ""}));
    EXPECT_FALSE(S().main.bEvaluationScreen);
}

// A file the operator may not read: one message names it and the system's reason; nothing else changes.
TEST_F(OpenCommandTest, AnUnreadableFileIsReportedWithItsPathAndTheReason) {
    const QString path = Write(ConsistentZefFile(), "locked.spe");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    // The directory lets everybody in, so that only the file's own rights stand in the way.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther));
    const QString titleBefore = S().main.tSpectrum.sTitle;
    S().core.sRecentFiles = {QStringLiteral("/d/x.spe"), path, {}, {}};
    window->BuildRecentFilesMenu();
    const QString expected = "Cannot read this spectrum file.\r" + path + "\rPermission denied";
    testing_support::WithUserFileRights([&] {
        seams.ExpectMessage(expected);
        Open(path);
        seams.ExpectMessage(expected);
        OpenRecent(1);
        return 0;
    });
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(seams.messages.size(), 2u);
    for (const core::Message& m : seams.messages) {
        EXPECT_EQ(m.text, expected);
        EXPECT_EQ(m.icon, core::Icon::Exclamation);
    }
    EXPECT_EQ(seams.WarningSounds(), 2);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", path, "", ""}));
    EXPECT_EQ(S().main.tSpectrum.sTitle, titleBefore);
    EXPECT_FALSE(S().main.bEvaluationScreen);
}

// A long message on the test screen (800 x 800): the box with its frame lies within the screen's room and
// every button is in sight. Where the text is too tall for the room, its list of block names scrolls and what
// follows the list (a cause, the question, the conclusion) stands apart from it, in sight.
struct LongMessage {
    const char* name;
    QByteArray bytes;
    Qt::Key answer; // No or OK
    QString listHead;
    qsizetype names;
    QString kept; // below the list when it scrolls
    bool scrolls;
};

void ExpectFitsTheScreen(QWidget& w, const LongMessage& m) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    ASSERT_NE(box, nullptr);
    const QRect room = box->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(box->frameGeometry()))
        << box->frameGeometry().height() << " px tall at " << box->frameGeometry().top() << " in a room of "
        << room.height();
    const auto inSight = [&room, box](QWidget* part) {
        const QRect shown(part->mapTo(box, QPoint()), part->size());
        return part->isVisible() && box->rect().contains(shown) &&
               room.contains(QRect(part->mapToGlobal(QPoint()), part->size()));
    };
    EXPECT_GE(box->buttons().size(), 2);
    for (QAbstractButton* button : box->buttons())
        EXPECT_TRUE(inSight(button)) << button->text().toStdString();
    const QString text = testing_support::ShownText(*box);
    EXPECT_EQ(text.count(QLatin1Char('$')), m.names);
    EXPECT_TRUE(text.startsWith(m.listHead)) << "one line break for each CR LF: " << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n") + m.kept)) << text.toStdString();
    auto* list = box->findChild<QScrollArea*>();
    if (!m.scrolls) {
        EXPECT_EQ(list, nullptr) << "a box that fits shows its text whole";
        return;
    }
    QLabel* below = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == m.kept)
            below = label;
    ASSERT_NE(below, nullptr) << "what follows the list stands apart from it";
    EXPECT_TRUE(inSight(below));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isAncestorOf(below));
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the list scrolls";
}

TEST_F(OpenCommandTest, ALongListOfMissingBlocksScrollsAndKeepsItsQuestionAndButtonsOnTheScreen) {
    window->show();
    QApplication::setActiveWindow(&*window);
    // A measurement of the LLD/ULD window: the amplitude blocks count among the missing ones.
    S().main.tSpectrum.tMcaState.nMcsInputType = 2;
    const QString missing = QStringLiteral("The following blocks are missing:\n\n");
    const QString cannotApply = QStringLiteral("Cannot apply this file.");
    const LongMessage cases[] = {
        // 47 names (the rejected spectra among them, which the file's gating sorts out), the cause and the
        // question: too tall.
        {"trace.spe",
         QByteArray("$MCS_ADD_DATA:\r\nneutrons\r\n0 0\r\n5\r\n"
                    "$MCA_ZEF_GATING:\r\nsort\r\nhigh\r\n52\r\non\r\n"),
         Qt::Key_Escape, missing + "$MCA_KIB_ID\n$SPEC_REM\n$VELTRA_INFO\n", 47,
         QStringLiteral("Some information is missing, but file can be applied.\n\n"
                        "Apply file and keep current blocks for missing blocks?"),
         true},
        // 46 names and the conclusion fit.
        {"empty.spe", QByteArray(), Qt::Key_Return, missing + "$MCA_KIB_ID\n$SPEC_REM\n$VELTRA_INFO\n", 46,
         cannotApply, false},
        // A saved file cut off after its first key: that block is faulty, the 45 others missing; the cause
        // and the conclusion stay in sight.
        {"cut.spe", QByteArray::fromStdString(spectrum_file_test::Fixture("golden_zef.spe").substr(0, 18)),
         Qt::Key_Return, missing + "$SPEC_REM\n$VELTRA_INFO\n", 46,
         QStringLiteral("The following blocks contain syntax errors\nor values are out of range:\n\n"
                        "$MCA_KIB_ID\n\n") +
             cannotApply,
         true},
    };
    for (const LongMessage& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteBytes(dir, c.bytes, c.name);
        testing_support::UserInput input;
        input.AnswerNext({{c.answer}}, [&c](QWidget& w) { ExpectFitsTheScreen(w, c); });
        seams.AnswerFileDialog({path});
        window->Command(QStringLiteral("CmdFileOpen"))->trigger();
        EXPECT_TRUE(input.AllAnswered());
        EXPECT_FALSE(S().main.bEvaluationScreen) << "No and OK leave the file unread";
    }
}

// The refusal of a file offers only OK and Help: Esc closes it as OK does.
TEST_F(OpenCommandTest, EscClosesTheRefusalOfAnEmptyFile) {
    window->show();
    QApplication::setActiveWindow(&*window);
    const QString path = WriteBytes(dir, QByteArray(), "empty.spe");
    testing_support::UserInput input;
    input.AnswerNext({{Qt::Key_Escape}}, [](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(testing_support::ShownText(*box).endsWith(QStringLiteral("Cannot apply this file.")));
        EXPECT_EQ(box->buttons().size(), 2);
        ASSERT_NE(box->button(QMessageBox::Help), nullptr);
        // A box that Esc leaves open would wait for ever, as it takes no close either: OK ends it.
        QTimer::singleShot(0, box, [box] {
            if (box->isVisible()) {
                ADD_FAILURE() << "Esc leaves the message open";
                box->button(QMessageBox::Ok)->click();
            }
        });
    });
    seams.AnswerFileDialog({path});
    window->Command(QStringLiteral("CmdFileOpen"))->trigger();
    EXPECT_TRUE(input.AllAnswered());
    ASSERT_EQ(input.messages.size(), 1u);
    EXPECT_EQ(input.messages[0].helpContext, 10105);
    EXPECT_TRUE(input.messages[0].helpButton);
    EXPECT_FALSE(S().main.bEvaluationScreen) << "the file stays unread";
}

TEST_F(OpenCommandTest, ReadSetupFileAppliesTheSetupAndKeepsTheRecentList) {
    BlockFile file = ConsistentZefFile();
    const QString path = Write(file, "setup.spe");
    seams.AnswerFileDialog({path});
    window->Command(QStringLiteral("CmdSetupRead"))->trigger();
    const core::FileDialogRequest& request = seams.fileRequests.front();
    EXPECT_EQ(request.title, QStringLiteral("Read setup file"));
    EXPECT_EQ(request.initialDirectory, S().core.sFavoriteSetupDirectory);
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nMcsChannels, 512);
    EXPECT_TRUE(S().spectrumFile.bHvSetupFilePending);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", "/d/y.spe", "", ""}));
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Veltra (I)") + Title(path) + " - Evaluation screen (Accepted spectrum)")
        << "the file records rejected spectra";
    EXPECT_TRUE(S().core.sTipText.isEmpty()) << "offline no hint to start a measurement";

    // A file that names another program is no setup file, though it opens as a spectrum.
    file.Set("$APPLICATION_ID:", {"OTHR (Another program) Version 1.0"}).Set("$MCA_KIB_ID:", {"AP# OTHR"});
    const QString other = Write(file, "other.spe");
    seams.AnswerFileDialog({other});
    seams.ExpectMessage(QStringLiteral("No MCS or Veltra setup file!"));
    window->Command(QStringLiteral("CmdSetupRead"))->trigger();
    EXPECT_EQ(S().main.tSpectrum.sTitle, Title(path));
    Open(other);
    EXPECT_EQ(S().main.tSpectrum.sTitle, Title(other));
}

TEST_F(OpenCommandTest, AnOfflineKibFileChecksTheAssumedModel) {
    // Read as a KIB's file while a ZEF is assumed: no question about the ZEF's blocks.
    BlockFile file(spectrum_file_test::Fixture("golden_kib.spe"));
    seams.ExpectMessage(QStringLiteral("ULD according to $ADC"));
    seams.AnswerFileDialog({Write(file, "kib.spe")});
    window->Command(QStringLiteral("CmdSetupRead"))->trigger();
    EXPECT_TRUE(window->Command(QStringLiteral("CmdFileMcaKib"))->isChecked());
    EXPECT_FALSE(window->Command(QStringLiteral("CmdFileMcaZef"))->isChecked());
    EXPECT_EQ(S().main.tSpectrum.nMcaModel, devlink::model::Kib);
    EXPECT_EQ(S().core.lDwellTimeFactor, 100);
}

// With the analyser connected: the poll rests while the file is read, the analyser's memory is emptied after
// it, and the TREND99 switch reaches the analyser's word.
class OnlineOpenTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        Use(std::vector<devlink::sim::Profile>{});
        savedParts = main_window::Later();
        core::InstallModalHandler([this](QDialog& dialog) { return Operate(dialog, shownDialogs); });
        // An analyser this program used last, its link closed, behind the fault injector.
        UseFresh(AnalyserProfile());
        Open();
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(4, qornfncs::AppNameToUserData(u"VLTR")), 0);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        faults = std::make_unique<devlink::FaultInjector>(*backend);
        faultsInstalled.emplace(*faults);

        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        window.emplace();
        ASSERT_TRUE(window->Form_Load(QString()));
        ASSERT_TRUE(S().core.bMcaOnline);
        auto& core = S().core;
        core.bReadData = core.bReadRois = core.bReadEnergyCalibration = core.bReadSetup = true;
        core.bUserGuidedMode = true;
        S().main.tSpectrum.tMcaState.nHighVoltage = 0;
        shownDialogs.clear();
        faults->ClearLog();
    }
    void TearDown() override {
        window.reset();
        core::InstallModalHandler(nullptr);
        faultsInstalled.reset();
        main_window::Later() = savedParts;
    }
    virtual devlink::sim::Profile AnalyserProfile() const {
        return devlink::sim::ZefProfile(devlink::Edition::Tolv);
    }
    int Find(const std::string& prefix, int from = 0) const {
        return spectrum_file_test::FindCall(faults->Calls(), prefix, from);
    }
    // The calls that act on the analyser but the status queries and the words of what the file carries (ROIs,
    // calibration, TREND99 parameters); the TREND99 switch, word 0, stays.
    std::vector<std::string> Actions() const {
        std::vector<std::string> out;
        for (const std::string& call : faults->Calls())
            if (call.rfind("QORN_QUERY_", 0) != 0 && call.rfind("GET_", 0) != 0 &&
                (call.rfind("QORN_SET_USER_DATA(", 0) != 0 || call.rfind("QORN_SET_USER_DATA(0, ", 0) == 0))
                out.push_back(call);
        return out;
    }
    QString Write(const BlockFile& file) { return WriteIn(dir, file, "setup.spe"); }

    main_window::LaterParts savedParts;
    std::unique_ptr<devlink::FaultInjector> faults;
    std::optional<devlink::ScopedBackend> faultsInstalled;
    std::optional<MainWindow> window;
    QTemporaryDir dir;
    QStringList shownDialogs;
};

TEST_F(OnlineOpenTest, ReadSetupSendsTheFileClearsTheAnalyserAndPromptsTheStart) {
    ASSERT_FALSE(window->Command(QStringLiteral("CmdAnalysisTrend"))->isChecked());
    seams.AnswerFileDialog({Write(spectrum_file_test::PlainZefFile())});
    window->Command(QStringLiteral("CmdSetupRead"))->trigger();
    EXPECT_EQ(shownDialogs, (QStringList{QStringLiteral("RemarksWindow"), QStringLiteral("SafetyWindow")}));
    const int sent = Find("QORN_SET_ADC_RES_DISCR(128, 3, 120)");
    const int calibration = Find("QORN_SET_USER_DATA(10, ", sent);
    const int cleared = Find("QORN_CLEAR_MEMORY", calibration);
    EXPECT_GE(sent, 0);
    EXPECT_GT(calibration, sent);
    EXPECT_GT(cleared, calibration) << "the memory is emptied after the read";
    EXPECT_GT(Find("QORN_CLEAR_TIME", cleared), cleared);
    EXPECT_GT(Find("QORN_SET_USER_DATA(0, 1)", cleared), cleared) << "the file's TREND99 switch is on";
    EXPECT_TRUE(window->Command(QStringLiteral("CmdAnalysisTrend"))->isChecked());
    EXPECT_TRUE(window->TimerComm->isActive());
    EXPECT_EQ(S().core.sTipText, QStringLiteral("To start measurement press F4."));
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(backend->Analyser(0).UserWord(48), 1000);
}

TEST_F(OnlineOpenTest, ALinkLostWhileSendingLeavesThePollOffAndTheTitleAlone) {
    const QString titleBefore = S().main.tSpectrum.sTitle;
    faults->FailAlways(devlink::Routine::SetAdcResDiscr);
    seams.AllowAnyMessage();
    seams.AnswerFileDialog({Write(spectrum_file_test::PlainZefFile())});
    window->Command(QStringLiteral("CmdSetupRead"))->trigger();
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(window->TimerComm->isActive());
    EXPECT_EQ(S().main.tSpectrum.sTitle, titleBefore);
    const int failed = Find("QORN_SET_ADC_RES_DISCR");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(Find("QORN_CLEAR_MEMORY", failed), -1) << "the command ended at the reader";
}

TEST_F(OnlineOpenTest, OpenWithoutReadingTheSetupOnlyEmptiesTheAnalyser) {
    S().core.bReadSetup = false;
    // A two-point calibration, which holds on the analyser's longer spectrum as well.
    BlockFile file = ConsistentZefFile();
    file.Set("$ENER_DATA_X:", {"2", "10.500000 32.099998", "50.000000 661.656982"});
    const QString path = WriteIn(dir, file, "a.spe");
    seams.AnswerFileDialog({path});
    window->Command(QStringLiteral("CmdFileOpen"))->trigger();
    EXPECT_EQ(shownDialogs, QStringList{QStringLiteral("RemarksWindow")});
    // No setup is sent and a ZEF is not started before the clearing; the file's TREND99 switch is on.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()",
                                                   "QORN_SET_USER_DATA(0, 1)"}));
    // What the open options take from the file still reaches the analyser's words as the file is taken over,
    // before the clearing: the TREND99 parameters, both ROI tables and the energy calibration.
    const int cleared = Find("QORN_CLEAR_MEMORY");
    for (const int word : {48, 52, 16, 32, 10, 15}) {
        const int at = Find("QORN_SET_USER_DATA(" + std::to_string(word) + ", ");
        EXPECT_GE(at, 0) << word;
        EXPECT_LT(at, cleared) << word;
    }
    EXPECT_EQ(backend->Analyser(0).UserWord(48), 1000) << "the file's minimum counting rate";
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(window->TimerComm->isActive());
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(S().core.sRecentFiles[0], path);
}

// A KIB keeps its spectrum until it is started: it is started with the clearing code before its memory and
// time are emptied. The file was recorded on the external TTL input; UseTtlInput puts the analyser on it too.
class OnlineKibOpenTest : public OnlineOpenTest {
protected:
    devlink::sim::Profile AnalyserProfile() const override { return devlink::sim::KibProfile(); }
    void UseTtlInput() {
        ASSERT_EQ(devlink::QORN_SET_MCS_INPUT_TTL(), 0);
        faults->ClearLog();
    }
    QString WriteKibFile(const char* name) {
        return WriteIn(dir, BlockFile(spectrum_file_test::Fixture("golden_kib.spe")), name);
    }
    const std::vector<std::string> clearing = {"QORN_START_ACQUIRE(1, 0)", "QORN_CLEAR_MEMORY()",
                                               "QORN_CLEAR_TIME()"};
};

TEST_F(OnlineKibOpenTest, OpenAndTheRecentEntryStartTheKibBeforeEmptyingIt) {
    UseTtlInput();
    S().core.bReadSetup = false;
    const QString a = WriteKibFile("a.spe");
    const QString b = WriteKibFile("b.spe");
    seams.AnswerFileDialog({a});
    window->Command(QStringLiteral("CmdFileOpen"))->trigger();
    EXPECT_EQ(Actions(), clearing);
    EXPECT_EQ(S().core.sRecentFiles[0], a);
    EXPECT_TRUE(window->TimerComm->isActive());

    // The second entry of the File menu: the same clearing, and the entry moves to the top.
    S().core.sRecentFiles = {a, b, {}, {}};
    window->BuildRecentFilesMenu();
    faults->ClearLog();
    S().main.bEvaluationScreen = false;
    window->Command(QStringLiteral("CmdFileFiles(1)"))->trigger();
    EXPECT_EQ(Actions(), clearing);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{b, a, "", ""}));
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [" + core::AbbreviatePath(dir.path()) + "/b.spe]");
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(window->TimerComm->isActive());
    EXPECT_TRUE(S().main.bEvaluationScreen);
}

TEST_F(OnlineKibOpenTest, AFailedStartBeforeTheClearingEndsTheRecentEntry) {
    UseTtlInput();
    S().core.bReadSetup = false;
    const QString a = WriteKibFile("a.spe");
    S().core.sRecentFiles = {QStringLiteral("/d/x.spe"), a, {}, {}};
    window->BuildRecentFilesMenu();
    const QString titleBefore = S().main.tSpectrum.sTitle;
    faults->FailNext(devlink::Routine::StartAcquire);
    seams.AllowAnyMessage();
    window->Command(QStringLiteral("CmdFileFiles(1)"))->trigger();
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_GE(Find("QORN_START_ACQUIRE(1, 0)"), 0);
    EXPECT_EQ(Find("QORN_CLEAR_MEMORY"), -1);
    EXPECT_EQ(S().main.tSpectrum.sTitle, titleBefore);
    EXPECT_EQ(S().core.sRecentFiles, (RecentFiles{"/d/x.spe", a, "", ""}))
        << "the command ended at the start";
}

// Without the file's setup the analyser's own input decides: a file with no amplitude spectrum, opened while
// the analyser counts its input rate, is refused and the analyser keeps its spectrum.
TEST_F(OnlineKibOpenTest, AFileWithoutAnAmplitudeSpectrumIsRefusedWhileTheKibMeasuresOne) {
    ASSERT_NE(S().main.tSpectrum.tMcaState.nMcsInputType, 0);
    S().core.bReadSetup = false;
    const QString a = WriteKibFile("a.spe");
    const QString titleBefore = S().main.tSpectrum.sTitle;
    seams.AnswerFileDialog({a});
    seams.ExpectMessage(QStringLiteral("Cannot apply this file."));
    window->Command(QStringLiteral("CmdFileOpen"))->trigger();
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages.front().helpContext, 10105);
    EXPECT_EQ(Actions(), std::vector<std::string>{});
    EXPECT_EQ(S().core.sRecentFiles[0], QString());
    EXPECT_EQ(S().main.tSpectrum.sTitle, titleBefore);
    EXPECT_TRUE(window->TimerComm->isActive()) << "the poll runs again after a refused file";
}

// An empty file, a plain text or a binary one holds no key of a spectrum file: Open and the recent entry
// refuse it with the missing blocks, and the spectrum in memory, the analyser, the caption and the recent
// list stay as they were.
TEST_F(OnlineOpenTest, AFileWithoutAnyBlockKeyIsRefusedAndChangesNothing) {
    auto& spectrum = S().main.tSpectrum;
    spectrum.lData[core::row::Mcs][5] = 77;
    S().main.bUnsavedSpectrum = true;
    const QString titleBefore = spectrum.sTitle;
    const QString captionBefore = window->windowTitle();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty.spe", QByteArray()},
        {"notes.spe", QByteArray("Seal list\r\n0815 intact, 0816 cut\r\nUS$ 40\r\n")},
        {"binary.spe", QByteArray("\x7f"
                                  "ELF\x02\x01\x00\xff\xfe$\x00\x13\n",
                                  13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteBytes(dir, c.bytes, c.name);
        const RecentFiles recent{QStringLiteral("/d/x.spe"), path, {}, {}};
        S().core.sRecentFiles = recent;
        window->BuildRecentFilesMenu();
        faults->ClearLog();
        seams.messages.clear();
        seams.ExpectMessage(QStringLiteral("The following blocks are missing:"));
        seams.AnswerFileDialog({path});
        window->Command(QStringLiteral("CmdFileOpen"))->trigger();
        seams.ExpectMessage(QStringLiteral("The following blocks are missing:"));
        window->Command(QStringLiteral("CmdFileFiles(1)"))->trigger();
        ASSERT_EQ(seams.messages.size(), 2u);
        for (const core::Message& m : seams.messages) {
            EXPECT_EQ(m.helpContext, 10105);
            EXPECT_EQ(m.buttons, core::Buttons::Ok);
            EXPECT_TRUE(m.text.endsWith(QStringLiteral("\rCannot apply this file."))) << m.text.toStdString();
        }
        EXPECT_EQ(Actions(), std::vector<std::string>{}) << "the analyser keeps its spectrum";
        EXPECT_EQ(spectrum.lData[core::row::Mcs][5], 77u);
        EXPECT_TRUE(S().main.bUnsavedSpectrum);
        EXPECT_EQ(spectrum.sTitle, titleBefore);
        EXPECT_EQ(window->windowTitle(), captionBefore);
        EXPECT_EQ(S().core.sRecentFiles, recent);
        EXPECT_TRUE(window->TimerComm->isActive());
    }
}

} // namespace
