/*
 * Drives the main window through its start, its menus and toolbar, its settings and its closing,
 * either offline or on a simulated analyser. A test usually fills the settings store or plugs an
 * analyser, queues an operator for each dialog it expects, starts the window and then reads the
 * program state, the widgets and the store. The state is shared by the whole process, so a test
 * that starts a second window puts a fresh state in place first. Settings are looked up in the
 * store again after the window has closed, because that is when they are written.
 */
#include "main_window/MainWindow.h"
#include "core/DesktopSound.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/TipWindow.h"
#include "core/ToolbarLayout.h"
#include "core/UiSeams.h"
#include "display/MainDisplay.h"
#include "main_window/CommandLine.h"
#include "main_window/InfoWindow.h"
#include "main_window/LaterParts.h"
#include "main_window/ProgramRun.h"
#include "main_window/SmoothWindow.h"
#include "main_window/ToolbarMask.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/InspectionWindow.h"
#include "tests/support/SimFixture.h"
#include "tests/support/UserInput.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace {

using main_window::MainWindow;

// This is also the application name under which the first instance keeps its settings; the second
// instance appends " (2)" to it.
const QString kPlainTitle = QStringLiteral("Veltra for Inspectors");
const QString kDisplay = QStringLiteral("Display Appearance");

// Calls `shown` at each showing of a widget.
class ShowWatch : public QObject {
public:
    // The watch must not outlive what its callback refers to. Qt drops the filter by itself when
    // the watch is destroyed.
    ShowWatch(QWidget& widget, std::function<void()> shown) : shown_(std::move(shown)) {
        widget.installEventFilter(this);
    }

protected:
    // Runs before the widget handles the event, and returns false so that the widget still gets
    // it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};

// A main window test: modal dialogs are run by the test's operators, and the start and quit dialog records
// the modes it was shown in and answers as the test says.
class MainWindowTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        // No analyser unless a test plugs one in.
        Use(std::vector<devlink::sim::Profile>{});
        // Tests replace entries of this process-wide table, so the whole table is kept here and
        // put back in TearDown.
        savedParts = main_window::Later();
        // Every modal dialog comes here instead of waiting for a person. Operators are used in the
        // order they were queued; with none left the test fails and the dialog is rejected, so
        // that the run does not hang.
        core::InstallModalHandler([this](QDialog& dialog) {
            if (modal.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            // Taken off the queue before it runs, so a dialog opened from within this one gets the
            // next operator and not the same one again.
            auto operate = modal.front();
            modal.pop_front();
            dialog.show();
            return operate(dialog);
        });
        // Modes from 9 up are quit questions and get an answer in bQuitConfirmed. Lower modes,
        // such as 0 at the start, are only recorded.
        main_window::Later().ShowInOutWindow = [this](QWidget&) {
            auto& state = core::State();
            inOutModes.push_back(state.core.nInOutMode);
            if (state.core.nInOutMode >= 9)
                state.main.bQuitConfirmed = confirmQuit;
        };
    }
    void TearDown() override {
        EXPECT_TRUE(modal.empty()) << "a dialog the test expected was never shown";
        // The handler refers to this fixture, so it is removed before the fixture goes.
        core::InstallModalHandler(nullptr);
        main_window::Later() = savedParts;
    }

    // Answers the inspection dialog at start-up with OK after `edit`.
    void ExpectInspection(const std::function<void(setup_dialogs::InspectionWindow&)>& edit = {}) {
        // The edit is copied into the operator, because it runs later, when the window loads and
        // the caller's temporary is gone.
        modal.push_back([edit](QDialog& dialog) {
            auto* inspection = dynamic_cast<setup_dialogs::InspectionWindow*>(&dialog);
            EXPECT_NE(inspection, nullptr) << dialog.objectName().toStdString();
            if (!inspection)
                return int(QDialog::Rejected);
            // Set by hand, because this operator never turns to the second page before it presses
            // OK.
            S2().main.bInspectionPage2Seen = true;
            if (edit)
                edit(*inspection);
            QTest::mouseClick(inspection->CommandOk, Qt::LeftButton);
            return inspection->result();
        });
    }
    static core::ProgramState& S2() { return core::State(); }
    // A program ended from outside has asked every event loop to end; the next test's loops run again.
    static void ClearQuit() {
        // Entering a new event loop clears the quit request left on the thread; the zero timer
        // then ends that loop at once.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        (void)QCoreApplication::exec();
    }

    // Starts the program without asking for inspection information.
    bool Start(MainWindow& w, const QString& commandLine = {}) {
        // The instance is parsed first, since each instance has its own store. An entry the test
        // has already written is kept; otherwise "False" is stored, without which the prompt would
        // arrive as an unexpected dialog. The store file therefore exists after this call, so a
        // test that checks for a missing file calls Form_Load itself.
        core::SettingsStore store(core::ApplicationName(main_window::ParseInstance(commandLine)));
        if (!store.Text(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"))) {
            store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                          QStringLiteral("False"));
            EXPECT_TRUE(store.Save());
        }
        const bool started = w.Form_Load(commandLine);
        RunPendingTimers(w);
        return started;
    }
    // The one-shot timers of the start-up (the toolbar is applied 1 ms after it).
    static void RunPendingTimers(MainWindow& w) {
        auto* timer = w.findChild<QTimer*>(QStringLiteral("TimerForSpecialActions"));
        ASSERT_NE(timer, nullptr);
        // The number of rounds is bounded, so a timer that keeps restarting fails the test instead
        // of hanging it.
        for (int i = 0; i < 100000 && timer->isActive(); ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(timer->isActive());
    }

    // Opens the store anew at each call, so the answer is what was saved and not what a window
    // still holds in memory. An entry that is absent gives nullopt, which differs from an empty
    // text.
    static std::optional<QString> Stored(const QString& app, const QString& section, const QString& key) {
        return core::SettingsStore(app).Text(section, key);
    }

    // A fresh analyser of this profile that carries `tag` and the set high voltage `volts`, its link closed
    // again as the program finds it at start.
    void Plug(devlink::sim::Profile profile, const char* tag, int16_t volts) {
        // The link is opened here to write the tag and the voltage into the analyser and closed
        // again, because the program opens it itself at its start. With the tag "VLTR" the program
        // takes the analyser's setup over; with another, such as "DRMO", it does not.
        UseFresh(std::move(profile));
        Open();
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(4, qornfncs::AppNameToUserData(QString::fromLatin1(tag))), 0);
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(volts, 0), 0);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    }
    // Asks the simulated side and not the program's own online flag, so a link the program merely
    // believes closed is noticed.
    bool LinkOpen() { return backend->Connected() != nullptr; }

    main_window::LaterParts savedParts;
    // First in, first out: queue the operators in the order in which the dialogs will open.
    std::deque<std::function<int(QDialog&)>> modal;
    // The start dialog's mode is recorded here as well, so tests about closing clear the list
    // after the start.
    std::vector<int16_t> inOutModes;
    bool confirmQuit = true;
};

