#include "platform/devlink/SimProfiles.h"

#include "platform/devlink/Devlink.h"

#include <QStringList>

#include <cmath>
#include <numbers>

// VELTRA_SIM lists the analysers that exist, separated by ";":
//   none                          no analyser is connected
//   zef[-EDITION][:KEY=VALUE]...  a ZEF; EDITION is tolv (the default), sorn, ristel, dalv or fesk
//   kib[:KEY=VALUE]...            a KIB
// Keys: serial, fw, hw (numbers, 0x for hexadecimal), port (usb, usb257, ethernet, comN, rs485-comN,
// usb-rs485, array), baud, detector (nai, labr3, csi, cdznte, hpge), sources (cs137, co60, am241, k40 joined
// by "+", each with an optional "*ACTIVITY"), pm (0 or 1: power module), hvmax (the supply's maximum volts),
// hvrate (volts a second the supply rises; it falls three times faster),
// pzc (the pole-zero setting 0..2499 that matches the detector), hvstall (volts a weak supply gets no
// further than), detpol (same or opposite: the detector's polarity),
// hv (the high voltage the previous user left set, 0 up to that maximum, the supply already there; only an
// analyser with nothing stored takes it; 0 unless given, the detector's operating voltage when VELTRA_SIM
// is unset), tag (the application tag of up to four characters the previous user's program left, taken
// like hv; "VLTR", this program's, when VELTRA_SIM is unset), mcs (MCS channels, a power of two 128..16384,
// at most 4096 on a KIB) and tpc (time per channel in 100 µs, on a KIB a multiple of 100), both taken like
// hv, battery (percent), mains (0 or 1), busy,
// elsewhere, osci (0 or 1: reported busy, held by another application, left in oscilloscope mode), trigger
// (milliseconds until an external trigger arrives, or "manual"), seed, gpsbaud (the GPS receiver's baud rate
// on the extension port, 0 for none), overcurrent (bits 0x10 to 0x80: preamplifier supplies +12 V, -12 V, +24
// V, -24 V in over-current), failure (0 or 1: a hardware failure, acquisition state 5), stop (seconds after
// each start at which the operator stops the measurement at the analyser itself), modulation
// (PERIOD/DEPTH: the sources' rate swings as a sine of PERIOD seconds by DEPTH per cent), ramp (per cent a
// minute, signed), drift (per cent a minute the gain falls at first, -1 to 1; it swings by at most 8 per
// cent, partly with the detector's temperature), shaping (KIB: LOW/HIGH, the bytes of the two shaping times
// offered in 0.1 µs; a high byte not above the low one reads 256 more, so 10/4 offers 1.0 and 26.0 µs).
// Example: VELTRA_SIM="zef-tolv:serial=3120;kib:port=com1:detector=labr3;zef-dalv".

