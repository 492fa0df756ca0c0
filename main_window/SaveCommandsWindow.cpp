#include "main_window/SaveCommandsWindow.h"

#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"
#include "main_window/SaveCommands.h"
#include "setup_dialogs/RemarksWindow.h"

#include <QTimer>

namespace main_window {

void SaveSpectrumAs(MainWindow& window) {
    core::ProgramState& state = core::State();
    if (state.core.bMcaOnline) {
        if (!core::QueryDeviceStatus(window))
            return;
        // On the live screen of a running measurement the whole spectrum is not in memory yet.
        if (!state.main.bEvaluationScreen && state.main.bAcquiring && !window.TransferSpectrum())
            return;
    }
    window.TimerComm->stop();
    if (RemarksPromptDue()) {
        // Whichever button closes it, the save goes on.
        setup_dialogs::RemarksWindow remarks(&window);
        core::RunModal(remarks);
    }
    const std::optional<core::FileDialogResult> chosen =
        core::AskForFile(core::FileDialogKind::Save, SaveDialogRequest());
    window.Refresh();
    if (chosen && !chosen->files.isEmpty()) {
        const QString path = chosen->files.front();
        if (SaveChosenFile(path)) {
            if (NoteSavedSpectrumFile(path))
                window.BuildRecentFilesMenu();
            const SpectrumRecord& spectrum = state.main.tSpectrum;
            if (const std::optional<QString> caption =
                    CaptionAfterSave(spectrum.sTitle, spectrum.sRejectTitle, state.main.bEvaluationScreen,
                                     state.main.bAcquiring))
                window.setWindowTitle(*caption);
        }
    }
    if (state.core.bMcaOnline)
        window.TimerComm->start();
}

} // namespace main_window
