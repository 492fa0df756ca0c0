// What the simulated analyser reports: its records as of now, spectra, the ADC histogram, a centroid, the
// extension port's received text, the detector information and the debug text.
#include "platform/devlink/SimAnalyser.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace devlink::sim {
namespace {

constexpr int64_t kTicksPerSecond = 10000;

int16_t Temperature128(double celsius) {
    return int16_t(std::lround(celsius * 128));
}

void Split48(int64_t value, uint16_t& low, int32_t& high) {
    low = uint16_t(value & 0xFFFF);
    high = int32_t(value >> 16);
}

uint8_t Supply(bool on, double volts, double step) {
    return on ? uint8_t(std::lround(volts / step)) : 0;
}

// Steps of the offset DAC per full ADC range, as the search of the histogram window assumes them.
double OffsetStepFactor(int16_t hardware, int16_t coarseGain) {
    if (hardware == 0x0900) {
        switch (coarseGain) {
        case 20:
        case 100:
        case 1000:
            return 435;
        case 200:
            return 164;
        default:
            return 707;
        }
    }
    return hardware == 0x1001 ? 16576 : 128;
}

QByteArray NmeaSentence(const QByteArray& body) {
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

} // namespace

void SimAnalyser::FillState() {
    const bool running = acq_.phase == Phase::Running;
    const int64_t perChannel = TicksPerChannel();
    state_.lCurrentChannel = McsMode() && perChannel > 0
                                 ? int32_t(std::min<int64_t>(McsChannels(), acq_.elapsedTicks / perChannel))
                                 : 0;
    state_.nCurrentSweep = int16_t(acq_.repeatMode != 0 ? acq_.sweep : 0);
    state_.lRealTime = int32_t(acq_.elapsedTicks / kTicksPerSecond);
    state_.lLastChannelCounts = acq_.lastChannelCounts;
    state_.lDeadTime = int32_t(std::lround(acq_.deadMs));
    state_.lBt = int32_t(std::lround(acq_.liveSeconds * 1000));
    uint8_t flags = 0;
    if (!profile_.mainsPowered && battery_ < 10)
        flags |= status::BatteryMark;
    // The high-voltage mark flags a supply fault, which a working supply never raises: it is no "on" lamp.
    if (PowerFailed())
        flags |= 0x04;
    state_.byStatusFlags = flags;
    state_.nBatteryCapacity = int16_t(std::lround(battery_));
    const double drain = DrainPercentPerHour();
    state_.nExpectedAutonomy = profile_.mainsPowered || drain <= 0
                                   ? 0
                                   : int16_t(std::min(32767L, std::lround(battery_ / drain * 60)));
    state_.lStartTime = acq_.startStamp;
    double dead = 0, inputRate = 0;
    if (running) {
        const SpectrumModel& m = CurrentModel();
        dead = std::clamp(m.deadTimeFraction, 0.0, 0.99);
        inputRate = m.inputRate;
    }
    state_.lCountRate = profile_.FirmwareAtLeast(0x1300) ? int32_t(std::lround(inputRate)) : 0;
    state_.nDeadTimeRate = int16_t(std::lround(dead * 1000));
    state_.nHvInhibitSignal = inhibitTripped_ ? 1 : 0;
    state_.nAcquisitionState = running                               ? acqstate::Running
                               : acq_.phase == Phase::WaitingTrigger ? acqstate::WaitingForTrigger
                               : acq_.powerFailStop                  ? acqstate::PowerFailure
                                                                     : int16_t(0);
    state_.nStabStatus = running && state_.nStabCentroid != 0 ? 1 : 0;
}

void SimAnalyser::FillPower() {
    const uint32_t bits = uint32_t(power_.lPreampPower);
    const bool p12 = bits & 0x10, n12 = bits & 0x20, p24 = bits & 0x40, n24 = bits & 0x80;
    power_.byPreampVoltageP12 = Supply(p12, 12.06, 1.0 / 16);
    power_.byPreampVoltageN12 = Supply(n12, 11.94, 1.0 / 16);
    power_.byPreampVoltageP24 = Supply(p24, 24.1, 1.0 / 8);
    power_.byPreampVoltageN24 = Supply(n24, 23.9, 1.0 / 8);
    power_.lPreampCurrentP12 = p12 ? 28 : 0;
    power_.lPreampCurrentN12 = n12 ? 16 : 0;
    power_.lPreampCurrentP24 = p24 ? 9 : 0;
    power_.lPreampCurrentN24 = n24 ? 4 : 0;
    const bool hv = hvMeasured_ > 0;
    power_.lBatteryVoltage = profile_.mainsPowered ? 12000 : int32_t(std::lround(3300 + 9 * battery_));
    power_.lBatteryCurrent =
        profile_.mainsPowered
            ? 0
            : int32_t(280 + (hv ? 90 : 0) + 25 * SuppliesOn() + (acq_.phase == Phase::Running ? 20 : 0));
    power_.lChargeCurrent = Charging() ? 450 : 0;
    power_.lHighVoltage = profile_.HasHighVoltage() ? int32_t(std::lround(hvMeasured_)) : 0;
    power_.lHvMonitor = int32_t(std::lround(hvMeasured_ * 2499 / 3000));
    // The detector's divider (about 150 MOhm) draws a few microamperes: 0 in whole milliamperes.
    power_.lHvCurrent = int32_t(std::lround(hvMeasured_ / 150.0e6 * 1000.0));
    power_.nPin3Reading = int16_t(std::lround(DetectorTemperature() * 64));
    power_.nPin5Reading = power_.nPin5Mode == 1 ? 2350 : 4000;
}

void SimAnalyser::FillSystemData() {
    FlushPending(false);
    const bool running = acq_.phase == Phase::Running;
    Split48(Counts(), system_.nCountsLow, system_.lCountsHigh);
    Split48(int64_t(std::llround(acq_.inputPulses)), system_.nPdCountsLow, system_.lPdCountsHigh);
    system_.lCycleRealTime = cycle_.realSeconds;
    system_.lCycleDeadTime = cycle_.deadMs;
    system_.lCycleStartTime = cycle_.startStamp;
    system_.lCycleBt = cycle_.liveMs;
    Split48(cycle_.inputPulses, system_.nCyclePdCountsLow, system_.lCyclePdCountsHigh);
    Split48(CycleCounts(), system_.nCycleCountsLow, system_.lCycleCountsHigh);
    system_.lRecCounter = int32_t(std::min<int64_t>(Counts(), 0x7FFFFFFF));
    system_.lRecErrorCounter = 0;
    system_.nCycleStatus = cycle_.ready ? kCycleReady : int16_t(0);
    system_.nSystemState = running ? 2 : 0;
}

void SimAnalyser::FillZef() {
    const bool running = acq_.phase == Phase::Running;
    zef_.nBusy = busy_ ? 1 : 0;
    zef_.lDiscardedCycles = int32_t(std::llround(acq_.discardedCycles));
    zef_.nConnectionFlag = profile_.operatedElsewhere ? 0 : (linkOpen_ ? 1 : 0);
    zef_.nConnectionCount = profile_.operatedElsewhere ? 1 : (linkOpen_ ? 1 : 0);
    const int64_t perChannel = TicksPerChannel();
    if (McsMode() && perChannel > 0) {
        const int64_t done = std::min<int64_t>(McsChannels(), acq_.elapsedTicks / perChannel);
        zef_.lChannelTime = int32_t(acq_.elapsedTicks - done * perChannel);
    } else {
        zef_.lChannelTime = int32_t(acq_.elapsedTicks);
    }
    if (!profile_.FirmwareAtLeast(0x1300))
        zef_.lTriggerThreshold = int32_t(kTriggerThresholdNotAvailable);
    else
        zef_.lTriggerThreshold =
            zef_.lFixedTriggerThreshold != 0
                ? zef_.lFixedTriggerThreshold
                : int32_t(std::lround(zef_.nTriggerThresholdCoefficient / 16.0 * 0.8 * 16384));
    zef_.lFastDeadTime = int32_t(std::lround(acq_.fastDeadMs));
    zef_.nFastDeadTimeRate = running && model_
                                 ? int16_t(std::lround(std::clamp(model_->deadTimeFraction, 0.0, 0.99) * 350))
                                 : int16_t(0);
    zef_.nMcaTemperature = profile_.Has(feature::InternalTemperature) ? Temperature128(InternalTemperature())
                                                                      : kTemperatureNotMeasured;
    zef_.nDetectorTemperature = profile_.Has(feature::ExternalTemperature)
                                    ? Temperature128(DetectorTemperature())
                                    : kTemperatureNotMeasured;
    zef_.nPowerModuleTemperature = profile_.Has(feature::PowerModuleTemperature)
                                       ? Temperature128(PowerModuleTemperature())
                                       : kTemperatureNotMeasured;
}

void SimAnalyser::FillZefEx() {
    const bool running = acq_.phase == Phase::Running;
    const auto rates = ExtCounterRates();
    zefEx_.lPurCounter = int32_t(std::llround(acq_.pileUps));
    zefEx_.lExtCounter1 = int32_t(uint32_t(std::llround(acq_.extCounters[0])));
    zefEx_.lExtCounter2 = int32_t(uint32_t(std::llround(acq_.extCounters[1])));
    zefEx_.lExtCounter1Cps = running ? int32_t(rates[0]) : 0;
    zefEx_.lExtCounter2Cps = running ? int32_t(rates[1]) : 0;
    // The analyser counts overflows over the whole seconds it reports as their time; counting the fraction of
    // the running second against whole seconds alone made the rate of the first poll look up to twice as
    // high.
    const int64_t wholeSeconds = std::clamp<int64_t>(acq_.elapsedTicks / kTicksPerSecond, 1, 32767);
    const double elapsedSeconds = double(acq_.elapsedTicks) / kTicksPerSecond;
    const double overflows = elapsedSeconds > double(wholeSeconds)
                                 ? acq_.overflows * double(wholeSeconds) / elapsedSeconds
                                 : acq_.overflows;
    zefEx_.lAdcOverflows = int32_t(std::llround(overflows));
    zefEx_.nAdcOverflowTime = int16_t(wholeSeconds);
    zefEx_.lFreeSdMemory = profile_.Has(feature::SdCard) ? 3850112 : 0;
}

void SimAnalyser::FillZefEx2() {
    zefEx2_.lExtCounter3 = int32_t(uint32_t(std::llround(acq_.extCounters[2])));
    zefEx2_.lExtCounter3Cps = acq_.phase == Phase::Running ? int32_t(ExtCounterRates()[2]) : 0;
    zefEx2_.nExternalTemperature1 =
        profile_.Has(feature::ExternalTemperature) ? Temperature128(19.75) : kTemperatureNotMeasured;
    zefEx2_.nExternalTemperature2 = kTemperatureNotMeasured;
}

void SimAnalyser::FillDetectorInfo(DetectorInfo& info) const {
    const QByteArray name = profile_.detectorName.toLatin1().left(int(sizeof info.byTypeName) - 1);
    std::memcpy(info.byTypeName, name.constData(), size_t(name.size()));
    info.nSerialNumber = profile_.detectorSerialNumber;
    info.nPolarity =
        profile_.detectorOppositePolarity ? int16_t(profile_.hvPolarity == 0 ? 1 : 0) : profile_.hvPolarity;
    switch (profile_.detector) {
    case DetectorType::HPGe:
        info.nMaterial = material::HPGe;
        break;
    case DetectorType::CdZnTe:
        info.nMaterial = material::CdZnTe;
        break;
    case DetectorType::NaI:
        info.nMaterial = material::NaI;
        break;
    case DetectorType::CsI:
        info.nMaterial = material::CsI;
        break;
    case DetectorType::LaBr3:
        info.nMaterial = material::LaBr3;
        break;
    }
}

int32_t SimAnalyser::QuerySpectra(Call& call) {
    const int64_t first = call.Arg(0), per = call.Arg(1), spectrum = call.Arg(2);
    if (call.data.size() != sizeof(uint32_t) * kSpectrumBlock || per < 1 || spectrum < 0 || spectrum > 15)
        return reply::BadArgument;
    const size_t side = (spectrum & selector::Rejected) ? 1 : 0;
    const std::vector<uint32_t>* row = nullptr;
    int64_t length = 0;
    switch (spectrum & 7) {
    case selector::Mcs:
        if (McsMode()) {
            row = &mcs_[side];
            length = McsChannels();
            break;
        }
        [[fallthrough]]; // in MCA mode the accepted spectrum is the amplitude spectrum
    case selector::Amplitude:
        FlushPending(false);
        row = &amplitude_[side];
        length = AdcChannels();
        break;
    case selector::CycleMcsLast:
    case selector::CycleMcs:
        row = &cycleMcs_[side];
        length = McsChannels();
        break;
    case selector::CycleAmplitude:
        FlushPending(false);
        row = acq_.repeatMode == 1 ? &cycleAmplitude_[side] : &amplitude_[side];
        length = AdcChannels();
        break;
    default:
        return reply::BadArgument;
    }
    std::array<uint32_t, kSpectrumBlock> values{};
    for (int64_t k = 0; k < kSpectrumBlock; ++k) {
        // Channels outside the spectrum (before its first, after its last) read as 0.
        const int64_t from = std::max<int64_t>(0, first + k * per),
                      to = std::min(length, first + (k + 1) * per);
        // A value shows the largest count of its channels, as the spectrum table's display columns do.
        uint32_t largest = 0;
        for (int64_t c = from; c < to; ++c)
            largest = std::max(largest, (*row)[size_t(c)]);
        values[size_t(k)] = largest;
    }
    std::memcpy(call.data.data(), values.data(), sizeof values);
    if ((spectrum & 7) == selector::CycleMcsLast)
        cycle_.ready = false; // the cycle memory is handed back
    return reply::Done;
}

void SimAnalyser::FillHistogram(int first, int width, std::span<int32_t> bins) {
    // The ADC samples the baseline between pulses: a narrow peak that the offset DAC moves, with the pulses'
    // samples as a tail on the signal side. The ADC clips at its ends.
    const bool positive = state_.nInputPolarity == 0;
    const double slope = 16384.0 / OffsetStepFactor(zef_.nHardwareVersion, state_.nCoarseGain);
    const double ideal = positive ? 5230 + profile_.serialNumber % 97 : 11410 - profile_.serialNumber % 89;
    const double baseline = (positive ? 1638.0 : 14746.0) + (zef_.nOffsetDac - ideal) * slope;
    const double sigma = 4 + state_.nCoarseGain / 40.0;
    const bool pulses = SignalReachesAdc() && EffectiveVolts() > 0.5 * profile_.operatingVoltage;
    const double samples = 60000, tailShare = pulses ? 0.08 : 0.0, tailScale = 600;
    auto below = [&](double x) { // share of the samples under the ADC value x
        const double gauss = 0.5 * std::erfc(-(x - baseline) / (sigma * std::sqrt(2.0)));
        double tail = 0;
        const double d = positive ? x - baseline : baseline - x;
        if (d > 0)
            tail = 1 - std::exp(-d / tailScale);
        if (!positive)
            tail = 1 - tail;
        return (1 - tailShare) * gauss + tailShare * tail;
    };
    for (size_t k = 0; k < bins.size(); ++k) {
        double lo = first + double(k) * width, hi = lo + width;
        lo = lo <= 0 ? -1e9 : lo;    // the ADC's lowest value takes everything below it
        hi = hi >= 16384 ? 1e9 : hi; // and its highest everything above
        if (first + double(k) * width >= 16384) {
            bins[k] = 0;
            continue;
        }
        const double expected = samples * std::max(0.0, below(hi - 0.5) - below(lo - 0.5));
        bins[k] = int32_t(rng_.Poisson(expected));
    }
}

float SimAnalyser::Centroid(int first, int last) {
    FlushPending(false);
    const auto& row = amplitude_[0];
    const double left = row[size_t(first)], right = row[size_t(last)];
    const int span = std::max(1, last - first);
    double net = 0, moment = 0;
    for (int c = first; c <= last; ++c) {
        const double background = left + (right - left) * (c - first) / span;
        const double n = double(row[size_t(c)]) - background;
        if (n > 0) {
            net += n;
            moment += n * c;
        }
    }
    return net < 20 ? 0.0f : float(moment / net);
}

void SimAnalyser::FillRs232(int which, Rs232Receive& record) const {
    const auto* f = zefEx_.byExtPortFeature;
    const bool receiving = f[0] == 4 || f[0] == 5 || f[2] == 4 || f[2] == 5;
    if (!receiving)
        return;
    // A GPS receiver on the RS232 part: one position a second, the newest last.
    const int64_t nowMs = lastTicks_ / 10 - (which == 0 ? 0 : 1000);
    QByteArray text;
    for (int64_t s = 0; s < 30; ++s) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(nowMs - s * 1000, Qt::UTC);
        const QByteArray hms = t.toString(QStringLiteral("HHmmss")).toLatin1();
        const QByteArray gga =
            NmeaSentence("GPGGA," + hms + ".00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
        if (text.size() + gga.size() > int(sizeof record.byData))
            break;
        text.prepend(gga);
    }
    std::memcpy(record.byData, text.constData(), size_t(text.size()));
    record.nReceived = int16_t(text.size());
}

QByteArray SimAnalyser::DebugText() const {
    const double uptime = double(lastTicks_ - poweredOnTicks_) / kTicksPerSecond;
    const auto line = [](const char* label, const QString& value) {
        return QByteArray(label).leftJustified(26, ' ') + value.toLatin1() + "\r\n";
    };
    QByteArray text;
    text += line("Serial number:", QString::number(profile_.serialNumber));
    text += line("Firmware:", QStringLiteral("%1.%2")
                                  .arg(profile_.firmwareVersion >> 8, 0, 16)
                                  .arg(profile_.firmwareVersion & 0xFF, 2, 16, QLatin1Char('0')));
    text +=
        line("Hardware:", QString::number(profile_.hardwareVersion, 16).rightJustified(4, QLatin1Char('0')));
    text += line("Uptime [s]:", QString::number(qint64(uptime)));
    text += line("Requests served:", QString::number(requests_));
    text += line("Connections:", QString::number(connections_));
    text += line("Core clock index:", QString::number(zef_.nCoreClock));
    text += line("Sampling rate [kHz]:", QString::number(system_.bySamplingRate ? 20000 : 10000));
    text += line("Input pulses:", QString::number(qint64(acq_.inputPulses)));
    text += line("Discarded cycles:", QString::number(qint64(acq_.discardedCycles)));
    text += line("ADC overflows:", QString::number(qint64(acq_.overflows)));
    text += line("Internal temperature [C]:", QString::number(InternalTemperature(), 'f', 1));
    text += line("Busy:", busy_ ? QStringLiteral("yes") : QStringLiteral("no"));
    return text;
}

} // namespace devlink::sim
