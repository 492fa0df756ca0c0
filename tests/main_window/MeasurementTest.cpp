// A measurement run from the keyboard of the main window against a simulated analyser on the manual clock:
// the start with its questions, the live read of each poll, the end with the transfer, and what the poll does
// with keys, failures and warnings.
#include "tests/main_window/MeasurementFixture.h"

#include "core/HelpWindow.h"
#include "tests/support/UserInput.h"

#include <QPointer>

namespace {

using namespace measurement_test;

TEST_F(MeasurementTest, ASingleMeasurementFromF4ToTheTransferredSpectra) {
    PrepareAnalyser();
    Start();
    // The presentation also decides what the live poll reads, so it is set before F4. The columns
    // are laid out anew at once: 4096 channels on 512 columns give the 8 channels per column that
    // the live reads below ask for.
    S().display.nPresentation = 1; // the amplitude spectrum, all 4096 channels
    window->OrganizeSpectrumDisplay();
    ASSERT_FLOAT_EQ(S().display.fChannelsPerColumn[1], 8.0f);

    // The manual clock stands still unless a test advances it, so this one reading serves for the
    // start stamp, the title and the stored start time.
    const int64_t startMs = clock.NowMs();
    Key(Qt::Key_F4);
    ASSERT_EQ(Count(Routine::StartAcquire), 1);
    // The stamp sent to the analyser is the clock's Unix time in seconds plus 28800, that is 8
    // hours. The title, in contrast, shows the plain UTC time of day.
    EXPECT_EQ(Calls({Routine::StartAcquire})[0],
              "QORN_START_ACQUIRE(1, " + std::to_string(startMs / 1000 + 28800) + ")");
    const QString time = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString(QStringLiteral("hhmmss"));
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Measurement #" + time + "]");
    EXPECT_EQ(Caption(), "Veltra (I) [Measurement #" + time + "] - Acquire screen");
    EXPECT_EQ(window->Display()->LabelFunctionButtons(3)->text(), "Stop");
    EXPECT_TRUE(S().main.bAcquiring);

    for (int tick = 0; tick < 3; ++tick) {
        // The log is emptied before each tick so that every poll is compared alone: one live read
        // of the shown spectrum and nothing left over from the poll before.
        injector->ClearLog();
        Tick();
        EXPECT_EQ(Calls({Routine::QuerySpectraEx}), LiveReads(0, 8, 1)) << "tick " << tick;
        EXPECT_GE(Count(Routine::QueryState), 1);
    }
    EXPECT_NE(window->Display()->LabelElapsed()->text(), QString());

    // The sweep of 60 s ends; the next poll transfers everything.
    clock.Advance(60000);
    injector->ClearLog();
    Tick();
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_TRUE(S().main.bEvaluationScreen);
    // The transfer reads row 0 with its 60 channels first and then row 1 with all 4096, whichever
    // of them is on the screen.
    std::vector<std::string> transfer = RowReads(60, 0);
    const std::vector<std::string> amplitude = RowReads(4096, 1);
    transfer.insert(transfer.end(), amplitude.begin(), amplitude.end());
    // The last poll may still read live before it finds the sweep ended, so only the tail of the
    // log is compared. The size check has to come first, because a shorter log would put the start
    // of the range before the beginning of the vector.
    std::vector<std::string> reads = Calls({Routine::QuerySpectraEx});
    ASSERT_GE(reads.size(), transfer.size());
    EXPECT_EQ(std::vector<std::string>(reads.end() - long(transfer.size()), reads.end()), transfer);
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Measurement #" + time + "]");
    EXPECT_EQ(Caption(), "Veltra (I) [Measurement #" + time + "] - Evaluation screen");
    EXPECT_EQ(window->Display()->LabelFunctionButtons(3)->text(), "Start");
    EXPECT_EQ(Tip(), "To save spectrum press F5.");
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    EXPECT_EQ(S().main.tSpectrum.lStartTime, int32_t(startMs / 1000 + 28800));
    // A transfer with the right calls could still leave an empty table; the sum shows that counts
    // arrived.
    EXPECT_GT(main_window::SumCounts(S().main.tSpectrum.lData[1], 4096), 0u);
    EXPECT_EQ(window->TimerComm->interval(), 2000);
    EXPECT_EQ(inOutWindows, 0);
}

// The last live drawing of a measurement and the drawing of the transferred spectrum show the same counts
// the same way: the display columns of both hold the largest count of their channels, so neither the graph
// nor the scale jumps when the measurement ends.
TEST_F(MeasurementTest, TheLiveGraphAndTheTransferredSpectrumsGraphAgree) {
    for (const int16_t channels : {int16_t(1024), int16_t(4096)}) {
        SCOPED_TRACE(channels);
        // The window goes before the simulated analyser it talks to is replaced. The new fault
        // injector wraps the new backend and has to be installed in place of the old one,
        // otherwise the second pass would not run against its own fresh device.
        window.reset();
        UseFresh(devlink::sim::DefaultProfile());
        injector = std::make_unique<devlink::FaultInjector>(*backend);
        installed.reset();
        installed.emplace(*injector);
        PrepareAnalyser(channels, 30);
        Start();
        S().display.nPresentation = 1;
        window->OrganizeSpectrumDisplay();
        // The diagram has 512 columns: 1024 channels give 2 per column and 4096 give 8, so both
        // passes really merge channels.
        ASSERT_FLOAT_EQ(S().display.fChannelsPerColumn[1], float(channels) / 512);
        Key(Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        // The sweep has ended in the analyser; the program still draws live until its next poll.
        clock.Advance(31000);
        // The live read is called directly instead of through a tick. A tick would notice the end
        // of the 30 s sweep and transfer the spectrum, and there would be no last live drawing
        // left to compare.
        ASSERT_TRUE(window->AcquireSpectrum());
        // Both drawn into a diagram of one height (the evaluation screen's diagram is taller).
        constexpr double kHeight = 200;
        display::GraphBuffers live;
        display::ConvertGraph(display::GraphSource::LivePoints, kHeight, live);
        // The full scale is shared display state, so the live value is copied here, before the
        // tick and the second conversion can replace it.
        const int32_t liveTop = S().display.lFullScale[1];
        Tick();
        ASSERT_FALSE(S().main.bAcquiring);
        ASSERT_TRUE(S().main.bEvaluationScreen);
        display::GraphBuffers table;
        display::ConvertGraph(display::GraphSource::SpectrumTable, kHeight, table);
        EXPECT_EQ(S().display.lFullScale[1], liveTop);
        EXPECT_EQ(table.nGraph, live.nGraph);
        // Two graphs of nothing but zeros would agree as well, so the live one must hold at least
        // one count.
        EXPECT_GT(*std::max_element(live.nGraph.begin(), live.nGraph.end()), 0);
    }
}

// A setup sent while the program polls: the settle wait and the countdown let timers run, yet no poll tick
// talks to the analyser in the midst of the setup, and of the keys only Esc acts during the countdown.
TEST_F(MeasurementTest, NoPollTickAndNoKeyButEscRunInsideTheSendingOfASetup) {
    core::InstallHelpKey();
    PrepareAnalyser();
    Start();
    S().main.bDebugWindowShown = false;
    S().main.tSpectrum.tMcaState.nHighVoltage = 600; // a ramp down and then the countdown
    int ticks = 0;
    bool keysPressed = false;
    QTimer ticker;
    // A timer with interval 0 fires on every pass of the event loop, so it gets in wherever the
    // setup lets events run: in the settle wait, the ramp and the countdown.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        // The poll's handler is called directly, as if the poll timer had run out at this very
        // moment. It has to return without touching the analyser while the setup is being sent.
        Acq().Procedures().TimerComm_Timer();
        // The watch for Esc is on only during the countdown, which makes it the mark for pressing
        // the keys. The flag is set before the first key so that a later tick, or one nested in a
        // key's handling, does not press them again.
        if (S().core.bWatchEscape && !keysPressed) {
            keysPressed = true;
            Key(Qt::Key_F4);
            Key(Qt::Key_D, Qt::ControlModifier);
            Key(Qt::Key_Right);
            Key(Qt::Key_Delete);
            Key(Qt::Key_F1);
            // Esc comes last because it ends the countdown; a key after it would no longer test
            // the lock.
            Key(Qt::Key_Escape);
        }
    });
    // The cursor column is kept for the comparison below, which shows that the Right key moved
    // nothing.
    const int cursor = S().display.nCursorColumn[0];
    injector->ClearLog();
    ticker.start();
    ASSERT_TRUE(core::SendSetupToDevice());
    ticker.stop();
    // Without ticks inside the setup, the zero counts below would prove nothing.
    EXPECT_GT(ticks, 3);
    EXPECT_TRUE(keysPressed);
    // This query stands for a poll: the ordinary tick at the end of the test makes exactly one.
    EXPECT_EQ(Count(Routine::QuerySystemData), 0) << "a poll ran inside the setup";
    EXPECT_EQ(Count(Routine::StartAcquire), 0);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_FALSE(S().main.bDebugWindowShown);
    EXPECT_EQ(S().display.nCursorColumn[0], cursor);
    EXPECT_FALSE(S().core.bWatchEscape) << "Esc ended the countdown";
    EXPECT_TRUE(seams.helpContexts.empty()) << "F1 opened the help during the countdown";
    // Afterwards the poll runs again, and F1 opens the help.
    Tick();
    EXPECT_EQ(Count(Routine::QuerySystemData), 1);
    Key(Qt::Key_F1);
    EXPECT_EQ(seams.helpContexts.size(), 1u);
}

