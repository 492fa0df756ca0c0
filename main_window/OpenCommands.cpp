/*
 * Opens spectrum files from a dialog or the recent list, reads setup files, and gives the file
 * reader the windows it needs. The three commands share one path: query the analyser if online,
 * get a path, read the file through ReadAndClear, title the spectrum, present it and bring the
 * TREND99 switch into line. A step that returns false ends the command. The helpers pass their
 * results on through core::State(), above all bMcaOnline and bReadData, which must be looked at
 * after the read and not before.
 */
#include "main_window/OpenCommands.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "core/UserData.h"
#include "main_window/MainWindow.h"
#include "main_window/OfflineHandling.h"
#include "main_window/SaveCommands.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/RemarksWindow.h"
#include "spectrum_file/ConfirmationWindows.h"
#include "spectrum_file/SetupFileReading.h"
#include "spectrum_file/SpectrumFileReader.h"

#include <QAction>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

namespace main_window {
namespace {

core::FileDialogRequest SpectrumFileRequest(const QString& title, const QString& directory) {
    core::FileDialogRequest request;
    request.title = title;
    request.initialDirectory = directory;
    request.filter = QStringLiteral("Spectrum-File (*.spe)");
    request.defaultSuffix = QStringLiteral("spe");
    request.mustExist = true;
    request.confirmOverwrite = false;
    return request;
}

// Gives nothing both when the dialog was cancelled and when it returned an empty list; of several
// files the first is taken.
std::optional<QString> AskForSpectrumFile(MainWindow& window, const core::FileDialogRequest& request) {
    const std::optional<core::FileDialogResult> chosen =
        core::AskForFile(core::FileDialogKind::Open, request);
    window.Refresh();
    if (!chosen || chosen->files.isEmpty())
        return std::nullopt;
    return chosen->files.front();
}

// Reads the file with the poll resting, then shows it as the file asks and, when the file's data were taken,
// empties the analyser's memory. False when the command ends there: the reader refused the file, or the
// analyser was lost.
bool ReadAndClear(MainWindow& window, const QString& path, bool applySetup) {
    core::ProgramState& state = core::State();
    bool read = false;
    if (state.core.bMcaOnline) {
        // The poll would otherwise use the link between the steps of the read.
        window.TimerComm->stop();
        read = spectrum_file::ReadSpectrumFile(path, applySetup);
        // The link can be lost during the read. Leaving here keeps the timer from being started
        // again without an analyser.
        if (!state.core.bMcaOnline)
            return false;
        // Started before the result is looked at, so a refused file does not leave the poll
        // stopped.
        window.TimerComm->start();
    } else {
        read = spectrum_file::ReadSpectrumFile(path, applySetup);
    }
    if (!read)
        return false;
    // The file may lack rejected spectra or use another input, so the view chosen for the former
    // spectrum may no longer fit.
    CorrectPresentation();
    // Without its data the file leaves the spectrum in memory, which the analyser may still hold alone.
    if (state.core.bMcaOnline && state.core.bReadData) {
        // The analyser must not keep a spectrum other than the one shown.
        if (state.main.tSpectrum.nMcaModel == devlink::model::Kib &&
            !core::Done(devlink::QORN_START_ACQUIRE(1, 0), window))
            return false;
        // Memory goes first, then the time; a failed first call skips the second and ends the
        // command.
        if (!core::Done(devlink::QORN_CLEAR_MEMORY(), window) ||
            !core::Done(devlink::QORN_CLEAR_TIME(), window))
            return false;
    }
    return true;
}

// The spectrum takes the file's name when it is the file's: without its data it keeps its own, so that a
// save can never put it in place of the file.
void TitleSpectrum(const QString& path) {
    MainVars& main = core::State().main;
    if (!core::State().core.bReadData)
        return;
    main.tSpectrum.sTitle = SpectrumTitleOfFile(path);
    // Cuts the four characters of the extension: probe.spe has 9 characters and leaves probe. The
    // lower bound of 0 matters for shorter paths, as left() returns the whole string for a
    // negative count.
    main.sCurrentSpectrumFile = path.left(std::max<qsizetype>(0, path.size() - 4));
}

// The status query after the read and the evaluation screen; false when the analyser was lost.
bool PresentEvaluation(MainWindow& window) {
    core::ProgramState& state = core::State();
    // Offline there is nothing to query and the spectrum is presented directly. Online the query
    // comes first, so a lost link leaves the evaluation flag to the offline handling.
    if (state.core.bMcaOnline && !core::QueryDeviceStatus(window))
        return false;
    state.main.bEvaluationScreen = true;
    window.OrganizeSpectrumDisplay();
    return true;
}

// The TREND99 menu command, its button and the analyser's word follow the read file's switch.
bool ReconcileTrend(MainWindow& window, bool trendBefore) {
    core::ProgramState& state = core::State();
    const bool trendNow = state.main.tSpectrum.bTrendAnalysisOn;
    // On before and off now: the user is told, the mark is removed and the analyser gets a 0. The
    // mark changes before the call, so it matches the file even if that call fails.
    if (trendBefore && !trendNow) {
        core::PlayWarningSound();
        (void)core::ShowMessage({QStringLiteral("The TREND99 analysis program is unchecked now."),
                                 core::Buttons::Ok, core::Icon::Exclamation, 0, true, 10402});
        window.SetCheck("CmdAnalysisTrend", false);
        if (state.core.bMcaOnline &&
            !core::Done(devlink::QORN_SET_USER_DATA(core::UserDataTrendOn, 0), window))
            return false;
    }
    // Looks at the command's mark instead of trendBefore, so a mark that is already set causes no
    // further call to the analyser.
    if (!window.Command(QStringLiteral("CmdAnalysisTrend"))->isChecked() && trendNow) {
        window.SetCheck("CmdAnalysisTrend", true);
        if (state.core.bMcaOnline &&
            !core::Done(devlink::QORN_SET_USER_DATA(core::UserDataTrendOn, 1), window))
            return false;
    }
    return true;
}

} // namespace

void CmdFileOpen_Click(MainWindow& window) {
    core::ProgramState& state = core::State();
    if (state.core.bMcaOnline && !core::QueryDeviceStatus(window))
        return;
    const std::optional<QString> path = AskForSpectrumFile(
        window, SpectrumFileRequest(QStringLiteral("Open spectrum"), state.core.sFavoriteDataDirectory));
    if (!path)
        return;
    // Must be taken before the read, which can replace the switch in the spectrum record.
    const bool trendBefore = state.main.tSpectrum.bTrendAnalysisOn;
    // False leaves the file's setup unapplied; CmdSetupRead_Click passes true.
    if (!ReadAndClear(window, *path, false))
        return;
    TitleSpectrum(*path);
    // The order counts: the trend is reconciled only if the status query succeeded, and a failure
    // in either keeps the file out of the recent list.
    if (!PresentEvaluation(window) || !ReconcileTrend(window, trendBefore))
        return;
    // The menu is rebuilt only when the list reports a change.
    if (PutOnTopOfRecentFiles(state.core.sRecentFiles, *path))
        window.BuildRecentFilesMenu();
}

void CmdFileFiles_Click(MainWindow& window, int index) {
    core::ProgramState& state = core::State();
    auto& files = state.core.sRecentFiles;
    // The menu has four fixed commands but the list may be shorter, so an index past its end is
    // ignored.
    if (index < 0 || index >= static_cast<int>(files.size()))
        return;
    // A copy, not a reference: the list is changed further down while the path is still needed.
    const QString path = files[static_cast<size_t>(index)];
    // An entry whose drive cannot be reached counts as missing.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        core::PlayWarningSound();
        (void)core::ShowMessage({QStringLiteral("Cannot find this spectrum file."), core::Buttons::Ok,
                                 core::Icon::Exclamation, 0, true, 10003});
        // The entry is dropped before the analyser is queried or the spectrum in memory is
        // touched, so a missing file costs nothing but its place in the list.
        RemoveFromRecentFiles(files, index);
        window.BuildRecentFilesMenu();
        return;
    }
    if (state.core.bMcaOnline && !core::QueryDeviceStatus(window))
        return;
    const bool trendBefore = state.main.tSpectrum.bTrendAnalysisOn;
    if (!ReadAndClear(window, path, false))
        return;
    TitleSpectrum(path);
    if (!PresentEvaluation(window))
        return;
    // Here the list is updated before the trend is reconciled, so a link lost in that last step
    // does not keep the file from moving up.
    if (PutOnTopOfRecentFiles(files, path))
        window.BuildRecentFilesMenu();
    (void)ReconcileTrend(window, trendBefore);
}

