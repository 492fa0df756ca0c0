// Losing and regaining the analyser in the running program: the poll's failure, the reconnect question,
// Connect and Disconnect, the assumed models, USB charging and the quit questions, with the real connection
// dialog.
#include "main_window/OfflineHandling.h"
#include "core/DeviceLink.h"
#include "core/InOutModes.h"
#include "core/InOutWindow.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/UiSeams.h"
#include "display/MainDisplay.h"
#include "main_window/CommandLine.h"
#include "main_window/LinkFaults.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SimFixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <deque>

namespace {

using devlink::Edition;
using devlink::Routine;
using main_window::MainWindow;
namespace mode = core::inout::mode;

// Answers QUERY_STATE as an analyser with a hardware failure would.
class BrokenHardware final : public devlink::Backend {
public:
    explicit BrokenHardware(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        // The inner backend answers first, so all fields but the acquisition state stay genuine. A
        // failed call is passed on untouched. The record is copied out and back because the call
        // carries it as raw data.
        const int32_t result = inner_.Execute(call);
        if (call.routine == Routine::QueryState && result == 0) {
            devlink::McaState state;
            std::memcpy(&state, call.data.data(), sizeof state);
            state.nAcquisitionState = devlink::acqstate::HardwareFailure;
            std::memcpy(call.data.data(), &state, sizeof state);
        }
        return result;
    }

private:
    // Only a reference is kept, so the inner backend must outlive this object.
    devlink::Backend& inner_;
};

// Runs the program against the simulated analyser with scripted operators. Expect queues one
// function, and each modal dialog takes the next one off the queue, in order. A dialog that finds
// the queue empty fails the test, and so does a function still waiting at the end.
class OfflineHandlingTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        // No analyser is plugged in at first, so a test that needs one calls Plug.
        Use(std::vector<devlink::sim::Profile>{});
        core::InstallModalHandler([this](QDialog& dialog) {
            // Rejecting the unexpected dialog lets the test fail with its name instead of waiting
            // for an answer.
            if (operators.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            // Copied and taken off the queue before it runs, so a dialog opened from within the
            // operator gets the next function and not this one again.
            auto operate = operators.front();
            operators.pop_front();
            dialog.show();
            if (auto* inOut = dynamic_cast<core::InOutWindow*>(&dialog)) {
                // Noted before the operator acts. The dialog can change its mode while it is open,
                // so this list holds one entry per dialog, not one per question.
                shownModes.push_back(S().core.nInOutMode);
                operate(*inOut);
            } else {
                ADD_FAILURE() << "not the connection dialog: " << dialog.objectName().toStdString();
            }
            return dialog.result();
        });
    }
    void TearDown() override {
        EXPECT_TRUE(operators.empty()) << "a dialog the test expected was never shown";
        // The handler captures this fixture and must not stay installed once the fixture is gone.
        core::InstallModalHandler(nullptr);
        faultsInstalled.reset();
    }