TEST_F(MeasurementTest, AKeyPressedDuringAPollIsQueuedOnceAndRunAfterIt) {
    PrepareAnalyser();
    Start();
    // The save command is watched through its action, so a save that F5 started would be counted
    // even if it wrote no file.
    QAction* save = window->Command(QStringLiteral("CmdFileSave"));
    int saves = 0;
    QObject::connect(save, &QAction::triggered, [&saves] { ++saves; });

    Key(Qt::Key_F4);
    Key(Qt::Key_F2); // the evaluation screen while the analyser measures
    ASSERT_TRUE(S().main.bEvaluationScreen);
    ASSERT_TRUE(S().main.bAcquiring);
    // The compared ending is exactly 20 characters long, so the title in the middle of the caption
    // does not matter here.
    EXPECT_EQ(Caption().right(20), " - Evaluation screen");

    // The sweep ends while the evaluation screen is shown: the poll says so in a message box, and the
    // operator presses F2 and F5 while it is up.
    clock.Advance(60000);
    int endMessages = 0;
    // The handler runs in the middle of the poll, while the message box would be up, so keys
    // pressed in it meet a busy gate.
    core::InstallMessageHandler([&](const core::Message& m) {
        EXPECT_EQ(m.text,
                  "The end of the measurement has been reached.\r\rPress F2 to see the complete spectrum.");
        EXPECT_EQ(m.helpContext, 10002);
        ++endMessages;
        EXPECT_TRUE(Acq().Gate().Busy());
        // The gate has room for one key. F2 takes it, and F5, coming second, is dropped and not
        // kept for later.
        Key(Qt::Key_F2);
        Key(Qt::Key_F5);
        EXPECT_TRUE(S().main.bEvaluationScreen) << "nothing runs inside the poll";
        return core::Answer::Ok;
    });
    Tick();
    EXPECT_EQ(endMessages, 1);
    // The queued F2 leads back to the acquire screen once the poll has returned. The measurement
    // still counts as running, because with the evaluation screen shown the poll only reported the
    // end and transferred nothing.
    EXPECT_FALSE(S().main.bEvaluationScreen) << "F2 ran after the poll";
    EXPECT_TRUE(S().main.bAcquiring);
    EXPECT_EQ(saves, 0) << "the second key was lost";
    EXPECT_EQ(Acq().Gate().QueuedKey(), 0);
    EXPECT_FALSE(Acq().Gate().Busy());

    // Back on the acquire screen, the next poll runs the end.
    Tick();
    // On the acquire screen the end needs no message, so the count stays at 1 while the transfer
    // runs and switches to the evaluation screen.
    EXPECT_EQ(endMessages, 1);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(Caption().right(20), " - Evaluation screen");
    EXPECT_EQ(saves, 0);
}

