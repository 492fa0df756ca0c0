// The ZEF amplifier dialog through Setup > Amplifier, against simulated analysers behind the fault injector.
#include "amplifier/AmplifierZefWindow.h"
#include "amplifier/AmplifierTools.h"
#include "amplifier/HistogramWindow.h"
#include "amplifier/OscilloscopeWindow.h"
#include "amplifier/PresetForPzcWindow.h"
#include "amplifier/TriggerThrWndw.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

namespace {

using amplifier::AmplifierZefWindow;
using devlink::Routine;

// Tests register what to do in a window with Operate and then issue the menu command, so most
// checks run inside a lambda while the dialog is open. The simulated analyser and the injector's
// call log outlive the dialog, which lets a test compare what was sent with what the record holds
// afterwards.
class AmplifierZefWindowTest : public testing_support::SetupDialogTest {
protected:
    // These hooks are global, and a test may install lambdas that capture its own local counters
    // by reference. They are cleared before the base class tears down, so no later test can call
    // into a finished one.
    void TearDown() override {
        amplifier::Tools() = {};
        setup_dialogs::Visual() = {};
        zef_tools::InstallOscilloscopeViewer(nullptr);
        SetupDialogTest::TearDown();
    }
    // An analyser last used with this program, its stabilisation on, measuring in MCA mode.
    void PlugAnalyser(devlink::sim::Profile profile = devlink::sim::DefaultProfile(),
                      bool stabilised = true) {
        // The lambda prepares the analyser during start-up. An ASSERT in it returns from the
        // lambda only, so a failed preparation is recorded but the test body still runs on.
        StartLastUsed(std::move(profile), [stabilised] {
            if (stabilised) {
                ASSERT_EQ(devlink::QORN_SET_STABILISATION(2, 4, 120), 0);
            }
        });
    }
    // The operation has to be registered before the command that opens the dialog. Tests read the
    // locals their lambda filled as soon as Open returns, so the lambda must close the dialog or
    // wait for it to go.
    void Open(std::function<void(AmplifierZefWindow&)> operate) {
        Operate<AmplifierZefWindow>(std::move(operate));
        Command("CmdSetupAmplifier");
    }
    // The dialog, and from it the DAC offset window, which steps the offset by 8 and keeps it; the command is
    // the caller's.
    void OpenThen(std::function<void(AmplifierZefWindow&)> operate) {
        // Registration follows the order in which the windows appear: the dialog first, then the
        // window that a click inside it opens.
        Operate<AmplifierZefWindow>(std::move(operate));
        Operate<amplifier::HistogramWindow>([](amplifier::HistogramWindow& h) {
            QTest::keyClick(&h, Qt::Key_F5);
            QTest::keyClick(&h, Qt::Key_F11);
        });
    }
    // Handed out by reference, so a test sees the record as it stands now and may also write to
    // it. A value needed for a later comparison has to be copied first.
    core::SpectrumRecord& Live() { return S().main.tSpectrum; }
    // The calls that change the analyser, from the first one on.
    std::vector<std::string> SettingsFrom(size_t first) const {
        // The starting index is a LogSize() taken earlier. Queries are filtered out, so a test can
        // compare the exact sequence of settings without depending on how often the program reads
        // the state.
        std::vector<std::string> out;
        const auto& log = injector->Log();
        for (size_t i = first; i < log.size(); ++i) {
            const std::string text = log[i].Text();
            // With a start position of 0, rfind can match only at the very beginning, which makes
            // it a prefix test. "QORN_CLEAR" without an ending also catches QORN_CLEAR_MEMORY().
            if (text.rfind("QORN_SET_", 0) == 0 || text.rfind("QORN_CLEAR", 0) == 0)
                out.push_back(text);
        }
        return out;
    }
    // Taken just before an action, this is the index of the first call that action will log.
    size_t LogSize() const { return injector->Log().size(); }
};

TEST_F(AmplifierZefWindowTest, LoadsWhatTheAnalyserOffers) {
    PlugAnalyser();
    Open([&](AmplifierZefWindow& d) {
        EXPECT_EQ(d.windowTitle(), "Amplifier setup");
        EXPECT_EQ(d.ComboCoarseGain->currentText().trimmed(), "10");
        EXPECT_TRUE(d.ComboCoarseGain->isEnabled());
        EXPECT_EQ(d.TextFineGain->text(), "1.0000");
        EXPECT_EQ(d.TextShapingTime->text(), "1.0");
        EXPECT_EQ(d.TextFlatTopTime->text(), "0.8");
        EXPECT_EQ(d.LabelMinEventDistance->text(), "Min. event distance\n [0.0 - 500.0 µs]:");
        // The label's text holds a line break. Its height must take at least two line spacings,
        // and its width must stay below that of the same words set on a single line, which fails
        // if the break is lost in the layout.
        const QFontMetrics metrics(d.LabelMinEventDistance->font());
        EXPECT_GE(d.LabelMinEventDistance->sizeHint().height(), 2 * metrics.lineSpacing()) << "two lines";
        EXPECT_LT(d.LabelMinEventDistance->sizeHint().width(),
                  metrics.horizontalAdvance(QStringLiteral("Min. event distance [0.0 - 500.0 µs]:")));
        EXPECT_EQ(d.ComboEvaluationFilter->count(), 3);
        EXPECT_EQ(d.ComboSamplingRate->count(), 2);
        EXPECT_FALSE(d.CommandAmplifier->isVisible()) << "no visual amplifier installed";
        EXPECT_FALSE(d.CommandPzc->isVisible()) << "no pole-zero window installed";
        EXPECT_FALSE(d.CheckPur->isVisible());
        // The pile-up box is hidden in the basic view, so the dialog has to be unfolded before the
        // box can be clicked further down.
        Click(d.CommandAdvanced);
        EXPECT_TRUE(d.CheckPur->isVisible());
        EXPECT_EQ(d.CommandAdvanced->text(), "<< Basic");
        EXPECT_TRUE(d.CommandDacOffset->isEnabled());
        EXPECT_TRUE(d.CommandTriggerThreshold->isEnabled());
        // The boxes check their ranges; an empty fine gain reads 0 and holds OK.
        EXPECT_FALSE(d.TextMinEventDistance->isEnabled()) << "pile-up rejection is off";
        // On the box itself: the check box's row is wider than its caption.
        QTest::mouseClick(d.CheckPur, Qt::LeftButton, {}, QPoint(8, d.CheckPur->height() / 2));
        ASSERT_TRUE(d.TextMinEventDistance->isEnabled());
        // 500.1 and 500.0 lie on either side of the upper limit shown in the label, so the pair
        // pins the limit as inclusive. One bad box blocks the tool buttons as well as OK.
        Type(d.TextMinEventDistance, "500.1");
        EXPECT_TRUE(IsRed(d.TextMinEventDistance));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        EXPECT_FALSE(d.CommandDacOffset->isEnabled());
        Type(d.TextMinEventDistance, "500.0");
        EXPECT_TRUE(d.CommandOk->isEnabled());
        Type(d.TextFlatTopTime, "");
        QTest::keyClick(d.TextFlatTopTime, Qt::Key_Backspace);
        EXPECT_TRUE(d.CommandOk->isEnabled()) << "the flat top has no lower bound";
        Type(d.TextFineGain, "");
        QTest::keyClick(d.TextFineGain, Qt::Key_Backspace);
        EXPECT_TRUE(IsRed(d.TextFineGain));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        // The fine gain is still red at this point: an invalid box holds OK but does not keep the
        // view from folding back.
        Click(d.CommandAdvanced);
        EXPECT_EQ(d.CommandAdvanced->text(), "Advanced >>");
        EXPECT_FALSE(d.CheckPur->isVisible());
        Click(d.CommandCancel);
    });
}

TEST_F(AmplifierZefWindowTest, OkWithNothingChangedClearsNothing) {
    PlugAnalyser();
    Live().tMcaState.lRealTime = 0;
    size_t first = 0;
    Open([&](AmplifierZefWindow& d) {
        // Taken inside the operation, after the dialog has loaded, so that only the calls made by
        // OK are counted.
        first = LogSize();
        Click(d.CommandOk);
    });
    // The Tolv's sampling rate is sent on every OK, but it changed nothing.
    auto settings = SettingsFrom(first);
    // Taking the minimum matters when fewer than three calls were made: resize would otherwise pad
    // the list with empty strings and blur the comparison.
    settings.resize(std::min<size_t>(settings.size(), 3)); // the ROIs written back follow
    // Order counts here, and the stabilisation must go back with the same three arguments that
    // PlugAnalyser gave it.
    EXPECT_EQ(settings,
              (std::vector<std::string>{"QORN_SET_SAMPLING_RATE(0)", "QORN_SET_STABILISATION(2, 4, 120)",
                                        "QORN_SET_MODE_MCS()"}));
    EXPECT_EQ(Count(Routine::ClearMemory), 0);
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(AmplifierZefWindowTest, CoarseGainChangeWithStabilisationLeavesItOff) {
    PlugAnalyser();
    size_t first = 0;
    // The expected message is announced before the dialog opens, because it appears while OK is
    // still being handled.
    seams.ExpectMessage("Stabilization switched off.");
    Open([&](AmplifierZefWindow& d) {
        first = LogSize();
        d.ComboCoarseGain->setCurrentIndex(3);
        Click(d.CommandOk);
    });
    const auto settings = SettingsFrom(first);
    // The second argument is the fine gain in ten-thousandths: the untouched 1.0000 goes out as
    // 10000 beside the new coarse gain of 20, and it must be the first setting sent.
    EXPECT_EQ(settings.front(), "QORN_SET_GAIN(20, 10000)");
    EXPECT_EQ(std::count(settings.begin(), settings.end(), "QORN_CLEAR_MEMORY()"), 1);
    // Only the prefix is compared, so a stabilisation call with different arguments would be
    // caught too.
    EXPECT_EQ(std::count_if(settings.begin(), settings.end(),
                            [](const std::string& s) { return s.rfind("QORN_SET_STABILISATION", 0) == 0; }),
              0);
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].helpContext, 10201);
    EXPECT_EQ(Live().tMcaState.nStabCentroid, 0) << "the analyser's stabilisation stays off";
    EXPECT_EQ(Live().tMcaState.nCoarseGain, 20);
}