    // A fresh analyser behind the fault injector, with this program's tag in it and its link closed.
    void Plug(devlink::sim::Profile profile, int16_t volts = 0) {
        // The old injector is uninstalled first, because the simulator it wraps is replaced next
        // and the injector itself is destroyed further down.
        faultsInstalled.reset();
        UseFresh(std::move(profile));
        Open();
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(4, qornfncs::AppNameToUserData(u"VLTR")), 0);
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(volts, 0), 0);
        clock.Advance(60000);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        // The setup calls above go straight to the simulator. The injector comes in only now, so
        // its log and counts begin with the program's own calls.
        faults = std::make_unique<devlink::FaultInjector>(*backend);
        faultsInstalled.emplace(*faults);
    }
    // The next connection dialog is answered by `operate`.
    void Expect(std::function<void(core::InOutWindow&)> operate) { operators.push_back(std::move(operate)); }
    // The start dialog keeps the analyser's setup.
    void ExpectKeep() {
        // Cancel declines the reset that the dialog offers, and that is what keeps the setup.
        // Which of the two modes appears depends on the high voltage, and both are accepted.
        Expect([](core::InOutWindow& w) {
            EXPECT_TRUE(S().core.nInOutMode == mode::KeepHvOff || S().core.nInOutMode == mode::KeepHvOn);
            Click(w.CommandCancel);
        });
    }
    static core::ProgramState& S() { return core::State(); }
    static void Click(QPushButton* button) {
        // A failed ASSERT_TRUE leaves only this function: the hidden button is reported and not
        // clicked, and the operator goes on with its next step.
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Starts the program without the inspection dialog.
    void Start(MainWindow& w) {
        // The settings of an earlier run would name its analyser.
        QFile::remove(core::SettingsStore::FilePath(core::ApplicationName(1)));
        core::SettingsStore store(core::ApplicationName(1));
        // Must be saved before Form_Load runs. Otherwise the inspection dialog could come up and
        // meet a queue that holds no function for it.
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        ASSERT_TRUE(w.Form_Load(QString()));
        // Dialogs of the start itself are dropped, so tests compare only the modes opened
        // afterwards.
        shownModes.clear();
    }
    // The analyser found at a start: a ZEF with its high voltage left on.
    void PlugZefWithHighVoltageOn() {
        devlink::sim::Profile zef = devlink::sim::ZefProfile(Edition::Tolv);
        // Fixed, because the expected status bar text contains this number.
        zef.serialNumber = 3120;
        Plug(zef, 750);
    }
    // After the start the program is online and its poll runs: the next tick shows the analyser.
    void ExpectPolling(MainWindow& w) {
        ASSERT_TRUE(S().core.bMcaOnline);
        ASSERT_TRUE(w.TimerComm->isActive());
        // Time passes on the manual clock and the timer's handler is called directly, so a tick
        // takes place without real waiting.
        clock.Advance(2000);
        w.Acquisition().Procedures().TimerComm_Timer();
        EXPECT_EQ(w.StatusbarPanel[0]->text(), "MCA-ZEFTolv#3120 via USB");
        // Quitting counts as already confirmed, so close() raises no question. Here and in other
        // tests no operator is queued for one.
        S().main.bQuitConfirmed = true;
        w.close();
    }
    QAction* Cmd(MainWindow& w, const char* name) { return w.Command(QString::fromLatin1(name)); }
    // Asks the simulator and not the program's own flag, so a link left open behind an offline
    // program shows up.
    bool LinkOpen() { return backend->Connected() != nullptr; }
    // Puts one recognisable count into channel 7 of every row, and the title of a started
    // measurement, so that a later clearing can be seen in each row and in the title.
    void MarkSpectrum() {
        for (int row = 0; row < core::kSpectrumRows; ++row)
            S().main.tSpectrum.lData[row][7] = 77;
        S().main.tSpectrum.sTitle = QStringLiteral(" [Measurement #101010]");
    }

    std::unique_ptr<devlink::FaultInjector> faults;
    // Declared after faults, so on destruction the injector is uninstalled before it is deleted.
    std::optional<devlink::ScopedBackend> faultsInstalled;
    std::deque<std::function<void(core::InOutWindow&)>> operators;
    std::vector<int16_t> shownModes; // what the dialog showed when it opened
};

