// The additional neutron detector from the File menu: its dialog, the connect loop with the question that
// fits the MCS time per channel, the failure message, and the disconnect, against both simulators.
#include "main_window/AdditionalDevice.h"
#include "core/ProgramState.h"
#include "core/SetupSender.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/tarso/SimTarso.h"
#include "platform/tarso/Tarso.h"
#include "setup_dialogs/Connect2Dialog.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/support/SetupDialogFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <numeric>

namespace {

using setup_dialogs::Connect2Dialog;
using tarso::SimTarso;

// Runs the real main window against a simulated analyser and a simulated detector. Tests queue the
// dialog operations and expected messages first and then trigger the menu command, since the
// command does not return until its dialogs are answered.
class AdditionalDeviceTest : public testing_support::SetupDialogTest {
protected:
    SimTarso detector{QStringLiteral("COM2"), 4.0};
    // Declared after the detector so that it is destroyed first, which takes the simulator out of
    // use while it still exists.
    tarso::ScopedDetector detectorInstalled{detector};

    static core::ProgramState& S() { return core::State(); }

    // The program online with an analyser of `profile` whose MCS sweep has `channels` channels of `time`
    // (units of 100 us; a KIB gets time / 100 in its 10-ms units).
    void StartWith(devlink::sim::Profile profile, int16_t channels, uint32_t time) {
        // Read before the profile is moved into the call below; afterwards its contents can no
        // longer be relied on.
        const bool zef = profile.IsZef();
        StartLastUsed(std::move(profile), [&] {
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(750, 0), 0);
            clock.Advance(60000);
            // The two models take the time through different routines and in different units. For
            // a KIB, 5000 becomes 50, and the longest case used here, 6000000, becomes 60000,
            // which still fits the 16-bit argument.
            ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
            if (zef)
                ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(time), 0);
            else
                ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNEL(uint16_t(time / 100)), 0);
        });
        // Drops whatever start-up logged, so the tests see the detector calls of their own steps.
        detector.ClearLog();
    }
    // The dialog is confirmed with the port chosen from its list.
    void ExpectDialogOk(const QString& port) {
        // The port is captured by value because the lambda runs later, when the dialog opens.
        Operate<Connect2Dialog>([port](Connect2Dialog& d) {
            const int i = d.ComboPort->findText(port);
            // A port that is not offered gives -1. The assertion then leaves the lambda before OK
            // is clicked, so no wrong port is confirmed.
            ASSERT_GE(i, 0) << port.toStdString();
            d.ComboPort->setCurrentIndex(i);
            Click(d.CommandOk);
        });
    }
    void ExpectDialogCancel() {
        Operate<Connect2Dialog>([](Connect2Dialog& d) { Click(d.CommandCancel); });
    }
    QString StatusText() { return window->StatusbarPanel[0]->text(); }
    QAction* Connect2() { return window->Command(QStringLiteral("CmdFileConnect2")); }
    // Collects the routines of both models, so a time sent through the wrong one would appear in
    // the list as well.
    std::vector<std::string> TimeCalls() {
        return Calls({devlink::Routine::SetTimePerChannel, devlink::Routine::SetTimePerChannelZef});
    }
    std::vector<std::string> DetectorSetup() {
        return detector.Calls({"InitTarso", "SetTarsoChannels", "SetTarsoDwellTime", "CloseTarso"});
    }
};