TEST_F(MainWindowTest, MenusHoldEveryCommandWithItsCaptionAndShortcut) {
    MainWindow w;
    struct Entry {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    for (const Entry& e :
         {Entry{"CmdFileOpen", "&Open ...", "Ctrl+O"}, Entry{"CmdFileSave", "&Save as ...", "Ctrl+S"},
          Entry{"CmdFilePrint", "&Print ...", "Ctrl+P"},
          Entry{"CmdSetupInspection", "&Inspection information ...", "Ctrl+I"},
          Entry{"CmdFileConnect2", "Connect &additional device", ""},
          Entry{"CmdSetupStabilization", "S&tabilization ...", ""}, Entry{"CmdAnalysisTrend", "&TREND99", ""},
          Entry{"CmdHelpAbout", "&About ...", ""}, Entry{"CmdFileExit", "E&xit", ""}}) {
        QAction* a = w.Command(QString::fromLatin1(e.name));
        ASSERT_NE(a, nullptr) << e.name;
        // The "&" that marks the access key belongs to the compared caption, so moving it fails
        // here too.
        EXPECT_EQ(a->text(), e.caption);
        EXPECT_EQ(a->shortcut().toString(), e.shortcut) << e.name;
    }
    QStringList menus;
    // Name and caption are joined into one text, so a single comparison covers the menus, their
    // order and their captions.
    for (QAction* a : w.menuBar()->actions())
        menus << a->menu()->objectName() + QLatin1Char('=') + a->text();
    EXPECT_EQ(menus, (QStringList{"PopupFile=&File", "PopupSetup=&Setup", "PopupAnalysis=&Analysis",
                                  "PopupHelp=&Help"}));
    QStringList file;
    for (QAction* a : w.Popup(QStringLiteral("PopupFile"))->actions())
        file << a->objectName();
    // The list is the menu's actions in order, separators and hidden commands included; a new
    // command has to be added at its place here.
    EXPECT_EQ(file,
              (QStringList{"CmdFileOpen",        "CmdFileSave",     "SeparatorF1",     "CmdFileRetrieval",
                           "CmdFileReport",      "SeparatorF2",     "CmdFilePrint",    "SeparatorF3",
                           "CmdFilePreferences", "SeparatorF4",     "CmdFileMcaKib",   "CmdFileMcaZef",
                           "SeparatorF5",        "CmdFileConnect",  "CmdFileConnect2", "SeparatorF6",
                           "CmdFileFiles(0)",    "CmdFileFiles(1)", "CmdFileFiles(2)", "CmdFileFiles(3)",
                           "SeparatorF7",        "CmdFileExit"}));
    EXPECT_FALSE(w.Command(QStringLiteral("CmdFileRetrieval"))->isVisible());
    EXPECT_FALSE(w.Command(QStringLiteral("CmdSetupUsbCharger"))->isEnabled());

    // Every toolbar button is its menu command's own action.
    int buttons = 0;
    for (QAction* a : w.Toolbar->actions()) {
        if (a->isSeparator())
            continue;
        ++buttons;
        // The same pointer, not just the same name: enabling, checking or renaming the command
        // then reaches menu and toolbar together.
        EXPECT_EQ(w.Command(a->objectName()), a) << a->objectName().toStdString();
    }
    EXPECT_EQ(buttons, main_window::kToolbarCommandCount);
    EXPECT_EQ(w.Command(QStringLiteral("CmdFileConnect"))->toolTip(), "Connect MCA");
}

TEST_F(MainWindowTest, CheckCommandsKeepTheirMarkUntilTheirHandlerSetsIt) {
    MainWindow w;
    QAction* trend = w.Command(QStringLiteral("CmdAnalysisTrend"));
    ASSERT_TRUE(trend->isCheckable());
    EXPECT_FALSE(trend->isChecked());
    // Without an MCS setup the handler refuses, and the mark stays off.
    seams.ExpectMessage(QStringLiteral("The setup is not suitable for TREND99!"));
    // Triggering a checkable action flips its mark by itself in Qt, so the program has to undo
    // that for the mark to stay off.
    trend->trigger();
    EXPECT_FALSE(trend->isChecked()) << "a click alone does not check the command";
}

// The state of every toolbar command after SetToolbarAndMenu, as the names of the enabled ones.
QStringList EnabledCommands(MainWindow& w) {
    QStringList names;
    // The names come out in the order of kToolbarCommands, so the expected lists have to follow
    // that order too.
    for (const char* name : main_window::kToolbarCommands)
        if (w.Command(QString::fromLatin1(name))->isEnabled())
            names << QString::fromLatin1(name);
    return names;
}

TEST_F(MainWindowTest, EnableTableForIdleMeasuringAndRepeat) {
    MainWindow w;
    auto& s = S().main.tSpectrum;
    // The state is filled in by hand with no link behind it, as the table is worked out from the
    // state alone.
    S().core.bMcaOnline = true;
    s.nMcaModel = devlink::model::Zef;
    s.tMcaState.nMcsInputType = devlink::mcsinput::InputRate;
    s.tMcaStateZef.lFeatureFlags = static_cast<int32_t>(devlink::feature::PowerModule);
    S().core.sRecentFiles[2] = QStringLiteral("/data/C.spe");
    w.BuildRecentFilesMenu();

    // The mask is worked out and applied at this call; changing the state by itself leaves the
    // commands as they were.
    w.SetToolbarAndMenu();
    EXPECT_EQ(EnabledCommands(w), (QStringList{"CmdFileOpen",
                                               "CmdFileSave",
                                               "CmdFileReport",
                                               "CmdFilePrint",
                                               "CmdFilePreferences",
                                               "CmdFileConnect",
                                               "CmdFileConnect2",
                                               "CmdSetupRead",
                                               "CmdSetupHighVoltage",
                                               "CmdSetupInspection",
                                               "CmdSetupMcs",
                                               "CmdSetupMca",
                                               "CmdSetupAmplifier",
                                               "CmdSetupStabilization",
                                               "CmdSetupRepeatMode",
                                               "CmdSetupSummary",
                                               "CmdAnalysisECalibration",
                                               "CmdAnalysisRoiTable",
                                               "CmdAnalysisExtDataInput",
                                               "CmdAnalysisSmooth",
                                               "CmdAnalysisTrend",
                                               "CmdHelpContents",
                                               "CmdHelpDiagnostics",
                                               "CmdHelpAbout"}));
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileFiles(2)"))->isEnabled());

    // A running measurement leaves 11 of the 24 commands enabled. Opening, printing and the
    // hardware setup go, while saving, the inspection information and smoothing stay.
    S().main.bAcquiring = true;
    w.SetToolbarAndMenu();
    EXPECT_EQ(EnabledCommands(w),
              (QStringList{"CmdFileSave", "CmdFilePreferences", "CmdFileConnect", "CmdSetupInspection",
                           "CmdSetupSummary", "CmdAnalysisRoiTable", "CmdAnalysisExtDataInput",
                           "CmdAnalysisSmooth", "CmdHelpContents", "CmdHelpDiagnostics", "CmdHelpAbout"}));
    EXPECT_FALSE(w.Command(QStringLiteral("CmdFileFiles(2)"))->isEnabled()) << "recent files follow Open";

    // bAcquiring is still set, so this shows that an active repeat mode overrides the table for a
    // plain measurement.
    S().main.nActiveRepeatMode = 1;
    w.SetToolbarAndMenu();
    EXPECT_EQ(EnabledCommands(w), (QStringList{"CmdAnalysisExtDataInput"}));

    // A repeat mode of 100 gives a table of its own: connecting, the help contents and the
    // diagnostics come back beside the external data input.
    S().main.nActiveRepeatMode = 100;
    w.SetToolbarAndMenu();
    EXPECT_EQ(EnabledCommands(w), (QStringList{"CmdFileConnect", "CmdAnalysisExtDataInput", "CmdHelpContents",
                                               "CmdHelpDiagnostics"}));
    // Exit and the hidden retrieval command are never touched.
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileExit"))->isEnabled());
}

TEST_F(MainWindowTest, TheSameStateIsAppliedOnlyOnce) {
    MainWindow w;
    w.SetToolbarAndMenu();
    QAction* open = w.Command(QStringLiteral("CmdFileOpen"));
    ASSERT_TRUE(open->isEnabled());
    // Changed behind the program's back, to tell a call that applies the mask from one that skips
    // it.
    open->setEnabled(false);
    w.SetToolbarAndMenu();
    EXPECT_FALSE(open->isEnabled()) << "an unchanged mask touches nothing";
    // The last applied mask is remembered here. Code that changes a command's state by another
    // route has to reset it, or the next call with an unchanged state leaves that change standing.
    S().main.lLastToolbarMask = 0;
    w.SetToolbarAndMenu();
    EXPECT_TRUE(open->isEnabled());
}

TEST_F(MainWindowTest, ARearrangedToolbarStillEnablesByKey) {
    // The user has put About first, removed Open and moved the connect buttons behind a separator.
    const std::vector<int32_t> layout = {131, -1, 107, 108, -1, 101, 999, 102, 110, 111};
    // The arrangement is stored before the window exists, since it is read during the start.
    core::SettingsStore store(kPlainTitle);
    store.SetBytes(kDisplay, QStringLiteral("Toolbar buttons"), core::LayoutBytes(layout));
    store.SetText(kDisplay, QStringLiteral("Toolbar on/off"), QStringLiteral("On"));
    ASSERT_TRUE(store.Save());

    MainWindow w;
    ASSERT_TRUE(Start(w));
    QStringList order;
    for (QAction* a : w.Toolbar->actions())
        order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    // Entry by entry: 131 is About, -1 a separator, 107 and 108 the two connect buttons, 101 Save,
    // 102 Report, 110 and 111 reading a setup and high voltage. 999 belongs to no command and
    // leaves no gap between Save and Report.
    EXPECT_EQ(order, (QStringList{"CmdHelpAbout", "-", "CmdFileConnect", "CmdFileConnect2", "-",
                                  "CmdFileSave", "CmdFileReport", "CmdSetupRead", "CmdSetupHighVoltage"}));
    // The window itself is not shown, so isVisible would be false in either case; isVisibleTo
    // tells whether the toolbar would appear with it.
    EXPECT_TRUE(w.Toolbar->isVisibleTo(&w));

    // Offline: the additional device cannot be connected, connecting the analyser can, whatever the place.
    auto button = [&](const char* key) {
        // Looks the button up through the command's action and not by position, which is what has
        // to hold after a rearrangement. An action that is not on the toolbar gives null.
        return qobject_cast<QToolButton*>(w.Toolbar->widgetForAction(w.Command(QString::fromLatin1(key))));
    };
    ASSERT_NE(button("CmdFileConnect2"), nullptr);
    EXPECT_FALSE(button("CmdFileConnect2")->isEnabled());
    EXPECT_TRUE(button("CmdFileConnect")->isEnabled());
    EXPECT_TRUE(button("CmdHelpAbout")->isEnabled());
    // A command whose button was removed is still enabled in its menu.
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileOpen"))->isEnabled());

    // The arrangement was stored back as the toolbar shows it (the unknown entry dropped).
    const QByteArray bytes =
        core::SettingsStore(kPlainTitle).Bytes(kDisplay, "Toolbar buttons").value_or(QByteArray());
    // The span points into the bytes read above without copying them, so they have to stay alive
    // for the call.
    const std::vector<int32_t> stored = core::LayoutEntries(
        {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
    // Nine of the ten entries remain, in the user's order; both separators are kept as -1.
    EXPECT_EQ(stored, (std::vector<int32_t>{131, -1, 107, 108, -1, 101, 102, 110, 111}));
    w.close();
}

TEST_F(MainWindowTest, WithoutAStoredLayoutTheToolbarIsBuiltInOrderAndHidden) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    EXPECT_FALSE(w.Toolbar->isVisibleTo(&w)) << "\"Toolbar on/off\" defaults to Off";
    // The count includes the separators, which are actions of the toolbar as well.
    EXPECT_EQ(w.Toolbar->actions().size(), core::kToolbarItemCount);
    const std::optional<QByteArray> stored =
        core::SettingsStore(kPlainTitle).Bytes(kDisplay, "Toolbar buttons");
    ASSERT_TRUE(stored.has_value()) << "the built arrangement is stored at once";
    // Compares a size in bytes, not a number of entries.
    EXPECT_EQ(stored->size(), core::kDefaultToolbarLayoutSize);
    w.close();
}

TEST_F(MainWindowTest, StartWithoutAnalyserStaysOfflineAndIdle) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    EXPECT_TRUE(w.MainWindowLoaded());
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(inOutModes.empty()) << "no start dialog without an analyser";
    EXPECT_FALSE(w.TimerComm->isActive());
    EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
    // Panel 0 carries the message and stays; the other four have nothing to tell offline. The
    // failure text counts the panels from one.
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(w.StatusbarPanel[static_cast<size_t>(i)]->isVisibleTo(&w)) << i + 1;
    EXPECT_EQ(S().core.sTipText, "") << "no hint offline";
    EXPECT_EQ(w.windowTitle(), "Veltra (I) [Empty spectrum] - Evaluation screen");
    // Without an analyser the ZEF is the marked type, and the KIB can still be chosen.
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileMcaZef"))->isChecked());
    EXPECT_FALSE(w.Command(QStringLiteral("CmdFileMcaKib"))->isChecked());
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileMcaKib"))->isEnabled());
    EXPECT_FALSE(w.Command(QStringLiteral("CmdHelpDiagnostics"))->isEnabled());
    // Descriptions of buttons do not cover the analyser's panel.
    QStatusTipEvent tip(QStringLiteral("Open"));
    // Sent directly, as no pointer hovers over a button here. A QMainWindow would normally show
    // such a text as a temporary message, which hides the status bar's ordinary widgets while it
    // stands.
    QApplication::sendEvent(w.Toolbar, &tip);
    EXPECT_EQ(w.statusBar()->currentMessage(), "");
    w.close();
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(MainWindowTest, InspectionPromptAtStartSetsTheFacilityTitle) {
    MainWindow w;
    // Queued before the load, since the prompt opens within Form_Load. Start is not used here
    // because it would store "False" and suppress the prompt.
    ExpectInspection([](setup_dialogs::InspectionWindow& d) {
        d.TextFacilityCode->setText(QStringLiteral("FX01"));
        d.TextInspector[0]->setText(QStringLiteral("Vega"));
    });
    ASSERT_TRUE(w.Form_Load(QString()));
    RunPendingTimers(w);
    EXPECT_EQ(S().main.nInspectionDialogMode, 3);
    // The text starts with its own blank, so the window title is "Veltra (I)", this text and " -
    // Evaluation screen" joined together.
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Facility code: FX01]");
    EXPECT_EQ(w.windowTitle(), "Veltra (I) [Facility code: FX01] - Evaluation screen");

    // The texts reach the store when the program ends.
    w.close();
    const QString section = QStringLiteral("Inspection information");
    EXPECT_EQ(Stored(kPlainTitle, section, "Facility code"), "FX01");
    EXPECT_EQ(Stored(kPlainTitle, section, "Inspector 1"), "Vega");
}

TEST_F(MainWindowTest, ClosingWithNothingUnsavedSavesTheSettings) {
    {
        MainWindow w;
        ASSERT_TRUE(Start(w));
        // Changed in memory alone; finding both values in the store later shows that closing wrote
        // them.
        S().core.sRecentFiles[0] = QStringLiteral("/data/A001.spe");
        S().core.nPreferredSmoothPoints = 5;
        w.close();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(inOutModes.empty()) << "offline with nothing unsaved: no quit dialog";
    }
    EXPECT_EQ(Stored(kPlainTitle, "Recently used files", "File 1"), "/data/A001.spe");
    EXPECT_EQ(Stored(kPlainTitle, "Miscellaneous", "Smooth points"), "5");
    EXPECT_EQ(Stored(kPlainTitle, kDisplay, "Toolbar on/off"), "Off");

    // The next start finds them.
    core::ScopedProgramState fresh;
    // The state was replaced just before, so the smoothing points and the recent file seen below
    // can only have come from the store.
    MainWindow w;
    ASSERT_TRUE(Start(w));
    EXPECT_EQ(w.Command(QStringLiteral("CmdAnalysisSmooth"))->text(), "&Smooth (5-points)");
    // The tool tip takes over the caption with its "&", so both have to change together.
    EXPECT_EQ(w.Command(QStringLiteral("CmdAnalysisSmooth"))->toolTip(), "&Smooth (5-points)");
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileFiles(0)"))->isVisible());
    w.close();
}

// The command as a user reaches it: the entry of its menu.
QAction* MenuEntry(MainWindow& w, const char* popup, const char* command) {
    // Goes through the popup's own entries instead of Command(), so a command that exists but is
    // missing from its menu gives null and fails the test.
    QMenu* menu = w.Popup(QString::fromLatin1(popup));
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String(command))
            return a;
    }
    return nullptr;
}

