/*
 * Holds the steps around saving a spectrum that need no window: the write itself is passed on to
 * the printing module, and the rest updates the recent files, the title and the caption text.
 * NoteSavedSpectrumFile changes the shared program state, while the list and text helpers work on
 * what they are given. The title has to be set before a caption is built from it.
 */
#include "main_window/SaveCommands.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "printing/SaveByEnding.h"

#include <QFileInfo>

#include <algorithm>

namespace main_window {

bool SaveChosenFile(const QString& path) {
    return printing::SaveChosenFile(path, printing::WritersWithProgressWindow());
}

bool NoteSavedSpectrumFile(const QString& path) {
    core::ProgramState& state = core::State();
    const bool recentFilesChanged = PutOnTopOfRecentFiles(state.core.sRecentFiles, path);
    if (state.core.bUserGuidedMode && state.core.bMcaOnline && !state.main.bAcquiring)
        core::ShowTip(QStringLiteral("To start next measurement press F4."));
    state.main.tSpectrum.sTitle = SpectrumTitleOfFile(path);
    return recentFilesChanged;
}

bool PutOnTopOfRecentFiles(std::array<QString, 4>& files, const QString& path) {
    if (files[0] == path)
        return false;
    // A listed path leaves its own slot; a new one pushes the oldest out of the last.
    size_t from = files.size() - 1;
    // The last slot needs no comparison, because from already points to it. With A, B, C, D
    // listed, C gives C, A, B, D and a new E gives E, A, B, C.
    for (size_t k = 1; k < files.size() - 1; ++k) {
        if (files[k] == path) {
            from = k;
            break;
        }
    }
    for (size_t k = from; k > 0; --k)
        files[k] = files[k - 1];
    files[0] = path;
    return true;
}

void RemoveFromRecentFiles(std::array<QString, 4>& files, int index) {
    if (index < 0 || index >= static_cast<int>(files.size()))
        return;
    // The bound k + 1 keeps the read inside the array; for the last index nothing moves and the
    // slot is just cleared.
    for (auto k = static_cast<size_t>(index); k + 1 < files.size(); ++k)
        files[k] = files[k + 1];
    files.back().clear();
}

QString SpectrumTitleOfFile(const QString& path) {
    return QStringLiteral(" [") + core::AbbreviatePath(core::GetDirectoryPart(path)) + QLatin1Char('/') +
           core::GetFileNamePart(path) + QLatin1Char(']');
}

QString ScreenCaption(const QString& title, const QString& rejectTitle, bool evaluationScreen) {
    return QStringLiteral("Veltra (I)") + title +
           (evaluationScreen ? QStringLiteral(" - Evaluation screen") : QStringLiteral(" - Acquire screen")) +
           rejectTitle;
}

std::optional<QString> CaptionAfterSave(const QString& title, const QString& rejectTitle,
                                        bool evaluationScreen, bool acquiring) {
    if (evaluationScreen || !acquiring)
        return ScreenCaption(title, rejectTitle, evaluationScreen);
    return std::nullopt;
}

} // namespace main_window
