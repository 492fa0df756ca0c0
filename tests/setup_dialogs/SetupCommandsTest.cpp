// The convention the Setup commands follow around their dialogs, with a dialog standing in for theirs.
#include "main_window/SetupCommands.h"
#include "core/ProgramState.h"
#include "setup_dialogs/InspectionWindow.h"
#include "setup_dialogs/SetupDialog.h"
#include "tests/support/SetupDialogFixture.h"

#include <QLabel>

namespace {

using devlink::Routine;
using main_window::RunSetupCommand;
using main_window::SetupCommandSteps;

// Runs RunSetupCommand against a simulated analyser with a trivial dialog in place of a real one
// and checks what surrounds that dialog. Before it come an optional preparation, the switch to MCA
// mode and the copy of the main view into S().visual; after it the ROIs are copied back and the
// follow-up runs. A failed preparation or mode switch ends the command before the dialog, and an
// analyser lost during the dialog skips the steps after it. The last test runs the real inspection
// command by its name instead.
class StandInWindow : public setup_dialogs::SetupDialog {
public:
    StandInWindow() : SetupDialog(nullptr, QStringLiteral("StandInWindow"), QStringLiteral("Stand-in"), 1) {}
};

class SetupCommandsTest : public testing_support::SetupDialogTest {
protected:
    // Runs the convention with the stand-in dialog, which `operate` drives; records whether the follow-up ran
    // and whether the poll was off while the dialog was shown.
    void Run(SetupCommandSteps steps, std::function<void(StandInWindow&)> operate) {
        // Run replaces whatever the caller put into show and after; before, copyView and mcaMode
        // pass through as given. A test that needs its own show step has to call RunSetupCommand
        // itself.
        steps.show = [&] {
            pollDuringDialog = window->TimerComm->isActive();
            StandInWindow dialog;
            core::RunModal(dialog);
        };
        steps.after = [&] { ++followUps; };
        // Registered before the command starts, because RunModal returns only once the dialog has
        // closed. The driver holds its own copy of operate.
        Operate<StandInWindow>([&, operate](StandInWindow& d) {
            operate(d);
            // A driver that has closed the dialog itself keeps its result; otherwise the dialog is
            // accepted here so that the modal call returns.
            if (d.isVisible())
                d.done(QDialog::Accepted);
        });
        RunSetupCommand(*window, steps);
    }
    void SetMcaView() {
        auto& d = S().display;
        d.nFirstChannel[1] = 100;
        // Channels 100 to 611 are 512 channels, which at one channel per column fill columns 0 to
        // 511. The numbers agree with each other and differ from one another, so a field copied
        // into the wrong place shows up.
        d.nLastChannel[1] = 611;
        d.nChannels[1] = 4096;
        d.nPixelsPerChannel[1] = 1;
        d.nHalfPixelsPerChannel[1] = 0;
        d.nLastColumn[1] = 511;
        d.nCursorColumn[1] = 17;
        d.fChannelsPerColumn[1] = 1.0f;
        d.lFullScale[1] = 5000;
        d.lScaleOffset[1] = 12;
        d.nScaleMode[1] = 3;
        auto& s = S().main.tSpectrum;
        s.nRoiCount[1] = 2;
        s.Roi[1][0] = {10, 20};
        s.Roi[1][1] = {30, 40};
        s.bEnergyAxis = true;
    }

    // Starts as true so that a later false proves the show step ran and saw the timer stopped.
    bool pollDuringDialog = true;
    int followUps = 0;
};

TEST_F(SetupCommandsTest, ADialogThatLostTheAnalyserTakesTheProgramOfflineAndNothingComesBack) {
    Plug(devlink::sim::DefaultProfile());
    Start();
    ASSERT_TRUE(S().core.bMcaOnline);
    SetMcaView();
    Run({.copyView = true, .mcaMode = true}, [&](StandInWindow& d) {
        EXPECT_EQ(S().visual.nVisualRoiCount, 2);
        // The main window holds two ROIs at this point. If they were still copied back after the
        // loss, its count would drop to 0 and the check for 2 below would fail.
        S().visual.nVisualRoiCount = 0; // a visual window emptied the ROIs
        d.QORNOffline();
    });
    EXPECT_FALSE(pollDuringDialog);
    EXPECT_EQ(followUps, 0);
    // The mode switch precedes the dialog and the close comes from the dialog going offline. A
    // status query or another write after the dialog would add an entry.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"QORN_SET_MODE_MCA()", "COMM_CLOSE()"}))
        << "no query after the dialog";
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(window->StatusbarPanel[0]->text(), "No MCA connected");
    EXPECT_EQ(inOutWindows, 1) << "the main window's own offline handling ran";
    EXPECT_EQ(S().main.tSpectrum.nRoiCount[1], 2);
    EXPECT_FALSE(window->TimerComm->isActive());
}

TEST_F(SetupCommandsTest, TheViewGoesToTheSetupWindowsAndOnlyTheRoisComeBack) {
    Plug(devlink::sim::DefaultProfile());
    Start();
    SetMcaView();
    Run({.copyView = true, .mcaMode = true}, [&](StandInWindow&) {
        const auto& v = S().visual;
        EXPECT_EQ(v.nVisualFirstChannel, 100);
        EXPECT_EQ(v.nVisualLastChannel, 611);
        EXPECT_EQ(v.nVisualChannels, 4096);
        EXPECT_EQ(v.nVisualPixelsPerChannel, 1);
        EXPECT_EQ(v.nVisualLastColumn, 511);
        EXPECT_EQ(v.nVisualCursorColumn, 17);
        EXPECT_FLOAT_EQ(v.fVisualChannelsPerColumn, 1.0f);
        EXPECT_EQ(v.lVisualFullScale, 5000);
        EXPECT_EQ(v.lVisualScaleOffset, 12);
        EXPECT_EQ(v.nVisualScaleMode, 0) << "linear, automatic";
        EXPECT_TRUE(v.bVisualEnergyAxis);
        ASSERT_EQ(v.nVisualRoiCount, 2);
        EXPECT_EQ(v.tVisualRoiTable[1], (core::RoiLimits{30, 40}));
        // The setup window zooms and marks a third ROI.
        S().visual.nVisualFirstChannel = 0;
        // Of the two changes made here, the third ROI must reach the main spectrum, while the
        // first channel stays at 100 there although the setup view now starts at 0.
        S().visual.nVisualRoiCount = 3;
        S().visual.tVisualRoiTable[2] = {50, 60};
    });
    EXPECT_EQ(followUps, 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"QORN_SET_MODE_MCA()"});
    EXPECT_EQ(S().main.tSpectrum.nRoiCount[1], 3);
    EXPECT_EQ(S().main.tSpectrum.Roi[1][2], (core::RoiLimits{50, 60}));
    EXPECT_EQ(S().display.nFirstChannel[1], 100) << "the main view is not taken back";
    EXPECT_EQ(S().display.nScaleMode[1], 3);
}