TEST_F(MainWindowTest, HelpAboutShowsTheAboutBoxWhichReturnCloses) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    EXPECT_FALSE(w.windowIcon().isNull());
    // An icon with one scaled picture would not report five sizes.
    EXPECT_EQ(w.windowIcon().availableSizes().size(), 5) << "drawn for each size";
    QAction* about = MenuEntry(w, "PopupHelp", "CmdHelpAbout");
    ASSERT_NE(about, nullptr);
    bool shown = false;
    // Capturing by reference is enough here, as the operator runs inside trigger() below, while
    // the locals are alive.
    modal.push_back([&](QDialog& dialog) {
        auto* box = dynamic_cast<main_window::InfoWindow*>(&dialog);
        EXPECT_NE(box, nullptr) << dialog.objectName().toStdString();
        shown = box != nullptr;
        // Looked at while the box is open; after it has closed the poll is checked once more.
        EXPECT_FALSE(w.TimerComm->isActive());
        auto* picture = dialog.findChild<QLabel*>(QStringLiteral("PictureIcon"));
        EXPECT_TRUE(picture && !picture->pixmap().isNull()) << "the program's icon";
        // The key goes to the dialog and not to a button, so it closes the box through the default
        // button.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible()) << "OK is the default button";
        return dialog.result();
    });
    about->trigger();
    // Guards against the command doing nothing, in which case the checks in the operator would
    // never have run.
    EXPECT_TRUE(shown);
    EXPECT_FALSE(w.TimerComm->isActive()) << "offline: the poll stays off";
    w.close();
}

