// One hour of a simulated MCA measurement on a NaI detector whose gain drifts by 0.1 % a minute, polled every
// two seconds as the program does, without the analyser's peak stabilisation (0), with target 900 in the ROI
// 850..950 (1) and with the automatic ROI and target over the whole spectrum (2), the default area and time.
// The loop's own cost is the difference to the first.
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace devlink;

namespace {

void MeasureOneHour(benchmark::State& state) {
    const int64_t mode = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir store;
        platform::ManualClock clock;
        platform::ScopedClock clockScope{clock};
        sim::Profile profile = sim::ZefProfile(Edition::Tolv);
        profile.sources = {{sim::Source::Cs137, 1.0}};
        profile.gainDrift.percentPerMinute = 0.1;
        sim::SimBackend backend{{profile}, store.path()};
        ScopedBackend installed{backend};
        backend.SetChargeLinkTime(false);
        LinkParameters p;
        std::memset(&p, 0, sizeof p);
        p.nNoDialog = -1;
        COMM_INIT_SELECT(p, 1000, 4, 0);
        QORN_SET_HIGH_VOLTAGES(750, 0);
        QORN_SET_GAIN(10, 6399);
        QORN_SET_MODE_MCA();
        QORN_SET_PRESET_NONE();
        clock.Advance(30000);
        if (mode == 2)
            QORN_SET_STABILISATION(2, 0, 4095);
        else
            QORN_SET_STABILISATION(mode == 1 ? 900 : 0, 850, 950);
        QORN_START_ACQUIRE(1, 1);
        McaState s;
        uint32_t values[32];
        state.ResumeTiming();
        for (int tick = 0; tick < 1800; ++tick) {
            clock.Advance(2000);
            QORN_QUERY_STATE(s);
            for (int point = 0; point < 512; point += 32)
                QORN_QUERY_SPECTRA_EX(int16_t(point * 8), 8, 0, values);
        }
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(MeasureOneHour)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("stabilisation")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
