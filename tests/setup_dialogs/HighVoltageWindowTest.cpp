// The high-voltage dialog reached through the Setup menu and the measurement start, against a simulated
// analyser on a clock that the dialog's own waits move.
#include "setup_dialogs/HighVoltageWindow.h"
#include "core/ProgramState.h"
#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

namespace {

using devlink::Routine;
using setup_dialogs::HighVoltageWindow;

// Time moves only when someone waits; the dialog's waits (those that let window messages run) call onPause
// first, so that a test can act at a moment of the ramp or the countdown.
class ScriptedClock final : public platform::Clock {
public:
    // Takes the starting time from the caller, so the script can continue from a clock already in
    // use instead of jumping back.
    explicit ScriptedClock(int64_t now) : now_(now) {}
    [[nodiscard]] int64_t NowMs() const override { return now_; }
    // The time is added before the hook runs, so a test acting in onPause already sees the end of
    // the wait. A negative wait counts as zero, which keeps the clock from running backwards.
    // Waits that do not process events return early and never reach the hook.
    void Sleep(int64_t ms, bool processEvents) override {
        now_ += std::max<int64_t>(ms, 0);
        if (!processEvents)
            return;
        if (onPause)
            onPause();
        QCoreApplication::processEvents();
    }
    // Moves the time without calling the hook or processing events, for set-up work before a
    // dialog exists.
    void Advance(int64_t ms) { now_ += ms; }
    // May stay empty; Sleep tests it before the call.
    std::function<void()> onPause;

private:
    int64_t now_;
};

// Runs the high-voltage dialog on a scripted clock, so ramps and countdowns that last up to a
// minute pass without real waiting. A test calls RecordAttention inside the dialog function and
// sets duringPause to act at a chosen text; both run from the dialog's own waits while the click
// on OK has not yet returned.
class HighVoltageWindowTest : public testing_support::SetupDialogTest {
protected:
    // An analyser last used with this program, its high voltage at `volts`, and `lastVolts` remembered as the
    // last non-zero voltage in user word 9.
    void PlugZef(int16_t volts, int16_t lastVolts = 750,
                 devlink::sim::Profile profile = devlink::sim::DefaultProfile()) {
        Plug(std::move(profile), [&] {
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(volts, 0), 0);
            // Word 9 packs two numbers, here inhibit mode 0 and the remembered voltage.
            ASSERT_EQ(devlink::QORN_SET_USER_DATA(9, qornfncs::IntegersToUserData(0, lastVolts)), 0);
            // Two minutes let the simulated supply settle before the program starts. At 60 V/s
            // even 750 V needs just 12.5 s.
            script.Advance(120000);
        });
    }
    // Runs the dialog from the Setup menu on the scripted clock.
    void OpenFromMenu(std::function<void(HighVoltageWindow&)> operate) {
        Operate<HighVoltageWindow>(std::move(operate));
        Command("CmdSetupHighVoltage");
    }
    // Every text LabelAttention shows while OK runs, once per change.
    void RecordAttention(HighVoltageWindow& d) {
        // The text is recorded before duringPause acts, so a click made there cannot hide the text
        // that triggered it. Equal texts in a row are stored once, because the dialog waits
        // several times while one text stands.
        script.onPause = [&d, this] {
            const QString text = d.LabelAttention->text();
            if (attention.isEmpty() || attention.last() != text)
                attention << text;
            if (duringPause)
                duringPause(d);
        };
    }

    // Starts at the fixture's own time. It must be declared before scriptInstalled: members are
    // destroyed in reverse order, so the script is uninstalled while it still exists.
    ScriptedClock script{clock.NowMs()};
    platform::ScopedClock scriptInstalled{script};
    QStringList attention;
    std::function<void(HighVoltageWindow&)> duringPause;
};

// The voltages of the ramp texts, which must rise to `volts`; anything else ends the ramp.
std::vector<int> RampVolts(const QStringList& texts, qsizetype* end) {
    // Matches the positive ramp text alone: "HV = + 500 V" gives 500, while "HV off" and the
    // countdown texts do not match.
    static const QRegularExpression ramp(QStringLiteral("^HV = \\+ (\\d+) V$"));
    std::vector<int> volts;
    qsizetype i = 0;
    // For "HV off", "HV = + 60 V", "HV = + 120 V", "Waiting 30 seconds..." the result is 60 and
    // 120, and end is 3, the index of the first countdown text. "HV off" is skipped just at the
    // beginning; after a voltage it ends the ramp like other text. If everything belongs to the
    // ramp, end is the size of the list.
    for (; i < texts.size(); ++i) {
        if (texts[i] == QLatin1String("HV off") && volts.empty())
            continue;
        const auto match = ramp.match(texts[i]);
        if (!match.hasMatch())
            break;
        volts.push_back(match.captured(1).toInt());
    }
    *end = i;
    return volts;
}