// Differs from opening a spectrum in that the setup is applied, the window title is written here
// and the recent list stays untouched.
void CmdSetupRead_Click(MainWindow& window) {
    core::ProgramState& state = core::State();
    if (state.core.bMcaOnline && !core::QueryDeviceStatus(window))
        return;
    const std::optional<QString> path = AskForSpectrumFile(
        window, SpectrumFileRequest(QStringLiteral("Read setup file"), state.core.sFavoriteSetupDirectory));
    if (!path)
        return;
    const bool trendBefore = state.main.tSpectrum.bTrendAnalysisOn;
    if (!ReadAndClear(window, *path, true))
        return;
    TitleSpectrum(*path);
    const SpectrumRecord& spectrum = state.main.tSpectrum;
    // Written after TitleSpectrum, so it shows the file's name if its data were taken and the
    // spectrum's own title otherwise.
    window.setWindowTitle(QStringLiteral("Veltra (I)") + spectrum.sTitle + spectrum.sRejectTitle);
    if (!PresentEvaluation(window))
        return;
    if (state.core.bMcaOnline && state.core.bUserGuidedMode)
        core::ShowTip(QStringLiteral("To start measurement press F4."));
    (void)ReconcileTrend(window, trendBefore);
}

void InstallOpenCommands(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdFileOpen")), &QAction::triggered, &window,
                     [&window] { CmdFileOpen_Click(window); });
    // The number is captured by value, because the loop variable is gone by the time a command is
    // triggered.
    for (int k = 0; k < 4; ++k)
        QObject::connect(window.Command(QStringLiteral("CmdFileFiles(%1)").arg(k)), &QAction::triggered,
                         &window, [&window, k] { CmdFileFiles_Click(window, k); });
    QObject::connect(window.Command(QStringLiteral("CmdSetupRead")), &QAction::triggered, &window,
                     [&window] { CmdSetupRead_Click(window); });

    // The reader calls back through these functions for its dialogs and menu marks. They hold the
    // window by reference, so they must not be called after it is gone.
    spectrum_file::ReadWindows windows;
    windows.ShowRemarks = [&window](const QString& part1, const QString& part2) {
        setup_dialogs::RemarksWindow remarks(&window);
        remarks.ShowFileRemarks(part1, part2);
        core::RunModal(remarks);
    };
    windows.ShowShapingTimeChoice = [&window](int lo, int hi) {
        spectrum_file::ShapingTimeWindow choice(lo, hi, &window);
        core::RunModal(choice);
    };
    windows.ShowSafetyCheck = [&window] {
        spectrum_file::SafetyWindow safety(&window);
        core::RunModal(safety);
    };
    windows.ShowAssumedModel = [&window](int16_t model) {
        // Sets the marks directly instead of going through CmdFileMcaKib_Click and
        // CmdFileMcaZef_Click, which would also zero the device numbers and, for the KIB, cut the
        // settings just read.
        window.SetCheck("CmdFileMcaKib", model == devlink::model::Kib);
        window.SetCheck("CmdFileMcaZef", model == devlink::model::Zef);
        window.SetToolbarAndMenu();
    };
    windows.ShowUsbCharger = [&window](bool on) { window.SetCheck("CmdSetupUsbCharger", on); };
    spectrum_file::InstallSetupFileReading(std::move(windows));
}

} // namespace main_window