TEST_F(OfflineHandlingTest, ADroppedLinkShowsTheOfflineStateAndYesBringsTheAnalyserBack) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    ExpectKeep();
    MainWindow w;
    Start(w);
    ASSERT_TRUE(S().core.bMcaOnline);
    ASSERT_TRUE(w.TimerComm->isActive());
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->text(), "Dis&connect MCA");

    // The rejected amplitude spectrum is presented, which the analyser does not record.
    S().display.bShowRejected = true;
    S().display.nPresentation = 3;
    faults->DropLink();
    Expect([&](core::InOutWindow& d) {
        // While the question is shown the program is offline.
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
        EXPECT_FALSE(w.TimerComm->isActive());
        EXPECT_FALSE(LinkOpen());
        EXPECT_EQ(d.LabelRequest->text(), "Reconnect Qorn?");
        // OK reconnects, but the dialog stays open and turns to the question about the setup,
        // which Cancel then answers. Two questions therefore leave a single entry in shownModes.
        Click(d.CommandOk);
        EXPECT_EQ(S().core.nInOutMode, mode::KeepHvOff) << "reconnected, the setup taken over";
        Click(d.CommandCancel);
    });
    // The result is false although the analyser is back by the time the call returns: it stands
    // for the query that failed. The next query succeeds.
    EXPECT_FALSE(core::QueryDeviceStatus(w)) << "the poll's query fails";
    EXPECT_EQ(shownModes, std::vector<int16_t>{mode::Reconnect}) << "one dialog";
    EXPECT_EQ(seams.WarningSounds(), 1);
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(LinkOpen());
    EXPECT_TRUE(w.TimerComm->isActive());
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->text(), "Dis&connect MCA");
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->toolTip(), "Disconnect MCA");
    EXPECT_FALSE(Cmd(w, "CmdSetupUsbCharger")->isVisible()) << "hidden until the program ends";
    EXPECT_FALSE(S().display.bShowRejected);
    EXPECT_EQ(S().display.nPresentation, 1) << "the accepted counterpart";
    ASSERT_TRUE(core::QueryDeviceStatus(w));
    w.UpdateStatusbar();
    EXPECT_NE(w.StatusbarPanel[0]->text(), "No MCA connected");
    S().main.bQuitConfirmed = true;
    w.close();
}

// The status bar names the analyser as soon as the connection dialog closes on each way to a connection,
// without waiting for the poll's next tick.
TEST_F(OfflineHandlingTest, EveryConnectionShowsTheAnalyserInTheStatusBarAtOnce) {
    const QString analyser = QStringLiteral("MCA-ZEFTolv#3120 via USB");
    PlugZefWithHighVoltageOn();
    ExpectKeep();
    MainWindow w;
    Start(w);
    ASSERT_TRUE(S().core.bMcaOnline);
    // Read straight after the start, with no tick in between, so the text cannot come from the
    // poll.
    EXPECT_EQ(w.StatusbarPanel[0]->text(), analyser) << "the silent connection at the start";

    faults->DropLink();
    Expect([](core::InOutWindow& d) {
        Click(d.CommandOk);
        ASSERT_TRUE(S().core.bMcaOnline);
        Click(d.CommandCancel);
    });
    EXPECT_FALSE(core::QueryDeviceStatus(w)) << "the poll finds the link gone";
    ASSERT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(w.StatusbarPanel[0]->text(), analyser) << "the reconnection";

    // The command toggles: online it disconnects, offline it connects. Messages and dialogs are
    // answered while the trigger runs, so each has to be queued before it.
    seams.ExpectMessage(QStringLiteral("Qorn has been disconnected."));
    Cmd(w, "CmdFileConnect")->trigger();
    ASSERT_FALSE(S().core.bMcaOnline);
    ASSERT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
    ExpectKeep();
    Cmd(w, "CmdFileConnect")->trigger();
    ASSERT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(w.StatusbarPanel[0]->text(), analyser) << "the connect command";
    S().main.bQuitConfirmed = true;
    w.close();
}

