/*
 * Fills the live records from an analyser that already holds a setup, so that the program can
 * carry on with it. TakeOverDeviceSetup leads the way: the application tag in the analyser's user
 * data decides whether to go on, the connection records are copied, and then one reader after
 * another decodes its part, with the tag telling which words can be used. The readers share
 * State().core.lUserDataBuffer, so each must query its block before looking at words, and use them
 * before the next query. A failed reader ends the takeover as LinkLost. The remaining functions
 * work out sweep timing and decode ROI tables.
 */
#include "core/SetupTakeOver.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/OfflineHandler.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/UserData.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/zef_tools/ZefTools.h"

#include <cmath>

namespace core {

namespace {

bool TagIs(const QString& tag) {
    return State().core.sDeviceAppTag == tag;
}
bool IsZef() {
    return State().main.tSpectrum.nMcaModel == devlink::model::Zef;
}
// The index counts from the start of the block queried last. After QueryUserWords(0) it is the
// absolute word number; after a query of a later block, Word(0) is that block's first word.
int32_t Word(size_t index) {
    return State().core.lUserDataBuffer[index];
}

bool IsRepeatMode(int16_t mode) {
    return mode == 0 || mode == 1 || mode == 4 || mode == 100;
}

// No calibration at all, the two-point fit included.
void ClearCalibration(core::SpectrumRecord& sp) {
    ResetEnergyCalibrationInMemory(sp);
    sp.fECalFitSlope = 0;
    sp.fECalFitOffset = 0;
}

// Words 10 to 15 as the writer left them. Values that are no numbers at all come from a corrupted word and
// stand for no calibration.
bool ApplyCalibrationWords(core::SpectrumRecord& sp, bool withThirdPoint) {
    using qornfncs::UserDataToFloat;
    // Words 12 and 13 normally hold the channels of two points and 14 and 15 their energies. Both
    // channels being zero means that 14 and 15 hold a slope and an offset instead.
    if (Word(12) == 0 && Word(13) == 0) {
        const float slope = UserDataToFloat(Word(14));
        const float offset = UserDataToFloat(Word(15));
        // The test comes before the first assignment, so a false return leaves the record as it
        // was.
        if (!std::isfinite(slope) || !std::isfinite(offset)) {
            return false;
        }
        sp.fECalManCh = {0, 0, 0};
        sp.fECalManKev = {0, 0, 0};
        sp.fECalInpSlope = sp.fECalFitSlope = sp.fECalActSlope = slope;
        sp.fECalInpOffset = sp.fECalFitOffset = sp.fECalActOffset = offset;
        sp.fECalActSquare = 0;
        sp.nECalPoints = 2;
        // A slope below 0.001 is too flat for an energy axis. The float nearest to 0.001 is
        // slightly larger than the double, so a stored slope of 0.001 still passes.
        sp.bEnergyAxis = double(slope) >= 0.001;
        sp.nECalMethod = Word(14) != 0 || Word(15) != 0 ? 2 : 1;
        return true;
    }
    const std::array<float, 4> pair{UserDataToFloat(Word(12)), UserDataToFloat(Word(13)),
                                    UserDataToFloat(Word(14)), UserDataToFloat(Word(15))};
    // The third point starts as the one already in the record and stays if the analyser stores
    // none, but it is not counted then. It counts only when read from the analyser with both
    // channel and energy nonzero.
    qornfncs::ECalPoint third{sp.fECalManCh[2], sp.fECalManKev[2]};
    int16_t points = 2;
    if (!withThirdPoint) {
        third = {};
    } else if (Word(UserDataECal) != 0) {
        third = qornfncs::UserDataToECal(Word(UserDataECal), Word(UserDataECal + 1));
        points = third.fChannel != 0.0f && third.fEnergy != 0.0f ? 3 : 2;
    }
    for (float v : {pair[0], pair[1], pair[2], pair[3], third.fChannel, third.fEnergy}) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    sp.fECalManCh = {pair[0], pair[1], third.fChannel};
    sp.fECalManKev = {pair[2], pair[3], third.fEnergy};
    sp.fECalInpSlope = 0;
    sp.fECalInpOffset = 0;
    sp.nECalPoints = points;
    std::array<float, 3> active{sp.fECalActSlope, sp.fECalActOffset, sp.fECalActSquare};
    const bool usable =
        ComputeEnergyCalibration(active, sp.fECalManCh, sp.fECalManKev, points, sp.tMcaState.nAdcChannels);
    sp.fECalActSlope = active[0];
    sp.fECalActOffset = active[1];
    sp.fECalActSquare = active[2];
    if (usable) {
        std::array<float, 2> fit{sp.fECalFitSlope, sp.fECalFitOffset};
        (void)ComputeEnergyCalibration(fit, sp.fECalManCh, sp.fECalManKev, 2, sp.tMcaState.nAdcChannels);
        sp.fECalFitSlope = fit[0];
        sp.fECalFitOffset = fit[1];
        sp.bEnergyAxis = true;
    }
    sp.nECalMethod = 1;
    return true;
}

} // namespace

bool ReadApplicationTag(OfflineHandler& window) {
    CoreVars& core = State().core;
    if (!Done(QueryUserWords(0), window)) {
        return false;
    }
    core.sDeviceAppTag = qornfncs::UserDataToAppName(Word(UserDataAppTag));
    // An analyser last used as an oscilloscope has to be reset before its state means anything
    // here; with any other tag the words just read are enough.
    if (core.sDeviceAppTag != kTagOscilloscope) {
        return true;
    }
    int16_t reset = 0;
    try {
        reset = zef_tools::ResetMcaZefOscilloscope();
    } catch (...) {
        // The oscilloscope library could not be run: the analyser stays as it is.
        return true;
    }
    if (reset == 0) {
        window.QORNOffline();
        return false;
    }
    // The reset has made the earlier readings stale. State, ZEF state and user words are read
    // again because AdoptConnectionRecords copies these records later and the tag must be decoded
    // anew.
    if (!Done(QueryStateChecked(core.tConnectMcaState), window) ||
        !Done(devlink::QORN_QUERY_STATEZEF(core.tConnectMcaStateZef), window) ||
        !Done(QueryUserWords(0), window)) {
        return false;
    }
    core.sDeviceAppTag = qornfncs::UserDataToAppName(Word(UserDataAppTag));
    return true;
}

bool IsDeviceStateReusable() {
    const CoreVars& core = State().core;
    return IsDeviceStateReusableFor(core.tConnectMcaState, core.tConnectMcaStateZef);
}

void AdoptConnectionRecords() {
    ProgramState& st = State();
    st.main.tSpectrum.tMcaState = st.core.tConnectMcaState;
    st.main.tSpectrum.tMcaStateZef = st.core.tConnectMcaStateZef;
    st.main.tSpectrum.tMcaPower = st.core.tConnectMcaPower;
    // This comes last because it works from the state record copied above.
    AdoptModelOf(st.main.tSpectrum.tMcaState);
}

void TakeStabilisationSetting() {
    // This relies on the buffer still holding the block read by ReadApplicationTag. After a query
    // of another block the same index would pick a different word.
    State().main.tSpectrum.nStabUserSetting = qornfncs::LngToUInt(Word(UserDataStabilisation));
}

bool ReadOptionFlagsFromDevice() {
    if (!IsZef()) {
        return true;
    }
    core::SpectrumRecord& sp = State().main.tSpectrum;
    if (TagIs(kTagVeltra)) {
        if (!DoneOrClose(QueryUserWords(UserDataOptionFlags))) {
            return false;
        }
        // The valid bit tells a written option word from an empty one: a word of 0 does not mean
        // that the user chose to have the option off.
        if ((Word(0) & kOptionWordValid) != 0) {
            sp.bRejectedSpectrumOn = (Word(0) & kOptionRejectedSpectrum) != 0;
            return true;
        }
        sp.bRejectedSpectrumOn = false;
    }
    // Reached with another program's tag or without the valid bit. The word is started afresh with
    // that bit alone, so the next connection reads a defined state.
    return DoneOrClose(devlink::QORN_SET_USER_DATA(UserDataOptionFlags, kOptionWordValid));
}

bool ReadRoisFromDevice() {
    core::SpectrumRecord& sp = State().main.tSpectrum;
    if (TagIs(kTagVeltra) || TagIs(kTagOldVeltra)) {
        if (!DoneOrClose(QueryUserWords(UserDataMcsRois))) {
            return false;
        }
        // Decoded before the next query, which refills the buffer. MCS limits are checked against
        // the MCS channels, those of the other table against the ADC channels.
        sp.nRoiCount[core::view::Mcs] =
            DecodeRoiTable(State().core.lUserDataBuffer, sp.tMcaState.nMcsChannels, sp.Roi[core::view::Mcs]);
    }
    if (!TagIs(kTagVeltra)) {
        sp.nRoiCount[core::view::Mca] = 0;
        return true;
    }
    if (!DoneOrClose(QueryUserWords(UserDataMcaRois))) {
        return false;
    }
    sp.nRoiCount[core::view::Mca] =
        DecodeRoiTable(State().core.lUserDataBuffer, sp.tMcaState.nAdcChannels, sp.Roi[core::view::Mca]);
    return true;
}

bool ReadEnergyCalibrationFromDevice() {
    core::SpectrumRecord& sp = State().main.tSpectrum;
    if (!TagIs(kTagVeltra) && !TagIs(kTagOldVeltra)) {
        ClearCalibration(sp);
        return true;
    }
    if (!DoneOrClose(QueryUserWords(0))) {
        return false;
    }
    // Unreadable words are no link failure: the takeover goes on without a calibration.
    if (!ApplyCalibrationWords(sp, TagIs(kTagVeltra))) {
        ClearCalibration(sp);
    }
    return true;
}

bool ReadRepeatModeFromDevice() {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    st.main.nActiveRepeatMode = 0;
    if (TagIs(kTagVeltra) || TagIs(kTagSibling)) {
        if (!DoneOrClose(QueryUserWords(0))) {
            return false;
        }
        bool running = false;
        // One word yields three values: the mode is returned, while the sweeps done and the
        // running state come back through the arguments.
        st.main.nRepeatMode =
            qornfncs::UserDataToRepeatData(Word(UserDataRepeat), st.core.lSweepsDone, running);
        // A word that names no repeat mode is not ours to act on.
        if (!IsRepeatMode(st.main.nRepeatMode)) {
            st.main.nRepeatMode = 0;
        }
        // Only a KIB at 38400 baud can be too slow for modes 1 and 4; the repeat is dropped if
        // reading the data out would take longer than a sweep.
        if (!IsZef() && st.core.lBaudRate == 38400 &&
            (st.main.nRepeatMode == 1 || st.main.nRepeatMode == 4) &&
            KibRepeatTooFast(sp.tMcaState.nAdcChannels, sp.tMcaState.nMcsChannels,
                             sp.tMcaState.nTimePerChannel)) {
            st.main.nRepeatMode = 0;
        }
        st.core.nRepeatAutomation = 0;
        st.main.bRepeatSetupPending = true;
        // A repeat still running is stopped, and its word is rewritten as not running with zero
        // sweeps but the same mode.
        if (running) {
            if (!DoneOrClose(devlink::QORN_STOP_ACQUIRE()) ||
                !DoneOrClose(devlink::QORN_SET_USER_DATA(
                    UserDataRepeat, qornfncs::RepeatDataToUserData(0, false, st.main.nRepeatMode)))) {
                return false;
            }
        }
    } else {
        if (sp.tMcaState.nSweeps != 0 && !DoneOrClose(devlink::QORN_STOP_ACQUIRE())) {
            return false;
        }
        st.core.nRepeatAutomation = 0;
        st.main.nRepeatMode = 0;
        st.main.bRepeatSetupPending = true;
    }
    // The mode must be final here, because the timing is computed only for modes 1 and 4.
    UpdateSweepTiming();
    return true;
}

bool RestorePreamplifierPower() {
    const core::SpectrumRecord& sp = State().main.tSpectrum;
    const int32_t current = sp.tMcaPower.lPreampPower & 0xF0;
    const bool highVoltageOff = sp.tMcaPower.lHighVoltage == 0;
    if (!TagIs(kTagVeltra) && !TagIs(kTagOldVeltra)) {
        // With any other tag the stored word is not this program's, so the present supply setting
        // is recorded and nothing is switched.
        return DoneOrClose(devlink::QORN_SET_USER_DATA(UserDataPreampPower, current));
    }
    if (!DoneOrClose(QueryUserWords(0))) {
        return false;
    }
    const int32_t stored = Word(UserDataPreampPower);
    if (stored == current) {
        return true;
    }
    if (TagIs(kTagOldVeltra) && stored == 0) {
        return DoneOrClose(devlink::QORN_SET_USER_DATA(UserDataPreampPower, current));
    }
    // The supplies are switched only while no detector voltage is on.
    if (highVoltageOff) {
        return DoneOrClose(devlink::QORN_SET_PREAMPLIFIER_POWER(int16_t(stored)));
    }
    return true;
}

bool ReadTrendParametersFromDevice() {
    core::SpectrumRecord& sp = State().main.tSpectrum;
    if (!TagIs(kTagVeltra)) {
        sp.bTrendAnalysisOn = false;
        return true;
    }
    if (!DoneOrClose(QueryUserWords(0))) {
        return false;
    }
    if (Word(UserDataTrendOn) != 1) {
        sp.bTrendAnalysisOn = false;
        return true;
    }
    sp.bTrendAnalysisOn = true;
    if (!DoneOrClose(QueryUserWords(UserDataTrendParameters))) {
        return false;
    }
    trend99::TrendParameters& t = sp.Trend99;
    t.lMinCountingRate = Word(0);
    t.lMaxCountingRate = Word(1);
    // The returned half of the word is the maximum; the minimum is filled in through the first
    // argument.
    t.nMaxPeriod = qornfncs::UserDataToIntegers(t.nMinPeriod, Word(2));
    t.nIntervalWidth = int16_t(Word(3));
    t.fErrorProbability = qornfncs::UserDataToFloat(Word(4));
    // Results kept from an earlier analysis do not belong to the parameters just read.
    sp.sTrendErrors.clear();
    sp.sTrendResult.clear();
    return true;
}

bool SwitchDeviceToMcsMode() {
    ProgramState& st = State();
    devlink::McaState& state = st.main.tSpectrum.tMcaState;
    // An analyser already in MCS mode is left alone, and so is its measured data; the switch below
    // clears memory and time.
    if (state.nMode == devlink::mode::Mcs) {
        return true;
    }
    if (state.nAcquisitionState == devlink::acqstate::Running && !DoneOrClose(devlink::QORN_STOP_ACQUIRE())) {
        return false;
    }
    if (!IsZef() && !DoneOrClose(devlink::QORN_START_ACQUIRE(1, 0))) {
        return false;
    }
    if (!DoneOrClose(devlink::QORN_CLEAR_MEMORY()) || !DoneOrClose(devlink::QORN_CLEAR_TIME()) ||
        !DoneOrClose(devlink::QORN_SET_MODE_MCS()) || !DoneOrClose(QueryStateChecked(state))) {
        return false;
    }
    // The live record was refreshed by the query above, and the copy keeps the connection record
    // in step with the new mode.
    st.core.tConnectMcaState = state;
    return true;
}

TakeOverResult TakeOverDeviceSetup(OfflineHandler& window) {
    if (!ReadApplicationTag(window)) {
        return TakeOverResult::LinkLost;
    }
    const QString tag = State().core.sDeviceAppTag;
    // The state is examined only for the sibling tag. A refusal here comes before the live
    // spectrum record has been touched.
    if (!TagAllowsTakeOver(tag, tag == kTagSibling && IsDeviceStateReusable())) {
        return TakeOverResult::Declined;
    }
    AdoptConnectionRecords();
    // The words the tag came with: the user's stabilisation choice must describe the analyser's setting
    // before the first F4, or a file saved now carries a setting that contradicts its own ROI.
    TakeStabilisationSetting();
    // The order matters: the && chain stops at the first failure, and the mode switch stands last
    // because it clears the analyser's memory, which a failed read before it therefore does not
    // reach.
    const bool readAll = QueryExtendedState() && ReadOptionFlagsFromDevice() && ReadRoisFromDevice() &&
                         ReadEnergyCalibrationFromDevice() && ReadRepeatModeFromDevice() &&
                         RestorePreamplifierPower() && ReadTrendParametersFromDevice() &&
                         SwitchDeviceToMcsMode();
    if (!readAll) {
        return TakeOverResult::LinkLost;
    }
    State().main.bReportHvShutdown = true;
    State().main.nBatteryReportLevel = 11;
    return TakeOverResult::TakenOver;
}

int64_t TimePerChannel100us(const core::SpectrumRecord& spectrum) {
    if (spectrum.nMcaModel == devlink::model::Zef) {
        return int64_t(spectrum.tMcaStateZef.lTimePerChannel);
    }
    // One step of this field is 10 ms, or 100 units of 100 us: 5 becomes 500, which is 50 ms.
    return int64_t(spectrum.tMcaState.nTimePerChannel) * 100;
}

SweepTiming ComputeSweepTiming(int64_t timePerChannel100us, int mcsChannels, int32_t baudRate) {
    // For 1024 channels of 100 units the sweep lasts 10240 ms: watch is 7740, wait is 10187 at
    // 38400 baud and 10223 otherwise, and polling is every 1500. With 128 channels it lasts 1280
    // ms, so watch is -1220 and the interval drops to 1. Users of these values must expect
    // negative ones.
    const double sweepMs = double(mcsChannels) * double(timePerChannel100us) / 10.0;
    SweepTiming t;
    t.watch = RoundToInt32(sweepMs - 2500.0);
    t.wait = RoundToInt32(sweepMs - (baudRate == 38400 ? 53.0 : 17.0));
    t.pollInterval = t.watch <= 0 ? 1 : 1500;
    return t;
}

void UpdateSweepTiming() {
    ProgramState& st = State();
    const int16_t mode = st.main.nRepeatMode;
    // In other modes the timing values keep what was last computed.
    if (mode != 1 && mode != 4)
        return;
    const SpectrumRecord& sp = st.main.tSpectrum;
    const SweepTiming t =
        ComputeSweepTiming(TimePerChannel100us(sp), sp.tMcaState.nMcsChannels, st.core.lBaudRate);
    st.core.lSweepWatchTime = t.watch;
    st.core.lSweepWaitTime = t.wait;
    st.core.lRepeatPollInterval = t.pollInterval;
}

bool KibRepeatTooFast(int adcChannels, int mcsChannels, uint16_t timePerChannel10ms) {
    // Both times are in seconds, with 512 channels read out per second. For 4096 ADC and 512 MCS
    // channels the read-out takes 9 s; at 10 ms per channel the sweep lasts 5.12 s, which is too
    // fast. Equal times are still accepted.
    const double readOut = (double(adcChannels) + double(mcsChannels)) / 512.0;
    const double sweep = double(mcsChannels) * double(timePerChannel10ms) / 100.0;
    return readOut > sweep;
}

// A zero word ends the table, while a word with bad limits is skipped and later ones move up:
// good, bad, good, 0, good gives a count of 2. Entries beyond the count are not cleared, so
// callers must go by the count.
int16_t DecodeRoiTable(std::span<const int32_t> words, int channels,
                       std::array<core::RoiLimits, core::kMaxRois>& table) {
    int16_t count = 0;
    for (size_t i = 0; i < words.size() && i < size_t(core::kMaxRois); ++i) {
        if (words[i] == 0) {
            break;
        }
        int16_t last = 0;
        const int16_t first = qornfncs::UserDataToIntegers(last, words[i]);
        // The words come from the analyser: keep only ROIs that lie inside the spectrum.
        if (first < 0 || first > last || last >= channels) {
            continue;
        }
        table[size_t(count)] = core::RoiLimits{first, last};
        ++count;
    }
    return count;
}

} // namespace core
