// The diagnostics, debug, extension-port and summary windows, reached through the main window's menus and
// keys as an inspector reaches them, against the simulated analyser on the manual clock.
#include "extension_port/ExtPortWindows.h"
#include "extension_port/DebugWindow.h"
#include "extension_port/DiagnosticsWindow.h"
#include "extension_port/ExtInputTexts.h"
#include "extension_port/ExtInputWindow.h"
#include "extension_port/ExtWindow.h"
#include "extension_port/SummaryWindows.h"
#include "main_window/MainWindowAcquisition.h"
#include "setup_dialogs/NumericBox.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

using namespace extension_port;
using devlink::Routine;

namespace {

// Runs whole sequences of commands, keys and clicks and checks both what the windows show and
// which device calls were made. A test begins with StartProgram, which plugs in a simulated
// analyser, starts the program, polls once and empties the call log, so calls listed later come
// from the test's own steps. Dialogs that block are handled by Operate: its handler is registered
// first, and the command or click that follows opens the dialog. Windows that stay open are
// fetched after their command and refreshed with Tick. Failures are planted with FailNext just
// before the step that should meet them.
const QString kPosition =
    QString::fromUtf8(" 13° 30' 0.000\" E, 52° 15' 0.000\" N,  34.5 meter above sea level");

// The clock, the main window, the call log and the message seams used below are not declared here;
// they come from SetupDialogTest. Tests share no state through this class itself.
class ExtPortWindows : public testing_support::SetupDialogTest {
protected:
    // The prepare function is handed to Plug and so takes effect before Start; tests use it to put
    // the analyser into a state the program then finds. A failed ASSERT in here leaves this method
    // only, not the calling test.
    void StartProgram(devlink::sim::Profile profile = devlink::sim::DefaultProfile(),
                      const std::function<void()>& prepare = {}) {
        Plug(std::move(profile), prepare);
        // The setting is saved before Start, so the program already begins with the prompt to save
        // switched off.
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        Start();
        Tick();
        // Without this, the calls made while starting and in the first poll would appear in Calls
        // and Count.
        injector->ClearLog();
    }
    // One Tick is two seconds of the manual clock followed by one poll. The timer's handler is
    // called directly, so nothing waits for real time.
    void Tick() {
        clock.Advance(2000);
        window->Acquisition().Procedures().TimerComm_Timer();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), key, modifiers);
    }
    template <class W> static QString Text(W& w, const char* name) {
        // An unknown name is reported as a failure and gives an empty text, so the test goes on
        // without using a null pointer. The template keyword is needed because the type of w
        // depends on W.
        auto* label = w.template findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    // Chooses an entry of a drop-down list as a click into its open list does: one activation.
    static void Choose(QComboBox* combo, const QString& text) {
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        // A user cannot open a disabled list, so choosing from one counts as a failure here.
        ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the signal is emitted by hand.
        combo->setCurrentIndex(target);
        emit combo->activated(target);
    }
    static void Type(QLineEdit* box, const QString& text) { testing_support::TypeInto(*box, text); }
    // The receiver's sentences of a second have all arrived half a second into it.
    void AlignToHalfSecond() { clock.Advance(1500 - clock.NowMs() % 1000); }
    static bool Red(QLabel* label) {
        // Only pure red counts; a label in another warning colour would not pass.
        return label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
    }
};

} // namespace

TEST_F(ExtPortWindows, DiagnosticsFollowTheMeasuringAnalyser) {
    StartProgram();
    Command("CmdHelpDiagnostics");
    DiagnosticsWindow* d = Diagnostics();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(S().main.bDiagnosticsWindowShown);
    EXPECT_EQ(d->windowTitle(), "Veltra for Inspectors - Diagnostics");
    EXPECT_EQ(d->Frame[0]->title(), "MCA-ZEF Tolv");
    EXPECT_EQ(Text(*d, "LabelFirmware"), "20.03");
    EXPECT_EQ(Text(*d, "LabelSerialNumber"), " 3120");
    // isVisibleTo asks whether the frame would show whenever the window does, so the result
    // depends on the frame's own state.
    for (int n : {1, 2, 3, 6, 7})
        EXPECT_TRUE(d->Frame[size_t(n)]->isVisibleTo(d)) << n;
    for (int n : {4, 5, 8})
        EXPECT_FALSE(d->Frame[size_t(n)]->isVisibleTo(d)) << n;
    EXPECT_EQ(Text(*d, "LabelHighVoltage(0)"), " 750");
    EXPECT_EQ(Text(*d, "LabelmA(2)"), "n.a.") << "the Tolv reports no 24 V currents";

    // F4 goes to the main window and starts a measurement; the battery current has to differ
    // between at least two of the next four polls.
    Key(Qt::Key_F4);
    QStringList battery;
    for (int i = 0; i < 4; ++i) {
        Tick();
        battery << Text(*d, "LabelBattery(1)");
    }
    battery.removeDuplicates();
    EXPECT_GT(battery.size(), 1) << "the battery current moves under load";

    // An over-current of the -12 V supply shows red until it is gone.
    Analyser().InjectOverCurrent(devlink::status::OverCurrentN12);
    Tick();
    // The window updates its labels in place, so the pointer stays good across the polls below.
    auto* n12 = d->findChild<QLabel*>(QStringLiteral("LabelPreampCurrent(1)"));
    EXPECT_TRUE(Red(n12));
    EXPECT_EQ(n12->text(), " 250");
    // 0 clears the injected over-current, and the next poll has to take the red away.
    Analyser().InjectOverCurrent(0);
    Tick();
    EXPECT_FALSE(Red(n12));

    // Pin 5 as a resistance: the command, "Ohm", and "?" for as long as the lock runs.
    auto* resistance = d->findChild<QRadioButton*>(QStringLiteral("OptionPin5Unit(1)"));
    Click(resistance);
    EXPECT_EQ(Calls({Routine::SetPin5CurrentSource}),
              std::vector<std::string>{"QORN_SET_PIN5_CURRENT_SOURCE(1)"});
    EXPECT_EQ(Text(*d, "LabelPin5Unit"), "Ohm");
    EXPECT_EQ(Text(*d, "LabelAnalogVoltage(1)"), "?");
    Tick();
    EXPECT_EQ(Text(*d, "LabelAnalogVoltage(1)"), "?");
    // Stopping the timer ends the lock at once, so the next poll shows a number without the test
    // waiting for it.
    d->TimerLock->stop(); // its tick only stops it
    Tick();
    bool ok = false;
    // toInt fails on "?", "n.a." and "> 8000", so ok proves that a real reading is shown.
    const int ohms = Text(*d, "LabelAnalogVoltage(1)").toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(ohms, 1080, 30) << "the detector's thermistor at about 23 °C";

    // Opening it again only brings it forward, with the warning sound.
    const int sounds = seams.WarningSounds();
    Command("CmdHelpDiagnostics");
    // The pointer has to be the same: a second command must not build a second window.
    EXPECT_EQ(Diagnostics(), d);
    EXPECT_EQ(seams.WarningSounds(), sounds + 1);

    // Esc is sent to the main window, not to the diagnostics window, and still closes the latter.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Diagnostics(), nullptr);
    EXPECT_FALSE(S().main.bDiagnosticsWindowShown);
}