namespace devlink::sim {

double RateModulation::MeanFactor(double a, double b) const {
    if (b <= a)
        return 1;
    double integral = b - a;
    if (periodSeconds > 0 && depth != 0) {
        const double w = 2 * std::numbers::pi / periodSeconds;
        integral += depth / w * (std::cos(w * a) - std::cos(w * b));
    }
    integral += rampPerMinute / 60 * (b * b - a * a) / 2;
    return std::max(0.0, integral / (b - a));
}

namespace {

using namespace feature;

constexpr uint32_t kSamplingRateChoice = 1u << 4; // second feature word: the sampling rate can be chosen

std::vector<SourceStrength> CheckSource() {
    return {{Source::Cs137, 1.0}, {Source::K40Background, 1.0}};
}

Profile ZefBase() {
    Profile p;
    p.model = Model::Zef;
    p.hardwareVersion = 0x1001;
    p.portCode = port::Usb;
    p.baudRate = 3000000;
    p.detector = DetectorType::NaI;
    p.detectorName = QStringLiteral("NaI(Tl) 3\"x3\"");
    p.operatingVoltage = 750;
    p.sources = CheckSource();
    return p;
}

QString DetectorNameOf(DetectorType type) {
    switch (type) {
    case DetectorType::NaI:
        return QStringLiteral("NaI(Tl) 3\"x3\"");
    case DetectorType::LaBr3:
        return QStringLiteral("LaBr3(Ce) 1.5\"x1.5\"");
    case DetectorType::CsI:
        return QStringLiteral("CsI(Tl) 1\"x1\"");
    case DetectorType::CdZnTe:
        return QStringLiteral("CdZnTe 1 cm3");
    case DetectorType::HPGe:
        return QStringLiteral("HPGe coaxial 40 %");
    }
    return {};
}

double OperatingVoltageOf(DetectorType type) {
    switch (type) {
    case DetectorType::NaI:
        return 750;
    case DetectorType::LaBr3:
        return 650;
    case DetectorType::CsI:
        return 50; // photodiode readout
    case DetectorType::CdZnTe:
        return 1000;
    case DetectorType::HPGe:
        return 3500;
    }
    return 750;
}

void SetDetector(Profile& p, DetectorType type) {
    p.detector = type;
    p.detectorName = DetectorNameOf(type);
    p.operatingVoltage = OperatingVoltageOf(type);
}

std::optional<int64_t> Number(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    const qlonglong v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                               : t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<int16_t> PortCodeOf(const QString& text) {
    const QString t = text.toLower();
    if (t == QLatin1String("usb"))
        return port::Usb;
    if (t == QLatin1String("usb257"))
        return port::UsbPlain;
    if (t == QLatin1String("ethernet") || t == QLatin1String("eth"))
        return port::Ethernet;
    if (t == QLatin1String("usb-rs485"))
        return port::UsbRs485;
    if (t == QLatin1String("array"))
        return port::UsbMcaArray;
    const bool rs485 = t.startsWith(QLatin1String("rs485-"));
    const QString com = rs485 ? t.mid(6) : t;
    if (!com.startsWith(QLatin1String("com")))
        return std::nullopt;
    const auto n = Number(com.mid(3));
    if (!n || *n < 1 || *n > 256)
        return std::nullopt;
    return int16_t(rs485 ? *n + 258 : *n);
}

int32_t DefaultBaudOf(int16_t portCode) {
    if (portCode == port::Ethernet)
        return 10000000;
    if (portCode == port::UsbPlain || portCode == port::Usb || portCode == port::UsbMcaArray)
        return 3000000;
    if (portCode >= port::FirstRs485)
        return 38400;
    return 115200;
}

std::optional<DetectorType> DetectorOf(const QString& text) {
    const QString t = text.toLower();
    if (t == QLatin1String("nai"))
        return DetectorType::NaI;
    if (t == QLatin1String("labr3"))
        return DetectorType::LaBr3;
    if (t == QLatin1String("csi"))
        return DetectorType::CsI;
    if (t == QLatin1String("cdznte") || t == QLatin1String("czt"))
        return DetectorType::CdZnTe;
    if (t == QLatin1String("hpge"))
        return DetectorType::HPGe;
    return std::nullopt;
}

std::optional<std::vector<SourceStrength>> SourcesOf(const QString& text) {
    std::vector<SourceStrength> sources;
    for (const QString& item : text.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('*'));
        const QString name = parts[0].trimmed().toLower();
        SourceStrength s;
        if (name == QLatin1String("cs137"))
            s.source = Source::Cs137;
        else if (name == QLatin1String("co60"))
            s.source = Source::Co60;
        else if (name == QLatin1String("am241"))
            s.source = Source::Am241;
        else if (name == QLatin1String("k40"))
            s.source = Source::K40Background;
        else
            return std::nullopt;
        if (parts.size() > 1) {
            bool ok = false;
            s.activity = parts[1].toDouble(&ok);
            if (!ok || s.activity < 0)
                return std::nullopt;
        }
        sources.push_back(s);
    }
    return sources;
}

bool ApplyKey(Profile& p, const QString& key, const QString& value) {
    const auto n = Number(value);
    auto flag = [&](bool& target) {
        if (!n || (*n != 0 && *n != 1))
            return false;
        target = *n == 1;
        return true;
    };
    if (key == QLatin1String("serial") && n && *n > 0 && *n < 32768) {
        p.serialNumber = uint16_t(*n);
        return true;
    }
    if (key == QLatin1String("fw") && n && *n >= 0 && *n <= 0xFFFF) {
        p.firmwareVersion = uint16_t(*n);
        return true;
    }
    if (key == QLatin1String("hw") && n && *n >= 0 && *n <= 0xFFFF) {
        p.hardwareVersion = uint16_t(*n);
        return true;
    }
    if (key == QLatin1String("port")) {
        const auto code = PortCodeOf(value);
        if (!code)
            return false;
        p.portCode = *code;
        p.baudRate = DefaultBaudOf(*code);
        return true;
    }
    if (key == QLatin1String("baud") && n && *n > 0 && *n <= 100000000) {
        p.baudRate = int32_t(*n);
        return true;
    }
    if (key == QLatin1String("detector")) {
        const auto d = DetectorOf(value);
        if (!d)
            return false;
        SetDetector(p, *d);
        return true;
    }
    if (key == QLatin1String("sources")) {
        const auto s = SourcesOf(value);
        if (!s)
            return false;
        p.sources = *s;
        return true;
    }
    if (key == QLatin1String("pm") && p.IsZef()) {
        if (!flag(p.powerModule))
            return false;
        p.featureFlags = p.powerModule ? (p.featureFlags | PowerModule) : (p.featureFlags & ~PowerModule);
        return true;
    }
    if (key == QLatin1String("pzc") && n && *n >= 0 && *n <= 2499) {
        p.pzcOptimum = int(*n);
        return true;
    }
    if (key == QLatin1String("hvstall") && n && *n >= 0 && *n <= 32767) {
        p.hvStallVolts = int16_t(*n);
        return true;
    }
    if (key == QLatin1String("detpol")) {
        if (value != QLatin1String("same") && value != QLatin1String("opposite"))
            return false;
        p.detectorOppositePolarity = value == QLatin1String("opposite");
        return true;
    }
    if (key == QLatin1String("hvrate") && n && *n > 0 && *n <= 1000) {
        p.hvRampVoltsPerSecond = double(*n);
        return true;
    }
    if (key == QLatin1String("hvmax") && n && *n > 0 && *n <= 6000) {
        p.supplyMaxVolts = int16_t(*n);
        return true;
    }
    // Checked against the maximum once every key of the analyser is read: hvmax may follow.
    if (key == QLatin1String("hv") && n && *n >= 0 && *n <= 32767) {
        p.initialHighVoltage = int16_t(*n);
        return true;
    }
    if (key == QLatin1String("tag") && !value.isEmpty() && value.size() <= 4) {
        p.initialAppTag = value;
        return true;
    }
    if (key == QLatin1String("mcs") && n && *n >= 128 && *n <= (p.IsZef() ? 16384 : 4096) &&
        (*n & (*n - 1)) == 0) {
        p.initialMcsChannels = int16_t(*n);
        return true;
    }
    if (key == QLatin1String("tpc") && n && *n >= 1 &&
        (p.IsZef() ? *n <= 0x7FFFFFFF : (*n % 100 == 0 && *n / 100 <= 0xFFFF))) {
        p.initialTimePerChannel = int32_t(*n);
        return true;
    }
    if (key == QLatin1String("battery") && n && *n >= 0 && *n <= 100) {
        p.batteryPercent = double(*n);
        return true;
    }
    if (key == QLatin1String("mains"))
        return flag(p.mainsPowered);
    if (key == QLatin1String("busy"))
        return flag(p.busy);
    if (key == QLatin1String("elsewhere"))
        return flag(p.operatedElsewhere);
    if (key == QLatin1String("osci"))
        return flag(p.oscilloscopeMode);
    if (key == QLatin1String("trigger")) {
        if (value.toLower() == QLatin1String("manual")) {
            p.autoTriggerMs = -1;
            return true;
        }
        if (!n || *n < 0)
            return false;
        p.autoTriggerMs = *n;
        return true;
    }
    if (key == QLatin1String("gpsbaud") && n && *n >= 0 && *n <= 3000000) {
        p.gpsBaudRate = int32_t(*n);
        return true;
    }
    if (key == QLatin1String("overcurrent") && n && *n >= 0 && *n <= 0xF0 && (*n & 0x0F) == 0) {
        p.overCurrent = uint8_t(*n);
        return true;
    }
    if (key == QLatin1String("failure"))
        return flag(p.hardwareFailure);
    if (key == QLatin1String("stop")) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !(seconds >= 0) || seconds > 1e6)
            return false;
        p.stopAfterMs = std::llround(seconds * 1000);
        return true;
    }
    if (key == QLatin1String("modulation")) {
        const QStringList parts = value.split(QLatin1Char('/'));
        bool okPeriod = false, okDepth = false;
        const double period = parts.size() == 2 ? parts[0].toDouble(&okPeriod) : 0;
        const double depth = parts.size() == 2 ? parts[1].toDouble(&okDepth) : 0;
        if (!okPeriod || !okDepth || period <= 0 || depth < 0 || depth > 100)
            return false;
        p.modulation.periodSeconds = period;
        p.modulation.depth = depth / 100;
        return true;
    }
    if (key == QLatin1String("ramp")) {
        bool ok = false;
        const double ramp = value.toDouble(&ok);
        if (!ok || ramp < -100 || ramp > 100)
            return false;
        p.modulation.rampPerMinute = ramp / 100;
        return true;
    }
    if (key == QLatin1String("shaping") && !p.IsZef()) {
        const QStringList parts = value.split(QLatin1Char('/'));
        const auto low = parts.size() == 2 ? Number(parts[0]) : std::nullopt;
        const auto high = parts.size() == 2 ? Number(parts[1]) : std::nullopt;
        if (!low || !high || *low < 1 || *low > 255 || *high < 1 || *high > 255)
            return false;
        p.shapingTimeLow = uint8_t(*low);
        p.shapingTimeHigh = uint8_t(*high);
        return true;
    }
    if (key == QLatin1String("drift")) {
        bool ok = false;
        const double drift = value.toDouble(&ok);
        if (!ok || drift < -1 || drift > 1)
            return false;
        p.gainDrift.percentPerMinute = drift;
        return true;
    }
    if (key == QLatin1String("seed") && n && *n >= 0) {
        p.seed = uint64_t(*n);
        return true;
    }
    return false;
}

