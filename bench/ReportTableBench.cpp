// The report table over 100 and 1000 spectrum files of 4096 channels each, the pause after an unreadable file
// set to 0: the progress window reading one file a tick and appending its rows, then the formatting and the
// saved .xlsx. The reading time per file should not grow with the number of files (1000 within 1.2x of 100),
// and the workbook's formatting and save should take under 10 % of the reading time.
#include "core/ProgramState.h"
#include "platform/Clock.h"
#include "printing/ReportTable.h"
#include "printing/RoiWorkbookFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// 4096 MCS and 4096 amplitude channels, three ROIs a view over peaks, a two-point calibration.
std::string FileText(int k) {
    std::string text = "$MEAS_TIM:\r\n590 600\r\n";
    for (const char* key : {"$DATA:", "$MCS_AMP_DATA:"}) {
        text += std::string(key) + "\r\n0 4095\r\n";
        for (int c = 0; c < 4096; ++c) {
            const int peak = (c % 1000 > 490 && c % 1000 < 510) ? 4000 - 20 * std::abs(c % 1000 - 500) : 0;
            text += std::to_string(((c * 7919 + k) % 97) * 10 + peak) + "\r\n";
        }
    }
    text += "$ROI:\r\n3\r\n480 520\r\n1480 1520\r\n2480 2520\r\n";
    text += "$MCS_AMP_ROI:\r\n3\r\n480 520\r\n1480 1520\r\n2480 2520\r\n";
    text += "$ENER_FIT:\r\n0.0 0.5\r\n$ENER_DATA:\r\n2\r\n500 250\r\n1500 750\r\n";
    return text + "$ADC:\r\n4096\r\n0\r\n4095\r\n$MCS_CHANNELS:\r\n4096\r\n$END:\r\n";
}

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_ReportTable(benchmark::State& st) {
    const int files = static_cast<int>(st.range(0));
    core::ScopedProgramState programState;
    platform::ManualClock clock;
    platform::ScopedClock clockScope(clock);
    QTemporaryDir dir;
    QStringList paths;
    for (int k = 0; k < files; ++k) {
        const QString path = dir.filePath(QStringLiteral("f%1.spe").arg(k, 4, 10, QLatin1Char('0')));
        QFile file(path);
        const std::string text = FileText(k);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
            st.SkipWithError("cannot write the spectrum files");
            return;
        }
        paths << path;
    }
    printing::SetBatchPauses({0, 0});
    double readingMs = 0, savingMs = 0;
    for (auto _ : st) {
        programState.get().print.sFileSelection = printing::FileSelectionText(paths);
        printing::RoiWorkbook workbook = printing::CreateRoiWorkbookHeaders();
        auto start = Clock::now();
        {
            printing::ReportWindow window(workbook);
            while (!window.Unloaded())
                window.Timer_Timer();
        }
        readingMs += MsSince(start);
        start = Clock::now();
        printing::FormatRoiWorkbook(workbook);
        QString reason;
        if (!printing::SaveRoiWorkbook(workbook, dir.filePath(QStringLiteral("report000.xlsx")), reason))
            st.SkipWithError(reason.toStdString().c_str());
        savingMs += MsSince(start);
    }
    const auto runs = static_cast<double>(st.iterations());
    st.counters["read_ms_per_file"] = readingMs / (runs * files);
    st.counters["save_ms"] = savingMs / runs;
    st.counters["save_share_pct"] = savingMs / readingMs * 100.0;
    printing::SetBatchPauses({});
}
BENCHMARK(BM_ReportTable)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
