// The visual stabilisation window, reached as a user does: Setup > Stabilization, "Visual stabilization
// setup ...". Entering and leaving with their calls, F4, the ROI and target rules on the keys, the hand-back
// to the dialog and a failure at each device call.
#include "stabilisation/VisualStabWindow.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "stabilisation/StabWindow.h"
#include "tests/support/SetupDialogFixture.h"
#include "visual_view/ViewMath.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace {

using devlink::Routine;
using stabilisation::StabWindow;
using stabilisation::VisualStabWindow;

class VisualStabWindowTest : public testing_support::SetupDialogTest {
protected:
    // Leaves a preset of 120 s and discriminators at 20 and 4000. The visual window changes these
    // while it is open, so they differ from its own values (no preset, 0 and 4095) and a missing
    // restore shows.
    void PlugZef(int16_t setting, int16_t begin, int16_t end, uint8_t gating = 0) {
        StartLastUsed(devlink::sim::ZefProfile(devlink::Edition::Tolv), [&] {
            ASSERT_EQ(devlink::QORN_SET_GATING(gating, 1, 0), 0);
            ASSERT_EQ(devlink::QORN_SET_STABILISATION(setting, begin, end), 0);
            ASSERT_EQ(devlink::QORN_SET_PRESET_REAL_TIME(120), 0);
            ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 4000), 0);
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(750, 0), 0);
            // The simulated clock counts in milliseconds, so 20 seconds pass after the high
            // voltage is set.
            clock.Advance(20000);
        });
    }
    // Setup > Stabilization, the visual button, `visual` working the window; `dialog` finishes the dialog.
    void Visual(std::function<void(VisualStabWindow&)> visual, std::function<void(StabWindow&)> dialog) {
        // The windows are nested: the outer function registers the inner one and then clicks the
        // button, which returns only when the visual window is closed. `dialog` therefore runs
        // after the hand-back.
        Operate<StabWindow>([&](StabWindow& d) {
            Operate<VisualStabWindow>(visual);
            // The visual button is disabled while the box is cleared.
            if (!d.CheckStabilization->isChecked())
                d.CheckStabilization->click();
            Click(d.CommandStabilization);
            if (dialog)
                dialog(d);
        });
        injector->ClearLog();
        Command("CmdSetupStabilization");
    }
    // Opens the dialog directly instead of through the menu and doesn't tick the box, so
    // stabilisation must already be on. `dialog` is called without a check and must be given.
    void VisualOfKib(std::function<void(VisualStabWindow&)> visual, std::function<void(StabWindow&)> dialog) {
        Operate<StabWindow>([&](StabWindow& d) {
            Operate<VisualStabWindow>(visual);
            Click(d.CommandStabilization);
            dialog(d);
        });
        injector->ClearLog();
        StabWindow opened(window.get());
        (void)core::RunModal(opened);
    }
    void ExpectNothingAfterTheFailure(const char* name) {
        const auto& log = injector->Log();
        const auto failed = std::find_if(log.begin(), log.end(), [](const auto& e) { return e.injected; });
        // Stops here if the failure was never met, since the loop below starts at the entry after
        // it.
        ASSERT_NE(failed, log.end()) << name;
        for (auto e = failed + 1; e != log.end(); ++e)
            EXPECT_NE(e->Text().rfind("QORN_", 0), 0u) << name << ": " << e->Text();
    }
    // One channel a column from `first`, the cursor on `channel`.
    void Zoom(VisualStabWindow& w, int16_t first, int16_t channel) {
        // Shows 512 channels in 512 columns, so the cursor column is simply channel - first: with
        // 800 and 900 it is 100. The channel must lie within first..first + 511.
        auto& v = S().visual;
        v.nVisualFirstChannel = first;
        v.nVisualLastChannel = int16_t(first + 511);
        v.fVisualChannelsPerColumn = 1;
        v.nVisualPixelsPerChannel = 1;
        v.nVisualHalfPixelsPerChannel = 0;
        v.nVisualLastColumn = 511;
        v.nVisualCursorColumn = int16_t(channel - first);
        // The view state is set behind the window's back, so both the diagram and the texts
        // depending on the cursor, such as the target and F11, have to be brought up to date by
        // hand.
        w.RefreshDiagram();
        w.UpdateCursorInfo();
    }
    static void Key(QWidget& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&w, key, mods);
    }
    // Shift held while the cursor moves `steps` channels right, then released.
    static void Mark(QWidget& w, int steps) {
        // Shift goes down once and stays down. QTest::keyClick with the modifier would send its
        // own Shift release after each step and so end the mark early; that is why the arrow
        // events are sent singly.
        QTest::keyPress(&w, Qt::Key_Shift, Qt::ShiftModifier);
        for (int i = 0; i < steps; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
            QApplication::sendEvent(&w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
            QApplication::sendEvent(&w, &release);
        }
        // Releasing Shift ends the mark and has the ROI checked, so any message appears during
        // this call. From channel 100, 9 steps give 100..109.
        QTest::keyRelease(&w, Qt::Key_Shift);
    }
    // Leaves out queries, reads and the user data, so the tests compare only the calls that change
    // how the analyser measures.
    std::vector<std::string> Settings() const {
        std::vector<std::string> calls;
        for (const auto& entry : injector->Log()) {
            std::string text = entry.Text();
            if (text.rfind("QORN_QUERY", 0) == 0 || text.rfind("GET_", 0) == 0 ||
                text.rfind("QORN_SET_USER", 0) == 0)
                continue;
            // The second argument is a time stamp that differs from run to run, so a fixed text
            // replaces it.
            if (text.rfind("QORN_START_ACQUIRE(1, ", 0) == 0)
                text = "QORN_START_ACQUIRE(1, stamp)";
            calls.push_back(text);
        }
        return calls;
    }
    devlink::McaState& Mca() { return S().main.tSpectrum.tMcaState; }
};