TEST_F(ExtPortWindows, CtrlDShowsTheDebugTextAndEscCloses) {
    StartProgram();
    Command("CmdHelpDiagnostics");
    // The shortcut too is pressed in the main window.
    Key(Qt::Key_D, Qt::ControlModifier);
    DebugWindow* w = Debug();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(S().main.bDebugWindowShown);
    EXPECT_EQ(w->windowTitle(), "MCA-ZEF debug information");
    const QString info1 = w->TextInfo1->toPlainText();
    EXPECT_TRUE(info1.contains("MCA-ZEF features:"));
    EXPECT_TRUE(info1.contains(QString::fromUtf8("• Extension port:                 yes")));
    EXPECT_TRUE(info1.contains("Counter1:"));
    // The second page holds this filler until its tab is chosen; changing to the tab fills it with
    // the analyser's text.
    EXPECT_EQ(w->TextInfo2->toPlainText(), "Text2\n");
    w->SSTabGroups->setCurrentIndex(1);
    EXPECT_TRUE(w->TextInfo2->toPlainText().startsWith("Serial number:")) << "the analyser's own debug text";
    // toPlainText gives plain line feeds, while DebugInfoText keeps the CR LF line ends that the
    // spectrum file needs.
    EXPECT_TRUE(DebugInfoText().contains("MCA-ZEF features:\r\n"));

    // A spectrum saved while the window is open keeps both pages.
    const QString path = home.path() + QStringLiteral("/debug.spe");
    ASSERT_TRUE(spectrum_file::WriteSpectrumFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("$DEBUG_INFO\r\n"));
    EXPECT_TRUE(saved.contains("MCA-ZEF features:\r\n"));

    // Esc closes the debug window first, then the diagnostics.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Debug(), nullptr);
    EXPECT_FALSE(S().main.bDebugWindowShown);
    // One Esc closes one window, so the diagnostics are still open here.
    EXPECT_NE(Diagnostics(), nullptr);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Diagnostics(), nullptr);
}