TEST_F(HighVoltageWindowTest, RaisingTheVoltageFollowsTheRampThenCountsDownUntilContinue) {
    // The voltage is off but word 9 remembers 750 V, so the dialog has a proposal that differs
    // from the present state and OK starts a real ramp.
    PlugZef(0);
    Start();
    ASSERT_TRUE(S().core.bMcaOnline);
    int64_t okAt = 0;
    OpenFromMenu([&](HighVoltageWindow& d) {
        EXPECT_EQ(d.windowTitle(), "High voltage setup");
        EXPECT_EQ(d.Label[0]->text(), "High voltage [ 0 - 2000 V]:") << "the power module's maximum";
        EXPECT_EQ(d.TextHighVoltage->text(), "750") << "the last non-zero voltage, from word 9";
        EXPECT_EQ(d.LabelPlusMinius->text(), "+");
        EXPECT_EQ(d.LabelPolarity->text(), "positive");
        EXPECT_EQ(d.ComboInhibitMode->currentText(), "unused");
        EXPECT_FALSE(d.ComboInhibitMode->isEnabled()) << "a power module has no inhibit input";
        EXPECT_TRUE(d.TimerAttention->isActive());
        EXPECT_EQ(d.LabelAttention->text(), "Attention! OK effects the high voltage!");
        EXPECT_TRUE(d.CommandOk->isEnabled());
        RecordAttention(d);
        // Called at each wait of the dialog, this checks the two phases by their text: while
        // ramping nothing can be pressed or closed, and during the countdown OK has become
        // "Continue".
        duringPause = [&](HighVoltageWindow& w) {
            if (w.LabelAttention->text().startsWith(QLatin1String("HV"))) {
                EXPECT_FALSE(w.CommandOk->isEnabled()) << "sending and ramping";
                EXPECT_FALSE(w.CommandCancel->isEnabled());
                EXPECT_TRUE(w.TextHighVoltage->isReadOnly());
                // Escape and the window's close button are separate ways out, and both must be
                // refused while the high voltage is changing.
                QTest::keyClick(&w, Qt::Key_Escape);
                w.close();
                EXPECT_TRUE(w.isVisible()) << "no closing while Cancel is disabled";
            }
            if (w.LabelAttention->text().startsWith(QLatin1String("Waiting"))) {
                EXPECT_EQ(w.CommandOk->text(), "Continue");
                EXPECT_TRUE(w.CommandOk->isEnabled());
                EXPECT_FALSE(w.CommandCancel->isEnabled());
            }
            // Ends the countdown after five of its thirty seconds. The 25 has been recorded by
            // then, so it is the last text in the list.
            if (w.LabelAttention->text() ==
                QLatin1String("Waiting 25 seconds until the input signal is stable."))
                QTest::mouseClick(w.CommandOk, Qt::LeftButton);
        };
        // Taken right before the click, since the click returns when ramp and countdown are over.
        okAt = script.NowMs();
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    qsizetype end = 0;
    const std::vector<int> volts = RampVolts(attention, &end);
    // Fewer than three voltages would mean that the ramp was not followed; the message then shows
    // the recorded texts.
    ASSERT_GE(volts.size(), 3u) << attention.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(std::is_sorted(volts.begin(), volts.end()));
    // The ramp counts as finished a little before the target, so the last text need not say 750.
    EXPECT_GE(volts.back(), 740);
    // What follows the ramp must be the countdown alone, with no second skipped and nothing after
    // the click.
    const QStringList countdown = attention.mid(end);
    EXPECT_EQ(countdown, (QStringList{"Waiting 30 seconds until the input signal is stable.",
                                      "Waiting 29 seconds until the input signal is stable.",
                                      "Waiting 28 seconds until the input signal is stable.",
                                      "Waiting 27 seconds until the input signal is stable.",
                                      "Waiting 26 seconds until the input signal is stable.",
                                      "Waiting 25 seconds until the input signal is stable."}));
    // 750 V at 60 V/s, then 5 s of the countdown.
    EXPECT_NEAR(double(script.NowMs() - okAt), 12500 + 5000, 1000);
    // Inhibit mode 0 with 750 V. The same pair goes to word 5 and, because the voltage is not
    // zero, to word 9 as the last non-zero value.
    const int32_t pair = qornfncs::IntegersToUserData(0, 750);
    const std::vector<std::string> sets = Calls({Routine::SetHighVoltages, Routine::SetUserData});
    EXPECT_EQ(sets, (std::vector<std::string>{"QORN_SET_HIGH_VOLTAGES(750, 0)",
                                              "QORN_SET_USER_DATA(5, " + std::to_string(pair) + ")",
                                              "QORN_SET_USER_DATA(9, " + std::to_string(pair) + ")"}));
    EXPECT_EQ(Count(Routine::ClearMemory), 1) << "the spectra were cleared";
    EXPECT_TRUE(S().main.bReportHvShutdown);
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(window->TimerComm->isActive()) << "poll on again";
    EXPECT_EQ(S().main.tSpectrum.tMcaPower.lHighVoltage, 750) << "the follow-up's status query";
    // Just the first digit is compared, since the ramp may end at any reading from 740 V.
    EXPECT_TRUE(window->StatusbarPanel[1]->text().startsWith(QLatin1String("HV = + 7")))
        << "updated by the ramp";
}

TEST_F(HighVoltageWindowTest, APowerFailOrTheInhibitSignalDuringTheRampReturnsToEditing) {
    struct Case {
        const char* name;
        bool kib;
        QString message;
        int helpContext;
    };
    const Case cases[] = {
        {"power fail", false, "MCA power fail! Charge battery.\r\rHV is turned off.", 10303},
        {"inhibit", true, "HV inhibit! Check detector.\r\rHV is turned off.", 10304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        // The inhibit case needs the KIB profile, because the default analyser's power module has
        // no inhibit input.
        devlink::sim::Profile profile = c.kib ? devlink::sim::KibProfile() : devlink::sim::DefaultProfile();
        profile.initialAppTag = QStringLiteral("VLTR");
        PlugZef(0, 750, profile);
        Start();
        ASSERT_TRUE(S().core.bMcaOnline);
        seams.ExpectMessage(c.message);
        // The counter is not reset between the cases, so each compares with its own starting
        // value.
        const int soundsBefore = seams.WarningSounds();
        // Keeps the fault from being raised again at later waits of the same ramp.
        bool struck = false;
        OpenFromMenu([&](HighVoltageWindow& d) {
            if (c.kib) {
                EXPECT_EQ(d.Label[0]->text(), "High voltage [ 0 - 5000 V]:");
                // An inhibit mode has to be chosen for this case; with "unused" selected the
                // signal would have no mode to act under.
                d.ComboInhibitMode->setCurrentIndex(1); // Canberra HPGe
            }
            RecordAttention(d);
            duringPause = [&](HighVoltageWindow& w) {
                // Waits for a text with a voltage in it, so the fault strikes during the ramp and
                // not before it has begun.
                if (!struck && w.LabelAttention->text().startsWith(QLatin1String("HV = +"))) {
                    struck = true;
                    if (c.kib)
                        Analyser().SetInhibitSignal(true);
                    else
                        Analyser().SetPowerFail(true);
                }
            };
            Click(d.CommandOk);
            // Without this check the test could go on although the ramp had finished undisturbed.
            ASSERT_TRUE(struck);
            EXPECT_TRUE(d.isVisible()) << "back to editing";
            // Editing means everything is back as before OK: state 0, both buttons enabled, the
            // voltage writable and the red warning blinking again.
            EXPECT_EQ(d.OkState(), 0);
            EXPECT_TRUE(d.CommandOk->isEnabled());
            EXPECT_TRUE(d.CommandCancel->isEnabled());
            EXPECT_FALSE(d.TextHighVoltage->isReadOnly());
            EXPECT_EQ(d.LabelAttention->text(), "Attention! OK effects the high voltage!");
            EXPECT_EQ(d.LabelAttention->palette().color(QPalette::WindowText), QColor(Qt::red));
            EXPECT_TRUE(d.TimerAttention->isActive());
            // The live record already says 0 V although the analyser stays online; a fault of the
            // supply is not treated as a lost connection.
            EXPECT_EQ(S().main.tSpectrum.tMcaPower.lHighVoltage, 0);
            EXPECT_EQ(window->StatusbarPanel[1]->text(), "HV off") << "shown before the message";
            EXPECT_FALSE(S().main.bReportHvShutdown) << "the poll does not report it again";
            Click(d.CommandCancel);
        });
        EXPECT_EQ(seams.WarningSounds(), soundsBefore + 1);
        ASSERT_FALSE(seams.messages.empty());
        EXPECT_EQ(seams.messages.back().helpContext, c.helpContext);
        EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
        EXPECT_TRUE(S().core.bMcaOnline);
        // Takes the fault away again, so that it does not outlast its case.
        if (c.kib)
            Analyser().SetInhibitSignal(false);
        else
            Analyser().SetPowerFail(false);
    }
}

TEST_F(HighVoltageWindowTest, ASupplyThatStallsEndsOfflineWhenTheWaitIsOver) {
    PlugZef(0);
    Start();
    // The supply climbs to 500 V and stays there, so the 750 V asked for are never reached and the
    // time limit alone can end the ramp.
    Analyser().SetSupplyStall(int16_t(500));
    int64_t okAt = 0;
    OpenFromMenu([&](HighVoltageWindow& d) {
        RecordAttention(d);
        okAt = script.NowMs();
        Click(d.CommandOk);
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_TRUE(d.CommandCancel->isEnabled()) << "closing is allowed again";
        // The click has returned but the dialog may still be open, so its closing is awaited
        // before the function ends.
        AwaitUnload(d);
    });
    // From 0 to 750 V: 750 x 40 ms + 30 s, and at least 60 s.
    EXPECT_GE(script.NowMs() - okAt, 60000);
    // The limit is 30 s + 30 s = 60 s here, equal to the minimum. One second is left for the step
    // of the last wait.
    EXPECT_LT(script.NowMs() - okAt, 61000);
    // The last reading was shown, so the ramp did run up to the point where the supply stalled.
    EXPECT_TRUE(attention.contains(QStringLiteral("HV = + 500 V")));
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1) << "the main window's offline handling";
    EXPECT_EQ(window->StatusbarPanel[0]->text(), "No MCA connected");
}

TEST_F(HighVoltageWindowTest, EachWayThroughOkMakesItsCalls) {
    // Switching off writes this pair to word 5; word 9 is left alone and still holds the last
    // non-zero voltage.
    const int32_t zeroPair = qornfncs::IntegersToUserData(0, 0);
    struct Case {
        const char* name;
        bool offline;
        QString volts;
        bool cancel;
        std::vector<std::string> calls; // those of OK (or of closing), after the load
    };
    // The lists hold the fixed calls before a ramp. An unchanged voltage costs one status query
    // and clears nothing. Switching off clears the memory and the time before the new voltage is
    // sent, then writes word 5.
    const Case cases[] = {
        {"unchanged online", false, "750", false, {"QORN_QUERY_STATE()"}},
        {"cancel", false, "100", true, {}},
        {"offline", true, "600", false, {}},
        {"switched off",
         false,
         "0",
         false,
         {"QORN_QUERY_STATE()", "QORN_QUERY_USER_DATA(0)", "QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()",
          "QORN_SET_HIGH_VOLTAGES(0, 0)", "QORN_SET_USER_DATA(5, " + std::to_string(zeroPair) + ")"}},
    };
    std::vector<std::string> dialogCalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugZef(750);
        Start();
        if (c.offline)
            window->QORNOffline();
        // A marker in one channel of the spectrum, which stays 77 if the case does not clear it.
        S().main.tSpectrum.lData[core::row::Mca][7] = 77;
        OpenFromMenu([&](HighVoltageWindow& d) {
            EXPECT_EQ(d.TextHighVoltage->text(), "750");
            // Offline the range is the general 5000 V; online it is limited to the 2000 V of the
            // connected power module.
            EXPECT_EQ(d.Label[0]->text(),
                      c.offline ? "High voltage [ 0 - 5000 V]:" : "High voltage [ 0 - 2000 V]:");
            injector->ClearLog();
            Type(d.TextHighVoltage, c.volts);
            Click(c.cancel ? d.CommandCancel : d.CommandOk);
            EXPECT_FALSE(d.isVisible());
            // Copied before the follow-up of the command can add its own query to the log.
            dialogCalls = Calls();
            injector->ClearLog();
        });
        // The command's follow-up online: a status query.
        EXPECT_EQ(Count(Routine::QueryState), c.offline ? 0 : 1);
        std::vector<std::string> calls = dialogCalls;
        // The ramp down queries until the voltage is within 10 V of 0.
        std::vector<std::string> ramp(calls.begin() + std::min(calls.size(), c.calls.size()), calls.end());
        // The log is split at the length of the expected list: for "switched off" the first six
        // calls are compared exactly, and the rest must be queries. Both positions are clamped
        // with min, so a log that is too short gives a failed comparison and not an access beyond
        // its end.
        calls.resize(std::min(calls.size(), c.calls.size()));
        EXPECT_EQ(calls, c.calls);
        if (c.volts == QLatin1String("0")) {
            EXPECT_FALSE(ramp.empty());
            for (const std::string& call : ramp)
                EXPECT_TRUE(call == "QORN_QUERY_STATE()" || call == "QORN_QUERY_POWER()") << call;
            // The ramp down ends within 10 V of zero, so the record need not hold exactly 0.
            EXPECT_LE(S().main.tSpectrum.tMcaPower.lHighVoltage, 10);
            EXPECT_EQ(Analyser().UserWord(9), qornfncs::IntegersToUserData(0, 750)) << "word 9 keeps 750 V";
        } else {
            EXPECT_TRUE(ramp.empty());
        }
        // Offline a new voltage clears the spectra too, although no call is made.
        const bool cleared = c.offline || c.volts == QLatin1String("0");
        EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mca][7], cleared ? 0u : 77u);
        if (c.offline) {
            // Without a device the typed voltage goes straight into the live record.
            EXPECT_EQ(S().main.tSpectrum.tMcaState.nHighVoltage, 600);
            EXPECT_EQ(S().main.tSpectrum.tMcaState.nHvInhibitMode, 0);
        }
    }
}