// Smoothing from the menu: the box (or the preferred number of points) chooses, the presented row is
// smoothed in place, and the title gets one "*".
TEST_F(MainWindowTest, AnalysisSmoothSmoothsThePresentedSpectrum) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    auto& st = S();
    // Presentation 1 makes row 1 the one that is shown and smoothed; row 0 serves below as the row
    // that must stay untouched.
    st.display.nPresentation = 1;
    auto row = st.main.tSpectrum.lData[1];
    // A single channel of 16 counts makes the result exact, because the five weights add up to 16.
    row[100] = 16;
    st.main.tSpectrum.sTitle = QStringLiteral(" [Empty spectrum]");
    QAction* smooth = MenuEntry(w, "PopupAnalysis", "CmdAnalysisSmooth");
    ASSERT_NE(smooth, nullptr);

    // Cancelled: nothing changes.
    modal.push_back([](QDialog& dialog) {
        auto* box = dynamic_cast<main_window::SmoothWindow*>(&dialog);
        EXPECT_NE(box, nullptr) << dialog.objectName().toStdString();
        if (box)
            QTest::mouseClick(box->CommandCancel, Qt::LeftButton);
        return dialog.result();
    });
    // No preferred number of points is set yet, so the box opens, and its Cancel must leave the
    // row, the flag and the title alone.
    smooth->trigger();
    EXPECT_EQ(row[100], 16u);
    EXPECT_FALSE(st.main.bSpectrumSmoothed);
    EXPECT_EQ(st.main.tSpectrum.sTitle, " [Empty spectrum]");

    // Five points: 1 4 6 4 1 of 16 counts.
    modal.push_back([](QDialog& dialog) {
        auto* box = dynamic_cast<main_window::SmoothWindow*>(&dialog);
        if (!box)
            return int(QDialog::Rejected);
        box->OptionSmooth1->setChecked(true);
        QTest::mouseClick(box->CommandOk, Qt::LeftButton);
        return dialog.result();
    });
    smooth->trigger();
    // Channels 97 to 103: the 16 counts become 1, 4, 6, 4 and 1 at 98 to 102, and the zeros at
    // both ends show that the smoothing reaches no further. The sum stays 16.
    EXPECT_EQ(std::vector<uint32_t>(row.begin() + 97, row.begin() + 104),
              (std::vector<uint32_t>{0, 1, 4, 6, 4, 1, 0}));
    EXPECT_TRUE(st.main.bSpectrumSmoothed);
    EXPECT_EQ(st.main.tSpectrum.sTitle, " [Empty spectrum]*");

    // The preferred number of points asks nothing; the title keeps its one "*"; the rest of the table stays.
    st.core.nPreferredSmoothPoints = 3;
    // No operator is queued, so a box opening here would fail the test as an unexpected dialog.
    smooth->trigger();
    EXPECT_EQ(st.main.SmoothPoints, 3);
    // The neighbours of channel 100 hold 4 each, so any average that gives them a share falls
    // below 6.
    EXPECT_LT(row[100], 6u) << "smoothed once more";
    EXPECT_EQ(st.main.tSpectrum.sTitle, " [Empty spectrum]*");
    // The counts were put into row 1 alone, so a value here would mean that smoothing wrote to the
    // wrong row.
    EXPECT_EQ(st.main.tSpectrum.lData[0][100], 0u);
    w.close();
}

