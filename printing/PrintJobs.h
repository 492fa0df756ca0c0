#pragma once
// The print jobs: the spectrum in memory on one page, and the batch printout of spectrum files with its
// progress window. The printer is chosen through core::ChoosePrinter; the last one chosen is remembered in
// the settings, the desktop's default printer stays as it is.
#include "printing/BatchPrint.h"
#include "printing/FileRunWindow.h"

#include <cstdint>
#include <vector>

class QPrinter;

namespace printing {

// The progress window of the batch printout.
class PrintWindow : public FileRunWindow {
    Q_OBJECT
public:
    PrintWindow(BatchPrintJob& job, QWidget* parent = nullptr);

private:
    void HandleFile(const QString& directory, const QString& name, bool colourLabel) override;

    BatchPrintJob& job_;
};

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
