/*
 * Connects the Setup and some Analysis menu commands to their dialogs and supplies the hooks
 * through which dialogs and acquisition call back into the main window. Most commands describe
 * their steps to RunSetupCommand, which runs them in a fixed order and skips the follow-up when
 * the connection state changed during the dialog. The follow-ups bring the poll, the analyser and
 * the display back into line with the new settings. A changed MCS setup also goes through
 * ReconcileTrendAnalysis, because trend parameters chosen for the old channels and times no longer
 * apply.
 */
#include "main_window/SetupMenu.h"

#include "calibration/ECalWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/Titles.h"
#include "core/UiSeams.h"
#include "display/MainDisplay.h"
#include "main_window/AmplifierMenu.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/SaveCommands.h"
#include "main_window/SetupCommands.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/DialogHooks.h"
#include "setup_dialogs/GatingWindow.h"
#include "setup_dialogs/HighVoltageWindow.h"
#include "setup_dialogs/InspectionWindow.h"
#include "setup_dialogs/McaWindow.h"
#include "setup_dialogs/McsWindow.h"
#include "spectrum_file/FileIdentity.h"
#include "stabilisation/StabWindow.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTimer>

namespace main_window {

namespace {

bool Online() {
    return core::State().core.bMcaOnline;
}

// Both outcomes of a changed setup share the first sentence; the caller supplies the second and
// the matching help page. The answer to the message is ignored, as there is nothing to choose.
void TrendWarning(const QString& second, int helpContext) {
    core::PlayWarningSound();
    core::Message m;
    m.text = QStringLiteral("Setup has been changed!\r\r") + second;
    m.icon = core::Icon::Exclamation;
    m.helpButton = true;
    m.helpContext = helpContext;
    (void)core::ShowMessage(m);
}

// A changed MCS setup with the trend analysis on: it is switched off, and the trend parameters are asked for
// again when the series still lasts long enough. False when the program went offline.
bool ReconcileTrendAnalysis(MainWindow& window, bool wasOnline) {
    auto& state = core::State();
    core::SpectrumRecord& s = state.main.tSpectrum;
    // The old results go before the user is asked anything, so they are gone whichever way the
    // dialogs end. The flag set to false here also serves as the answer: only if it is true again
    // further down does the analysis stay on.
    s.sTrendResult.clear();
    s.sTrendErrors.clear();
    s.bTrendAnalysisOn = false;
    const int32_t tenMs = qornfncs::UIntToLng(int16_t(s.tMcaState.nTimePerChannel));
    const int32_t channels = state.display.nChannels[core::view::Mcs];
    // In units of 10 ms the limit of 3000 is 30 seconds for a whole sweep. With 256 channels a
    // time of 12 gives 3072 and passes, while 11 gives 2816 and fails. The product is formed in 64
    // bits so that long times cannot overflow it.
    if (int64_t(tenMs) * channels >= 3000 && channels >= 256) {
        TrendWarning(QStringLiteral("Set new TREND99 parameters."), 10404);
        window.TimerComm->stop();
        // The hook may be empty; then no parameters are asked for and the analysis stays off.
        if (Later().ShowTrendParameterWindow)
            Later().ShowTrendParameterWindow(0);
        // Compared with the state from before the MCS dialog, which the caller passed in. After a
        // loss the remaining steps are skipped, as they may talk to the analyser.
        if (Online() != wasOnline) {
            window.QORNOffline();
            return false;
        }
        PollOn(window);
    } else {
        TrendWarning(QStringLiteral("It is no longer suitable for TREND99."), 10403);
    }
    // New parameters were accepted, so the menu check and the inspection data remain as they are.
    if (s.bTrendAnalysisOn)
        return true;
    QAction* trend = window.Command(QStringLiteral("CmdAnalysisTrend"));
    {
        // Blocking the signals keeps the unchecking from reaching slots that listen to the action,
        // as if the user had switched it.
        const QSignalBlocker block(trend);
        trend->setChecked(false);
    }
    // Sent only while online; any reply other than Done counts as a lost connection and ends the
    // routine before the inspection prompt.
    if (Online() && devlink::QORN_SET_USER_DATA(0, 0) != devlink::reply::Done) {
        window.QORNOffline();
        return false;
    }
    if (state.core.bPromptInspectionInfo) {
        // The reactor type is emptied and the second page marked as not seen before the window is
        // built, so that it starts from these values.
        state.main.bInspectionPage2Seen = false;
        s.Inspection.sReactorType.clear();
        state.main.nInspectionDialogMode = 2;
        core::PlayWarningSound();
        setup_dialogs::InspectionWindow inspection(&window);
        core::RunModal(inspection);
    }
    window.SetFunctionKeyBar();
    return true;
}

// The inspection texts edited; the title follows a facility code, and the caption the title.
void CmdSetupInspection_Click(MainWindow& window) {
    auto& state = core::State();
    // The poll rests while the dialog is open and is started again at the end only if the analyser
    // is online by then.
    window.TimerComm->stop();
    state.main.nInspectionDialogMode = 2;
    {
        setup_dialogs::InspectionWindow inspection(&window);
        core::RunModal(inspection);
    }
    core::SpectrumRecord& spectrum = state.main.tSpectrum;
    // Built after the dialog has closed, so it uses the edited facility code. The caption below
    // reads the stored title and therefore has to follow this assignment.
    spectrum.sTitle = core::InspectionTitle(spectrum.lStartTime, spectrum.Inspection.sFacilityCode,
                                            state.core.bPromptInspectionInfo, qornfncs::NowAsDateValue());
    window.setWindowTitle(ScreenCaption(spectrum.sTitle, spectrum.sRejectTitle, state.main.bEvaluationScreen));
    if (state.core.bMcaOnline)
        window.TimerComm->start();
}

} // namespace

// The lambdas and hooks keep a reference to the window, so it must outlive them. For the menu
// connections Qt sees to this, since the window is their context object and they end with it; the
// dialog hooks have to be cleared through UninstallSetupMenu.
void InstallSetupMenu(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdSetupInspection")), &QAction::triggered, &window,
                     [&window] { CmdSetupInspection_Click(window); });
    QObject::connect(window.Command(QStringLiteral("CmdSetupHighVoltage")), &QAction::triggered, &window,
                     &MainWindow::CmdSetupHighVoltage_Click);
    QObject::connect(window.Command(QStringLiteral("CmdSetupMcs")), &QAction::triggered, &window,
                     [&window] { CmdSetupMcs_Click(window); });
    QObject::connect(window.Command(QStringLiteral("CmdSetupMca")), &QAction::triggered, &window,
                     [&window] { CmdSetupMca_Click(window); });
    QObject::connect(window.Command(QStringLiteral("CmdSetupGating")), &QAction::triggered, &window,
                     [&window] { CmdSetupGating_Click(window); });
    QObject::connect(window.Command(QStringLiteral("CmdSetupStabilization")), &QAction::triggered, &window,
                     [&window] { CmdSetupStabilization_Click(window); });
    QObject::connect(window.Command(QStringLiteral("CmdAnalysisECalibration")), &QAction::triggered, &window,
                     [&window] { CmdAnalysisECalibration_Click(window); });
    QObject::connect(window.Command(QStringLiteral("CmdAnalysisRoiTable")), &QAction::triggered, &window,
                     [&window] { CmdAnalysisRoiTable_Click(window); });
    InstallAmplifierMenu(window);