TEST_F(ExtPortWindows, AGpsOnPartAGivesItsPositionLiveAndWithTheSpectrum) {
    StartProgram();
    Operate<ExtWindow>([&](ExtWindow& w) {
        EXPECT_EQ(w.windowTitle(), "Extension Port Setup");
        Choose(w.Combo[0], QStringLiteral("RS232 (TX/RX, with data buffering)"));
        // The inner handler has to be registered before the click on Command[0] below, because
        // that click opens the dialog.
        Operate<Rs232SetupWindow>([&](Rs232SetupWindow& rs) {
            EXPECT_EQ(rs.ComboBaudrate->currentText(), "9600");
            Choose(rs.ComboBaudrate, QStringLiteral("4800"));
            Click(rs.CommandOk);
        });
        Click(w.Command[0]);
        // Part C cannot receive while A does.
        seams.ExpectMessage(QStringLiteral("The clicked feature conflicts with the feature at part A!"));
        Choose(w.Combo[2], QStringLiteral("RS232 (RX)"));
        // A refused choice puts the list back to "off", so the OK below sends 0 for part C.
        EXPECT_EQ(w.Combo[2]->currentText(), "off");
        Click(w.CommandOk);
    });
    // This opens the window and so sets the handlers above going; it returns once the window is
    // closed.
    Command("CmdSetupExtension");
    // The RS232 dialog sends its call on its own OK, so that call comes before the port's. 1302 is
    // the divisor for 4800 baud, and format 3 is the longest word with no parity and one stop bit.
    // The six port arguments are parts A to F, with 5 for RS232 with data buffering.
    EXPECT_EQ(Calls({Routine::SetExtensionRs232, Routine::SetExtensionPort}),
              (std::vector<std::string>{"QORN_SET_EXTENSION_RS232(1302, 3)",
                                        "QORN_SET_EXTENSION_PORT(5, 0, 0, 0, 0, 0)"}));
    EXPECT_TRUE(window->TimerComm->isActive());

    Command("CmdAnalysisExtDataInput");
    ExtInputWindow* data = ExtInput();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(window->Command(QStringLiteral("CmdAnalysisExtDataInput"))->isChecked());
    EXPECT_EQ(data->SSTab->currentIndex(), 1) << "part A receives and no counter is set";
    EXPECT_TRUE(data->OptionSource[0]->isChecked());
    Choose(data->ComboInterpretation, QStringLiteral("Interpret as GPS"));
    // At 200 ms into a second the clock moves 1300 ms, to 500 ms into a later one. The Tick after
    // it adds whole seconds and so keeps that place.
    AlignToHalfSecond();
    Tick();
    EXPECT_EQ(data->LabelOutput->text().toStdString(), kPosition.toStdString());

    // Measured with data buffering, the position is kept with the spectrum and saved with it.
    Key(Qt::Key_F4);
    Tick();
    // Measuring has to stop at this point of the second, so that the data kept with the spectrum
    // ends with complete sentences.
    AlignToHalfSecond();
    Key(Qt::Key_F4);
    // The second source is the data kept with the spectrum instead of the live input; the position
    // has to come out the same.
    Click(data->OptionSource[1]);
    EXPECT_EQ(data->LabelOutput->text().toStdString(), kPosition.toStdString());
    const QString path = home.path() + QStringLiteral("/gps.spe");
    ASSERT_TRUE(spectrum_file::WriteSpectrumFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The block holds the 1024 bytes as 32 lines of hexadecimal pairs.
    const QList<QByteArray> lines = saved.split('\n');
    // Splitting at the line feed leaves the carriage return on each line, so it is part of the
    // heading searched for. indexOf gives -1 when the heading is absent, which the next line turns
    // into a failure.
    const qsizetype block = lines.indexOf("$MCA_ZEF_EXT_PORT_RS232_INPUT:\r");
    ASSERT_GE(block, 0);
    QByteArray hex;
    // 32 lines of 32 bytes make the 1024. The second condition keeps the loop inside a file that
    // ends early, and trimmed removes the carriage return before the hex is joined.
    for (qsizetype i = block + 1; i <= block + 32 && i < lines.size(); ++i)
        hex += lines[i].trimmed();
    const QByteArray bytes = QByteArray::fromHex(hex);
    ASSERT_EQ(bytes.size(), 1024);
    // The saved bytes go through the text functions again, which shows that the file alone is
    // enough to recover the position.
    EXPECT_EQ(GpsText(ReceivedText(reinterpret_cast<const uint8_t*>(bytes.constData()), 1024)).toStdString(),
              kPosition.toStdString());

    // The same command closes the open window and clears its check mark. The source and the
    // interpretation stay in the settings for the next opening.
    Command("CmdAnalysisExtDataInput");
    EXPECT_EQ(ExtInput(), nullptr);
    EXPECT_FALSE(window->Command(QStringLiteral("CmdAnalysisExtDataInput"))->isChecked());
    EXPECT_EQ(S().extPort.ExtInputSource, 1);
    EXPECT_EQ(S().extPort.ExtInputInterpretation, 1);
    EXPECT_EQ(S().extPort.ExtInputLastTab, 0) << "the tab was never changed";
}

TEST_F(ExtPortWindows, Pulser1LoopedToCounter1CountsAThousandASecond) {
    StartProgram();
    Operate<ExtWindow>([&](ExtWindow& w) {
        // Combo and Command are indexed by part, 0 for A to 5 for F, so 3 is part D and 4 is part
        // E.
        Choose(w.Combo[3], QStringLiteral("Pulser 1 (common start)"));
        Operate<ExtPulserSetupWindow>([&](ExtPulserSetupWindow& p) {
            EXPECT_EQ(p.LabelUnit[0]->text(), "* 10 ns");
            // 100000 x 10 ns is a period of 1 ms, hence a thousand pulses a second; the width of
            // 1000 x 10 ns is 10 µs.
            EXPECT_EQ(p.TextPeriod->text(), "100000");
            EXPECT_EQ(p.TextPulseWidth->text(), "1000");
            Click(p.CommandOk);
        });
        Click(w.Command[3]);
        Choose(w.Combo[4], QStringLiteral("Counter 1"));
        Click(w.CommandOk);
    });
    Command("CmdSetupExtension");
    // OK on unchanged values sends nothing, so the sum of both counts has to be 0.
    EXPECT_EQ(Count(Routine::SetExtensionPulserPeriod) + Count(Routine::SetExtensionPulserWidth), 0)
        << "the values were left as they were";
    Command("CmdAnalysisExtDataInput");
    ExtInputWindow* data = ExtInput();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->SSTab->currentIndex(), 0) << "counter 1 is set";
    Key(Qt::Key_F4);
    // Five ticks of two seconds give about 10000 counts; the tolerance of 300 allows for 0.3
    // seconds more or less.
    for (int i = 0; i < 5; ++i)
        Tick();
    // Ten seconds of ticks, and the link's time for the calls of the start.
    EXPECT_NEAR(data->LabelCounter[0]->text().toDouble(), 10000, 300);
    EXPECT_EQ(data->LabelCps[0]->text(), "1000");
    Key(Qt::Key_F4); // stop: the evaluation screen shows the counter kept with the spectrum and its rate
    EXPECT_TRUE(S().main.bEvaluationScreen);
    const auto& s = S().main.tSpectrum;
    EXPECT_EQ(data->LabelCounter[0]->text(), QString::number(s.lExtPortCounter[0]));
    // The real time kept with the spectrum is the analyser's own: the pulser's rate within 0.1 %.
    EXPECT_NEAR(s.lExtPortCounter[0] / s.dRealTime, 1000, 1.0)
        << s.lExtPortCounter[0] << " in " << s.dRealTime;
    Tick();
    // After the stop the rate is the kept counter divided by the kept real time, so it is close to
    // 1000 but need not be a whole number.
    EXPECT_NEAR(data->LabelCps[0]->text().toDouble(), 1000, 1.0);
    // section returns what follows the decimal point, which has to be three digits.
    EXPECT_EQ(data->LabelCps[0]->text().section(u'.', 1).size(), 3) << "below 10000 with three decimals";
}

