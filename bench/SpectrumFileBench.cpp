// Writing and reading a full spectrum file (16384 MCS and 16384 amplitude channels with their rejected rows),
// each against the floor of a plain std::to_chars or std::from_chars pass over the same numbers and bytes.
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Seams.h"
#include "spectrum_file/SetupFileReading.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileVars.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <string_view>

namespace {

// A ZEF measurement with every data row filled.
void FillFullSpectrum(core::ProgramState& s) {
    auto& sp = s.main.tSpectrum;
    sp.nMcaModel = devlink::model::Zef;
    sp.tMcaState.nMcsChannels = 16384;
    sp.tMcaState.nAdcChannels = 16384;
    sp.tMcaState.nAdcUpperLevel = 16383;
    sp.tMcaState.nMcsInputType = 2;
    sp.bRejectedSpectrumOn = true;
    sp.tMcaStateZef.byGatingMode = 2;
    std::mt19937 random(7);
    std::geometric_distribution<uint32_t> counts(1e-5);
    for (int row = 0; row < 4; ++row)
        for (std::size_t ch = 0; ch < 16384; ++ch)
            sp.lData[row][ch] = counts(random);
}

struct Fixture {
    Fixture() {
        FillFullSpectrum(state.get());
        spectrum_file::LineWriter out;
        core::ProgressTask progress(QString(), 0);
        spectrum_file::SpectrumFileComposer(state.get(), out, progress)
            .WriteAll(QStringLiteral("/data/bench.spe"));
        bytes = out.Bytes();
    }
    core::ScopedProgramState state;
    std::string bytes;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void WriteSpectrumFile(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        spectrum_file::LineWriter out;
        core::ProgressTask progress(QString(), 0);
        spectrum_file::SpectrumFileComposer(f.state.get(), out, progress)
            .WriteAll(QStringLiteral("/data/b.spe"));
        benchmark::DoNotOptimize(out.Bytes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(WriteSpectrumFile)->Unit(benchmark::kMillisecond);

// The floor of the writer: the same 65536 counts through std::to_chars, one a line, nothing else.
void ToCharsFloor(benchmark::State& state) {
    Fixture& f = Shared();
    const auto& data = f.state.get().main.tSpectrum.lData;
    for (auto _ : state) {
        std::string out;
        out.reserve(1 << 20);
        char buffer[16];
        for (int row = 0; row < 4; ++row)
            for (const uint32_t count : data[row]) {
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, count);
                out.append(buffer, result.ptr);
                out.append("\r\n");
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ToCharsFloor)->Unit(benchmark::kMillisecond);

void ReadSpectrumFile(benchmark::State& state) {
    Fixture& f = Shared();
    spectrum_file::ReadOptions options;
    options.bReadData = options.bReadEnergyCalibration = options.bReadRois = options.bReadSetup = true;
    spectrum_file::SpectrumFileVars vars;
    for (auto _ : state) {
        auto content = spectrum_file::ParseSpectrumFile(f.bytes, options, vars);
        benchmark::DoNotOptimize(content.lReadData[0].data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(ReadSpectrumFile)->Unit(benchmark::kMillisecond);

// Opening the same file offline as File > Open does with every open option: the reading, then the checks, the
// application of its setup and the take-over of its data. Target: the part after the reading adds at most
// half of the reader's time.
void OpenFullFileOffline(benchmark::State& state) {
    Fixture& f = Shared();
    core::ProgramState& s = f.state.get();
    s.core.bMcaOnline = false;
    spectrum_file::ReadOptions options;
    options.bReadData = options.bReadEnergyCalibration = options.bReadRois = options.bReadSetup = true;
    spectrum_file::ReadWindows windows;
    windows.ShowRemarks = [&s](const QString&, const QString&) { s.spectrumFile.bContinueConfirmed = true; };
    int messages = 0;
    core::InstallMessageHandler([&messages](const core::Message&) {
        ++messages;
        return core::Answer::Ok;
    });
    const core::SpectrumRecord kept = s.main.tSpectrum;
    for (auto _ : state) {
        auto content = spectrum_file::ParseSpectrumFile(f.bytes, options, s.spectrumFile);
        if (!spectrum_file::VerifyApplyAndTakeOver(QStringLiteral("/data/bench.spe"), false, content,
                                                   windows)) {
            state.SkipWithError("the file was not taken over");
            break;
        }
        benchmark::DoNotOptimize(s.main.tSpectrum.lData[0].data());
    }
    if (messages != 0)
        state.SkipWithError("a message was shown");
    core::InstallMessageHandler(nullptr);
    s.main.tSpectrum = kept;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(OpenFullFileOffline)->Unit(benchmark::kMillisecond);

// The floor of the reader: every line of the same bytes through std::from_chars, nothing else.
void FromCharsFloor(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string_view text = f.bytes;
    for (auto _ : state) {
        uint64_t sum = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            std::size_t begin = pos;
            while (begin < end && text[begin] == ' ')
                ++begin;
            uint32_t value = 0;
            std::from_chars(text.data() + begin, text.data() + end, value);
            sum += value;
            pos = end + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FromCharsFloor)->Unit(benchmark::kMillisecond);

} // namespace
