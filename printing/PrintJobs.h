#pragma once
// The print jobs: the spectrum in memory on one page, and the batch printout of spectrum files with its
// progress window. The printer is chosen through core::ChoosePrinter; the last one chosen is remembered in
// the settings, the desktop's default printer stays as it is.
#include "printing/BatchPrint.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLabel;
class QPrinter;
class QPushButton;
class QTimer;

namespace printing {

// The progress window of the batch printout: one file per tick of its timer, Cancel served between files.
class PrintWindow : public QDialog {
    Q_OBJECT
public:
    PrintWindow(BatchPrintJob& job, QWidget* parent = nullptr);

    QLabel* LabelProgress;
    QPushButton* CommandCancel;
    QTimer* Timer;

    // Reads and prints the next file; the window closes when none is left.
    void Timer_Timer();
    [[nodiscard]] bool Unloaded() const { return unloaded_; }

private:
    void PrintOneFile(const QString& directory, const QString& name, bool colourLabel);
    void Unload(bool completed);

    BatchPrintJob& job_;
    bool bSeveralFiles = false;
    QString sSelectionDirectory;
    bool unloaded_ = false;
};

// The pauses after a file is read: so that the inspector can follow the printing, and read an error.
struct BatchPauses {
    int64_t printingMs = 1500;
    int64_t errorMs = 3000;
};
void SetBatchPauses(const BatchPauses& pauses);

// The printer's page size and offsets in its own pixels.
PageMetrics MetricsOf(const QPrinter& printer);

// Puts composed pages on the printer, turned as the layout needs. False, after a message, when the printer
// cannot start or a page cannot be begun.
[[nodiscard]] bool PrintPages(QPrinter& printer, const std::vector<RecordingCanvas>& pages, PaperTurn turn,
                              const QString& documentName);

// The Print command's two jobs.
void PrintCurrentSpectrum(QWidget* owner, int16_t printSelection);
void PrintSpectrumFiles(QWidget* owner);

} // namespace printing