TEST_F(ExtPortWindows, ThePulsersPeriodStaysAboveItsWidthWhileItIsSent) {
    StartProgram(devlink::sim::DefaultProfile(), [] {
        // The first argument is the line, and 3 is part D. The starting values 2000 and 800 decide
        // the order of the calls expected at the end.
        ASSERT_EQ(devlink::QORN_SET_EXTENSION_PULSER_PERIOD(3, 2000), 0);
        ASSERT_EQ(devlink::QORN_SET_EXTENSION_PULSER_WIDTH(3, 800), 0);
        ASSERT_EQ(devlink::QORN_SET_EXTENSION_PORT(0, 5, 0, 1, 0, 0), 0); // counter 2 on B, pulser 1 on D
    });
    // This only registers the handler for the next pulser dialog. It has to be called before each
    // click on Command[3], and once for each click.
    const auto configure = [this](const char* period, const char* width) {
        Operate<ExtPulserSetupWindow>([period, width](ExtPulserSetupWindow& p) {
            Type(p.TextPeriod, QString::fromLatin1(period));
            Type(p.TextPulseWidth, QString::fromLatin1(width));
            Click(p.CommandOk);
        });
    };
    Operate<ExtWindow>([&](ExtWindow& w) {
        EXPECT_EQ(w.Combo[3]->currentText(), "Pulser 1 (common start)");
        // From 2000 / 800 the new period of 1000 is still above the old width, so the period goes
        // first and the width of 600 follows.
        configure("1000", "600");
        Click(w.Command[3]);
        // The analyser now holds 1000 / 600. A period of 500 would fall below that width, so the
        // width of 100 is sent first.
        configure("500", "100");
        Click(w.Command[3]);
        // The pulser of part B while B counts: B is switched off in the analyser first.
        Choose(w.Combo[1], QStringLiteral("Pulser 2 (common start)"));
        Operate<ExtPulserSetupWindow>([&](ExtPulserSetupWindow& p) {
            EXPECT_EQ(p.LabelUnit[0]->text(), QString::fromUtf8("* 10 µs"));
            // In this coarser unit 4294967 is the largest period that fits, so seven characters
            // are enough.
            EXPECT_EQ(p.TextPeriod->maxLength(), 7);
            Click(p.findChild<QPushButton*>(QStringLiteral("CommandCancel")));
        });
        Click(w.Command[1]);
        // Cancel does not take back what was already sent: the pulser values and part B's
        // switching off stay in the list below.
        Click(w.CommandCancel);
    });
    Command("CmdSetupExtension");
    // The last call sets part B to 0 and leaves pulser 1 on part D, the fourth argument, as it
    // was.
    EXPECT_EQ(Calls({Routine::SetExtensionPulserPeriod, Routine::SetExtensionPulserWidth,
                     Routine::SetExtensionPort}),
              (std::vector<std::string>{
                  "QORN_SET_EXTENSION_PULSER_PERIOD(3, 1000)", "QORN_SET_EXTENSION_PULSER_WIDTH(3, 600)",
                  "QORN_SET_EXTENSION_PULSER_WIDTH(3, 100)", "QORN_SET_EXTENSION_PULSER_PERIOD(3, 500)",
                  "QORN_SET_EXTENSION_PORT(0, 0, 0, 1, 0, 0)"}));
}

TEST_F(ExtPortWindows, ThePulserDialogChecksItsEntries) {
    StartProgram();
    Operate<ExtWindow>([&](ExtWindow& w) {
        Choose(w.Combo[3], QStringLiteral("Pulser 1 (common start)"));
        Operate<ExtPulserSetupWindow>([&](ExtPulserSetupWindow& p) {
            // Equal values are already an error, since the period has to be greater than the
            // width; 99 against 100 is the closest pair allowed.
            Type(p.TextPeriod, QStringLiteral("100"));
            Type(p.TextPulseWidth, QStringLiteral("100"));
            EXPECT_EQ(p.LabelNoteError[0]->text(), "Error!");
            EXPECT_EQ(p.LabelNoteError[1]->text(), "Period <= Width");
            EXPECT_FALSE(p.CommandOk->isEnabled());
            Type(p.TextPulseWidth, QStringLiteral("99"));
            EXPECT_EQ(p.LabelNoteError[0]->text(), "Note!");
            EXPECT_EQ(p.LabelNoteError[1]->text(), "Period > Width");
            EXPECT_TRUE(p.CommandOk->isEnabled());
            Type(p.TextPeriod, QStringLiteral("0000000000"));
            EXPECT_FALSE(p.CommandOk->isEnabled()) << "ten zeros are no period";
            Type(p.TextPeriod, QStringLiteral("007"));
            Type(p.TextPulseWidth, QStringLiteral("5")); // the period box loses the focus
            EXPECT_EQ(p.TextPeriod->text(), "7");
            // The backspace empties the box. An empty period disables OK, but the box is left
            // alone while it has the focus.
            Type(p.TextPeriod, QStringLiteral("\b"));
            EXPECT_FALSE(p.CommandOk->isEnabled());
            // Leaving the empty period box fills in 2, the smallest valid period.
            testing_support::EnterBox(*p.TextPulseWidth);
            EXPECT_EQ(p.TextPeriod->text(), "2");
            Click(p.findChild<QPushButton*>(QStringLiteral("CommandCancel")));
        });
        Click(w.Command[3]);
        Click(w.CommandCancel);
    });
    Command("CmdSetupExtension");
    // Both dialogs were cancelled, so none of the typed values may reach the analyser.
    EXPECT_EQ(Count(Routine::SetExtensionPulserPeriod) + Count(Routine::SetExtensionPort), 0);
}