TEST_F(SetupCommandsTest, AFailedSwitchToMcaModeShowsNoDialog) {
    Plug(devlink::sim::DefaultProfile());
    Start();
    // Armed after Start, so the failure hits the command's own mode switch and not a call made
    // while the program connects.
    injector->FailNext(Routine::SetModeMca);
    SetupCommandSteps steps{.copyView = true, .mcaMode = true};
    steps.show = [] { ADD_FAILURE() << "the dialog was shown"; };
    RunSetupCommand(*window, steps);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1);
}

TEST_F(SetupCommandsTest, OfflineThereIsNoModeSwitchAndTheRoisStillComeBack) {
    Plug(devlink::sim::DefaultProfile());
    Start();
    window->QORNOffline();
    ASSERT_FALSE(S().core.bMcaOnline);
    // Going offline may leave entries in the log; clearing it makes the empty log below speak for
    // the command alone.
    injector->ClearLog();
    SetMcaView();
    bool prepared = false;
    // mcaMode is requested although no analyser is connected: the command must skip the switch and
    // carry on, not treat it as failed.
    Run({.before =
             [&] {
                 prepared = true;
                 return true;
             },
         .copyView = true,
         .mcaMode = true},
        [&](StandInWindow&) { S().visual.nVisualRoiCount = 1; });
    EXPECT_TRUE(prepared);
    EXPECT_EQ(followUps, 1);
    EXPECT_TRUE(Calls().empty());
    // The count went out as 2 and was set to 1 in the dialog, so 1 here shows that the copy back
    // does not depend on a connection.
    EXPECT_EQ(S().main.tSpectrum.nRoiCount[1], 1);
    // The helpers of the follow-up do nothing offline and let it go on.
    EXPECT_TRUE(main_window::SetMcsModeOnline(*window));
    EXPECT_TRUE(main_window::WriteRoisOnline(*window));
    EXPECT_TRUE(main_window::QueryStatusOnline(*window));
    main_window::PollOn(*window);
    EXPECT_FALSE(window->TimerComm->isActive());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(SetupCommandsTest, APreparationThatFailsEndsTheCommand) {
    Plug(devlink::sim::DefaultProfile());
    Start();
    SetupCommandSteps steps{.before = [] { return false; }, .mcaMode = true};
    steps.show = [] { ADD_FAILURE() << "the dialog was shown"; };
    RunSetupCommand(*window, steps);
    // The preparation comes before the mode switch, so its failure leaves the analyser untouched
    // and the poll timer running.
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(window->TimerComm->isActive());
}

} // namespace

namespace {

// Setup > Inspection information: the texts edited in their dialog, with the poll off; a facility code
// then titles the spectrum and the caption.
TEST_F(SetupCommandsTest, TheInspectionCommandEditsTheTextsAndTitlesByTheFacilityCode) {
    StartLastUsed(devlink::sim::DefaultProfile());
    S().core.bPromptInspectionInfo = true;
    // The question must be announced before the command runs, since it comes up while the dialog
    // is closing and the answer has to be ready by then.
    seams.ExpectMessage(QStringLiteral("Close inspection information without editing page 2?"),
                        core::Answer::Yes);
    Operate<setup_dialogs::InspectionWindow>([&](setup_dialogs::InspectionWindow& d) {
        EXPECT_FALSE(window->TimerComm->isActive());
        EXPECT_EQ(S().main.nInspectionDialogMode, 2) << "editing";
        // The dialog puts the focus into its first box a moment after it shows.
        for (int i = 0; i < 1000 && d.TimerSetFocus->isActive(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Typing waits until the focus timer has stopped, because a late focus change could take
        // the keys away from this box. The wait gives up after 1000 passes.
        Type(d.TextFacilityCode, QStringLiteral("FC7"));
        Click(d.CommandOk);
    });
    Command("CmdSetupInspection");
    EXPECT_EQ(S().main.tSpectrum.Inspection.sFacilityCode, "FC7");
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Facility code: FC7]");
    // The title begins with a blank, so it can be set straight behind the program name: "Veltra
    // (I)" and " [Facility code: FC7]", then the screen name.
    EXPECT_EQ(window->windowTitle(), "Veltra (I) [Facility code: FC7] - Acquire screen");
    EXPECT_TRUE(window->TimerComm->isActive());
}

} // namespace
