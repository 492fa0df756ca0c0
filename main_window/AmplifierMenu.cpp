#include "main_window/AmplifierMenu.h"

#include "amplifier/AmplifierWindow.h"
#include "core/ProgramState.h"
#include "core/Sounds.h"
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

// ---- ZEF rows: the ZEF amplifier dialog. Until it is part of the program the command is refused on a ZEF
// with the warning sound, as a command that cannot be carried out.
bool ZefAmplifierDialogAvailable() {
    return false;
}

void ShowZefAmplifierDialog(MainWindow& window) {
    (void)window;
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
                                     if (zef ? ZefAmplifierDialogAvailable() : KibAmplifierWindowAvailable())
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
                             .after = [&window] { AfterMcaModeDialog(window); }});
}

} // namespace main_window
