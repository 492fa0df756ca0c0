#pragma once
// One simulated analyser: its records, its settings, its user-data words, its high voltage, battery and
// temperatures, and its acquisition, all on the program's clock. Nothing runs by itself: whenever the
// analyser is asked something, it first catches up with the clock (lazily, in steps bounded by the events
// that matter), so a test on the manual clock sees exactly what a person would see after that much time.
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/McaRecords.h"
#include "platform/devlink/SimProfiles.h"
#include "platform/devlink/sim/Physics.h"
#include "platform/devlink/sim/Stabilisation.h"
#include "platform/devlink/sim/ZefSignal.h"

#include <QString>
#include <array>
#include <deque>
#include <optional>
#include <vector>

namespace devlink::sim {

class SimAnalyser {
public:
    // The figures of a finished cycle of the analyser's repeat, as its system data report them.
    struct CycleFigures {
        int32_t realSeconds = 0;
        int32_t deadMs = 0;
        int32_t startStamp = 0;
        int64_t counts = 0;
        int64_t inputPulses = 0;
        int32_t liveMs = 0;
    };
    // A sweep of the analyser's repeat as it ended: its number (from 1), when it ended on the program's
    // clock, its figures and its rows, each as long as the sweep's channels (accepted, rejected). The
    // amplitude rows are the sweep's own in mode 1 and the series' up to the sweep's end in mode 4.
    struct SweepRecord {
        int sweep = 0;
        int64_t endMs = 0;
        CycleFigures figures;
        std::array<std::vector<uint32_t>, 2> mcs;
        std::array<std::vector<uint32_t>, 2> amplitude;
    };

    // Loads what this serial number left in `storeDirectory` (empty: the user's data directory), so the
    // analyser keeps its setup and user data across runs of the program.
    explicit SimAnalyser(Profile profile, QString storeDirectory = {});
    ~SimAnalyser();
    SimAnalyser(const SimAnalyser&) = delete;
    SimAnalyser& operator=(const SimAnalyser&) = delete;

    [[nodiscard]] const Profile& GetProfile() const { return profile_; }
    [[nodiscard]] uint16_t SerialNumber() const { return profile_.serialNumber; }

    // A call that has reached the analyser over the link; returns the routine's result.
    int32_t Handle(Call& call);
    // How long the analyser works on a call before it answers, in milliseconds.
    [[nodiscard]] int64_t ProcessingMs(const Call& call) const;
    void LinkOpened(bool usb);
    void LinkClosed();

    // Conditions that tests and the simulator's options bring about.
    void SetPowerFail(bool on);
    void SetInhibitSignal(bool active);
    // The supply gets no further than `volts` (a failing supply); nullopt mends it.
    void SetSupplyStall(std::optional<int16_t> volts);
    void FireTrigger();
    void SetBatteryPercent(double percent);
    void SetSources(std::vector<SourceStrength> sources);
    // The sources' rate swings or drifts from the start of the next counting on.
    void SetRateModulation(const RateModulation& modulation);
    void SetBusy(bool busy);
    // Faults: preamplifier supplies in over-current (bits 0x10 to 0x80 of McaState.byStatusFlags; 0 clears),
    // and a hardware failure (acquisition state 5), which stops a running acquisition.
    void InjectOverCurrent(uint8_t supplyBits);
    void InjectHardwareFailure(bool on);
    // The operator stops the measurement at the analyser itself: a running measurement or series ends at
    // once, the sweep it broke off stays in memory, and the acquisition state reports a plain stop (neither a
    // hardware nor a power failure).
    void StopAtAnalyser();

    // Read-outs without the link, for tests.
    [[nodiscard]] int32_t UserWord(int index) const { return userData_[size_t(index)]; }
    // The last sweeps of the repeat that ended (at most kSweepRecords, oldest first), so that a test can
    // hold a cycle file against the sweep it names.
    static constexpr size_t kSweepRecords = 16;
    [[nodiscard]] const std::deque<SweepRecord>& FinishedSweeps() const { return sweepRecords_; }
    // Milliseconds until the running sweep of an MCS measurement ends, rounded up; -1 while none runs. A test
    // lets the clock run on by this much to end the sweep at a chosen moment.
    [[nodiscard]] int64_t MsToSweepEnd();
    double MeasuredHighVoltage();
    double BatteryPercent();
    // The analogue chain as the analyser is set up now, for predictions of where peaks lie.
    AnalogSetup Setup();
    // The peak stabilisation as it works now.
    [[nodiscard]] const StabilisationLoop& Stabilisation() const { return stab_; }
    // Where the persisted state of this analyser lives.
    [[nodiscard]] QString SettingsPath() const;
    [[nodiscard]] QString RunPath() const;

private:
    enum class Phase { Idle, WaitingTrigger, Running };

