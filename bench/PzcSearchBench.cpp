// A whole automatic pole-zero search by peak shape (the reference spectrum, then 15 test measurements of an
// area preset of 50000 counts) in the automatic window on a simulated KIB with a strong Cs-137 source,
// offscreen, on the manual clock. The counter measure_pct is the CPU time of the search, the simulated
// analyser included, against the time the analyser measures meanwhile (target below 1 %).
#include "amplifier/AutomaticPzcWindow.h"
#include "bench/BenchHome.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "display/Palette.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"
#include "visual_view/ViewMath.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>

namespace {

devlink::sim::Profile StrongCs137() {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    // The high voltage starts at its operating value, so the setup below has no step that raises
    // it.
    kib.initialHighVoltage = int16_t(kib.operatingVoltage);
    kib.pzcOptimum = 1437;
    kib.sources = {{devlink::sim::Source::Cs137, 12}};
    return kib;
}

// base comes first because clock refers into it and sim uses its directory; installed comes last,
// so the analyser is uninstalled before it is destroyed.
struct Program {
    bench::PrivateHome base;
    platform::ManualClock& clock = base.clock;
    devlink::sim::SimBackend sim{{StrongCs137()}, base.SimDirectory()};
    std::optional<devlink::ScopedBackend> installed{std::in_place, sim};

    Program() {
        core::InstallMessageHandler([](const core::Message&) { return core::Answer::Ok; });
        core::InstallSoundHandler([](core::Sound) {});
        display::SetColorLook(core::State().display);
        core::OpenDeviceConnection(0, 0);
        core::AdoptModelOf(core::State().core.tConnectMcaState);
        (void)devlink::QORN_SET_MODE_MCA();
        clock.Advance(60000);
        (void)devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 3900);
        visual_view::ShowWholeSpectrum(core::State().visual, 4096);
    }
    ~Program() {
        core::InstallMessageHandler({});
        core::InstallSoundHandler({});
    }
    // The clock moves by one 2000 ms poll before each timer call. The loop ends when bAcquiring
    // falls or after 5000 ticks, 10000 s of simulated time, so it cannot run forever. measuredMs
    // is added to, not reset, and so grows over both calls and all iterations.
    void TickUntilIdle(amplifier::AutomaticPzcWindow& w, int64_t& measuredMs) {
        for (int i = 0; i < 5000 && core::State().main.bAcquiring; ++i) {
            clock.Advance(2000);
            measuredMs += 2000;
            w.TimerComm_Timer();
        }
    }
    void MarkPeak() {
        auto& s = core::State();
        const auto row = s.main.tSpectrum.lData[1];
        const auto top = std::max_element(row.begin() + 200, row.begin() + 3900);
        const int peak = int(top - row.begin());
        int left = peak, right = peak;
        // The walk stops on each side at the first channel at or below a tenth of the peak, 500
        // counts for a top of 5000; the ROI then takes 4 channels more.
        while (left > 0 && row[size_t(left)] > *top / 10)
            --left;
        while (right < 4095 && row[size_t(right)] > *top / 10)
            ++right;
        s.visual.nVisualRoiCount = 1;
        s.visual.tVisualRoiTable[0] = {int16_t(left - 4), int16_t(right + 4)};
        // 4096 channels on 512 columns make 8 channels a column, so a peak at 2403 puts the cursor
        // on column 300.
        s.visual.nVisualCursorColumn = int16_t(peak / 8);
    }
};

void PeakShapeSearch(benchmark::State& st) {
    Program program;
    double cpuSeconds = 0;
    int64_t measuredMs = 0;
    for (auto _ : st) {
        const std::clock_t start = std::clock();
        amplifier::AutomaticPzcWindow window(1234);
        (void)window.Form_Load();
        window.show();
        program.TickUntilIdle(window, measuredMs);
        // The peak is taken from the finished reference spectrum, and the ROI and cursor must be
        // set before the search starts.
        program.MarkPeak();
        window.UpdateCursorInfo();
        window.StartStopAutomaticPzc();
        program.TickUntilIdle(window, measuredMs);
        benchmark::DoNotOptimize(window.nCurrentPzcValue);
        window.OkKeyPressed();
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    // Both sums cover all iterations, so their ratio needs no division by the count: 0.6 s of CPU
    // time over 120000 ms gives 0.5 %.
    st.counters["measure_pct"] = cpuSeconds / (static_cast<double>(measuredMs) / 1000.0) * 100.0;
    st.counters["simulated_s"] =
        static_cast<double>(measuredMs) / 1000.0 / static_cast<double>(st.iterations());
}
BENCHMARK(PeakShapeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