TEST_F(ExtPortWindows, OfflineTheChoiceGoesIntoTheLiveRecordsWithoutADeviceCall) {
    StartProgram();
    // The RS232 dialog loses the analyser; the window's OK then makes no call that could only fail.
    injector->FailNext(Routine::SetExtensionRs232);
    Operate<ExtWindow>([&](ExtWindow& w) {
        Choose(w.Combo[0], QStringLiteral("RS232 (TX/RX)"));
        Operate<Rs232SetupWindow>([&](Rs232SetupWindow& rs) {
            Choose(rs.ComboBaudrate, QStringLiteral("4800"));
            // This OK makes the call that was set to fail, which takes the program offline while
            // the setup window stays open.
            Click(rs.CommandOk);
        });
        Click(w.Command[0]);
        EXPECT_FALSE(S().core.bMcaOnline);
        // The lists can still be used offline, and this choice is meant for the live records.
        Choose(w.Combo[4], QStringLiteral("Counter 1"));
        Click(w.CommandOk);
    });
    Command("CmdSetupExtension");
    // The failed call is the only one in the log; the window's OK adds no further call.
    EXPECT_EQ(Calls({Routine::SetExtensionRs232, Routine::SetExtensionPort, Routine::SetFastTriggerInput}),
              std::vector<std::string>{"QORN_SET_EXTENSION_RS232(1302, 3)"});
    const auto& ex = S().main.tSpectrum.tMcaStateZefEx;
    // Code 4 on part A and code 1 on part E arrive in the records as chosen. The divisor checked
    // below is there too, although its call failed.
    EXPECT_EQ(std::vector<int>(ex.byExtPortFeature, ex.byExtPortFeature + 6),
              (std::vector<int>{4, 0, 0, 0, 1, 0}));
    EXPECT_EQ(ex.nExtRs232Divisor, 1302);
    EXPECT_EQ(inOutWindows, 1) << "the main window went offline after the window";

    // Offline the data window falls back to the data kept with the spectrum.
    Command("CmdAnalysisExtDataInput");
    ASSERT_NE(ExtInput(), nullptr);
    // Offline there is no live input to read, so the current source is disabled and the kept data
    // is selected instead.
    EXPECT_FALSE(ExtInput()->OptionSource[0]->isEnabled());
    EXPECT_TRUE(ExtInput()->OptionSource[1]->isChecked());
}

// The RS232 dialog's rows at their designed tops in the window's inside (120, 480, 840 and 1200 twips, the
// buttons at 1680; 15 twips a pixel): the first list a margin below the caption bar, not touching it.
TEST_F(ExtPortWindows, TheRs232SetupRowsStandAtTheirDesignedTops) {
    StartProgram();
    Operate<ExtWindow>([&](ExtWindow& w) {
        Choose(w.Combo[0], QStringLiteral("RS232 (TX/RX)"));
        Operate<Rs232SetupWindow>([&](Rs232SetupWindow& rs) {
            const QComboBox* lists[4] = {rs.ComboBaudrate, rs.ComboWordLength, rs.ComboParity,
                                         rs.ComboStopBits};
            // The designed tops in twips divided by 15: 120 gives 8, 480 gives 32, 840 gives 56
            // and 1200 gives 80. The buttons at 1680 give 112.
            const int tops[4] = {8, 32, 56, 80};
            for (int i = 0; i < 4; ++i) {
                const auto* caption = rs.findChild<QLabel*>(QStringLiteral("Label1(%1)").arg(i));
                ASSERT_NE(caption, nullptr) << i;
                EXPECT_EQ(caption->y(), tops[i]) << caption->text().toStdString();
                EXPECT_EQ(lists[i]->y(), tops[i]) << lists[i]->objectName().toStdString();
            }
            for (const char* name : {"CommandOk", "CommandCancel", "CommandHelp"}) {
                const auto* button = rs.findChild<QPushButton*>(QString::fromLatin1(name));
                ASSERT_NE(button, nullptr) << name;
                EXPECT_EQ(button->y(), 112) << name;
                // Besides its top, a button's lower edge has to lie inside the window, or it would
                // be cut off.
                EXPECT_LT(button->geometry().bottom(), rs.height()) << name;
            }
            // The dialog has to be closed in its handler, as the window behind it waits for it;
            // the same holds for the window's own OK below.
            Click(rs.CommandOk);
        });
        Click(w.Command[0]);
        Click(w.CommandOk);
    });
    Command("CmdSetupExtension");
}

TEST_F(ExtPortWindows, SetupSummaryOfAZef) {
    StartProgram();
    Operate<SummaryZefWindow>([&](SummaryZefWindow& z) {
        EXPECT_EQ(z.windowTitle(), "Setup Summary");
        EXPECT_EQ(z.SSTab->currentIndex(), 0);
        EXPECT_EQ(Text(z, "LabelHV(0)"), "+ 750");
        EXPECT_EQ(Text(z, "LabelHV(1)"), "unused");
        EXPECT_EQ(Text(z, "LabelMcs(1)"), "1000000");
        EXPECT_EQ(Text(z, "LabelMcs(3)"), "LLD/ULD");
        EXPECT_EQ(Text(z, "LabelMca(0)"), "4096");
        EXPECT_EQ(Text(z, "LabelGating(0)"), "None");
        EXPECT_EQ(Text(z, "LabelStabilization(0)"), "off");
        for (int t = 0; t < 6; ++t)
            EXPECT_TRUE(z.SSTab->isTabEnabled(t)) << t;
        // Six tabs in two rows of three; a click on one in the second row shows its page.
        std::vector<QPushButton*> tabs;
        for (int t = 0; t < 6; ++t) {
            tabs.push_back(z.findChild<QPushButton*>(QStringLiteral("Tab(%1)").arg(t)));
            ASSERT_NE(tabs.back(), nullptr) << t;
            EXPECT_TRUE(tabs.back()->isVisible()) << t;
        }
        // The window draws its tabs as separate buttons, so the tab widget's own bar has to stay
        // hidden.
        EXPECT_FALSE(z.SSTab->tabBar()->isVisible()) << "no third row of the same tabs";
        EXPECT_EQ(tabs[0]->text(), "High voltage");
        EXPECT_EQ(tabs[5]->text(), "Stabilization");
        // Equal y values prove one row: tabs 0 to 2 share the first, 3 to 5 the second, which lies
        // lower and starts at the same x.
        for (int t : {1, 2})
            EXPECT_EQ(tabs[size_t(t)]->y(), tabs[0]->y()) << t;
        for (int t : {4, 5})
            EXPECT_EQ(tabs[size_t(t)]->y(), tabs[3]->y()) << t;
        EXPECT_GT(tabs[3]->y(), tabs[0]->y());
        EXPECT_EQ(tabs[3]->x(), tabs[0]->x());
        EXPECT_TRUE(tabs[0]->isChecked());
        // The click has to change the page and move the check mark from the first button to this
        // one.
        Click(tabs[3]);
        EXPECT_EQ(z.SSTab->currentIndex(), 3);
        EXPECT_TRUE(tabs[3]->isChecked());
        EXPECT_FALSE(tabs[0]->isChecked());
        // Closes the dialog, so that the command that opened it can return.
        z.reject();
    });
    Command("CmdSetupSummary");
    // Without a list of routines Calls returns every logged call, so an empty result means that
    // the summary made none.
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "the summary shows the records as they stand";
    EXPECT_TRUE(window->TimerComm->isActive());
}

