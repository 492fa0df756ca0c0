// The KIB amplifier dialog through Setup > Amplifier, against a simulated KIB: what reaches the analyser on
// each way of closing, and that a failed call anywhere ends offline.
#include "amplifier/AmplifierWindow.h"
#include "amplifier/AmplifierZefWindow.h"
#include "amplifier/AmplifierTools.h"
#include "amplifier/PZCWindow.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "main_window/SetupViewOpeners.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace {

using amplifier::AmplifierWindow;
using devlink::Routine;

// The filter for Calls: only these routines enter the compared sequences, so state queries and
// memory clearing do not show up in the expected lists.
const std::vector<Routine> kSettings = {Routine::SetGain,
                                        Routine::SetShapingTimeLow,
                                        Routine::SetShapingTimeHigh,
                                        Routine::SetMcaInputAmplifierPos,
                                        Routine::SetMcaInputAmplifierNeg,
                                        Routine::SetPileUpRejection,
                                        Routine::SetPzcManual,
                                        Routine::SetStabilisation,
                                        Routine::SetModeMca,
                                        Routine::SetModeMcs};

class AmplifierWindowTest : public testing_support::SetupDialogTest {
protected:
    // The hooks are shared by the whole program and may hold references to a test's local
    // variables, so they are emptied before the next test runs.
    void TearDown() override {
        setup_dialogs::Visual() = {};
        amplifier::Tools() = {};
        zef_tools::InstallOscilloscopeViewer(nullptr);
        SetupDialogTest::TearDown();
    }
    // A KIB last used with this program, its detector at its voltage, the stabilisation on at channel 662 of
    // the ROI 640..690, coarse gain 10, fine gain 1.0.
    void PlugKib() {
        devlink::sim::Profile kib = devlink::sim::KibProfile();
        // Starts with the voltage already at its operating value, as described above.
        kib.initialHighVoltage = int16_t(kib.operatingVoltage);
        StartLastUsed(kib);
        ASSERT_EQ(devlink::QORN_SET_GAIN(10, 10000), 0);
        ASSERT_EQ(devlink::QORN_SET_STABILISATION(662, 640, 690), 0);
        // The gain and the stabilisation were set past the program, so its record has to be read
        // again before a dialog opens.
        ASSERT_TRUE(core::QueryDeviceStatus(*window));
        // Forgets the calls and sounds of the preparation, so that a test counts only what its own
        // steps cause.
        injector->ClearLog();
        seams.sounds.clear();
    }
    // The steps are registered first, because the command opens the dialog and they run while it
    // is open. Checks placed after Open see the state after closing.
    void Open(std::function<void(AmplifierWindow&)> operate) {
        Operate<AmplifierWindow>(std::move(operate));
        Command("CmdSetupAmplifier");
    }
    devlink::McaState& Mca() { return S().main.tSpectrum.tMcaState; }
};

// Checks the values on opening, then how the coarse gain, the fine gain's bounds and the buttons
// hang together.
TEST_F(AmplifierWindowTest, LoadsTheLiveSettings) {
    main_window::InstallSetupViewOpeners();
    PlugKib();
    Open([&](AmplifierWindow& d) {
        EXPECT_EQ(d.windowTitle(), "Amplifier setup");
        EXPECT_EQ(d.ComboCoarseGain->currentText(), "    10");
        EXPECT_EQ(d.TextFineGain->text(), "1.0000");
        EXPECT_EQ(d.LabelFineGain->text(), "Fine Gain [ 0.5 - 1.5 ]:");
        EXPECT_TRUE(d.OptionShapingTime[0]->text().endsWith(QStringLiteral(" µs")));
        EXPECT_TRUE(d.CommandAmplifier->isVisible());
        EXPECT_TRUE(d.CommandAmplifier->isEnabled());
        EXPECT_TRUE(d.CommandPzc->isEnabled());
        // Coarse gain 1000 lowers the limit, and the same text becomes valid again with 500.
        Type(d.TextFineGain, QStringLiteral("1.2"));
        // Entry 8 is gain 1000 with the limit 1.0, so the 1.2 just typed turns invalid without
        // being edited, and the buttons that depend on it are disabled.
        d.ComboCoarseGain->setCurrentIndex(8);
        EXPECT_EQ(d.LabelFineGain->text(), "Fine Gain [ 0.5 - 1.0 ]:");
        EXPECT_FALSE(d.CommandOk->isEnabled());
        EXPECT_TRUE(IsRed(d.TextFineGain));
        EXPECT_FALSE(d.CommandPzc->isEnabled());
        EXPECT_FALSE(d.CommandAmplifier->isEnabled());
        d.ComboCoarseGain->setCurrentIndex(7);
        EXPECT_TRUE(d.CommandOk->isEnabled());
        EXPECT_TRUE(d.CommandAmplifier->isEnabled());
        // The comma is turned into a point, and the value still fails because it is just below
        // 0.5.
        Type(d.TextFineGain, QStringLiteral("0,4999"));
        EXPECT_EQ(d.TextFineGain->text(), "0.4999");
        EXPECT_FALSE(d.CommandOk->isEnabled());
        Click(d.CommandCancel);
    });
}