TEST_F(MainWindowTest, AWindowThatNeverStartedSavesNothing) {
    {
        // Form_Load is never called, so the window holds no settings that were read; saving now
        // would put start values in place of a user's stored ones.
        MainWindow w;
        w.close();
    }
    EXPECT_FALSE(QFileInfo::exists(core::SettingsStore::FilePath(kPlainTitle)));
}

TEST_F(MainWindowTest, InstanceTwoUsesItsOwnSettingsAndTheSharedToolbar) {
    const QString second = QStringLiteral("Veltra for Inspectors (2)");
    {
        core::SettingsStore store(second);
        // The two stores hold different numbers, 3 and 5, so the value found after the start tells
        // which of them was read.
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Smooth points"), QStringLiteral("3"));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        core::SettingsStore plain(kPlainTitle);
        plain.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Smooth points"), QStringLiteral("5"));
        // Stored under the plain title only, so a visible toolbar in the second instance proves
        // that it reads the shared entry.
        plain.SetText(kDisplay, QStringLiteral("Toolbar on/off"), QStringLiteral("On"));
        ASSERT_TRUE(plain.Save());
    }
    MainWindow w;
    ASSERT_TRUE(Start(w, QStringLiteral("-instance=2")));
    EXPECT_EQ(S().main.nInstance, 2);
    EXPECT_EQ(S().core.nPreferredSmoothPoints, 3);
    EXPECT_TRUE(w.Toolbar->isVisibleTo(&w)) << "the toolbar's visibility is shared";
    S().core.sRecentFiles[0] = QStringLiteral("/data/B.spe");
    w.close();
    // The four lookups show both directions: the recent file goes to the second instance's store
    // alone, the toolbar's visibility to the plain one alone.
    EXPECT_EQ(Stored(second, "Recently used files", "File 1"), "/data/B.spe");
    EXPECT_EQ(Stored(kPlainTitle, "Recently used files", "File 1"), std::nullopt);
    EXPECT_EQ(Stored(kPlainTitle, kDisplay, "Toolbar on/off"), "On");
    EXPECT_EQ(Stored(second, kDisplay, "Toolbar on/off"), std::nullopt);
}

TEST_F(MainWindowTest, RecentFilesShowTheirNumbersAndShortPaths) {
    MainWindow w;
    // The slots have gaps on purpose: each entry keeps the number of its slot, so the file in slot
    // 2 is "&3" although it is the second one shown.
    S().core.sRecentFiles = {QStringLiteral("/home/ann/data/2026/A001.spe"), QString(),
                             QStringLiteral("/data/B.spe"), QString()};
    w.BuildRecentFilesMenu();
    EXPECT_TRUE(w.Command(QStringLiteral("SeparatorF6"))->isVisible());
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileFiles(0)"))->isVisible());
    EXPECT_FALSE(w.Command(QStringLiteral("CmdFileFiles(1)"))->isVisible());
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileFiles(2)"))->isVisible());
    EXPECT_FALSE(w.Command(QStringLiteral("CmdFileFiles(3)"))->isVisible());
    // The long path keeps its last folder and the file name, with the folders before them replaced
    // by "..."; the short path below stays whole.
    EXPECT_EQ(w.Command(QStringLiteral("CmdFileFiles(0)"))->text(), "&1  /.../2026/A001.spe");
    EXPECT_EQ(w.Command(QStringLiteral("CmdFileFiles(2)"))->text(), "&3  /data/B.spe");

    S().core.sRecentFiles = {QString(), QString(), QStringLiteral("/data/B.spe"), QString()};
    w.BuildRecentFilesMenu();
    // The separator goes with the first slot, even though the third still holds a file.
    EXPECT_FALSE(w.Command(QStringLiteral("SeparatorF6"))->isVisible());
}

TEST_F(MainWindowTest, ClosingOfflineWithAnUnsavedSpectrumAsks) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    S().main.bUnsavedSpectrum = true;
    // The question is answered with no, so the close is refused and close() returns false.
    confirmQuit = false;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(inOutModes, std::vector<int16_t>{9});
    EXPECT_FALSE(w.TimerComm->isActive());
    confirmQuit = true;
    EXPECT_TRUE(w.close());
    // The refusal left the spectrum marked as unsaved, so the second attempt asks the same
    // question again.
    EXPECT_EQ(inOutModes, (std::vector<int16_t>{9, 9}));
}