TEST_F(AmplifierZefWindowTest, DacToolThenCancelRestoresEverything) {
    PlugAnalyser();
    // Copied by value before the tool runs, since the live record changes with each step of the
    // offset.
    const int16_t offset = Live().tMcaStateZef.nOffsetDac;
    OpenThen([&](AmplifierZefWindow& d) {
        Click(d.CommandAdvanced);
        Click(d.CommandDacOffset);
        // The tool has closed by the time its click returns. The new offset is already in the
        // record, although the dialog itself has not been confirmed.
        EXPECT_TRUE(d.bClear);
        EXPECT_EQ(Live().tMcaStateZef.nOffsetDac, offset + 8);
        Click(d.CommandCancel);
    });
    // Nothing registered above has run yet; this command opens the dialog, and the checks below
    // see the state after Cancel.
    Command("CmdSetupAmplifier");
    EXPECT_EQ(Live().tMcaStateZef.nOffsetDac, offset);
    EXPECT_GE(Count(Routine::ClearMemory), 1) << "the tool made the spectra invalid";
    // The record alone would not show that the analyser was told, so the last offset call sent
    // must carry the old value. The ASSERT protects back() from an empty list.
    const auto calls = Calls({Routine::SetOffsetDac});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "QORN_SET_OFFSET_DAC(" + std::to_string(offset) + ")");
}

