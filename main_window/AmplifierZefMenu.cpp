#include "main_window/AmplifierZefMenu.h"

#include "amplifier/AmplifierZefWindow.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"
#include "main_window/SetupCommands.h"

#include <QAction>

namespace main_window {

void InstallAmplifierMenu(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdSetupAmplifier")), &QAction::triggered, &window,
                     [&window] { CmdSetupAmplifier_Click(window); });
}

void CmdSetupAmplifier_Click(MainWindow& window) {
    if (core::State().main.tSpectrum.nMcaModel == devlink::model::Zef)
        RunAmplifierZefCommand(window);
}

void RunAmplifierZefCommand(MainWindow& window) {
    RunSetupCommand(window, {.copyView = true,
                             .mcaMode = true,
                             .show =
                                 [&window] {
                                     amplifier::AmplifierZefWindow dialog(&window);
                                     core::RunModal(dialog);
                                 },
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
