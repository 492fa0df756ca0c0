// The preferences dialog through File > Preferences in the running program: what it shows, OK with its
// checks and stores, Cancel and the close box with the toolbar layout, the preferences files and the
// directory chooser.
#include "setup_dialogs/PreferencesWndw.h"

#include "core/Cp1252.h"
#include "core/HelpWindow.h"
#include "core/PathHelpers.h"
#include "core/ToolbarButtons.h"
#include "core/ToolbarLayout.h"
#include "display/MainDisplay.h"
#include "setup_dialogs/DirectoryList.h"
#include "setup_dialogs/DirectoryWindow.h"
#include "setup_dialogs/InspectionWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/ToolbarSetupWindow.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

using setup_dialogs::DirectoryWindow;
using setup_dialogs::PreferencesWndw;
using setup_dialogs::ToolbarSetupWindow;

// Reads the stored toolbar layout as bytes. The buffer has a fixed size, so the length decides how
// much of it counts; it starts at 0, which gives an empty array if nothing is filled in. The bytes
// are copied, so the result outlives the local buffer.
QByteArray StoredLayout() {
    core::ToolbarLayoutBuffer buffer{};
    int32_t length = 0;
    core::ReadToolbarLayout(buffer, length);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), length);
}

// Gives the default layout in the same form as StoredLayout and MainToolbar, so that the three can
// be compared directly.
QByteArray DefaultLayout() {
    const core::CoreVars& s = core::State().core;
    return QByteArray(reinterpret_cast<const char*>(s.byDefaultToolbarLayout.data()),
                      s.lDefaultToolbarLayoutLength);
}

// A test calls StartProgram, then Open with a callback that works on the dialog while it is up and
// closes it by OK, Cancel or the close box. Answers to messages and file dialogs are queued in
// `seams` before the click that needs them; what happened is read from `seams`, the program state
// and the main window.
class PreferencesWndwTest : public testing_support::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        core::InstallHelpKey();
    }
    void TearDown() override {
        // The query is installed through a free function, so it is not tied to the life of the
        // fixture. Taking it out here keeps one test's drive types from reaching the next.
        core::InstallDriveTypeQuery(nullptr);
        SetupDialogTest::TearDown();
    }
    // The program started offline, its toolbar applied as the start-up does it a moment later.
    void StartProgram() {
        Start();
        auto* timer = window->findChild<QTimer*>(QStringLiteral("TimerForSpecialActions"));
        // A failing ASSERT leaves this helper only, not the test that called it.
        ASSERT_TRUE(timer && timer->isActive());
        // The timer is stopped and its handler called by hand, so the toolbar is applied now and
        // not at some moment while a test's dialog is open.
        timer->stop();
        window->Display()->TimerForSpecialActions_Timer();
        ASSERT_FALSE(StoredLayout().isEmpty());
    }
    // File > Preferences, the dialog handed to `operate`.
    void Open(std::function<void(PreferencesWndw&)> operate) {
        // The callback has to be registered first, because the command below opens the dialog and
        // the callback is what operates and closes it.
        Operate<PreferencesWndw>(std::move(operate));
        Command("CmdFilePreferences");
    }
    // Read from the toolbar itself, not from storage. Comparing it with StoredLayout shows whether
    // a change was merely written or has also reached the main window.
    QByteArray MainToolbar() const { return core::ToolbarLayoutOf(*window->Toolbar); }
    // A preferences file of these lines.
    static void WriteLines(const QString& path, const QStringList& lines) {
        QFile out(path);
        // ASSERT macros may stand only in functions that return void, which is why this helper
        // gives no result.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(core::JoinCp1252Lines(lines));
    }
    // Directory boxes that pass every check.
    void UsableDirectories(PreferencesWndw& d) {
        // The numbers are 0 for data, 1 for setup, 2 for repeat and 3 for autosave. Tests call
        // this first and then spoil one box, so that no other box raises a message.
        for (int which = 0; which < 4; ++which)
            d.DirectoryBox(which)->setText(home.path());
    }
    // The toolbar setup with its first button taken off.
    void RemoveFirstButton(PreferencesWndw& d) {
        Operate<ToolbarSetupWindow>([](ToolbarSetupWindow& t) {
            // Row 0 is whatever stands first at the time, so a second call in the same dialog
            // takes off the former second button.
            t.ListCurrent->setCurrentRow(0);
            Click(t.CommandRemove);
            Click(t.CommandClose);
        });
        // The click opens the toolbar setup, so the operation on it had to be queued above.
        Click(d.CommandTB);
    }
};

TEST_F(PreferencesWndwTest, TheDialogShowsTheSettingsAndItsHelpFollowsTheTab) {
    StartProgram();
    auto& s = S().core;
    // The settings are changed before the dialog opens, since it fills its controls from them.
    // Each value picks a control state that the checks below can name.
    s.bAutosaveOn = true;
    s.nAutosaveFileNameMode = 1;
    s.sAutosaveFileNameBegin = "QX";
    s.lAutosaveFileNumber = 42;
    s.nPreferredSmoothPoints = 3;
    s.bReadRois = false;
    s.bPromptForRemarks = false;
    S().display.lGraphType = 2;
    // No setting for the colour is assigned here: the window is switched to grey, and the dialog
    // is expected to show this as OptionColor[1].
    window->MakeGrey();
    Open([&](PreferencesWndw& d) {
        EXPECT_EQ(d.windowTitle(), "Preferences");
        EXPECT_TRUE(d.CheckAutoSave->isChecked());
        EXPECT_TRUE(d.OptionCreateMode[1]->isChecked());
        EXPECT_FALSE(d.TextFilenameBegin->isEnabled()) << "names from the facility code";
        EXPECT_FALSE(d.LabelSpe->isEnabled());
        EXPECT_EQ(d.TextFilenameBegin->text(), "QX");
        // The stored number 42 is shown with five digits.
        EXPECT_EQ(d.TextFilenameCount->text(), "00042");
        EXPECT_TRUE(d.OptionColor[1]->isChecked());
        EXPECT_TRUE(d.OptionType[2]->isChecked());
        // The index of the button is not the number of points: 3 points belong to button 1.
        EXPECT_TRUE(d.OptionSmooth[1]->isChecked());
        EXPECT_FALSE(d.CheckOpenOptions[1]->isChecked());
        EXPECT_TRUE(d.CheckOpenOptions[3]->isChecked());
        EXPECT_FALSE(d.CheckSaveOptions[1]->isChecked());
        // The dialog has a toolbar of its own, apart from the one in the main window, and it stays
        // out of sight.
        EXPECT_FALSE(d.Toolbar->isVisible());
        EXPECT_EQ(d.SSTab->currentIndex(), 0);
        QStringList captions;
        // Help is pressed once on each tab, so the contexts are recorded in tab order and can be
        // compared in one go after the dialog has closed.
        for (int tab = 0; tab < d.SSTab->count(); ++tab) {
            captions << d.SSTab->tabText(tab);
            d.SSTab->setCurrentIndex(tab);
            Click(d.CommandHelp);
        }
        EXPECT_EQ(captions, (QStringList{"Display appearance", "Favorite directories", "Autosave",
                                         "Save options", "Open options", "Miscellaneous"}));
        Click(d.CommandCancel);
    });
    // The contexts do not rise with the tab index: Autosave is the third tab but has 2301, and
    // Save options comes before Open options with 2305 and 2304. They cannot be worked out by
    // adding the index to a base.
    EXPECT_EQ(seams.helpContexts, (std::vector<int>{2302, 2303, 2301, 2305, 2304, 2306}));
    for (const int context : seams.helpContexts)
        EXPECT_TRUE(core::HelpPage(context).path().endsWith("preferences.html")) << context;
}

