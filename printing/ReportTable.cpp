/*
 * Runs the report table command from the choice of files to the saved workbook. MakeReportTable
 * creates the workbook with its headings, stores the chosen files in the program state and runs
 * ReportWindow as a modal window, which adds the rows of one file at a time. Formatting follows
 * after the last file, because it sorts the rows and measures their texts. The window and the
 * command share the workbook by reference, so it must outlive the window.
 */
#include "printing/ReportTable.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "core/WindowPlacement.h"
#include "printing/RoiWorkbookFile.h"
#include "spectrum_file/QuickReader.h"

#include <QLabel>

namespace printing {

// The wait cursor is set on the parent as well, and Unload takes it off there again.
ReportWindow::ReportWindow(RoiWorkbook& workbook, QWidget* parent)
    : FileRunWindow(QStringLiteral("ReportWindow"), QStringLiteral("Making report table"), parent),
      workbook_(workbook) {
    core::SetHelpContext(*this, kReportWindowHelpContext);
    LabelProgress->setFont(core::DialogFont(9.75));
    adjustSize();
    core::CentreWindow(*this, parent);
    setCursor(Qt::WaitCursor);
    if (parent)
        parent->setCursor(Qt::WaitCursor);
}

void ReportWindow::HandleFile(const QString& directory, const QString& name, bool colourLabel) {
    core::ProgramState& state = core::State();
    const QString shown = Shown(directory, name);
    ShowProgress(QStringLiteral("Reading ") + shown, colourLabel);
    core::SpectrumRecord& record = state.main.tSecondarySpectrum;
    spectrum_file::ReportFileValues& values = state.print.report;
    // The record and the values are shared by all files of the run. Without this reset, a file
    // that lacks some entries would be listed with those of the file before it.
    ResetRoiExport(record, values);
    if (spectrum_file::ReadSpectrumFileForReport(directory + QLatin1Char('/') + name, record, values)) {
        ShowProgress(QStringLiteral("Working on ") + shown);
        AppendRoiRows(workbook_, name, record, values);
    } else {
        ShowUnusableFile(shown);
    }
}

// The parent outlives this window, so its cursor has to be restored before the base class
// finishes.
void ReportWindow::Unload(bool completed) {
    if (parentWidget())
        parentWidget()->unsetCursor();
    FileRunWindow::Unload(completed);
}

void MakeReportTable(QWidget* owner) {
    core::ProgramState& state = core::State();
    RoiWorkbook workbook = CreateRoiWorkbookHeaders();

    const auto chosen = ChooseSpectrumFiles(QStringLiteral("Select spectrum files for making report"));
    if (!chosen)
        return;
    // Stored before the window is created.
    state.print.sFileSelection = *chosen;
    {
        ReportWindow window(workbook, owner);
        core::RunModal(window);
    }
    // A file that was read adds at least one row to this sheet, even without ROIs, so an empty
    // sheet means that none was read.
    if (workbook.sheets[McsChannels].NextRow() == WorkbookSheet::kFirstDataRow) {
        core::Message m;
        m.text = QStringLiteral("Could not read any spectrum file");
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = kNoSpectrumFileReadHelpContext;
        core::ShowMessage(m);
        return;
    }

    core::PlayWarningSound();
    core::FileDialogRequest target;
    target.title = QStringLiteral("Save report as");
    target.initialDirectory = state.core.sFavoriteDataDirectory;
    target.fileName = ProposedReportName(state.core.sFavoriteDataDirectory);
    target.filter = QStringLiteral("Excel-File (*.xlsx)");
    target.defaultSuffix = QStringLiteral("xlsx");
    target.mustExist = false;
    target.confirmOverwrite = true;
    const auto saveAs = core::AskForFile(core::FileDialogKind::Save, target);
    if (owner)
        owner->repaint();
    // Cancelling the dialog drops the collected rows without a message.
    if (!saveAs || saveAs->files.isEmpty())
        return;
    FormatRoiWorkbook(workbook);
    QString reason;
    if (!SaveRoiWorkbook(workbook, saveAs->files.front(), reason)) {
        core::Message m;
        m.text = QStringLiteral("Cannot make a report!\r\r") + reason;
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = kCannotMakeReportHelpContext;
        core::ShowMessage(m);
    }
}

} // namespace printing