TEST_F(MeasurementTest, ADeviceFailureDuringATickTakesTheProgramOfflineOnce) {
    PrepareAnalyser();
    Start();
    Key(Qt::Key_F4);
    ASSERT_TRUE(S().main.bAcquiring);
    // While the offline handling shows its dialog the operator presses F4: it waits for the end of the poll,
    // by when the analyser is gone.
    duringInOutWindow = [&] { Key(Qt::Key_F4); };
    // Just the next live read fails. The start has already succeeded, so the failure falls into
    // the poll.
    injector->FailNext(Routine::QuerySpectraEx);
    // The sounds are counted from here, so that one heard during the start does not disturb the
    // comparison.
    const int warnings = seams.WarningSounds();
    Tick();
    EXPECT_EQ(inOutWindows, 1);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_FALSE(window->TimerComm->isActive());
    EXPECT_EQ(Count(Routine::CommClose), 1);
    // Had the queued F4 run with the measurement still on, it would have tried to stop the
    // analyser; the cleared queue and the missing call together show that it was dropped.
    EXPECT_EQ(Count(Routine::StopAcquire), 0) << "the queued F4 did not run against a lost analyser";
    EXPECT_EQ(Count(Routine::QuerySpectraEx), 1) << "the live read ended at the failed call";
    EXPECT_EQ(seams.WarningSounds() - warnings, 1);
    EXPECT_EQ(Acq().Gate().QueuedKey(), 0);

    // A tick that still arrives does nothing.
    injector->ClearLog();
    // The timer is stopped, yet a tick that was already due can still arrive. It must neither call
    // the analyser nor open the offline dialog a second time.
    Tick();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(inOutWindows, 1);
}

TEST_F(MeasurementTest, UserGuidedStartAsksForTheHighVoltageFirstAndTheStabilisationNext) {
    // The 0 leaves the high voltage off, which is what raises the first question.
    PrepareAnalyser(4096, 60, 0);
    // The setting is written over a connection of the test's own, closed again before the program
    // opens its connection in Start.
    Open();
    ASSERT_EQ(devlink::QORN_SET_USER_DATA(7, 1), 0); // the operator's stabilisation: automatic centroid
    ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    Start();
    ASSERT_TRUE(S().core.bUserGuidedMode);

    // Each F4 asks one question at most and then ends without starting, whatever the answer; the
    // tip tells the operator to press again.
    seams.ExpectMessage(QStringLiteral("Detector high voltage is off.\r\rTurn on?"), core::Answer::No);
    Key(Qt::Key_F4);
    EXPECT_EQ(seams.messages.back().helpContext, 10301);
    EXPECT_EQ(seams.messages.back().buttons, core::Buttons::YesNo);
    EXPECT_EQ(Tip(), "To start measurement press F4 once more.");
    EXPECT_EQ(Count(Routine::StartAcquire), 0);
    // The No is remembered by clearing this flag, so the next F4 passes over the high voltage and
    // comes to the stabilisation.
    EXPECT_FALSE(S().main.bWarnHighVoltageOff);

    seams.ExpectMessage(QStringLiteral("Stabilization is off.\r\rSwitch on?"), core::Answer::Yes);
    Key(Qt::Key_F4);
    EXPECT_EQ(seams.messages.back().helpContext, 11204);
    const auto stabilisation = Calls({Routine::SetStabilisation});
    ASSERT_EQ(stabilisation.size(), 1u);
    // A search from the end that may begin only at position 0 tests for a prefix: the first
    // argument has to be 1, the remaining ones are left open.
    EXPECT_EQ(stabilisation[0].rfind("QORN_SET_STABILISATION(1, ", 0), 0u) << stabilisation[0];
    EXPECT_EQ(Count(Routine::StartAcquire), 0);
    EXPECT_EQ(Tip(), "To start measurement press F4 once more.");

    // The poll finds the stabilisation on; the third F4 starts.
    Tick();
    EXPECT_NE(S().main.tSpectrum.tMcaState.nStabCentroid, 0);
    Key(Qt::Key_F4);
    EXPECT_EQ(Count(Routine::StartAcquire), 1);
    EXPECT_TRUE(S().main.bAcquiring);
    // Two questions in all: the third F4 asked nothing.
    EXPECT_EQ(seams.messages.size(), 2u);
}

TEST_F(MeasurementTest, TheHighVoltageQuestionAnsweredYesStartsNothing) {
    PrepareAnalyser(4096, 60, 0);
    Start();
    seams.ExpectMessage(QStringLiteral("Detector high voltage is off."), core::Answer::Yes);
    int dialogs = 0;
    // The hook takes the place of the high-voltage dialog and only counts. The voltage therefore
    // stays off, as when the operator changes nothing there.
    Acq().Hooks().ShowHighVoltageWindow = [&] { ++dialogs; };
    Key(Qt::Key_F4);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Count(Routine::StartAcquire), 0);
    // A Yes leaves the warning armed, whereas a No clears it: the voltage may still be off after
    // the dialog.
    EXPECT_TRUE(S().main.bWarnHighVoltageOff) << "asked again at the next F4";
    EXPECT_EQ(Tip(), "To start measurement press F4 once more.");
}

