#include "main_window/SaveCommands.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "printing/ReportFile.h"
#include "printing/SaveMessages.h"
#include "printing/ToolkitFile.h"
#include "spectrum_file/FileHelpers.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <QFileInfo>

#include <algorithm>

namespace main_window {
namespace {

// The save messages come without sound and help: the person has just chosen the file and looks at the box.
void ShowSaveMessage(const QString& line1, const QString& line2) {
    printing::ShowSaveMessage(line1, line2, printing::Sound::None);
}

bool EndsWith(const QString& path, const char* ending) {
    return path.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

QString NotWritten() {
    return QStringLiteral("The file could not be written.");
}

void SaveToolkitFile(const QString& path) {
    const devlink::McaState& mca = core::State().main.tSpectrum.tMcaState;
    const QString cannot = QStringLiteral("Cannot save the toolkit file.");
    if (mca.nMcsInputType == 0) {
        ShowSaveMessage(cannot, QStringLiteral("There is no amplitude spectrum."));
        return;
    }
    const int32_t estimate = printing::ToolkitFileEstimate(mca.nAdcChannels);
    if (estimate == 0) {
        ShowSaveMessage(cannot, QStringLiteral("A toolkit file holds at most 4096 channels."));
        return;
    }
    if (core::CountFilesThatFit(path, estimate) < 1)
        ShowSaveMessage(cannot, QStringLiteral("The disk is full!"));
    else if (!printing::WriteToolkitFile(path))
        ShowSaveMessage(cannot, NotWritten());
}

void SaveReportFile(const QString& path) {
    const QString cannot = QStringLiteral("Cannot save the report file.");
    if (core::CountFilesThatFit(path, printing::kReportFileSize) < 1)
        ShowSaveMessage(cannot, QStringLiteral("The disk is full!"));
    else if (!printing::WriteReportFile(path))
        ShowSaveMessage(cannot, NotWritten());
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
    // A toolkit file holds the amplitude spectrum, which external TTL input does not record.
    request.filter =
        spectrum.tMcaState.nMcsInputType != 0
            ? QStringLiteral("Spectrum-File (*.spe);;Toolkit Spectrum (*.tka);;Report-File (*.rep)")
            : QStringLiteral("Spectrum-File (*.spe);;Report-File (*.rep)");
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
    if (core::IsReadOnlyFile(path)) {
        ShowSaveMessage(QStringLiteral("Cannot save the file!"), QStringLiteral("The file is read only."));
        return false;
    }
    // Proposed by the next save whatever happens to this one.
    state.main.sCurrentSpectrumFile = path.left(std::max<qsizetype>(0, path.size() - 4));
    if (EndsWith(path, ".tka")) {
        SaveToolkitFile(path);
        return false;
    }
    if (EndsWith(path, ".rep")) {
        SaveReportFile(path);
        return false;
    }
    if (!spectrum_file::IsSpectrumFileName(path)) {
        ShowSaveMessage(QStringLiteral("Cannot save the file!"),
                        QStringLiteral("A file name ends in \".spe\", \".tka\" or \".rep\"."));
        return false;
    }
    if (core::CountSpectrumFilesThatFit(path) < 1) {
        ShowSaveMessage(QStringLiteral("Cannot save the spectrum."), QStringLiteral("The disk is full!"));
        return false;
    }
    if (!spectrum_file::WriteSpectrumFile(path)) {
        ShowSaveMessage(QStringLiteral("Cannot save the spectrum."), NotWritten());
        return false;
    }
    if (state.core.bAutosaveReportFile)
        printing::SaveReportBeside(path, printing::Sound::None);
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

void RemoveFromRecentFiles(std::array<QString, 4>& files, int index) {
    if (index < 0 || index >= static_cast<int>(files.size()))
        return;
    for (auto k = static_cast<size_t>(index); k + 1 < files.size(); ++k)
        files[k] = files[k + 1];
    files.back().clear();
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