TEST_F(ExtPortWindows, SetupSummaryOfAKib) {
    // Last used with this program at 700 V, so its setup is taken over.
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    kib.initialAppTag = QStringLiteral("VLTR");
    kib.initialHighVoltage = 700;
    StartProgram(kib);
    // The checks below rely on the analyser's setup having been taken over, so the test stops here
    // if the program is not online.
    ASSERT_TRUE(S().core.bMcaOnline);
    ASSERT_EQ(S().main.tSpectrum.nMcaModel, devlink::model::Kib);
    Operate<SummaryWindow>([&](SummaryWindow& k) {
        EXPECT_EQ(k.windowTitle(), "Setup summary");
        EXPECT_EQ(Text(k, "LabelHV(0)"), "+ 700");
        EXPECT_EQ(Text(k, "LabelMca(0)"), "4096");
        EXPECT_EQ(Text(k, "LabelMca(4)"), "Amplifier");
        EXPECT_EQ(Text(k, "LabelAmplifier(6)"), "10");
        EXPECT_EQ(Text(k, "LabelMcs(1)"), "1000");
        EXPECT_EQ(Text(k, "LabelStabilization"), "Stabilization off");
        EXPECT_EQ(Text(k, "LabelPreampPower(0)"), "on");
        EXPECT_TRUE(k.findChild<QLabel*>(QStringLiteral("LabelMca(2)"))->isEnabled()) << "the LLD/ULD input";
        // Sent to the summary itself and not to the main window, unlike the keys in the other
        // tests.
        QTest::keyClick(&k, Qt::Key_Escape);
        EXPECT_FALSE(k.isVisible());
    });
    Command("CmdSetupSummary");
}

TEST_F(ExtPortWindows, TheFeskSendsItsFastTriggerWithItsEdge) {
    devlink::sim::Profile fesk = devlink::sim::ZefProfile(devlink::Edition::Fesk);
    fesk.initialAppTag = QStringLiteral("VLTR");
    fesk.initialHighVoltage = 650;
    StartProgram(fesk);
    ASSERT_TRUE(S().core.bMcaOnline);
    Operate<ExtWindow>([&](ExtWindow& w) {
        // The entries carry their feature codes as data, so code 4 is found whatever its position
        // in the list.
        EXPECT_EQ(w.Combo[1]->itemText(w.Combo[1]->findData(4)), "Signal passing");
        Choose(w.Combo[5], QStringLiteral("Fast trigger"));
        // The button for the fast trigger needs firmware 0x2001 or later on this edition, which
        // 0x2101 meets.
        ASSERT_TRUE(w.Command[5]->isEnabled()) << "firmware 0x2101";
        Operate<ExtPolaritySetupWindow>([&](ExtPolaritySetupWindow& p) {
            EXPECT_EQ(p.ComboPolarity->itemText(0), "Rising edge");
            EXPECT_EQ(p.ComboPolarity->itemText(1), "Falling edge");
            EXPECT_EQ(p.ComboPolarity->currentIndex(), 0);
            Choose(p.ComboPolarity, QStringLiteral("Falling edge"));
            Click(p.CommandOk);
        });
        Click(w.Command[5]);
        // A line's polarity speaks of levels as well.
        Choose(w.Combo[4], QStringLiteral("Trigger 1"));
        Operate<ExtPolaritySetupWindow>([&](ExtPolaritySetupWindow& p) {
            EXPECT_EQ(p.ComboPolarity->itemText(0), "active high / rising edge");
            Choose(p.ComboPolarity, QStringLiteral("active low / falling edge"));
            Click(p.CommandOk);
        });
        Click(w.Command[4]);
        Click(w.CommandOk);
    });
    Command("CmdSetupExtension");
    EXPECT_EQ(Calls({Routine::SetExtensionPolarity, Routine::SetExtensionPort, Routine::SetFastTriggerInput}),
              (std::vector<std::string>{"QORN_SET_EXTENSION_POLARITY(4, 1)",
                                        "QORN_SET_EXTENSION_PORT(0, 0, 0, 0, 2, 0)",
                                        "QORN_SET_FAST_TRIGGER_INPUT(1, 1)"}));
    EXPECT_EQ(S().main.tSpectrum.tMcaStateZefEx.byExtPortFeature[4], 2) << "read back after the window";

    // Opened again, part F shows the fast trigger the analyser runs, whatever its port code.
    Operate<ExtWindow>([&](ExtWindow& w) {
        // The port code of part F is 0, so the list has to take this entry from the fast trigger's
        // own setting.
        EXPECT_EQ(w.Combo[5]->currentText(), "Fast trigger");
        Click(w.CommandCancel);
    });
    Command("CmdSetupExtension");
}

