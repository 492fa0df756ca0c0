// The automatic DAC offset search of the histogram window on a simulated ZEF, offscreen, on the manual clock.
// Each search tick waits for the 50 ms timer and, after sending the offset, 50 ms before it reads the
// histogram back; the counter overhead_pct is the program's CPU time of a whole search (the simulated
// analyser's histograms included) against that simulated time of its ticks (target below 5 %).
#include "amplifier/HistogramWindow.h"
#include "bench/BenchHome.h"
#include "core/DeviceLink.h"
#include "core/UiSeams.h"
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <ctime>
#include <optional>

namespace {

struct Program : bench::PrivateHome {
    devlink::sim::SimBackend sim{{devlink::sim::ZefProfile(devlink::Edition::Tolv)}, SimDirectory()};
    std::optional<devlink::ScopedBackend> installed{std::in_place, sim};

    Program() {
        core::OpenDeviceConnection(0, 0);
        core::AdoptModelOf(core::State().core.tConnectMcaState);
        (void)devlink::QORN_SET_MODE_MCA();
    }
    ~Program() { core::InstallModalHandler({}); }
};

void DacSearch(benchmark::State& st) {
    Program program;
    double cpuSeconds = 0;
    int64_t simulatedMs = 0;
    for (auto _ : st) {
        (void)devlink::QORN_SET_OFFSET_DAC(int16_t(5230 + 3120 % 97 + st.range(0)));
        (void)devlink::QORN_QUERY_STATE(core::State().main.tSpectrum.tMcaState);
        (void)devlink::QORN_QUERY_STATEZEF(core::State().main.tSpectrum.tMcaStateZef);
        core::InstallModalHandler([&](QDialog& dialog) {
            auto& h = static_cast<amplifier::HistogramWindow&>(dialog);
            const std::clock_t start = std::clock();
            h.AutoKeyPressed();
            int ticks = 0;
            while (h.Searching() && ticks < 60) {
                program.clock.Advance(50);
                h.TimerComm_Timer();
                ++ticks;
            }
            cpuSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
            simulatedMs += int64_t(ticks) * 100;
            h.OkKeyPressed();
            return int(QDialog::Accepted);
        });
        amplifier::HistogramWindow window;
        (void)window.ShowModal();
    }
    st.counters["overhead_pct"] = simulatedMs > 0 ? cpuSeconds * 1000.0 / double(simulatedMs) * 100.0 : 0;
}
BENCHMARK(DacSearch)->Arg(2500)->Arg(-900)->Unit(benchmark::kMillisecond);

} // namespace
