// What the simulated analyser costs the program beside the link's own time: one poll of a running measurement
// (status query and the 512 display points), and the transfer of a full 16384-channel spectrum.
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace devlink;

namespace {

// The members build on each other in declaration order: the manual clock is in place before the
// simulated analyser, which gets its path from store, and the analyser exists before it is
// installed. Destruction runs backwards, so the backend is uninstalled before it goes.
struct Running {
    QTemporaryDir store;
    platform::ManualClock clock;
    platform::ScopedClock clockScope{clock};
    sim::SimBackend backend{{sim::ZefProfile(Edition::Tolv)}, store.path()};
    ScopedBackend installed{backend};

    Running() {
        // Link time stays out of the simulation, since the figures are for the cost beside it.
        backend.SetChargeLinkTime(false);
        LinkParameters p;
        std::memset(&p, 0, sizeof p);
        p.nNoDialog = -1;
        COMM_INIT_SELECT(p, 1000, 4, 0);
        QORN_SET_HIGH_VOLTAGES(750, 0);
        clock.Advance(60000);
        QORN_SET_ADC_RES_DISCR(16384, 20, 16383);
        QORN_SET_MCS_CHANNEL(16384);
        QORN_SET_TIME_PER_CHANNELZEF(10000);
        QORN_START_ACQUIRE(1, 1);
    }
};

void PollTick(benchmark::State& state) {
    Running r;
    McaState s;
    McaPower p;
    McaSystemData d;
    McaStateZef z;
    McaStateZefEx x;
    uint32_t values[32];
    for (auto _ : state) {
        r.clock.Advance(2000);
        QORN_QUERY_POWER(p);
        QORN_QUERY_SYSTEM_DATA(d);
        QORN_QUERY_STATE(s);
        QORN_QUERY_STATEZEF(z);
        QORN_QUERY_STATEZEF_EX(x);
        // Sixteen calls of 32 points, each point spanning 32 channels: the call at point 480
        // starts at channel 15360 and reaches 16383.
        for (int point = 0; point < 512; point += 32)
            QORN_QUERY_SPECTRA_EX(int16_t(point * 32), 32, 1, values);
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(PollTick)->Unit(benchmark::kMicrosecond);

void FullTransfer(benchmark::State& state) {
    Running r;
    r.clock.Advance(30000);
    QORN_STOP_ACQUIRE();
    std::vector<uint32_t> row(16384);
    for (auto _ : state) {
        // 512 calls with one channel per value; the last starts at 16352, which still fits
        // int16_t, and fills the row to its end.
        for (int first = 0; first < 16384; first += 32)
            QORN_QUERY_SPECTRA_EX(int16_t(first), 1, 1, &row[size_t(first)]);
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(FullTransfer)->Unit(benchmark::kMicrosecond);

} // namespace