TEST_F(ExtPortWindows, DiagnosticsOfAFeskReadTheDetectorAndThePowerModule) {
    devlink::sim::Profile fesk = devlink::sim::ZefProfile(devlink::Edition::Fesk);
    fesk.initialAppTag = QStringLiteral("VLTR");
    fesk.initialHighVoltage = 650;
    StartProgram(fesk);
    Command("CmdHelpDiagnostics");
    // Opening the diagnostics reads the analyser's state first and the detector's data after it.
    EXPECT_EQ(Calls({Routine::QueryStateZef, Routine::QueryDetectorInfo}),
              (std::vector<std::string>{"QORN_QUERY_STATEZEF()", "QORN_QUERY_DETECTOR_INFO(0)"}));
    DiagnosticsWindow* d = Diagnostics();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Frame[0]->title(), "MCA-ZEF Fesk");
    for (int n : {4, 6, 7, 8})
        EXPECT_TRUE(d->Frame[size_t(n)]->isVisibleTo(d)) << n;
    for (int n : {1, 2, 3, 5})
        EXPECT_FALSE(d->Frame[size_t(n)]->isVisibleTo(d)) << n;
    EXPECT_EQ(d->Frame[4]->title(), "Voltages / Currents");
    EXPECT_EQ(Text(*d, "LabelUsbDalv(0)"), "Power supply:");
    EXPECT_TRUE(Text(*d, "LabelUsbDalv(1)").endsWith(" mA")) << "a new module measuring only the current";
    EXPECT_EQ(Text(*d, "LabelHvDalv"), " 649 V")
        << "650 V read as the monitor's 541: 541 x 3000 / 2499, truncated";
    EXPECT_EQ(Text(*d, "LabelDetectorType"), "LaBr3(Ce) 1.5\"x1.5\" (LaBr3)");
    EXPECT_EQ(Text(*d, "LabelDetectorSN"), "13107");
    Key(Qt::Key_Escape);

    // A detector query that fails takes the program offline, and the window stays shut.
    injector->FailNext(Routine::QueryDetectorInfo);
    Command("CmdHelpDiagnostics");
    EXPECT_EQ(Diagnostics(), nullptr);
    // The failed query is treated as a lost link: the program goes offline and no half-filled
    // window appears.
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1);
}

// The Fesk's pulsed pin-5 source (mode 2): loading keeps "Voltage", so its first refresh selects
// "Resistance" and sends the command; when that fails, the loading fails with it.
TEST_F(ExtPortWindows, APin5CommandThatFailsInTheFirstRefreshLeavesNoWindowShown) {
    devlink::sim::Profile fesk = devlink::sim::ZefProfile(devlink::Edition::Fesk);
    fesk.initialAppTag = QStringLiteral("VLTR");
    StartProgram(fesk, [] { ASSERT_EQ(devlink::QORN_SET_PIN5_CURRENT_SOURCE(2), 0); });
    // The records have to hold mode 2 before the window opens; otherwise the first refresh would
    // have nothing to change and the test would prove nothing.
    ASSERT_EQ(S().main.tSpectrum.tMcaPower.nPin5Mode, 2);

    Command("CmdHelpDiagnostics");
    DiagnosticsWindow* d = Diagnostics();
    ASSERT_NE(d, nullptr);
    // The refresh itself sends this command, without a click from the test.
    EXPECT_EQ(Calls({Routine::SetPin5CurrentSource}),
              std::vector<std::string>{"QORN_SET_PIN5_CURRENT_SOURCE(1)"});
    EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("OptionPin5Unit(1)"))->isChecked());
    EXPECT_EQ(Text(*d, "LabelPin5Unit"), "Ohm");
    Key(Qt::Key_Escape);
    ASSERT_EQ(Diagnostics(), nullptr);
    // The window left the analyser in mode 1, so mode 2 is set again directly in the device. The
    // Tick then brings it into the records, which the assertion below confirms.
    ASSERT_EQ(devlink::QORN_SET_PIN5_CURRENT_SOURCE(2), 0);
    Tick();
    ASSERT_EQ(S().main.tSpectrum.tMcaPower.nPin5Mode, 2);

    injector->FailNext(Routine::SetPin5CurrentSource);
    Command("CmdHelpDiagnostics");
    EXPECT_EQ(Diagnostics(), nullptr);
    EXPECT_FALSE(S().main.bDiagnosticsWindowShown);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1);
    // A null pointer from Diagnostics does not prove that nothing is on the screen, so the
    // top-level widgets are searched for a window left visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == QLatin1String("DiagnosticsWindow"));
}

TEST_F(ExtPortWindows, DiagnosticsOfAKib) {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    kib.initialAppTag = QStringLiteral("VLTR");
    kib.initialHighVoltage = 700;
    StartProgram(kib);
    Command("CmdHelpDiagnostics");
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "no query of its own for a KIB";
    DiagnosticsWindow* d = Diagnostics();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Frame[0]->title(), "MCA-KIB");
    // 0402 belongs to the 0x04xx hardware that has frame 6, which is why 6 is among the visible
    // frames below.
    EXPECT_EQ(Text(*d, "LabelHardware"), "0402");
    EXPECT_EQ(Text(*d, "LabelFirmware"), "0236");
    EXPECT_EQ(Text(*d, "LabelFastDiscr"), "400");
    for (int n : {1, 2, 3, 5, 6})
        EXPECT_TRUE(d->Frame[size_t(n)]->isVisibleTo(d)) << n;
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("LabelPreampVoltage(0)"))->isVisibleTo(d));
    EXPECT_EQ(Text(*d, "LabelPreampCurrent(3)"), " 4") << "the KIB fills its -24 V current";
    // The poll now also reads the detector temperature of hardware 0x04xx.
    Tick();
    // StartProgram emptied the log after its own poll, so the single query counted here comes from
    // the poll just made.
    EXPECT_EQ(Count(Routine::QueryVoltageCurrentEx), 1);
    EXPECT_TRUE(Text(*d, "LabelTemp(1)").endsWith("   °C  "));
    EXPECT_EQ(Text(*d, "LabelTemp(0)"), "n.a.");
}