TEST_F(VisualStabWindowTest, WithoutF4TheUnchangedOkPutsTheStabilisationBackInForce) {
    PlugZef(900, 850, 950);
    Visual(
        [&](VisualStabWindow& w) {
            EXPECT_EQ(w.windowTitle(), "Visual stabilization setup");
            EXPECT_EQ(w.LabelRoi->text(), "Stabilization ROI: 850 - 950");
            EXPECT_TRUE(w.CommandFunctionButton[3]->isEnabled());
            // Button n - 1 belongs to key Fn, so this is F4 and index 10 below is F11.
            EXPECT_EQ(w.LabelFunctionButtons[2]->text(), "a.T.");
            // The target follows the cursor, so placing it on 900 keeps the target unchanged and
            // F11 enabled.
            Zoom(w, 800, 900);
            EXPECT_EQ(w.LabelTargetChannel->text(), "Target channel: 900");
            EXPECT_TRUE(w.CommandFunctionButton[10]->isEnabled());
            // F11 accepts ROI and target and closes the window.
            Key(w, Qt::Key_F11);
        },
        [&](StabWindow& d) {
            EXPECT_EQ(d.LabelStabCentroid->text(), "900");
            EXPECT_EQ(d.LabelGating->text(), "accepted");
            Click(d.CommandOk);
        });
    // Entering switches stabilisation off, goes to MCA mode, drops the preset and opens the
    // discriminators. Leaving restores preset, discriminators and MCS mode, and only the dialog's
    // OK switches stabilisation on again, last of all.
    EXPECT_EQ(Settings(), (std::vector<std::string>{
                              "QORN_SET_STABILISATION(0, 850, 950)", "QORN_SET_MODE_MCA()",
                              "QORN_SET_PRESET_NONE()", "QORN_SET_ADC_RES_DISCR(4096, 0, 4095)",
                              "QORN_SET_PRESET_REAL_TIME(120)", "QORN_SET_ADC_RES_DISCR(4096, 20, 4000)",
                              "QORN_SET_MODE_MCS()", "QORN_SET_STABILISATION(900, 850, 950)"}));
    // Neither a measurement nor a changed setting: the spectra have to survive the visit.
    EXPECT_EQ(Count(Routine::ClearMemory), 0);
    EXPECT_EQ(Mca().nStabCentroid, 900) << "the analyser stabilises again";
    EXPECT_EQ(Mca().nPresetMode, 1);
    EXPECT_EQ(Mca().lPresetValue, 120);
}

