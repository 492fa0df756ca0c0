// One finished cycle of the analyser's repeat (mode 1) with 16384 MCS and 16384 amplitude channels and both
// rejected rows: the program's own time to read it (2048 device calls, the analyser's answers taken as given)
// and to write its cycle file, against the simulated link's byte time for the same read at 3 Mbaud (counters
// link_ms, overhead_pct; target at most 10 %).
#include "bench/BenchProgram.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

void CycleReadAndWrite(benchmark::State& st) {
    bench::Program program(false);
    core::ProgramState& state = core::State();
    state.main.tSpectrum.bRejectedSpectrumOn = true;
    state.main.nActiveRepeatMode = 1;
    state.main.bAcquiring = true;
    main_window::Acquisition& acquisition = program.window->Acquisition().Procedures();
    const QString path = program.home.path() + QStringLiteral("/R000000.spe");

    const int64_t before = program.clock.NowMs();
    (void)acquisition.TransferCycleSpectrum();
    const double linkMs = static_cast<double>(program.clock.NowMs() - before);

    bench::MeasureAgainstLink(program, st, linkMs, [&] {
        benchmark::DoNotOptimize(acquisition.TransferCycleSpectrum());
        benchmark::DoNotOptimize(spectrum_file::WriteRepeatSpectrumFile(path));
    });
    state.main.nActiveRepeatMode = 0;
    state.main.bAcquiring = false;
}
BENCHMARK(CycleReadAndWrite)->Unit(benchmark::kMillisecond);

} // namespace