std::optional<Profile> ProfileOf(const QString& head) {
    const QString h = head.toLower();
    if (h == QLatin1String("kib"))
        return KibProfile();
    if (h == QLatin1String("zef") || h == QLatin1String("zef-tolv"))
        return ZefProfile(Edition::Tolv);
    if (h == QLatin1String("zef-sorn"))
        return ZefProfile(Edition::Sorn);
    if (h == QLatin1String("zef-ristel"))
        return ZefProfile(Edition::Ristel);
    if (h == QLatin1String("zef-dalv"))
        return ZefProfile(Edition::Dalv);
    if (h == QLatin1String("zef-fesk"))
        return ZefProfile(Edition::Fesk);
    return std::nullopt;
}

} // namespace

QString Profile::Name() const {
    if (!IsZef())
        return QStringLiteral("MCA-KIB");
    const char* editionName = EditionName(edition);
    return *editionName ? QStringLiteral("MCA-ZEF %1").arg(QLatin1String(editionName))
                        : QStringLiteral("MCA-ZEF");
}

uint8_t Profile::FittedSupplies() const {
    if (!IsZef())
        return 0xF0;
    switch (edition) {
    case Edition::None:
        return 0xF0;
    case Edition::Tolv:
    case Edition::Sorn:
        return 0x30;
    case Edition::Ristel:
    case Edition::Dalv:
    case Edition::Fesk:
        break;
    }
    return 0;
}