// The desktop session ending asks as a user's close does and may be refused; a session end that allows no
// interaction ends as closing from outside (SIGTERM) does: no question, the link left as it is. Whenever the
// window closes, the settings and the toolbar are saved.
TEST_F(MainWindowTest, SessionEndAsksOnlyWhenItAllowsInteraction) {
    // With the set high voltage at 0 the question to expect is the one for the unsaved spectrum,
    // 9, and not one about high voltage.
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 0);
    {
        MainWindow w;
        ASSERT_TRUE(Start(w));
        // Drops the 0 of the start dialog, so that from here on the list holds quit questions
        // alone.
        inOutModes.clear();
        S().main.bUnsavedSpectrum = true;
        S().core.sRecentFiles[0] = QStringLiteral("/data/B002.spe");
        confirmQuit = false;
        // The second argument says whether the session end allows interaction.
        EXPECT_FALSE(main_window::AnswerSessionEnd(w, true));
        EXPECT_EQ(inOutModes, std::vector<int16_t>{9});
        EXPECT_TRUE(LinkOpen());
        EXPECT_FALSE(Stored(kPlainTitle, "Recently used files", "File 1")) << "nothing saved yet";

        // confirmQuit is still false, so a question asked here would have refused the end; the
        // true result shows that none decided it.
        EXPECT_TRUE(main_window::AnswerSessionEnd(w, false));
        EXPECT_EQ(inOutModes, std::vector<int16_t>{9}) << "no question without interaction";
        EXPECT_TRUE(LinkOpen()) << "the link is left as it is";
        EXPECT_FALSE(w.TimerComm->isActive());
        // This way of ending also asks the event loops to end, which would stop those of the
        // second half before they began.
        ClearQuit();
    }
    EXPECT_EQ(Stored(kPlainTitle, "Recently used files", "File 1"), "/data/B002.spe");
    EXPECT_EQ(Stored(kPlainTitle, kDisplay, "Toolbar on/off"), "Off") << "the toolbar is saved too";

    // Confirmed, the session end closes as a user's close does.
    core::ScopedProgramState fresh;
    // The first half left its link open, so a fresh analyser with a closed link is plugged in.
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 0);
    MainWindow w;
    ASSERT_TRUE(Start(w));
    inOutModes.clear();
    fresh.get().main.bUnsavedSpectrum = true;
    confirmQuit = true;
    EXPECT_TRUE(main_window::AnswerSessionEnd(w, true));
    EXPECT_EQ(inOutModes, std::vector<int16_t>{9});
    // Unlike the end without interaction, a confirmed one closes the link.
    EXPECT_FALSE(LinkOpen());
}

// A termination signal while the start dialog waits for an answer ends the program at once, and the
// settings read at the start (with what the start changed) are written.
TEST_F(MainWindowTest, TerminatedDuringTheStartDialogTheProgramEndsWithItsSettingsWritten) {
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 0);
    // This entry is written before the start, so finding it afterwards shows that the settings
    // were read and not replaced by empty ones.
    core::SettingsStore store(kPlainTitle);
    store.SetText(QStringLiteral("Recently used files"), QStringLiteral("File 1"),
                  QStringLiteral("/data/A.spe"));
    ASSERT_TRUE(store.Save());
    // The entry must be missing now, since its presence at the end is the proof that the settings
    // were written. No operator is queued for the inspection prompt either, so that dialog must
    // not come up.
    ASSERT_FALSE(Stored(kPlainTitle, "Miscellaneous", "Prompt inspection information"));
    main_window::Later().ShowInOutWindow = nullptr; // the real start dialog
    bool dialogOpen = false;
    modal.push_back([&dialogOpen](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "InOutWindow");
        dialogOpen = true;
        // The signal comes while the dialog's own event loop runs; a dialog that outlived it is rejected.
        QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
        // A fallback so that the run cannot hang. The timer is bound to the dialog and goes with
        // it when the signal has closed it in time.
        QTimer::singleShot(5000, &dialog, [&dialog] {
            ADD_FAILURE() << "the dialog stayed open";
            dialog.reject();
        });
        // Runs a real event loop, without which neither timer would fire.
        return dialog.exec();
    });
    MainWindow w;
    // RunProgram covers the whole run from load to end, so the signal has to get through both the
    // dialog's loop and the load around it.
    EXPECT_EQ(main_window::RunProgram(w, QString()), 0);
    ClearQuit();
    EXPECT_TRUE(dialogOpen);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Stored(kPlainTitle, "Recently used files", "File 1"), "/data/A.spe");
    EXPECT_TRUE(Stored(kPlainTitle, "Miscellaneous", "Prompt inspection information"))
        << "the settings were written";
}

TEST_F(MainWindowTest, ClosingDuringARepeatSeriesIsRefused) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    // The program takes a disabled Exit command as the sign that closing is not allowed, so no
    // repeat series has to run here.
    w.Command(QStringLiteral("CmdFileExit"))->setEnabled(false);
    EXPECT_FALSE(w.close());
    // The refusal consists of a single warning sound; no message and no quit dialog may appear.
    EXPECT_EQ(seams.WarningSounds(), 1);
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_TRUE(inOutModes.empty());
    w.Command(QStringLiteral("CmdFileExit"))->setEnabled(true);
    EXPECT_TRUE(w.close());
}

TEST_F(MainWindowTest, ExitUnloadsTheWindow) {
    MainWindow w;
    ASSERT_TRUE(Start(w));
    // Shown first, since a window that was never visible would pass the check after Exit without
    // having closed.
    w.show();
    w.Command(QStringLiteral("CmdFileExit"))->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(QFileInfo::exists(core::SettingsStore::FilePath(kPlainTitle)));
}