TEST_F(MeasurementTest, F4DuringTheMeasurementStopsAndTransfers) {
    PrepareAnalyser(1024, 60);
    Start();
    // Row 0 is shown this time, and the transfer below still has to fetch both rows.
    S().display.nPresentation = 0;
    window->OrganizeSpectrumDisplay();
    Key(Qt::Key_F4);
    Tick();
    // The live reads of the tick are removed from the log. F4 stops without another live read, so
    // the transfer can be compared as a whole and not only by its tail.
    injector->ClearLog();
    Key(Qt::Key_F4);
    EXPECT_EQ(Count(Routine::StopAcquire), 1);
    std::vector<std::string> transfer = RowReads(60, 0);
    const std::vector<std::string> amplitude = RowReads(1024, 1);
    transfer.insert(transfer.end(), amplitude.begin(), amplitude.end());
    EXPECT_EQ(Calls({Routine::QuerySpectraEx}), transfer);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_EQ(Caption().right(20), " - Evaluation screen");
    // Stopping an ordinary measurement writes 0 to user data 8, the place where a repeat series
    // keeps its state.
    EXPECT_EQ(Calls({Routine::SetUserData}), std::vector<std::string>{"QORN_SET_USER_DATA(8, 0)"});
    EXPECT_EQ(window->Display()->LabelFunctionButtons(1)->text(), "Acqu");
}

TEST_F(MeasurementTest, EachDeviceWarningAppearsOnceAndTheCheckBoxSuppressesIt) {
    PrepareAnalyser(4096, 60, 750, 1);
    Open();
    // The clock setting is made ahead of the program's start, so that the program finds it in the
    // analyser; it is what the second warning complains about.
    ASSERT_EQ(devlink::QORN_SET_CORE_CLOCK(2), 0);
    ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    Start();
    main_window::MessageWindowService messages(window.get());
    // The service can hold a window that is hidden, so one that is not visible counts as none. A
    // null result thus means that the operator sees no message.
    auto shown = [&]() -> main_window::MessageWindow* {
        main_window::MessageWindow* w = messages.Window();
        return w && w->isVisible() ? w : nullptr;
    };

    // The inhibit input switches the high voltage off: one message until it is acknowledged.
    Analyser().SetInhibitSignal(true);
    Tick();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->Message(), "HV inhibit! Check detector.\r\rHV is turned off.");
    EXPECT_FALSE(shown()->CheckNoMore->isVisible());
    // The inhibit is still there at this poll, and the message is neither repeated nor given a
    // second window.
    Tick();
    EXPECT_EQ(window->findChildren<main_window::MessageWindow*>().size(), 1);
    QTest::mouseClick(shown()->CommandOk, Qt::LeftButton);
    EXPECT_EQ(shown(), nullptr);
    Tick();
    EXPECT_EQ(shown(), nullptr) << "acknowledged: not again until the inhibit has gone and come back";
    Analyser().SetInhibitSignal(false);
    // The analyser does not switch the voltage on again by itself when the inhibit goes. The 30 s
    // give the ramp time to finish before the poll that has to arm the warning again.
    ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(750, 1), 0); // switched on again, and ramped up
    clock.Advance(30000);
    Tick();
    // Armed again: the next inhibit would be reported once more.
    EXPECT_TRUE(S().main.bReportHvShutdown);

    // A strong source for a slow processor clock: the message comes in every measurement until its check box.
    Analyser().SetSources({{devlink::sim::Source::Cs137, 4.0}});
    Key(Qt::Key_F4);
    Tick();
    Tick();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->Message(),
              "The MCA-ZEF runs too slow to analyze all ADC samples!\r\rIncrease the processor clock.");
    // Only this message offers the check box; the inhibit message above hides it, so it cannot be
    // silenced for good.
    EXPECT_TRUE(shown()->CheckNoMore->isVisible());
    shown()->CheckNoMore->setChecked(true);
    QTest::mouseClick(shown()->CommandOk, Qt::LeftButton);
    EXPECT_TRUE(S().main.bSlowClockSuppressed);
    // A new measurement would normally bring the message again, which is why the suppression is
    // tested over a stop and a start.
    Key(Qt::Key_F4); // stop
    Key(Qt::Key_F4); // and start again
    Tick();
    Tick();
    EXPECT_EQ(shown(), nullptr) << "suppressed for the session";
}

