/*
 * Opens the same modal repeat dialog by two routes, told apart by its second argument: true from
 * the menu command, false from the hook that the acquisition procedures call.
 */
#include "main_window/RepeatCommand.h"

#include "core/ProgramState.h"
#include "core/SetupTakeOver.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/SetupCommands.h"
#include "setup_dialogs/RepeatWindow.h"

#include <QAction>

namespace main_window {

void InstallRepeatCommand(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdSetupRepeatMode")), &QAction::triggered, &window,
                     [&window] { CmdSetupRepeatMode_Click(window); });
    // The hook keeps a reference to the window, so it must not be called once the window is gone.
    window.Acquisition().Procedures().Hooks().ShowRepeatWindow = [&window] {
        setup_dialogs::RepeatWindow dialog(&window, false);
        core::RunModal(dialog);
    };
}

void CmdSetupRepeatMode_Click(MainWindow& window) {
    RunSetupCommand(window, {.show =
                                 [&window] {
                                     setup_dialogs::RepeatWindow dialog(&window, true);
                                     core::RunModal(dialog);
                                 },
                             .after =
                                 [&window] {
                                     // PollOn comes before the query, so it has run even where the
                                     // query fails; the sweep timing is then left as it was.
                                     PollOn(window);
                                     if (!QueryStatusOnline(window))
                                         return;
                                     core::UpdateSweepTiming();
                                 }});
}

} // namespace main_window
