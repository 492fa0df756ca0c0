#include "main_window/AdditionalDevice.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "main_window/MainWindow.h"
#include "platform/devlink/Devlink.h"
#include "platform/tarso/Tarso.h"
#include "setup_dialogs/Connect2Dialog.h"

#include <QAction>

namespace main_window {
namespace {

constexpr int64_t kSecond = 10000; // in units of 100 us
constexpr int kFitHelpContext = 10011;

QAction* Connect2(MainWindow& window) {
    return window.Command(QStringLiteral("CmdFileConnect2"));
}

bool IsZef() {
    return core::State().main.tSpectrum.nMcaModel == devlink::model::Zef;
}

// The analyser's MCS time per channel in units of 100 us.
int64_t AnalyserTimePerChannel() {
    const auto& spectrum = core::State().main.tSpectrum;
    return IsZef() ? int64_t(spectrum.tMcaStateZef.lTimePerChannel)
                   : int64_t(spectrum.tMcaState.nTimePerChannel) * 100;
}

// Offline the status bar says so and keeps saying it.
void RefreshStatusbar(MainWindow& window) {
    if (core::State().core.bMcaOnline)
        window.UpdateStatusbar();
}

bool AskToFit() {
    core::Message m;
    m.text = QStringLiteral("The time per channel must be an integer multiple of 1 second.\r\rFit now?");
    m.buttons = core::Buttons::YesNo;
    m.icon = core::Icon::Question;
    m.helpButton = true;
    m.helpContext = kFitHelpContext;
    return core::ShowMessage(m) == core::Answer::Yes;
}

void Connect(MainWindow& window) {
    auto& state = core::State();
    auto& vars = state.core;
    vars.nAdditionalDeviceChoice = 0;
    const int64_t analyserTime = AnalyserTimePerChannel();
    int64_t time = analyserTime;
    for (;;) {
        {
            setup_dialogs::Connect2Dialog dialog(&window);
            core::RunModal(dialog);
        }
        window.repaint();
        if (vars.nAdditionalDeviceChoice == 0)
            return;
        time = analyserTime;
        if (time % kSecond != 0) {
            if (!AskToFit())
                return;
            time = FitToWholeSeconds(time);
        }
        vars.nAdditionalDevice = vars.nAdditionalDeviceChoice;
        core::SetBusyPointer(true);
        const int32_t opened = tarso::InitTarso(vars.sAdditionalDevicePort);
        core::SetBusyPointer(false);
        if (opened != 0) {
            vars.bAdditionalDeviceConnected = true;
            break;
        }
        core::Message m;
        m.text = QStringLiteral("The Tarso could not be connected on ") + vars.sAdditionalDevicePort +
                 QStringLiteral("!");
        m.icon = core::Icon::Exclamation;
        core::ShowMessage(m);
        vars.nAdditionalDeviceChoice = 0;
    }
    if (time != analyserTime) {
        // The fitted time is a whole number of seconds, so its 10-ms value is exact.
        const int16_t status = IsZef() ? devlink::QORN_SET_TIME_PER_CHANNELZEF(uint32_t(time))
                                       : devlink::QORN_SET_TIME_PER_CHANNEL(uint16_t(time / 100));
        if (!core::DoneForMain(status))
            return; // the offline handling has closed the detector
    }
    vars.lDwellTimeFactor = core::DwellTimeFactorFor(true, !IsZef(), state.main.tSpectrum.bTrendAnalysisOn);
    tarso::SetTarsoChannels(state.main.tSpectrum.tMcaState.nMcsChannels);
    tarso::SetTarsoDwellTime(int32_t(time / kSecond));
    Connect2(window)->setText(QStringLiteral("Disconnect &additional device"));
    Connect2(window)->setToolTip(QStringLiteral("Disconnect additional device"));
    RefreshStatusbar(window);
}

void Disconnect(MainWindow& window) {
    DisconnectNeutronDetector(window);
    RefreshStatusbar(window);
    core::Message m;
    m.text = QStringLiteral("Tarso has been disconnected.");
    m.icon = core::Icon::Exclamation;
    core::ShowMessage(m);
}

} // namespace

int64_t FitToWholeSeconds(int64_t time) {
    if (time < kSecond)
        return kSecond;
    return (time + kSecond / 2) / kSecond * kSecond;
}

void DisconnectNeutronDetector(MainWindow& window) {
    auto& state = core::State();
    state.core.bAdditionalDeviceConnected = false;
    state.core.lDwellTimeFactor =
        core::DwellTimeFactorFor(false, !IsZef(), state.main.tSpectrum.bTrendAnalysisOn);
    tarso::CloseTarso();
    Connect2(window)->setText(QStringLiteral("&Connect addional device"));
    Connect2(window)->setToolTip(QStringLiteral("Connect additional device"));
}

void CmdFileConnect2_Click(MainWindow& window) {
    if (core::State().core.bAdditionalDeviceConnected)
        Disconnect(window);
    else
        Connect(window);
}

void InstallAdditionalDevice(MainWindow& window) {
    QObject::connect(Connect2(window), &QAction::triggered, &window,
                     [&window] { CmdFileConnect2_Click(window); });
}

} // namespace main_window