// The ADC-overflow notice of a measurement takes the keyboard with OK focused: Return, Enter, Esc and Space
// each acknowledge it (a ticked check box with Return), and the keys reach the main window again (F3).
TEST_F(MeasurementTest, TheOverflowNoticeAnswersItsKeysAndGivesTheKeyboardBack) {
    PrepareAnalyser(1024, 60);
    Open();
    // The gain is set in the analyser before the program connects, so every measurement of the
    // loop overflows.
    ASSERT_EQ(devlink::QORN_SET_GAIN(50, 10000), 0); // far too much gain
    ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    Start();
    main_window::MessageWindowService messages(window.get());
    // Focus and the active window mean something only for a window that is shown and active, and
    // the simulated user's keys go to whatever has the focus.
    window->show();
    QApplication::setActiveWindow(window.get());
    testing_support::UserInput input;
    // One way to answer the notice, and whether it must keep the notice away for the rest of the
    // session.
    struct Row {
        const char* name;
        std::function<void(main_window::MessageWindow&)> answer;
        bool suppressed;
    };
    // The row with the check box has to be the last one: it suppresses the notice for the session,
    // and any row after it would wait for a notice in vain.
    const Row rows[] = {
        {"Return", [&](main_window::MessageWindow&) { input.Key(Qt::Key_Return); }, false},
        {"Enter", [&](main_window::MessageWindow&) { input.Key(Qt::Key_Enter, Qt::KeypadModifier); }, false},
        {"Esc", [&](main_window::MessageWindow&) { input.Key(Qt::Key_Escape); }, false},
        {"Space", [&](main_window::MessageWindow&) { input.Key(Qt::Key_Space); }, false},
        {"the check box ticked by Space, then Return",
         [&](main_window::MessageWindow& notice) {
             // A failed ASSERT leaves only this lambda, not the test. The notice would then still
             // be up, and the checks in the loop below report it.
             ASSERT_TRUE(input.TabTo(*notice.CheckNoMore));
             input.Key(Qt::Key_Space);
             ASSERT_TRUE(notice.CheckNoMore->isChecked());
             input.Key(Qt::Key_Return);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        input.Key(Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        Tick();
        Tick();
        QCoreApplication::processEvents(); // the window system hands the keyboard over
        // The pointer turns null by itself if the answer deletes the window, so the checks
        // afterwards hold for a notice that is hidden as well as for one that is gone.
        QPointer<main_window::MessageWindow> notice = messages.Window();
        ASSERT_TRUE(notice && notice->isVisible());
        ASSERT_EQ(notice->Message(), "The ADC overflow rate is very high!\r\rReduce the coarse gain.");
        EXPECT_EQ(QApplication::activeWindow(), notice.data()) << "the notice takes the keyboard";
        EXPECT_TRUE(notice->CommandOk->hasFocus());
        row.answer(*notice);
        EXPECT_FALSE(notice && notice->isVisible()) << "the notice is still up";
        EXPECT_FALSE(S().main.bReportAdcOverflow) << "not acknowledged";
        EXPECT_EQ(S().main.bAdcOverflowSuppressed, row.suppressed);
        // If the key did not close the notice, it is closed here, so that one failed row does not
        // spoil the following ones.
        if (notice && notice->isVisible())
            notice->CommandOk->click();
        QCoreApplication::processEvents();
        // F3 changes the presentation, which makes it a simple probe for whether the main window
        // receives keys.
        const int16_t presentation = S().display.nPresentation;
        input.Key(Qt::Key_F3);
        EXPECT_NE(S().display.nPresentation, presentation) << "F3 does not reach the main window";
        // The measurement is stopped so that the next row begins with F4 as a start and gets its
        // notice from a new measurement.
        input.Key(Qt::Key_F4);
        ASSERT_FALSE(S().main.bAcquiring);
    }
}

// "Page 2 is unedited!" comes from the inspection information's OK, which closes the dialog once it is
// answered Yes: the keys must be back with the main window then, so that F3 switches its view without a
// click, on each path that asks it.
TEST_F(MeasurementTest, AfterThePage2QuestionTheKeysAreBackWithTheMainWindow) {
    PrepareAnalyser(1024, 256); // 256 MCS channels of 1 s: a setup TREND99 takes
    Start();
    S().core.bPromptInspectionInfo = true;
    window->show();
    QApplication::setActiveWindow(window.get());
    testing_support::UserInput input;
    const QString question = QStringLiteral("Page 2 is unedited!");
    // Alt+Y presses Yes by its mnemonic. The path is worked by keyboard alone, since a mouse click
    // could move the activation and hide a lost focus.
    const std::vector<testing_support::Stroke> yes = {{Qt::Key_Y, Qt::AltModifier}};
    const std::vector<testing_support::Stroke> ok = {{Qt::Key_Return}};
    auto trend = [&] {
        input.Key(Qt::Key_A, Qt::AltModifier);
        input.Key(Qt::Key_T);
    };
    // One way to reach the question, with the state of the trend analysis and of the measurement
    // that shows the way was taken to its end.
    struct Path {
        const char* name;
        std::function<void()> take;
        bool trendOn;
        bool acquiring;
    };
    // The order matters: the second path switches off what the first has switched on, and the
    // third, which leaves a measurement running, comes last.
    const Path paths[] = {
        {"Analysis > TREND99 on: the preset's OK, the inspection's OK, Yes",
         [&] {
             // The answers are laid down before the keys, because the dialogs are modal and the
             // command returns only when the last of them has closed. They are used in the order
             // of the dialogs.
             input.AnswerNext(ok); // the preset evaluation parameters
             input.AnswerNext(ok);
             input.AnswerMessage(question, yes);
             trend();
         },
         true, false},
        {"Analysis > TREND99 off: the inspection's OK, Yes",
         [&] {
             input.AnswerNext(ok);
             input.AnswerMessage(question, yes);
             trend();
         },
         false, false},
        {"F4: the inspection's Start, Yes",
         [&] {
             S().main.bInspectionPage2Seen = false; // as after a reset
             input.AnswerNext(ok);
             input.AnswerMessage(question, yes);
             input.Key(Qt::Key_F4);
         },
         false, true},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        path.take();
        // An answer left over would mean that a dialog or the question did not come, and the focus
        // check would then say nothing about this path.
        ASSERT_TRUE(input.AllAnswered());
        ASSERT_EQ(S().main.tSpectrum.bTrendAnalysisOn, path.trendOn);
        ASSERT_EQ(S().main.bAcquiring, path.acquiring);
        QCoreApplication::processEvents(); // the window system hands the keyboard over
        EXPECT_EQ(QApplication::activeWindow(), window.get());
        const int16_t presentation = S().display.nPresentation;
        input.Key(Qt::Key_F3);
        EXPECT_NE(S().display.nPresentation, presentation) << "F3 does not reach the main window";
        // A path that lost the activation has been reported by now; restoring it lets the next
        // path be judged by itself.
        if (QApplication::activeWindow() != window.get())
            QApplication::setActiveWindow(window.get()); // a click on it, for the next path
    }
    input.Key(Qt::Key_F4);
    EXPECT_FALSE(S().main.bAcquiring);
}

TEST_F(MeasurementTest, TheInspectionDialogComesBeforeTheStartAndOnlyItsOkStarts) {
    PrepareAnalyser();
    Start();
    S().core.bPromptInspectionInfo = true;
    int dialogs = 0;
    // The handler reads this by reference, so the same handler first cancels the dialog and later
    // confirms it.
    bool confirm = false;
    // The handler runs in place of the dialog's own event loop, and the number it returns is taken
    // as the dialog's result.
    core::InstallModalHandler([&](QDialog& dialog) {
        ++dialogs;
        auto* inspection = dynamic_cast<setup_dialogs::InspectionWindow*>(&dialog);
        EXPECT_NE(inspection, nullptr) << dialog.objectName().toStdString();
        EXPECT_FALSE(window->TimerComm->isActive()) << "no poll while the dialog is open";
        // The cast gives both return statements the type int, as the deduced return type of the
        // lambda requires.
        if (!inspection || !confirm)
            return int(QDialog::Rejected);
        // With page 2 marked as seen, OK does not ask about the unedited page and the dialog
        // closes directly.
        S().main.bInspectionPage2Seen = true;
        inspection->TextFacilityCode->setText(QStringLiteral("K-12"));
        QTest::mouseClick(inspection->CommandOk, Qt::LeftButton);
        return inspection->result();
    });
    Key(Qt::Key_F4);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Count(Routine::StartAcquire), 0);
    // The poll was paused for the dialog and has to go on after a cancel too, otherwise the
    // display would stand still.
    EXPECT_TRUE(window->TimerComm->isActive());

    confirm = true;
    Key(Qt::Key_F4);
    // The handler holds references to local variables of this test, so it is taken out once it has
    // done its work.
    core::InstallModalHandler(nullptr);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Count(Routine::StartAcquire), 1);
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Facility code: K-12]");
    EXPECT_EQ(Caption(), "Veltra (I) [Facility code: K-12] - Acquire screen");
}