Profile KibProfile() {
    Profile p;
    p.model = Model::Kib;
    p.edition = Edition::None;
    p.serialNumber = 1187;
    p.firmwareVersion = 0x0236;
    p.hardwareVersion = 0x0402; // 0x04xx: reports voltages and currents
    p.maxAdcChannels = 8192;
    p.powerModule = false;
    p.supplyMaxVolts = 5000;
    p.firmwareMaxVolts = 3000;
    p.hvRampVoltsPerSecond = 40;
    p.portCode = 1;
    p.baudRate = 115200;
    SetDetector(p, DetectorType::NaI);
    p.detectorName = QStringLiteral("NaI(Tl) 2\"x2\"");
    p.operatingVoltage = 700;
    p.pzcOptimum = 1240;
    p.sources = CheckSource();
    p.batteryPercent = 78;
    return p;
}

Profile ZefProfile(Edition edition) {
    Profile p = ZefBase();
    p.edition = edition;
    const uint32_t modern = Expander | InternalTemperature | ExternalTemperature | MacAddress | PowerModule |
                            SdCard | PowerModuleTemperature | PinVoltageMetering | GatingInput |
                            ExtensionPort | LfRejectionFilter | JitterCorrection | TriggerFilter |
                            BaselineRestoring | Bit14 | UsbRs232 | GatingByTime | feature::DetectorInfo |
                            DebugText;
    switch (edition) {
    case Edition::Sorn:
        p.serialNumber = 2544;
        p.firmwareVersion = 0x1406;
        p.hardwareVersion = 0x0900;
        p.featureFlags = InternalTemperature | PowerModule | GatingInput | ExtensionPort | TriggerFilter |
                         UsbRs232 | DebugText;
        p.extPortCaps = 0x07;
        p.maxAdcChannels = 8192;
        p.pmId = 0x21;
        p.pmSerialNumber = 1145;
        p.pmFirmwareVersion = 0x11;
        p.pmHardwareVersion = 0x10;
        p.supplyMaxVolts = 1500;
        p.pzcOptimum = 1105;
        p.batteryPercent = 64;
        break;
    case Edition::None:
    case Edition::Tolv:
        p.edition = Edition::Tolv;
        p.serialNumber = 3120;
        p.firmwareVersion = 0x2003;
        p.featureFlags = modern;
        p.featureFlags2 = feature2::MinEventDistance | feature2::SlowRiseFilter |
                          feature2::PinVoltageMetering | kSamplingRateChoice;
        p.extPortCaps = 0x3F;
        p.pmId = 0x35;
        p.pmSerialNumber = 2207;
        p.pmFirmwareVersion = 0x1A;
        p.pmHardwareVersion = 0x12;
        p.supplyMaxVolts = 2000;
        break;
    case Edition::Ristel:
        // Runs a germanium detector from an outside supply with an inhibit line.
        p.serialNumber = 4315;
        p.firmwareVersion = 0x1507;
        p.featureFlags = InternalTemperature | SdCard | GatingInput | ExtensionPort | LfRejectionFilter |
                         JitterCorrection | TriggerFilter | BaselineRestoring | UsbRs232 |
                         UsbChargerDefaultOff | DebugText;
        p.featureFlags2 = feature2::MinEventDistance;
        p.extPortCaps = 0x1F;
        p.powerModule = false;
        SetDetector(p, DetectorType::HPGe);
        p.hvPolarity = 1;
        p.positiveSignals = false;
        p.pzcOptimum = 1320;
        p.batteryPercent = 91;
        break;
    case Edition::Dalv:
        // The stationary monitor: mains powered, on the network.
        p.serialNumber = 5021;
        p.firmwareVersion = 0x1506;
        p.featureFlags = InternalTemperature | ExternalTemperature | MacAddress | PowerModule |
                         PowerModuleTemperature | GatingInput | ExtensionPort | JitterCorrection |
                         TriggerFilter | BaselineRestoring | GatingByTime | DebugText;
        p.extPortCaps = 0x3F;
        p.coreClockMax = 4;
        p.pmId = 0x35;
        p.pmSerialNumber = 2610;
        p.pmFirmwareVersion = 0x1B;
        p.pmHardwareVersion = 0x12;
        p.supplyMaxVolts = 2000;
        p.mainsPowered = true;
        p.batteryPercent = 100;
        p.portCode = port::Ethernet;
        p.baudRate = 10000000;
        p.ipAddress[0] = 192;
        p.ipAddress[1] = 168;
        p.ipAddress[2] = 10;
        p.ipAddress[3] = 77;
        p.pzcOptimum = 1210;
        break;
    case Edition::Fesk:
        p.serialNumber = 6107;
        p.firmwareVersion = 0x2101;
        p.featureFlags = modern | Bit28;
        p.featureFlags2 = feature2::MinEventDistance | feature2::SlowRiseFilter | feature2::FastTriggerInput |
                          feature2::PinVoltageMetering | kSamplingRateChoice;
        p.extPortCaps = 0x7F;
        p.flatTopMax = 30;
        p.pmId = 0x41;
        p.pmSerialNumber = 3032;
        p.pmFirmwareVersion = 0x21;
        p.pmHardwareVersion = 0x20;
        p.supplyMaxVolts = 2000;
        SetDetector(p, DetectorType::LaBr3);
        p.pzcOptimum = 1150;
        p.batteryPercent = 97;
        break;
    }
    p.detectorSerialNumber = int16_t(p.serialNumber + 7000);
    return p;
}