// The four directory boxes are checked in the order autosave, data, setup, repeat, each with its own
// messages; every refusal leaves the dialog open and stores nothing.
TEST_F(PreferencesWndwTest, OkChecksEachDirectoryBox) {
    StartProgram();
    // The drive type is decided by the start of the path, so the test needs no real stick or
    // network share. Removable and remote drives are both refused below.
    core::InstallDriveTypeQuery([](const QString& path) {
        return path.startsWith("/media/stick") ? core::DriveType::Removable
               : path.startsWith("/net")       ? core::DriveType::Remote
                                               : core::DriveType::Fixed;
    });
    const QString missing = home.path() + "/new/a/b";
    // The defaults suit the refusing rows: the message is answered with OK and the dialog stays
    // open. The last row, which answers Yes, sets `closes`.
    struct Row {
        int which;
        QString text;
        QString message;
        core::Answer answer = core::Answer::Ok;
        bool closes = false;
    };
    // The last two rows use the same missing path and their order matters. No leaves it missing
    // for the next row; after Yes it exists, and the question would not come again.
    const std::vector<Row> rows = {
        {3, "", "The autosave directory is not named!"},
        {0, "", "The favorite data directory is not named!"},
        {1, "DATA/sub", "The full path of the favorite setup directory is required!"},
        {2, "~/data", "The full path of the favorite repeat directory is required!"},
        {0, "/media/stick/data", "The drive in the favorite data directory path is not usable!"},
        {3, "/net/share", "The drive in the autosave directory path is not usable!"},
        {1, missing,
         "The favorite setup directory \"" + missing + "\" does not exist!\r\rCreate this directory.",
         core::Answer::No},
        {2, missing,
         "The favorite repeat directory \"" + missing + "\" does not exist!\r\rCreate this directory.",
         core::Answer::Yes, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " in box " + std::to_string(row.which));
        // This marker survives only if OK stores nothing. In the row that closes the dialog, box 1
        // holds the home directory, which then replaces it.
        S().core.sFavoriteSetupDirectory = "/before";
        // `seams` collects messages and sounds over the whole test, so both are cleared for the
        // counts below to hold for one row.
        seams.messages.clear();
        seams.sounds.clear();
        Open([&](PreferencesWndw& d) {
            UsableDirectories(d);
            d.DirectoryBox(row.which)->setText(row.text);
            seams.ExpectMessage(row.message, row.answer);
            Click(d.CommandOk);
            EXPECT_EQ(d.isVisible(), !row.closes);
            if (d.isVisible())
                Click(d.CommandCancel);
        });
        // One message means that checking stopped at the box that failed.
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_EQ(seams.messages[0].text, row.message);
        EXPECT_EQ(seams.messages[0].icon, core::Icon::Exclamation);
        EXPECT_EQ(seams.WarningSounds(), 1);
        EXPECT_EQ(S().core.sFavoriteSetupDirectory, row.closes ? home.path() : "/before");
    }
    EXPECT_TRUE(QFileInfo(missing).isDir()) << "Yes created every missing level";
    EXPECT_EQ(S().core.sFavoriteRepeatDirectory, missing);
    // OK writes the repeat directory to two places, the favorite and the one in the main state,
    // and both must agree.
    EXPECT_EQ(S().main.sRepeatDirectory, missing);
}

TEST_F(PreferencesWndwTest, TheQuestionsToCreateCarryTheirHelpAndAFailedCreationKeepsTheDialogOpen) {
    StartProgram();
    // A plain file stands where a directory would be needed, so nothing can be created below it
    // and the creation fails without any change of access rights.
    QFile blocker(home.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString impossible = home.path() + "/file/sub";
    Open([&](PreferencesWndw& d) {
        UsableDirectories(d);
        d.TextAutosaveDir->setText(home.path() + "/auto");
        d.TextDataDir->setText(impossible);
        // The expected messages are queued in the order of the checks: the autosave question, the
        // data question, then the report that the data directory could not be made. Giving the
        // start of the text is enough here.
        seams.ExpectMessage("The autosave directory", core::Answer::Yes);
        seams.ExpectMessage("The favorite data directory \"" + impossible + "\" does not exist!",
                            core::Answer::Yes);
        seams.ExpectMessage("The favorite data directory \"" + impossible + "\" cannot be created.");
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        Click(d.CommandCancel);
    });
    ASSERT_EQ(seams.messages.size(), 3u);
    EXPECT_EQ(seams.messages[0].helpContext, 10702);
    EXPECT_EQ(seams.messages[0].buttons, core::Buttons::YesNo);
    EXPECT_TRUE(seams.messages[0].helpButton);
    // The help context depends on the box: 10702 for autosave, 10703 for data.
    EXPECT_EQ(seams.messages[1].helpContext, 10703);
    EXPECT_TRUE(QFileInfo(home.path() + "/auto").isDir()) << "created for an earlier box, it stays";
    // The autosave box had passed, but the failure at the data box came before anything was
    // stored, so its new text is not taken over either.
    EXPECT_NE(S().core.sAutosaveDirectory, home.path() + "/auto");
}

TEST_F(PreferencesWndwTest, OkRefusesWithoutAnOpenOptionBeforeLookingAtTheDirectories) {
    StartProgram();
    Open([&](PreferencesWndw& d) {
        // An empty data directory would raise a message of its own. Since just one message is
        // counted below, this shows which check comes first.
        d.TextDataDir->clear();
        for (QCheckBox* option : d.CheckOpenOptions)
            option->setChecked(false);
        seams.ExpectMessage("All open options are unchecked!\r\rAt least one option must be checked.");
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        Click(d.CommandCancel);
    });
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].helpContext, 10701);
    EXPECT_TRUE(seams.messages[0].helpButton);
    // The option was unticked in the dialog, but the refused OK did not carry that into the
    // settings.
    EXPECT_TRUE(S().core.bReadData);
}

