/*
 * Turns the measurement record and the link settings into the status bar's texts and battery
 * picture. ComposeStatusbar derives from the analyser's model, edition, feature flags and input
 * type which of the six panels are visible, then calls the helper of each visible panel that has
 * content. The helpers read only what they are given and keep no state, so the same inputs give
 * the same content. The spectrum pointer in the inputs must point to a record.
 */
#include "main_window/StatusbarText.h"

#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"

#include <cstdlib>

namespace main_window {
namespace {

// A number as the status bar writes it after "=": one leading blank when it is not negative.
QString Str(int64_t value) {
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

// The 16-bit value read as 0..65535, as the spectrum-function library writes it.
QString Unsigned(int16_t value) {
    std::array<char, 6> buffer;
    buffer.fill(' ');
    // The largest value, 65535, fills five of the six places; only the length returned here is
    // taken over, so the padding blanks do not reach the text.
    const std::size_t digits = qornfncs::WriteUInt(buffer, value);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(digits));
}
QString Unsigned(uint16_t value) {
    // The cast keeps the bits: 40000 goes in as -25536 and is written as 40000 again.
    return Unsigned(static_cast<int16_t>(value));
}

QString EditionName(const devlink::McaStateZef& zef, const devlink::McaState& state) {
    switch (zef.nEdition) {
    // One edition number covers two names, told apart by the serial number: 2910 gives Sorn and
    // 2911 gives Tolv, while 32768 and above turn negative and give Sorn.
    case devlink::edition::TolvOrSorn:
        // The serial number is compared as the signed 16-bit value the analyser reports.
        return static_cast<int16_t>(state.nSerialNumber) <= 2910 ? QStringLiteral("Sorn")
                                                                 : QStringLiteral("Tolv");
    case devlink::edition::Ristel:
        return QStringLiteral("Ristel");
    case devlink::edition::Dalv:
        return QStringLiteral("Dalv");
    default:
        return {};
    }
}

bool HasPowerModule(const devlink::McaStateZef& zef) {
    return (static_cast<uint32_t>(zef.lFeatureFlags) & devlink::feature::PowerModule) != 0;
}

QString HighVoltageText(const devlink::McaState& state, const devlink::McaPower& power) {
    // A measured zero reads as off, whatever voltage is set.
    if (power.lHighVoltage == 0)
        return QStringLiteral("HV off");
    const int64_t set = state.nHighVoltage;
    const int64_t measured = power.lHighVoltage;
    // A reading within 2 V of the setting shows the setting: with 1000 set, 998 shows 1000 but 997
    // shows 997. The sign comes from the polarity, so the text reads "HV = + 1000 V".
    const int64_t shown = std::llabs(set - measured) < 3 ? set : measured;
    return (state.nHvPolarity == 0 ? QStringLiteral("HV = +") : QStringLiteral("HV = -")) + Str(shown) +
           QStringLiteral(" V");
}

} // namespace

QString AnalyserPanelText(const StatusbarInputs& in) {
    const SpectrumRecord& s = *in.spectrum;
    QString text;
    if (s.nMcaModel == devlink::model::Zef) {
        text = QStringLiteral("MCA-ZEF") + EditionName(s.tMcaStateZef, s.tMcaState) + QLatin1Char('#') +
               QString::number(s.tMcaStateZef.nSerialNumber) + QStringLiteral(" via ");
        // On a network link the analyser's own IP address stands in place of the port name.
        if (in.sPortName.contains(QLatin1String("Ethernet"), Qt::CaseInsensitive)) {
            const uint8_t* ip = s.tMcaStateZef.byIpAddress;
            text += QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
        } else {
            text += in.sPortName;
        }
    } else {
        text = QStringLiteral("MCA-KIB#") + QString::number(s.tMcaState.nSerialNumber) +
               QStringLiteral(" via ") + in.sPortName;
    }
    if (in.bAdditionalDeviceConnected)
        text += QStringLiteral(" / TARSO on ") + in.sAdditionalDevicePort;
    return text;
}

QString StabilisationPanelText(const devlink::McaState& state, const devlink::McaSystemData& system) {
    // The order matters: a zero centroid means off whatever the status says, and the step text is
    // left for a status that is neither error nor zero.
    if (state.nStabCentroid == 0)
        return QStringLiteral("Stabilization off");
    if (state.nStabStatus == devlink::kStabStatusError)
        return QStringLiteral("Stabilization Error");
    if (state.nStabStatus == 0)
        return QStringLiteral("Stabilization on");
    // Each direction has its own divisor: an offset of 4552 gives 0.5 and one of -5571 gives -0.5.
    const double offset = system.lStabOffset;
    const double fraction = offset / (system.lStabOffset < 0 ? 11142.0 : 9104.0);
    // Only the last four digits of the counter are shown, so 12345 appears as 2345.
    return QStringLiteral("Stab. = ") + core::FormatWithPoint(fraction, QStringLiteral("0%")) +
           QStringLiteral("  Step =") + Str(system.lStabCounter % 10000);
}

QString RepeatPanelText(const StatusbarInputs& in) {
    const devlink::McaState& state = in.spectrum->tMcaState;
    QString by;
    switch (in.nRepeatMode) {
    case 1:
        by = QStringLiteral("FW1");
        break;
    case 4:
        by = QStringLiteral("FW4");
        break;
    case 100:
        by = QStringLiteral("APP");
        break;
    // Without one of the three repeat modes the panel is free for the autosave notice, or stays
    // empty.
    default:
        return in.bAutosaveOn ? QStringLiteral("Spectrum will be autosaved.") : QString();
    }
    if (state.nSweeps == 0)
        return QStringLiteral("Infinite repeat mode by ") + by;
    // In mode 100 the program's own count is shown; in the other modes it is the analyser's, read
    // unsigned so that sweeps beyond 32767 do not turn negative.
    const QString current =
        in.nRepeatMode == 100 ? QString::number(in.lSweepsDone) : Unsigned(state.nCurrentSweep);
    return QStringLiteral("Sweep ") + current + QStringLiteral(" of ") + Unsigned(state.nSweeps) +
           QStringLiteral(" by ") + by;
}

// Pictures 1 to 3 belong to the USB charger and 4 to 7 to the rest. With capacity 60, charge 500
// and battery current 300 the result is 3 on the USB charger and 7 otherwise.
int BatteryPicture(const StatusbarInputs& in) {
    const SpectrumRecord& s = *in.spectrum;
    const int32_t charge = s.tMcaPower.lChargeCurrent;
    const int32_t battery = s.tMcaPower.lBatteryCurrent;
    const int16_t capacity = s.tMcaState.nBatteryCapacity;
    if (in.bUsbLink && in.bUsbChargerOn) {
        if (capacity >= 99)
            return 1;
        return charge < battery ? 2 : 3;
    }
    // This test comes before the one for a full battery: a Ristel with no charge current gives 4
    // at capacity 99 and 5 only from 100. Other editions give 4 at any capacity while the charge
    // current is below 20.
    if (s.tMcaStateZef.nEdition == devlink::edition::Ristel) {
        if (charge == 0 && capacity < 100)
            return 4;
    } else if (charge < 20) {
        return 4;
    }
    if (capacity >= 99)
        return 5;
    return charge < battery ? 6 : 7;
}

StatusbarContent ComposeStatusbar(const StatusbarInputs& in) {
    const SpectrumRecord& s = *in.spectrum;
    const bool zef = s.nMcaModel == devlink::model::Zef;
    const bool power = !zef || HasPowerModule(s.tMcaStateZef);
    // A Dalv with a power module still shows its high voltage but neither battery panel.
    const bool battery =
        !zef || (HasPowerModule(s.tMcaStateZef) && s.tMcaStateZef.nEdition != devlink::edition::Dalv);
    const bool stabilisation = zef && s.tMcaState.nMcsInputType != devlink::mcsinput::ExternalTtl;

    StatusbarContent c;
    // Panels 2 and 3 appear together; panel 3 gets no text here, and the picture is chosen only
    // when they are visible.
    c.visible = {true, power, battery, battery, stabilisation, true};
    c.text[0] = AnalyserPanelText(in);
    if (power)
        c.text[1] = HighVoltageText(s.tMcaState, s.tMcaPower);
    if (battery) {
        c.text[2] = QStringLiteral("Battery =") + Str(s.tMcaState.nBatteryCapacity) + QStringLiteral(" %");
        c.picture = BatteryPicture(in);
    }
    if (stabilisation)
        c.text[4] = StabilisationPanelText(s.tMcaState, s.tMcaSystemData);
    c.text[5] = RepeatPanelText(in);
    return c;
}

} // namespace main_window