// A measurement in the visual window replaces the spectra, so the dialog is told to clear them at
// OK. The window itself must not do so as well, or the count would be 2.
TEST_F(VisualStabWindowTest, F4MeasuresAndTheDialogClearsTheSpectraOnce) {
    PlugZef(1, 850, 950);
    Visual(
        [&](VisualStabWindow& w) {
            Key(w, Qt::Key_F4);
            EXPECT_TRUE(S().main.bAcquiring);
            EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Stop");
            // Counts and centroid belong to a finished measurement and stay blank while one is
            // running.
            EXPECT_FALSE(w.LabelCounts[0]->isVisible());
            EXPECT_EQ(w.LabelCentroid->text(), "");
            clock.Advance(30000);
            // Called directly, so the test needs no real waiting: the clock stands 30 s further
            // and the label must follow.
            w.TimerComm_Timer();
            EXPECT_EQ(w.LabelRt[1]->text(), "30");
            Key(w, Qt::Key_F4);
            EXPECT_FALSE(S().main.bAcquiring);
            EXPECT_TRUE(w.LabelCentroid->text().startsWith("Centroid = "))
                << w.LabelCentroid->text().toStdString();
            EXPECT_TRUE(w.LabelArea->text().startsWith("Area =")) << w.LabelArea->text().toStdString();
            // F3 turns the target manual; F2 back to automatic ROI and target.
            Key(w, Qt::Key_F3);
            EXPECT_EQ(w.LabelFunctionButtons[2]->text(), "a.T.");
            Key(w, Qt::Key_F2);
            EXPECT_TRUE(w.bAutoRoi);
            EXPECT_TRUE(w.bAutoTarget);
            EXPECT_EQ(w.LabelRoi->text(), "Stabilization ROI: auto");
            Key(w, Qt::Key_F11);
        },
        [&](StabWindow& d) {
            EXPECT_TRUE(d.bClear);
            EXPECT_EQ(d.LabelStabRoiBegin->text(), "auto");
            Click(d.CommandOk);
        });
    EXPECT_EQ(Count(Routine::ClearMemory), 1);
    EXPECT_EQ(Count(Routine::StopAcquire), 1);
    // Setting 2 stands for automatic ROI and automatic target, the choice made with F2.
    EXPECT_EQ(Mca().nStabCentroid, 2);
}

// On entering, the window notes preset and discriminators from the program's records. If leaving
// restored the analyser but not the records, the second opening would note 0, 4095 and no preset,
// and send those back as the old values.
TEST_F(VisualStabWindowTest, ASecondOpeningKeepsThePresetAndDiscriminatorsTheFirstSentBack) {
    PlugZef(900, 850, 950);
    Operate<StabWindow>([&](StabWindow& d) {
        Operate<VisualStabWindow>([&](VisualStabWindow& w) {
            Key(w, Qt::Key_F4);
            clock.Advance(30000);
            Key(w, Qt::Key_F4);
            // Escape leaves without accepting but still has to restore preset and discriminators.
            Key(w, Qt::Key_Escape);
        });
        Click(d.CommandStabilization);
        // Registered only now, as the first window has closed and this function is meant for the
        // second.
        Operate<VisualStabWindow>([&](VisualStabWindow& w) {
            // The real time of the first opening's measurement, shown on entering.
            EXPECT_EQ(w.LabelRt[1]->text(), "30");
            EXPECT_EQ(w.nOldLld, 20);
            EXPECT_EQ(w.nOldUld, 4000);
            EXPECT_EQ(w.nOldPresetMode, 1);
            Key(w, Qt::Key_Escape);
        });
        Click(d.CommandStabilization);
        Click(d.CommandCancel);
    });
    Command("CmdSetupStabilization");
    // Of the two routines restored on leaving, the discriminators come second, so they must be the
    // last entry.
    EXPECT_EQ(Calls({Routine::SetPresetRealTime, Routine::SetAdcResDiscr}).back(),
              "QORN_SET_ADC_RES_DISCR(4096, 20, 4000)");
    // Asks the analyser itself; the program's own records are checked separately below, and both
    // have to agree.
    devlink::McaState held{};
    ASSERT_EQ(devlink::QORN_QUERY_STATE(held), 0);
    EXPECT_EQ(held.nAdcLowerLevel, 20);
    EXPECT_EQ(held.nAdcUpperLevel, 4000);
    EXPECT_EQ(held.nPresetMode, 1);
    EXPECT_EQ(held.lPresetValue, 120);
    EXPECT_EQ(Mca().nAdcLowerLevel, 20);
    EXPECT_EQ(Mca().nPresetMode, 1);
}