TEST_F(AdditionalDeviceTest, TheDialogNeverOffersTheAnalysersPortAndHandsBackTheChoice) {
    // The list holds 256 ports, less the one the analyser uses. The stored port is preselected if
    // it is offered, otherwise the first remaining one: COM1, or COM2 when the analyser sits on
    // COM1.
    const struct {
        const char* analyserPort;
        const char* stored;
        const char* preselected;
        int items;
    } cases[] = {
        {"COM2", "COM2", "COM1", 255},   {"COM1", "COM1", "COM2", 255},
        {"COM3", "COM7", "COM7", 255},   {"Search ...", "COM9", "COM9", 256}, // a USB link leaves all ports
        {"COM4", "COM300", "COM1", 255}, // a stored name outside the list is never offered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.analyserPort + std::string(" / ") + c.stored);
        S().core.sPortName = QString::fromLatin1(c.analyserPort);
        S().core.sAdditionalDevicePort = QString::fromLatin1(c.stored);
        Connect2Dialog d;
        EXPECT_EQ(d.windowTitle(), "Connect additional device");
        EXPECT_EQ(d.ComboDevice->count(), 1);
        EXPECT_EQ(d.ComboDevice->currentText(), "Tarso");
        EXPECT_EQ(d.ComboPort->count(), c.items);
        EXPECT_EQ(d.ComboPort->findText(QString::fromLatin1(c.analyserPort)), -1);
        EXPECT_EQ(d.ComboPort->currentText(), c.preselected);
    }

    // OK takes the device and the port; Cancel, Esc and the close box give 0 and keep the stored port.
    S().core.sPortName = QStringLiteral("COM1");
    S().core.sAdditionalDevicePort = QStringLiteral("COM2");
    const std::function<void(Connect2Dialog&)> ways[] = {
        [](Connect2Dialog& d) { Click(d.CommandCancel); },
        [](Connect2Dialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](Connect2Dialog& d) { d.close(); },
    };
    for (const auto& way : ways) {
        S().core.nAdditionalDeviceChoice = 0;
        Connect2Dialog d;
        d.show();
        // A port other than the stored one is selected before leaving, so a cancel that saved the
        // selection would be caught.
        d.ComboPort->setCurrentIndex(d.ComboPort->findText(QStringLiteral("COM5")));
        way(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(S().core.nAdditionalDeviceChoice, 0);
        EXPECT_EQ(S().core.sAdditionalDevicePort, "COM2");
    }
    Connect2Dialog d;
    d.show();
    d.ComboPort->setCurrentIndex(d.ComboPort->findText(QStringLiteral("COM5")));
    Click(d.CommandOk);
    // 1 stands for the confirmed device, and 0 for a dialog left without OK.
    EXPECT_EQ(S().core.nAdditionalDeviceChoice, 1);
    EXPECT_EQ(S().core.sAdditionalDevicePort, "COM5");
}

TEST_F(AdditionalDeviceTest, ConnectFitsTheTimePerChannelToWholeSeconds) {
    // The fit rounds to the nearest second with halves going up and never below 1 s: 25000 becomes
    // 30000, 24999 becomes 20000 and 1 becomes 10000. The KIB gets the same result in its 10-ms
    // units, so 0.5 s is sent as 100. A time that is already whole is neither asked about nor sent
    // again.
    const struct {
        const char* name;
        bool zef;
        uint32_t time; // units of 100 us
        bool asked;
        std::vector<std::string> analyserCalls;
        int dwellSeconds;
    } cases[] = {
        {"KIB 0.5 s", false, 5000, true, {"QORN_SET_TIME_PER_CHANNEL(100)"}, 1},
        {"KIB 2.5 s", false, 25000, true, {"QORN_SET_TIME_PER_CHANNEL(300)"}, 3},
        {"ZEF 2.5 s", true, 25000, true, {"QORN_SET_TIME_PER_CHANNELZEF(30000)"}, 3},
        {"ZEF 2.4999 s", true, 24999, true, {"QORN_SET_TIME_PER_CHANNELZEF(20000)"}, 2},
        {"ZEF 0.1 ms", true, 1, true, {"QORN_SET_TIME_PER_CHANNELZEF(10000)"}, 1},
        {"ZEF 4 s", true, 40000, false, {}, 4},
        {"KIB 600 s", false, 6000000, false, {}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window of the previous round goes before the next analyser is set up.
        window.reset();
        StartWith(c.zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 60, c.time);
        ExpectDialogOk(QStringLiteral("COM2"));
        if (c.asked)
            seams.ExpectMessage(
                QStringLiteral("The time per channel must be an integer multiple of 1 second.\r\r"
                               "Fit now?"),
                core::Answer::Yes);
        // Taken just before the trigger, so the count below covers this connect alone and also
        // proves that whole seconds raise no message.
        const size_t shown = seams.messages.size();
        Connect2()->trigger();
        ASSERT_EQ(seams.messages.size(), shown + (c.asked ? 1 : 0));
        if (c.asked) {
            const core::Message& m = seams.messages.back();
            EXPECT_EQ(m.buttons, core::Buttons::YesNo);
            EXPECT_EQ(m.icon, core::Icon::Question);
            EXPECT_TRUE(m.helpButton);
            EXPECT_EQ(m.helpContext, 10011);
        }
        EXPECT_EQ(TimeCalls(), c.analyserCalls);
        EXPECT_TRUE(S().core.bAdditionalDeviceConnected);
        // The dwell time now counts in seconds, and one second is 10000 units of 100 us.
        EXPECT_EQ(S().core.lDwellTimeFactor, 10000);
        // The order matters here: the port is opened first, then the detector gets the sweep's
        // channel count and its dwell time in seconds.
        EXPECT_EQ(DetectorSetup(),
                  (std::vector<std::string>{"InitTarso(COM2)", "SetTarsoChannels(60)",
                                            "SetTarsoDwellTime(" + std::to_string(c.dwellSeconds) + ")"}));
        EXPECT_EQ(detector.DwellSeconds(), c.dwellSeconds);
        EXPECT_EQ(Connect2()->text(), "Disconnect &additional device");
        EXPECT_EQ(Connect2()->toolTip(), "Disconnect additional device");
        EXPECT_TRUE(StatusText().endsWith(" / TARSO on COM2")) << StatusText().toStdString();
        // Closes the detector directly instead of through the menu, which would show the
        // disconnect message. The flag has to be cleared by hand for the next round to start
        // unconnected.
        tarso::CloseTarso();
        S().core.bAdditionalDeviceConnected = false;
    }
}

TEST_F(AdditionalDeviceTest, NoCancelAndAFailedOpenLeaveNothingConnected) {
    StartWith(devlink::sim::KibProfile(), 60, 5000);
    const QString tip = Connect2()->toolTip();

    // No to the fit: nothing is opened, nothing sent.
    ExpectDialogOk(QStringLiteral("COM2"));
    seams.ExpectMessage(QStringLiteral("Fit now?"), core::Answer::No);
    Connect2()->trigger();
    EXPECT_FALSE(S().core.bAdditionalDeviceConnected);
    // The question comes before the port is opened, so a No leaves the detector without a single
    // call.
    EXPECT_TRUE(detector.Calls().empty());
    EXPECT_TRUE(TimeCalls().empty());

    // Cancel: no message at all.
    const size_t shown = seams.messages.size();
    ExpectDialogCancel();
    Connect2()->trigger();
    EXPECT_EQ(seams.messages.size(), shown);
    EXPECT_FALSE(S().core.bAdditionalDeviceConnected);
    EXPECT_EQ(Connect2()->toolTip(), tip);

    // No detector on COM3: the message names the port, the dialog comes again, then Cancel.
    ExpectDialogOk(QStringLiteral("COM3"));
    seams.ExpectMessage(QStringLiteral("Fit now?"), core::Answer::Yes);
    seams.ExpectMessage(QStringLiteral("The Tarso could not be connected on COM3!"));
    // The second dialog operation is needed because a failed open leads back to the dialog.
    // Without this Cancel the loop would have no way out.
    ExpectDialogCancel();
    Connect2()->trigger();
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
    EXPECT_FALSE(S().core.bAdditionalDeviceConnected);
    EXPECT_EQ(S().core.nAdditionalDeviceChoice, 0);
    EXPECT_EQ(detector.Calls({"InitTarso"}), (std::vector<std::string>{"InitTarso(COM3)"}));
    // The fit was agreed to, yet the analyser keeps its time: the new value is written after the
    // detector has been opened, and that failed.
    EXPECT_TRUE(TimeCalls().empty());
    EXPECT_EQ(Connect2()->text(), "Connect &additional device");
}

TEST_F(AdditionalDeviceTest, AFailingTimeWriteTakesTheProgramOfflineAndClosesTheDetector) {
    StartWith(devlink::sim::KibProfile(), 60, 5000);
    ExpectDialogOk(QStringLiteral("COM2"));
    seams.ExpectMessage(QStringLiteral("Fit now?"), core::Answer::Yes);
    // The 0.5 s of this KIB needs a fit, so the connect is bound to call this routine. The
    // detector is already open by then and has to be closed again on the way out.
    injector->FailNext(devlink::Routine::SetTimePerChannel);
    seams.AllowAnyMessage();
    Connect2()->trigger();
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FALSE(S().core.bAdditionalDeviceConnected);
    EXPECT_FALSE(detector.IsOpen());
    // The failure ends the connect before the detector gets its channels or dwell time.
    EXPECT_TRUE(detector.Calls({"SetTarsoChannels", "SetTarsoDwellTime"}).empty());
}

TEST_F(AdditionalDeviceTest, DisconnectRestoresTheAnalysersTimeBase) {
    // The factor is the length of one time unit in steps of 100 us: 100 for the KIB's 10 ms and 1
    // for the ZEF. With the trend analysis on, the ZEF returns to 100 as well.
    const struct {
        const char* name;
        bool zef;
        bool trend;
        int32_t factor;
    } cases[] = {{"KIB", false, false, 100}, {"ZEF", true, false, 1}, {"ZEF with TREND99", true, true, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        // 10000 is exactly one second, so connecting asks no question and no message has to be
        // expected.
        StartWith(c.zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 60, 10000);
        S().main.tSpectrum.bTrendAnalysisOn = c.trend;
        ExpectDialogOk(QStringLiteral("COM2"));
        Connect2()->trigger();
        ASSERT_TRUE(S().core.bAdditionalDeviceConnected);
        EXPECT_TRUE(StatusText().endsWith(" / TARSO on COM2"));

        seams.ExpectMessage(QStringLiteral("Tarso has been disconnected."));
        // The same menu command disconnects while a detector is connected, and no dialog is opened
        // for it.
        Connect2()->trigger();
        EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
        EXPECT_FALSE(S().core.bAdditionalDeviceConnected);
        EXPECT_FALSE(detector.IsOpen());
        EXPECT_EQ(S().core.lDwellTimeFactor, c.factor);
        EXPECT_EQ(Connect2()->text(), "&Connect addional device");
        EXPECT_EQ(Connect2()->toolTip(), "Connect additional device");
        EXPECT_FALSE(StatusText().contains("TARSO"));
        // The flag lives in the shared program state, so it is put back before the next round or
        // test.
        S().main.tSpectrum.bTrendAnalysisOn = false;
    }
}

// A measurement with the detector connected: both start with one stamp, the trace is transferred into row 4,
// kept in the file as "neutrons" and read back; a trace of another start is dropped.
TEST_F(AdditionalDeviceTest, TheTraceRunsInStepWithTheMcsSweepAndKeepsToItsFile) {
    StartWith(devlink::sim::DefaultProfile(), 20, 10000);
    ExpectDialogOk(QStringLiteral("COM2"));
    Connect2()->trigger();
    ASSERT_TRUE(S().core.bAdditionalDeviceConnected);
    // Simulated time does not fire the timer, so each tick advances the clock by 2 s and then
    // calls the handler itself.
    auto tick = [this] {
        clock.Advance(2000);
        window->Acquisition().Procedures().TimerComm_Timer();
    };
    // A reference, so the checks after the second measurement read the new spectrum and not a copy
    // of the first.
    const auto& sp = S().main.tSpectrum;
    S().core.bPromptToSave = false;

    QTest::keyClick(window.get(), Qt::Key_F4);
    ASSERT_TRUE(S().main.bAcquiring);
    const std::vector<std::string> starts = detector.Calls({"StartTarso"});
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(S().main.sAdditionalDataLabel, "neutrons");
    // The sweep lasts 20 channels of 1 s, and twelve ticks cover 24 s. The bound keeps a
    // measurement that never ends from hanging the test.
    for (int t = 0; t < 12 && S().main.bAcquiring; ++t)
        tick();
    ASSERT_FALSE(S().main.bAcquiring);
    // The detector receives the analyser's own start time as its stamp, by which the trace is
    // later matched to the measurement.
    EXPECT_EQ(starts[0], "StartTarso(" + std::to_string(sp.lStartTime) + ", 0)");
    EXPECT_EQ(detector.StartStamp(), sp.lStartTime);
    EXPECT_TRUE(S().main.bAdditionalSpectrum);
    std::vector<uint32_t> trace(20);
    tarso::GetTarsoData(trace.data(), 1, 20, tarso::kTraceNow);
    EXPECT_EQ(std::vector<uint32_t>(sp.lData[4].begin(), sp.lData[4].begin() + 20), trace);
    // Two empty traces would compare equal above, so the sum shows that counts really arrived.
    EXPECT_GT(std::accumulate(trace.begin(), trace.end(), 0ull), 0u);

    const QString path = QDir::homePath() + QStringLiteral("/neutrons.spe");
    ASSERT_TRUE(spectrum_file::WriteSpectrumFile(path));
    const auto content = spectrum_file::ReadSpectrumFileContent(path, false);
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->bReadAdditional);
    EXPECT_EQ(content->sReadAdditionalLabel, "neutrons");
    // The trace read back must match the detector's data value for value, and it lands in the same
    // row, 4, that the live spectrum uses.
    EXPECT_EQ(std::vector<uint32_t>(content->lReadData[4].begin(), content->lReadData[4].begin() + 20), trace);

    // A detector whose trace carries another stamp: the measurement keeps no trace.
    detector.SetFault(SimTarso::Fault::ForeignStamp);
    QTest::keyClick(window.get(), Qt::Key_F4);
    for (int t = 0; t < 12 && S().main.bAcquiring; ++t)
        tick();
    ASSERT_FALSE(S().main.bAcquiring);
    EXPECT_FALSE(S().main.bAdditionalSpectrum);
    // The row must be empty and not merely flagged as unused, since it held the first
    // measurement's counts before.
    EXPECT_EQ(std::accumulate(sp.lData[4].begin(), sp.lData[4].begin() + 20, 0ull), 0u);
}

TEST_F(AdditionalDeviceTest, ASetupSentWhileConnectedGivesTheDetectorItsChannelsAndDwellTime) {
    // Two whole seconds, so the connect needs no fit.
    StartWith(devlink::sim::KibProfile(), 60, 20000);
    ExpectDialogOk(QStringLiteral("COM2"));
    Connect2()->trigger();
    ASSERT_TRUE(S().core.bAdditionalDeviceConnected);
    // The connect has already sent 60 channels and 2 s. Clearing the log leaves the calls made by
    // the setup to be checked.
    detector.ClearLog();
    // Both values differ from those sent at the connect, so leftovers in the detector could not
    // pass for the new setup.
    S().main.tSpectrum.tMcaState.nMcsChannels = 128;
    S().main.tSpectrum.tMcaState.nTimePerChannel = 500; // 5 s in 10-ms units
    ASSERT_TRUE(core::SendSetupToDevice());
    EXPECT_EQ(detector.Calls({"SetTarsoChannels", "SetTarsoDwellTime"}),
              (std::vector<std::string>{"SetTarsoChannels(128)", "SetTarsoDwellTime(5)"}));
    EXPECT_EQ(detector.Channels(), 128);
    EXPECT_EQ(detector.DwellSeconds(), 5);
}

} // namespace
