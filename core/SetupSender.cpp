/*
 * Writes the stored measurement setup into the connected analyser, one device call after another,
 * and can take its high voltage down to zero. SendSetupToDevice works through the live records in
 * State().main.tSpectrum: channels, MCS input and timing, then the amplifier, the preamplifier
 * supply, the high voltage and the sweeps, and last what depends on the model. Analyser statuses
 * pass through Sent, and the first failure ends the routine, so earlier settings are then in the
 * device and later ones are not. While the voltage ramps, the polling refreshes the power record
 * that the loop conditions read. Some values are corrected first and stored back, so record and
 * device agree.
 */
#include "core/SetupSender.h"

#include "core/DeviceCalls.h"
#include "core/OfflineHandler.h"
#include "core/PaintedWait.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UserData.h"
#include "core/WindowHooks.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/tarso/Tarso.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

namespace core {

// Up to firmware 0x1405 the reported limits are ignored: the value is raised to at least 4, and
// the dalv edition then caps it at 4 as well, which pins it there. A setting of 9 thus stays 9
// normally but becomes 4 for dalv, while 2 becomes 4 for both.
int16_t CorrectedCoreClock(int16_t coreClock, int16_t zefFirmware, bool dalv, uint8_t minimum,
                           uint8_t maximum) {
    int16_t value = coreClock;
    if (zefFirmware <= 0x1405) {
        value = std::max<int16_t>(value, 4);
        if (dalv) {
            value = std::min<int16_t>(value, 4);
        }
    } else {
        // An analyser that reports its limits reversed still gets a value inside the upper one.
        value = std::max<int16_t>(value, minimum);
        // The upper limit comes last and so wins: limits of 8 and 6 give 6. std::clamp must not
        // replace the pair, because its result is undefined when the minimum exceeds the maximum.
        value = std::min<int16_t>(value, maximum);
    }
    return value;
}

bool SendsExtensionRs232(uint8_t extPortCaps, bool dalv) {
    // Bit 0 alone is enough to send. Without it, bit 1 or 2 still counts, but not for the dalv
    // edition: 0x06 sends only when dalv is false, and 0x08 by itself is skipped in both cases.
    const bool skip = (extPortCaps & 0x01) == 0 && ((extPortCaps & 0x07) == 0 || dalv);
    return !skip;
}

// Types 1 and 2 each need their own feature bit, while type 0 goes out as soon as either bit is
// set. An analyser with neither bit gets no filter command, and an unknown type is held back.
bool SendsEvalFilter(int16_t filterType, uint32_t featureFlags, uint32_t featureFlags2) {
    const bool lfRejection = (featureFlags & devlink::feature::LfRejectionFilter) != 0;
    const bool slowRise = (featureFlags2 & devlink::feature2::SlowRiseFilter) != 0;
    if (!lfRejection && !slowRise) {
        return false;
    }
    switch (filterType) {
    case 0:
        return true;
    case 1:
        return lfRejection;
    case 2:
        return slowRise;
    default:
        return false;
    }
}

int16_t CorrectedTdf(int16_t tdf) {
    return tdf < 100 ? int16_t(800) : tdf;
}

// The direction of the ramp does not matter. From 0 to 3000 V the limit is 3000 * 40 + 30000 =
// 150000 ms; from 0 to 500 V the sum is only 50000 ms, so the one-minute floor applies. That floor
// decides for steps below 750 V. The operands are widened before the subtraction, so it cannot
// overflow int.
int64_t HighVoltageWaitLimitMs(int fromVolts, int toVolts) {
    // A detector supply ramps at some tens of volts per second; 25 V/s is slower than any we drive.
    constexpr int64_t kMsPerVolt = 40;
    constexpr int64_t kMarginMs = 30000;
    constexpr int64_t kMinimumMs = 60000;
    const int64_t span = std::llabs(int64_t(toVolts) - int64_t(fromVolts));
    return std::max(kMinimumMs, span * kMsPerVolt + kMarginMs);
}

} // namespace core