TEST_F(PreferencesWndwTest, OkStoresEverySettingAndBringsTheMainWindowUpToDate) {
    // The simulated device is plugged in before the start, so that the program comes up online, as
    // the ASSERT below demands.
    Plug(devlink::sim::ZefProfile(devlink::Edition::Tolv));
    StartProgram();
    ASSERT_TRUE(S().core.bMcaOnline);
    // Fixes the starting point: a different value after OK then shows that the palette was changed
    // to grey.
    ASSERT_EQ(S().display.lGraphColor[0], 255);
    const QString dir = home.path() + "/x";
    // The directory exists before OK is pressed, so no question about creating it comes up.
    ASSERT_TRUE(QDir().mkpath(dir));
    Open([&](PreferencesWndw& d) {
        EXPECT_FALSE(window->TimerComm->isActive()) << "no poll while the dialog is open";
        UsableDirectories(d);
        d.TextRepeatDir->setText(dir);
        d.CheckAutoSave->setChecked(true);
        d.OptionCreateMode[1]->setChecked(true);
        // This contradicts OptionCreateMode[1] above, since names from the facility code need the
        // inspection information. OK lets the name mode win: prompting is stored as true although
        // the box was unticked.
        d.CheckInspectionInfo->setChecked(false);
        d.OptionColor[1]->setChecked(true);
        d.OptionType[1]->setChecked(true);
        d.CheckToolbar->setChecked(true);
        d.OptionSmooth[1]->setChecked(true);
        d.CheckOpenOptions[2]->setChecked(false);
        d.CheckSaveOptions[0]->setChecked(false);
        d.CheckSaveOptions[2]->setChecked(true);
        d.CheckGuidedMode->setChecked(false);
        d.TextFilenameBegin->setText("ZZ");
        d.TextFilenameCount->setText("00123");
        // Switching inspection prompting on opens the inspection dialog at once.
        Operate<setup_dialogs::InspectionWindow>([](setup_dialogs::InspectionWindow& i) {
            i.TextFacilityCode->setText("FAC1");
            core::State().main.bInspectionPage2Seen = true;
            Click(i.CommandOk);
        });
        Click(d.CommandOk);
    });
    const auto& s = S().core;
    EXPECT_TRUE(s.bAutosaveOn);
    EXPECT_EQ(s.nAutosaveFileNameMode, 1);
    EXPECT_TRUE(s.bPromptInspectionInfo) << "names from the facility code need the inspection information";
    EXPECT_EQ(s.sAutosaveFileNameBegin, "ZZ");
    // The text "00123" is stored as the number 123. Its leading zeros are lost here and come back
    // when the dialog shows five digits again.
    EXPECT_EQ(s.lAutosaveFileNumber, 123);
    EXPECT_EQ(s.sAutosaveDirectory, home.path());
    EXPECT_EQ(s.sFavoriteRepeatDirectory, dir);
    EXPECT_EQ(S().main.sRepeatDirectory, dir);
    EXPECT_EQ(s.nPreferredSmoothPoints, 3);
    // Open option 2 stands for the energy calibration. The setup option was not touched and must
    // stay on, which shows that neighbouring options are not mixed up.
    EXPECT_FALSE(s.bReadEnergyCalibration);
    EXPECT_TRUE(s.bReadSetup);
    EXPECT_FALSE(s.bPromptToSave);
    EXPECT_TRUE(s.bAutosaveReportFile);
    EXPECT_FALSE(s.bUserGuidedMode);
    EXPECT_EQ(S().display.lGraphType, 1);
    EXPECT_NE(S().display.lGraphColor[0], 255) << "the grey look";
    EXPECT_TRUE(window->Toolbar->isVisibleTo(window.get()));
    // The menu text names the preferred number of points, so OK has to renew it along with the
    // setting; the tool tip follows it.
    EXPECT_EQ(window->Command("CmdAnalysisSmooth")->text(), "&Smooth (3-points)");
    EXPECT_EQ(window->Command("CmdAnalysisSmooth")->toolTip(), "&Smooth (3-points)");
    EXPECT_TRUE(window->Command("CmdFileMcaZef")->isChecked());
    EXPECT_FALSE(window->Command("CmdFileMcaKib")->isChecked());
    // The facility code was typed in the nested inspection dialog, so finding it in the title
    // shows that this dialog's result was used too.
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Facility code: FAC1]");
    EXPECT_TRUE(window->TimerComm->isActive()) << "online: the poll runs again";
}

