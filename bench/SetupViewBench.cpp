// One poll of the setup spectrum view (512 display points read in 16 calls, converted into graph heights
// and drawn into the diagram) on a simulated ZEF, offscreen, on the manual clock. The spectrum reads are
// answered with a growing pattern at once, so that only the program's own work is timed; the counter
// period_pct is its CPU time against the 2000 ms poll period (target below 0.5 %).
//   SetupViewPoll/<graph type>: the incremental drawing of a poll whose full scale stays.
//   SetupViewPollFullRedraw: a poll whose full scale changes, with the whole diagram and the scale redrawn.
#include "bench/BenchHome.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "display/Palette.h"
#include "platform/Clock.h"
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"
#include "visual_view/SetupSpectrumView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <optional>

namespace {

// Spectrum reads answered with a pattern; everything else by the simulated analyser.
class PatternReads final : public devlink::Backend {
public:
    explicit PatternReads(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        if (call.routine != devlink::Routine::QuerySpectraEx) {
            return inner_.Execute(call);
        }
        if (call.Arg(0) == 0) {
            ++generation;
        }
        for (size_t i = 0; i + sizeof(uint32_t) <= call.data.size(); i += sizeof(uint32_t)) {
            auto value = static_cast<uint32_t>((i * 37 + generation * 11) % 5000);
            if (alternating && generation % 2 == 0) {
                value *= 10;
            }
            std::memcpy(call.data.data() + i, &value, sizeof value);
        }
        return 0;
    }
    uint64_t generation = 1;
    bool alternating = false; // every other poll ten times the counts: the automatic scale changes

private:
    devlink::Backend& inner_;
};

struct Program : bench::PrivateHome {
    devlink::sim::SimBackend sim{{devlink::sim::ZefProfile(devlink::Edition::Tolv)}, SimDirectory()};
    PatternReads reads{sim};
    std::optional<devlink::ScopedBackend> installed{std::in_place, reads};
    std::optional<visual_view::SetupSpectrumView> view;

    explicit Program(int32_t graphType) {
        display::SetColorLook(core::State().display);
        core::State().display.lGraphType = graphType;
        core::OpenDeviceConnection(0, 0);
        core::AdoptModelOf(core::State().core.tConnectMcaState);
        (void)devlink::QORN_SET_MODE_MCA();
        (void)devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 4095);
        visual_view::ShowWholeSpectrum(core::State().visual, 4096);
        view.emplace(visual_view::ViewKind::Threshold);
        (void)view->Form_Load();
        view->show();
        QCoreApplication::processEvents();
        Tick();
    }
    ~Program() { view.reset(); }
    void Tick() {
        clock.Advance(2000);
        view->TimerComm_Timer();
    }
};

void Measure(benchmark::State& st, Program& program) {
    double cpuSeconds = 0;
    for (auto _ : st) {
        const std::clock_t start = std::clock();
        program.Tick();
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    st.counters["period_pct"] = cpuSeconds / static_cast<double>(st.iterations()) / 2.0 * 100.0;
}

void SetupViewPoll(benchmark::State& st) {
    Program program(static_cast<int32_t>(st.range(0)));
    Measure(st, program);
}
BENCHMARK(SetupViewPoll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void SetupViewPollFullRedraw(benchmark::State& st) {
    Program program(1);
    program.reads.alternating = true;
    Measure(st, program);
}
BENCHMARK(SetupViewPollFullRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