    setup_dialogs::DialogHooks& hooks = setup_dialogs::Hooks();
    hooks.ClearFileIdentity = [] { spectrum_file::ClearFileIdentity(); };
    // The measurement hook is looked up at each call and not copied here, so one that is assigned
    // later still takes effect, and an empty one is passed over.
    hooks.UpdateDiagnostics = [&window] {
        MeasurementHooks& measurement = window.Acquisition().Procedures().Hooks();
        if (measurement.UpdateDiagnostics)
            measurement.UpdateDiagnostics();
    };
    // Lets the measurement procedures open the high voltage dialog directly, without the poll
    // handling and status query that the menu command adds around it.
    window.Acquisition().Procedures().Hooks().ShowHighVoltageWindow = [&window] {
        setup_dialogs::HighVoltageWindow dialog(&window);
        core::RunModal(dialog);
    };
}

void UninstallSetupMenu() {
    // Replaces the whole table with an empty one, including hooks that were set elsewhere, and so
    // drops the captured window reference.
    setup_dialogs::Hooks() = {};
}

void MainWindow::CmdSetupHighVoltage_Click() {
    RunSetupCommand(*this, {.show =
                                [this] {
                                    setup_dialogs::HighVoltageWindow dialog(this);
                                    core::RunModal(dialog);
                                },
                            .after =
                                [this] {
                                    // The poll is set first and the status asked for afterwards.
                                    // The result can be ignored because no step depends on it, and
                                    // a failed query has already taken the program offline.
                                    PollOn(*this);
                                    (void)QueryStatusOnline(*this);
                                }});
}

void CmdSetupMcs_Click(MainWindow& window) {
    // This is a reference into the live spectrum record, so after the dialog it shows the new
    // values, while the two copies below keep the old ones for the comparison.
    const devlink::McaState& mca = core::State().main.tSpectrum.tMcaState;
    const int16_t channelsBefore = mca.nMcsChannels;
    const uint16_t timeBefore = mca.nTimePerChannel;
    const bool wasOnline = Online();
    RunSetupCommand(window, {.show =
                                 [&window] {
                                     setup_dialogs::McsWindow dialog(&window);
                                     core::RunModal(dialog);
                                 },
                             .after =
                                 [&] {
                                     // Capturing locals by reference works here because
                                     // RunSetupCommand calls the step before it returns.
                                     PollOn(window);
                                     if (!QueryStatusOnline(window))
                                         return;
                                     window.OrganizeSpectrumDisplay();
                                     // Compared only after the status query, so the values are
                                     // those last reported and not just those entered. Closing the
                                     // dialog without a change leaves a running trend analysis
                                     // alone.
                                     const bool changed = mca.nMcsChannels != channelsBefore ||
                                                          mca.nTimePerChannel != timeBefore;
                                     if (changed && core::State().main.tSpectrum.bTrendAnalysisOn)
                                         (void)ReconcileTrendAnalysis(window, wasOnline);
                                 }});
}

