#include "main_window/AmplifierMenu.h"

#include "amplifier/AmplifierWindow.h"
#include "amplifier/AmplifierZefWindow.h"
#include "core/ProgramState.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"
#include "main_window/SetupCommands.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/VisualAdjustment.h"

#include <QAction>

namespace main_window {

namespace {

bool Zef() {
    return core::State().main.tSpectrum.nMcaModel == devlink::model::Zef;
}

bool KibDirectInput() {
    return core::State().main.tSpectrum.tMcaState.nAdcInputMode != 0;
}

// ---- ZEF rows: the ZEF amplifier dialog.
void ShowZefAmplifierDialog(MainWindow& window) {
    amplifier::AmplifierZefWindow dialog(&window);
    core::RunModal(dialog);
}

// ---- KIB rows: the amplifier dialog with the amplifier input, the visual amplifier window with a direct
// input.
bool KibAmplifierWindowAvailable() {
    return !KibDirectInput() || static_cast<bool>(setup_dialogs::Visual().ShowVisualAmplifierWindow);
}

void ShowKibAmplifierDialog(MainWindow& window) {
    if (KibDirectInput()) {
        setup_dialogs::Visual().ShowVisualAmplifierWindow(window);
        return;
    }
    amplifier::AmplifierWindow dialog(&window);
    (void)dialog.ShowModal();
}

} // namespace

void InstallAmplifierMenu(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdSetupAmplifier")), &QAction::triggered, &window,
                     [&window] { CmdSetupAmplifier_Click(window); });
}

void CmdSetupAmplifier_Click(MainWindow& window) {
    const bool zef = Zef();
    RunSetupCommand(window, {.before =
                                 [zef] {
                                     if (zef || KibAmplifierWindowAvailable())
                                         return true;
                                     core::PlayWarningSound();
                                     return false;
                                 },
                             .copyView = true,
                             .mcaMode = true,
                             .show =
                                 [&window, zef] {
                                     if (zef)
                                         ShowZefAmplifierDialog(window);
                                     else
                                         ShowKibAmplifierDialog(window);
                                 },
                             // Unlike the MCA dialog's, the poll comes on before the analyser goes back to MCS.
                             .after =
                                 [&window] {
                                     PollOn(window);
                                     if (!SetMcsModeOnline(window) || !WriteRoisOnline(window) ||
                                         !QueryStatusOnline(window))
                                         return;
                                     window.OrganizeSpectrumDisplay();
                                 }});
}

} // namespace main_window