TEST_F(AmplifierZefWindowTest, FailureAtEachCallOfOkEndsOfflineWithTheValuesHeldAtLoad) {
    // Each round takes a fresh analyser and lets one more call of OK succeed before the faults
    // begin: k = 0 fails the first call, k = 1 the second. The loop has no fixed end; it stops at
    // the first round in which OK finishes without meeting a fault.
    for (int k = 0;; ++k) {
        PlugAnalyser();
        amplifier::ZefHeld held;
        bool failed = false;
        // Which message appears depends on the call that failed, so none is prescribed.
        seams.AllowAnyMessage();
        Open([&](AmplifierZefWindow& d) {
            // Read once the dialog has loaded and before any edit, because these are the values
            // that a failed OK must bring back.
            held = amplifier::HeldOf(Live());
            // Four edits give OK several separate settings to send, so the failing call lands at
            // different stages of a half-done change.
            d.ComboCoarseGain->setCurrentIndex(4);
            Type(d.TextShapingTime, "2.0");
            d.ComboInputPolarity->setCurrentIndex(1);
            Type(d.TextFlatTopTime, "1.2");
            // The log also holds the calls made while loading. Starting the search here keeps it
            // to the calls made by OK.
            const size_t before = LogSize();
            injector->FailAfter(k);
            Click(d.CommandOk);
            failed = std::any_of(injector->Log().begin() + long(before), injector->Log().end(),
                                 [](const auto& e) { return e.injected; });
            // After a failure the dialog may still be on screen when the click returns, and the
            // operation must not end before it has closed.
            if (d.isVisible())
                AwaitUnload(d);
        });
        // Faults are lifted before anything else talks to the analyser, otherwise they would spill
        // into the next round's start.
        injector->Heal();
        if (!failed) {
            // Reaching this with k = 6 means that rounds 0 to 5 each hit a fault, so OK made at
            // least six calls.
            EXPECT_GT(k, 5) << "OK sends several settings";
            break;
        }
        EXPECT_FALSE(S().core.bMcaOnline) << k;
        auto now = amplifier::HeldOf(Live());
        EXPECT_EQ(now.coarseGain, held.coarseGain) << k;
        EXPECT_EQ(now.shapingHigh, held.shapingHigh) << k;
        EXPECT_EQ(now.inputPolarity, held.inputPolarity) << k;
        EXPECT_EQ(now.flatTop, held.flatTop) << k;
        EXPECT_EQ(now.trigger, held.trigger) << k;
        // The main window is dropped so that the next round starts the program anew, online and
        // with unchanged values.
        window.reset();
    }
}