TEST_F(HighVoltageWindowTest, AFailedCallAtAnyStepOfOkEndsOffline) {
    // OK from 0 to 750 V makes 7 calls before the ramp's first query pair.
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        window.reset();
        PlugZef(0);
        Start();
        OpenFromMenu([&](HighVoltageWindow& d) {
            injector->FailAfter(k);
            Click(d.CommandOk);
            EXPECT_FALSE(S().core.bMcaOnline);
            // Going offline does not close the dialog within the click, so the test waits for it.
            AwaitUnload(d);
        });
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_EQ(inOutWindows, 1) << "the main window went offline once";
        EXPECT_EQ(window->StatusbarPanel[0]->text(), "No MCA connected");
        EXPECT_FALSE(window->TimerComm->isActive());
        // Calls must succeed again before the next pass plugs its analyser.
        injector->Heal();
    }
}

TEST_F(HighVoltageWindowTest, TheProposalComesFromASetupFileOrFromTheLiveRecord) {
    PlugZef(0);
    Start();
    auto& files = S().spectrumFile;
    // A pending setup file takes precedence: its 1200 V replace the 750 V remembered in word 9.
    files.bHvSetupFilePending = true;
    files.sHvSetupFileVoltage = QStringLiteral("- 1200");
    files.sHvSetupFileInhibitMode = QStringLiteral("EG&G Ortec HPGe");
    OpenFromMenu([&](HighVoltageWindow& d) {
        // The sign is left out of the edit box, while the label beside it repeats the file's text
        // unchanged.
        EXPECT_EQ(d.TextHighVoltage->text(), "1200");
        EXPECT_EQ(d.ComboInhibitMode->currentText(), "EG&G Ortec HPGe");
        EXPECT_TRUE(d.ComboInhibitMode->isEnabled());
        EXPECT_EQ(d.LabelHVSetupFile[0]->text(), "- 1200");
        EXPECT_EQ(d.LabelHVSetupFile[1]->text(), "EG&G Ortec HPGe");
        Click(d.CommandCancel);
    });
    EXPECT_TRUE(files.bHvSetupFilePending) << "only a successful OK online ends it";

    // Offline: the live record, an Ortec code shown as its item, a value above 5000 refused.
    window->QORNOffline();
    files.bHvSetupFilePending = false;
    S().main.tSpectrum.tMcaState.nHighVoltage = 1500;
    // The Ortec mode is stored as -1 but sits at position 3 of the list, so code and index must be
    // translated. Position 2 is stored as 2, as the end of this test shows.
    S().main.tSpectrum.tMcaState.nHvInhibitMode = -1;
    S().main.tSpectrum.tMcaState.nHvPolarity = 1;
    OpenFromMenu([&](HighVoltageWindow& d) {
        EXPECT_EQ(d.TextHighVoltage->text(), "1500");
        EXPECT_EQ(d.ComboInhibitMode->currentIndex(), 3);
        EXPECT_EQ(d.LabelPlusMinius->text(), "-");
        EXPECT_EQ(d.LabelPolarity->text(), "negative");
        EXPECT_FALSE(d.TimerAttention->isActive()) << "offline nothing blinks";
        // One volt above the offline maximum of 5000 turns the text red and blocks OK; 4000 then
        // releases it.
        Type(d.TextHighVoltage, QStringLiteral("5001"));
        EXPECT_EQ(d.TextHighVoltage->palette().color(QPalette::Text), QColor(Qt::red));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        Type(d.TextHighVoltage, QStringLiteral("4000"));
        d.ComboInhibitMode->setCurrentIndex(2);
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nHighVoltage, 4000);
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nHvInhibitMode, 2);
}

