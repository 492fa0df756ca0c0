#include "main_window/SaveCommands.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "spectrum_file/FileHelpers.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <QFileInfo>

#include <algorithm>

namespace main_window {
namespace {

// The save messages come without sound and help: the person has just chosen the file and looks at the box.
void ShowSaveMessage(const QString& line1, const QString& line2) {
    core::Message message;
    message.text = line1 + QStringLiteral("\r\r") + line2;
    message.icon = core::Icon::Exclamation;
    core::ShowMessage(message);
}

// A file the program may not replace: no write permission for its owner, or none for us. Replacing goes by
// renaming a new file over it, which only the directory's permissions would otherwise stop.
bool IsReadOnlyFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && (!info.permission(QFileDevice::WriteOwner) || !info.isWritable());
}

} // namespace

core::FileDialogRequest SaveDialogRequest() {
    const core::ProgramState& state = core::State();
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    core::FileDialogRequest request;
    request.title = QStringLiteral("Save spectrum as");
    request.initialDirectory = state.core.sFavoriteDataDirectory;
    request.fileName = !spectrum.Inspection.sFacilityCode.isEmpty() && state.core.bPromptInspectionInfo
                           ? spectrum.Inspection.sFacilityCode
                           : state.main.sCurrentSpectrumFile;
    request.filter = QStringLiteral("Spectrum-File (*.spe)");
    request.defaultSuffix = QStringLiteral("spe");
    request.mustExist = false;
    request.confirmOverwrite = true;
    return request;
}

bool RemarksPromptDue() {
    core::ProgramState& state = core::State();
    if (state.core.bPromptForRemarks && !state.main.bSkipRemarksPrompt)
        return true;
    if (!state.core.bPromptForRemarks)
        state.main.tSpectrum.sRemark2.clear();
    state.main.bSkipRemarksPrompt = false;
    return false;
}

bool SaveChosenFile(const QString& path) {
    core::ProgramState& state = core::State();
    if (IsReadOnlyFile(path)) {
        ShowSaveMessage(QStringLiteral("Cannot save the file!"), QStringLiteral("The file is read only."));
        return false;
    }
    // Proposed by the next save whatever happens to this one.
    state.main.sCurrentSpectrumFile = path.left(std::max<qsizetype>(0, path.size() - 4));
    if (!spectrum_file::IsSpectrumFileName(path)) {
        ShowSaveMessage(QStringLiteral("Cannot save the file!"),
                        QStringLiteral("A spectrum file name ends in \".spe\"."));
        return false;
    }
    if (core::CountSpectrumFilesThatFit(path) < 1) {
        ShowSaveMessage(QStringLiteral("Cannot save the spectrum."), QStringLiteral("The disk is full!"));
        return false;
    }
    if (!spectrum_file::WriteSpectrumFile(path)) {
        ShowSaveMessage(QStringLiteral("Cannot save the spectrum."),
                        QStringLiteral("The file could not be written."));
        return false;
    }
    return true;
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

QString SpectrumTitleOfFile(const QString& path) {
    return QStringLiteral(" [") + core::AbbreviatePath(core::GetDirectoryPart(path)) + QLatin1Char('/') +
           core::GetFileNamePart(path) + QLatin1Char(']');
}

std::optional<QString> CaptionAfterSave(const QString& title, const QString& rejectTitle,
                                        bool evaluationScreen, bool acquiring) {
    if (evaluationScreen)
        return QStringLiteral("Veltra (I)") + title + QStringLiteral(" - Evaluation screen") + rejectTitle;
    if (!acquiring)
        return QStringLiteral("Veltra (I)") + title + QStringLiteral(" - Acquire screen") + rejectTitle;
    return std::nullopt;
}

} // namespace main_window