TEST_F(AmplifierZefWindowTest, FailureAtEachCallOfCancelEndsOfflineWithTheValuesHeldAtLoad) {
    for (int k = 0;; ++k) {
        PlugAnalyser();
        amplifier::ZefHeld held;
        bool failed = false;
        seams.AllowAnyMessage();
        OpenThen([&](AmplifierZefWindow& d) {
            held = amplifier::HeldOf(Live());
            // The gain is edited before the tool opens and the tool then moves the offset. Both
            // are compared with the held values after Cancel.
            d.ComboCoarseGain->setCurrentIndex(4);
            Click(d.CommandAdvanced);
            Click(d.CommandDacOffset);
            const size_t before = LogSize();
            // Armed only after the DAC window has closed, so the faults hit Cancel and not the
            // tool.
            injector->FailAfter(k);
            Click(d.CommandCancel);
            failed = std::any_of(injector->Log().begin() + long(before), injector->Log().end(),
                                 [](const auto& e) { return e.injected; });
        });
        Command("CmdSetupAmplifier");
        injector->Heal();
        if (!failed) {
            // Rounds 0 to 2 must have failed to get here, so Cancel made at least three calls.
            EXPECT_GT(k, 2) << "Cancel sends several settings back";
            break;
        }
        EXPECT_FALSE(S().core.bMcaOnline) << k;
        const auto now = amplifier::HeldOf(Live());
        EXPECT_EQ(now.coarseGain, held.coarseGain) << k;
        EXPECT_EQ(now.offsetDac, held.offsetDac) << k;
        window.reset();
    }
}

