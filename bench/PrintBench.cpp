// The batch printout of spectrum files into a PDF at 300 dpi, 16 spectra a page, the pauses per file set to
// 0: the whole path from the file selection through the quick reader, the cells and the pages to the PDF
// file. The time per file should not grow with the number of files (500 within 1.2x of 50) and stay below 1 %
// of the 1500 ms pause the progress window makes per file.
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/UiSeams.h"
#include "platform/Clock.h"
#include "printing/PrintDialogs.h"
#include "printing/PrintJobs.h"

#include <QApplication>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// A spectrum file of 1024 MCS and 1024 amplitude channels with a ROI on each.
std::string FileText(int k) {
    std::string text = "$SPEC_REM:\r\nDrum " + std::to_string(k) + "\r\n/data/f.spe\r\n";
    text += "$DATE_MEA:\r\n03/02/2026 08:15:30\r\n$MEAS_TIM:\r\n590 600\r\n";
    for (const char* key : {"$DATA:", "$MCS_AMP_DATA:"}) {
        text += std::string(key) + "\r\n0 1023\r\n";
        for (int c = 0; c < 1024; ++c)
            text += std::to_string(((c * 7919 + k) % 97) * 10 + (c > 600 && c < 620 ? 4000 : 0)) + "\r\n";
    }
    text += "$ROI:\r\n1\r\n600 620\r\n$MCS_AMP_ROI:\r\n1\r\n600 620\r\n$ADC:\r\n1024\r\n0\r\n1023\r\n";
    return text + "$MCS_CHANNELS:\r\n1024\r\n$MCS_TIME:\r\n1000\r\n$END:\r\n";
}

void BM_BatchPrint(benchmark::State& st) {
    const int files = static_cast<int>(st.range(0));
    core::ScopedProgramState programState;
    platform::ManualClock clock;
    platform::ScopedClock clockScope(clock);
    QTemporaryDir dir;
    QStringList paths;
    for (int k = 0; k < files; ++k) {
        const QString path = dir.filePath(QStringLiteral("f%1.spe").arg(k, 3, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            st.SkipWithError("cannot write the spectrum files");
        const std::string text = FileText(k);
        file.write(text.data(), static_cast<qint64>(text.size()));
        paths << path;
    }
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    core::InstallFileDialogHandler(
        [&paths](core::FileDialogKind,
                 const core::FileDialogRequest&) -> std::optional<core::FileDialogResult> {
            return core::FileDialogResult{paths, 0};
        });
    core::InstallModalHandler([](QDialog& dialog) {
        if (auto* window = qobject_cast<printing::PrintWindow*>(&dialog)) {
            while (!window->Unloaded())
                window->Timer_Timer();
        } else if (auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("CommandOk"))) {
            ok->click();
        }
        return dialog.result();
    });
    core::InstallPrinterHandler([&pdf](QPrinter& printer, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(300);
        return true;
    });
    printing::SetBatchPauses({0, 0});
    double totalMs = 0;
    for (auto _ : st) {
        programState.get().print.nPrintSelection = 12;
        const auto start = std::chrono::steady_clock::now();
        printing::PrintSpectrumFiles(nullptr);
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    st.counters["ms_per_file"] = totalMs / (static_cast<double>(st.iterations()) * files);
    st.counters["share_of_pause_pct"] = st.counters["ms_per_file"].value / 1500.0 * 100.0;
    core::InstallFileDialogHandler(nullptr);
    core::InstallModalHandler(nullptr);
    core::InstallPrinterHandler(nullptr);
    printing::SetBatchPauses({});
}
BENCHMARK(BM_BatchPrint)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