TEST_F(OfflineHandlingTest, DecliningTheReconnectDuringAMeasurementClearsTheSpectra) {
    Plug(devlink::sim::ZefProfile(Edition::Fesk));
    ExpectKeep();
    MainWindow w;
    Start(w);
    // Set by hand to look like a running measurement with an additional device. The offline
    // handling has to undo all of it, for instance bring the dwell time factor from 10000 back to
    // 1.
    S().main.bAcquiring = true;
    S().main.bEvaluationScreen = false;
    S().core.bAdditionalDeviceConnected = true;
    S().core.lDwellTimeFactor = 10000;
    MarkSpectrum();
    faults->DropLink();
    // Escape declines the reconnection, as Cancel does in the other tests.
    Expect([](core::InOutWindow& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    seams.ExpectMessage(QStringLiteral("Tarso has been disconnected."));
    EXPECT_FALSE(core::QueryDeviceStatus(w));
    EXPECT_FALSE(S().core.bAdditionalDeviceConnected);
    EXPECT_EQ(S().core.lDwellTimeFactor, 1) << "a ZEF without the trend analysis";
    EXPECT_EQ(Cmd(w, "CmdFileConnect2")->text(), "&Connect addional device");
    EXPECT_EQ(Cmd(w, "CmdFileConnect2")->toolTip(), "Connect additional device");
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_TRUE(S().main.bEvaluationScreen);
    const auto& s = S().main.tSpectrum;
    // MarkSpectrum left 77 in this channel of every row, so zeros throughout show that no row was
    // missed.
    for (int row = 0; row < core::kSpectrumRows; ++row)
        EXPECT_EQ(s.lData[row][7], 0u) << row;
    EXPECT_EQ(s.sTitle, " [Unstarted measurement]");
    EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
    for (size_t panel = 1; panel < w.StatusbarPanel.size(); ++panel)
        EXPECT_TRUE(w.StatusbarPanel[panel]->text().isEmpty()) << panel;
    EXPECT_FALSE(w.TimerComm->isActive());
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->text(), "&Connect MCA");
    EXPECT_TRUE(Cmd(w, "CmdFileMcaKib")->isEnabled()) << "menus in their offline state";
    EXPECT_EQ(faults->Count(Routine::ClearMemory), 0) << "offline only the memory is cleared";
}

TEST_F(OfflineHandlingTest, TheOfflineHandlingOfAnOpenDialogLetsTheDialogAsk) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv), 700);
    Open();
    // The analyser is already measuring with 700 V on when the program starts, so keeping its
    // setup also means taking over a running measurement.
    ASSERT_EQ(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, 4242), 0);
    ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    MainWindow w;
    // The live read of the kept measurement finds the link gone.
    w.Display()->Hooks().AcquireSpectrum = [&w, this] {
        // The link drops inside the hook, while the start dialog is still open and handling its
        // first Cancel.
        faults->DropLink();
        return core::QueryDeviceStatus(w);
    };
    Expect([this](core::InOutWindow& d) {
        EXPECT_EQ(S().core.nInOutMode, mode::KeepHvOn);
        // Marked here because the start is already under way and the very next click loses the
        // link.
        MarkSpectrum();
        // The first Cancel keeps the setup and runs into the dropped link. Instead of closing, the
        // same dialog turns to the reconnect question, which the second Cancel declines. A second
        // dialog would find the queue empty and fail the test.
        Click(d.CommandCancel);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        Click(d.CommandCancel);
    });
    Start(w);
    EXPECT_EQ(seams.WarningSounds(), 1);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_EQ(S().main.tSpectrum.lData[0][7], 0u) << "the given-up measurement is cleared";
    EXPECT_FALSE(w.TimerComm->isActive());
}

TEST_F(OfflineHandlingTest, ResettingTheAnalyserAtTheStartLeavesTheProgramPollingIt) {
    PlugZefWithHighVoltageOn();
    MainWindow w;
    Expect([](core::InOutWindow& d) {
        EXPECT_EQ(d.LabelRequest->text(), "Reset Qorn and clear all spectra?");
        // OK accepts the reset here, whereas ExpectKeep answers the same kind of dialog with
        // Cancel.
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible()) << "the reset went through";
    });
    Start(w);
    ASSERT_TRUE(S().core.bMcaOnline);
    // The analyser was plugged in with 750 V, so 0 shows that the reset reached the high voltage
    // and not just the spectra.
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nHighVoltage, 0);
    EXPECT_EQ(S().core.sTipText, "Read setup file or do setup.");
    ExpectPolling(w);
}