// A fresh or reset KIB has never had word 9 written: it holds no voltage and no inhibit mode, so the dialog
// proposes 0 V and "unused", never the Ortec convention that unpacking a zero word would give.
TEST_F(HighVoltageWindowTest, AnUnwrittenWord9ProposesNoVoltageAndNoInhibitMode) {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    kib.initialAppTag = QStringLiteral("VLTR");
    Plug(std::move(kib), [&] {
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(0, 0), 0);
        // A raw zero, not a packed pair as in PlugZef, because an unwritten word holds no pair at
        // all.
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(9, 0), 0);
        script.Advance(120000);
    });
    Start();
    ASSERT_TRUE(S().core.bMcaOnline);
    OpenFromMenu([&](HighVoltageWindow& d) {
        EXPECT_EQ(d.TextHighVoltage->text(), "0");
        EXPECT_EQ(d.ComboInhibitMode->currentText(), "unused");
        // The list stays usable: "unused" is a proposal here, not a sign of a missing inhibit
        // input.
        EXPECT_TRUE(d.ComboInhibitMode->isEnabled());
        injector->ClearLog();
        Click(d.CommandOk);
    });
    // 0 V proposed and 0 V present are equal, so OK sends no voltage.
    EXPECT_EQ(Calls({Routine::SetHighVoltages}), std::vector<std::string>{}) << "nothing to change";
}

