/*
 * Takes the program offline when the link to the analyser fails, and runs the commands that
 * connect, disconnect, assume a model and switch USB charging. GoOffline and Disconnect both close
 * the link, stop the poll timer and reset the measurement flags; GoOffline then leads to the
 * connection dialog, Disconnect to a message. One InOutAdapter per main window carries a loss that
 * happens under an open dialog: GoOffline marks it pending, and ShowConnectionDialog completes it
 * through FinishOffline. The flags in core::State() are shared by these steps, and the poll timer
 * starts here only after bMcaOnline was found true.
 */
#include "main_window/OfflineHandling.h"

#include "core/DeviceLink.h"
#include "core/InOutModes.h"
#include "core/InOutWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/SetupTakeOver.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "display/MainDisplay.h"
#include "extension_port/ExtPortWindows.h"
#include "main_window/AdditionalDevice.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/SpecialMessage.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/InspectionWindow.h"
#include "spectrum_file/FileIdentity.h"

#include <QAction>
#include <QTimer>
#include <algorithm>

namespace main_window {
namespace {

// Adapter() finds the object by this name. The class has no Q_OBJECT of its own, so the name alone
// tells it from the window's other children, and no other direct child may carry it.
const QString kAdapterName = QStringLiteral("InOutMainWindow");

// What the connection dialog does to the main window, and what an offline handling that ran while the dialog
// was open leaves to do once it has closed.
class InOutAdapter final : public QObject, public core::InOutMainWindow {
public:
    // The window becomes the QObject parent and deletes the adapter, so the reference kept here
    // does not outlive its window.
    explicit InOutAdapter(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(kAdapterName);
    }
    void StopPoll() override { window_.TimerComm->stop(); }
    void ShowOfflineStatus() override { window_.ShowStatusbarOffline(); }
    void UpdateStatusbar() override { window_.UpdateStatusbar(); }
    bool AcquireSpectrum() override {
        // The hook may be empty; an acquisition that nobody has installed counts as successful.
        const auto& read = window_.Display()->Hooks().AcquireSpectrum;
        return read ? read() : true;
    }
    void ShowConnectCommand(bool online) override {
        QAction* connect = window_.Command(QStringLiteral("CmdFileConnect"));
        // The ampersand marks the shortcut letter, which stays C in both texts. The tool tip is
        // set separately, without the mark.
        connect->setText(online ? QStringLiteral("Dis&connect MCA") : QStringLiteral("&Connect MCA"));
        connect->setToolTip(online ? QStringLiteral("Disconnect MCA") : QStringLiteral("Connect MCA"));
    }
    bool StartingUp() const override { return !window_.MainWindowLoaded(); }