TEST_F(PreferencesWndwTest, OkWithTheColourUnchangedKeepsThePaletteAndTheUserDefinedSmoothingAsks) {
    StartProgram();
    // Set outright because the last check of this test, that no poll runs after OK, depends on it.
    S().core.bMcaOnline = false;
    S().core.nPreferredSmoothPoints = 5;
    S().display.lGraphColor[1] = 0x123456; // a palette rebuilt would set it again
    Open([&](PreferencesWndw& d) {
        UsableDirectories(d);
        // Button 0 means no fixed number of points: the menu text then ends in dots, while the
        // tool tip goes without them.
        d.OptionSmooth[0]->setChecked(true);
        // Keeps OK from switching inspection prompting on and opening the inspection dialog, for
        // which nothing is queued here.
        d.CheckInspectionInfo->setChecked(false);
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().display.lGraphColor[1], 0x123456);
    EXPECT_EQ(window->Command("CmdAnalysisSmooth")->text(), "&Smooth ...");
    EXPECT_EQ(window->Command("CmdAnalysisSmooth")->toolTip(), "&Smooth");
    EXPECT_FALSE(window->TimerComm->isActive()) << "offline: no poll";
}

// The toolbar setup, Defaults and Load write the stored layout at once; Cancel and the close box put back the
// layout of the opening and leave the main toolbar as it was.
TEST_F(PreferencesWndwTest, CancelAndTheCloseBoxPutTheToolbarLayoutBack) {
    StartProgram();
    QTemporaryDir files;
    const QString file = files.filePath("short.p07");
    // A set whose layout lacks the first two buttons, and a stored layout that lacks the first one only, so
    // that the toolbar setup, Defaults and Load each give another.
    Open([&](PreferencesWndw& d) {
        // Both removals are in the saved file, but Cancel then puts the stored layout back. The
        // next dialog therefore starts from the full layout, and its single removal takes off the
        // same first button again.
        RemoveFirstButton(d);
        RemoveFirstButton(d);
        seams.AnswerFileDialog({file});
        Click(d.CommandSave);
        Click(d.CommandCancel);
    });
    Open([&](PreferencesWndw& d) {
        RemoveFirstButton(d);
        UsableDirectories(d);
        Click(d.CommandOk);
    });
    const QByteArray stored = StoredLayout();
    const QByteArray shown = MainToolbar();
    // After OK, storage and main toolbar agree. The two copies taken here are the reference for
    // all runs below.
    ASSERT_EQ(stored, shown);
    struct Change {
        const char* name;
        std::function<void(PreferencesWndw&)> apply;
    };
    // The lambdas refer to `file` and `seams` of this test, which live longer than the table.
    const std::vector<Change> changes = {
        {"toolbar setup", [&](PreferencesWndw& d) { RemoveFirstButton(d); }},
        {"defaults", [&](PreferencesWndw& d) { Click(d.CommandDefaults); }},
        {"load",
         [&](PreferencesWndw& d) {
             seams.AnswerFileDialog({file});
             Click(d.CommandLoad);
         }},
    };
    for (const Change& change : changes)
        for (const bool closeBox : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (closeBox ? ", close box" : ", Cancel"));
            // There are six runs, three changes with two ways to close. Each depends on the one
            // before having put the layout back, since `stored` is taken once and every run
            // compares with it.
            Open([&](PreferencesWndw& d) {
                change.apply(d);
                EXPECT_NE(StoredLayout(), stored) << "written at once";
                EXPECT_EQ(MainToolbar(), shown) << "the main toolbar waits for OK";
                // The close box goes through the window's close and not through the Cancel button,
                // so it has to restore the layout by itself.
                if (closeBox)
                    d.close();
                else
                    Click(d.CommandCancel);
                EXPECT_FALSE(d.isVisible());
            });
            EXPECT_EQ(StoredLayout(), stored);
            EXPECT_EQ(MainToolbar(), shown);
        }
}

TEST_F(PreferencesWndwTest, OkMakesTheMainToolbarTakeTheArrangedOrTheDefaultLayout) {
    StartProgram();
    QByteArray arranged;
    Open([&](PreferencesWndw& d) {
        RemoveFirstButton(d);
        // The layout is taken from the dialog while it is open, because after OK there is no
        // dialog left to ask.
        arranged = d.Entries().toolbarLayout;
        d.CheckToolbar->setChecked(true);
        UsableDirectories(d);
        Click(d.CommandOk);
    });
    ASSERT_EQ(arranged, core::ToolbarLayoutOf(*window->Toolbar));
    EXPECT_NE(arranged, DefaultLayout());
    EXPECT_EQ(window->Toolbar->actions().front()->objectName(), "CmdFileSave") << "Open was taken off";
    EXPECT_TRUE(window->Toolbar->isVisibleTo(window.get()));

    // The first part left an arranged, visible toolbar, so Defaults has both something to
    // rearrange and something to hide.
    Open([&](PreferencesWndw& d) {
        Click(d.CommandDefaults);
        UsableDirectories(d);
        // Defaults ticks inspection prompting. Left ticked, OK could open the inspection dialog,
        // for which nothing is queued here.
        d.CheckInspectionInfo->setChecked(false);
        Click(d.CommandOk);
    });
    EXPECT_EQ(MainToolbar(), DefaultLayout());
    // The default entries have the toolbar switched off, so it disappears although its layout was
    // renewed.
    EXPECT_FALSE(window->Toolbar->isVisibleTo(window.get()));
}

TEST_F(PreferencesWndwTest, DefaultsSetTheControlsOnly) {
    StartProgram();
    Open([&](PreferencesWndw& d) {
        // The controls are first moved away from their defaults, so that one which Defaults does
        // not set would show in the entries below.
        d.CheckAutoSave->setChecked(true);
        d.OptionCreateMode[1]->setChecked(true);
        d.OptionType[2]->setChecked(true);
        d.CheckGuidedMode->setChecked(false);
        d.CheckSaveOptions[2]->setChecked(true);
        d.CheckOpenOptions[0]->setChecked(false);
        d.OptionSmooth[2]->setChecked(true);
        d.TextSetupDir->setText("/elsewhere");
        Click(d.CommandDefaults);
        const setup_dialogs::PreferenceEntries e = d.Entries();
        EXPECT_FALSE(e.autosaveOn);
        EXPECT_EQ(e.createMode, 0);
        // Choosing the facility code mode had disabled the box; the return to mode 0 must enable
        // it again, not just change the button.
        EXPECT_TRUE(d.TextFilenameBegin->isEnabled());
        EXPECT_EQ(e.autosaveDirectory, core::DefaultDataDirectory());
        EXPECT_EQ(e.filenameBegin, "ABC");
        EXPECT_EQ(e.filenameCount, "00000");
        EXPECT_EQ(e.colorOption, 0);
        EXPECT_EQ(e.graphType, 0);
        EXPECT_FALSE(e.toolbarVisible);
        EXPECT_EQ(e.toolbarLayout, DefaultLayout());
        // 32 entries of 4 bytes each.
        EXPECT_EQ(e.toolbarLayout.size(), 128);
        EXPECT_EQ(e.dataDirectory, core::DefaultDataDirectory());
        EXPECT_EQ(e.setupDirectory, core::DefaultSetupDirectory());
        EXPECT_EQ(e.repeatDirectory, core::DefaultDataDirectory());
        EXPECT_TRUE(e.guidedMode);
        EXPECT_TRUE(e.inspectionInfo);
        EXPECT_EQ(e.smoothPoints, 0);
        EXPECT_EQ(e.openOptions, (std::array<bool, 4>{true, true, true, true}));
        EXPECT_EQ(e.saveOptions, (std::array<bool, 3>{true, true, false}));
        Click(d.CommandCancel);
    });
    EXPECT_EQ(S().core.sFavoriteSetupDirectory, core::DefaultSetupDirectory()) << "Cancel stored nothing";
}

