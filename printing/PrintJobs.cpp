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

BatchPauses gPauses;
const QChar kNul(u'\0');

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

// The multi-selection text of the chosen files: one path, or the directory and the names parted by NUL.
QString SelectionOf(const QStringList& files) {
    if (files.size() == 1)
        return files.front();
    QString text = QFileInfo(files.front()).absolutePath();
    for (const QString& file : files)
        text += kNul + QFileInfo(file).fileName();
    return text;
}

} // namespace

void SetBatchPauses(const BatchPauses& pauses) {
    gPauses = pauses;
}

PrintWindow::PrintWindow(BatchPrintJob& job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), job_(job) {
    setObjectName(QStringLiteral("PrintWindow"));
    setWindowTitle(QStringLiteral("Printing"));
    setFont(core::DialogFont(8.25));
    core::SetHelpContext(*this, kPrintWindowHelpContext);
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    LabelProgress->setAlignment(Qt::AlignCenter);
    LabelProgress->setMinimumWidth(core::TwipsToPixels(5400));
    CommandCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CommandCancel->setObjectName(QStringLiteral("CommandCancel"));
    CommandCancel->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelProgress);
    layout->addWidget(CommandCancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1);
    connect(Timer, &QTimer::timeout, this, &PrintWindow::Timer_Timer);
    connect(CommandCancel, &QPushButton::clicked, this, [this] { Unload(false); });

    QString& selection = core::State().print.sFileSelection;
    const qsizetype nul = selection.indexOf(kNul);
    if (nul >= 0) {
        bSeveralFiles = true;
        sSelectionDirectory = selection.left(nul);
        if (sSelectionDirectory.endsWith(QLatin1Char('/')))
            sSelectionDirectory.chop(1);
        selection = selection.mid(nul + 1) + kNul;
    }
    Timer->start();
    adjustSize();
    core::CentreWindow(*this, parent);
}

void PrintWindow::Timer_Timer() {
    if (unloaded_)
        return;
    QString& selection = core::State().print.sFileSelection;
    if (!bSeveralFiles) {
        const qsizetype slash = selection.lastIndexOf(QLatin1Char('/'));
        PrintOneFile(selection.left(slash), selection.mid(slash + 1), false);
        Unload(true);
        return;
    }
    const qsizetype nul = selection.indexOf(kNul);
    if (nul < 0) {
        Unload(true);
        return;
    }
    const QString name = selection.left(nul);
    selection = selection.mid(nul + 1);
    PrintOneFile(sSelectionDirectory, name, true);
}

void PrintWindow::PrintOneFile(const QString& directory, const QString& name, bool colourLabel) {
    core::ProgramState& state = core::State();
    const QString shown =
        (directory.isEmpty() ? QString() : core::AbbreviatePath(directory)) + QLatin1Char('/') + name;
    if (colourLabel)
        LabelProgress->setStyleSheet(QStringLiteral("color: black"));
    LabelProgress->setText(QStringLiteral("Reading setup from ") + shown);
    LabelProgress->repaint();
    core::SpectrumRecord& record = state.main.tSecondarySpectrum;
    if (spectrum_file::ReadSpectrumFileForPrint(directory + QLatin1Char('/') + name, record,
                                                state.print.file)) {
        LabelProgress->setText(QStringLiteral("Printing ") + shown);
        LabelProgress->repaint();
        platform::GetClock().Sleep(gPauses.printingMs);
        record.sTitle = QStringLiteral(" [") + shown + QLatin1Char(']');
        job_.PrintFile(FileToPrint{&record, state.print.file, qornfncs::NowAsDateValue()});
    } else {
        core::PlayWarningSound();
        LabelProgress->setStyleSheet(QStringLiteral("color: red"));
        LabelProgress->setText(QStringLiteral("Error in ") + shown);
        LabelProgress->repaint();
        platform::GetClock().Sleep(gPauses.errorMs);
    }
}

void PrintWindow::Unload(bool completed) {
    unloaded_ = true;
    Timer->stop();
    if (completed)
        accept();
    else
        reject();
}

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
    core::FileDialogRequest request;
    request.title = QStringLiteral("Select spectrum files for printing");
    request.initialDirectory = state.core.sFavoriteDataDirectory;
    request.filter = QStringLiteral("Spectrum-Files (*.spe)");
    request.multiSelect = true;
    request.mustExist = true;
    const auto chosen = core::AskForFile(core::FileDialogKind::Open, request);
    if (!chosen || chosen->files.isEmpty())
        return;
    print.sFileSelection = core::SortSelectedFiles(SelectionOf(chosen->files));
    int cells = core::CountSelectedFiles(print.sFileSelection);
    if ((print.nPrintSelection & 12) == 12)
        cells *= 2;

    print.nPrintSelection = static_cast<int16_t>(-print.nPrintSelection);
    {
        ScaleWindow scale(owner);
        core::RunModal(scale);
    }
    if (print.nPrintSelection < 0)
        return;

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
    BatchPrintJob job(MetricsOf(printer), BatchSettings{print.SpectraPerPage, print.nPrintSelection,
                                                        print.PrintScaleMode, state.display.lGraphType});
    {
        PrintWindow window(job, owner);
        core::RunModal(window);
    }
    (void)PrintPages(printer, job.Finish(), job.Layout().Turn(), BatchPrintDocumentName());
}

} // namespace printing
