/*
 * Turns the device records into what the diagnostics window shows: which frames appear and where,
 * and the text of each reading. No function keeps state between calls, so their order does not
 * matter. A pin-5 reading passes through several of them: PinScale gives the divisor, PinVolts the
 * voltage and Pin5Resistance the ohms, which ResistanceText writes for the pin and ThermistorText
 * turns into a detector temperature. ChooseFrames and PreampFilled judge the edition by nearly the
 * same conditions and have to be changed together.
 */
#include "extension_port/DiagnosticsValues.h"

#include "core/Cp1252.h"
#include "core/TextHelpers.h"

#include <cmath>
#include <cstring>

namespace extension_port {

using devlink::feature::DetectorInfo;
using devlink::feature::PinVoltageMetering;
using devlink::feature::PowerModule;

std::optional<QString> ZefCaption(int16_t edition, uint16_t serialNumber) {
    switch (edition) {
    case 0:
        return QStringLiteral("MCA-ZEF");
    case 1:
        // The serial number is compared as a signed word: 2911 gives Tolv, but 40000 reads as
        // -25536 and gives Sorn.
        return int16_t(serialNumber) <= 2910 ? QStringLiteral("MCA-ZEF Sorn")
                                             : QStringLiteral("MCA-ZEF Tolv");
    case 2:
        return QStringLiteral("MCA-ZEF Ristel");
    case 3:
        return QStringLiteral("MCA-ZEF Dalv");
    case 4:
        return QStringLiteral("MCA-ZEF Fesk");
    case 1000:
        return QStringLiteral("MCA-QZ");
    default:
        return std::nullopt;
    }
}

QString ZefVersionText(int16_t version) {
    // Unsigned before the shift, so that a version with its top bit set is not sign-extended:
    // 0x9001 gives "90.01".
    const auto v = uint16_t(version);
    return QStringLiteral("%1.%2")
        .arg(v >> 8, 2, 16, QLatin1Char('0'))
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString KibVersionText(int16_t version) {
    return QStringLiteral("%1").arg(uint16_t(version), 4, 16, QLatin1Char('0')).toUpper();
}

QString BlankSigned(int64_t value) {
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

DiagnosticsLayout ChooseFrames(const DiagnosticsRecords& r) {
    DiagnosticsLayout l;
    std::array<int, 9> height = {780, 900, 780, 780, 780, 780, 780, 780, 780};
    const auto flags = uint32_t(r.zef.lFeatureFlags);
    if (r.model != devlink::model::Zef) {
        for (int n : {1, 2, 3, 5})
            l.frameShown[size_t(n)] = true;
        // The high byte of the hardware version decides: 0x0412 shows the temperature frame,
        // 0x0512 does not.
        l.frameShown[6] = (uint16_t(r.state.nHardwareVersion) >> 8) == 4;
    } else {
        l.analogInputs = (flags & PinVoltageMetering) ||
                         (uint32_t(r.zefEx2.lFeatureFlags2) & devlink::feature2::PinVoltageMetering);
        if (flags & PowerModule) {
            const auto edition = r.zef.nEdition;
            // Edition 2 with nPmId 0 is treated as edition 0, so this test has to stand before the
            // next one, which takes the rest of edition 2.
            if (edition == 0 || (edition == 2 && r.zef.nPmId == 0)) {
                l.frameShown[1] = l.frameShown[2] = l.frameShown[3] = true;
                l.preampVoltagesVisible = true;
            } else if (edition == 1 || edition == 2) {
                l.frameShown[1] = l.frameShown[2] = l.frameShown[3] = true;
                l.preamp24CurrentsHidden = true;
            } else if (edition == 3 || edition == 4 || edition == 1000) {
                l.frameShown[4] = true;
                l.frameShown[8] = (flags & DetectorInfo) != 0;
                if (r.zef.byPmFirmwareVersion >= 3) {
                    l.frame4CaptionCurrents = (r.power.byPowerFlags & 0x01) != 0;
                    l.frame4PowerSupply = true;
                }
            }
            // analogInputs can be set without a power module; the frame needs both.
            l.frameShown[7] = l.analogInputs;
        }
        l.frameShown[6] =
            (flags & (devlink::feature::InternalTemperature | devlink::feature::ExternalTemperature)) != 0;
        // The second row makes the frame 780 + 360 = 1140 twips high, the height Form_Load gives
        // it.
        if (l.frameShown[6] && (flags & (devlink::feature::Bit26 | devlink::feature::Bit27))) {
            l.externalTemperatures = true;
            height[6] += 360;
        }
    }
    // Starts below frame 0, 780 twips high, with a gap of 60. Frames 1, 2, 3 and 5 alone get the
    // tops 840, 1800, 2640 and 3480, which leaves y at 4320 and the height at 4712.
    int y = 0 + 780 + 60;
    for (int n = 1; n <= 8; ++n)
        if (l.frameShown[size_t(n)]) {
            l.top[size_t(n)] = y;
            y += height[size_t(n)] + 60;
        }
    l.height = y + 392;
    return l;
}

QString DetectorTypeText(const char (&typeName)[32], int16_t material) {
    // A name that fills its 32 bytes has no NUL, so the search is bounded by the field.
    const size_t length = strnlen(typeName, sizeof typeName);
    QString text = core::FromCp1252(QByteArrayView(typeName, qsizetype(length)));
    switch (material) {
    case devlink::material::HPGe:
        return text + QStringLiteral(" (HPGe)");
    case devlink::material::CdZnTe:
        return text + QStringLiteral(" (CdZnTe)");
    case devlink::material::NaI:
        return text + QStringLiteral(" (NaI)");
    case devlink::material::CsI:
        return text + QStringLiteral(" (CsI)");
    case devlink::material::LaBr3:
        return text + QStringLiteral(" (LaBr3)");
    default:
        return text;
    }
}

int64_t HighVoltageVolts(int32_t monitor) {
    // Widened before the product, because a monitor value above 715827 times 3000 no longer fits
    // 32 bits. A reading of 1000 gives 1200.
    return int64_t(monitor) * 3000 / 2499;
}

QString SupplyVoltageText(char sign, uint8_t raw, int perVolt) {
    return QLatin1Char(sign) + core::FormatWithPoint(double(raw) / perVolt, QStringLiteral("0.00"));
}

QString MilliText(int32_t milli) {
    return core::FormatWithPoint(double(milli) / 1000, QStringLiteral("0.000"));
}

bool PreampFilled(const DiagnosticsRecords& r) {
    if (r.model != devlink::model::Zef)
        return true;
    // The same editions for which ChooseFrames shows the preamplifier voltages, except that
    // edition 0 passes here without the power module flag.
    return r.zef.nEdition == 0 ||
           (r.zef.nEdition == 2 && (uint32_t(r.zef.lFeatureFlags) & PowerModule) && r.zef.nPmId == 0);
}

QString InhibitText(int16_t mode, int16_t signal) {
    if (mode == 0)
        return QStringLiteral("unused");
    return signal != 0 ? QStringLiteral("active") : QStringLiteral("idle");
}

PowerModuleTexts PowerModuleLine(const DiagnosticsRecords& r) {
    const QString u = MilliText(r.power.lBatteryVoltage);
    const int32_t i = r.power.lBatteryCurrent;
    const QString hv = BlankSigned(HighVoltageVolts(r.power.lHvMonitor)) + QStringLiteral(" V");
    const uint8_t pf = r.power.byPowerFlags;
    PowerModuleTexts t;
    // Both firmwares must be new enough before the power flags are believed. A module at 5 under
    // an older ZEF firmware falls to the next branch, which shows voltage and current without
    // asking the flags.
    const bool newModule = r.zef.byPmFirmwareVersion >= 5 && r.zef.nFirmwareVersion >= 0x1502;
    if (newModule) {
        const bool current = pf & 0x01, voltage = pf & 0x04;
        if (current && voltage)
            t.supply = u + QStringLiteral(" V / ") + BlankSigned(i) + QStringLiteral(" mA");
        else if (voltage)
            t.supply = u + QStringLiteral(" V");
        else if (current)
            t.supply = QString::number(i) + QStringLiteral(" mA");
        else
            t.supply = QStringLiteral("n.a.");
        t.highVoltage = (pf & 0x02) ? hv : QStringLiteral("n.a.");
    } else if (r.zef.byPmFirmwareVersion >= 3) {
        t.supply = u + QStringLiteral(" V") + QStringLiteral(" / ") + BlankSigned(i) + QStringLiteral(" mA");
        t.highVoltage = hv;
    } else {
        t.supply = u + QStringLiteral(" V");
        t.highVoltage = hv;
    }
    return t;
}

double PinScale(uint16_t scale, int16_t firmwareVersion) {
    return firmwareVersion >= 0x2003 && scale != 0 ? double(scale) : 3200.0;
}

double PinVolts(int16_t reading, int8_t offset, int8_t gain, double scale) {
    // The gain is in thousandths, so its int8_t range keeps the last divisor between 0.872 and
    // 1.127. Reading 3210, offset 10, scale 3200 and gain 0 give 1 V.
    const double v = (double(reading) - offset) / scale / (1 + gain / 1000.0);
    return v < 0 ? 0 : v;
}

std::optional<double> Pin5Resistance(uint16_t source, int16_t inputResistance, double volts) {
    if (inputResistance == 0)
        return std::nullopt;
    // The current through the input resistance is taken off the source's current. With source
    // 5000, 1 V and an input resistance of 10 this is 0.5 - 0.1 = 0.4, and the result 2500 ohms.
    const double ir = source / 10000.0 - volts / inputResistance;
    if (ir == 0)
        return std::nullopt;
    return volts * 1000 / ir;
}

QString ResistanceText(std::optional<double> ohms) {
    if (!ohms)
        return QStringLiteral("n.a.");
    if (*ohms > 8000)
        return QStringLiteral("> 8000");
    return QString::number(std::llround(*ohms));
}

QString ThermistorText(double ohms) {
    // Written as a negated range so that a NaN is refused too; the 0 that stands for no resistance
    // also ends here.
    if (!(ohms >= 400 && ohms <= 8000))
        return QStringLiteral("n.a.");
    return core::FormatWithPoint(3530 / std::log(ohms / 0.00721) - 273.15, QStringLiteral("0.00 °C"));
}

QString Temperature128Text(int16_t value) {
    // Tested before the division, which would turn the marker into -256.00 °C.
    if (value == devlink::kTemperatureNotMeasured)
        return QStringLiteral("n.a.");
    return core::FormatWithPoint(value / 128.0, QStringLiteral("0.00 °C"));
}

QString KibTemperatureText(int32_t tenths) {
    return core::FormatWithPoint(tenths / 10.0, QStringLiteral("0.0")) + QStringLiteral("   °C  ");
}

} // namespace extension_port
