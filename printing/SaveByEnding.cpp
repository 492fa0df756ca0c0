/*
 * Carries a save from the dialog request to the written file. RemarksPromptDue and
 * SaveDialogRequest prepare the dialog from the program state; SaveChosenFile then takes the
 * chosen path, picks the kind of file by its ending and calls the matching writer from
 * SaveWriters. The writers are passed in, so a caller can show progress in its own way while
 * checks and messages stay the same. Room on the drive is checked before a writer is called.
 */
#include "printing/SaveByEnding.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "printing/ReportFile.h"
#include "printing/SaveMessages.h"
#include "printing/ToolkitFile.h"
#include "spectrum_file/FileHelpers.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <algorithm>

namespace printing {
namespace {

// The save messages come without sound and help: the person has just chosen the file and looks at the box.
void ShowMessage(const QString& line1, const QString& line2) {
    ShowSaveMessage(line1, line2, Sound::None);
}

bool EndsWith(const QString& path, const char* ending) {
    return path.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

void SaveToolkitFile(const QString& path, const SaveWriters& writers) {
    // A typed ".tka" name is written whatever the input: only the channel count decides.
    const devlink::McaState& mca = core::State().main.tSpectrum.tMcaState;
    const QString cannot = QStringLiteral("Cannot save the toolkit file.");
    // The estimate doubles as the test of the channel count: 4096 channels ask for 65536 bytes,
    // while 8192 give 0 and are refused before the drive is looked at.
    const int32_t estimate = ToolkitFileEstimate(mca.nAdcChannels);
    if (estimate == 0) {
        ShowMessage(cannot, QStringLiteral("A toolkit file holds at most 4096 channels."));
        return;
    }
    QString reason;
    if (core::CountFilesThatFit(path, estimate) < 1)
        ShowMessage(cannot, QStringLiteral("The disk is full!"));
    else if (!writers.toolkit(path, &reason))
        ShowMessage(cannot, NotWrittenLine(reason));
}

void SaveReportFile(const QString& path, const SaveWriters& writers) {
    const QString cannot = QStringLiteral("Cannot save the report file.");
    QString reason;
    if (core::CountFilesThatFit(path, kReportFileSize) < 1)
        ShowMessage(cannot, QStringLiteral("The disk is full!"));
    else if (!writers.report(path, &reason))
        ShowMessage(cannot, NotWrittenLine(reason));
}

} // namespace

core::FileDialogRequest SaveDialogRequest() {
    const core::ProgramState& state = core::State();
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    core::FileDialogRequest request;
    request.title = QStringLiteral("Save spectrum as");
    request.initialDirectory = state.core.sFavoriteDataDirectory;
    // The facility code is proposed only when both conditions hold; with prompting off, a code
    // that is set is passed over.
    request.fileName = !spectrum.Inspection.sFacilityCode.isEmpty() && state.core.bPromptInspectionInfo
                           ? spectrum.Inspection.sFacilityCode
                           : state.main.sCurrentSpectrumFile;
    // A toolkit file holds the amplitude spectrum, which external TTL input does not record.
    request.filter =
        spectrum.tMcaState.nMcsInputType != 0
            ? QStringLiteral("Spectrum-File (*.spe);;Toolkit Spectrum (*.tka);;Report-File (*.rep)")
            : QStringLiteral("Spectrum-File (*.spe);;Report-File (*.rep)");
    // SaveChosenFile refuses a name without a known ending, so the request carries one.
    request.defaultSuffix = QStringLiteral("spe");
    request.mustExist = false;
    request.confirmOverwrite = true;
    return request;
}

// This changes state, so call it once per save. With prompting on and the skip flag set, the first
// call returns false and clears the flag; a second call would return true. The remarks are kept in
// that case and cleared only when prompting is off.
bool RemarksPromptDue() {
    core::ProgramState& state = core::State();
    if (state.core.bPromptForRemarks && !state.main.bSkipRemarksPrompt)
        return true;
    if (!state.core.bPromptForRemarks)
        state.main.tSpectrum.sRemark2.clear();
    state.main.bSkipRemarksPrompt = false;
    return false;
}

// The three members have the same type, so writers given in the wrong order would still compile.
// The order is spectrum, toolkit, report.
SaveWriters WritersWithProgressWindow() {
    const auto spectrum = [](const QString& path, QString* reason) {
        return spectrum_file::WriteSpectrumFile(path, reason);
    };
    return {spectrum, WriteToolkitFile, WriteReportFile};
}

// The current spectrum file is the path without its last four characters: "run7.spe" becomes
// "run7". The lower bound of 0 covers paths shorter than four characters.
bool SaveChosenFile(const QString& path, const SaveWriters& writers) {
    core::ProgramState& state = core::State();
    // This test comes before any change of state, so a read-only target leaves the current
    // spectrum file name as it was.
    if (core::IsReadOnlyFile(path)) {
        ShowMessage(QStringLiteral("Cannot save the file!"), QStringLiteral("The file is read only."));
        return false;
    }
    // Proposed by the next save whatever happens to this one.
    state.main.sCurrentSpectrumFile = path.left(std::max<qsizetype>(0, path.size() - 4));
    if (EndsWith(path, ".tka")) {
        SaveToolkitFile(path, writers);
        return false;
    }
    if (EndsWith(path, ".rep")) {
        SaveReportFile(path, writers);
        return false;
    }
    // The toolkit and report endings have returned by now, so whatever is not a spectrum name here
    // is refused.
    if (!spectrum_file::IsSpectrumFileName(path)) {
        ShowMessage(QStringLiteral("Cannot save the file!"),
                    QStringLiteral("A file name ends in \".spe\", \".tka\" or \".rep\"."));
        return false;
    }
    if (core::CountSpectrumFilesThatFit(path) < 1) {
        ShowMessage(QStringLiteral("Cannot save the spectrum."), QStringLiteral("The disk is full!"));
        return false;
    }
    QString reason;
    if (!writers.spectrum(path, &reason)) {
        ShowMessage(QStringLiteral("Cannot save the spectrum."), NotWrittenLine(reason));
        return false;
    }
    // The spectrum file is already written, so trouble with the report shows its own message and
    // the result stays true.
    if (state.core.bAutosaveReportFile)
        SaveReportBeside(path, Sound::None, RoomLine::ReportFirst, writers.report);
    return true;
}

} // namespace printing