TEST_F(PreferencesWndwTest, ASavedSetComesBackByLoadAndAFaultyFileChangesNothing) {
    StartProgram();
    QTemporaryDir files;
    const QString file = files.filePath("mine.p07");
    const QString faulty = files.filePath("faulty.p07");
    setup_dialogs::PreferenceEntries saved;
    Open([&](PreferencesWndw& d) {
        d.CheckAutoSave->setChecked(true);
        d.OptionCreateMode[0]->setChecked(true);
        // The four directories here need not exist, and their commas must survive the file: each
        // text fills a line of its own, so a comma does not end it.
        d.TextAutosaveDir->setText("/auto, with commas");
        d.TextFilenameBegin->setText("K9");
        d.TextFilenameCount->setText("00815");
        d.OptionColor[1]->setChecked(true);
        d.OptionType[2]->setChecked(true);
        d.CheckToolbar->setChecked(true);
        d.TextDataDir->setText("/data,1");
        d.TextSetupDir->setText("/setup,2");
        d.TextRepeatDir->setText("/repeat,3");
        d.CheckGuidedMode->setChecked(false);
        d.CheckInspectionInfo->setChecked(false);
        d.OptionSmooth[2]->setChecked(true);
        d.CheckOpenOptions[1]->setChecked(false);
        d.CheckSaveOptions[0]->setChecked(false);
        d.CheckSaveOptions[2]->setChecked(true);
        RemoveFirstButton(d);
        saved = d.Entries();
        seams.AnswerFileDialog({file});
        Click(d.CommandSave);
        // Stops before the lines below index into an empty list if no file dialog came up.
        ASSERT_EQ(seams.fileRequests.size(), 1u);
        EXPECT_EQ(seams.fileRequests[0].title, "Save customized preferences as");
        EXPECT_EQ(seams.fileRequests[0].defaultSuffix, "p07");
        // The file dialog starts in the stored setup directory, not in "/setup,2", which so far
        // stands only in the box.
        EXPECT_EQ(seams.fileRequests[0].initialDirectory, S().core.sFavoriteSetupDirectory);
        EXPECT_TRUE(seams.fileRequests[0].fileName.isEmpty());
        EXPECT_TRUE(seams.fileRequests[0].filter.contains("(*.p07)"));

        Click(d.CommandDefaults);
        // Without a difference here, the comparison after Load would hold even if Load did
        // nothing.
        ASSERT_NE(d.Entries(), saved);
        seams.AnswerFileDialog({file});
        Click(d.CommandLoad);
        EXPECT_EQ(seams.fileRequests[1].title, "Load customized preferences");
        EXPECT_EQ(d.Entries(), saved);
        EXPECT_TRUE(d.TextFilenameBegin->isEnabled());
        EXPECT_EQ(StoredLayout(), saved.toolbarLayout) << "Load writes the layout at once";

        // A faulty file: every control and the stored layout as they were.
        QStringList lines = core::SplitCp1252Lines(setup_dialogs::ComposePreferencesFile(saved));
        lines[15] = "4";
        WriteLines(faulty, lines);
        // The dialog is set to the defaults first, so it differs from the contents of the faulty
        // file. Had Load taken over even some lines before finding the fault, the comparison below
        // would show it.
        Click(d.CommandDefaults);
        const setup_dialogs::PreferenceEntries before = d.Entries();
        const QByteArray storedBefore = StoredLayout();
        // Sounds add up over the whole test, so the count is remembered and compared after the
        // message.
        const int sounds = seams.WarningSounds();
        seams.AnswerFileDialog({faulty});
        seams.ExpectMessage("Cannot load this customized preferences file.\r\rThe file is faulty.");
        Click(d.CommandLoad);
        EXPECT_EQ(d.Entries(), before);
        EXPECT_EQ(StoredLayout(), storedBefore);
        EXPECT_EQ(seams.messages.back().helpContext, 10707);
        EXPECT_EQ(seams.WarningSounds(), sounds) << "no warning sound before this message";

        // A name begin of four characters is taken whole.
        lines[15] = "0";
        lines[4] = "WXYZ";
        // The same path is written again; opening for writing empties the earlier, faulty
        // contents.
        WriteLines(faulty, lines);
        seams.AnswerFileDialog({faulty});
        Click(d.CommandLoad);
        EXPECT_EQ(d.TextFilenameBegin->text(), "WXYZ");

        // The name last chosen is proposed.
        seams.AnswerFileDialog({});
        Click(d.CommandSave);
        // The name was last chosen in Load, yet Save proposes it: the two file dialogs share one
        // remembered name.
        EXPECT_EQ(seams.fileRequests.back().fileName, faulty);
        Click(d.CommandCancel);
    });
}