TEST_F(AmplifierZefWindowTest, TriggerThresholdsReachTheAnalyserWithOk) {
    PlugAnalyser(devlink::sim::DefaultProfile(), false);
    Operate<AmplifierZefWindow>([&](AmplifierZefWindow& d) {
        Click(d.CommandAdvanced);
        // The click returns after the threshold window has closed, so the lines below read what
        // that window handed back. Nothing is sent to the analyser until OK.
        Click(d.CommandTriggerThreshold);
        // This is the 16383 typed in the other window times 16384: 16383 * 16384 = 268419072.
        EXPECT_EQ(d.tTempTrigger.fixedThreshold, 268419072);
        EXPECT_EQ(d.tTempTrigger.coefficient, 112) << "the fixed mode keeps the coefficient";
        Click(d.CommandOk);
    });
    Operate<amplifier::TriggerThrWndw>([&](amplifier::TriggerThrWndw& t) {
        // The text is the coefficient divided by 16: 112 / 16 = 7.00.
        EXPECT_EQ(t.TextLevelShaping->text(), "7.00");
        EXPECT_TRUE(t.OptionShaping[0]->isChecked());
        EXPECT_FALSE(t.FrameDirect->isEnabled());
        Type(t.TextLevelShaping, "7.2");
        // Moving the focus away makes the box settle on a value that can be stored. 7.2 * 16 =
        // 115.2 becomes 115, and 115 / 16 = 7.1875 is shown as 7.19.
        t.CommandHelp->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(t.TextLevelShaping->text(), "7.19");
        // An out-of-range level blocks OK and also the change of mode, which is why a valid 12 is
        // typed before the second option is clicked.
        Type(t.TextLevelShaping, "101");
        EXPECT_FALSE(t.CommandOk->isEnabled());
        EXPECT_FALSE(t.OptionShaping[1]->isEnabled());
        Type(t.TextLevelShaping, "12");
        QTest::mouseClick(t.OptionShaping[1], Qt::LeftButton, {},
                          QPoint(8, t.OptionShaping[1]->height() / 2));
        Type(t.TextThresholdShaping, "16383");
        Click(t.CommandOk);
    });
    Command("CmdSetupAmplifier");
    EXPECT_EQ(Live().tMcaStateZef.lFixedTriggerThreshold, 268419072);
    // The list must hold exactly one call, so a threshold sent early by the tool would fail here.
    EXPECT_EQ(Calls({Routine::SetTriggerParam}),
              (std::vector<std::string>{"QORN_SET_TRIGGER_PARAM(2, 268419072)"}));
}

TEST_F(AmplifierZefWindowTest, ToolButtonsFollowTheirOpeners) {
    int visual = 0, pzc = 0;
    // Hooks go in before the dialog opens; without them both buttons stay hidden, as the loading
    // test shows.
    setup_dialogs::Visual().ShowVisualAmplifierWindow = [&](QWidget&) { ++visual; };
    amplifier::Tools().ShowPzcWindow = [&](QWidget&, bool* clear) {
        ++pzc;
        EXPECT_NE(clear, nullptr);
    };
    PlugAnalyser(devlink::sim::DefaultProfile(), false);
    Open([&](AmplifierZefWindow& d) {
        ASSERT_TRUE(d.CommandAmplifier->isVisible());
        ASSERT_TRUE(d.CommandPzc->isVisible());
        const size_t first = LogSize();
        Click(d.CommandAmplifier);
        Click(d.CommandPzc);
        EXPECT_EQ(visual, 1);
        EXPECT_EQ(pzc, 1);
        // Neither hook writes through the pointer it may be given, so it is the dialog itself that
        // marks the spectra for clearing.
        EXPECT_TRUE(d.bClear);
        // The pole-zero tool is sent the sampling rate, the visual amplifier is not.
        EXPECT_EQ(SettingsFrom(first), (std::vector<std::string>{"QORN_SET_SAMPLING_RATE(0)"}));
        Click(d.CommandCancel);
    });
}