// The warning blinks in its place: the dialog keeps its size and its buttons their place.
TEST_F(HighVoltageWindowTest, TheBlinkingWarningKeepsTheDialogsSize) {
    PlugZef(750);
    Start();
    OpenFromMenu([&](HighVoltageWindow& d) {
        // Qt posts layout changes for later. Delivering them at once makes a change of size
        // visible to the comparison that follows.
        const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
        settle();
        const QSize size = d.size();
        const QRect ok = d.CommandOk->geometry();
        // Three ticks cover the warning shown, hidden and shown again.
        for (int tick = 0; tick < 3; ++tick) {
            // Invoking the signal by name fires the timer without waiting for real time.
            QMetaObject::invokeMethod(d.TimerAttention, "timeout");
            settle();
            EXPECT_EQ(d.size(), size) << "tick " << tick;
            EXPECT_EQ(d.CommandOk->geometry(), ok) << "tick " << tick;
        }
        Click(d.CommandCancel);
    });
}

TEST_F(HighVoltageWindowTest, ADetectorOfTheOtherPolarityHoldsOkUntilTheValueIsEdited) {
    devlink::sim::Profile profile = devlink::sim::DefaultProfile();
    // The voltage is already on at 750 V, so the conflict comes from the detector's polarity and
    // not from the value in the box.
    profile.detectorOppositePolarity = true;
    PlugZef(750, 750, profile);
    Start();
    OpenFromMenu([&](HighVoltageWindow& d) {
        EXPECT_EQ(d.LabelAttention->text(), "Polarity conflict between MCA-ZEF and detector!");
        EXPECT_FALSE(d.CommandOk->isEnabled());
        EXPECT_EQ(S().setup.tDetectorInfo.nPolarity, 1);
        // It blinks: shown 1500 ms, hidden 500 ms, the first change after 1000 ms.
        EXPECT_EQ(d.TimerAttention->interval(), 1000);
        QMetaObject::invokeMethod(d.TimerAttention, "timeout");
        // The first tick just changes the interval from 1000 to 1500 ms and leaves the text
        // visible; hiding starts with the second.
        EXPECT_TRUE(d.LabelAttention->isVisibleTo(&d));
        EXPECT_EQ(d.TimerAttention->interval(), 1500);
        QMetaObject::invokeMethod(d.TimerAttention, "timeout");
        EXPECT_FALSE(d.LabelAttention->isVisibleTo(&d));
        EXPECT_EQ(d.TimerAttention->interval(), 500);
        // Editing the value releases OK although the detector is still the same.
        Type(d.TextHighVoltage, QStringLiteral("700"));
        EXPECT_TRUE(d.CommandOk->isEnabled());
        Click(d.CommandCancel);
    });
}

