/*
 * Holds the decisions of the connection and quit dialog as plain functions of the facts passed in,
 * with no device call and no window access. DescribeMode turns a mode into the texts, buttons,
 * focus and help number to show. OkOutcome, CancelOutcome and MistakeOutcome then say what a
 * button means in that mode, and the After... functions choose the next step once an action is
 * finished. The caller carries out the outcome and, for GoTo, comes back with the new mode.
 * ShowState is only an entry point: it is replaced by the mode that fits the state of the link.
 */
#include "core/InOutModes.h"

#include <array>
#include <utility>

namespace core::inout {
namespace {

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
const QString kTwoBreaks = QStringLiteral("\r\r");

// The 16-bit status word that begins with McaState.byStatusFlags.
uint16_t StatusWord(const devlink::McaState& state) {
    // The first byte is the low one: flags of 0x01 followed by a reserved byte of 0x02 give
    // 0x0201.
    return uint16_t(state.byStatusFlags | uint16_t(state.reserved95[0]) << 8);
}

// Checks in falling order of urgency: a hardware failure ends the choice, then a power failure on
// the first display, and only then comes the question about the setup. Each early return leaves
// the remaining fields at their defaults.
void ShowOnline(ModeDisplay& d, const ConnectionFacts& f) {
    const auto& state = f.connectState;
    d.hideBlink = true;
    d.escape = Escape::Cancel;
    if (state.nAcquisitionState == devlink::acqstate::HardwareFailure) {
        d.mode = mode::HardwareFailure;
        d.helpContext = 2003;
        d.cancel.visible = false;
        d.ok.place.kind = Place::Centred;
        d.focus = Focus::Ok;
        d.info = QStringLiteral("MCA hardware failure!");
        // Only a request to the caller; the link is not closed here.
        d.giveUpLink = true;
        return;
    }
    const uint16_t status = StatusWord(state);
    // Limited to the first display: after Continue a further ShowState passes this notice and
    // reaches the setup question, even if the status bits are still set.
    if (f.firstDisplay && (state.nAcquisitionState == devlink::acqstate::PowerFailure || status != 0 ||
                           state.nHvInhibitSignal != 0)) {
        d.mode = mode::PowerFailure;
        d.cancel.visible = false;
        d.ok.caption = QStringLiteral("Continue");
        d.ok.place.kind = Place::Centred;
        d.focus = Focus::Ok;
        d.info = QStringLiteral("MCA power failure!");
        // The battery bit wins over the inhibit signal when both are set. A power failure state
        // with neither of them ends in the general text with help number 2006.
        if ((status & devlink::status::PowerFail) != 0) {
            d.helpContext = 2004;
            d.request = QStringLiteral("Low battery or shut down. Please go to diagnostics.");
        } else if (state.nHvInhibitSignal != 0) {
            d.helpContext = 2005;
            d.request = QStringLiteral("HV inhibit. Please check detector.");
        } else {
            d.helpContext = 2006;
            d.request = QStringLiteral("Failure. Please go to diagnostics.");
        }
        return;
    }

    d.ok.caption = kYes;
    d.cancel.caption = kNo;
    // The focus starts on No, the answer that leaves the spectra in the analyser.
    d.focus = Focus::Cancel;
    QString info = QStringLiteral("Connected with ") + ModelText(state, f.connectZef) + QLatin1Char('#') +
                   QString::number(int16_t(state.nSerialNumber)) + QStringLiteral(" via ") + f.portName +
                   kTwoBreaks + PreviousApplicationLine(f.deviceAppTag);
    const int16_t acquisition = state.nAcquisitionState;
    // The voltage decides between the two Keep modes, and with it whether ResetAnalyser ramps the
    // voltage down first; the acquisition state changes only the text.
    if (f.connectPower.lHighVoltage <= 0) {
        if (acquisition == devlink::acqstate::Running)
            info += kTwoBreaks + QStringLiteral("Qorn is collecting data!");
        else if (acquisition == devlink::acqstate::WaitingForTrigger)
            info += kTwoBreaks + QStringLiteral("Qorn is waiting for trigger!");
        d.mode = mode::KeepHvOff;
    } else {
        if (acquisition == devlink::acqstate::Running)
            info += kTwoBreaks + QStringLiteral("HV on - Qorn is collecting data!");
        else if (acquisition == devlink::acqstate::WaitingForTrigger)
            info += kTwoBreaks + QStringLiteral("HV on - Qorn is waiting for trigger!");
        else
            info += kTwoBreaks + QStringLiteral("HV is on!");
        d.mode = mode::KeepHvOn;
    }
    d.info = info;

    if (ResetRequired(state, f.connectZef, f.tagAllowsKeeping)) {
        d.helpContext = 2008;
        d.request2 = QStringLiteral("Reset Qorn and clear all spectra?");
        d.request = QStringLiteral("No will disconnect the Qorn again!");
        // Turns KeepHvOn into ResetHvOn and KeepHvOff into ResetHvOff, so each pair of mode
        // numbers must stay two apart. OK still resets, but Cancel now gives up the link instead
        // of keeping the setup.
        d.mode = int16_t(d.mode + 2);
    } else {
        d.helpContext = 2007;
        d.request = QStringLiteral("Reset Qorn and clear all spectra?");
    }
}

void ShowOffline(ModeDisplay& d, const ConnectionFacts& f) {
    // Replaces ShowState, for which neither OkOutcome nor CancelOutcome has an answer.
    d.mode = mode::Reconnect;
    d.ok.caption = kYes;
    d.cancel.caption = kNo;
    // An analyser held by another application does answer, so the hint about cable and power is
    // left out and another device is offered instead.
    if (f.operatedElsewhere) {
        d.helpContext = 2001;
        d.request = QStringLiteral("Connect another Qorn?");
    } else {
        d.helpContext = 2002;
        d.request = QStringLiteral("Reconnect Qorn?");
        d.comm = QStringLiteral("Check communication cable and Qorn power!");
    }
    d.blink = true;
    d.focus = Focus::Ok;
    d.okFirstInTabOrder = true;
    d.showComm = true;
    d.infoVisible = false;
    d.escape = Escape::Cancel;
}

// A quit question: "Yes" at 4/50, "No" at 16/50, "Cancel! Don't exit." at 28/50, which Esc presses.
void QuitQuestion(ModeDisplay& d, int32_t help, const QString& info, const QString& request) {
    d.helpContext = help;
    d.info = info;
    d.request = request;
    d.ok = {true, kYes, {Place::Fiftieths, 4}};
    d.cancel = {true, kNo, {Place::Fiftieths, 16}};
    d.mistake = {true, {}, {Place::Fiftieths, 28}};
    d.focus = Focus::Ok;
    d.escape = Escape::Mistake;
}

// A closing notice: only "OK", centred.
void Notice(ModeDisplay& d, int32_t help, const QString& info) {
    d.helpContext = help;
    d.info = info;
    d.ok.place.kind = Place::Centred;
    d.cancel.visible = false;
}

} // namespace

QString ModelText(const devlink::McaState& state, const devlink::McaStateZef& zef) {
    if (!devlink::IsZefState(state))
        return QStringLiteral("MCA-KIB");
    QString text = QStringLiteral("MCA-ZEF");
    switch (zef.nEdition) {
    case devlink::edition::TolvOrSorn:
        // Both models report the same edition, so the serial number tells them apart: 2910 is
        // still a Sorn, 2911 is a Tolv.
        text += int16_t(state.nSerialNumber) <= 2910 ? QStringLiteral("Sorn") : QStringLiteral("Tolv");
        break;
    case devlink::edition::Ristel:
        text += QStringLiteral("Ristel");
        break;
    case devlink::edition::Dalv:
        text += QStringLiteral("Dalv");
        break;
    case devlink::edition::Fesk:
        text += QStringLiteral("Fesk");
        break;
    // An edition not listed keeps the plain "MCA-ZEF".
    default:
        break;
    }
    return text;
}

QString PreviousApplicationLine(const QString& tag) {
    static const std::array<std::pair<const char*, const char*>, 12> kPrograms = {{
        {"DRMO", "Dramosa"},
        {"0000", "basic state"},
        {"FALT", "Faltiro"},
        {"VLTA", "Toskelin"},
        {"VLTR", "Veltra"},
        {"BAVN", "Bavunet"},
        {"KNOF", "Knofelt"},
        {"MIRD", "Mirdavo"},
        {"PELV", "Pelvatri"},
        {"ZUBR", "Zubrino"},
        {"LUPR", "Luprano"},
        {"HOLT", "Holtemar"},
    }};
    // A tag missing from the table is shown as it is. The comparison is exact and respects case:
    // "KNOF" becomes "Knofelt", while "knof" stays "knof".
    QString name = tag;
    for (const auto& [known, program] : kPrograms) {
        if (tag == QLatin1String(known)) {
            name = QLatin1String(program);
            break;
        }
    }
    return QStringLiteral("Previous application mode was: ") + name;
}

bool ResetRequired(const devlink::McaState& state, const devlink::McaStateZef& zef, bool tagAllowsKeeping) {
    // The busy field is looked at only for a ZEF, as the ZEF record says nothing about a connected
    // KIB.
    const bool busyZef = devlink::IsZefState(state) && zef.nBusy != 0;
    return busyZef || !tagAllowsKeeping;
}

bool IsOperatedElsewhere(const devlink::McaState& state, const devlink::McaStateZef& zef) {
    // Both conditions are needed: a connection flag of 0 with a count of 0 does not mean that
    // another application is using the analyser.
    return devlink::IsZefState(state) && zef.nConnectionFlag == 0 && zef.nConnectionCount > 0;
}

QString OperatedElsewhereText(const devlink::McaStateZef& zef) {
    return kNotConnected + QStringLiteral("\rMCA-ZEF#") + QString::number(zef.nSerialNumber) +
           QStringLiteral(" is currently operated by another application!");
}

QString HighVoltageReading(int32_t volts, int16_t polarity) {
    if (volts == 0)
        return QStringLiteral("HV off");
    // A positive number gets a space in front, so 1200 V reads "HV = + 1200 V" with polarity 0 and
    // "HV = - 1200 V" with any other polarity.
    const QString number = volts > 0 ? QLatin1Char(' ') + QString::number(volts) : QString::number(volts);
    return (polarity == 0 ? QStringLiteral("HV = +") : QStringLiteral("HV = -")) + number +
           QStringLiteral(" V");
}

// The caller must go on with the mode in the result, not with the one it passed, since ShowState
// comes back as a concrete mode such as KeepHvOff or Reconnect.
ModeDisplay DescribeMode(int16_t m, const ConnectionFacts& f) {
    ModeDisplay d;
    d.mode = m;
    // Taken from the live state rather than from the record of the connection, because the quit
    // questions concern what the analyser is doing now. It changes the wording and the help
    // number, not the mode.
    const bool trigger = f.liveAcquisitionState == devlink::acqstate::WaitingForTrigger;
    switch (m) {
    case mode::ShowState:
        if (f.online)
            ShowOnline(d, f);
        else
            ShowOffline(d, f);
        break;
    case mode::QuitUnsaved:
        d.helpContext = 2101;
        d.info = QStringLiteral("Spectrum unsaved!");
        d.request = QStringLiteral("Exit?");
        d.ok.caption = kYes;
        d.cancel.caption = kNo;
        d.focus = Focus::Cancel;
        d.escape = Escape::Cancel;
        d.hideBlink = true;
        break;
    case mode::QuitMeasuring:
        QuitQuestion(d, trigger ? 2110 : 2104,
                     trigger ? QStringLiteral("MCA is still waiting for trigger!")
                             : QStringLiteral("Measurement still running!"),
                     trigger ? QStringLiteral("Stop waiting?") : QStringLiteral("Stop measurement?"));
        d.okFirstInTabOrder = true;
        break;
    case mode::QuitHvOn:
        QuitQuestion(d, 2105, QStringLiteral("HV is on!"), QStringLiteral("Turn off HV?"));
        d.okFirstInTabOrder = true;
        break;
    case mode::QuitMeasuringHvOn:
        QuitQuestion(d, trigger ? 2111 : 2106,
                     trigger ? QStringLiteral("MCA is still waiting for trigger - HV is on!")
                             : QStringLiteral("Measurement still running - HV is on!"),
                     trigger ? QStringLiteral("Stop waiting and turn off HV?")
                             : QStringLiteral("Stop Measurement and turn off HV?"));
        break;
    case mode::QuitPlain:
        // There is nothing to decide here, so No is hidden; OK confirms the exit and Esc presses
        // the button that stays in the program.
        d.helpContext = 2102;
        d.info = QStringLiteral("Don't forget switch off the Qorn!");
        d.ok.place = {Place::Fiftieths, 11};
        d.cancel.visible = false;
        d.mistake = {true, {}, {Place::Fiftieths, 24}};
        d.escape = Escape::Mistake;
        break;
    case mode::SwitchOffReminder:
        Notice(d, 2103, QStringLiteral("Don't forget switch off the Qorn!"));
        break;
    case mode::LeftRunning:
    case mode::LeftRunningHvOn:
        Notice(d, 2107,
               QStringLiteral("Qorn still active.") + kTwoBreaks +
                   QStringLiteral("Restart returns setup and data."));
        break;
    case mode::HvLeftOn:
        Notice(d, 2108, QStringLiteral("HV is on - don't switch off the Qorn!"));
        break;
    default:
        // Modes without texts of their own end here, among them HardwareFailure and PowerFailure
        // when passed directly, as their texts are made only through ShowState. The flag tells the
        // caller that this description brings none.
        d.setsTexts = false;
        break;
    }
    return d;
}

Outcome OkOutcome(int16_t m) {
    switch (m) {
    // These modes have nothing left to do at the analyser, so OK simply lets the exit go ahead.
    case mode::HardwareFailure:
    case mode::QuitPlain:
    case mode::SwitchOffReminder:
    case mode::LeftRunning:
    case mode::HvLeftOn:
    case mode::LeftRunningHvOn:
        return {Outcome::ConfirmClose};
    case mode::PowerFailure:
        return {Outcome::Continue};
    // Yes means the reset in all four modes; the Keep and Reset pairs differ only in what
    // CancelOutcome does with No.
    case mode::KeepHvOn:
    case mode::KeepHvOff:
    case mode::ResetHvOn:
    case mode::ResetHvOff:
        return {Outcome::ResetAnalyser};
    case mode::Reconnect:
        return {Outcome::Reconnect};
    case mode::QuitUnsaved:
        return {Outcome::ExitUnsaved};
    case mode::QuitMeasuring:
        return {Outcome::StopMeasurement};
    case mode::QuitHvOn:
        return {Outcome::SwitchHvOff};
    case mode::QuitMeasuringHvOn:
        return {Outcome::StopAndSwitchHvOff};
    default:
        return {};
    }
}

Outcome CancelOutcome(int16_t m, bool online, bool unsavedSpectrum) {
    // Without a link only two questions react to Cancel. The one about an unsaved spectrum is
    // among them because the spectrum is in the program's memory and needs no analyser.
    if (!online) {
        if (m == mode::Reconnect)
            return {Outcome::DeclineReconnect};
        if (m == mode::QuitUnsaved)
            return {Outcome::Close};
        return {};
    }
    switch (m) {
    case mode::KeepHvOn:
    case mode::KeepHvOff:
        return {Outcome::KeepSetup};
    case mode::ResetHvOn:
    case mode::ResetHvOff:
        return {Outcome::GiveUpLink};
    case mode::QuitUnsaved:
        return {Outcome::Close};
    case mode::QuitMeasuring:
        // The measurement is left alone: the next mode is only a notice, and its OK closes the
        // program.
        return {Outcome::GoTo, mode::LeftRunning};
    case mode::QuitHvOn:
        // The unsaved spectrum is asked about first. If that is confirmed with, say, 800 V still
        // on, AfterUnsavedConfirmed leads on to HvLeftOn, so the notice about the voltage is not
        // lost.
        return {Outcome::GoTo, unsavedSpectrum ? mode::QuitUnsaved : mode::HvLeftOn};
    case mode::QuitMeasuringHvOn:
        return {Outcome::GoTo, mode::LeftRunningHvOn};
    default:
        return {};
    }
}

Outcome MistakeOutcome(int16_t) {
    return {Outcome::Close};
}

Outcome AfterUnsavedConfirmed(const QuitFacts& f) {
    // A Dalv or Fesk closes without a notice about switching off, and so does an analyser that is
    // offline, whose last voltage reading is no longer current.
    if (!f.online || f.liveEdition == devlink::edition::Dalv || f.liveEdition == devlink::edition::Fesk)
        return {Outcome::ConfirmClose};
    return {Outcome::GoTo, f.liveHighVoltage < 1 ? mode::SwitchOffReminder : mode::HvLeftOn};
}

Outcome AfterMeasurementStopped(const QuitFacts& f) {
    // A successful transfer has just set this flag, so quitting after a stop normally passes
    // through the question about the unsaved spectrum.
    if (f.unsavedSpectrum)
        return {Outcome::GoTo, mode::QuitUnsaved};
    return {Outcome::ConfirmClose};
}

Outcome AfterHighVoltageOff(int16_t m, const QuitFacts& f) {
    if (f.unsavedSpectrum)
        return {Outcome::GoTo, mode::QuitUnsaved};
    const bool fesk = f.liveEdition == devlink::edition::Fesk;
    // The mode matters only for a Fesk: after a stopped measurement it closes at once, but when
    // only the voltage was switched off it still gets one of the notices below.
    if (!f.online || f.liveEdition == devlink::edition::Dalv || (m == mode::QuitMeasuringHvOn && fesk))
        return {Outcome::ConfirmClose};
    // The voltage can still be above zero here, because the polling also ends at its time limit;
    // the user is then told not to switch the analyser off.
    return {Outcome::GoTo, f.liveHighVoltage > 0 ? mode::HvLeftOn : mode::SwitchOffReminder};
}

} // namespace core::inout