TEST_F(OfflineHandlingTest, ALinkLostDuringTheStartResetAndRegainedLeavesTheProgramPollingIt) {
    PlugZefWithHighVoltageOn();
    MainWindow w;
    Expect([&](core::InOutWindow& d) {
        // Lets one Reset call fail, which the program takes for a lost link: the dialog goes from
        // the reset question to the reconnect question instead of closing.
        faults->FailNext(Routine::Reset);
        Click(d.CommandOk);
        ASSERT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
        // This OK answers the reconnect question. The dialog then asks about the setup again, and
        // this time Cancel keeps it.
        Click(d.CommandOk);
        ASSERT_TRUE(S().core.bMcaOnline);
        Click(d.CommandCancel);
        EXPECT_FALSE(d.isVisible());
    });
    Start(w);
    ExpectPolling(w);
}

TEST_F(OfflineHandlingTest, ConnectTakesTheSetupOverAndDisconnectLeavesTheAnalyserMeasuring) {
    MainWindow w;
    // Nothing is plugged in yet, so the start must come up offline without a dialog. The analyser
    // arrives only afterwards, for Connect to find.
    Start(w);
    ASSERT_FALSE(S().core.bMcaOnline);
    Plug(devlink::sim::KibProfile());
    // The dwell time factor checked below goes by the model and the trend analysis. Without the
    // analysis it is 100 for this model, where a ZEF has 1.
    S().main.tSpectrum.bTrendAnalysisOn = false;
    ExpectKeep();
    Cmd(w, "CmdFileConnect")->trigger();
    EXPECT_EQ(shownModes, std::vector<int16_t>{mode::KeepHvOff});
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(w.TimerComm->isActive());
    EXPECT_TRUE(Cmd(w, "CmdFileMcaKib")->isChecked());
    EXPECT_FALSE(Cmd(w, "CmdFileMcaZef")->isChecked());
    EXPECT_EQ(S().core.lDwellTimeFactor, 100);
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->text(), "Dis&connect MCA");
    const auto calls = faults->Calls();
    ASSERT_FALSE(calls.empty());
    // Plug put in a new injector, so the first entry of its log is the first call that Connect
    // made.
    EXPECT_EQ(faults->Log().front().routine, Routine::CommInitSelect);

    // Started on the device itself, past the program. The query and the flags set below then bring
    // the program into line with it.
    ASSERT_EQ(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, 4242), 0);
    ASSERT_TRUE(core::QueryDeviceStatus(w));
    S().main.bAcquiring = true;
    S().main.bEvaluationScreen = true;
    // The disconnection must carry this last reading over into lBatteryVoltageKept.
    S().main.tSpectrum.tMcaPower.lBatteryVoltage = 7400;
    // Answering No skips the transfer but not the disconnection. Both messages come from the one
    // trigger below.
    seams.ExpectMessage(QStringLiteral("Transfer spectrum before disconnecting?"), core::Answer::No);
    seams.ExpectMessage(QStringLiteral("Qorn has been disconnected."));
    Cmd(w, "CmdFileConnect")->trigger();
    EXPECT_EQ(seams.messages.at(0).helpContext, 10903);
    EXPECT_EQ(seams.messages.at(0).icon, core::Icon::Question);
    EXPECT_EQ(seams.messages.at(1).icon, core::Icon::Exclamation);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(S().core.bUsbLink);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_FALSE(LinkOpen());
    EXPECT_FALSE(w.TimerComm->isActive());
    EXPECT_EQ(S().main.tSpectrum.tMcaPower.lBatteryVoltageKept, 7400);
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->text(), "&Connect MCA");
    EXPECT_EQ(Cmd(w, "CmdFileConnect")->toolTip(), "Connect MCA");
    EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");
    EXPECT_EQ(faults->Count(Routine::StopAcquire), 0) << "the analyser goes on measuring";
    EXPECT_EQ(seams.WarningSounds(), 0) << "no warning for a disconnection asked for";
}