void CmdSetupMca_Click(MainWindow& window) {
    // The dialog works on the setup view with the analyser in MCA mode. Its ROIs are taken back
    // before the follow-up runs, which then switches to MCS mode and writes them to the analyser.
    RunSetupCommand(window, {.copyView = true,
                             .mcaMode = true,
                             .show =
                                 [&window] {
                                     setup_dialogs::McaWindow dialog(&window);
                                     core::RunModal(dialog);
                                 },
                             .after = [&window] { AfterMcaModeDialog(window); }});
}

void CmdSetupGating_Click(MainWindow& window) {
    RunSetupCommand(window, {.show =
                                 [&window] {
                                     setup_dialogs::GatingWindow dialog(&window);
                                     core::RunModal(dialog);
                                 },
                             .beforeComparison =
                                 [] {
                                     auto& state = core::State();
                                     // Without a rejected spectrum there is nothing to show for
                                     // it, so its display is switched off and only the lowest
                                     // presentation bit is kept: 3 becomes 1 and 2 becomes 0. As
                                     // this step precedes the online comparison, it also happens
                                     // when the analyser was lost in the dialog.
                                     if (!state.main.tSpectrum.bRejectedSpectrumOn) {
                                         state.display.bShowRejected = false;
                                         state.display.nPresentation =
                                             int16_t(state.display.nPresentation & 1);
                                     }
                                 },
                             .after =
                                 [&window] {
                                     PollOn(window);
                                     if (!QueryStatusOnline(window))
                                         return;
                                     PollOn(window);
                                     window.OrganizeSpectrumDisplay();
                                 }});
}

void CmdSetupStabilization_Click(MainWindow& window) {
    // The view is copied but no mode switch is requested, so the follow-up has no MCS mode to
    // restore. ROIs changed in the window go back into the spectrum record and are not written to
    // the analyser by this command.
    RunSetupCommand(window, {.copyView = true,
                             .show =
                                 [&window] {
                                     stabilisation::StabWindow dialog(&window);
                                     core::RunModal(dialog);
                                 },
                             .after =
                                 [&window] {
                                     PollOn(window);
                                     if (!QueryStatusOnline(window))
                                         return;
                                     window.OrganizeSpectrumDisplay();
                                 }});
}

void CmdAnalysisECalibration_Click(MainWindow& window) {
    RunSetupCommand(window, {.before =
                                 [&window] {
                                     // A running measurement is calibrated on what it has counted so far.
                                     const auto& main = core::State().main;
                                     // On the evaluation screen or without a running measurement
                                     // the spectrum in memory is used as it is. If the transfer
                                     // fails, the command ends before the view is copied or the
                                     // poll stopped.
                                     return main.bEvaluationScreen || !main.bAcquiring ||
                                            window.TransferSpectrum();
                                 },
                             .copyView = true,
                             .show =
                                 [&window] {
                                     calibration::ECalWindow dialog(&window);
                                     core::RunModal(dialog);
                                 },
                             .after =
                                 [&window] {
                                     // By now the ROIs are back in the spectrum record, so this
                                     // sends the edited ones. A failure leaves the poll stopped
                                     // and the display as it was.
                                     if (!WriteRoisOnline(window))
                                         return;
                                     PollOn(window);
                                     window.OrganizeSpectrumDisplay();
                                 }});
}

void CmdAnalysisRoiTable_Click(MainWindow& window) {
    display::MainDisplay& display = *window.Display();
    // Remembered before the call, because afterwards an already open table could not be told from
    // a new one. Both the flag and the window itself are needed for it to count as shown.
    const bool shown = core::State().main.bRoiTableWindowShown && display.RoiTable();
    display.ShowRoiTableWindow();
    // The command's check follows the window, also when the window is closed.
    window.SetCheck("CmdAnalysisRoiTable", core::State().main.bRoiTableWindowShown);
    // Connected only for a newly shown table, so that choosing the command again for an open one
    // does not add a second connection.
    if (!shown && display.RoiTable()) {
        // Tied to the command itself: the table also goes while the main window is being destroyed, when
        // the window is no main window any more.
        QAction* command = window.Command(QStringLiteral("CmdAnalysisRoiTable"));
        QObject::connect(display.RoiTable(), &QObject::destroyed, command, [command] {
            const QSignalBlocker block(command);
            command->setChecked(false);
        });
    }
}

} // namespace main_window
