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
    flags |= overCurrent_;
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
    state_.nAcquisitionState = hardwareFailure_                      ? acqstate::HardwareFailure
                               : running                             ? acqstate::Running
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
    // A supply in over-current runs at its limit.
    const auto current = [this](bool on, uint8_t overBit, int32_t normal) {
        return !on ? 0 : (overCurrent_ & overBit) ? 250 : normal;
    };
    power_.lPreampCurrentP12 = current(p12, status::OverCurrentP12, 28);
    power_.lPreampCurrentN12 = current(n12, status::OverCurrentN12, 16);
    power_.lPreampCurrentP24 = current(p24, status::OverCurrentP24, 9);
    power_.lPreampCurrentN24 = current(n24, status::OverCurrentN24, 4);
    power_.lBatteryVoltage = profile_.mainsPowered ? 12000 : int32_t(std::lround(3300 + 9 * battery_));
    power_.lBatteryCurrent = int32_t(std::lround(BatteryDrawMa()));
    // Under load the battery's voltage sags by its internal resistance.
    if (!profile_.mainsPowered)
        power_.lBatteryVoltage -= power_.lBatteryCurrent / 5;
    power_.lChargeCurrent = int32_t(std::lround(ChargeMa()));
    power_.lHighVoltage = profile_.HasHighVoltage() ? int32_t(std::lround(hvMeasured_)) : 0;
    power_.lHvMonitor = int32_t(std::lround(hvMeasured_ * 2499 / 3000));
    // The detector's divider (about 150 MOhm) draws a few microamperes: 0 in whole milliamperes.
    power_.lHvCurrent = int32_t(std::lround(hvMeasured_ / 150.0e6 * 1000.0));
    power_.nPin3Reading = int16_t(std::lround(DetectorTemperature() * 64));
    // Pin 5: with the current source on, the detector's thermistor (B = 3530 K, 0.00721 ohm at infinite
    // temperature) parallel to the input resistance; else a sensor voltage near 1.25 V.
    const double scale5 = power_.nPin5Scale != 0 ? power_.nPin5Scale : 3200.0;
    const double gain5 = 1 + power_.byPin5Gain / 1000.0;
    double volts5 = 1.25 + Drift(60, 0.01);
    if (power_.nPin5Mode != 0 && power_.nPin5CurrentSource != 0) {
        const double thermistor = 0.00721 * std::exp(3530 / (DetectorTemperature() + 273.15));
        const double input = std::max(1, int(power_.nPin5InputResistance)) * 1000.0;
        volts5 = power_.nPin5CurrentSource / 1e7 * (thermistor * input / (thermistor + input));
    }
    power_.nPin5Reading =
        int16_t(std::clamp(std::lround(volts5 * scale5 * gain5 + power_.byPin5Offset), -32768L, 32767L));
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
    // The stabilisation's correction in the analyser's offset units (full range up 9104, down 11142) and its
    // steps.
    const int32_t offset = StabOffsetUnits(stab_.Correction());
    system_.lStabOffset = offset;
    system_.lStabOffsetMin = std::min(system_.lStabOffsetMin, offset);
    system_.lStabOffsetMax = std::max(system_.lStabOffsetMax, offset);
    system_.lStabCounter = stab_.Cycles();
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
    zefEx_.byMaxFlatTopTime =
        profile_.FirmwareAtLeast(0x1307) ? uint8_t(std::clamp<int>(std::max<int>(profile_.flatTopMax, 50), 0, 255)) : 0;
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
    const double baseline = BaselineAdc();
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

// The background is a line through the means of a few channels at each end, so that one channel's scatter
// does not tilt it; the net area and the moment take the excess with its sign, so that a ROI of continuum
// alone nets about nothing. A net area within three standard deviations of the counts is no peak.
float SimAnalyser::Centroid(int first, int last) {
    FlushPending(false);
    const auto& row = amplitude_[0];
    const int width = last - first + 1;
    const int ends = std::clamp(width / 8, std::min(3, std::max(1, width / 2)), 5);
    const auto mean = [&](int from) {
        double sum = 0;
        for (int c = from; c < from + ends; ++c)
            sum += row[size_t(c)];
        return sum / ends;
    };
    const double left = mean(first), right = mean(last - ends + 1);
    const double leftAt = first + (ends - 1) / 2.0, rightAt = last - (ends - 1) / 2.0;
    const double slope = rightAt > leftAt ? (right - left) / (rightAt - leftAt) : 0;
    double gross = 0, net = 0, moment = 0;
    for (int c = first; c <= last; ++c) {
        const double counts = row[size_t(c)];
        const double n = counts - (left + slope * (c - leftAt));
        gross += counts;
        net += n;
        moment += n * c;
    }
    if (net < 20 || net < 3 * std::sqrt(gross))
        return 0.0f;
    return float(moment / net);
}

bool SimAnalyser::Rs232Receiving() const {
    const auto* f = zefEx_.byExtPortFeature;
    return f[0] == 4 || f[0] == 5 || f[2] == 4 || f[2] == 5;
}