// A measurement the analyser runs already is taken over at start with "No" to the reset; its number stays in
// the caption when inspection prompting is switched on later and no facility code is given.
TEST_F(MeasurementTest, AMeasurementTakenOverAtStartKeepsItsNumberWhenPromptingIsSwitchedOn) {
    PrepareAnalyser();
    Open();
    // The analyser is brought into the state an earlier session would leave: tagged with the
    // program's name and measuring with a start stamp.
    ASSERT_EQ(
        devlink::QORN_SET_USER_DATA(core::UserDataAppTag, qornfncs::AppNameToUserData(core::kTagVeltra)), 0);
    // The time is taken before the clock moves on by 5 s. A caption made from the time of the
    // takeover instead of the stored stamp would differ from it by these 5 s.
    const QString time =
        QDateTime::fromMSecsSinceEpoch(clock.NowMs(), Qt::UTC).toString(QStringLiteral("hhmmss"));
    const auto stamp = static_cast<int32_t>(qornfncs::GetGTSeconds2());
    ASSERT_EQ(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, stamp), 0);
    clock.Advance(5000);
    ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    main_window::Later().ShowInOutWindow = nullptr; // the real start dialog
    std::vector<std::string> dialogs;
    // One handler serves all three dialogs, tells them apart by type and notes their names, so
    // that the order in which they came can be checked at the end.
    core::InstallModalHandler([&](QDialog& dialog) {
        dialogs.push_back(dialog.objectName().toStdString());
        // The dialog is shown because the clicks are meant for visible controls; no event loop of
        // its own does this here.
        dialog.show();
        if (auto* start = dynamic_cast<core::InOutWindow*>(&dialog)) {
            QTest::mouseClick(start->CommandCancel, Qt::LeftButton); // "No": the measurement goes on
        } else if (auto* preferences = dynamic_cast<setup_dialogs::PreferencesWndw*>(&dialog)) {
            QTest::mouseClick(preferences->CheckInspectionInfo, Qt::LeftButton);
            QTest::mouseClick(preferences->CommandOk, Qt::LeftButton);
        } else if (auto* inspection = dynamic_cast<setup_dialogs::InspectionWindow*>(&dialog)) {
            // The page counts as seen and the facility code stays empty, so OK closes the dialog
            // and the title has to fall back on the start time.
            S().main.bInspectionPage2Seen = true;
            QTest::mouseClick(inspection->CommandOk, Qt::LeftButton);
        }
        return dialog.result();
    });
    Start();
    EXPECT_TRUE(S().main.bAcquiring);
    EXPECT_EQ(Caption(), "Veltra (I) [Measurement #" + time + "] - Acquire screen");
    // Switching the prompting on makes the inspection dialog follow the preferences at once,
    // within this command.
    window->Command(QStringLiteral("CmdFilePreferences"))->trigger();
    core::InstallModalHandler(nullptr);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"InOutWindow", "PreferencesWndw", "InspectionWindow"}));
    EXPECT_TRUE(S().core.bPromptInspectionInfo);
    EXPECT_EQ(Caption(), "Veltra (I) [Measurement #" + time + "] - Acquire screen");
}

