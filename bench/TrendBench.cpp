// The trend analysis runs once a measurement ends, while the poll waits for it; it should take well under a
// quarter of the 2000 ms poll period even on a full 16384-channel series. Measured for the proposed
// parameters, for the widest interval with the widest period band, the more frequencies the longer the
// channels (15 s channels search the most, 10 s channels nearly as many), for 10 ms channels, whose 164 s
// interval tests the band up to 109.2 s, and for the most intervals: 163 of 200 channels, of 0.1 s (too
// short for the band, so no period test) and of 1 s (each testing 30-133.3 s with its own fits). A swing on a
// step makes the curve and the sine be fitted together; a sawtooth above the band puts its harmonics into the
// band, where each is weighed as a part of its shape.
#include "platform/trend99/Trend99.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr size_t kChannels = 16384;

enum class Shape { Swing, SwingOnStep, Sawtooth };

// 100 kcps swinging by 5 % with a period of 35 s, the same on a step of +20 % at 40 % of the series, or a
// sawtooth of +-5 % repeating every 1500 s; Poisson scatter, repeatable.
std::vector<int32_t> MakeSeries(double secondsPerChannel, Shape shape) {
    std::mt19937_64 rng(27);
    std::vector<int32_t> counts(kChannels);
    const double step = 0.4 * kChannels * secondsPerChannel;
    for (size_t i = 0; i < kChannels; ++i) {
        const double t = (double(i) + 0.5) * secondsPerChannel;
        double rate = 100000 * (1 + 0.05 * std::sin(2 * std::numbers::pi * t / 35));
        if (shape == Shape::SwingOnStep && t >= step)
            rate *= 1.2;
        if (shape == Shape::Sawtooth)
            rate = 100000 * (1 + 0.05 * (2 * std::fmod(t / 1500, 1.0) - 1));
        counts[i] = std::poisson_distribution<int32_t>(rate * secondsPerChannel)(rng);
    }
    return counts;
}

void Analyse(benchmark::State& state, uint16_t timePerChannel, int16_t width, int16_t minPeriod,
             int16_t maxPeriod, Shape shape = Shape::Swing) {
    const std::vector<int32_t> counts = MakeSeries(timePerChannel / 100.0, shape);
    trend99::TrendParameters p;
    p.lMinCountingRate = 1;
    p.nIntervalWidth = width;
    p.nMinPeriod = minPeriod;
    p.nMaxPeriod = maxPeriod;
    for (auto _ : state)
        benchmark::DoNotOptimize(trend99::AnalyseSeries(counts, timePerChannel, p));
}

void ProposedParameters(benchmark::State& state) {
    Analyse(state, 100, 4096, 30, 40);
}
void WholeSeriesWidestBand(benchmark::State& state) {
    Analyse(state, 100, 16384, 30, 1000);
}
void WholeSeriesWidestBand15sChannels(benchmark::State& state) {
    Analyse(state, 1500, 16384, 30, 1000);
}
void TenMillisecondChannels(benchmark::State& state) {
    Analyse(state, 1, 16384, 30, 1000);
}
void TenSecondChannels(benchmark::State& state) {
    Analyse(state, 1000, 16384, 30, 1000);
}
void ManyIntervals(benchmark::State& state) {
    Analyse(state, 10, 200, 30, 1000);
}
void ManyIntervalsSecondChannels(benchmark::State& state) {
    Analyse(state, 100, 200, 30, 1000);
}
void SwingOnAStepTenMillisecondChannels(benchmark::State& state) {
    Analyse(state, 1, 16384, 30, 1000, Shape::SwingOnStep);
}
void SawtoothAboveTheBand15sChannels(benchmark::State& state) {
    Analyse(state, 1500, 16384, 30, 1000, Shape::Sawtooth);
}
void SawtoothAboveTheBandManyIntervalsSecondChannels(benchmark::State& state) {
    Analyse(state, 100, 200, 30, 1000, Shape::Sawtooth);
}

BENCHMARK(ProposedParameters)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeSeriesWidestBand)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeSeriesWidestBand15sChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(TenMillisecondChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(TenSecondChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyIntervals)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyIntervalsSecondChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(SwingOnAStepTenMillisecondChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(SawtoothAboveTheBand15sChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(SawtoothAboveTheBandManyIntervalsSecondChannels)->Unit(benchmark::kMillisecond);

} // namespace
