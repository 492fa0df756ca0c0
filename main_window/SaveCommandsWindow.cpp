/*
 * Runs saving and printing with the main window: it fetches the spectrum from the analyser where
 * needed, shows the dialogs, hands the work to the printing module and updates menu and caption.
 * Manual and automatic saving meet in ShowSavedSpectrumFile, the automatic one through a host
 * object that gives the printing module access to the window. Both commands give up before any
 * dialog when the spectrum cannot be brought in.
 */
#include "main_window/SaveCommandsWindow.h"

#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"
#include "main_window/SaveCommands.h"
#include "printing/Autosave.h"
#include "printing/PrintDialogs.h"
#include "printing/PrintJobs.h"
#include "setup_dialogs/RemarksWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace main_window {

namespace {
// Online, the status first and, on the live screen of a running measurement, the whole spectrum, which is not
// in memory yet. False when either fails (the window has gone offline).
bool BringSpectrumIn(MainWindow& window) {
    const core::ProgramState& state = core::State();
    if (!state.core.bMcaOnline)
        return true;
    if (!core::QueryDeviceStatus(window))
        return false;
    return state.main.bEvaluationScreen || !state.main.bAcquiring || window.TransferSpectrum();
}
} // namespace

void SaveSpectrumAs(MainWindow& window) {
    core::ProgramState& state = core::State();
    if (!BringSpectrumIn(window))
        return;
    // Stopped only after the spectrum is in, so the early return above leaves the timer as it was.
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
        if (SaveChosenFile(path))
            ShowSavedSpectrumFile(window, path, CaptionSuffix::WithRejectTitle);
    }
    // The flag is read anew through the reference, so the poll stays off if the analyser was lost
    // during the dialogs.
    if (state.core.bMcaOnline)
        window.TimerComm->start();
}

void PrintFromMenu(MainWindow& window) {
    if (!BringSpectrumIn(window))
        return;
    auto& print = core::State().print;
    // Cleared first, so that a manager closed without setting a selection prints nothing instead
    // of repeating the previous choice.
    print.nPrintSelection = 0;
    {
        printing::PrintManagerWindow manager(&window);
        core::RunModal(manager);
    }
    // Bits 1 and 2 select the spectrum in memory, bits 4 and 8 spectrum files. If both groups are
    // set, the first one wins.
    if ((print.nPrintSelection & 3) != 0)
        printing::PrintCurrentSpectrum(&window, print.nPrintSelection);
    else if ((print.nPrintSelection & 12) != 0)
        printing::PrintSpectrumFiles(&window);
}

void ShowSavedSpectrumFile(MainWindow& window, const QString& path, CaptionSuffix suffix) {
    const core::ProgramState& state = core::State();
    // Must come before the caption, because it sets the title that is read below.
    if (NoteSavedSpectrumFile(path))
        window.BuildRecentFilesMenu();
    const SpectrumRecord& spectrum = state.main.tSpectrum;
    const QString rejectTitle = suffix == CaptionSuffix::WithRejectTitle ? spectrum.sRejectTitle : QString();
    if (const std::optional<QString> caption = CaptionAfterSave(
            spectrum.sTitle, rejectTitle, state.main.bEvaluationScreen, state.main.bAcquiring))
        window.setWindowTitle(*caption);
}

namespace {

class AutosaveWithWindow final : public printing::AutosaveHost {
public:
    explicit AutosaveWithWindow(MainWindow& window) : window_(window) {}

    void ShowRemarksWindow() override {
        setup_dialogs::RemarksWindow remarks(&window_);
        core::RunModal(remarks);
    }
    void ShowSavedSpectrumFile(const QString& path) override {
        // The qualified name is needed: inside the class the plain name finds this method, which
        // takes only a path.
        main_window::ShowSavedSpectrumFile(window_, path, CaptionSuffix::Without);
    }
    void QueueSaveKey() override {
        // Delivered once the running handler has returned, as the operator's own key press would be.
        QCoreApplication::postEvent(&window_, new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
        // Qt's event queue owns and deletes both events. They refer to the window and not to this
        // host, which is gone by the time they arrive.
        QCoreApplication::postEvent(&window_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier));
    }

private:
    MainWindow& window_;
};

} // namespace

void AutosaveSpectrum(MainWindow& window) {
    AutosaveWithWindow host(window);
    printing::AutosaveSpectrum(host);
}

} // namespace main_window
