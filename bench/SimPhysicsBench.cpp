/*
 * Times the two steps behind a simulated spectrum: computing a model from an analogue setup with
 * three sources, and drawing random counts from a finished model into a row of channels.
 */
#include "platform/devlink/sim/Physics.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace devlink::sim;

namespace {

AnalogSetup BusySetup(DetectorType detector) {
    AnalogSetup s;
    s.detector = detector;
    s.sources = {{Source::Cs137, 1.0}, {Source::Co60, 1.0}, {Source::K40Background, 1.0}};
    s.adcChannels = 16384;
    s.upperLevel = 16383;
    s.coarseGain = 10;
    s.highVoltage = s.operatingVoltage;
    return s;
}

void ComputeModelAllSources(benchmark::State& state) {
    const AnalogSetup s = BusySetup(static_cast<DetectorType>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeModel(s));
}
BENCHMARK(ComputeModelAllSources)
    ->Arg(static_cast<int>(DetectorType::NaI))
    ->Arg(static_cast<int>(DetectorType::HPGe));

// One tick of a running measurement: 16384 channels for a tenth of a second of live time.
void AccumulateTick(benchmark::State& state) {
    // The model is built once outside the loop, so only the drawing is timed.
    const SpectrumModel m = ComputeModel(BusySetup(DetectorType::NaI));
    std::vector<uint32_t> row(16384);
    // A fixed seed makes the sequence of random numbers the same in each run.
    Rng rng(1);
    for (auto _ : state) {
        AccumulateCounts(m, 0.1, rng, row);
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(AccumulateTick);

} // namespace