TEST_F(ExtPortWindows, AFailedReadOfTheCurrentDataTakesTheProgramOffline) {
    // Code 4 on part A makes it receive, so the window opens on the RS232 page with the live
    // source selected, as the assertions below require.
    StartProgram(devlink::sim::DefaultProfile(),
                 [] { ASSERT_EQ(devlink::QORN_SET_EXTENSION_PORT(4, 0, 0, 0, 0, 0), 0); });
    Command("CmdAnalysisExtDataInput");
    ExtInputWindow* data = ExtInput();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->SSTab->currentIndex(), 1);
    ASSERT_TRUE(data->OptionSource[0]->isChecked());
    injector->FailNext(Routine::QueryExtensionRs232Rx);
    Tick();
    EXPECT_FALSE(S().core.bMcaOnline);
    // The output is emptied when the read fails, so no old text passes for current data.
    EXPECT_EQ(data->LabelOutput->text(), "");
    EXPECT_EQ(inOutWindows, 1);
    // Offline the current data cannot be chosen; the next refresh falls back to the buffered data.
    EXPECT_TRUE(data->UpdateExtInput());
    EXPECT_FALSE(data->OptionSource[0]->isEnabled());
    EXPECT_TRUE(data->OptionSource[1]->isChecked());
}

TEST_F(ExtPortWindows, AnRs232ConflictTheAnalyserReportsIsUndoneOnOpening) {
    // Parts A and C both start with code 4, a pair the lists themselves would refuse.
    StartProgram(devlink::sim::DefaultProfile(),
                 [] { ASSERT_EQ(devlink::QORN_SET_EXTENSION_PORT(4, 0, 4, 0, 0, 0), 0); });
    seams.ExpectMessage(QStringLiteral("The clicked feature conflicts with the feature at part A!"));
    Operate<ExtWindow>([&](ExtWindow& w) {
        // Part A keeps its setting and part C gives way, with its configure button disabled.
        EXPECT_EQ(w.Combo[0]->currentText(), "RS232 (TX/RX)");
        EXPECT_EQ(w.Combo[2]->currentText(), "off");
        EXPECT_FALSE(w.Command[2]->isEnabled());
        Click(w.CommandOk);
    });
    Command("CmdSetupExtension");
    // OK then writes the corrected state to the analyser: part C, which held 4, is sent as 0.
    EXPECT_EQ(Calls({Routine::SetExtensionPort}),
              std::vector<std::string>{"QORN_SET_EXTENSION_PORT(4, 0, 0, 0, 0, 0)"});
}

TEST_F(ExtPortWindows, TheDataWindowComesBackAsItWasLeft) {
    StartProgram(devlink::sim::DefaultProfile(), [] {
        ASSERT_EQ(devlink::QORN_SET_EXTENSION_PORT(4, 0, 1, 0, 0, 0), 0); // RS232 on A, counter 2 on C
    });
    Command("CmdAnalysisExtDataInput");
    ExtInputWindow* data = ExtInput();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->SSTab->currentIndex(), 0) << "counter 2 is set, RS232 or not";
    data->SSTab->setCurrentIndex(1);
    // The tab is stored as its index plus one, so that 0 can mean it was never changed.
    EXPECT_EQ(S().extPort.ExtInputLastTab, 2);
    Choose(data->ComboInterpretation, QStringLiteral("Interpret as GPS"));
    Click(data->OptionSource[1]);
    EXPECT_EQ(data->LabelOutput->text(), "Empty string!") << "nothing kept with the spectrum yet";
    data->move(40, 60);
    // The position is read back after the move, and this value, not the requested 40 and 60, is
    // what the reopened window has to match.
    const QPoint place = data->pos();
    Command("CmdAnalysisExtDataInput");
    ASSERT_EQ(ExtInput(), nullptr);

    Command("CmdAnalysisExtDataInput");
    data = ExtInput();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->pos(), place);
    // The first opening chose the counter page because a counter is set; now the remembered tab
    // takes precedence.
    EXPECT_EQ(data->SSTab->currentIndex(), 1);
    EXPECT_TRUE(data->OptionSource[1]->isChecked());
    EXPECT_EQ(data->ComboInterpretation->currentIndex(), 1);
}

TEST_F(ExtPortWindows, APartThatOffersOnlyOffShowsTheAnalysersCodeAndOkSendsItBack) {
    // The Sorn's port has no parts D and E (3 and 4) of its own: their lists offer "off" alone. The analyser
    // reports part E as trigger 1 all the same.
    StartProgram(devlink::sim::ZefProfile(devlink::Edition::Sorn));
    // Written into the program's own record, not into the analyser, and no Tick follows that would
    // poll again before the window opens.
    S().main.tSpectrum.tMcaStateZefEx.byExtPortFeature[4] = 2;
    Operate<ExtWindow>([&](ExtWindow& w) {
        EXPECT_EQ(w.Combo[3]->currentText(), "off");
        EXPECT_FALSE(w.Combo[3]->isEnabled());
        EXPECT_EQ(w.Combo[4]->currentText(), "Trigger 1");
        EXPECT_FALSE(w.Combo[4]->isEnabled());
        Click(w.CommandOk);
    });
    Command("CmdSetupExtension");
    // The fifth argument is part E. It goes back as 2, although the user could not have chosen
    // that value in the disabled list.
    EXPECT_EQ(Calls({Routine::SetExtensionPort}),
              std::vector<std::string>{"QORN_SET_EXTENSION_PORT(0, 0, 0, 0, 2, 0)"});
}
