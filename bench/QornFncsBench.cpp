// The spectrum functions run on every redraw and every ROI figure: the column conversion of a full
// 16384-channel row is measured against one plain pass that sums the same counts, the least any conversion
// must cost.
#include "platform/qornfncs/QornFncs.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kChannels = 16384;

// A gamma spectrum: a falling continuum, three peaks and some scatter, repeatable.
std::vector<uint32_t> MakeSpectrum() {
    std::vector<uint32_t> row(kChannels);
    uint32_t seed = 12345;
    for (int i = 0; i < kChannels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = i;
        double counts = 20000 * std::exp(-x / 3000) + 50;
        for (const auto& [centre, height, sigma] :
             {std::array{2600.0, 90000.0, 40.0}, std::array{4700.0, 30000.0, 55.0},
              std::array{5350.0, 27000.0, 58.0}})
            counts += height * std::exp(-(x - centre) * (x - centre) / (2 * sigma * sigma));
        row[static_cast<std::size_t>(i)] =
            static_cast<uint32_t>(counts * (0.95 + 0.1 * (seed >> 8) / 16777216.0));
    }
    return row;
}

void PlainSumOfRow(benchmark::State& state) {
    std::vector<uint32_t> row = MakeSpectrum();
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.data());
        uint64_t sum = 0;
        for (const uint32_t c : row)
            sum += c;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(PlainSumOfRow);

// Arguments: scale mode.
void SpecToGraphExtFullRow(benchmark::State& state) {
    std::vector<uint32_t> row = MakeSpectrum();
    std::array<int16_t, qornfncs::kGraphColumns> graph{};
    const auto mode = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.data());
        int32_t bottom = 0;
        int32_t top = 1 << 20;
        qornfncs::SpecToGraphExt(row, graph, bottom, top, mode, 0, kChannels / 512.0f, 300);
        benchmark::DoNotOptimize(graph.data());
        benchmark::DoNotOptimize(top);
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(SpecToGraphExtFullRow)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// The MCS view with the neutron trace, both 16384 channels on one logarithmic scale.
void SpecToGraphCompareExtFullRows(benchmark::State& state) {
    std::vector<uint32_t> row = MakeSpectrum();
    std::vector<uint32_t> trace(row.rbegin(), row.rend());
    std::array<int16_t, qornfncs::kGraphColumns> graph{};
    std::array<int16_t, qornfncs::kGraphColumns> traceGraph{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.data());
        int32_t bottom = 0;
        int32_t top = 0;
        qornfncs::SpecToGraphCompareExt(row, trace, graph, traceGraph, bottom, top, qornfncs::kScaleLogAuto,
                                        0, kChannels / 512.0f, 300);
        benchmark::DoNotOptimize(graph.data());
        benchmark::DoNotOptimize(traceGraph.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kChannels);
}
BENCHMARK(SpecToGraphCompareExtFullRows);

// A zoomed view: 512 channels from channel 2400, one per column.
void SpecToGraphExtZoomed(benchmark::State& state) {
    std::vector<uint32_t> row = MakeSpectrum();
    std::array<int16_t, qornfncs::kGraphColumns> graph{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.data());
        int32_t bottom = 0;
        int32_t top = 0;
        qornfncs::SpecToGraphExt(row, graph, bottom, top, qornfncs::kScaleLinearAuto, 2400, 1.0f, 300);
        benchmark::DoNotOptimize(graph.data());
    }
}
BENCHMARK(SpecToGraphExtZoomed);

// Peak figures over a 1000-channel ROI around the strongest peak.
void ComputePeakInfoExRoi1000(benchmark::State& state) {
    std::vector<uint32_t> row = MakeSpectrum();
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.data());
        const qornfncs::PeakFiguresEx f = qornfncs::ComputePeakInfoEx(row, 2100, 3099, kChannels);
        benchmark::DoNotOptimize(f);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ComputePeakInfoExRoi1000);

void SmoothSpectrumFullRow(benchmark::State& state) {
    const std::vector<uint32_t> original = MakeSpectrum();
    std::vector<uint32_t> row = original;
    const auto points = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        qornfncs::SmoothSpectrum(row, points);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(SmoothSpectrumFullRow)->ArgName("points")->Arg(3)->Arg(5);

} // namespace