TEST_F(PreferencesWndwTest, SaveAsChecksTheBoxesAndReportsAFileItCannotWrite) {
    StartProgram();
    QTemporaryDir files;
    Open([&](PreferencesWndw& d) {
        for (QCheckBox* option : d.CheckOpenOptions)
            option->setChecked(false);
        seams.ExpectMessage("All open options are unchecked!");
        Click(d.CommandSave);
        EXPECT_EQ(seams.messages.back().helpContext, 10701);
        // One ticked option is enough to pass the first check, so the next Save gets as far as the
        // directory boxes.
        d.CheckOpenOptions[0]->setChecked(true);

        d.TextSetupDir->setText("relative");
        seams.ExpectMessage("The full path of the favorite setup directory is required!");
        Click(d.CommandSave);
        // The two refusals above came before any file dialog was shown.
        EXPECT_TRUE(seams.fileRequests.empty()) << "nothing saved";

        // Missing directories and drives are not Save as' business.
        d.TextSetupDir->setText(home.path() + "/not/there");
        d.CheckAutoSave->setChecked(true);
        // Names from the facility code go with inspection prompting here too. Save ticks the box
        // in the dialog itself, as checked below, so the file and the controls agree.
        d.OptionCreateMode[1]->setChecked(true);
        d.CheckInspectionInfo->setChecked(false);
        // The parent directory is missing, so writing fails. The message must name the path, and
        // the dialog stays open.
        const QString path = files.filePath("no-such-dir/set.p07");
        seams.AnswerFileDialog({path});
        seams.ExpectMessage("\"" + path + "\"");
        Click(d.CommandSave);
        EXPECT_TRUE(d.CheckInspectionInfo->isChecked());
        EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
        EXPECT_TRUE(d.isVisible());
        Click(d.CommandCancel);
    });
}

// A directory named with characters outside the file's character set is refused by name, not saved as "?"
// that a later load would offer to create.
TEST_F(PreferencesWndwTest, SaveAsRefusesABoxTheFileCannotStore) {
    StartProgram();
    QTemporaryDir files;
    const QString cyrillic = home.path() + QString::fromUtf8("/Данные");
    // The directory is made, so its absence cannot be the reason for the refusal; what remains is
    // the characters of its name.
    ASSERT_TRUE(QDir().mkpath(cyrillic));
    Open([&](PreferencesWndw& d) {
        d.TextDataDir->setText(cyrillic);
        seams.ExpectMessage(
            "The favorite data directory holds characters a customized preferences file cannot "
            "store.\r\rThe file is not saved.");
        Click(d.CommandSave);
        EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
        // The boxes are checked before a name is asked for, so the user is not sent through the
        // file dialog in vain.
        EXPECT_TRUE(seams.fileRequests.empty()) << "no file asked for";

        // Latin letters with accents are Windows-1252 and are saved.
        d.TextDataDir->setText(home.path());
        d.TextRepeatDir->setText(home.path() + QString::fromUtf8("/Prüfung"));
        const QString path = files.filePath("set.p07");
        seams.AnswerFileDialog({path});
        Click(d.CommandSave);
        // The file is read back directly, without the dialog. The directory in it does not exist,
        // which Save as does not mind, and its ü is a single byte in Windows-1252.
        const auto loaded = setup_dialogs::LoadPreferencesFile(path);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->entries.repeatDirectory, home.path() + QString::fromUtf8("/Prüfung"));
        Click(d.CommandCancel);
    });
}

TEST_F(PreferencesWndwTest, TheFileNameBoxesTakeWhatAFileNameCanBegin) {
    StartProgram();
    Open([&](PreferencesWndw& d) {
        // The name boxes are on the Autosave tab, index 2, which must be in front for them to take
        // the keys.
        d.SSTab->setCurrentIndex(2);
        // The blank and the dot are dropped and the letters raised, so four typed characters leave
        // two.
        Type(d.TextFilenameBegin, QStringLiteral("a b."));
        EXPECT_EQ(d.TextFilenameBegin->text(), "AB");
        // Typing goes on behind "AB": c fills the third place, ? is not allowed in a name, and d
        // finds the box full.
        testing_support::TypeText(QStringLiteral("c?d"));
        EXPECT_EQ(d.TextFilenameBegin->text(), "ABC") << "three characters at most";
        QGuiApplication::clipboard()->setText(QStringLiteral("x/|"));
        // Entering the box selects its text, so the paste replaces "ABC" and does not meet the
        // limit of three characters.
        testing_support::EnterBox(*d.TextFilenameBegin);
        QTest::keyClick(d.TextFilenameBegin, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.TextFilenameBegin->text(), "X") << "pasted text filtered";

        // The number is brought to five digits when its box is left, so the helper types and then
        // moves to the other box before it reads the text.
        const auto leave = [&](const QString& typed) {
            Type(d.TextFilenameCount, typed);
            testing_support::EnterBox(*d.TextFilenameBegin);
            return d.TextFilenameCount->text();
        };
        EXPECT_EQ(leave("42"), "00042");
        EXPECT_EQ(leave("4x7"), "00047");
        // The backspace deletes the selected number, and the empty box counts as 0.
        EXPECT_EQ(leave("\b"), "00000");

        d.OptionCreateMode[1]->setChecked(true);
        EXPECT_FALSE(d.TextFilenameBegin->isEnabled());
        EXPECT_FALSE(d.TextFilenameCount->isEnabled());
        EXPECT_FALSE(d.LabelSpe->isEnabled());
        d.OptionCreateMode[0]->setChecked(true);
        EXPECT_TRUE(d.TextFilenameCount->isEnabled());
        Click(d.CommandCancel);
    });
}

// A stored name begin, from the settings or a preferences file, is shown as it stands: in lower case and
// longer than can be typed. Only what is typed turns upper case.
TEST_F(PreferencesWndwTest, AStoredNameBeginIsTakenAsItStandsAndOnlyTypedLettersTurnUpperCase) {
    StartProgram();
    S().core.sAutosaveFileNameBegin = QStringLiteral("ab_cd");
    QTemporaryDir files;
    const QString file = files.filePath("lower.p07");
    Open([&](PreferencesWndw& d) {
        d.SSTab->setCurrentIndex(2);
        EXPECT_EQ(d.TextFilenameBegin->text(), "ab_cd");
        // A file brings its own.
        setup_dialogs::PreferenceEntries entries = d.Entries();
        QStringList lines = core::SplitCp1252Lines(setup_dialogs::ComposePreferencesFile(entries));
        lines[4] = "xyz";
        WriteLines(file, lines);
        seams.AnswerFileDialog({file});
        Click(d.CommandLoad);
        EXPECT_EQ(d.TextFilenameBegin->text(), "xyz");
        testing_support::EnterBox(*d.TextFilenameBegin);
        // End drops the selection made by entering the box. Without it the backspace below would
        // clear the whole text and not just the z.
        QTest::keyClick(d.TextFilenameBegin, Qt::Key_End);
        testing_support::TypeText(QStringLiteral("\bq"));
        // The backspace takes off z and q is added as Q, while x and y, which were not typed, keep
        // their case.
        EXPECT_EQ(d.TextFilenameBegin->text(), "xyQ");
        Click(d.CommandCancel);
    });
}

