// The report and toolkit writers on a spectrum of 4096 amplitude channels against the full spectrum writer
// (SpectrumFileComposer) putting the same spectrum into its file: each should take at most twice as long.
// All three write a real file in a temporary directory; the report's progress pause runs on a manual clock.
#include "core/ProgramState.h"
#include "platform/Clock.h"
#include "printing/ReportFile.h"
#include "printing/ToolkitFile.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A ZEF measurement: 4096 MCS and 4096 amplitude channels, eight ROIs on each view, a calibration.
void FillSpectrum(core::ProgramState& s) {
    auto& sp = s.main.tSpectrum;
    sp.nMcaModel = devlink::model::Zef;
    sp.tMcaState.nMode = devlink::mode::Mcs;
    sp.tMcaState.nMcsChannels = 4096;
    sp.tMcaState.nAdcChannels = 4096;
    sp.tMcaState.nAdcUpperLevel = 4095;
    sp.tMcaState.nMcsInputType = 2;
    s.display.nChannels = {4096, 4096};
    sp.fECalActSlope = 0.75f;
    sp.fECalActOffset = -3.0f;
    sp.nECalPoints = 2;
    std::mt19937 random(7);
    std::geometric_distribution<uint32_t> counts(1e-4);
    for (int row = 0; row < 2; ++row)
        for (std::size_t ch = 0; ch < 4096; ++ch)
            sp.lData[row][ch] = counts(random);
    for (std::size_t view = 0; view < 2; ++view) {
        sp.nRoiCount[view] = 8;
        for (std::size_t k = 0; k < 8; ++k)
            sp.Roi[view][k] = {static_cast<int16_t>(400 * k + 100), static_cast<int16_t>(400 * k + 180)};
    }
}

struct Fixture {
    Fixture() { FillSpectrum(state.get()); }
    core::ScopedProgramState state;
    platform::ManualClock clock;
    platform::ScopedClock clockScope{clock};
    QTemporaryDir dir;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

template <class Write> void Run(benchmark::State& state, const char* name, Write write) {
    Fixture& f = Shared();
    const QString path = f.dir.filePath(QString::fromLatin1(name));
    for (auto _ : state)
        benchmark::DoNotOptimize(write(path));
}

void SpectrumFileWriter(benchmark::State& state) {
    Run(state, "b.spe", [](const QString& path) { return spectrum_file::WriteSpectrumFile(path); });
}
BENCHMARK(SpectrumFileWriter)->Unit(benchmark::kMicrosecond);

void ReportFileWriter(benchmark::State& state) {
    Run(state, "b.rep", [](const QString& path) { return printing::WriteReportFile(path); });
}
BENCHMARK(ReportFileWriter)->Unit(benchmark::kMicrosecond);

void ToolkitFileWriter(benchmark::State& state) {
    Run(state, "b.tka", [](const QString& path) { return printing::WriteToolkitFile(path); });
}
BENCHMARK(ToolkitFileWriter)->Unit(benchmark::kMicrosecond);

} // namespace
