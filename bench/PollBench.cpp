// The main window's poll and transfer against a simulated ZEF with 16384-channel spectra, offscreen, on the
// manual clock (the link's time moves the clock and is never slept):
//   PollTick: one tick of a running measurement (status query, the 512 live points, the redraw); the CPU time
//     against the 2000 ms poll period.
//   TransferProgramSide: the end-of-measurement transfer of all four rows (MCS, amplitude and both rejected
//     rows, 2048 device calls) with the analyser's answers taken as given, so that only the program's own
//     work is timed, against the simulated link's byte time at 3 Mbaud (counter link_ms, overhead_pct).
#include "bench/BenchProgram.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using bench::AnswersGiven;
using bench::Program;

// The poll with the simulated analyser answering: its physics dominates.
void PollTickWithSimulator(benchmark::State& st) {
    Program program;
    for (auto _ : st)
        program.Tick();
}
BENCHMARK(PollTickWithSimulator)->Unit(benchmark::kMicrosecond);

// The program's own share of a poll.
void PollTick(benchmark::State& st) {
    Program program;
    AnswersGiven given(program.sim);
    program.installed.reset();
    program.installed.emplace(given);
    double cpuSeconds = 0;
    for (auto _ : st) {
        const std::clock_t start = std::clock();
        program.Tick();
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    program.installed.reset();
    program.installed.emplace(program.sim);
    st.counters["period_pct"] = cpuSeconds / static_cast<double>(st.iterations()) / 2.0 * 100.0;
}
BENCHMARK(PollTick)->Unit(benchmark::kMicrosecond);

void TransferProgramSide(benchmark::State& st) {
    Program program;
    program.clock.Advance(30000);
    // The link's own time for the same transfer: the simulated link moves the clock by it.
    const int64_t before = program.clock.NowMs();
    (void)program.window->TransferSpectrum();
    const double linkMs = static_cast<double>(program.clock.NowMs() - before);

    bench::MeasureAgainstLink(program, st, linkMs,
                              [&] { benchmark::DoNotOptimize(program.window->TransferSpectrum()); });
}
BENCHMARK(TransferProgramSide)->Unit(benchmark::kMillisecond);

} // namespace