TEST_F(PreferencesWndwTest, SwitchingInspectionPromptingOffOpensNoInspectionDialog) {
    StartProgram();
    S().core.bPromptInspectionInfo = true;
    // With a facility code at hand, a title built anew could take it in. The title is copied
    // before the dialog opens, so any such change would show.
    S().main.tSpectrum.Inspection.sFacilityCode = "F7";
    const QString title = S().main.tSpectrum.sTitle;
    Open([&](PreferencesWndw& d) {
        UsableDirectories(d);
        d.CheckInspectionInfo->setChecked(false);
        Click(d.CommandOk);
    });
    EXPECT_FALSE(S().core.bPromptInspectionInfo);
    EXPECT_EQ(S().main.tSpectrum.sTitle, title) << "the title is left";
}

// ---- The directory chooser ---------------------------------------------------------------------------

class DirectoryWindowTest : public PreferencesWndwTest {
protected:
    // Browse of the box `which` in an open preferences dialog, the chooser handed to `operate`.
    void Browse(PreferencesWndw& d, int which, std::function<void(DirectoryWindow&)> operate) {
        Operate<DirectoryWindow>(std::move(operate));
        // The order of the buttons follows the box numbers, data, setup, repeat, autosave, so
        // `which` serves as index here and as the expected nWhichDirectory below.
        const std::array<QPushButton*, 4> buttons{d.CommandDataDir, d.CommandSetupDir, d.CommandRepeatDir,
                                                  d.CommandAutosaveDir};
        Click(buttons[static_cast<size_t>(which)]);
        EXPECT_EQ(d.nWhichDirectory, which);
    }
    static void DoubleClick(DirectoryWindow& c, const QString& entry) {
        const auto found = c.DirList->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        // The rectangle is in the coordinates of the viewport, so the clicks must go to the
        // viewport and not to the list around it.
        const QRect place = c.DirList->visualItemRect(found.front());
        // A double click as the window system delivers it: the first click, then the second as a double
        // click.
        QTest::mouseClick(c.DirList->viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(c.DirList->viewport(), Qt::LeftButton, {}, place.center());
    }
    static void SingleClick(DirectoryWindow& c, const QString& entry) {
        const auto found = c.DirList->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        QTest::mouseClick(c.DirList->viewport(), Qt::LeftButton, {},
                          c.DirList->visualItemRect(found.front()).center());
    }
    QString Made(const QString& relative) {
        const QString path = home.path() + "/" + relative;
        // EXPECT is used because an ASSERT cannot stand in a method that returns a value.
        EXPECT_TRUE(QDir().mkpath(path));
        return QDir::cleanPath(path);
    }
};

TEST_F(DirectoryWindowTest, TheOpenDirectoryIsTheResultNotTheHighlightedOne) {
    StartProgram();
    const QString top = Made("pick");
    Made("pick/sub");
    Made("pick/other");
    Open([&](PreferencesWndw& d) {
        d.SSTab->setCurrentIndex(1);
        // The slash at the end is there to be dropped: the chooser shows the path without it.
        d.TextDataDir->setText(top + "/");
        Browse(d, 0, [&](DirectoryWindow& c) {
            EXPECT_EQ(c.windowTitle(), "Data directory");
            EXPECT_EQ(core::HelpContextOf(&c), 2303) << "the help of the tab shown";
            EXPECT_EQ(c.LabelDirectory->text(), top);
            EXPECT_EQ(c.Drive->currentText(), core::DriveRoot(top));
            EXPECT_EQ(c.sLastDrive, core::DriveRoot(top));
            EXPECT_TRUE(c.DirList->findItems("sub", Qt::MatchExactly).size() == 1);
            SingleClick(c, "other");
            EXPECT_EQ(c.LabelDirectory->text(), top) << "a single click only highlights";
            DoubleClick(c, "sub");
            EXPECT_EQ(c.LabelDirectory->text(), top + "/sub");
            Click(c.CommandOk);
        });
        EXPECT_EQ(d.TextDataDir->text(), top + "/sub");
        // Enter opens the highlighted entry and leaves the chooser open.
        Browse(d, 3, [&](DirectoryWindow& c) {
            EXPECT_EQ(c.windowTitle(), "Autosave directory");
            c.DirList->setFocus();
            // The entry is made current without a double click, so that the Enter key alone opens
            // it. ".." leads to the parent, which the label must then show.
            c.DirList->setCurrentItem(c.DirList->findItems("..", Qt::MatchExactly).front());
            QTest::keyClick(c.DirList, Qt::Key_Return);
            EXPECT_TRUE(c.isVisible());
            EXPECT_EQ(c.LabelDirectory->text(), QFileInfo(d.TextAutosaveDir->text()).absolutePath());
            Click(c.CommandCancel);
        });
        EXPECT_EQ(d.TextAutosaveDir->text(), S().core.sAutosaveDirectory) << "Cancel leaves the box";
        Click(d.CommandCancel);
    });
}

TEST_F(DirectoryWindowTest, APathThatCannotBeShownOpensTheBoxesDefaultDirectory) {
    StartProgram();
    struct Row {
        int which;
        QString text;
        QString opened;
    };
    // The three rows cover three reasons: a directory that does not exist, a path that is not
    // absolute, and no path at all. Box 1 falls back to the setup directory, the other two to the
    // data directory.
    const std::vector<Row> rows = {
        {0, home.path() + "/no/such/dir", core::DefaultDataDirectory()},
        {1, "relative/dir", core::DefaultSetupDirectory()},
        {2, "", core::DefaultDataDirectory()},
    };
    Open([&](PreferencesWndw& d) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.which);
            d.DirectoryBox(row.which)->setText(row.text);
            // The message comes while the chooser opens, so it has to be queued before Browse.
            seams.ExpectMessage("Path not found!");
            Browse(d, row.which, [&](DirectoryWindow& c) {
                EXPECT_EQ(c.LabelDirectory->text(), row.opened);
                EXPECT_EQ(c.DirList->Path(), row.opened);
                EXPECT_EQ(c.sLastDrive, core::DriveRoot(row.opened));
                Click(c.CommandOk);
            });
            // OK accepts the fallback directory like any other, so it replaces the unusable text
            // in the box.
            EXPECT_EQ(d.DirectoryBox(row.which)->text(), row.opened);
        }
        Click(d.CommandCancel);
    });
    EXPECT_EQ(seams.WarningSounds(), 3);
}