TEST_F(OfflineHandlingTest, AHardwareFailureFoundByConnectLeavesTheProgramRunningOffline) {
    MainWindow w;
    Start(w);
    Plug(devlink::sim::ZefProfile(Edition::Ristel));
    BrokenHardware broken(*faults);
    // Laid over the injector after the start, so only Connect meets the failure. Being declared
    // last it is undone first, while broken still exists.
    const devlink::ScopedBackend over(broken);
    Expect([](core::InOutWindow& d) {
        EXPECT_EQ(S().core.nInOutMode, mode::HardwareFailure);
        Click(d.CommandOk);
    });
    Cmd(w, "CmdFileConnect")->trigger();
    // Acknowledging the failure must not count as a wish to quit.
    EXPECT_FALSE(S().main.bQuitConfirmed);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(LinkOpen());
    EXPECT_FALSE(w.TimerComm->isActive());
    seams.AllowAnyMessage();
    EXPECT_TRUE(w.close());
}

TEST_F(OfflineHandlingTest, AssumedModelsFitTheLiveRecords) {
    MainWindow w;
    Start(w);
    auto& s = S().main.tSpectrum;
    ASSERT_TRUE(Cmd(w, "CmdFileMcaZef")->isChecked());
    // Switching the model has to change these: 16384 channels become 4096, the fine gain goes from
    // 14000 to 10000, the input mode from 6 to 4, and the serial number is cleared.
    s.tMcaState.nAdcChannels = 16384;
    s.tMcaState.nCoarseGain = 1000;
    s.tMcaState.nFineGain = 14000;
    s.tMcaState.nAdcInputMode = 6;
    s.tMcaState.nInputPolarity = 1;
    s.tMcaState.nSerialNumber = 3120;
    Cmd(w, "CmdFileMcaKib")->trigger();
    EXPECT_TRUE(Cmd(w, "CmdFileMcaKib")->isChecked());
    EXPECT_FALSE(Cmd(w, "CmdFileMcaZef")->isChecked());
    EXPECT_EQ(s.nMcaModel, devlink::model::Kib);
    EXPECT_EQ(s.tMcaState.nAdcChannels, 4096);
    EXPECT_EQ(s.tMcaState.nFineGain, 10000);
    EXPECT_EQ(s.tMcaState.nAdcInputMode, 4);
    EXPECT_EQ(s.tMcaState.nSerialNumber, 0);
    EXPECT_EQ(s.tMcaState.nFirmwareVersion, 0);
    EXPECT_EQ(S().core.lDwellTimeFactor, 100);

    // A second click changes nothing but the button.
    s.tMcaState.nAdcChannels = 8192;
    // 8192 is not what the first click left behind, so a conversion run a second time would show.
    Cmd(w, "CmdFileMcaKib")->trigger();
    EXPECT_TRUE(Cmd(w, "CmdFileMcaKib")->isChecked());
    EXPECT_EQ(s.tMcaState.nAdcChannels, 8192);

    Cmd(w, "CmdFileMcaZef")->trigger();
    EXPECT_TRUE(Cmd(w, "CmdFileMcaZef")->isChecked());
    EXPECT_FALSE(Cmd(w, "CmdFileMcaKib")->isChecked());
    EXPECT_EQ(s.nMcaModel, devlink::model::Zef);
    EXPECT_EQ(S().core.lDwellTimeFactor, 1);
}

