#include "main_window/ExtensionPortCommands.h"

#include "core/ProgramState.h"
#include "extension_port/ExtPortWindows.h"
#include "keyboard/KeyEvents.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/SetupCommands.h"
#include "platform/devlink/Devlink.h"
#include "spectrum_file/SpectrumFileSeams.h"

#include <QAction>
#include <QTimer>

namespace main_window {

void InstallExtensionPortCommands(MainWindow& window) {
    const auto command = [&window](const char* name) { return window.Command(QString::fromLatin1(name)); };

    QObject::connect(command("CmdHelpDiagnostics"), &QAction::triggered, &window,
                     [&window] { extension_port::CmdHelpDiagnostics(window, window); });

    QObject::connect(command("CmdSetupSummary"), &QAction::triggered, &window, [&window] {
        window.TimerComm->stop();
        extension_port::ShowSetupSummary(window);
        PollOn(window);
    });

    QObject::connect(command("CmdSetupExtension"), &QAction::triggered, &window, [&window] {
        RunSetupCommand(window,
                        {.show = [&window] { extension_port::ShowExtWindow(window); },
                         .after =
                             [&window] {
                                 PollOn(window);
                                 auto& st = core::State();
                                 if (!st.core.bMcaOnline)
                                     return;
                                 if (devlink::QORN_QUERY_STATEZEF_EX(st.main.tSpectrum.tMcaStateZefEx) != 0) {
                                     window.QORNOffline();
                                     return;
                                 }
                                 PollOn(window);
                             }});
    });

    // The command carries a check mark (and presses its button) while the data window is open.
    QAction* dataInput = command("CmdAnalysisExtDataInput");
    dataInput->setCheckable(true);
    QObject::connect(dataInput, &QAction::triggered, &window, [&window, dataInput] {
        extension_port::CmdAnalysisExtDataInput(window,
                                                [action = QPointer<QAction>(dataInput)](bool checked) {
                                                    if (action) {
                                                        const QSignalBlocker block(action);
                                                        action->setChecked(checked);
                                                    }
                                                });
        const QSignalBlocker block(dataInput);
        dataInput->setChecked(core::State().main.bExtInputWindowShown);
    });

    MeasurementHooks& hooks = window.Acquisition().Hooks();
    hooks.UpdateDiagnostics = [] { extension_port::UpdateDiagnostics(); };
    hooks.UpdateDebugInfo = [] { extension_port::UpdateDebugInfo(); };
    hooks.UpdateExtInput = [] { return extension_port::UpdateExtInput(); };
    hooks.UpdateBufferedData = [] { extension_port::UpdateBufferedData(); };

    KeyboardWindows& keys = window.Acquisition().Windows();
    keys.ShowDebugWindow = [&window] { extension_port::ShowDebugWindow(window); };
    keys.FocusDebugWindow = [] { extension_port::FocusDebugWindow(); };
    keys.UnloadDebugWindow = [] { extension_port::UnloadDebugWindow(); };
    keys.UnloadDiagnosticsWindow = [] { extension_port::UnloadDiagnosticsWindow(); };

    extension_port::InstallKeyForwarder(
        [&window](QKeyEvent& event) { (void)keyboard::HandleKeyEvent(window.Acquisition().Keys(), event); });
    QObject::connect(&window, &QObject::destroyed, [] { extension_port::InstallKeyForwarder(nullptr); });
    spectrum_file::InstallDebugInfoSource([] { return extension_port::DebugInfoText(); });
}

} // namespace main_window