TEST_F(DirectoryWindowTest, AnUnusableDriveIsRefusedAndTheListReturnsToTheLastDrive) {
    StartProgram();
    const QString top = Made("stay");
    Open([&](PreferencesWndw& d) {
        d.TextSetupDir->setText(top);
        Browse(d, 1, [&](DirectoryWindow& c) {
            const QString before = c.Drive->currentText();
            // The entry goes to the end of the list and is not selected by this, so the check of
            // the drive runs only at the setCurrentIndex below.
            c.Drive->addItem("/no-such-mount");
            seams.ExpectMessage("Drive /no-such-mount is not usable!");
            c.Drive->setCurrentIndex(c.Drive->count() - 1);
            EXPECT_EQ(c.Drive->currentText(), before);
            EXPECT_EQ(c.sLastDrive, before);
            EXPECT_EQ(c.DirList->Path(), top) << "the drive's current directory";
            Click(c.CommandOk);
        });
        EXPECT_EQ(d.TextSetupDir->text(), top);
        Click(d.CommandCancel);
    });
    // Putting the box back to the last drive is a change of selection too, but it must not raise a
    // second message.
    EXPECT_EQ(seams.messages.size(), 1u);
}

} // namespace

namespace {

// ---- Arranging the toolbar's buttons ------------------------------------------------------------------

class ToolbarSetupTest : public testing_support::VeltraTest {
protected:
    std::vector<int32_t> Entries() const {
        const QByteArray bytes = core::ToolbarLayoutOf(toolbar);
        // The braces pass a pointer into `bytes` and a length, so the array is kept in a local
        // variable until the entries have been read.
        return core::LayoutEntries(
            {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
    }
    static void Row(QListWidget* list, const QString& text) {
        // Several rows may carry the same text, as separators do; the first of them is made
        // current.
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found.front());
    }
    // A member, so that it outlives the setup windows, which are destroyed at the end of their
    // blocks before the result is read.
    QToolBar toolbar;
};

TEST_F(ToolbarSetupTest, ButtonsAndSeparatorsAreAddedRemovedAndMovedAndCloseGivesTheToolbarTheResult) {
    core::BuildToolbarButtons(toolbar, core::ToolbarImages());
    const std::vector<int32_t> built = Entries();
    ASSERT_EQ(built.size(), 32u);
    {
        ToolbarSetupWindow d(nullptr, toolbar, 2302);
        d.show();
        EXPECT_EQ(d.ListCurrent->count(), 32);
        EXPECT_EQ(d.ListAvailable->count(), 1) << "only the separator is left to add";
        // Take Print and Save off, put Save back before Open and a separator between them, and move Report
        // up past Open.
        Row(d.ListCurrent, "Print");
        QTest::mouseClick(d.CommandRemove, Qt::LeftButton);
        Row(d.ListCurrent, "Save");
        QTest::mouseClick(d.CommandRemove, Qt::LeftButton);
        // The separator plus the two buttons just taken off.
        EXPECT_EQ(d.ListAvailable->count(), 3);
        // Add puts the new entry before the current row: with row 0 current, Save lands before
        // Open.
        d.ListCurrent->setCurrentRow(0);
        Row(d.ListAvailable, "Save");
        QTest::mouseClick(d.CommandAdd, Qt::LeftButton);
        // Open has moved to row 1, so the separator goes between Save and Open.
        d.ListCurrent->setCurrentRow(1);
        Row(d.ListAvailable, "Separator");
        QTest::mouseClick(d.CommandAdd, Qt::LeftButton);
        EXPECT_EQ(d.ListAvailable->findItems("Separator", Qt::MatchExactly).size(), 1) << "always offered";
        Row(d.ListCurrent, "Report");
        // Report stood right after Open, since Print was taken off, so one step up puts it before
        // Open.
        QTest::mouseClick(d.CommandUp, Qt::LeftButton);
        EXPECT_FALSE(d.ListCurrent->item(0)->text().isEmpty());
        d.ListCurrent->setCurrentRow(0);
        EXPECT_FALSE(d.CommandUp->isEnabled());
        QTest::mouseClick(d.CommandClose, Qt::LeftButton);
    }
    // The steps in numbers: Save, separator and Open are 101, -1, 100, and Report, 102, then moves
    // before Open. -1 is the separator.
    std::vector<int32_t> expected = {101, -1, 102, 100};
    // The first four built entries are the ones dealt with above, Print among them and now gone;
    // from the fifth on, the order is as built.
    expected.insert(expected.end(), built.begin() + 4, built.end());
    EXPECT_EQ(Entries(), expected);

    // Reset returns to the arrangement of the opening; the close box closes as Close does.
    {
        ToolbarSetupWindow d(nullptr, toolbar, 2302);
        d.show();
        d.ListCurrent->setCurrentRow(0);
        QTest::mouseClick(d.CommandDown, Qt::LeftButton);
        // The move down has to be undone here: if it were kept, Save and the separator would be
        // swapped in the final comparison.
        QTest::mouseClick(d.CommandReset, Qt::LeftButton);
        Row(d.ListCurrent, "Open");
        QTest::mouseClick(d.CommandRemove, Qt::LeftButton);
        d.close();
    }
    // Index 3 is Open, 100. The comparison shows both that Reset took back the move and that the
    // removal was applied by the close box.
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(Entries(), expected);
}

} // namespace