TEST_F(MainWindowTest, StartUpOnlineTakesOverTheProgramsOwnSetup) {
    devlink::sim::Profile zef = devlink::sim::ZefProfile(devlink::Edition::Tolv);
    // A number of the test's own, so that the record and the status bar text can be traced back to
    // this analyser.
    zef.serialNumber = 3120;
    Plug(zef, "VLTR", 1200);
    MainWindow w;
    ASSERT_TRUE(Start(w));

    const auto& s = S().main.tSpectrum;
    EXPECT_TRUE(S().core.bMcaOnline);
    // Mode 0 once: the start dialog came after the connection, and no quit question was asked.
    EXPECT_EQ(inOutModes, std::vector<int16_t>{0}) << "the start dialog follows the connection";
    // Taken over: the live records are the analyser's, and the whole chain ran.
    EXPECT_EQ(s.nMcaModel, devlink::model::Zef);
    EXPECT_EQ(s.tMcaStateZef.nSerialNumber, 3120);
    // The 1200 V that Plug wrote into the analyser, read back through the program's own start.
    EXPECT_EQ(s.tMcaState.nHighVoltage, 1200);
    // Stays 0 when a foreign setup is not taken over, so 11 shows that the take-over went through
    // its later steps.
    EXPECT_EQ(S().main.nBatteryReportLevel, 11);
    EXPECT_TRUE(S().main.bReportHvShutdown);
    // The poll runs, and the hint tells the next step.
    EXPECT_TRUE(w.TimerComm->isActive());
    // The poll interval in milliseconds.
    EXPECT_EQ(w.TimerComm->interval(), 2000);
    // The hint depends on the set high voltage: 1200 V leads to the measurement, 0 V to reading or
    // doing a setup.
    EXPECT_EQ(S().core.sTipText, "To start measurement press F4.");
    // Menus for an idle, connected ZEF.
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileMcaZef"))->isChecked());
    // Offline the type can be chosen; with a ZEF connected its entry is marked and disabled.
    EXPECT_FALSE(w.Command(QStringLiteral("CmdFileMcaZef"))->isEnabled());
    EXPECT_TRUE(w.Command(QStringLiteral("CmdHelpDiagnostics"))->isEnabled());
    EXPECT_TRUE(w.Command(QStringLiteral("CmdFileConnect2"))->isEnabled());

    // Called directly instead of waiting for the poll to bring the panels up to date.
    w.UpdateStatusbar();
    EXPECT_EQ(w.StatusbarPanel[0]->text(), "MCA-ZEFTolv#3120 via USB");
    EXPECT_TRUE(w.StatusbarPanel[1]->isVisibleTo(&w));
    EXPECT_TRUE(w.StatusbarPanel[2]->text().startsWith("Battery ="));
    EXPECT_NE(w.StatusbarPictureShown(), 0);

    confirmQuit = true;
    w.close();
}

// The first prompt comes while the main window loads, before it is shown: the window system stacks a window
// above the one it belongs to when it is shown after it, so the prompt is shown (again) once the main window
// is, as the later prompts are.
TEST_F(MainWindowTest, TheFirstPromptIsShownAgainAboveTheMainWindowShownAfterIt) {
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 1200);
    MainWindow w;
    // Created before the start, so that it is there when the first hint is given during the load.
    core::TipWindowService prompts(&w);
    ASSERT_TRUE(Start(w));
    core::TipWindow* prompt = prompts.Window();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->LabelTip->text(), "To start measurement press F4.");
    // The prompt already exists while the main window is still hidden, which is the situation this
    // test is about.
    ASSERT_FALSE(w.isVisible());
    // Whether the main window was on the screen at each showing of the prompt.
    std::vector<bool> showings;
    // Installed after the prompt's first showing, so the list holds just the showings that follow.
    ShowWatch watch(*prompt, [&] { showings.push_back(w.isVisible()); });
    w.showMaximized(); // as the program's run does after the load
    // Lets the showing events and whatever they post be handled before the result is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompt->isVisible());
    // One entry that is true: the prompt was shown exactly once more, and the main window was on
    // the screen by then.
    EXPECT_EQ(showings, std::vector<bool>{true});
    ASSERT_NE(prompt->windowHandle(), nullptr);
    // The transient parent is what a window system goes by when it stacks one window above
    // another.
    EXPECT_EQ(prompt->windowHandle()->transientParent(), w.windowHandle());
    w.close();
}