namespace core {

namespace {

// The hourglass while the setup goes out; the default pointer again when the routine ends.
class BusyPointer {
public:
    BusyPointer() { SetBusyPointer(true); }
    ~BusyPointer() { SetBusyPointer(false); }
    // A copy would put the default pointer back when it is destroyed, while the routine is still
    // running.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Callers only have to return on false, because the main window has been told of the failure by
// then.
bool Sent(int16_t status) {
    return DoneForMain(status);
}

void ShowSettleWarning(const QString& text, int helpContext) {
    SetBusyPointer(false);
    PlayWarningSound();
    Message m;
    m.text = text;
    m.icon = Icon::Exclamation;
    m.helpButton = true;
    m.helpContext = helpContext;
    (void)ShowMessage(m);
}

bool FeatureOn(const core::SpectrumRecord& sp, uint32_t bit) {
    return (uint32_t(sp.tMcaStateZef.lFeatureFlags) & bit) != 0;
}

// The measured value comes from the power record and the target from the state record, so the gap
// shrinks only when the power record is read again.
int64_t HighVoltageGap(const core::SpectrumRecord& sp) {
    return std::llabs(int64_t(sp.tMcaPower.lHighVoltage) - int64_t(sp.tMcaState.nHighVoltage));
}

// An analyser whose high voltage never arrives is treated as lost: the main window goes offline.
bool WaitExpired(int64_t deadline) {
    if (platform::GetClock().NowMs() < deadline) {
        return false;
    }
    // No device call has failed at this point, so nobody has told the main window yet; doing it
    // here lets callers handle an expired wait just like a failed call.
    MainWindowOffline();
    return true;
}

// Reads the supply record, shows it in the status bar and pauses before the next look.
bool ReadPowerAndPause(devlink::McaPower& power) {
    if (!Sent(devlink::QORN_QUERY_POWER(power))) {
        return false;
    }
    if (MainWindowServices* main = MainWindow()) {
        main->UpdateStatusbar();
    }
    PaintedSleep(kHighVoltagePollMs);
    return true;
}

// Waits until the measured high voltage is within 10 V of the set one; a power fail or an inhibit ends the
// wait with its warning (`supplyCut` then tells the caller that no input will come to settle).
bool WaitForHighVoltage(bool& supplyCut) {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    // The limit is fixed once, from the gap at the start. With 200 V measured and 2000 V set it is
    // 1800 * 40 + 30000 = 102000 ms from now.
    const int64_t deadline = platform::GetClock().NowMs() +
                             HighVoltageWaitLimitMs(sp.tMcaPower.lHighVoltage, sp.tMcaState.nHighVoltage);
    while (HighVoltageGap(sp) > kHighVoltageTolerance) {
        if (WaitExpired(deadline)) {
            return false;
        }
        // The status goes into a local record on purpose. The live tMcaState holds the target
        // voltage and settings that are still to be sent, and reading into it would replace them
        // with the analyser's present values.
        devlink::McaState state{};
        if (!Sent(QueryStateChecked(state))) {
            return false;
        }
        if ((state.byStatusFlags & devlink::status::PowerFail) != 0) {
            ShowSettleWarning(QStringLiteral("MCA power fail! Charge battery.\r\rHV is turned off."), 10115);
            st.main.bReportHvShutdown = false;
            SetBusyPointer(true);
            supplyCut = true;
            // This counts as success because the link still works: the caller skips the countdown
            // and the rest of the setup is still sent.
            return true;
        }
        if (state.nHvInhibitSignal == 1) {
            ShowSettleWarning(QStringLiteral("HV inhibit! Check detector.\r\rHV is turned off."), 10116);
            st.main.bReportHvShutdown = false;
            supplyCut = true;
            return true;
        }
        // This refreshes the measured voltage that the loop condition tests next.
        if (!ReadPowerAndPause(sp.tMcaPower)) {
            return false;
        }
    }
    return true;
}

// Gives the input signal up to 30 s to settle after the high voltage has changed; Esc ends it early.
void CountDownInputSettling() {
    CoreVars& core = State().core;
    MainWindowServices* main = MainWindow();
    if (main != nullptr) {
        // The loop below dispatches events, so with input left enabled a user action could start
        // other work in the middle of the setup.
        main->SetInputEnabled(false);
    }
    core.bWatchEscape = true;
    // The flag is tested once per pass, so an Esc shortens the wait only after the current second
    // has run out.
    for (int n = kCountdownSeconds; core.bWatchEscape && n >= 1; --n) {
        ShowTip(QStringLiteral("Waiting ") + QString::number(n) +
                QStringLiteral(" seconds until the input signal is stable."));
        if (main != nullptr) {
            main->Refresh();
        }
        QCoreApplication::processEvents();
        platform::GetClock().Sleep(1000, true);
    }
    HideTip();
    if (main != nullptr) {
        main->SetInputEnabled(true);
    }
    core.bWatchEscape = false;
    if (main != nullptr) {
        main->TakeFocus();
    }
}

// Sets the high voltage, waits for it, and lets the input settle. False after a failed call.
bool SendHighVoltage() {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    const devlink::McaState& s = sp.tMcaState;
    st.main.bReportHvShutdown = true;
    const int32_t word = qornfncs::IntegersToUserData(s.nHvInhibitMode, s.nHighVoltage);
    if (!Sent(devlink::QORN_SET_USER_DATA(UserDataHighVoltage, word))) {
        return false;
    }
    // A voltage of 0 is not written to this slot, so switching off leaves the last working voltage
    // stored in the analyser.
    if (s.nHighVoltage != 0 && !Sent(devlink::QORN_SET_USER_DATA(UserDataLastHighVoltage, word))) {
        return false;
    }
    // This must be decided before the ramp: once the wait has succeeded the gap is within
    // tolerance, and the countdown would be left out.
    const bool countdown = HighVoltageGap(sp) > kHighVoltageTolerance;
    const int16_t status = devlink::QORN_SET_HIGH_VOLTAGES(s.nHighVoltage, s.nHvInhibitMode);
    // A refusal above 3000 V is tested before Sent sees the status, so it is reported to the user
    // without being handled as a lost link, and the setup goes on. At 3000 V or less a refusal is
    // passed to Sent like any other status.
    if (status == devlink::reply::Refused && s.nHighVoltage > 3000) {
        Message m;
        m.text =
            QStringLiteral("The present Qorn firmware does not allow to set the high voltage\rto more than "
                           "3000 V.\r\rThe high voltage remains unchanged.");
        m.icon = Icon::Information;
        (void)ShowMessage(m);
        return true;
    }
    bool supplyCut = false;
    if (!Sent(status) || !WaitForHighVoltage(supplyCut)) {
        return false;
    }
    // After a power fail or an inhibit the high voltage is off: there is no input to wait for.
    if (countdown && !supplyCut) {
        CountDownInputSettling();
    }
    return true;
}

bool SendMcaInput(const devlink::McaState& s) {
    const bool positive = s.nInputPolarity == 0;
    // Modes 3 and 4 carry the polarity in the mode itself, mode 0 picks one of two commands by it,
    // and mode 6 selects the input first and then sends the polarity separately. Any other mode
    // sends nothing and counts as success.
    switch (s.nAdcInputMode) {
    case 0:
        return Sent(positive ? devlink::QORN_SET_MCA_INPUT_AMPLIFIER_POS()
                             : devlink::QORN_SET_MCA_INPUT_AMPLIFIER_NEG());
    case 3:
        return Sent(devlink::QORN_SET_MCA_INPUT_DIRECT_POS());
    case 4:
        return Sent(devlink::QORN_SET_MCA_INPUT_DIRECT_NEG());
    case 6:
        return Sent(devlink::QORN_SET_MCA_INPUT_DIRECT_PIA()) &&
               Sent(positive ? devlink::QORN_SET_INPUT_POLARITY_POS()
                             : devlink::QORN_SET_INPUT_POLARITY_NEG());
    default:
        return true;
    }
}

bool SendExtensionPort(const core::SpectrumRecord& sp, bool dalv) {
    const devlink::McaStateZefEx& ex = sp.tMcaStateZefEx;
    const auto& f = ex.byExtPortFeature;
    if (!Sent(devlink::QORN_SET_EXTENSION_PORT(f[0], f[1], f[2], f[3], f[4], f[5]))) {
        return false;
    }
    const uint8_t caps = ex.byExtPortCaps;
    if (SendsExtensionRs232(caps, dalv) &&
        !Sent(devlink::QORN_SET_EXTENSION_RS232(ex.nExtRs232Divisor, uint8_t(ex.nExtRs232Format & 0xFF)))) {
        return false;
    }
    const auto polarity = [&ex](int line) { return int16_t((ex.byExtPolarity[0] >> line) & 1); };
    if ((caps & 0x02) != 0 &&
        (!Sent(devlink::QORN_SET_EXTENSION_POLARITY(1, polarity(1))) ||
         !Sent(devlink::QORN_SET_EXTENSION_PULSER_PERIOD(1, uint32_t(ex.lExtPulser1Period))) ||
         !Sent(devlink::QORN_SET_EXTENSION_PULSER_WIDTH(1, uint32_t(ex.lExtPulser1Width))))) {
        return false;
    }
    if ((caps & 0x04) != 0 && !Sent(devlink::QORN_SET_EXTENSION_POLARITY(2, polarity(2)))) {
        return false;
    }
    if ((caps & 0x08) != 0 &&
        (!Sent(devlink::QORN_SET_EXTENSION_POLARITY(3, polarity(3))) ||
         !Sent(devlink::QORN_SET_EXTENSION_PULSER_PERIOD(3, uint32_t(ex.lExtPulser2Period))) ||
         !Sent(devlink::QORN_SET_EXTENSION_PULSER_WIDTH(3, uint32_t(ex.lExtPulser2Width))))) {
        return false;
    }
    return true;
}

// The settings only a ZEF has, after the high voltage and the sweeps.
bool SendZefSettings() {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    devlink::McaStateZef& zef = sp.tMcaStateZef;
    const devlink::McaState& s = sp.tMcaState;
    const int16_t firmware = zef.nFirmwareVersion;
    const bool dalv = zef.nEdition == devlink::edition::Dalv;
    const uint32_t features2 = uint32_t(sp.tMcaStateZefEx2.lFeatureFlags2);

    if (!Sent(devlink::QORN_SET_FLAT_TOP_TIME(zef.nFlatTopTime)) ||
        !Sent(devlink::QORN_SET_SHAPING_TIME_PAIR(sp.tMcaSystemData.byShapingTimeLow,
                                                  sp.tMcaSystemData.byShapingTimeHigh))) {
        return false;
    }
    if (FeatureOn(sp, devlink::feature::TriggerFilter) &&
        !Sent(devlink::QORN_SET_TRIGGER_FILTER(zef.byTriggerFilterLow, zef.byTriggerFilterHigh))) {
        return false;
    }
    // The parameters come in two steps by firmware: 0x1405 gets numbers 0 to 2, and 0x2001 or
    // later also 3 and 4.
    if (firmware >= 0x1300) {
        if (!Sent(devlink::QORN_SET_TRIGGER_PARAM(0, zef.nTriggerThresholdCoefficient)) ||
            !Sent(devlink::QORN_SET_TRIGGER_PARAM(1, sp.tMcaStateZefEx.nTriggerThresholdCoefficientDirect)) ||
            !Sent(devlink::QORN_SET_TRIGGER_PARAM(2, zef.lFixedTriggerThreshold))) {
            return false;
        }
        if (firmware >= 0x2001 &&
            (!Sent(devlink::QORN_SET_TRIGGER_PARAM(3, sp.tMcaStateZefEx3.nFixedThresholdDirectInput)) ||
             !Sent(devlink::QORN_SET_TRIGGER_PARAM(4, sp.tMcaStateZefEx3.nFixedBaselineDirectInput)))) {
            return false;
        }
    }
    if (FeatureOn(sp, devlink::feature::BaselineRestoring) &&
        !Sent(devlink::QORN_SET_BASELINE_RESTORING(zef.byBaselineRestoring))) {
        return false;
    }
    if (SendsEvalFilter(zef.nEvalFilterType, uint32_t(zef.lFeatureFlags), features2) &&
        !Sent(devlink::QORN_SET_EVAL_FILTER_TYPE(zef.nEvalFilterType))) {
        return false;
    }
    if (FeatureOn(sp, devlink::feature::JitterCorrection) &&
        !Sent(devlink::QORN_SET_JITTER_CORRECTION(zef.byJitterCorrection))) {
        return false;
    }
    if (FeatureOn(sp, devlink::feature::GatingInput) &&
        !Sent(devlink::QORN_SET_GATING(zef.byGatingMode, zef.byGatingPolarity,
                                       uint8_t(zef.lGatingShift & 0xFF)))) {
        return false;
    }
    if (firmware >= 0x1304) {
        // The corrected value is stored in the live record before it is sent, so the program shows
        // and saves the clock the analyser was given. Firmware 0x1304 to 0x1405 still falls under
        // the fixed rule around 4.
        zef.nCoreClock = CorrectedCoreClock(zef.nCoreClock, firmware, dalv, sp.tMcaSystemData.byCoreClockMin,
                                            sp.tMcaSystemData.byCoreClockMax);
        if (!Sent(devlink::QORN_SET_CORE_CLOCK(zef.nCoreClock))) {
            return false;
        }
    }
    if (!Sent(devlink::QORN_SET_OFFSET_DAC(zef.nOffsetDac))) {
        return false;
    }
    if (FeatureOn(sp, devlink::feature::ExtensionPort) && !SendExtensionPort(sp, dalv)) {
        return false;
    }
    const int32_t stabWord = StabilisationWord(sp.nStabUserSetting, s.nStabCentroid != 0);
    if (!Sent(devlink::QORN_SET_USER_DATA(UserDataStabilisation, stabWord)) ||
        !Sent(devlink::QORN_SET_STAB_PARAM(sp.tMcaSystemData.nStabTime, sp.tMcaSystemData.lStabArea)) ||
        !Sent(devlink::QORN_SET_STABILISATION(sp.nStabUserSetting, s.nStabRoiBegin, s.nStabRoiEnd))) {
        return false;
    }
    // Without a centroid the setting is sent again as 0 with the same ROI limits. The user's own
    // choice is not lost by this, as it went into the user data word above, which
    // TakeStabilisationSetting reads back on a later connection.
    if (s.nStabCentroid == 0 && !Sent(devlink::QORN_SET_STABILISATION(0, s.nStabRoiBegin, s.nStabRoiEnd))) {
        return false;
    }
    // The option word goes out on the main window's behalf; a failed read has only closed the link, so the
    // main window still has to hear of it, but never twice.
    struct MainWindowOnce final : OfflineHandler {
        bool told = false;
        void QORNOffline() override {
            told = true;
            MainWindowOffline();
        }
    } main;
    if (!SetDeviceOptionBit(main, kOptionRejectedSpectrum, sp.bRejectedSpectrumOn)) {
        if (!main.told) {
            MainWindowOffline();
        }
        return false;
    }
    return true;
}

} // namespace

bool SendSetupToDevice() {
    ProgramState& st = State();
    // Being offline is no failure: there is nothing to program, and the records keep the setup.
    if (!st.core.bMcaOnline) {
        return true;
    }
    // The pointer and the sequence are scoped objects, so each early return below ends both.
    BusyPointer busy;
    const DeviceSequence sequence;
    core::SpectrumRecord& sp = st.main.tSpectrum;
    devlink::McaState& s = sp.tMcaState;
    const bool zef = sp.nMcaModel == devlink::model::Zef;

    if (st.core.bAdditionalDeviceConnected) {
        tarso::SetTarsoChannels(s.nMcsChannels);
        // Both branches yield whole seconds. A ZEF counts in 100 us steps, so 20000 / 10000 gives
        // 2; the other model counts in 10 ms steps, so 200 / 100 gives 2 as well.
        tarso::SetTarsoDwellTime(zef ? RoundToInt32(double(sp.tMcaStateZef.lTimePerChannel) / 10000.0)
                                     : RoundToInt32(double(s.nTimePerChannel) / 100.0));
    }
    if (!Sent(devlink::QORN_SET_ADC_RES_DISCR(s.nAdcChannels, s.nAdcLowerLevel, s.nAdcUpperLevel)) ||
        !Sent(devlink::QORN_SET_MCS_CHANNEL(s.nMcsChannels))) {
        return false;
    }
    switch (s.nMcsInputType) {
    case devlink::mcsinput::ExternalTtl:
        if (!Sent(devlink::QORN_SET_MCS_INPUT_TTL())) {
            return false;
        }
        break;
    case devlink::mcsinput::InputRate:
        if (!Sent(devlink::QORN_SET_MCS_INPUT_ICR())) {
            return false;
        }
        break;
    case devlink::mcsinput::Window:
        if (!Sent(devlink::QORN_SET_MCS_INPUT_DISCR())) {
            return false;
        }
        break;
    default:
        break;
    }
    if (!Sent(zef ? devlink::QORN_SET_TIME_PER_CHANNELZEF(sp.tMcaStateZef.lTimePerChannel)
                  : devlink::QORN_SET_TIME_PER_CHANNEL(s.nTimePerChannel)) ||
        !Sent(devlink::QORN_CLEAR_MEMORY()) || !Sent(devlink::QORN_CLEAR_TIME())) {
        return false;
    }
    int16_t zeroOffset = 0;
    // The chain runs from left to right and stops at the first failure. A ZEF takes its threshold
    // from its own record and in tenths, so the two threshold fields are not interchangeable.
    if (!Sent(devlink::QORN_SET_PZC_VALUE(s.nPzcValue, zeroOffset)) ||
        !Sent(devlink::QORN_SET_PZC_TIME_OFFSET(s.nPzcValue2, s.nPzcValue3)) ||
        !Sent(devlink::QORN_SET_FAST(s.nFastDiscriminator)) ||
        !Sent(devlink::QORN_SET_SLOW(s.nSlowDiscriminator)) ||
        !Sent(zef ? devlink::QORN_SET_THRESHOLD_TENTHS(sp.tMcaStateZef.nThreshold)
                  : devlink::QORN_SET_THRESHOLD(s.nThreshold)) ||
        !Sent(devlink::QORN_SET_GAIN(s.nCoarseGain, s.nFineGain)) ||
        !Sent(s.nShapingTimeSelect == 1 ? devlink::QORN_SET_SHAPING_TIME_LOW()
                                        : devlink::QORN_SET_SHAPING_TIME_HIGH()) ||
        !SendMcaInput(s) || !Sent(devlink::QORN_SET_PILE_UP_REJECTION(s.nPileUpRejection))) {
        return false;
    }
    // The record is read back after the distance is set, so it then holds the analyser's own
    // answer. SendZefSettings later takes its second set of feature flags from this same record.
    if ((uint32_t(sp.tMcaStateZefEx2.lFeatureFlags2) & devlink::feature2::MinEventDistance) != 0 &&
        (!Sent(devlink::QORN_SET_MINIMUM_EVENT_DISTANCE(sp.tMcaStateZefEx2.nMinEventDistance)) ||
         !Sent(devlink::QORN_QUERY_STATEZEF_EX2(sp.tMcaStateZefEx2)))) {
        return false;
    }
    // Only bits 4 to 7 describe the supplies to switch: 0x35 becomes 0x30. They are sent before
    // the high voltage step, whose polling overwrites the power record they are taken from.
    const int32_t preamp = sp.tMcaPower.lPreampPower & 0xF0;
    if (!Sent(devlink::QORN_SET_USER_DATA(UserDataPreampPower, preamp)) ||
        !Sent(devlink::QORN_SET_PREAMPLIFIER_POWER(int16_t(preamp)))) {
        return false;
    }
    // A ZEF gets a high voltage only if it reports a power module; other models get it in any
    // case.
    if ((!zef || FeatureOn(sp, devlink::feature::PowerModule)) && !SendHighVoltage()) {
        return false;
    }
    if (!Sent(devlink::QORN_SET_REPEAT(s.nSweeps))) {
        return false;
    }
    if (!zef) {
        s.nTdf = CorrectedTdf(s.nTdf);
        return Sent(devlink::QORN_SET_TDF(s.nTdf));
    }
    return SendZefSettings();
}

bool SwitchHighVoltageOff() {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    BusyPointer busy;
    const DeviceSequence sequence;
    // Only the analyser is set to 0. The target in the live state record stays, so a later
    // SendSetupToDevice ramps up to it again.
    if (!Sent(devlink::QORN_SET_HIGH_VOLTAGES(0, sp.tMcaState.nHvInhibitMode))) {
        return false;
    }
    const int64_t deadline =
        platform::GetClock().NowMs() + HighVoltageWaitLimitMs(sp.tMcaPower.lHighVoltage, 0);
    // The wait is for a reading of exactly 0, without the 10 V tolerance used when ramping to a
    // target. If the record already reads 0, no further query is made.
    while (sp.tMcaPower.lHighVoltage != 0) {
        if (WaitExpired(deadline)) {
            return false;
        }
        if (!ReadPowerAndPause(sp.tMcaPower)) {
            return false;
        }
    }
    return true;
}

} // namespace core