// What the RS232 part has received by `ticks`: the GPS receiver sends an RMC and a GGA sentence at the start
// of every second, or of every few seconds when its rate cannot carry them within one. The receive buffer
// keeps the newest whole sentences that fit, then the sentence still arriving. A port set to another rate,
// word length or parity than the receiver's reads nothing but garbled bytes, as many as its own frames fit in
// the time the sentences took; its stop bits do not matter, as a UART checks only the first.
QByteArray SimAnalyser::ReceivedRs232(int64_t ticks) const {
    const int64_t baud = profile_.gpsBaudRate;
    if (baud <= 0 || rs232SinceTicks_ < 0 || ticks <= rs232SinceTicks_)
        return {};
    const auto pair = [this](int64_t startMs) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC);
        const QByteArray hms = t.toString(QStringLiteral("HHmmss")).toLatin1() + ".00";
        const auto angle = [](double value, int degreeDigits) {
            const double a = std::abs(value);
            const double degrees = std::floor(a);
            return QByteArray::number(int(degrees)).rightJustified(degreeDigits, '0') +
                   QByteArray::number((a - degrees) * 60, 'f', 4).rightJustified(7, '0');
        };
        const QByteArray lat = angle(profile_.gpsLatitude, 2) + (profile_.gpsLatitude < 0 ? ",S," : ",N,");
        const QByteArray lon = angle(profile_.gpsLongitude, 3) + (profile_.gpsLongitude < 0 ? ",W," : ",E,");
        const QByteArray date = t.toString(QStringLiteral("ddMMyy")).toLatin1();
        // The position fix with its altitude comes last in each second.
        return std::array<QByteArray, 2>{
            NmeaSentence("GPRMC," + hms + ",A," + lat + lon + "0.0,0.0," + date + ",,,A"),
            NmeaSentence("GPGGA," + hms + "," + lat + lon + "1,08,0.9," +
                         QByteArray::number(profile_.gpsAltitude, 'f', 1) + ",M,46.9,M,,")};
    };
    const int64_t nowMs = ticks / 10, sinceMs = rs232SinceTicks_ / 10;
    const auto sample = pair(0);
    const int64_t pairBytes = sample[0].size() + sample[1].size();
    const int64_t periodMs =
        std::max<int64_t>(1, (pairBytes * 10 * 1000 + baud * 1000 - 1) / (baud * 1000)) * 1000;
    QByteArray text;
    for (int64_t start = nowMs / periodMs * periodMs; start >= sinceMs - periodMs && start >= 0;
         start -= periodMs) {
        const int64_t arrived = (nowMs - start) * baud / 10000;
        const auto sentences = pair(start);
        QByteArray part;
        int64_t left = arrived;
        if (start >= sinceMs) // what was sent before the part listened is lost
            for (const QByteArray& sentence : sentences) {
                part += sentence.left(int(std::clamp<int64_t>(left, 0, sentence.size())));
                left -= sentence.size();
            }
        // Only whole sentences of an older pair that still fit.
        while (!part.isEmpty() && text.size() + part.size() > 1024) {
            const qsizetype next = part.indexOf('$', 1);
            part = next < 0 ? QByteArray() : part.mid(next);
        }
        text.prepend(part);
        if (part.size() < pairBytes && start < nowMs / periodMs * periodMs)
            break; // the buffer is full, or the part listened only from within this pair
    }
    const double rate = zefEx_.nExtRs232Divisor != 0 ? 6250000.0 / uint16_t(zefEx_.nExtRs232Divisor) : 0;
    const bool sameRate = std::abs(rate - double(baud)) < 0.03 * double(baud);
    const int format = zefEx_.nExtRs232Format;
    const bool sameFormat = (format & 0x0B) == 0x03; // 8 data bits, no parity
    if (sameRate && sameFormat)
        return text;
    // The port's frame: a start bit, its data bits, its parity bit, one stop bit; the GPS receiver sends 10.
    const double frameBits = 1 + (format & 0x03) + 5 + ((format & 0x08) != 0 ? 1 : 0) + 1;
    const auto count =
        qsizetype(std::min(1024.0, std::round(double(text.size()) * 10 / frameBits * rate / double(baud))));
    QByteArray garbled(count, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        const auto from = uint8_t(text[i * text.size() / count]);
        garbled[i] = char(uint8_t(from * 0x9D ^ uint8_t(0xA5 + i * 7)) | 0x80);
    }
    return garbled;
}

void SimAnalyser::FillRs232(int which, Rs232Receive& record) const {
    if (!Rs232Receiving())
        return;
    // With data buffering (code 5) the transfer's selectors read what the last measurement or cycle received.
    const auto* f = zefEx_.byExtPortFeature;
    const bool buffering = f[0] == 5 || f[2] == 5;
    const int64_t ticks = which != 0 && buffering && rs232KeptTicks_ >= 0 ? rs232KeptTicks_ : lastTicks_;
    const QByteArray text = ReceivedRs232(ticks);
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