TEST_F(VisualStabWindowTest, AfterMeasuringTheDialogWarnsOfARoiOutsideTheDiscriminators) {
    // LLD 20 cuts into the ROI 8..32.
    PlugZef(1, 8, 32);
    Visual(
        [&](VisualStabWindow& w) {
            Key(w, Qt::Key_F4);
            clock.Advance(10000);
            Key(w, Qt::Key_F4);
            // The dialog must test the ROI against the restored LLD of 20. Against the 0 recorded
            // here, 8..32 would pass without a warning.
            EXPECT_EQ(Mca().nAdcLowerLevel, 0) << "the window measures with the discriminators open";
            Key(w, Qt::Key_F11);
        },
        [&](StabWindow& d) {
            EXPECT_EQ(d.LabelStabRoiBegin->text(), "8");
            EXPECT_TRUE(d.LabelWarning->isVisible());
            Click(d.CommandCancel);
        });
}

TEST_F(VisualStabWindowTest, MarkingFollowsTheWidthRuleAndOneRoiAtATime) {
    // Off with nothing remembered from the user means automatic ROI and target, which F3 then
    // turns manual.
    PlugZef(0, 4, 120);
    Visual(
        [&](VisualStabWindow& w) {
            Key(w, Qt::Key_F3); // manual target, manual ROI
            EXPECT_EQ(w.LabelRoi->text(), "Stabilization ROI is not set.");
            Key(w, Qt::Key_Delete); // nothing to delete
            Zoom(w, 0, 100);
            // Has to be announced before the mark, since the message comes up while Shift is being
            // released.
            seams.ExpectMessage(QStringLiteral("Invalid stabilization ROI."));
            // 100..108 is one channel too narrow and isn't kept; the 9 steps further down give the
            // smallest valid width.
            Mark(w, 8);
            EXPECT_EQ(w.nRoiState, 0);
            Zoom(w, 0, 100);
            Mark(w, 9);
            EXPECT_EQ(w.nRoiState, 1);
            EXPECT_EQ(w.LabelRoi->text(), "Stabilization ROI: 100 - 109");
            // Marking moved the cursor, so it is put back before the next attempt.
            Zoom(w, 0, 100);
            seams.ExpectMessage(QStringLiteral("Delete existing ROI first!"));
            Mark(w, 3);
            // The refused mark leaves the existing ROI as it was.
            EXPECT_EQ(w.nRoiBegin, 100);
            Key(w, Qt::Key_Delete);
            EXPECT_EQ(w.nRoiState, 0);
            // A ROI below the LLD found on entering (20) is kept with a warning.
            Zoom(w, 0, 5);
            seams.ExpectMessage(QStringLiteral("The stabilization ROI is out of interval [LLD,ULD]."));
            Mark(w, 20);
            EXPECT_EQ(w.nRoiState, 1);
            Key(w, Qt::Key_Delete);
            Zoom(w, 0, 100);
            // Gives the ROI 100..200, in which targets from 104 to 196 are valid.
            Mark(w, 100);
            for (const auto& [channel, text, f11] : std::vector<std::tuple<int16_t, const char*, bool>>{
                     {103, "Target channel: invalid", false},
                     {104, "Target channel: 104", true},
                     {196, "Target channel: 196", true},
                     {197, "Target channel: invalid", false}}) {
                Zoom(w, 0, channel);
                EXPECT_EQ(w.LabelTargetChannel->text(), text);
                // The key and its caption go together: with an invalid target F11 is both disabled
                // and hidden.
                EXPECT_EQ(w.CommandFunctionButton[10]->isEnabled(), f11);
                EXPECT_EQ(w.LabelFunctionButtons[10]->isVisible(), f11);
            }
            Key(w, Qt::Key_F11); // disabled: nothing
            EXPECT_TRUE(w.isVisible());
            Zoom(w, 0, 150);
            Key(w, Qt::Key_F11);
        },
        [&](StabWindow& d) {
            EXPECT_EQ(d.LabelStabRoiBegin->text(), "100");
            EXPECT_EQ(d.LabelStabRoiEnd->text(), "200");
            EXPECT_EQ(d.LabelStabCentroid->text(), "150");
            EXPECT_FALSE(d.LabelWarning->isVisible());
            Click(d.CommandCancel);
        });
}

