/*
 * Switches the trend analysis on or off from its menu command and connects the trend windows and
 * routines to the hooks through which other parts call them. The flag in the live spectrum record
 * decides the direction of the switch. While online, the analyser is told through user data word
 * 0, and a refusal takes the program offline and ends the command early. Switching on first checks
 * the time per channel and the number of channels, then leaves the final decision to the parameter
 * dialog.
 */
#include "main_window/TrendMenu.h"

#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/SaveCommandsWindow.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/InspectionWindow.h"
#include "trend/Trend2Window.h"
#include "trend/TrendHooks.h"
#include "trend/TrendRun.h"
#include "trend/TrendWindow.h"

#include <QAction>
#include <QSignalBlocker>

namespace main_window {
namespace {

bool Online() {
    return core::State().core.bMcaOnline;
}

void SetTrendCheck(MainWindow& window, bool on) {
    QAction* trend = window.Command(QStringLiteral("CmdAnalysisTrend"));
    // The check mark follows the record here, so setting it must not send out the action's signals
    // as if someone had used the command.
    const QSignalBlocker block(trend);
    trend->setChecked(on);
}

// The switch went over: the inspection information may depend on it, so it is asked for again.
void AskInspectionAgain(MainWindow& window) {
    auto& state = core::State();
    if (!state.core.bPromptInspectionInfo)
        return;
    // The earlier answers are withdrawn before the dialog opens, so they don't count as given for
    // the new trend setting.
    state.main.bInspectionPage2Seen = false;
    state.main.tSpectrum.Inspection.sReactorType.clear();
    state.main.nInspectionDialogMode = 2;
    core::PlayWarningSound();
    setup_dialogs::InspectionWindow inspection(&window);
    core::RunModal(inspection);
}

// The trend-on word 0; false (and the program offline) when the analyser refused it.
bool WriteTrendOnWord(MainWindow& window, bool on) {
    // Offline nothing is sent and the result is still true, so the switch also works without an
    // analyser.
    if (Online() && devlink::QORN_SET_USER_DATA(0, on ? 1 : 0) != devlink::reply::Done) {
        window.QORNOffline();
        return false;
    }
    return true;
}

core::Answer Warn(const QString& text, core::Icon icon, core::Buttons buttons, int helpContext) {
    core::PlayWarningSound();
    core::Message m;
    m.text = text;
    m.icon = icon;
    m.buttons = buttons;
    m.helpButton = true;
    m.helpContext = helpContext;
    return core::ShowMessage(m);
}

// The flag and the check mark are cleared before the analyser is told, so both stay off even when
// it refuses. In that case the inspection prompt, the dwell time factor and the function key bar
// are left alone here.
void SwitchTrendOff(MainWindow& window) {
    auto& state = core::State();
    state.main.tSpectrum.bTrendAnalysisOn = false;
    SetTrendCheck(window, false);
    if (!WriteTrendOnWord(window, false))
        return;
    AskInspectionAgain(window);
    state.core.lDwellTimeFactor = core::DwellTimeFactorFor(
        state.core.bAdditionalDeviceConnected, state.main.tSpectrum.nMcaModel != devlink::model::Zef, false);
    window.SetFunctionKeyBar();
}

// Switching on; false when the command ended early without its last step.
bool SwitchTrendOn(MainWindow& window) {
    auto& state = core::State();
    core::SpectrumRecord& s = state.main.tSpectrum;
    const bool zef = s.nMcaModel == devlink::model::Zef;
    // The time per channel in 100 µs, a ZEF's rounded to whole 10 ms.
    int64_t a = 0;
    if (zef) {
        const int64_t t = s.tMcaStateZef.lTimePerChannel;
        // Half a step is added before the division cuts off the rest: 149 gives 100 and 150 gives
        // 200. Values below 50 would give 0 and are raised to 100.
        a = std::max<int64_t>((t + 50) / 100 * 100, 100);
    } else {
        // The other models count in whole 10 ms, so 3 becomes 300.
        a = int64_t(qornfncs::UIntToLng(int16_t(s.tMcaState.nTimePerChannel))) * 100;
    }
    const int64_t channels = state.display.nChannels[core::view::Mcs];
    // 300000 units of 100 µs are 30 s for a whole sweep. With 1024 channels a ZEF's 200 gives
    // 204800 and fails, while 300 gives 307200 and passes.
    if (a * channels < 300000 || channels < 256) {
        (void)Warn(QStringLiteral("The setup is not suitable for TREND99!"), core::Icon::Exclamation,
                   core::Buttons::Ok, 10401);
        return true;
    }
    // The limits above were checked with the rounded value, which is also what a Yes stores: 1234
    // becomes 1200 in the ZEF record and 12, in steps of 10 ms, in the general one.
    if (zef && s.tMcaStateZef.lTimePerChannel % 100 != 0) {
        const core::Answer fit =
            Warn(QStringLiteral("The time per channel must be an integer multiple of 10 msec.\r\rFit now?"),
                 core::Icon::Question, core::Buttons::YesNo, 10406);
        // Nothing has been changed yet, so a No leaves the setup as it was.
        if (fit != core::Answer::Yes)
            return false;
        s.tMcaStateZef.lTimePerChannel = uint32_t(a);
        s.tMcaState.nTimePerChannel = uint16_t(qornfncs::LngToUInt(int32_t(a / 100)));
        if (Online() && devlink::QORN_SET_TIME_PER_CHANNELZEF(uint32_t(a)) != devlink::reply::Done) {
            window.QORNOffline();
            return false;
        }
    }
    // The link may change while the modal dialog is open, so the state before it is kept for
    // comparison.
    const bool wasOnline = Online();
    {
        trend::TrendWindow dialog(&window, trend::ParameterCaller::Other);
        core::RunModal(dialog);
    }
    if (Online() != wasOnline) {
        window.QORNOffline();
        return true;
    }
    // The flag was off when the command began, and this routine doesn't set it. If it is still off
    // after the dialog, nothing is sent and no check mark appears.
    if (s.bTrendAnalysisOn) {
        state.core.lDwellTimeFactor =
            core::DwellTimeFactorFor(state.core.bAdditionalDeviceConnected,
                                     state.main.tSpectrum.nMcaModel != devlink::model::Zef, true);
        SetTrendCheck(window, true);
        if (!WriteTrendOnWord(window, true))
            return false;
        AskInspectionAgain(window);
    }
    return true;
}

} // namespace

void CmdAnalysisTrend_Click(MainWindow& window) {
    if (core::State().main.tSpectrum.bTrendAnalysisOn) {
        SwitchTrendOff(window);
        return;
    }
    if (SwitchTrendOn(window))
        window.SetFunctionKeyBar();
}

// The lambdas hold the window by reference, so it has to outlive its hooks; UninstallTrendMenu
// clears those kept outside the window.
void InstallTrendMenu(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdAnalysisTrend")), &QAction::triggered, &window,
                     [&window] { CmdAnalysisTrend_Click(window); });
    Later().TrendGetVersion = trend::ReadTrendVersion;
    Later().ShowTrendParameterWindow = [&window](int16_t caller) {
        trend::TrendWindow dialog(&window, trend::ParameterCaller(caller));
        core::RunModal(dialog);
    };
    MeasurementHooks& measurement = window.Acquisition().Procedures().Hooks();
    measurement.ShowTrendWindow = [&window] {
        trend::Trend2Window evaluation(&window);
        core::RunModal(evaluation);
    };
    measurement.RunTrendAnalysis = trend::RunTrendAnalysis;
    measurement.IsCountRateWithinTrendMaximum = trend::IsCountRateWithinTrendMaximum;
    trend::Hooks().RefreshMainWindow = [&window] { window.Refresh(); };
    trend::Hooks().ShowSavedSpectrumFile = [&window](const QString& path) {
        ShowSavedSpectrumFile(window, path, CaptionSuffix::Without);
    };
}

void UninstallTrendMenu() {
    trend::Hooks() = {};
    Later().TrendGetVersion = {};
    Later().ShowTrendParameterWindow = {};
}

} // namespace main_window
