#pragma once
// The simulated neutron detector: a He-3 counter on a serial port whose trace advances one channel per dwell
// time on the program's clock, lazily, like the simulated analysers. Its counts come from the analyser
// physics' seeded generator, so a trace is the same on every machine. It logs every library call and can be
// told to misbehave, for the tests of its callers.
#include "platform/devlink/sim/Physics.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarso {

class SimTarso {
public:
    // `port`: the serial port the detector hangs on; `rate`: neutrons per second it counts.
    explicit SimTarso(QString port = QStringLiteral("COM2"), double rate = 3.5, uint64_t seed = 7);
    // VELTRA_TARSO: "none" (no detector), or a port name with optional ":rate=N" and ":lag=S"
    // ("COM5:rate=12:lag=5"). Unset: one detector on COM2.
    static std::unique_ptr<SimTarso> FromEnvironment();

    [[nodiscard]] const QString& Port() const { return port_; }
    [[nodiscard]] bool IsOpen() const { return open_; }
    // What the callers last gave it.
    [[nodiscard]] int Channels() const { return channels_; }
    [[nodiscard]] int DwellSeconds() const { return dwellSeconds_; }

    enum class Fault {
        None,
        Absent,        // nothing answers on the port: InitTarso fails
        StopsCounting, // the trace freezes after its start and never reports a finished sweep
        ForeignStamp,  // the running trace was started by another start stamp
    };
    void SetFault(Fault fault) { fault_ = fault; }
    // How long after its end a sweep is reported finished, as over a slow serial link.
    void SetLagMs(int64_t lagMs) { lagMs_ = lagMs; }
    [[nodiscard]] int64_t LagMs() const { return lagMs_; }

    // The library calls as text, "SetTarsoChannels(1024)", optionally only those of the named routines.
    [[nodiscard]] std::vector<std::string> Calls(std::initializer_list<std::string_view> only = {}) const;
    void Record(std::string call) { log_.push_back(std::move(call)); }
    void ClearLog() { log_.clear(); }

    bool Open(QString& port);
    void Close();
    void SetChannels(int channels);
    void SetDwellSeconds(int seconds);
    void Start(int32_t stamp, int32_t sweeps);
    void Stop();
    int32_t State();
    [[nodiscard]] int32_t StartStamp() const { return fault_ == Fault::ForeignStamp ? stamp_ + 1 : stamp_; }
    void Data(uint32_t* buffer, int channelsPerPoint, int points, int mode);

private:
    void AdvanceTo(int64_t nowMs);

    QString port_;
    double rate_;
    devlink::sim::Rng rng_;
    Fault fault_ = Fault::None;
    std::vector<std::string> log_;
    bool open_ = false;
    int channels_ = 1024;
    int dwellSeconds_ = 1;
    bool running_ = false;
    bool sweepComplete_ = false;
    int64_t lagMs_ = 0;
    int64_t completeFromMs_ = 0;
    int32_t stamp_ = 0;
    int32_t sweepsLeft_ = 0; // after the running one; -1 endless
    int64_t sweepStartMs_ = 0;
    int64_t countedToMs_ = 0;
    std::vector<uint32_t> trace_;
    std::vector<uint32_t> completed_;
};

// The detector the routines reach; without an installed one, the one VELTRA_TARSO describes.
SimTarso* CurrentDetector();
void InstallDetector(SimTarso* detector); // nullptr: back to the default

class ScopedDetector {
public:
    explicit ScopedDetector(SimTarso& detector);
    ~ScopedDetector();
    ScopedDetector(const ScopedDetector&) = delete;
    ScopedDetector& operator=(const ScopedDetector&) = delete;

private:
    SimTarso* previous_;
};

} // namespace tarso