TEST_F(VisualStabWindowTest, OnAKibAcceptingUnchangedClearsNothing) {
    StartLastUsed(devlink::sim::KibProfile(),
                  [&] { ASSERT_EQ(devlink::QORN_SET_STABILISATION(1, 850, 950), 0); });
    VisualOfKib(
        [&](VisualStabWindow& w) {
            // F2 and F5 are not offered on a KIB.
            EXPECT_FALSE(w.CommandFunctionButton[1]->isEnabled());
            EXPECT_FALSE(w.CommandFunctionButton[4]->isEnabled());
            Key(w, Qt::Key_F11);
        },
        [&](StabWindow& d) { Click(d.CommandOk); });
    EXPECT_EQ(Count(Routine::ClearMemory), 0);
    // Only the last call counts here, since entering may use the same routine to switch
    // stabilisation off.
    EXPECT_EQ(Calls({Routine::SetStabilisation}).back(), "QORN_SET_STABILISATION(1, 850, 950)");
}

TEST_F(VisualStabWindowTest, AFailureAtEachCallEndsOfflineWithNothingMoreSent) {
    // The window's calls: entering, start, stop, leaving.
    for (const Routine failing :
         {Routine::SetPresetNone, Routine::SetAdcResDiscr, Routine::StartAcquire, Routine::StopAcquire,
          Routine::QuerySpectraEx, Routine::SetPresetRealTime}) {
        // Plugged in afresh for each routine, because the round before ended offline.
        PlugZef(900, 850, 950);
        const bool atEntry = failing == Routine::SetPresetNone || failing == Routine::SetAdcResDiscr;
        Operate<StabWindow>([&](StabWindow& d) {
            // A failure on entering leaves no visual window to work, so no function is registered
            // for it.
            if (atEntry) {
                injector->FailNext(failing);
            } else {
                Operate<VisualStabWindow>([&](VisualStabWindow& w) {
                    if (failing == Routine::StartAcquire)
                        injector->FailNext(failing);
                    Key(w, Qt::Key_F4);
                    // Armed between the two F4 presses: a failure set before the start would be in
                    // place too early for the stop and its reading of the spectra.
                    if (failing == Routine::StopAcquire || failing == Routine::QuerySpectraEx)
                        injector->FailNext(failing);
                    // After a failure the window may be gone or the program offline, so the next
                    // key is pressed only while both still hold.
                    if (w.isVisible() && S().core.bMcaOnline)
                        Key(w, Qt::Key_F4);
                    // Restoring the preset is the first thing sent back on leaving, so the
                    // discriminators after it must not be sent.
                    if (failing == Routine::SetPresetRealTime)
                        injector->FailNext(failing);
                    if (w.isVisible() && S().core.bMcaOnline)
                        Key(w, Qt::Key_Escape);
                    AwaitUnload(w);
                });
            }
            Click(d.CommandStabilization);
            AwaitUnload(d);
        });
        injector->ClearLog();
        Command("CmdSetupStabilization");
        const auto name = devlink::RoutineName(failing);
        EXPECT_FALSE(S().core.bMcaOnline) << name;
        ExpectNothingAfterTheFailure(name);
        // Although the window drops the preset on entering, the records must hold the old one, 120
        // s of real time, wherever the failure came.
        EXPECT_EQ(Mca().nPresetMode, 1) << name;
        EXPECT_EQ(Mca().lPresetValue, 120) << name;
    }
}

} // namespace
