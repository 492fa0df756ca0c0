// The simulated analyser's time: high voltage, supply and acquisition catch up with the clock in steps that
// end at every event that changes what is counted (a sweep's end, a preset reached, a trigger, the battery
// running out, each second of a high-voltage ramp).
#include "platform/devlink/SimAnalyser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

namespace devlink::sim {
namespace {

constexpr int64_t kTicksPerSecond = 10000; // the analyser counts time in 100 µs
constexpr double kBatteryMah = 3400;
constexpr double kChargeMa = 450;
// Stands for an event that does not come. It has to be tested before the current tick is added to
// it, since the sum would overflow int64_t.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Sampling the amplitude spectrum costs a pass over all its channels, so short stretches are gathered first.
constexpr double kFlushLiveSeconds = 0.05;

// Adds in 64 bits and stops at the largest 32-bit value, so a full channel stays full instead of
// wrapping to a small count: 0xFFFFFFFE plus 5 gives 0xFFFFFFFF.
void AddSaturating(uint32_t& count, uint64_t add) {
    count = uint32_t(std::min<uint64_t>(uint64_t(count) + add, 0xFFFFFFFFull));
}

int64_t CeilTicks(double seconds) {
    if (!(seconds < 1e12))
        return kNever;
    return std::max<int64_t>(1, int64_t(std::ceil(seconds * kTicksPerSecond)));
}

} // namespace

// Time only moves forward here; a tick at or before the current one changes nothing. The rates are
// taken as constant within a step, so each pass ends at the nearest event, lets supply and
// acquisition catch up, and then acts on what has come due.
void SimAnalyser::AdvanceTo(int64_t ticks) {
    if (ticks <= lastTicks_)
        return;
    // Settles what is already due at the present tick, such as a preset that is reached, before
    // more time is counted.
    HandleEvents();
    SkipWholeSweeps(ticks);
    while (lastTicks_ < ticks) {
        const int64_t end = NextEventTicks(ticks);
        StepEnvironment(lastTicks_, end);
        StepAcquisition(lastTicks_, end);
        // Moves only after both steps, because drift, warm-up and gain are read from lastTicks_
        // while the step is computed. HandleEvents then needs it to be the end of the step.
        lastTicks_ = end;
        HandleEvents();
    }
}

// Collects the candidates and returns the earliest, never beyond the limit. It is not a pure
// query: the preset and stabilisation estimates go through CurrentModel, which may rebuild the
// spectrum and flush pending live time.
int64_t SimAnalyser::NextEventTicks(int64_t limit) {
    int64_t end = limit;
    if (HvRamping())
        end = std::min(end, lastTicks_ + kTicksPerSecond);
    if (!profile_.mainsPowered && !PowerFailed()) {
        const double net = NetPercentPerHour();
        if (net < 0) {
            // With 5 % left and a net of -10 % per hour this is half an hour, 1800 s or 18,000,000
            // ticks. A battery that gains or holds its charge sets no event.
            const int64_t toEmpty = CeilTicks(battery_ / -net * 3600);
            if (toEmpty != kNever)
                end = std::min(end, lastTicks_ + toEmpty);
        }
    }
    if (acq_.phase == Phase::WaitingTrigger && acq_.triggerAtTicks >= 0)
        end = std::min(end, acq_.triggerAtTicks);
    if (acq_.phase != Phase::Idle && acq_.stopAtTicks >= 0)
        end = std::min(end, acq_.stopAtTicks);
    if (acq_.phase == Phase::Running) {
        if (McsMode())
            end = std::min(end, lastTicks_ + std::max<int64_t>(1, SweepTicks() - acq_.elapsedTicks));
        else
            end = std::min(end, PresetEndTicks());
        if (const int64_t step = StabilisationStepTicks(); step != kNever)
            end = std::min(end, lastTicks_ + step);
    }
    // An event at or before the present still yields a step of one tick, so the loop cannot stand
    // still. std::clamp needs the lower bound not to exceed the upper, which holds because the
    // caller asks only while lastTicks_ is below the limit.
    return std::clamp(end, lastTicks_ + 1, limit);
}

void SimAnalyser::StepEnvironment(int64_t from, int64_t to) {
    const double seconds = double(to - from) / kTicksPerSecond;
    // Latches the failure before the target is used, so the voltage drops to zero at once below.
    // HighVoltageTarget stays at zero for as long as the latch is set, even if the battery charges
    // again.
    if (PowerFailed())
        powerCut_ = true;
    const double target = HighVoltageTarget();
    if (target == 0 && (powerCut_ || inhibitTripped_))
        hvMeasured_ = 0; // the supply is cut, not ramped down
    else if (hvMeasured_ < target)
        hvMeasured_ = std::min(target, hvMeasured_ + profile_.hvRampVoltsPerSecond * seconds);
    else
        hvMeasured_ = std::max(target, hvMeasured_ - 3 * profile_.hvRampVoltsPerSecond * seconds);
    if (!profile_.mainsPowered) {
        // Runs after the high voltage is updated, since the current drawn depends on hvMeasured_.
        // The clamp lets an empty battery land on exactly 0, the value PowerFailed looks for.
        battery_ = std::clamp(battery_ + NetPercentPerHour() * seconds / 3600, 0.0, 100.0);
    }
}

// Extension-port parts, and the feature codes of the pulsers, counters and triggers on them.
namespace {
constexpr size_t kPartB = 1, kPartC = 2, kPartD = 3, kPartE = 4, kPartF = 5;
} // namespace

// Gives pulses per second for pulser 1 to 3, or 0 when it is off or n is out of range. The
// numbering crosses over: pulser 1 reads part D and the lExtPulser2 fields, pulser 2 reads part B
// and the lExtPulser1 fields.
double SimAnalyser::PulserRate(int n) const {
    const auto* f = zefEx_.byExtPortFeature;
    const bool running = acq_.phase == Phase::Running;
    uint8_t code = 0, common = 0, separate = 0;
    uint32_t period = 0, width = 0;
    double unitSeconds = 10e-9;
    switch (n) {
    case 1:
        code = f[kPartD], common = 1, separate = 2;
        period = uint32_t(zefEx_.lExtPulser2Period), width = uint32_t(zefEx_.lExtPulser2Width);
        break;
    case 2:
        code = f[kPartB], common = 1, separate = 2;
        period = uint32_t(zefEx_.lExtPulser1Period), width = uint32_t(zefEx_.lExtPulser1Width);
        // The coarser unit divides the rate by a thousand: a period of 1000 is 10 µs or 100,000
        // pulses per second at 10 ns, but 10 ms or 100 pulses per second at 10 µs.
        if (profile_.edition != Edition::Fesk)
            unitSeconds = 10e-6;
        break;
    case 3:
        code = f[kPartF], common = 6, separate = 7;
        period = uint32_t(zefEx2_.lExtPulser3Period), width = uint32_t(zefEx2_.lExtPulser3Width);
        break;
    default:
        return 0;
    }
    // A common-start pulser runs with the measurement, a separate-start one from the moment it is set.
    const bool on = code == separate || (code == common && running);
    // The zero test also protects the division below.
    if (!on || period == 0 || width >= period)
        return 0;
    return 1.0 / (double(period) * unitSeconds);
}

std::array<double, 3> SimAnalyser::ExtCounterRates() const {
    const auto* f = zefEx_.byExtPortFeature;
    const std::array<bool, 3> counting = {f[kPartE] == 1 || f[kPartD] == 4, f[kPartC] == 1 || f[kPartB] == 5,
                                          f[kPartF] == 9};
    // The bench plug: pulser n's output reaches counter n when the pulser's part is set to a pulser.
    const std::array<bool, 3> pulserSet = {f[kPartD] == 1 || f[kPartD] == 2, f[kPartB] == 1 || f[kPartB] == 2,
                                           f[kPartF] == 6 || f[kPartF] == 7};
    std::array<double, 3> rates{};
    for (size_t i = 0; i < 3; ++i) {
        if (!counting[i])
            continue;
        // A counter with its pulser plugged in hears nothing else: while a common-start pulser
        // waits for the measurement the rate is 0, not the outside rate.
        rates[i] = pulserSet[i] ? PulserRate(int(i) + 1) : profile_.extOutsideRates[i];
    }
    return rates;
}

void SimAnalyser::StepAcquisition(int64_t from, int64_t to) {
    if (acq_.phase != Phase::Running)
        return;
    const int64_t dt = to - from;
    const double seconds = double(dt) / kTicksPerSecond;
    // The reference points into model_, which a later CurrentModel call may replace. Nothing that
    // runs between here and the last use of m should call it again.
    const SpectrumModel& m = CurrentModel();
    // The cap of 0.99 leaves some live time in every step, so a live-time preset can still be
    // reached. With a dead share of 0.2, ten seconds give 8 s live, 2000 ms dead and 700 ms fast
    // dead time.
    const double dead = std::clamp(m.deadTimeFraction, 0.0, 0.99);
    const double gate = GateRejectedShare();
    const double live = seconds * (1 - dead);
    acq_.deadMs += seconds * dead * 1000;
    acq_.fastDeadMs += seconds * dead * 350;
    acq_.liveSeconds += live;
    // With the amplitude spectrum recorded the pulse detector counts along with it (FlushPending).
    if (!RecordsAmplitude())
        acq_.inputPulses += pdRng_.Poisson(m.inputRate * seconds);
    if (state_.nPileUpRejection == 1)
        acq_.pileUps += m.inputRate * m.pileUpFraction * seconds;
    acq_.overflows += m.overflowRate * seconds;
    acq_.discardedCycles += discardRate_ * seconds;
    const auto rates = ExtCounterRates();
    for (size_t i = 0; i < 3; ++i)
        acq_.extCounters[i] += rates[i] * seconds;
    if (RecordsAmplitude()) {
        acq_.pendingLive += live;
        // The count presets work on these expected sums, not on the randomly drawn counts, so
        // PresetEndTicks can work out the end in advance and PresetReached agrees with it. A rate
        // of 1000 per second with 20 % dead time and no gate adds 800 each second.
        acq_.expectedIntegral += TotalRate(m) * live * (1 - gate);
        acq_.expectedArea += RoiRate(m, state_.nPresetRoiBegin, state_.nPresetRoiEnd) * live * (1 - gate);
    }
    if (McsMode()) {
        double accepted = 0, rejected = 0;
        switch (state_.nMcsInputType) {
        case mcsinput::ExternalTtl:
            accepted = profile_.externalTtlRate;
            break;
        case mcsinput::InputRate:
            accepted = m.inputRate;
            break;
        default:
            // Only pulses that passed through the window lose the dead time and the gated share;
            // the other two input types are counted at their full rate. Rejected pulses get a row
            // of their own only when the gate sorts them.
            accepted = m.windowRate * (1 - dead) * (1 - gate);
            rejected = SortsRejected() ? m.windowRate * (1 - dead) * gate : 0;
            break;
        }
        const int64_t perChannel = TicksPerChannel();
        const int channels = McsChannels();
        int64_t t = acq_.elapsedTicks;
        const int64_t tEnd = t + dt;
        // Spreads the step over the channels it touches. With 100 ticks per channel, 250 elapsed
        // and a step of 100, channel 2 gets 50 ticks and channel 3 the other 50. The test of
        // perChannel comes before the division that would fail on zero.
        while (t < tEnd && perChannel > 0) {
            const int64_t channel = t / perChannel;
            if (channel >= channels)
                break;
            const int64_t channelEnd = (channel + 1) * perChannel;
            const int64_t part = std::min(channelEnd, tEnd) - t;
            const double partSeconds = double(part) / kTicksPerSecond;
            // The source's own swing or drift; an external TTL input does not see it.
            double factor = 1;
            if (!profile_.modulation.Steady() && state_.nMcsInputType != mcsinput::ExternalTtl) {
                // Measured from the start of the run and not of the sweep, so the modulation
                // carries on smoothly from one sweep to the next.
                const double since =
                    double(from - acq_.runStartTicks + (t - acq_.elapsedTicks)) / kTicksPerSecond;
                factor = profile_.modulation.MeanFactor(since, since + partSeconds);
            }
            AddSaturating(mcs_[0][size_t(channel)], rng_.Poisson(accepted * factor * partSeconds));
            if (rejected > 0)
                AddSaturating(mcs_[1][size_t(channel)], rng_.Poisson(rejected * factor * partSeconds));
            t += part;
            // Only a completed channel is reported; one that the step leaves half filled keeps the
            // previous channel's figure in place.
            if (t == channelEnd)
                acq_.lastChannelCounts = int32_t(std::min<uint32_t>(mcs_[0][size_t(channel)], 0x7FFFFFFF));
        }
    }
    FeedStabilisation(m, live, seconds);
    // Moved on only now, because the channel loop takes the old value as the start of the step.
    acq_.elapsedTicks += dt;
    if (!McsMode() && RecordsAmplitude())
        NoteMcaSecondCounts(TotalRate(m) * (1 - dead) * (1 - gate));
}

// Acts on whatever is due at lastTicks_. A power failure comes first and ends even a measurement
// that is still waiting for its trigger. A trigger that is due starts the run and falls through,
// so the checks on a running measurement apply to it in the same call.
void SimAnalyser::HandleEvents() {
    if (acq_.phase != Phase::Idle && PowerFailed()) {
        Finish(true);
        return;
    }
    if (acq_.phase == Phase::WaitingTrigger && acq_.triggerAtTicks >= 0 && acq_.triggerAtTicks <= lastTicks_)
        BeginCounting(lastTicks_);
    if (acq_.phase != Phase::Running)
        return;
    if (McsMode()) {
        if (acq_.elapsedTicks >= SweepTicks())
            EndSweep();
    } else if (PresetReached()) {
        Finish(false);
    }
    // A sweep that ends at the moment of the stop is whole; the stop breaks off the next one.
    if (acq_.phase != Phase::Idle && acq_.stopAtTicks >= 0 && lastTicks_ >= acq_.stopAtTicks)
        Stop();
}

// A repeat series left alone for many sweeps: only the last sweeps matter (each one overwrites the cycle
// memory), so whole sweeps before them are passed over without counting them channel by channel.
void SimAnalyser::SkipWholeSweeps(int64_t now) {
    if (acq_.phase != Phase::Running || !McsMode() || acq_.repeatMode == 0)
        return;
    if (acq_.stopAtTicks >= 0)
        now = std::min(now, acq_.stopAtTicks); // the sweep the stop breaks off is counted
    const int64_t length = SweepTicks();
    if (length <= 0)
        return;
    const int64_t sweepEnd = lastTicks_ + (length - acq_.elapsedTicks);
    // Two whole sweeps are left to be counted normally. With 1000 ticks per sweep, 400 elapsed at
    // tick 10,000 and a target of 20,000, the sweep ends at 10,600. Nine more would fit, so 7 are
    // skipped and counting resumes at 17,600.
    int64_t skip = (now - sweepEnd) / length - 2;
    // The last sweep of a limited series must be counted, as its contents remain in memory. In
    // sweep 2 of 5 at most 2 are skipped: the running one ends, sweep 3 begins, and the jump
    // renumbers it as 5.
    if (state_.nSweeps != 0)
        skip = std::min<int64_t>(skip, int64_t(state_.nSweeps) - acq_.sweep - 1);
    if (skip < 1)
        return;
    // Finish the running sweep, then jump over the whole ones.
    AdvanceTo(sweepEnd);
    // The nested advance does not skip again, because its target is the end of the running sweep.
    // It can end the run, though, for instance when the battery runs out on the way.
    if (acq_.phase != Phase::Running)
        return;
    const int64_t jump = skip * length;
    StepEnvironment(lastTicks_, lastTicks_ + jump);
    // Mode 4 gathers one amplitude spectrum over the series, so the live time of the skipped
    // sweeps still has to be turned into counts. Mode 1 clears that spectrum at each sweep and
    // needs nothing from them.
    if (acq_.repeatMode == 4 && RecordsAmplitude()) {
        const SpectrumModel& m = CurrentModel();
        acq_.pendingLive += double(jump) / kTicksPerSecond * (1 - std::clamp(m.deadTimeFraction, 0.0, 0.99));
    }
    lastTicks_ += jump;
    // The sweep that had just begun, with no time elapsed, is moved to the end of the jump. Its
    // start must move too, since EndSweep derives the start stamp from it.
    acq_.sweepStartTicks = lastTicks_;
    acq_.sweep += int(skip);
}

double SimAnalyser::HighVoltageTarget() const {
    if (!profile_.HasHighVoltage() || PowerFailed() || powerCut_ || inhibitTripped_)
        return 0;
    double volts = std::clamp<double>(state_.nHighVoltage, 0, profile_.supplyMaxVolts);
    if (supplyStall_)
        volts = std::min<double>(volts, *supplyStall_);
    return volts;
}

bool SimAnalyser::HvRamping() const {
    return std::abs(hvMeasured_ - HighVoltageTarget()) > 1e-6;
}

bool SimAnalyser::PowerFailed() const {
    return powerFailInjected_ || (!profile_.mainsPowered && battery_ <= 0);
}

bool SimAnalyser::Charging() const {
    return linkOpen_ && usbLink_ && chargerOn_ && !profile_.mainsPowered && battery_ < 100;
}

int SimAnalyser::SuppliesOn() const {
    // Counts the set bits 4 to 7, one for each supply: 0x30 gives 2.
    return std::popcount(uint32_t(power_.lPreampPower) & 0xF0u);
}

double SimAnalyser::BatteryDrawMa() const {
    if (profile_.mainsPowered)
        return 0;
    // With high voltage present, two supplies on and a measurement running this is 280 + 90 + 50 +
    // 20 = 440 mA, give or take the 3 mA of drift. The measured voltage counts, so a supply that
    // is ramping down still draws its share.
    return 280 + (hvMeasured_ > 0 ? 90 : 0) + 25 * SuppliesOn() + (acq_.phase == Phase::Running ? 20 : 0) +
           Drift(7, 3);
}

double SimAnalyser::ChargeMa() const {
    return Charging() ? kChargeMa : 0;
}

double SimAnalyser::DrainPercentPerHour() const {
    return BatteryDrawMa() / kBatteryMah * 100;
}

// The charge follows the net current: it rises only while the charger gives more than the analyser draws.
double SimAnalyser::NetPercentPerHour() const {
    // At 440 mA drawn and 450 mA charging, the net 10 mA adds about 0.29 % per hour; without the
    // charger the same load takes about 12.9 %.
    return (ChargeMa() - BatteryDrawMa()) / kBatteryMah * 100;
}

double SimAnalyser::Warmed(double seconds) const {
    const double on = double(lastTicks_ - poweredOnTicks_) / kTicksPerSecond;
    // Climbs from 0 towards 1 with the given time constant, reaching about 0.63 after that time.
    // Times before power-on count as 0.
    return 1 - std::exp(-std::max(0.0, on) / seconds);
}

// Warm analysers still drift a little with the room and their load, over a few minutes.
double SimAnalyser::InternalTemperature() const {
    return 24.0 + 9.0 * Warmed(1500) + Drift(300, 0.15);
}
double SimAnalyser::DetectorTemperature() const {
    // The last term comes from the gain drift model and uses the same origin as GainCorrection, so
    // the temperature shown and the gain shift belong together. Warm-up counts from power-on
    // instead.
    return 21.5 + 1.5 * Warmed(3600) + Drift(420, 0.1) +
           profile_.gainDrift.TemperatureOffset(profile_.detector,
                                                double(lastTicks_ - driftOriginTicks_) / kTicksPerSecond);
}
double SimAnalyser::PowerModuleTemperature() const {
    return 26.0 + 8.0 * Warmed(1200) + Drift(240, 0.15);
}
// A sine of the simulated time and not a random draw, so repeated readings at the same tick agree.
double SimAnalyser::Drift(double periodSeconds, double amplitude) const {
    constexpr double kTwoPi = 6.283185307179586;
    return amplitude * std::sin(kTwoPi * double(lastTicks_) / kTicksPerSecond / periodSeconds);
}

// Only multichannel scaling of the external TTL input leaves no amplitude spectrum. This choice
// decides where pulses are counted, whether live time is gathered and which memory Counts adds up.
bool SimAnalyser::RecordsAmplitude() const {
    return !McsMode() || state_.nMcsInputType != mcsinput::ExternalTtl;
}

int SimAnalyser::AdcChannels() const {
    return std::clamp<int>(state_.nAdcChannels, 1, kMaxChannels);
}
int SimAnalyser::McsChannels() const {
    return std::clamp<int>(state_.nMcsChannels, 0, kMaxChannels);
}

int64_t SimAnalyser::TicksPerChannel() const {
    // The first form is already in ticks; the second is in units of 10 ms, so a value of 5 becomes
    // 500 ticks.
    return profile_.IsZef() ? int64_t(zef_.lTimePerChannel) : int64_t(state_.nTimePerChannel) * 100;
}

double SimAnalyser::GateRejectedShare() const {
    if (!profile_.Has(feature::GatingInput) || zef_.byGatingMode == 0)
        return 0;
    // The gate input is high for `gateDuty` of the time; the polarity says which level rejects.
    return zef_.byGatingPolarity == 1 ? profile_.gateDuty : 1 - profile_.gateDuty;
}

bool SimAnalyser::SortsRejected() const {
    return profile_.Has(feature::GatingInput) && zef_.byGatingMode == 2;
}

double SimAnalyser::ShapingTimeMicroseconds() const {
    const int low = system_.byShapingTimeLow;
    // The high value is a byte that may have wrapped past 255. One that is not above the low value
    // gets 256 back: low 10 and high 0 mean 1.0 and 25.6 µs.
    int high = system_.byShapingTimeHigh;
    if (high <= low)
        high += 256;
    return (state_.nShapingTimeSelect == 1 ? low : high) / 10.0;
}

double SimAnalyser::EffectiveVolts() const {
    if (profile_.HasHighVoltage())
        return hvMeasured_;
    return PowerFailed() ? 0 : profile_.operatingVoltage; // an outside supply
}

// In modes 0 and 6 the polarity setting has to match the detector's signals; modes 3 and 4 each
// accept one fixed polarity, and other modes pass nothing. UpdateModel answers false with a
// spectrum of zero rates.
bool SimAnalyser::SignalReachesAdc() const {
    const bool negativeInput = state_.nInputPolarity != 0;
    switch (state_.nAdcInputMode) {
    case 0:
    case 6:
        return negativeInput != profile_.positiveSignals;
    case 3:
        return profile_.positiveSignals;
    case 4:
        return !profile_.positiveSignals;
    default:
        return false;
    }
}

AnalogSetup SimAnalyser::CurrentSetup() const {
    AnalogSetup s;
    s.detector = profile_.detector;
    s.sources = sources_;
    s.adcChannels = AdcChannels();
    const bool direct = state_.nAdcInputMode != 0;
    s.coarseGain = direct ? 2 : state_.nCoarseGain;
    s.fineGain = direct ? 1.0 : state_.nFineGain / 10000.0;
    s.highVoltage = EffectiveVolts();
    s.operatingVoltage = profile_.operatingVoltage;
    s.lowerLevel = state_.nAdcLowerLevel;
    s.upperLevel = state_.nAdcUpperLevel;
    // Both forms become a position in channels, one from thousandths of full scale and the other
    // from hundredths. With 4096 channels, 20 in the first and 2 in the second both give 81.92.
    s.threshold = profile_.IsZef() ? zef_.nThreshold / 1000.0 * s.adcChannels
                                   : state_.nThreshold / 100.0 * s.adcChannels;
    s.shapingTimeUs = ShapingTimeMicroseconds();
    s.pzcValue = state_.nPzcValue;
    s.pzcOptimum = profile_.pzcOptimum;
    s.pileUpRejection = state_.nPileUpRejection == 1;
    s.gainCorrection = GainCorrection();
    s.adcZeroOffset = AdcZeroOffsetForSerial(profile_.serialNumber);
    s.adcNonLinearity = kSimulatedAdcNonLinearity;
    return s;
}

// Rebuilds the spectrum when settings, voltage or gain have moved far enough, and merely stretches
// it for smaller gain changes. modelGain_ is the gain it was computed for, shownGain_ the gain it
// currently displays. The stretch always starts from baseModel_, so errors of repeated scaling do
// not add up.
const SpectrumModel& SimAnalyser::CurrentModel() {
    const double gain = GainCorrection();
    if (!model_ || modelDirty_ || std::abs(EffectiveVolts() - modelVolts_) > 1.0 ||
        std::abs(gain / modelGain_ - 1) > kModelRebuild) {
        FlushPending(true); // the pending live time was counted under the old model
        UpdateModel();
    } else if (std::abs(gain / shownGain_ - 1) > kGainTolerance) {
        // A drifting or corrected gain only stretches the spectrum: cheaper than computing it again.
        model_ = ScaledModel(*baseModel_, gain / modelGain_, state_.nAdcLowerLevel, state_.nAdcUpperLevel);
        shownGain_ = gain;
    }
    return *model_;
}

void SimAnalyser::UpdateModel() {
    const AnalogSetup setup = CurrentSetup();
    if (SignalReachesAdc()) {
        model_ = ComputeModel(setup);
        if (profile_.IsZef())
            ApplyZefSignal(*model_, CurrentZefSignal());
    } else {
        model_ = SpectrumModel{};
        model_->rate.assign(size_t(setup.adcChannels), 0.0);
    }
    // Older firmware gets a limit too high to matter. Otherwise a core clock value of 80 allows
    // 240,000 pulses per second, or 120,000 with bySamplingRate set. An input of 260,000 against
    // the first limit gives 20,000 × 0.05 = 1000 discarded cycles per second.
    double capacity = 1e12;
    if (profile_.FirmwareAtLeast(0x1304))
        capacity = 3000.0 * zef_.nCoreClock / (system_.bySamplingRate ? 2 : 1);
    discardRate_ = std::max(0.0, model_->inputRate - capacity) * 0.05;
    modelVolts_ = setup.highVoltage;
    modelGain_ = setup.gainCorrection;
    shownGain_ = modelGain_;
    baseModel_ = model_;
    modelDirty_ = false;
}

// Turns the gathered live time into random counts in the amplitude memory. Callers that read or
// copy that memory must force it first, or up to kFlushLiveSeconds of counts would be missing.
void SimAnalyser::FlushPending(bool force) {
    if (acq_.pendingLive <= 0)
        return;
    if (!force && acq_.pendingLive < kFlushLiveSeconds)
        return;
    if (!model_)
        UpdateModel(); // live time carried over from a stored run
    const double live = acq_.pendingLive;
    acq_.pendingLive = 0;
    const double gate = GateRejectedShare();
    const uint64_t accepted = AccumulateCounts(*model_, live * (1 - gate), rng_, amplitude_[0]);
    // The pulse detector sees every pulse the spectrum took and those lost to the dead time, the window and
    // the gate, so its count never falls below the spectrum's.
    const double alive = 1 - std::clamp(model_->deadTimeFraction, 0.0, 0.99);
    // Dividing by the live share recovers real time. For 1000 pulses per second in, 8 s live and
    // 20 % dead time, 10,000 pulses arrived; if the spectrum takes 600 per second ungated, that is
    // 4800, and about 5200 are drawn as lost.
    const double lost = model_->inputRate * live / alive - TotalRate(*model_) * live * (1 - gate);
    acq_.inputPulses += double(accepted) + pdRng_.Poisson(std::max(0.0, lost));
    if (SortsRejected())
        AccumulateCounts(*model_, live * gate, rng_, amplitude_[1]);
}

double SimAnalyser::TotalRate(const SpectrumModel& model) const {
    return std::accumulate(model.rate.begin(), model.rate.end(), 0.0);
}

double SimAnalyser::RoiRate(const SpectrumModel& model, int first, int last) const {
    // Both ends of the region are included and clipped to the spectrum; a region that ends before
    // it begins gives 0.
    const int end = std::min<int>(last, int(model.rate.size()) - 1);
    double sum = 0;
    for (int c = std::max(first, 0); c <= end; ++c)
        sum += model.rate[size_t(c)];
    return sum;
}

// Predicts the tick at which PresetReached turns true, so the two switches must treat each mode
// alike. Mode 1 counts seconds, mode 5 milliseconds, mode 2 live seconds, mode 3 the whole
// spectrum and mode 4 the region. A value of zero or less means no preset.
int64_t SimAnalyser::PresetEndTicks() {
    const int64_t value = state_.lPresetValue;
    if (value <= 0)
        return kNever;
    const SpectrumModel& m = CurrentModel();
    const double alive = 1 - std::clamp(m.deadTimeFraction, 0.0, 0.99);
    const double accepted = alive * (1 - GateRejectedShare());
    int64_t ticks = kNever;
    switch (state_.nPresetMode) {
    case 1:
        ticks = std::max<int64_t>(1, value * kTicksPerSecond - acq_.elapsedTicks);
        break;
    case 5:
        ticks = std::max<int64_t>(1, value * 10 - acq_.elapsedTicks);
        break;
    case 2:
        // Live time still missing is stretched to real time: 60 s missing at a live share of 0.8
        // takes 75 s.
        ticks = CeilTicks((double(value) - acq_.liveSeconds) / alive);
        break;
    case 3: {
        const double rate = TotalRate(m) * accepted;
        if (rate > 0)
            ticks = CeilTicks((double(value) - acq_.expectedIntegral) / rate);
        break;
    }
    case 4: {
        const double rate = RoiRate(m, state_.nPresetRoiBegin, state_.nPresetRoiEnd) * accepted;
        // Without any rate the count cannot grow, so the preset sets no end and the division by
        // zero is avoided.
        if (rate > 0)
            ticks = CeilTicks((double(value) - acq_.expectedArea) / rate);
        break;
    }
    default:
        break;
    }
    return ticks == kNever ? kNever : lastTicks_ + ticks;
}

bool SimAnalyser::PresetReached() const {
    const double value = state_.lPresetValue;
    if (value <= 0)
        return false;
    // Sums of many floating-point steps can fall a hair short of the preset, which would cost
    // further one-tick steps. Modes 1 and 5 compare whole ticks and need no tolerance.
    const double tolerance = 1e-9 * value;
    switch (state_.nPresetMode) {
    case 1:
        return acq_.elapsedTicks >= int64_t(value) * kTicksPerSecond;
    case 5:
        return acq_.elapsedTicks >= int64_t(value) * 10;
    case 2:
        return acq_.liveSeconds >= value - tolerance;
    case 3:
        return acq_.expectedIntegral >= value - tolerance;
    case 4:
        return acq_.expectedArea >= value - tolerance;
    default:
        return false;
    }
}

int32_t SimAnalyser::StartAcquisition(int16_t code, int32_t stamp) {
    const int low = uint16_t(code) & ~startcode::TriggerMask;
    const int repeat = low == startcode::Single        ? 0
                       : low == startcode::RepeatMode1 ? 1
                       : low == startcode::RepeatMode4 ? 4
                                                       : -1;
    // Checked before anything is touched, so a rejected start leaves a running measurement and its
    // memory as they were. Repeat series exist only in multichannel scaling.
    if (repeat < 0 || (repeat != 0 && !McsMode()))
        return reply::BadArgument;
    // The old run is finished first, while its counts still exist. ClearTime resets the start
    // stamp of an idle analyser, so the new stamp must be set after it.
    Stop();
    ClearMemory();
    ClearTime();
    cycle_ = {};
    acq_.repeatMode = repeat;
    acq_.startStamp = stamp;
    acq_.sweep = 0;
    acq_.powerFailStop = false;
    acq_.stopAtTicks = profile_.stopAfterMs >= 0 ? lastTicks_ + profile_.stopAfterMs * 10 : -1;
    sweepRecords_.clear();
    if (PowerFailed()) {
        acq_.powerFailStop = true;
        return reply::Done;
    }
    if (hardwareFailure_)
        return reply::Done; // the state reports the failure; nothing is counted
    if (uint16_t(code) & startcode::TriggerMask) {
        acq_.phase = Phase::WaitingTrigger;
        acq_.triggerAtTicks = profile_.autoTriggerMs >= 0 ? lastTicks_ + profile_.autoTriggerMs * 10 : -1;
        // The bench plug wires pulser 1 to trigger 1 (part E) and pulser 2 to trigger 2 (part C): a plugged
        // trigger input hears only its pulser, whose next pulse starts the measurement.
        const auto* f = zefEx_.byExtPortFeature;
        const bool pluggedE =
            (uint16_t(code) & startcode::TriggerE) && f[kPartE] == 2 && (f[kPartD] == 1 || f[kPartD] == 2);
        const bool pluggedC =
            (uint16_t(code) & startcode::TriggerC) && f[kPartC] == 2 && (f[kPartB] == 1 || f[kPartB] == 2);
        if (pluggedE || pluggedC) {
            const double rate = std::max(pluggedE ? PulserRate(1) : 0.0, pluggedC ? PulserRate(2) : 0.0);
            // A common-start pulser gives no rate while the measurement waits, so it cannot
            // trigger its own start and the wait stays open. A pulser at 100 per second fires
            // after 100 ticks; if both inputs are plugged, the faster one decides.
            acq_.triggerAtTicks = rate > 0 ? lastTicks_ + CeilTicks(1 / rate) : -1;
        }
    } else {
        BeginCounting(lastTicks_);
    }
    return reply::Done;
}

void SimAnalyser::FireTrigger() {
    // Catches up first, so a trigger that fell due earlier takes effect at its own time and a
    // manual one starts the run now. Outside the waiting phase the call starts nothing.
    AdvanceTo(NowTicks());
    if (acq_.phase == Phase::WaitingTrigger)
        BeginCounting(lastTicks_);
}

void SimAnalyser::BeginCounting(int64_t ticks) {
    acq_.phase = Phase::Running;
    acq_.runStartTicks = ticks;
    acq_.triggerAtTicks = -1;
    // Nothing needs clearing, as StartAcquisition has just done it. The call raises the sweep
    // number from 0 to 1.
    StartSweep(ticks, false);
}

void SimAnalyser::StartSweep(int64_t ticks, bool clear) {
    if (clear) {
        for (auto& row : mcs_)
            std::fill(row.begin(), row.end(), 0u);
        if (acq_.repeatMode == 1) {
            for (auto& row : amplitude_)
                std::fill(row.begin(), row.end(), 0u);
            acq_.expectedIntegral = acq_.expectedArea = 0;
        }
    }
    acq_.sweepStartTicks = ticks;
    acq_.elapsedTicks = 0;
    // These times belong to a single sweep. Pile-ups, external counters and discarded cycles are
    // left alone and run on over the whole series.
    acq_.deadMs = acq_.fastDeadMs = acq_.liveSeconds = 0;
    // The pulse detector counts over the span of the counts: mode 4 gathers the amplitude spectrum over the
    // whole series.
    if (clear && (acq_.repeatMode == 1 || !RecordsAmplitude()))
        acq_.inputPulses = 0;
    // The overflows are reported against the running sweep's time, so they are the sweep's own.
    acq_.overflows = 0;
    acq_.lastChannelCounts = 0;
    ++acq_.sweep;
}

// A single sweep just finishes. In a series the live memory is copied to the cycle memory and its
// figures recorded before StartSweep clears it, so the flush, the copies and the record must keep
// this order.
void SimAnalyser::EndSweep() {
    FlushPending(true);
    if (acq_.repeatMode == 0) {
        Finish(false);
        return;
    }
    cycleMcs_ = mcs_;
    if (acq_.repeatMode == 1)
        cycleAmplitude_ = amplitude_;
    cycle_.ready = true;
    cycle_.realSeconds = int32_t(acq_.elapsedTicks / kTicksPerSecond);
    cycle_.deadMs = int32_t(std::lround(acq_.deadMs));
    // Whole seconds since the run began, rounded down: with a stamp of 1000 and sweeps of 1.5 s,
    // the second sweep gets 1001 and the third 1003.
    cycle_.startStamp =
        acq_.startStamp + int32_t((acq_.sweepStartTicks - acq_.runStartTicks) / kTicksPerSecond);
    cycle_.counts = Counts();
    cycle_.inputPulses = int64_t(acq_.inputPulses);
    cycle_.liveMs = int32_t(std::lround(acq_.liveSeconds * 1000));
    RecordSweep();
    KeepFinishedValues();
    // A setting of 0 lets the series run until something else ends it.
    if (state_.nSweeps != 0 && acq_.sweep >= int(state_.nSweeps)) {
        Finish(false); // the last sweep stays in the live memory as well
        return;
    }
    StartSweep(lastTicks_, true);
}

void SimAnalyser::RecordSweep() {
    SweepRecord record;
    record.sweep = acq_.sweep;
    record.endMs = lastTicks_ / 10;
    record.figures = cycle_;
    const auto mcs = size_t(McsChannels()), adc = size_t(AdcChannels());
    // In mode 4 the record holds the spectrum gathered from the start of the series up to this
    // sweep, not the sweep's own share.
    const auto& amplitude = acq_.repeatMode == 1 ? cycleAmplitude_ : amplitude_;
    for (size_t side = 0; side < 2; ++side) {
        record.mcs[side].assign(cycleMcs_[side].begin(), cycleMcs_[side].begin() + ptrdiff_t(mcs));
        record.amplitude[side].assign(amplitude[side].begin(), amplitude[side].begin() + ptrdiff_t(adc));
    }
    TraceEvent(QStringLiteral("sweep-end %1").arg(record.sweep), record.endMs);
    sweepRecords_.push_back(std::move(record));
    if (sweepRecords_.size() > kSweepRecords)
        sweepRecords_.pop_front();
}

int64_t SimAnalyser::MsToSweepEnd() {
    AdvanceTo(NowTicks());
    if (acq_.phase != Phase::Running || !McsMode())
        return -1;
    // Rounded up to whole milliseconds, so a caller that waits this long does not wake before the
    // end: 25 ticks give 3 ms. Without a running sweep the answer is -1.
    return (std::max<int64_t>(0, SweepTicks() - acq_.elapsedTicks) + 9) / 10;
}

void SimAnalyser::Finish(bool powerFail) {
    FlushPending(true);
    // Must be tested before the phase becomes idle. A broken-off series does not come through
    // here, so its figures remain those of the last whole sweep.
    if (acq_.phase == Phase::Running && acq_.repeatMode == 0) {
        cycle_.realSeconds = int32_t(acq_.elapsedTicks / kTicksPerSecond);
        cycle_.deadMs = int32_t(std::lround(acq_.deadMs));
        cycle_.startStamp = acq_.startStamp;
        cycle_.counts = Counts();
        cycle_.inputPulses = int64_t(acq_.inputPulses);
        cycle_.liveMs = int32_t(std::lround(acq_.liveSeconds * 1000));
    }
    acq_.phase = Phase::Idle;
    acq_.triggerAtTicks = -1;
    acq_.powerFailStop = powerFail;
    KeepFinishedValues();
}

// Refreshes the live readings and freezes a copy of them. It runs at the end of every counted
// sweep of a series and again when a measurement finishes.
void SimAnalyser::KeepFinishedValues() {
    FillPower();
    power_.lBatteryCurrentKept = power_.lBatteryCurrent;
    power_.lHvCurrentKept = power_.lHvCurrent;
    power_.lPreampCurrentP12Kept = power_.lPreampCurrentP12;
    power_.lPreampCurrentN12Kept = power_.lPreampCurrentN12;
    power_.lPreampCurrentP24Kept = power_.lPreampCurrentP24;
    power_.lPreampCurrentN24Kept = power_.lPreampCurrentN24;
    power_.lBatteryVoltageKept = power_.lBatteryVoltage;
    power_.lHvMonitorKept = power_.lHvMonitor;
    power_.byPreampVoltageP12Kept = power_.byPreampVoltageP12;
    power_.byPreampVoltageN12Kept = power_.byPreampVoltageN12;
    power_.byPreampVoltageP24Kept = power_.byPreampVoltageP24;
    power_.byPreampVoltageN24Kept = power_.byPreampVoltageN24;
    power_.nPin3ReadingKept = power_.nPin3Reading;
    power_.lChargeCurrentKept = power_.lChargeCurrent;
    if (!profile_.IsZef())
        return;
    rs232KeptTicks_ = lastTicks_;
    FillZef();
    zef_.nMcaTemperatureKept = zef_.nMcaTemperature;
    zef_.nDetectorTemperatureKept = zef_.nDetectorTemperature;
    zefEx_.lPurCounterKept = int32_t(std::llround(acq_.pileUps));
    // Goes through uint32_t so that large counts keep their bit pattern: 3,000,000,000 is stored
    // as -1,294,967,296 and reads back correctly as unsigned.
    zefEx_.lExtCounter1Kept = int32_t(uint32_t(std::llround(acq_.extCounters[0])));
    zefEx_.lExtCounter2Kept = int32_t(uint32_t(std::llround(acq_.extCounters[1])));
    zefEx2_.lExtCounter3Kept = int32_t(uint32_t(std::llround(acq_.extCounters[2])));
}

// A measurement still waiting for its trigger has counted nothing, so it simply goes idle and the
// values kept from the previous run stay.
void SimAnalyser::Stop() {
    if (acq_.phase == Phase::Running)
        Finish(false);
    else if (acq_.phase == Phase::WaitingTrigger)
        acq_.phase = Phase::Idle;
}

void SimAnalyser::ClearMemory() {
    for (auto* rows : {&mcs_, &amplitude_, &cycleMcs_, &cycleAmplitude_})
        for (auto& row : *rows)
            std::fill(row.begin(), row.end(), 0u);
    // Gathered live time goes as well, or the next flush would put counts from before the clearing
    // into the empty memory.
    acq_.pendingLive = 0;
    acq_.expectedIntegral = acq_.expectedArea = 0;
    acq_.lastChannelCounts = 0;
    cycle_.ready = false;
}

void SimAnalyser::ClearTime() {
    acq_.elapsedTicks = 0;
    acq_.sweepStartTicks = lastTicks_;
    acq_.deadMs = acq_.fastDeadMs = acq_.liveSeconds = acq_.inputPulses = 0;
    acq_.pileUps = acq_.overflows = acq_.discardedCycles = 0;
    acq_.extCounters = {};
    // While a measurement runs or waits, its start stamp must survive a clearing of the times.
    if (acq_.phase == Phase::Idle) {
        acq_.startStamp = 0;
        acq_.powerFailStop = false;
    }
}

int64_t SimAnalyser::Counts() const {
    const auto& row = RecordsAmplitude() ? amplitude_[0] : mcs_[0];
    const int n = RecordsAmplitude() ? AdcChannels() : McsChannels();
    // The 64-bit start value makes the whole sum 64-bit, so full 32-bit channels cannot overflow
    // it. Live time not yet flushed is not included.
    return std::accumulate(row.begin(), row.begin() + n, int64_t(0));
}

int64_t SimAnalyser::CycleCounts() const {
    return cycle_.counts;
}

} // namespace devlink::sim