// Each case lists the exact setting calls in order. All begin with MCA mode and the stabilisation
// off, and end with MCS mode; they differ in whether channel 662 is set again. A new fine gain
// leaves the stabilisation off and says so, while a new shaping time alone restores it.
TEST_F(AmplifierWindowTest, CallSequencesOfEachWayOfClosing) {
    struct Case {
        const char* name;
        std::function<void(AmplifierWindow&)> operate;
        std::vector<std::string> calls;
        bool cleared;
        std::vector<QString> messages;
    };
    const std::vector<Case> cases = {
        {"OK unchanged",
         [](AmplifierWindow& d) { Click(d.CommandOk); },
         {"QORN_SET_MODE_MCA()", "QORN_SET_STABILISATION(0, 640, 690)",
          "QORN_SET_STABILISATION(662, 640, 690)", "QORN_SET_MODE_MCS()"},
         false,
         {}},
        {"fine gain changed, OK",
         [](AmplifierWindow& d) {
             // 1.2 is sent as 12000, ten thousand times the value.
             Type(d.TextFineGain, QStringLiteral("1.2"));
             Click(d.CommandOk);
         },
         {"QORN_SET_MODE_MCA()", "QORN_SET_STABILISATION(0, 640, 690)", "QORN_SET_GAIN(10, 12000)",
          "QORN_SET_MODE_MCS()"},
         true,
         {QStringLiteral("Stabilization switched off.")}},
        {"only the shaping time changed, OK",
         [](AmplifierWindow& d) {
             d.OptionShapingTime[1]->setChecked(true);
             Click(d.CommandOk);
         },
         {"QORN_SET_MODE_MCA()", "QORN_SET_STABILISATION(0, 640, 690)", "QORN_SET_SHAPING_TIME_HIGH()",
          "QORN_SET_STABILISATION(662, 640, 690)", "QORN_SET_MODE_MCS()"},
         true,
         {}},
        {"a sub-window changed the gain, Cancel",
         [](AmplifierWindow& d) {
             Click(d.CommandAmplifier);
             Click(d.CommandCancel);
         },
         {"QORN_SET_MODE_MCA()", "QORN_SET_STABILISATION(0, 640, 690)", "QORN_SET_GAIN(20, 11000)",
          "QORN_SET_GAIN(10, 10000)", "QORN_SET_STABILISATION(662, 640, 690)", "QORN_SET_MODE_MCS()"},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the program of the previous case, so that each case starts from the same freshly
        // plugged analyser.
        window.reset();
        PlugKib();
        // The visual amplifier window, standing in: it leaves another gain in the analyser.
        setup_dialogs::Visual().ShowVisualAmplifierWindow = [](QWidget&) {
            ASSERT_EQ(devlink::QORN_SET_GAIN(20, 11000), 0);
        };
        seams.messages.clear();
        if (!c.messages.empty()) {
            seams.ExpectMessage(c.messages[0]);
        }
        Open(c.operate);
        EXPECT_EQ(Calls(kSettings), c.calls);
        // ClearMemory is not part of kSettings, so it is counted separately; whether it came at
        // all matters here, not how often.
        EXPECT_EQ(Count(Routine::ClearMemory) > 0, c.cleared);
        EXPECT_TRUE(S().core.bMcaOnline);
        // Also catches a message that the case did not foresee.
        EXPECT_EQ(seams.messages.size(), c.messages.size());
    }
}

// Without an analyser the dialog works on the live record alone: OK writes to it, Cancel restores
// it, and the stored spectrum goes only when a setting really changed.
TEST_F(AmplifierWindowTest, OfflineOkWritesTheLiveRecordAndClearsOnlyOnAChange) {
    Use(std::vector<devlink::sim::Profile>{}); // no analyser to find
    Start();
    ASSERT_FALSE(S().core.bMcaOnline);
    // No device fills the record here, so the test sets the model and the settings by hand.
    S().main.tSpectrum.nMcaModel = devlink::model::Kib;
    Mca().nAdcInputMode = 0;
    Mca().nMcsInputType = devlink::mcsinput::Window; // the amplifier command is offered
    Mca().nCoarseGain = 50;
    Mca().nFineGain = 10000;
    Mca().nShapingTimeSelect = 1;
    // A marker count: it shows later whether the spectrum was cleared.
    S().main.tSpectrum.lData[1][100] = 7;
    // The record was changed by hand, so the menu has to be worked out again before the command is
    // checked.
    window->SetToolbarAndMenu();
    ASSERT_TRUE(window->Command(QStringLiteral("CmdSetupAmplifier"))->isEnabled());
    Open([&](AmplifierWindow& d) {
        EXPECT_EQ(d.OptionShapingTime[0]->text(), "low");
        EXPECT_EQ(d.OptionShapingTime[1]->text(), "high");
        EXPECT_FALSE(d.CommandPzc->isEnabled());
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.tSpectrum.lData[1][100], 7u) << "nothing changed, nothing cleared";

    // Two real changes this time, so the marker must disappear, while the shaping time, left
    // alone, keeps its value.
    Open([&](AmplifierWindow& d) {
        d.CheckPur->setChecked(true);
        d.OptionInputPolarity[1]->setChecked(true);
        Click(d.CommandOk);
    });
    EXPECT_EQ(Mca().nPileUpRejection, 1);
    EXPECT_EQ(Mca().nInputPolarity, 1);
    EXPECT_EQ(Mca().nShapingTimeSelect, 1);
    EXPECT_EQ(S().main.tSpectrum.lData[1][100], 0u);
    Open([&](AmplifierWindow& d) {
        // 0.8 would be stored as 8000; finding 10000 afterwards shows that the typed value did not
        // stay.
        Type(d.TextFineGain, QStringLiteral("0.8"));
        Click(d.CommandCancel);
    });
    EXPECT_EQ(Mca().nFineGain, 10000) << "Cancel puts back the opening's values";
}

// Gain 3 has no index in the list. The dialog must still show it and send it back with the new
// fine gain, rather than fall to a listed gain.
TEST_F(AmplifierWindowTest, ACoarseGainOutsideTheListIsKeptAndSentUnchanged) {
    PlugKib();
    ASSERT_EQ(devlink::QORN_SET_GAIN(3, 10000), 0);
    ASSERT_TRUE(core::QueryDeviceStatus(*window));
    ASSERT_EQ(Mca().nCoarseGain, 3) << "the KIB keeps a coarse gain outside the list";
    injector->ClearLog();
    seams.ExpectMessage(QStringLiteral("Stabilization switched off."));
    Open([&](AmplifierWindow& d) {
        EXPECT_EQ(d.ComboCoarseGain->currentText(), "      3");
        Type(d.TextFineGain, QStringLiteral("1.1"));
        Click(d.CommandOk);
    });
    // The fine gain 1.1 becomes 11000 and the coarse gain stays 3.
    EXPECT_EQ(Calls({Routine::SetGain}), std::vector<std::string>{"QORN_SET_GAIN(3, 11000)"});
}

TEST_F(AmplifierWindowTest, AFailureAtAnyCallEndsOffline) {
    // The gain changed and OK: count the calls of a clean run, then fail each in turn. Whatever the program
    // says about the lost link is answered OK.
    core::InstallMessageHandler([](const core::Message&) { return core::Answer::Ok; });
    // One full run from a fresh start, with an optional point of failure. The same steps serve the
    // clean run and the failing ones, so their calls match up to that point.
    const auto run = [&](std::optional<int> failAt) {
        window.reset();
        PlugKib();
        if (failAt) {
            // Set only after PlugKib, so that the preparation itself does not fail and the count
            // begins with the dialog's command.
            injector->FailAfter(*failAt);
        }
        Open([&](AmplifierWindow& d) {
            // An early failure can end the dialog before it is shown, and then there is nothing to
            // operate.
            if (!d.isVisible()) {
                return;
            }
            Type(d.TextFineGain, QStringLiteral("1.3"));
            QTest::mouseClick(d.CommandOk, Qt::LeftButton);
            // The click may already have closed the dialog; waiting is needed only if it is still
            // open.
            if (d.isVisible()) {
                AwaitUnload(d);
            }
        });
        operators.clear(); // a failure before the dialog leaves it unshown
    };
    run(std::nullopt);
    const int calls = int(injector->Log().size());
    // Guards the loop below: with too few calls logged it would pass while testing next to
    // nothing.
    ASSERT_GT(calls, 4);
    // Moves the failure through the sequence, from the first call of the clean run to the last;
    // each must leave the program offline.
    for (int k = 0; k < calls; ++k) {
        SCOPED_TRACE(k);
        run(k);
        EXPECT_FALSE(S().core.bMcaOnline);
    }
}

} // namespace

namespace {

// The same command leads to three outcomes, depending on the input mode, on whether the visual
// window is installed, and on the model.
TEST_F(AmplifierWindowTest, DirectInputOpensTheVisualWindowAndAZefOpensItsOwnDialog) {
    PlugKib();
    ASSERT_EQ(devlink::QORN_SET_MCA_INPUT_DIRECT_POS(), 0);
    ASSERT_TRUE(core::QueryDeviceStatus(*window));
    // Confirms the premise: a non-zero input mode is what sends the command to the visual window
    // instead of the KIB dialog.
    ASSERT_NE(Mca().nAdcInputMode, 0);
    int shown = 0;
    setup_dialogs::Visual().ShowVisualAmplifierWindow = [&](QWidget&) { ++shown; };
    injector->ClearLog();
    Command("CmdSetupAmplifier");
    EXPECT_EQ(shown, 1);
    // The switch to MCA mode and back surrounds the visual window as it does the dialog.
    EXPECT_EQ(Calls({Routine::SetModeMca, Routine::SetModeMcs}),
              (std::vector<std::string>{"QORN_SET_MODE_MCA()", "QORN_SET_MODE_MCS()"}));

    // Without the visual window the command is refused with the warning sound.
    setup_dialogs::Visual().ShowVisualAmplifierWindow = nullptr;
    seams.sounds.clear();
    injector->ClearLog();
    Command("CmdSetupAmplifier");
    EXPECT_EQ(seams.sounds.size(), 1u);
    // The refusal has to come before the mode switch, so the analyser is left untouched.
    EXPECT_TRUE(Calls({Routine::SetModeMca}).empty());

    // A ZEF gets its own amplifier dialog in MCA mode.
    window.reset();
    StartLastUsed(devlink::sim::DefaultProfile());
    seams.sounds.clear();
    injector->ClearLog();
    // The dialog is closed at once; that it opened between the two mode calls, without a warning
    // sound, is all that is tested.
    Operate<amplifier::AmplifierZefWindow>([](amplifier::AmplifierZefWindow& dialog) { dialog.reject(); });
    Command("CmdSetupAmplifier");
    EXPECT_TRUE(seams.sounds.empty());
    EXPECT_EQ(Calls({Routine::SetModeMca, Routine::SetModeMcs}),
              (std::vector<std::string>{"QORN_SET_MODE_MCA()", "QORN_SET_MODE_MCS()"}));
}

} // namespace