namespace {
// The process's standard error (file descriptor 2, where the libraries below write) into a file while it
// lives.
class CapturedConsole {
public:
    // Text still buffered is flushed first, or it would end up in the file. The old descriptor is
    // duplicated so that Restore can put it back; redirecting descriptor 2 itself also catches
    // libraries that write past the C++ streams.
    CapturedConsole() {
        EXPECT_TRUE(file_.open());
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    // Gives the console back even when a failed check leaves the test before Take.
    ~CapturedConsole() { Restore(); }
    // A copy would hold the same saved descriptor and close it a second time.
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;
    // What was written, the console given back.
    QByteArray Take() {
        // Restoring first flushes what is still buffered into the file. Descriptor 2 shared its
        // position with the file, so that position is at the end of the text and has to go back to
        // 0 before reading.
        Restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void Restore() {
        // Negative means the console has already been given back, so the destructor does nothing
        // after Take.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        // Marks the descriptor as used up, since its number may soon belong to another file.
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

bool HasSoundCard() {
    // The list kept by ALSA, the Linux sound system. A file that cannot be opened counts as no
    // card, as does a list that says there are none.
    QFile cards(QStringLiteral("/proc/asound/cards"));
    return cards.open(QIODevice::ReadOnly) && !cards.readAll().contains("no soundcards");
}
} // namespace

// On a machine without a sound card the desktop's sound has nothing to play on: a refused key's warning is
// the beep, and nothing of the sound library reaches the console.
TEST_F(MainWindowTest, WithoutASoundCardARefusedKeyBeepsAndWritesNothingToTheConsole) {
    if (HasSoundCard())
        GTEST_SKIP() << "this machine has a sound card";
    MainWindow w;
    ASSERT_TRUE(Start(w));
    w.show();
    // The keys go to the active window, so the main window has to be made active before they are
    // pressed.
    QApplication::setActiveWindow(&w);
    ASSERT_FALSE(w.Display()->CommandFunctionButton(1)->isEnabled()) << "F2 is refused offline";
    int beeps = 0;
    // The desktop's own handler takes the place of the fixture's recorder, so the real sound path
    // is tried; just the beep at its end is replaced by a counter.
    core::InstallSoundHandler(core::DesktopSoundHandler([&beeps] { ++beeps; }));
    CapturedConsole console;
    {
        // Lives in a block of its own, so that the keyboard is gone before the console text is
        // taken.
        testing_support::UserInput input;
        input.Key(Qt::Key_F2);
        input.Key(Qt::Key_F2);
    }
    // Taken before any check, so that a failure report reaches the real console and not the file.
    const QByteArray written = console.Take();
    // The handler refers to the local counter, so it is removed before the test ends.
    core::InstallSoundHandler(nullptr);
    // Two presses, two beeps: the second press is refused just like the first.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(written.toStdString(), "");
    w.close();
}

TEST_F(MainWindowTest, StartUpWithoutHighVoltageAsksForASetup) {
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 0);
    MainWindow w;
    ASSERT_TRUE(Start(w));
    EXPECT_EQ(S().core.sTipText, "Read setup file or do setup.");
    w.close();
}

TEST_F(MainWindowTest, AForeignSetupIsNotTakenOverButTheStartDialogOpens) {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    Plug(kib, "DRMO", 900);
    MainWindow w;
    ASSERT_TRUE(Start(w));
    EXPECT_EQ(inOutModes, std::vector<int16_t>{0});
    // The tag is read even though the setup is not taken over, as it is what the decision rests
    // on.
    EXPECT_EQ(S().core.sDeviceAppTag, "DRMO");
    EXPECT_EQ(S().main.nBatteryReportLevel, 0) << "no take-over";
    // The analyser carries 900 V, so 0 shows that its values were not copied into the live
    // records.
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nHighVoltage, 0) << "the live records keep their start values";
    EXPECT_TRUE(S().core.bMcaOnline);
    w.close();
}

TEST_F(MainWindowTest, AHardwareFailureAtTheStartDialogEndsTheProgramUnsaved) {
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 0);
    // Replaces the fixture's recorder for this test; TearDown puts the saved table back.
    main_window::Later().ShowInOutWindow = [this](QWidget&) {
        inOutModes.push_back(S().core.nInOutMode);
        // What the dialog does when the analyser reports a hardware failure.
        S().core.nInOutMode = 1;
        // The dialog itself takes the program offline and closes the link, so Form_Load finds no
        // connection when it returns and gives up the start.
        S().core.bMcaOnline = false;
        (void)devlink::COMM_CLOSE();
    };
    {
        MainWindow w;
        // Called without Start, which would create the settings file whose absence is checked at
        // the end.
        EXPECT_FALSE(w.Form_Load(QString()));
        EXPECT_FALSE(w.MainWindowLoaded());
        EXPECT_FALSE(w.TimerComm->isActive());
    }
    EXPECT_EQ(inOutModes, std::vector<int16_t>{0});
    EXPECT_FALSE(QFileInfo::exists(core::SettingsStore::FilePath(kPlainTitle))) << "no settings saved";
}

TEST_F(MainWindowTest, StartUpOnUsbShowsTheChargingCheck) {
    devlink::sim::Profile zef = devlink::sim::ZefProfile(devlink::Edition::Tolv);
    Plug(zef, "VLTR", 0);
    // Plug has closed the link again, so it is opened once more to switch the charger on in the
    // analyser, which is done with -1.
    Open();
    ASSERT_EQ(devlink::SET_USB_CHARGER(-1), 0);
    ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    MainWindow w;
    ASSERT_TRUE(Start(w));
    // Checked first, because the charger command is expected to be enabled on a USB link.
    ASSERT_TRUE(S().core.bUsbLink);
    EXPECT_TRUE(w.Command(QStringLiteral("CmdSetupUsbCharger"))->isChecked());
    EXPECT_TRUE(w.Command(QStringLiteral("CmdSetupUsbCharger"))->isEnabled());
    w.close();
}

// The quit dialog's mode by what the analyser does, and what a confirmed quit closes.
TEST_F(MainWindowTest, ClosingOnlineChoosesTheQuitQuestion) {
    struct Case {
        const char* what;
        devlink::Edition edition;
        // The measured voltage, set apart from the set voltage, which Plug leaves at 0 in every
        // case.
        int32_t measuredVolts;
        int16_t acquisition;
        bool unsaved;
        int16_t mode; // 0: closes without the dialog
    };
    // For Tolv, high voltage outranks an unsaved spectrum (11, not 9) and turns the question about
    // a running measurement from 10 into 12. For Dalv the 1200 V play no part: running stays at
    // 10, and an idle one closes without asking. The states 2 and 7 both count as running.
    for (const Case& c : {Case{"plain exit", devlink::Edition::Tolv, 0, 0, false, 13},
                          Case{"unsaved spectrum", devlink::Edition::Tolv, 0, 0, true, 9},
                          Case{"high voltage on", devlink::Edition::Tolv, 1200, 0, true, 11},
                          Case{"running", devlink::Edition::Tolv, 0, 2, false, 10},
                          Case{"waiting for the trigger", devlink::Edition::Tolv, 0, 7, false, 10},
                          Case{"running with high voltage", devlink::Edition::Tolv, 1200, 2, false, 12},
                          Case{"Dalv idle", devlink::Edition::Dalv, 1200, 0, false, 0},
                          Case{"Dalv unsaved", devlink::Edition::Dalv, 1200, 0, true, 9},
                          Case{"Dalv running", devlink::Edition::Dalv, 1200, 2, false, 10}}) {
        SCOPED_TRACE(c.what);
        // The settings name the analyser of the last run, which is not there any more.
        QFile::remove(core::SettingsStore::FilePath(kPlainTitle));
        Plug(devlink::sim::ZefProfile(c.edition), "VLTR", 0);
        inOutModes.clear();
        // Each case gets its own state, declared before the window so that the window is destroyed
        // first.
        core::ScopedProgramState fresh;
        MainWindow w;
        ASSERT_TRUE(Start(w));
        inOutModes.clear();
        auto& s = fresh.get().main.tSpectrum;
        ASSERT_TRUE(fresh.get().core.bMcaOnline);
        // Written after the start, and the test runs no event loop before the close, so the poll
        // does not put the analyser's real values in their place.
        s.tMcaPower.lHighVoltage = c.measuredVolts;
        s.tMcaState.nAcquisitionState = c.acquisition;
        fresh.get().main.bUnsavedSpectrum = c.unsaved;

        // Refused first: the poll goes on and the link stays.
        confirmQuit = false;
        // A case without a question has nothing to refuse, so it goes straight to the close below.
        if (c.mode != 0) {
            EXPECT_FALSE(w.close());
            EXPECT_EQ(inOutModes, std::vector<int16_t>{c.mode});
            EXPECT_TRUE(w.TimerComm->isActive());
            EXPECT_TRUE(LinkOpen());
        }
        confirmQuit = true;
        EXPECT_TRUE(w.close());
        // Holds for every case, whether a question was confirmed or none was asked.
        EXPECT_FALSE(LinkOpen()) << "the link is closed when the program ends";
        EXPECT_FALSE(w.TimerComm->isActive());
    }
}

TEST_F(MainWindowTest, AMeasurementWhoseTransferFailsStillOffersTheUnsavedSpectrum) {
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv), "VLTR", 0);
    MainWindow w;
    ASSERT_TRUE(Start(w));
    inOutModes.clear();
    // The simulated analyser is idle while the program still believes it measures, so closing has
    // to fetch the spectrum first.
    S().main.bAcquiring = true; // the analyser has ended it, the program has not transferred it yet
    S().main.bUnsavedSpectrum = true;
    // The transfer loses the analyser on the way: the program goes offline inside the call, and
    // false reports that no spectrum came.
    main_window::Later().TransferSpectrum = [&w] {
        w.QORNOffline();
        return false;
    };
    // Going offline may bring up messages; their wording does not matter here.
    seams.AllowAnyMessage();
    confirmQuit = false;
    EXPECT_FALSE(w.close());
    // The offline handling showed the dialog in mode 0, then the quit question for the unsaved spectrum.
    EXPECT_EQ(inOutModes, (std::vector<int16_t>{0, 9}));
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
    confirmQuit = true;
    // Now offline, the program still has the unsaved spectrum, and the confirmed question lets it
    // end.
    EXPECT_TRUE(w.close());
}

} // namespace
