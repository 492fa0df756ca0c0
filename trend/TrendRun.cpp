/*
 * Hands the MCS counts of the spectrum in memory to the trend library and brings its two texts
 * back into that spectrum. A run starts the library, polls its progress and then asks for the
 * result, all against one deadline. The library is reached through a replaceable table, and a
 * callback from the caller shows the progress.
 */
#include "trend/TrendRun.h"

#include "core/ProgramState.h"
#include "core/Progress.h"
#include "platform/Clock.h"
#include "platform/trend99/Trend99.h"
#include "trend/TrendRules.h"

#include <algorithm>
#include <array>
#include <vector>

namespace trend {
namespace {

constexpr size_t kTextRoom = 100;

QString TextOf(const std::array<char, kTextRoom>& buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return QString::fromLatin1(buffer.data(), end - buffer.begin());
}

} // namespace

// Built on the first call and handed out by reference, so an entry replaced by a caller holds for
// each later call.
TrendLibrary& Library() {
    static TrendLibrary library{trend99::TrendGetVersion, trend99::TrendStart, trend99::TrendGetProgress,
                                trend99::TrendGetResult};
    return library;
}

QString ReadTrendVersion() {
    std::array<char, kTextRoom> buffer{};
    Library().GetVersion(buffer.data());
    return TextOf(buffer);
}

TrendTexts RunTrendLibrary(int16_t channels, uint16_t timePerChannel, const std::function<void(int)>& shown) {
    core::SpectrumRecord& spectrum = core::State().main.tSpectrum;
    const int n = std::clamp<int>(channels, 0, core::kMaxChannels);
    const auto row = spectrum.lData[core::row::Mcs];
    // One element more than needed keeps the buffer non-empty when there are no channels.
    std::vector<int32_t> counts(size_t(n) + 1, 0);
    // Counts above the signed 32-bit range are capped at its top; a plain cast would turn them
    // negative.
    for (int i = 0; i < n; ++i)
        counts[size_t(i)] = int32_t(std::min<uint32_t>(row[size_t(i)], 0x7FFFFFFF));

    platform::Clock& clock = platform::GetClock();
    const int64_t deadline = clock.NowMs() + kTrendPatienceMs;
    Library().Start(counts.data(), int16_t(n), timePerChannel, &spectrum.Trend99);
    for (;;) {
        const int p = Library().GetProgress();
        clock.Sleep(100);
        shown(std::min(p, 100));
        if (p >= 100)
            break;
        // Tested after the 100, so a run that completes right at the deadline still goes on to its
        // result.
        if (clock.NowMs() >= deadline)
            return {QStringLiteral("Not evaluated"), QStringLiteral("TREND99 did not finish")};
    }
    clock.Sleep(1000);
    std::array<char, kTextRoom> result{};
    std::array<char, kTextRoom> errors{};
    // A result not ready yet is asked for again after a short wait, so the clock moves towards the end of
    // the patience instead of the program spinning.
    while (Library().GetResult(result.data(), errors.data()) != 0) {
        // Still the deadline set before the start: progress and result share one minute. The
        // result is asked for at least once, even if the wait of a second has run past it.
        if (clock.NowMs() >= deadline)
            return {QStringLiteral("Not evaluated"), QStringLiteral("TREND99 did not finish")};
        clock.Sleep(100);
    }
    return {TextOf(result), TextOf(errors)};
}

void RunTrendAnalysis() {
    core::ProgramState& state = core::State();
    core::SpectrumRecord& spectrum = state.main.tSpectrum;
    TrendTexts texts;
    {
        core::ProgressTask progress(QStringLiteral("Running TREND99"), 100);
        texts = RunTrendLibrary(state.display.nChannels[0], TrendTimePerChannel(spectrum),
                                [&progress](int p) { progress.SetValue(float(p)); });
    }
    spectrum.sTrendResult = texts.result;
    spectrum.sTrendErrors = texts.errors;
}

bool IsCountRateWithinTrendMaximum() {
    const core::SpectrumRecord& spectrum = core::State().main.tSpectrum;
    return IsRateWithinMaximum(spectrum.tMcaState.lLastChannelCounts, spectrum.tMcaState.nTimePerChannel,
                               spectrum.Trend99.lMaxCountingRate);
}

} // namespace trend