    // The running or last acquisition.
    struct Acquisition {
        Phase phase = Phase::Idle;
        int repeatMode = 0; // 0, 1 or 4
        bool powerFailStop = false;
        int32_t startStamp = 0;
        int64_t triggerAtTicks = -1;
        int64_t stopAtTicks = -1;    // the operator's stop at the analyser that the profile plans
        int64_t runStartTicks = 0;   // counting began
        int64_t sweepStartTicks = 0; // the running sweep (MCS) or the measurement (MCA) began
        int64_t elapsedTicks = 0;    // real time of the sweep or measurement
        int sweep = 0;               // the sweep being run, from 1
        double deadMs = 0;
        double fastDeadMs = 0;
        double liveSeconds = 0;
        double inputPulses = 0;
        double pileUps = 0;
        double overflows = 0;
        double discardedCycles = 0;
        double expectedIntegral = 0; // counts the integral and area presets have seen
        double expectedArea = 0;
        double pendingLive = 0; // live seconds not yet sampled into the amplitude spectra
        int32_t lastChannelCounts = 0;
        std::array<double, 3> extCounters{};
    };

    struct Cycle : CycleFigures {
        bool ready = false;
    };

    // Settings and identity.
    void FactorySetup();
    void ApplyIdentity();
    int32_t HandleSetting(Call& call);
    int32_t HandleZefSetting(Call& call);
    int32_t HandleAcquisitionCall(Call& call);
    void SetupChanged();
    [[nodiscard]] bool IsSetting(Routine routine) const;

    // Records as the analyser reports them now.
    void FillState();
    void FillPower();
    void FillSystemData();
    void FillZef();
    void FillZefEx();
    void FillZefEx2();
    void FillDetectorInfo(DetectorInfo& info) const;
    void FillHistogram(int first, int width, std::span<int32_t> bins);
    // The ZEF's pulse processing (SimZefSignal.cpp): its setup, where the offset DAC puts the baseline, the
    // oscilloscope's sweep.
    [[nodiscard]] ZefSignalSetup CurrentZefSignal() const;
    [[nodiscard]] double BaselineAdc() const;
    int32_t FillTrace(Call& call);
    float Centroid(int first, int last);
    void FillRs232(int which, Rs232Receive& record) const;
    QByteArray DebugText() const;
    int32_t QuerySpectra(Call& call);

    // The clock.
    static int64_t NowTicks();
    // A line of VELTRA_SIM_TRACE, stamped `atMs` (ms since the epoch), or now.
    static void TraceEvent(const QString& event, int64_t atMs = -1);
    void AdvanceTo(int64_t ticks);
    int64_t NextEventTicks(int64_t limit);
    void StepEnvironment(int64_t from, int64_t to);
    void StepAcquisition(int64_t from, int64_t to);
    void HandleEvents();
    void SkipWholeSweeps(int64_t now);

    // High voltage, supply, temperatures.
    [[nodiscard]] double HighVoltageTarget() const;
    [[nodiscard]] bool HvRamping() const;
    [[nodiscard]] bool PowerFailed() const;
    [[nodiscard]] bool Charging() const;
    // The battery's currents in mA: what the analyser draws, what the charger gives.
    [[nodiscard]] double BatteryDrawMa() const;
    [[nodiscard]] double ChargeMa() const;
    [[nodiscard]] double DrainPercentPerHour() const;
    [[nodiscard]] double NetPercentPerHour() const;
    [[nodiscard]] int SuppliesOn() const;
    [[nodiscard]] double Warmed(double seconds) const;
    [[nodiscard]] double Drift(double periodSeconds, double amplitude) const;
    [[nodiscard]] double InternalTemperature() const;
    [[nodiscard]] double DetectorTemperature() const;
    [[nodiscard]] double PowerModuleTemperature() const;

    // Pole-zero (SimPoleZero.cpp): the answer to a setting, the analyser's own offset gain, and the count
    // word of the last second in MCA mode.
    [[nodiscard]] McaPzcResult PzcResultFor(int value) const;
    [[nodiscard]] double PzcOffsetGain() const;
    void NoteMcaSecondCounts(double countsPerSecond);