TEST_F(AmplifierZefWindowTest, TheOscilloscopeShowsTheSignalAndItsEndRefreshesTheDialogOrLosesTheAnalyser) {
    zef_tools::InstallOscilloscopeViewer(&amplifier::ShowOscilloscope);
    PlugAnalyser(devlink::sim::DefaultProfile(), false);
    Open([&](AmplifierZefWindow& d) {
        ASSERT_TRUE(d.CommandOscilloscope->isVisible());
        const size_t first = LogSize();
        // Registered from inside the dialog's own operation, and before the click, because the
        // click does not return until the oscilloscope has closed.
        Operate<amplifier::OscilloscopeWindow>([&](amplifier::OscilloscopeWindow& o) {
            EXPECT_EQ(o.windowTitle(), "Oscilloscope");
            EXPECT_EQ(o.parentWidget(), &d);
            EXPECT_EQ(o.Samples().size(), size_t(zef_tools::kTraceSamples));
            EXPECT_TRUE(o.TimerSweep->isActive());
            // A gain set in the tool: the dialog shows it afterwards.
            ASSERT_EQ(devlink::QORN_SET_GAIN(20, 12000), 0);
            // Closing the tool by reject does not undo the gain: the dialog has to read the
            // analyser again and show 20 and 1.2000.
            o.reject();
        });
        Click(d.CommandOscilloscope);
        EXPECT_TRUE(d.bClear);
        EXPECT_EQ(SettingsFrom(first),
                  (std::vector<std::string>{"QORN_SET_SAMPLING_RATE(0)", "QORN_SET_GAIN(20, 12000)"}));
        EXPECT_EQ(d.ComboCoarseGain->currentText().trimmed(), "20");
        EXPECT_EQ(d.TextFineGain->text(), "1.2000");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(S().core.bMcaOnline);
        // The analyser lost at the first sweep: the tool ends at once, the dialog goes offline and closes.
        injector->FailAlways(Routine::OscilloscopeTrace);
        // No operation is registered for this second click, since the window does not stay open to
        // be driven.
        Click(d.CommandOscilloscope);
        EXPECT_FALSE(S().core.bMcaOnline);
        AwaitUnload(d);
    });
}

TEST(PresetForPzcWindowTest, TakesTheAreaAsANumber) {
    testing_support::SeamRecorder seams;
    // The dialog is given this variable, shows its value, and writes the accepted number back into
    // it on OK.
    uint32_t area = 50000;
    amplifier::PresetForPzcWindow dialog(nullptr, area);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Preset value");
    EXPECT_EQ(dialog.TextPresetValue->text(), "50000");
    EXPECT_TRUE(dialog.CommandOk->isEnabled());
    // 49999 is one below the accepted 50000, and 4294967296 is one more than 32 bits can hold. The
    // ten characters of 0000000100 are as long as the largest number but are worth only 100, so
    // the value decides and not the length. The valid entry comes last because OK is clicked with
    // it.
    for (const auto& [text, ok] : std::vector<std::pair<QString, bool>>{
             {"49999", false}, {"4294967296", false}, {"0000000100", false}, {"4294967295", true}}) {
        testing_support::TypeInto(*dialog.TextPresetValue, text);
        EXPECT_EQ(dialog.CommandOk->isEnabled(), ok) << text.toStdString();
    }
    QTest::mouseClick(dialog.CommandOk, Qt::LeftButton);
    EXPECT_EQ(area, 4294967295u);
}

} // namespace