TEST_F(MeasurementTest, CtrlF4RestartsTheAnalyserWithANewStampAndNoQuestions) {
    PrepareAnalyser();
    Start();
    S().display.nPresentation = 1;
    window->OrganizeSpectrumDisplay();
    Key(Qt::Key_F4);
    // The 5 s make the stamp of the restart differ from that of the first start, so an old stamp
    // sent again would be noticed.
    clock.Advance(5000);
    injector->ClearLog();
    Key(Qt::Key_F4, Qt::ControlModifier);
    const int64_t stamp = clock.NowMs() / 1000 + 28800;
    EXPECT_EQ(Calls({Routine::StartAcquire}),
              std::vector<std::string>{"QORN_START_ACQUIRE(1, " + std::to_string(stamp) + ")"});
    // The restart reads the spectrum once itself; no tick has run since the log was cleared.
    EXPECT_EQ(Calls({Routine::QuerySpectraEx}), LiveReads(0, 8, 1));
    EXPECT_EQ(Count(Routine::QueryUserData), 0);
    EXPECT_TRUE(S().main.bAcquiring);
    EXPECT_FALSE(S().main.bEvaluationScreen);
    EXPECT_EQ(S().main.tSpectrum.lStartTime, int32_t(stamp));
    // A wait cursor set for the restart must be taken back, or it would stay over the whole
    // program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MeasurementTest, TheProgramsRepeatSeriesStartsAndStopsWithItsState) {
    PrepareAnalyser(1024, 30);
    Start();
    S().main.nRepeatMode = 100;
    // With neither the repeat dialog nor the remarks due, F4 starts the series without a question.
    S().main.bRepeatSetupPending = false;
    S().core.bPromptForRemarks = false;
    QAction* exit = window->Command(QStringLiteral("CmdFileExit"));
    Key(Qt::Key_F4);
    EXPECT_EQ(S().main.nActiveRepeatMode, 100);
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [Repeat Measurement]");
    EXPECT_EQ(Caption(), "Veltra (I) [Repeat Measurement] - Acquire screen");
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_FALSE(S().main.bKeysLocked);
    ASSERT_EQ(Count(Routine::StartAcquire), 1);
    // In mode 100 the program repeats the sweeps itself, so the analyser gets the code 1 of a
    // single measurement.
    EXPECT_EQ(Calls({Routine::StartAcquire})[0].rfind("QORN_START_ACQUIRE(1, ", 0), 0u);
    // The state of the series is also kept in the analyser: user data 8 gets the mode with the
    // flag true at the start, and with false at the stop below.
    EXPECT_EQ(Calls({Routine::SetUserData}),
              std::vector<std::string>{"QORN_SET_USER_DATA(8, " +
                                       std::to_string(qornfncs::RepeatDataToUserData(0, true, 100)) + ")"});
    EXPECT_EQ(window->Display()->LabelPresetIntegral()->text(), "Preset  RT[sec] = 30");
    EXPECT_EQ(window->TimerComm->interval(), 2000);

    injector->ClearLog();
    Key(Qt::Key_F4);
    EXPECT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_TRUE(S().main.bRepeatSetupPending) << "the repeat dialog comes again at the next start";
    EXPECT_EQ(Calls({Routine::SetUserData}),
              std::vector<std::string>{"QORN_SET_USER_DATA(8, " +
                                       std::to_string(qornfncs::RepeatDataToUserData(0, false, 100)) + ")"});
    // The first 15 characters reach up to the number sign; the time after it is left out of the
    // comparison.
    EXPECT_EQ(S().main.tSpectrum.sTitle.left(15), " [Measurement #")
        << "a stopped series is titled by its start";
}

TEST_F(MeasurementTest, TheAnalysersOwnRepeatLocksEveryKeyButF4) {
    PrepareAnalyser(1024, 30);
    Start();
    S().main.nRepeatMode = 1;
    S().main.bRepeatSetupPending = false;
    S().core.bPromptForRemarks = false;
    // While the analyser repeats by itself, this interval replaces the usual 2000 ms until the
    // stop.
    S().core.lRepeatPollInterval = 1500;
    int polls = 0;
    // The hook stands in for the work of a repeat poll and counts how often it is called.
    Acq().Hooks().PollRepeat = [&](int16_t mode) {
        EXPECT_EQ(mode, 1);
        ++polls;
    };
    Key(Qt::Key_F4);
    // Mode 1 becomes start code 2: unlike mode 100, the repeating is left to the analyser.
    EXPECT_EQ(Calls({Routine::StartAcquire})[0].rfind("QORN_START_ACQUIRE(2, ", 0), 0u);
    EXPECT_TRUE(S().main.bKeysLocked);
    EXPECT_EQ(window->TimerComm->interval(), 1500);
    EXPECT_EQ(polls, 0) << "a sweep of 30 s is longer than the poll period";
    EXPECT_FALSE(window->Display()->Diagram()->isEnabled());
    // Button 3 belongs to F4; it must stay usable as the way out while the other keys are locked.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(window->Display()->CommandFunctionButton(i)->isEnabled(), i == 3) << i;

    // Both keys are discarded: Ctrl+F4 sends no second start, and F2 leaves the measurement
    // running.
    Key(Qt::Key_F4, Qt::ControlModifier);
    Key(Qt::Key_F2);
    EXPECT_TRUE(S().main.bAcquiring);
    EXPECT_EQ(Count(Routine::StartAcquire), 1);
    Tick();
    EXPECT_EQ(polls, 1);
    // The stop undoes the whole lock: the keys, the diagram and the poll interval.
    Key(Qt::Key_F4);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_FALSE(S().main.bKeysLocked);
    EXPECT_TRUE(window->Display()->Diagram()->isEnabled());
    EXPECT_EQ(window->TimerComm->interval(), 2000);
}

} // namespace