namespace devlink::sim {

// ---- Gain drift and stabilisation

double SimAnalyser::GainCorrection() const {
    const double on = double(lastTicks_ - driftOriginTicks_) / kTicksPerSecond;
    // The drift pulls the gain away and the stabiliser's factor works against it; the product is
    // what the spectrum is computed with.
    return profile_.gainDrift.GainFactor(profile_.detector, on) * stab_.Correction();
}

int64_t SimAnalyser::StabilisationStepTicks() {
    int64_t step = kNever;
    // The drifting gain is followed in steps of a few seconds.
    if (!profile_.gainDrift.Steady())
        step = 5 * kTicksPerSecond;
    if (stab_.Active()) {
        const SpectrumModel& m = CurrentModel();
        const double gate = GateRejectedShare();
        // The stabiliser watches either the sorted-out pulses or the accepted ones, so its
        // counting rate is that share of the live rate.
        const double share = stab_.OnRejected() && SortsRejected() ? gate : 1 - gate;
        const double alive = 1 - std::clamp(m.deadTimeFraction, 0.0, 0.99);
        // Ends the step where the stabilisation cycle is expected to end, so that a correction is
        // not applied late. The 5 s drift step still applies if it is shorter.
        step = std::min(step, CeilTicks(stab_.SecondsToCycleEnd(m.rate, alive * share)));
    }
    return step == kNever ? kNever : std::max<int64_t>(1, step);
}

void SimAnalyser::FeedStabilisation(const SpectrumModel& model, double liveSeconds, double realSeconds) {
    // A changed gain, high voltage or shaping time starts the search again.
    const std::array<int32_t, 6> key = {state_.nCoarseGain,       state_.nFineGain,
                                        state_.nHighVoltage,      state_.nShapingTimeSelect,
                                        system_.byShapingTimeLow, system_.byShapingTimeHigh};
    if (key != stabSetupKey_) {
        stabSetupKey_ = key;
        stab_.Restart();
    }
    // The settings are passed on at every step and before the Active test, so that a changed peak
    // or region takes effect without a new start.
    stab_.Set(uint16_t(state_.nStabCentroid), state_.nStabRoiBegin, state_.nStabRoiEnd);
    if (profile_.IsZef())
        stab_.SetCycle(system_.lStabArea, system_.nStabTime);
    else
        stab_.SetCycle(kKibCycleArea, kKibCycleSeconds);
    if (!stab_.Active() || !SignalReachesAdc())
        return;
    const double gate = GateRejectedShare();
    const double share = stab_.OnRejected() && SortsRejected() ? gate : 1 - gate;
    // The new correction reaches the rates once the gain has moved beyond kGainTolerance (CurrentModel).
    (void)stab_.Feed(model.rate, liveSeconds * share, realSeconds, rng_);
}

} // namespace devlink::sim
