/*
 * Carries a print command from the choice of printer to the finished printout. Both jobs first
 * record their pages on canvases measured for the chosen printer and only then paint them through
 * PrintPages. The batch job passes its choices through the shared print variables: the file list,
 * the scale and the arrangement come first, then the printer, then the progress window, whose
 * HandleFile feeds files to the BatchPrintJob. Cancelling one of these choices ends the job before
 * anything is painted.
 */
#include "printing/PrintJobs.h"

#include "core/HelpWindow.h"
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "core/WindowPlacement.h"
#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"
#include "printing/CurrentSpectrumPrint.h"
#include "printing/PainterCanvas.h"
#include "printing/PrintDialogs.h"
#include "printing/PrintScales.h"
#include "spectrum_file/QuickReader.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace printing {
namespace {

QString PrinterSettingsFile() {
    return core::ApplicationName(core::State().main.nInstance);
}
const QString kPrinterSection = QStringLiteral("Printing");
const QString kPrinterKey = QStringLiteral("Printer");

// The printer dialog, opened at the printer chosen last; the choice is kept for next time.
bool ChooseRememberedPrinter(QPrinter& printer, bool offerSelection) {
    const core::SettingsStore stored(PrinterSettingsFile());
    if (const auto name = stored.Text(kPrinterSection, kPrinterKey); name && !name->isEmpty())
        printer.setPrinterName(*name);
    if (!core::ChoosePrinter(printer, offerSelection))
        return false;
    // Only a real printer has a name worth keeping; output to a file such as a PDF leaves the
    // remembered one alone.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        core::SettingsStore store(PrinterSettingsFile());
        store.SetText(kPrinterSection, kPrinterKey, printer.printerName());
        (void)store.Save(); // only a convenience for the next job
    }
    return true;
}

void CannotPrint(const QString& reason) {
    core::Message m;
    m.text = QStringLiteral("Cannot print!\r\r") + reason;
    m.icon = core::Icon::Exclamation;
    core::ShowMessage(m);
}

} // namespace

// The window keeps a reference to the job, so the job must outlive it.
PrintWindow::PrintWindow(BatchPrintJob& job, QWidget* parent)
    : FileRunWindow(QStringLiteral("PrintWindow"), QStringLiteral("Printing"), parent), job_(job) {
    core::SetHelpContext(*this, kPrintWindowHelpContext);
}

// Reads into the secondary spectrum, which leaves the current one untouched. The same record
// serves file after file and the job gets it by pointer, so its contents hold only until the next
// read. An unusable file is reported and adds nothing to the job.
void PrintWindow::HandleFile(const QString& directory, const QString& name, bool colourLabel) {
    core::ProgramState& state = core::State();
    const QString shown = Shown(directory, name);
    ShowProgress(QStringLiteral("Reading setup from ") + shown, colourLabel);
    core::SpectrumRecord& record = state.main.tSecondarySpectrum;
    if (spectrum_file::ReadSpectrumFileForPrint(directory + QLatin1Char('/') + name, record,
                                                state.print.file)) {
        ShowProgress(QStringLiteral("Printing ") + shown);
        platform::GetClock().Sleep(Pauses().printingMs);
        record.sTitle = QStringLiteral(" [") + shown + QLatin1Char(']');
        job_.PrintFile(FileToPrint{&record, state.print.file, qornfncs::NowAsDateValue()});
    } else {
        ShowUnusableFile(shown);
    }
}

// The offsets are the printer's margins, from the paper's edge to the page: paper at 0 and page at
// 99.6 give 100.
PageMetrics MetricsOf(const QPrinter& printer) {
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    return PageMetrics{Px(paper.width()), Px(paper.height()), Px(page.left() - paper.left()),
                       Px(page.top() - paper.top())};
}

bool PrintPages(QPrinter& printer, const std::vector<RecordingCanvas>& pages, PaperTurn turn,
                const QString& documentName) {
    printer.setDocName(documentName);
    const PageMetrics paper = MetricsOf(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        CannotPrint(QStringLiteral("The printer could not be started."));
        return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Starting the painter already opens the first page, so three canvases need newPage just
        // twice.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            CannotPrint(QStringLiteral("A new page could not be begun."));
            return false;
        }
        PaintPage(painter, pages[i], turn, paper);
    }
    if (!painter.end()) {
        CannotPrint(QStringLiteral("The printout could not be finished."));
        return false;
    }
    return true;
}

void PrintCurrentSpectrum(QWidget*, int16_t printSelection) {
    QPrinter printer(QPrinter::HighResolution);
    if (!ChooseRememberedPrinter(printer, true))
        return;
    const bool selectionRange = printer.printRange() == QPrinter::Selection;
    std::vector<RecordingCanvas> pages(1);
    DrawCurrentSpectrumPage(CurrentPrintInputFromState(printSelection, selectionRange), MetricsOf(printer),
                            pages.front());
    (void)PrintPages(printer, pages, PaperTurn::None, CurrentPrintDocumentName(core::State().main.tSpectrum));
}

void PrintSpectrumFiles(QWidget* owner) {
    core::ProgramState& state = core::State();
    auto& print = state.print;
    const auto chosen = ChooseSpectrumFiles(QStringLiteral("Select spectrum files for printing"));
    if (!chosen)
        return;
    print.sFileSelection = core::SortSelectedFiles(*chosen);
    int cells = core::CountSelectedFiles(print.sFileSelection);
    // With both file bits (4 and 8) set, a file counts as two cells, one for each kind of
    // spectrum: 3 files make 6 cells.
    if ((print.nPrintSelection & 12) == 12)
        cells *= 2;

    // The selection must be positive here, since its sign carries the dialog's answer: 12 goes in
    // as -12, and a value still below 0 afterwards ends the job.
    print.nPrintSelection = static_cast<int16_t>(-print.nPrintSelection);
    {
        ScaleWindow scale(owner);
        core::RunModal(scale);
    }
    if (print.nPrintSelection < 0)
        return;

    // The smallest arrangement that holds all cells, up to 16: 6 cells propose 8, and 20 propose
    // 16.
    const int16_t proposal = cells >= 9 ? 16 : cells >= 5 ? 8 : cells >= 3 ? 4 : cells == 2 ? 2 : 1;
    print.SpectraPerPage = static_cast<int16_t>(-proposal);
    {
        FormatWindow format(owner);
        core::RunModal(format);
    }
    if (print.SpectraPerPage < 0)
        return;

    QPrinter printer(QPrinter::HighResolution);
    if (!ChooseRememberedPrinter(printer, false))
        return;
    // Built only now because it needs the chosen printer's metrics and the answers of both
    // dialogs.
    BatchPrintJob job(MetricsOf(printer), BatchSettings{print.SpectraPerPage, print.nPrintSelection,
                                                        print.PrintScaleMode, state.display.lGraphType});
    {
        PrintWindow window(job, owner);
        core::RunModal(window);
    }
    (void)PrintPages(printer, job.Finish(), job.Layout().Turn(), BatchPrintDocumentName());
}

} // namespace printing