TEST_F(HighVoltageWindowTest, TheFirmwareRefusesMoreThan3000VoltsAndTheDialogStaysUsable) {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    kib.initialAppTag = QStringLiteral("VLTR");
    PlugZef(0, 0, kib);
    Start();
    seams.ExpectMessage(QStringLiteral(
        "The present Qorn firmware does not allow to set the high voltage\rto more than 3000 V."));
    OpenFromMenu([&](HighVoltageWindow& d) {
        // 3500 V lies within the 5000 V range of this analyser, so the box accepts it and the
        // refusal comes after OK.
        Type(d.TextHighVoltage, QStringLiteral("3500"));
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        // The refusal leaves no half-finished state: the dialog can be corrected or cancelled, and
        // the connection is kept.
        EXPECT_EQ(d.OkState(), 0);
        EXPECT_TRUE(d.CommandOk->isEnabled());
        EXPECT_TRUE(d.CommandCancel->isEnabled());
        Click(d.CommandCancel);
    });
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Information);
    EXPECT_FALSE(seams.messages.back().helpButton);
    EXPECT_TRUE(S().core.bMcaOnline);
}

TEST_F(HighVoltageWindowTest, F4WithTheHighVoltageOffOpensTheDialog) {
    PlugZef(0);
    Start();
    // F4 asks first; answering Yes is what opens the dialog.
    seams.ExpectMessage(QStringLiteral("Detector high voltage is off.\r\rTurn on?"), core::Answer::Yes);
    // Registered directly, not through OpenFromMenu, because the key press below and not the menu
    // command opens the dialog.
    Operate<HighVoltageWindow>([&](HighVoltageWindow& d) {
        Type(d.TextHighVoltage, QStringLiteral("750"));
        RecordAttention(d);
        // Presses "Continue" at the first wait that shows it, which cuts the countdown short.
        duringPause = [](HighVoltageWindow& w) {
            if (w.CommandOk->text() == QLatin1String("Continue"))
                QTest::mouseClick(w.CommandOk, Qt::LeftButton);
        };
        Click(d.CommandOk);
    });
    QTest::keyClick(window.get(), Qt::Key_F4);
    EXPECT_TRUE(S().core.bMcaOnline);
    // Raising the voltage does not start the measurement by itself; the tip asks for a second F4.
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nHighVoltage, 750);
    EXPECT_FALSE(S().main.bAcquiring) << "F4 once more starts";
    EXPECT_EQ(S().core.sTipText, "To start measurement press F4 once more.");
}

} // namespace

// The dialog opens with the voltage selected, and a letter typed over it leaves it so: the digits typed next
// replace it.
TEST_F(HighVoltageWindowTest, ALetterTypedOverTheSelectedVoltageLeavesItAsItWas) {
    PlugZef(750);
    Start();
    OpenFromMenu([&](HighVoltageWindow& d) {
        // Lets the pending events run, so that focus and selection are in place before typing
        // starts.
        QCoreApplication::processEvents();
        ASSERT_TRUE(d.TextHighVoltage->hasFocus());
        EXPECT_EQ(d.TextHighVoltage->selectedText(), "750");
        // In a plain edit box a typed letter would replace the selection. Here the refusal must
        // keep both the text and its selection, or the digits typed next would be added to 750
        // instead of replacing it.
        testing_support::TypeText(QStringLiteral("a"));
        EXPECT_EQ(d.TextHighVoltage->text(), "750");
        EXPECT_EQ(d.TextHighVoltage->selectedText(), "750");
        EXPECT_TRUE(d.CommandOk->isEnabled());
        testing_support::TypeText(QStringLiteral("800"));
        EXPECT_EQ(d.TextHighVoltage->text(), "800");
        Click(d.CommandCancel);
    });
}