    // Acquisition.
    [[nodiscard]] bool McsMode() const { return state_.nMode == mode::Mcs; }
    [[nodiscard]] bool RecordsAmplitude() const;
    [[nodiscard]] int AdcChannels() const;
    [[nodiscard]] int McsChannels() const;
    [[nodiscard]] int64_t TicksPerChannel() const;
    [[nodiscard]] int64_t SweepTicks() const { return TicksPerChannel() * McsChannels(); }
    [[nodiscard]] double GateRejectedShare() const;
    [[nodiscard]] bool SortsRejected() const;
    [[nodiscard]] double ShapingTimeMicroseconds() const;
    [[nodiscard]] AnalogSetup CurrentSetup() const;
    const SpectrumModel& CurrentModel();
    void UpdateModel();
    void FlushPending(bool force);
    [[nodiscard]] double RoiRate(const SpectrumModel& model, int first, int last) const;
    [[nodiscard]] double TotalRate(const SpectrumModel& model) const;
    int64_t PresetEndTicks();
    int32_t StartAcquisition(int16_t code, int32_t stamp);
    void BeginCounting(int64_t ticks);
    void StartSweep(int64_t ticks, bool clear);
    void EndSweep();
    void RecordSweep();
    void Finish(bool powerFail);
    void KeepFinishedValues();
    [[nodiscard]] bool PresetReached() const;
    [[nodiscard]] double EffectiveVolts() const;
    [[nodiscard]] bool SignalReachesAdc() const;
    [[nodiscard]] std::array<double, 3> ExtCounterRates() const;
    // Pulses per second at the output of pulser n (1 on part D, 2 on part B, 3 on part F); 0 while it is not
    // running or its width is not below its period.
    [[nodiscard]] double PulserRate(int n) const;
    [[nodiscard]] bool Rs232Receiving() const;
    [[nodiscard]] QByteArray ReceivedRs232(int64_t ticks) const;
    void ClearMemory();
    void ClearTime();
    void Stop();
    [[nodiscard]] int64_t Counts() const;
    [[nodiscard]] int64_t CycleCounts() const;

    // Persistence.
    void Load();
    void SaveSettings() const;
    void SaveRun() const;
    void LoadRun();

    Profile profile_;
    QString storeDirectory_;

    McaState state_{};
    McaPower power_{};
    McaSystemData system_{};
    McaStateZef zef_{};
    McaStateZefEx zefEx_{};
    McaStateZefEx2 zefEx2_{};
    McaStateZefEx3 zefEx3_{};
    std::array<int32_t, kUserDataWords> userData_{};

    std::vector<SourceStrength> sources_;
    int64_t lastTicks_ = 0;
    int64_t poweredOnTicks_ = 0;
    bool linkOpen_ = false;
    bool usbLink_ = false;
    bool chargerOn_ = true;
    bool busy_ = false;
    bool oscilloscopeMode_ = false;
    bool slowModeSwitch_ = false; // the first mode switch after a reset rewrites the memory card
    int connections_ = 0;
    int64_t requests_ = 0;

    double hvMeasured_ = 0;
    bool inhibitActive_ = false;
    bool inhibitTripped_ = false;
    bool powerCut_ = false; // a power fail switched the supply off; it stays off until set again
    bool powerFailInjected_ = false;
    std::optional<int16_t> supplyStall_;
    double battery_ = 100;
    uint8_t overCurrent_ = 0;
    bool hardwareFailure_ = false;
    // Since when the RS232 part listens, and when the last measurement or cycle ended (its data kept).
    int64_t rs232SinceTicks_ = -1;
    int64_t rs232KeptTicks_ = -1;

    Acquisition acq_;
    Cycle cycle_;
    std::array<std::vector<uint32_t>, 2> mcs_;       // accepted, rejected
    std::array<std::vector<uint32_t>, 2> amplitude_; // accepted, rejected
    std::array<std::vector<uint32_t>, 2> cycleMcs_;
    std::array<std::vector<uint32_t>, 2> cycleAmplitude_;
    std::deque<SweepRecord> sweepRecords_;

    Rng rng_;
    // The pulse detector's own draws, so that they leave the spectra's as they were.
    Rng pdRng_;
    std::optional<SpectrumModel> model_;
    double modelVolts_ = -1;
    bool modelDirty_ = true;
    double discardRate_ = 0; // processing cycles per second the core clock cannot keep up with

    // Gain drift and stabilisation (sim/Stabilisation.h).
    [[nodiscard]] double GainCorrection() const;
    [[nodiscard]] int64_t StabilisationStepTicks();
    void FeedStabilisation(const SpectrumModel& model, double liveSeconds, double realSeconds);
    StabilisationLoop stab_;
    double modelGain_ = 1.0; // the gain the model was computed for
    double shownGain_ = 1.0; // the gain the model is stretched to
    std::optional<SpectrumModel> baseModel_;
    int64_t driftOriginTicks_ = 0; // the detector's temperature begins its swing here
    std::array<int32_t, 6> stabSetupKey_{};
};

} // namespace devlink::sim