    // Set by GoOffline while the dialog is open, cleared by ShowConnectionDialog before it
    // completes the loss.
    bool offlinePending = false;
    // Has a meaning only together with offlinePending: whether a measurement was running when the
    // link was lost.
    bool wasAcquiring = false;

private:
    MainWindow& window_;
};

// Creates the adapter on the first call and returns the same one afterwards, so the two pending
// flags survive from GoOffline to ShowConnectionDialog.
InOutAdapter& Adapter(MainWindow& window) {
    auto* adapter = window.findChild<InOutAdapter*>(kAdapterName, Qt::FindDirectChildrenOnly);
    return adapter ? *adapter : *new InOutAdapter(window);
}

QAction* Cmd(MainWindow& window, const char* name) {
    return window.Command(QString::fromLatin1(name));
}

void Warn(const QString& text) {
    (void)core::ShowMessage({text, core::Buttons::Ok, core::Icon::Exclamation});
}

// The high voltage and a KIB's stabilisation blocks of a setup file read before are not the connected
// analyser's.
void ForgetSetupFileValues() {
    auto& vars = core::State().spectrumFile;
    vars.sHvSetupFileVoltage.clear();
    vars.sHvSetupFileInhibitMode.clear();
    vars.bHvSetupFilePending = false;
    vars.FileStabBlock.clear();
    vars.FileStabParamBlock.clear();
}

// USB charging after a connection: the command shows what the analyser does.
void ShowUsbCharger(MainWindow& window) {
    // The analyser is asked only over a USB link; with another link the check mark stays as it
    // was.
    if (core::State().core.bUsbLink)
        window.SetCheck("CmdSetupUsbCharger", devlink::GET_USB_CHARGER() != 0);
}

// The windows that show the analyser's live values go with it.
void UnloadAnalyserWindows() {
    if (core::State().main.bMessageWindowShown)
        UnloadMessageWindow();
    extension_port::UnloadDiagnosticsWindow();
    extension_port::UnloadDebugWindow();
}

// The main window usable again after a repeat series or a measurement.
void EndMeasurementState(MainWindow& window) {
    auto& main = core::State().main;
    // Whoever needs to know whether a measurement was running must read this flag before calling,
    // as GoOffline does.
    main.bAcquiring = false;
    main.bEvaluationScreen = true;
    main.nActiveRepeatMode = 0;
    main.bKeysLocked = false;
    window.Display()->setEnabled(true);
    Cmd(window, "CmdFileExit")->setEnabled(true);
}

void OpenInspectionWindow(MainWindow& window) {
    // The mode is stored before the window is built, so it is in place from the constructor on.
    core::State().main.nInspectionDialogMode = 2;
    setup_dialogs::InspectionWindow inspection(&window);
    core::RunModal(inspection);
}

// What follows the offline handling's dialog: a reconnection is taken up, a loss is completed.
void FinishOffline(MainWindow& window, bool wasAcquiring) {
    auto& state = core::State();
    // Looks at the state the dialog left behind: online means that it has reconnected, offline
    // that the loss is final for now.
    if (state.core.bMcaOnline) {
        CorrectPresentation();
        ForgetSetupFileValues();
        spectrum_file::ClearFileIdentity();
        if (state.core.bPromptInspectionInfo)
            OpenInspectionWindow(window);
        ShowUsbCharger(window);
    } else {
        // The caller hands this in because EndMeasurementState has already cleared bAcquiring by
        // now.
        if (wasAcquiring)
            (void)core::ClearSpectra(window);
        if (state.core.bAdditionalDeviceConnected) {
            DisconnectNeutronDetector(window);
            Warn(QStringLiteral("Tarso has been disconnected."));
        }
    }
    window.OrganizeSpectrumDisplay();
    // The poll needs a link, so it starts last, after the display has been arranged, and stays
    // stopped when the program is still offline.
    if (state.core.bMcaOnline)
        window.TimerComm->start();
}

void Connect(MainWindow& window) {
    auto& state = core::State();
    auto& core = state.core;
    auto& spectrum = state.main.tSpectrum;
    // Remembered before the link opens, because the switch is compared below with what the
    // take-over left in the spectrum record.
    const bool trendBefore = spectrum.bTrendAnalysisOn;
    core.nInOutMode = core::inout::mode::ShowState;
    core::OpenDeviceConnection(uintptr_t(window.winId()), 0, -1, -1, 1050);
    if (core.bMcaOnline) {
        // A failed step closes the link (after a failed tag read through this window's own offline handling);
        // the dialog then offers to reconnect.
        (void)core::TakeOverDeviceSetup(window);
        // Set anew right before the dialog, which opens in the mode held here, whatever the calls
        // in between left in it.
        core.nInOutMode = core::inout::mode::ShowState;
        ShowConnectionDialog(window);
    }
    // Tested a second time, since a failed take-over may have closed the link or the dialog may
    // have opened it again.
    if (core.bMcaOnline) {
        CorrectPresentation();
        ForgetSetupFileValues();
        spectrum_file::ClearFileIdentity();
        ShowUsbCharger(window);
        // The two model marks exclude each other: a model other than Zef is shown and treated as a
        // KIB.
        const bool zef = spectrum.nMcaModel == devlink::model::Zef;
        window.SetCheck("CmdFileMcaZef", zef);
        window.SetCheck("CmdFileMcaKib", !zef);
        core.lDwellTimeFactor =
            core::DwellTimeFactorFor(core.bAdditionalDeviceConnected, !zef, spectrum.bTrendAnalysisOn);
        const bool trendNow = spectrum.bTrendAnalysisOn;
        // Only a change from on to off is announced. A change from off to on gives no message
        // here, but like the other direction it can open the inspection window below.
        if (trendBefore && !trendNow) {
            core::PlaySound(core::Sound::Warning);
            (void)core::ShowMessage({QStringLiteral("The TREND99 analysis program is unchecked now."),
                                     core::Buttons::Ok, core::Icon::Exclamation, 0, true, 10402});
            window.SetCheck("CmdAnalysisTrend", false);
        }
        if (core.bPromptInspectionInfo && trendBefore != trendNow)
            OpenInspectionWindow(window);
        window.OrganizeSpectrumDisplay();
        window.TimerComm->start();
    }
    // Stands outside the condition, so the menu is also brought up to date after a failed attempt.
    window.SetToolbarAndMenu();
}

// Ends the connection at the user's wish. A running measurement is first offered for transfer
// while the link is still open; then the link is closed, the display put offline and the flags
// reset.
void Disconnect(MainWindow& window) {
    auto& state = core::State();
    auto& main = state.main;
    if (main.bAcquiring) {
        auto& power = main.tSpectrum.tMcaPower;
        // These copies are made before the transfer and the closing of the link, so the kept
        // values are those of the running measurement, whatever happens to the live fields
        // afterwards.
        power.lBatteryCurrentKept = power.lBatteryCurrent;
        power.lHvCurrentKept = power.lHvCurrent;
        power.lPreampCurrentP12Kept = power.lPreampCurrentP12;
        power.lPreampCurrentN12Kept = power.lPreampCurrentN12;
        power.lPreampCurrentP24Kept = power.lPreampCurrentP24;
        power.lPreampCurrentN24Kept = power.lPreampCurrentN24;
        power.lBatteryVoltageKept = power.lBatteryVoltage;
        power.lHvMonitorKept = power.lHvMonitor;
        power.lChargeCurrentKept = power.lChargeCurrent;
        // Without the evaluation screen the spectrum is transferred unasked. With it the user
        // decides, and a No skips the transfer but still disconnects.
        bool transfer = true;
        if (main.bEvaluationScreen) {
            transfer = core::ShowMessage({QStringLiteral("Transfer spectrum before disconnecting?"),
                                          core::Buttons::YesNo, core::Icon::Question, 0, true, 10903}) ==
                       core::Answer::Yes;
        }
        // A failed transfer has taken the program offline already.
        if (transfer && !(Later().TransferSpectrum && Later().TransferSpectrum()))
            return;
    }
    core::SetBusyPointer(false);
    (void)devlink::COMM_CLOSE();
    Cmd(window, "CmdSetupUsbCharger")->setVisible(false);
    Cmd(window, "SeparatorS5")->setVisible(false);
    window.TimerComm->stop();
    window.ShowStatusbarOffline();
    // The function key bar is an optional hook; without it this step is left out.
    if (const auto& keys = window.Display()->Hooks().SetFunctionKeyBar)
        keys();
    Adapter(window).ShowConnectCommand(false);
    UnloadAnalyserWindows();
    state.core.bMcaOnline = false;
    state.core.bUsbLink = false;
    // Comes after the question about bAcquiring at the top, which this call clears.
    EndMeasurementState(window);
    window.OrganizeSpectrumDisplay();
    // The analyser is not told to stop: a measurement in it goes on.
    if (state.core.bAdditionalDeviceConnected) {
        DisconnectNeutronDetector(window);
        Warn(QStringLiteral("Qorn and Tarso have been disconnected."));
    } else {
        Warn(QStringLiteral("Qorn has been disconnected."));
    }
    window.SetToolbarAndMenu();
}

} // namespace

void CorrectPresentation() {
    auto& state = core::State();
    auto& display = state.display;
    const auto& spectrum = state.main.tSpectrum;
    // Bit 1 of nPresentation selects the rejected spectrum and bit 0 the view, so keeping bit 0
    // stays in the same view: 3 becomes 1 and 2 becomes 0.
    if (!spectrum.bRejectedSpectrumOn) {
        display.bShowRejected = false;
        display.nPresentation = int16_t(display.nPresentation & 1);
    }
    // Must follow the step above, because it relies on the corrected bShowRejected: without
    // rejected spectra the result is 0, with them shown it is 2.
    if (spectrum.tMcaState.nMcsInputType == devlink::mcsinput::ExternalTtl)
        display.nPresentation = display.bShowRejected ? int16_t(2) : int16_t(0);
}

// Meant to be called once per window. A second call would connect each handler again, and one
// click on the connect command could then connect and at once disconnect.
void InstallOfflineHandling(MainWindow& window) {
    (void)Adapter(window);
    // The window is also the context object, so the connection ends with it and the lambda's
    // reference cannot be used after its destruction.
    QObject::connect(Cmd(window, "CmdFileConnect"), &QAction::triggered, &window,
                     [&window] { CmdFileConnect_Click(window); });
    QObject::connect(Cmd(window, "CmdFileMcaKib"), &QAction::triggered, &window,
                     [&window] { CmdFileMcaKib_Click(window); });
    QObject::connect(Cmd(window, "CmdFileMcaZef"), &QAction::triggered, &window,
                     [&window] { CmdFileMcaZef_Click(window); });
    QObject::connect(Cmd(window, "CmdSetupUsbCharger"), &QAction::triggered, &window,
                     [&window] { CmdSetupUsbCharger_Click(window); });
}

void ShowConnectionDialog(MainWindow& window) {
    InOutAdapter& adapter = Adapter(window);
    // An installed hook replaces the standard dialog; the adapter is passed only to the standard
    // one.
    if (Later().ShowInOutWindow)
        Later().ShowInOutWindow(window);
    else
        core::ShowInOutWindow(window, &adapter);
    if (adapter.offlinePending) {
        // Both flags are reset before FinishOffline does its work, so a further loss during that
        // work can be marked afresh without being wiped out afterwards.
        adapter.offlinePending = false;
        FinishOffline(window, std::exchange(adapter.wasAcquiring, false));
    }
    // The dialog has just read the analyser's state: the status bar shows it now, not at the next poll.
    if (core::State().core.bMcaOnline)
        window.UpdateStatusbar();
}

// Closes the link and resets the state at once, then either leaves the rest to an open dialog or
// shows the dialog itself. The second path goes through FinishOffline here, the first through
// ShowConnectionDialog.
void GoOffline(MainWindow& window) {
    auto& state = core::State();
    core::PlayWarningSound();
    (void)devlink::COMM_CLOSE();
    core::SetBusyPointer(false);
    state.core.bMcaOnline = false;
    window.TimerComm->stop();
    window.ShowStatusbarOffline();
    // Hidden until the program ends.
    Cmd(window, "CmdSetupUsbCharger")->setVisible(false);
    Cmd(window, "SeparatorS5")->setVisible(false);
    UnloadAnalyserWindows();
    // Has to be read before EndMeasurementState clears it; FinishOffline uses it to decide whether
    // the spectra are emptied.
    const bool wasAcquiring = state.main.bAcquiring;
    state.core.nInOutMode = core::inout::mode::ShowState;
    EndMeasurementState(window);

    InOutAdapter& adapter = Adapter(window);
    if (core::ShownInOutWindow()) {
        // The open dialog asks to reconnect; the rest follows when it closes.
        adapter.offlinePending = true;
        // Joined with the earlier value because a second loss under the same dialog finds
        // bAcquiring already cleared: true followed by false must stay true.
        adapter.wasAcquiring = adapter.wasAcquiring || wasAcquiring;
        return;
    }
    ShowConnectionDialog(window);
    // Runs whether or not the dialog reconnected; FinishOffline tells the two cases apart.
    FinishOffline(window, wasAcquiring);
}

void CmdFileConnect_Click(MainWindow& window) {
    // The online flag decides the direction, not the text that the command shows.
    if (core::State().core.bMcaOnline)
        Disconnect(window);
    else
        Connect(window);
}

void CmdFileMcaKib_Click(MainWindow& window) {
    QAction* kib = Cmd(window, "CmdFileMcaKib");
    if (kib->isChecked())
        return;
    kib->setChecked(true);
    window.SetCheck("CmdFileMcaZef", false);
    auto& state = core::State();
    auto& spectrum = state.main.tSpectrum;
    auto& mca = spectrum.tMcaState;
    spectrum.nMcaModel = devlink::model::Kib;
    // A model chosen by hand has no device behind it, so the numbers that identify one are set to
    // 0.
    mca.nSerialNumber = 0;
    mca.nFirmwareVersion = 0;
    mca.nHardwareVersion = 0;
    // The KIB's limits.
    const uint16_t maxFineGain = mca.nCoarseGain == 1000 ? 10000 : 15000;
    // With coarse gain 1000 a fine gain of 12000 is cut to 10000; with another coarse gain it
    // stays, as the limit is then 15000.
    mca.nFineGain = std::min(mca.nFineGain, maxFineGain);
    // 8192 channels become 4096, smaller numbers stay.
    mca.nAdcChannels = std::min<int16_t>(mca.nAdcChannels, 4096);
    if (mca.nAdcInputMode == 6)
        mca.nAdcInputMode = mca.nInputPolarity == 0 ? int16_t(3) : int16_t(4);
    // Depends on the model, so it is worked out again with each change of model; the second
    // argument says whether it is a KIB.
    state.core.lDwellTimeFactor =
        core::DwellTimeFactorFor(state.core.bAdditionalDeviceConnected, true, spectrum.bTrendAnalysisOn);
    window.SetToolbarAndMenu();
}

// Changes the assumed model without touching gain, channels or input mode. Values that a switch to
// the KIB has cut are not restored by switching back.
void CmdFileMcaZef_Click(MainWindow& window) {
    QAction* zef = Cmd(window, "CmdFileMcaZef");
    if (zef->isChecked())
        return;
    zef->setChecked(true);
    window.SetCheck("CmdFileMcaKib", false);
    auto& state = core::State();
    auto& spectrum = state.main.tSpectrum;
    spectrum.nMcaModel = devlink::model::Zef;
    // The serial number sits in the record shared by both models, while the Zef's hardware and
    // firmware versions have their own record.
    spectrum.tMcaState.nSerialNumber = 0;
    spectrum.tMcaStateZef.nHardwareVersion = 0;
    spectrum.tMcaStateZef.nFirmwareVersion = 0;
    state.core.lDwellTimeFactor =
        core::DwellTimeFactorFor(state.core.bAdditionalDeviceConnected, false, spectrum.bTrendAnalysisOn);
    window.SetToolbarAndMenu();
}

void CmdSetupUsbCharger_Click(MainWindow& window) {
    QAction* charger = Cmd(window, "CmdSetupUsbCharger");
    // The mark is flipped first because the value sent is read back from it: -1 for on, 0 for off.
    charger->setChecked(!charger->isChecked());
    // Its result is not looked at: charging is no reason to give the link up.
    (void)devlink::SET_USB_CHARGER(charger->isChecked() ? int16_t(-1) : int16_t(0));
}

} // namespace main_window