Profile DefaultProfile() {
    // Last used with this program and its high voltage left on: a first run finds its setup taken over and
    // measures something without a visit to the high-voltage dialog first.
    Profile p = ZefProfile(Edition::Tolv);
    p.initialHighVoltage = int16_t(p.operatingVoltage);
    p.initialAppTag = QStringLiteral("VLTR");
    return p;
}

std::vector<Profile> ParseSimSetting(const QString& setting, QStringList* errors) {
    std::vector<Profile> profiles;
    for (const QString& rawEntry : setting.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty() || entry.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            continue;
        const QStringList parts = entry.split(QLatin1Char(':'));
        std::optional<Profile> p = ProfileOf(parts[0].trimmed());
        if (!p) {
            if (errors)
                errors->append(QStringLiteral("unknown analyser \"%1\"").arg(parts[0]));
            continue;
        }
        auto notUnderstood = [&](const QString& part) {
            if (errors)
                errors->append(QStringLiteral("\"%1\" in \"%2\" not understood").arg(part, entry));
        };
        QString hvPart;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
            const QString key = parts[i].left(eq).trimmed().toLower();
            const QString value = eq < 0 ? QString() : parts[i].mid(eq + 1).trimmed();
            if (eq < 0 || !ApplyKey(*p, key, value))
                notUnderstood(parts[i]);
            else if (key == QLatin1String("hv"))
                hvPart = parts[i];
        }
        if (p->initialHighVoltage > p->MaxSetVolts()) {
            notUnderstood(hvPart);
            p->initialHighVoltage = 0;
        }
        profiles.push_back(*p);
    }
    return profiles;
}

std::vector<Profile> ProfilesFromEnvironment() {
    if (!qEnvironmentVariableIsSet("VELTRA_SIM"))
        return {DefaultProfile()};
    QStringList errors;
    std::vector<Profile> profiles = ParseSimSetting(qEnvironmentVariable("VELTRA_SIM"), &errors);
    for (const QString& e : errors)
        qWarning("VELTRA_SIM: %s", qPrintable(e));
    return profiles;
}

QString PortText(int16_t portCode) {
    if (portCode == port::Ethernet)
        return QStringLiteral("Ethernet");
    if (portCode >= 1 && portCode <= 256)
        return QStringLiteral("COM%1").arg(portCode);
    if (portCode == port::UsbPlain || portCode == port::Usb)
        return QStringLiteral("USB");
    if (portCode >= port::FirstRs485 && portCode <= 514)
        return QStringLiteral("COM%1 (RS485)").arg(portCode - 258);
    if (portCode == port::UsbRs485)
        return QStringLiteral("USB (RS485)");
    if (portCode == port::UsbMcaArray)
        return QStringLiteral("USB (MCA array)");
    return QStringLiteral("?");
}

} // namespace devlink::sim