TEST_F(OfflineHandlingTest, UsbChargingSwitchesWithItsCheckMark) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    ExpectKeep();
    MainWindow w;
    Start(w);
    ASSERT_TRUE(S().core.bUsbLink);
    QAction* charger = Cmd(w, "CmdSetupUsbCharger");
    // The starting state is taken as found, and the calls expected below are chosen to suit it.
    const bool before = charger->isChecked();
    // Drops the calls of the start, so that exactly the two made by the clicks remain.
    faults->ClearLog();
    charger->trigger();
    EXPECT_NE(charger->isChecked(), before);
    charger->trigger();
    EXPECT_EQ(charger->isChecked(), before);
    // The argument -1 switches charging on and 0 switches it off. With the mark set at first the
    // calls are 0 and then -1, otherwise the other way round.
    EXPECT_EQ(faults->Calls(),
              (std::vector<std::string>{before ? "SET_USB_CHARGER(0)" : "SET_USB_CHARGER(-1)",
                                        before ? "SET_USB_CHARGER(-1)" : "SET_USB_CHARGER(0)"}));
    S().main.bQuitConfirmed = true;
    w.close();
}

// Closing the program answered Yes at every question, by edition and by what the analyser does.
TEST_F(OfflineHandlingTest, QuitFlowsOverEditions) {
    struct Case {
        const char* what;
        Edition edition;
        int16_t volts;
        bool measuring;
        bool unsaved;
        std::vector<int16_t> modes; // shown, from the first question to the last; empty: no dialog
        bool hvSwitchedOff;
    };
    // Measuring alone opens with 10, high voltage alone with 11, both together with 12. Question 9
    // comes with an unsaved spectrum and also in the measuring rows, where unsaved is false. Tolv
    // ends with 14, or asks only 13 when there is nothing else to ask. The Dalv rows ask nothing
    // about their 700 V: no 11, and 10 instead of 12.
    const Case cases[] = {
        {"plain exit Tolv", Edition::Tolv, 0, false, false, {13}, false},
        {"plain exit Dalv", Edition::Dalv, 0, false, false, {}, false},
        {"plain exit Fesk", Edition::Fesk, 0, false, false, {13}, false},
        {"unsaved Tolv", Edition::Tolv, 0, false, true, {9, 14}, false},
        {"unsaved Fesk", Edition::Fesk, 0, false, true, {9}, false},
        {"unsaved Dalv", Edition::Dalv, 0, false, true, {9}, false},
        {"high voltage Tolv", Edition::Tolv, 700, false, false, {11, 14}, true},
        {"high voltage Ristel", Edition::Ristel, 0, false, false, {13}, false}, // no supply of its own
        {"high voltage Dalv", Edition::Dalv, 700, false, false, {}, false},
        {"high voltage Fesk unsaved", Edition::Fesk, 700, false, true, {11, 9}, true},
        {"measuring Tolv", Edition::Tolv, 0, true, false, {10, 9, 14}, false},
        {"measuring Dalv", Edition::Dalv, 700, true, false, {10, 9}, false},
        {"measuring Tolv high voltage", Edition::Tolv, 700, true, false, {12, 9, 14}, true},
        {"measuring Fesk high voltage", Edition::Fesk, 700, true, false, {12, 9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own program state. The window is declared later in the loop body, so
        // it is destroyed before the state it uses.
        core::ScopedProgramState fresh;
        Plug(devlink::sim::ZefProfile(c.edition), c.volts);
        if (c.measuring) {
            // The measurement has to run before the program starts, so that the program finds it
            // as one left on the analyser.
            Open();
            ASSERT_EQ(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, 4242), 0);
            ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        }
        ExpectKeep();
        MainWindow w;
        Start(w);
        ASSERT_TRUE(S().core.bMcaOnline);
        ASSERT_TRUE(core::QueryDeviceStatus(w));
        // The measuring rows still expect 10 or 12 with this flag cleared, so the quit questions
        // go by the analyser's own state.
        S().main.bAcquiring = false; // the live read of the kept measurement is not this test's
        S().main.bUnsavedSpectrum = c.unsaved;
        std::vector<int16_t> modes;
        // Where no question is expected nothing is queued, so a dialog that appears all the same
        // fails the test.
        if (!c.modes.empty()) {
            Expect([&](core::InOutWindow& d) {
                // One dialog carries all the questions, so the mode is read anew before each OK.
                // The longest row has three. The limit of five ends the loop if the dialog never
                // closes.
                for (int answers = 0; d.isVisible() && answers < 5; ++answers) {
                    modes.push_back(S().core.nInOutMode);
                    Click(d.CommandOk);
                }
            });
        }
        // From here on the log holds only what closing the program does, and the counts below rely
        // on that.
        faults->ClearLog();
        EXPECT_TRUE(w.close());
        EXPECT_EQ(modes, c.modes);
        EXPECT_FALSE(LinkOpen());
        EXPECT_EQ(faults->Count(Routine::SetHighVoltages), c.hvSwitchedOff ? 1 : 0);
        EXPECT_EQ(faults->Count(Routine::StopAcquire), c.measuring ? 1 : 0);
        // Closing the link has to come last, since the commands for the high voltage and the
        // measurement need it open.
        EXPECT_EQ(faults->Log().back().routine, Routine::CommClose);
        // An operator that was never asked must not reach the next case: it refers to this case's
        // modes, which end with the loop body. The missing dialog has already shown up in the
        // comparison of the modes.
        operators.clear();
    }
}

TEST(LinkFaultOptionsTest, KeyTimerOrBoth) {
    using main_window::ParseLinkFaultOptions;
    EXPECT_TRUE(ParseLinkFaultOptions("key").key);
    EXPECT_EQ(ParseLinkFaultOptions("key").afterSeconds, 0);
    EXPECT_FALSE(ParseLinkFaultOptions("30").key);
    EXPECT_EQ(ParseLinkFaultOptions("30").afterSeconds, 30);
    // Blanks around the parts and upper case make no difference, and the comma separates the key
    // from the seconds.
    EXPECT_TRUE(ParseLinkFaultOptions(" KEY , 5").key);
    EXPECT_EQ(ParseLinkFaultOptions(" KEY , 5").afterSeconds, 5);
    EXPECT_FALSE(ParseLinkFaultOptions("").key);
    // A negative number and a word that is no number both leave the time at 0, the same value as
    // when only the key is given.
    EXPECT_EQ(ParseLinkFaultOptions("-3,abc").afterSeconds, 0);
}

// As a person trying it out: Ctrl+Alt+D pulls the cable, the next poll finds the analyser gone, and Connect
// brings it back.
TEST_F(OfflineHandlingTest, TheCableIsPulledByHandAndConnectBringsTheAnalyserBack) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    // Read when the faults are installed, so it is set just before that and removed right after,
    // ahead of any check that could end the test early.
    qputenv("VELTRA_DROP_LINK", "key");
    ExpectKeep();
    MainWindow w;
    // Installed before the start, so that the link the program opens already runs through it.
    // Declared after w, it is also destroyed before the window.
    const auto linkFaults = main_window::InstallLinkFaultsFromEnvironment(w);
    qunsetenv("VELTRA_DROP_LINK");
    ASSERT_NE(linkFaults, nullptr);
    Start(w);
    w.show();
    w.activateWindow();
    // The key combination is sent to the window as real input would be, so the window must be
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(core::QueryDeviceStatus(w));

    // The key press alone brings up no dialog. An operator is queued only after it, and the loss
    // shows at the next query.
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    Expect([](core::InOutWindow& d) {
        EXPECT_EQ(d.LabelRequest->text(), "Reconnect Qorn?");
        Click(d.CommandCancel);
    });
    EXPECT_FALSE(core::QueryDeviceStatus(w)) << "the poll finds the link gone";
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(w.StatusbarPanel[0]->text(), "No MCA connected");

    // The pull is not lasting: the next connection succeeds through the same fault layer, and the
    // analyser's setup is kept once more.
    ExpectKeep();
    Cmd(w, "CmdFileConnect")->trigger();
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(w.TimerComm->isActive());
    EXPECT_TRUE(core::QueryDeviceStatus(w));
    S().main.bQuitConfirmed = true;
    w.close();
}

} // namespace
