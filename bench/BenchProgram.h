#pragma once
// What the benchmarks of the main window share: a simulated ZEF with 16384-channel spectra behind the main
// window, offscreen, on the manual clock, and a backend that gives the analyser's answers without its
// physics.
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/WaitWindow.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/Clock.h"
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace bench {

inline constexpr int16_t kChannels = 16384;

// The analyser's answers as given: each record query is answered with what the analyser answered the first
// time, the spectrum reads with a pattern that grows with every read of the first block. So only the
// program's own work is timed, not the simulated physics behind the answers.
class AnswersGiven final : public devlink::Backend {
public:
    explicit AnswersGiven(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        if (call.routine == devlink::Routine::QuerySpectraEx) {
            if (call.Arg(0) == 0)
                ++generation_;
            for (size_t i = 0; i + sizeof(uint32_t) <= call.data.size(); i += sizeof(uint32_t)) {
                const auto value = static_cast<uint32_t>(1000 + (i * 37 + generation_ * 11) % 5000);
                std::memcpy(call.data.data() + i, &value, sizeof value);
            }
            return 0;
        }
        if (!IsRecordQuery(call.routine))
            return inner_.Execute(call);
        auto& kept = kept_[static_cast<size_t>(call.routine)];
        if (kept.empty()) {
            const int32_t result = inner_.Execute(call);
            if (result != 0)
                return result;
            kept.assign(call.data.begin(), call.data.end());
        }
        std::copy(kept.begin(), kept.end(), call.data.begin());
        return 0;
    }

private:
    static bool IsRecordQuery(devlink::Routine r) {
        using devlink::Routine;
        return r == Routine::QueryState || r == Routine::QueryPower || r == Routine::QuerySystemData ||
               r == Routine::QueryStateZef || r == Routine::QueryStateZefEx || r == Routine::QueryStateZefEx2;
    }

    devlink::Backend& inner_;
    std::array<std::vector<std::byte>, devlink::kRoutineCount> kept_{};
    uint64_t generation_ = 0;
};

// A private home, the program state, the manual clock, a simulated ZEF with 16384 channels in both spectra
// and the main window started up against it.
struct Program {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    bool homeSet = [this] {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        return true;
    }();
    core::ScopedProgramState state;
    platform::ManualClock clock;
    platform::ScopedClock clockScope{clock};
    devlink::sim::SimBackend sim{{devlink::sim::ZefProfile(devlink::Edition::Tolv)}, home.path() + "/sim"};
    std::optional<devlink::ScopedBackend> installed{std::in_place, sim};
    main_window::LaterParts savedParts = main_window::Later();
    std::unique_ptr<main_window::MainWindow> window;
    std::unique_ptr<core::WaitWindowService> progress;

    explicit Program(bool startMeasurement = true) {
        devlink::LinkParameters p;
        std::memset(&p, 0, sizeof p);
        p.nNoDialog = -1;
        devlink::COMM_INIT_SELECT(p, 1000, 4, 0);
        devlink::QORN_SET_HIGH_VOLTAGES(750, 0);
        clock.Advance(60000);
        devlink::QORN_SET_ADC_RES_DISCR(kChannels, 20, kChannels - 1);
        devlink::QORN_SET_MCS_CHANNEL(kChannels);
        devlink::QORN_SET_TIME_PER_CHANNELZEF(10000);
        devlink::COMM_CLOSE();

        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"),
                      QStringLiteral("False"));
        (void)store.Save();
        main_window::Later().ShowInOutWindow = [](QWidget&) {};
        window = std::make_unique<main_window::MainWindow>();
        (void)window->Form_Load(QString());
        window->setWindowState(Qt::WindowNoState);
        window->resize(1024, 768);
        window->show();
        QCoreApplication::processEvents();
        progress = std::make_unique<core::WaitWindowService>(window.get());
        Tick();
        core::State().display.nPresentation = 1;
        core::State().main.tSpectrum.bRejectedSpectrumOn = true;
        window->OrganizeSpectrumDisplay();
        if (startMeasurement)
            window->StartStopKeyPressed();
    }
    ~Program() {
        progress.reset();
        window.reset();
        main_window::Later() = savedParts;
        installed.reset();
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qputenv("XDG_DATA_HOME", oldData);
    }
    void Tick() {
        clock.Advance(2000);
        window->Acquisition().Procedures().TimerComm_Timer();
    }
};

// Runs `work` once per benchmark iteration with the analyser's answers given, and sets the counters of its
// CPU time against the link time `linkMs` of the same work: link_ms and overhead_pct.
template <class Work>
void MeasureAgainstLink(Program& program, benchmark::State& st, double linkMs, Work work) {
    AnswersGiven given(program.sim);
    program.installed.reset();
    program.installed.emplace(given);
    program.sim.SetChargeLinkTime(false);
    double cpuSeconds = 0;
    for (auto _ : st) {
        const std::clock_t start = std::clock();
        work();
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    program.installed.reset();
    program.installed.emplace(program.sim);
    st.counters["link_ms"] = linkMs;
    st.counters["overhead_pct"] = cpuSeconds / static_cast<double>(st.iterations()) * 1000.0 / linkMs * 100.0;
}

} // namespace bench