namespace {

// The automatic saving as the preferences set it: numbered files in a directory of the test, with the report.
class AutosavingMeasurementTest : public MeasurementTest {
protected:
    // Prepares and starts the program first and then writes the settings straight into the shared
    // state, as OK in the preferences would. Tests may change single settings afterwards, before
    // their F4.
    void StartAutosaving(bool promptToSave = false) {
        PrepareAnalyser(1024, 60);
        Start(promptToSave);
        auto& c = S().core;
        c.bAutosaveOn = true;
        c.sAutosaveDirectory = data.filePath(QStringLiteral("DATA"));
        // The name is put together from this beginning and the number in five digits: INS and 42
        // give INS00042.
        c.sAutosaveFileNameBegin = QStringLiteral("INS");
        c.lAutosaveFileNumber = 42;
        c.bAutosaveReportFile = true;
        c.bPromptForRemarks = false;
        c.bUserGuidedMode = true;
    }
    // Sorted, so that the comparison does not depend on the order of the file system. A directory
    // that has not been created yet gives an empty list.
    QStringList DataFiles() {
        QStringList files = QDir(S().core.sAutosaveDirectory).entryList(QDir::Files);
        files.sort();
        return files;
    }
    // Removed with its contents when the test ends, so every test begins without files and with
    // the number 42 free.
    QTemporaryDir data;
};

} // namespace

TEST_F(AutosavingMeasurementTest, TheEndOfAMeasurementSavesANumberedFileAndItsReport) {
    StartAutosaving(true); // the automatic saving goes before the save prompt
    ASSERT_TRUE(S().core.bPromptToSave);
    Key(Qt::Key_F4);
    Tick();
    clock.Advance(60000);
    Tick();
    ASSERT_FALSE(S().main.bAcquiring);
    // The spectrum and its report share one number, and the counter goes on by one for the pair,
    // from 42 to 43.
    EXPECT_EQ(DataFiles(), (QStringList{"INS00042.rep", "INS00042.spe"}));
    const QString path = S().core.sAutosaveDirectory + QStringLiteral("/INS00042.spe");
    // The title, the caption and the menu show the shortened path, while the list of recent files
    // keeps the full one.
    const QString shown = core::AbbreviatePath(S().core.sAutosaveDirectory) + QStringLiteral("/INS00042.spe");
    EXPECT_EQ(S().main.tSpectrum.sTitle, " [" + shown + "]");
    EXPECT_EQ(Caption(), "Veltra (I) [" + shown + "] - Evaluation screen");
    EXPECT_EQ(S().core.sRecentFiles[0], path);
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("CmdFileFiles(0)"))->text(), "&1  " + shown);
    EXPECT_EQ(Tip(), "To start next measurement press F4.");
    EXPECT_EQ(S().core.lAutosaveFileNumber, 43);
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_TRUE(seams.fileRequests.empty()) << "no save dialog";
}

// The caption after the automatic save takes no accepted/rejected part, even with the rejected spectrum
// shown.
TEST_F(AutosavingMeasurementTest, TheCaptionAfterTheAutomaticSaveHasNoRejectedPart) {
    StartAutosaving();
    Key(Qt::Key_F4);
    Tick();
    clock.Advance(60000);
    // The rejected spectrum is switched on just before the poll that ends the measurement, so its
    // title is there when the caption is made after the save.
    S().main.tSpectrum.bRejectedSpectrumOn = true;
    S().display.bShowRejected = true;
    S().main.tSpectrum.sRejectTitle = QStringLiteral(" (Rejected spectrum)");
    Tick();
    ASSERT_FALSE(S().main.bAcquiring);
    ASSERT_EQ(DataFiles(), (QStringList{"INS00042.rep", "INS00042.spe"}));
    const QString shown = core::AbbreviatePath(S().core.sAutosaveDirectory) + QStringLiteral("/INS00042.spe");
    EXPECT_EQ(Caption(), "Veltra (I) [" + shown + "] - Evaluation screen");
}

TEST_F(AutosavingMeasurementTest, StoppedByF4ItAsksFirst) {
    StartAutosaving();
    // No comes first on purpose: the file saved after the Yes still has the number 42, which shows
    // that a refused save uses up no number.
    for (const core::Answer answer : {core::Answer::No, core::Answer::Yes}) {
        Key(Qt::Key_F4);
        Tick();
        seams.ExpectMessage(QStringLiteral("Save spectrum?"), answer);
        Key(Qt::Key_F4);
        ASSERT_FALSE(S().main.bAcquiring);
        EXPECT_EQ(seams.messages.back().buttons, core::Buttons::YesNo);
    }
    EXPECT_EQ(DataFiles(), (QStringList{"INS00042.rep", "INS00042.spe"})) << "only the second one saved";
}

TEST_F(AutosavingMeasurementTest, WithoutAFacilityCodeSaveAsTakesOverWithoutAskingForRemarksAgain) {
    StartAutosaving();
    // In this mode the file name is built from the facility code, and the cleared code below makes
    // that impossible.
    S().core.nAutosaveFileNameMode = 1;
    S().main.tSpectrum.Inspection.sFacilityCode.clear();
    S().core.bPromptForRemarks = true;
    // The remarks prompt is switched on, but no dialog may appear; any that does fails the test
    // and is cancelled.
    core::InstallModalHandler([](QDialog& dialog) {
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    Key(Qt::Key_F4);
    Tick();
    clock.Advance(60000);
    seams.ExpectMessage(QStringLiteral("Cannot create autosave file name!\r\rFacility code is missing."));
    // The empty answer stands for a cancelled file dialog, so nothing is written and the spectrum
    // stays unsaved.
    seams.AnswerFileDialog({});
    Tick();
    EXPECT_TRUE(seams.fileRequests.empty()) << "Save as waits until the poll has returned";
    // Save as was put off as a posted event, and delivering the posted events runs it outside the
    // poll.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(seams.fileRequests.size(), 1u) << "the queued F5";
    EXPECT_EQ(seams.fileRequests[0].title, "Save spectrum as");
    // The mark that keeps the remarks from being asked for again holds for this one save and is
    // cleared even though it was cancelled.
    EXPECT_FALSE(S().main.bSkipRemarksPrompt);
    EXPECT_TRUE(DataFiles().isEmpty());
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    core::InstallModalHandler(nullptr);
}
