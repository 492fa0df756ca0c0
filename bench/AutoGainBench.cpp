// A complete automatic fine-gain run of the visual amplifier window against a simulated KIB (NaI, Cs-137),
// offscreen, on the manual clock: from F10 and the target dialog's OK, poll by poll, until the run ends by
// itself. Timed is the CPU time of the whole run; the counters give it against the simulated measuring time
// the run takes (cpu_pct, target below 1 %), the same without the simulated analyser's own work, which
// stands in for the instrument (program_pct), that time itself (measured_s), the polls and the gain changes.
#include "bench/BenchHome.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "display/Palette.h"
#include "platform/Clock.h"
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"
#include "visual_view/TargetCentroidWindow.h"
#include "visual_view/ViewMath.h"
#include "visual_view/VisualAmplifierWindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <ctime>
#include <optional>

namespace {

// Every device call passed on to the simulated analyser, with the CPU time it takes there.
class TimedAnalyser final : public devlink::Backend {
public:
    explicit TimedAnalyser(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        const std::clock_t start = std::clock();
        const int32_t status = inner_.Execute(call);
        seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        return status;
    }
    double seconds = 0;

private:
    devlink::Backend& inner_;
};

struct Program : bench::PrivateHome {
    devlink::sim::SimBackend sim{{devlink::sim::KibProfile()}, SimDirectory()};
    TimedAnalyser timed{sim};
    std::optional<devlink::ScopedBackend> installed{std::in_place, timed};
    std::optional<visual_view::VisualAmplifierWindow> window;
    // The status query before the window opens goes offline through this.
    struct Offline final : core::OfflineHandler {
        void QORNOffline() override { core::State().core.bMcaOnline = false; }
    } offline;

    Program() {
        display::SetColorLook(core::State().display);
        core::OpenDeviceConnection(0, 0);
        core::AdoptModelOf(core::State().core.tConnectMcaState);
        (void)devlink::QORN_SET_MODE_MCA();
        (void)devlink::QORN_SET_HIGH_VOLTAGES(700, 0);
        clock.Advance(60000);
        (void)devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 3967);
        (void)core::QueryDeviceStatus(offline);
        visual_view::VisualVars& v = core::State().visual;
        visual_view::ShowWholeSpectrum(v, 4096);
        v.nVisualRoiCount = 1;
        v.tVisualRoiTable[0] = {1330, 1570};
        v.nVisualCursorColumn = 1448 / 8;
        window.emplace();
        (void)window->Form_Load();
        window->show();
        QCoreApplication::processEvents();
        Tick();
        Tick();
    }
    ~Program() {
        core::InstallModalHandler({});
        window.reset();
    }

    void Tick() {
        clock.Advance(2000);
        window->TimerComm_Timer();
    }
};

void AutoFineGainRun(benchmark::State& st) {
    double cpuSeconds = 0;
    double analyserSeconds = 0;
    double measuredSeconds = 0;
    double polls = 0;
    double changes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        Program program;
        core::InstallModalHandler([](QDialog& dialog) {
            dialog.accept(); // the target dialog's OK, as offered
            return dialog.result();
        });
        st.ResumeTiming();
        const std::clock_t start = std::clock();
        const double analyserBefore = program.timed.seconds;
        const int64_t from = program.clock.NowMs();
        const int32_t gainBefore = program.window->lNewFineGain;
        program.window->ToggleAutoGain();
        int n = 0;
        int32_t gain = gainBefore;
        while (program.window->bAutoGainRunning && n < 1000) {
            program.Tick();
            ++n;
            if (program.window->lNewFineGain != gain) {
                gain = program.window->lNewFineGain;
                changes += 1;
            }
        }
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        analyserSeconds += program.timed.seconds - analyserBefore;
        measuredSeconds += static_cast<double>(program.clock.NowMs() - from) / 1000.0;
        polls += n;
    }
    const auto runs = static_cast<double>(st.iterations());
    st.counters["cpu_pct"] = cpuSeconds / measuredSeconds * 100.0;
    st.counters["program_pct"] = (cpuSeconds - analyserSeconds) / measuredSeconds * 100.0;
    st.counters["measured_s"] = measuredSeconds / runs;
    st.counters["cpu_ms"] = cpuSeconds / runs * 1000.0;
    st.counters["polls"] = polls / runs;
    st.counters["changes"] = changes / runs;
}
BENCHMARK(AutoFineGainRun)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
