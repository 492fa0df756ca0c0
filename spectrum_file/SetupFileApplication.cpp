/*
 * Applies a setup or spectrum file, already read into holders, to the spectrum record, the program
 * state and, when online, the analyser. Apply has to run first: it takes the identity and model,
 * and CopySetup then copies the blocks, settles the repeat mode, sets the channel counts and sends
 * the setup last. TakeOver follows with the data, regions and calibration; it relies on the
 * channel count and on rowsCleared_, both left by CopySetup. Settings that the connected or
 * assumed model cannot take are fitted or left out on the way, often with a notice to the user.
 */
#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/Rounding.h"
#include "core/SetupSender.h"
#include "core/SpectrumReset.h"
#include "core/TextHelpers.h"
#include "core/UserData.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "spectrum_file/FileHelpers.h"
#include "spectrum_file/SetupFileRead.h"

#include <algorithm>
#include <limits>

namespace spectrum_file {
namespace {

// Saturates instead of wrapping: 2147483648 becomes 2147483647, so an overlong sweep cannot turn
// into a negative time.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// n x t / 10 ms, rounded, in 64 bits.
int64_t SweepMs(int64_t mcsChannels, int64_t timePerChannel) {
    // The time per channel is in tenths of a millisecond. Halves go to the even number: 5 channels
    // of 5 tenths make 2.5 ms, which becomes 2.
    return core::RoundHalfEven(static_cast<double>(mcsChannels * timePerChannel) / 10.0);
}

} // namespace

// Derives the waiting times for one sweep. 1024 channels of 100 tenths take 10240 ms, which gives
// a watch time of 7740, a wait time of 10187 at 38400 baud or 10223 at another rate, and polling
// every 1500. A sweep of 2500 ms or less has no watch time left and is polled at interval 1.
RepeatTiming RepeatTimingFor(int64_t mcsChannels, int64_t timePerChannel, int32_t baudRate) {
    const int64_t sweep = SweepMs(mcsChannels, timePerChannel);
    RepeatTiming timing;
    timing.lSweepWatchTime = Clamp32(sweep - 2500);
    timing.lSweepWaitTime = Clamp32(sweep - (baudRate == 38400 ? 53 : 17));
    timing.lRepeatPollInterval = timing.lSweepWatchTime <= 0 ? 1 : 1500;
    return timing;
}

bool SetupFileRead::Apply() {
    // A file opened without its data leaves the spectrum in memory whole: the analyser that measured it, its
    // status figures and the model it was measured on stay with it.
    const bool data = DataRequested();
    if (data) {
        TakeIdentity();
        AssumeModel();
    }
    if (!BaseSetupRequested())
        return true;
    // Must come after TakeIdentity, which clears this flag. For a setup without data the figures
    // have to be saved now, before CopySetup sends anything.
    if (data)
        vars_.bFileSetupInForce = true;
    else if (Online())
        KeepStatusFigures();
    // The result is held back so that the file's counter is restored below even when copying or
    // sending failed.
    const bool applied = CopySetup();
    // A changed channel count has cleared the spectra, the counter with them; it is still the file's.
    if (data)
        spectrum().lPurCounter = c_.lReadPurCounter;
    return applied;
}

void SetupFileRead::TakeIdentity() {
    vars_.FileDeviceType = c_.sReadDeviceType;
    vars_.FileSerialLine = c_.sReadSerialLine;
    vars_.FileHardwareLine = c_.sReadHardwareLine;
    vars_.FileFirmwareLine = c_.sReadFirmwareLine;
    vars_.FileDateText = c_.sReadDateText;
    vars_.FilePdCountsBlock = c_.sReadPdCountsBlock;
    vars_.FilePowerStateText = c_.sReadPowerStateText;
    vars_.FileBtBlock = c_.sReadBtBlock;
    vars_.FileStabOffsetBlock = c_.sReadStabOffsetBlock;
    vars_.FileStabOffsetMinBlock = c_.sReadStabOffsetMinBlock;
    vars_.FileStabOffsetMaxBlock = c_.sReadStabOffsetMaxBlock;
    vars_.FileStabCounterBlock = c_.sReadStabCounterBlock;
    vars_.FileRecCounterBlock = c_.sReadRecCounterBlock;
    vars_.FileRecErrorCounterBlock = c_.sReadRecErrorCounterBlock;
    vars_.FileTemperatureBlock = c_.sReadTemperatureBlock;
    vars_.bFileIdentityInForce = true;
    // The setup counts as the file's only once Apply goes on to copy it; a file read for its data
    // alone leaves the flag cleared.
    vars_.bFileSetupInForce = false;
    spectrum().lPurCounter = c_.lReadPurCounter;
}

void SetupFileRead::KeepStatusFigures() {
    // Sending the file's setup empties the analyser, whose figures a save of the spectrum in memory reads:
    // they are kept as they stand, as a file's carried ones are.
    if (vars_.bFileIdentityInForce)
        return;
    const devlink::McaSystemData& system = spectrum().tMcaSystemData;
    // Fills a block only while it is empty. After a first setup has emptied the analyser, a second
    // one therefore does not replace the saved figures with the new ones. The text has the form of
    // a file block: the key, a line break, the number.
    const auto keep = [](QString& carried, const char* key, int32_t figure) {
        if (carried.isEmpty())
            carried = QLatin1String(key) + QStringLiteral("\r\n") + QString::number(figure);
    };
    keep(vars_.FileStabOffsetBlock, "$STAB_OFFSET:", system.lStabOffset);
    keep(vars_.FileStabOffsetMinBlock, "$STAB_OFFSET_MIN:", system.lStabOffsetMin);
    keep(vars_.FileStabOffsetMaxBlock, "$STAB_OFFSET_MAX:", system.lStabOffsetMax);
    keep(vars_.FileStabCounterBlock, "$STAB_COUNTER:", system.lStabCounter);
    keep(vars_.FileRecCounterBlock, "$REC_COUNTER:", system.lRecCounter);
    keep(vars_.FileRecErrorCounterBlock, "$REC_ERROR_COUNTER:", system.lRecErrorCounter);
}

void SetupFileRead::AssumeModel() {
    // The model the file was read as: its identity's, also where the identity blocks were not taken over.
    if (Online() || c_.nFileModel == kNoModelNamed)
        return;
    const int16_t model = c_.nFileModel;
    // Compared before the assignment, as the dwell time factor below depends on the model and is
    // renewed only when that changes.
    const bool changed = spectrum().nMcaModel != model;
    spectrum().nMcaModel = model;
    // A KIB records no rejected spectrum: a switch left on by a ZEF's file would have the saves write empty
    // rejected blocks into the KIB's file.
    if (model == devlink::model::Kib)
        spectrum().bRejectedSpectrumOn = false;
    // The window hook is optional and may be unset.
    if (windows_.ShowAssumedModel)
        windows_.ShowAssumedModel(model);
    if (changed)
        state_.core.lDwellTimeFactor =
            core::DwellTimeFactorFor(state_.core.bAdditionalDeviceConnected, model == devlink::model::Kib,
                                     spectrum().bTrendAnalysisOn);
}

// Copies the blocks marked present into the spectrum record and sends the whole record at the end.
// The order carries meaning: the shaping time precedes the ZEF blocks, and channels, input, time
// and sweeps precede the repeat mode that is checked against them. Returns false when a channel
// count could not be set or a device call failed.
bool SetupFileRead::CopySetup() {
    core::SpectrumRecord& sp = spectrum();
    devlink::McaState& mca = sp.tMcaState;
    devlink::McaStateZef& zef = sp.tMcaStateZef;

    if (SetupPresent(kSetupAdc)) {
        if (Kib()) {
            // The upper level must stay below 31/32 of the channels: 4096 / 32 * 31 - 1 is 3967.
            // Dividing first loses nothing, since ReadAdc accepts only multiples of 128.
            const int limit = f_.nAdcChannels / 32 * 31 - 1;
            if (f_.nAdcUpperLevel > limit) {
                Notify(MessageLines(
                    {QStringLiteral("ULD according to $ADC exceeds the limit for the MCA-KIB."), QString(),
                     QStringLiteral("The value is fitted to MCA-KIB requirements.")}));
                f_.nAdcUpperLevel = static_cast<int16_t>(limit);
                // Keeps the lower level below the reduced upper one. Levels of 3970 and 4000 at
                // 4096 channels end as 3966 and 3967.
                if (f_.nAdcLowerLevel >= limit)
                    f_.nAdcLowerLevel = static_cast<int16_t>(limit - 1);
            }
        }
        mca.nAdcChannels = f_.nAdcChannels;
        mca.nAdcLowerLevel = f_.nAdcLowerLevel;
        mca.nAdcUpperLevel = f_.nAdcUpperLevel;
    }
    if (SetupPresent(kSetupPzc)) {
        mca.nPzcValue = f_.nPzcValue;
        mca.nPzcValue2 = f_.nPzcValue2;
        mca.nPzcValue3 = f_.nPzcValue3;
    }
    if (SetupPresent(kSetupFastDiscr))
        mca.nFastDiscriminator = f_.nFastDiscriminator;
    if (SetupPresent(kSetupSlowDiscr))
        mca.nSlowDiscriminator = f_.nSlowDiscriminator;
    if (SetupPresent(kSetupThreshold)) {
        // The two fields have different units: whole numbers here, tenths in the ZEF state. They
        // come from the same number in the file.
        mca.nThreshold = f_.nThreshold;
        zef.nThreshold = c_.nReadThresholdTenths;
    }

    const ZefEdition edition = Edition();
    const bool smallEdition =
        edition == ZefEdition::Tolv || edition == ZefEdition::Sorn || edition == ZefEdition::Ristel;
    if (SetupPresent(kSetupGain)) {
        // For the small editions any coarse gain other than 10 is replaced by 10. The fine gain of
        // the file is still taken over.
        if (Zef() && f_.nCoarseGain != 10 && smallEdition) {
            Notify(MessageLines(
                {QStringLiteral("The coarse gain according to $GAIN_VALUE cannot be set on MCA-ZEF %1.")
                     .arg(EditionName(edition)),
                 QString(), QStringLiteral("The current coarse gain remains unchanged.")}));
            f_.nCoarseGain = 10;
        }
        mca.nCoarseGain = f_.nCoarseGain;
        mca.nFineGain = f_.nFineGain;
    }
    // Has to run before CopyZefBlocks, because CopyTriggerFilter picks its target by the shaping
    // time selector set here and would otherwise go by the old one.
    CopyShapingTime(edition, smallEdition);
    if (Zef())
        CopyZefBlocks();

    CopyInputToHighVoltage();
    if (SetupPresent(kSetupMcsChannels))
        mca.nMcsChannels = f_.nMcsChannels;
    if (SetupPresent(kSetupMcsInput))
        mca.nMcsInputType = f_.nMcsInputType;

    // The time per channel in tenths of a millisecond, whichever branch supplies it;
    // TakeRepeatMode calculates the sweep from it.
    int64_t t = 0;
    if (SetupPresent(kSetupMcsTime)) {
        t = c_.lReadTimePerChannel;
        if (Zef())
            zef.lTimePerChannel = static_cast<uint32_t>(c_.lReadTimePerChannel);
        // The common state counts in steps of 10 ms: 200 tenths are 20 ms and give 2. Finer times
        // survive only in the ZEF field.
        mca.nTimePerChannel =
            static_cast<uint16_t>(qornfncs::LngToUInt(core::RoundToInt32(static_cast<double>(t) / 100.0)));
    } else {
        // Without the block the time already in the record applies. The ZEF field is in tenths as
        // it stands, while the common field needs the factor 100: 2 becomes 200.
        t = Zef() ? int64_t{zef.lTimePerChannel}
                  : int64_t{qornfncs::UIntToLng(static_cast<int16_t>(mca.nTimePerChannel))} * 100;
    }
    if (SetupPresent(kSetupMcsSweeps)) {
        mca.nSweeps = f_.nSweeps;
        state_.main.nRepeatMode = c_.nReadRepeatMode;
    } else {
        // Sweeps and repeat mode do not outlive a setup that has no such block; an earlier file's
        // repeat mode would otherwise start with this one.
        mca.nSweeps = 0;
        state_.main.nRepeatMode = 0;
    }
    if (SetupPresent(kSetupTdf)) {
        mca.nTdf = f_.nTdf;
        sp.nTdf = f_.nTdf;
    } else {
        // The device gets the default 800, while -1 in the spectrum's own field records that the
        // file named no value.
        mca.nTdf = 800;
        sp.nTdf = -1;
    }
    // Needs the ADC and MCS settings already copied above. It may still reset the repeat mode and
    // the sweeps, so it must precede the sending.
    if (!TakeRepeatMode(t))
        return false;

    // A changed channel count clears the spectra in memory.
    const display::DisplayVars& display = state_.display;
    // Compared before the two calls below set the new counts; afterwards the difference could no
    // longer be seen.
    const bool countsChange = display.nChannels[size_t{core::view::Mca}] != mca.nAdcChannels ||
                              display.nChannels[size_t{core::view::Mcs}] != mca.nMcsChannels;
    if (!core::SetMcaChannelCount(offline_, mca.nAdcChannels) ||
        !core::SetMcsChannelCount(offline_, mca.nMcsChannels))
        return false;
    // Kept for TakeOver, which marks the spectrum as having nothing unsaved when the rows were
    // cleared, even if no data was requested.
    rowsCleared_ = countsChange;

    TakeUsbCharger();
    if (Zef())
        CopyExtensionPort();
    // Sent last, when the record is complete.
    return core::SendSetupToDevice();
}

void SetupFileRead::CopyShapingTime(ZefEdition edition, bool smallEdition) {
    core::SpectrumRecord& sp = spectrum();
    devlink::McaState& mca = sp.tMcaState;
    devlink::McaStateZef& zef = sp.tMcaStateZef;
    devlink::McaSystemData& system = sp.tMcaSystemData;
    if (SetupPresent(kSetupDtc)) {
        // A KIB takes only the selector; the exact time and the two ranges below belong to the
        // ZEF.
        if (Kib()) {
            mca.nShapingTimeSelect = f_.nShapingTimeSelect;
        } else {
            // The time is in tenths, so the small editions stop at 2.0. Fitting it to 20 here also
            // keeps the general limit below from raising a second notice.
            if (vars_.FileShapingTime > 20 && smallEdition) {
                const QString name = EditionName(edition);
                Notify(MessageLines(
                    {QStringLiteral(
                         "The shaping time according to $DTC exceeds the limit for the MCA-ZEF %1.")
                         .arg(name),
                     QString(),
                     QStringLiteral("The value is fitted to MCA-ZEF %1 requirements.").arg(name)}));
                vars_.FileShapingTime = 20;
            }
            if (vars_.FileShapingTime > 255) {
                Notify(MessageLines(
                    {QStringLiteral("The shaping time according to $DTC exceeds the limit for the "
                                    "MCA-ZEF."),
                     QString(), QStringLiteral("The value is fitted to MCA-ZEF requirements.")}));
                vars_.FileShapingTime = 255;
            }
            // The device fields are bytes. The upper end has been fitted above; the clamp also
            // catches negative times from the file.
            const auto s = static_cast<uint8_t>(std::clamp<int>(vars_.FileShapingTime, 0, 255));
            // Up to 1.0 the low range is used, above it the high one, and the range not in use
            // gets default values. A time of 8 gives selector 1 with low 8 and high 20; a time of
            // 30 gives selector 2 with low 10 and high 30. CopyTriggerFilter later sets only the
            // filter of the range in use.
            if (s <= 10) {
                mca.nShapingTimeSelect = 1;
                system.byShapingTimeLow = s;
                system.byShapingTimeHigh = 20;
                zef.byTriggerFilterHigh = 1;
            } else {
                mca.nShapingTimeSelect = 2;
                system.byShapingTimeLow = 10;
                system.byShapingTimeHigh = s;
                zef.byTriggerFilterLow = 2;
            }
        }
        // A file that names only the selector leaves no shaping time known: the stand-in made of the selector
        // is no figure of the file's, which a save would otherwise write.
        sp.nShapingTime = c_.bReadShapingTime ? vars_.FileShapingTime : int16_t{0};
    }
}

void SetupFileRead::CopyInputToHighVoltage() {
    core::SpectrumRecord& sp = spectrum();
    devlink::McaState& mca = sp.tMcaState;
    devlink::McaSystemData& system = sp.tMcaSystemData;
    if (SetupPresent(kSetupInput)) {
        // Input mode 6 needs a ZEF, and when online one with firmware 0x2100 or later. Offline
        // there is no firmware to ask, so a ZEF accepts it. When the mode is refused, the polarity
        // of the block is dropped as well.
        const bool pia = f_.nAdcInputMode == 6;
        if (pia && Kib()) {
            NotifyWithHelp(MessageLines({QStringLiteral("The ADC input mode according to $INPUT"),
                                         QStringLiteral("is not available on MCA-KIB."), QString(),
                                         QStringLiteral("The parameter is ignored.")}),
                           10130);
        } else if (pia && Online() && ZefFirmware() < 0x2100) {
            NotifyWithHelp(MessageLines({QStringLiteral("The ADC input mode according to $INPUT"),
                                         QStringLiteral("is not available on the connected MCA-ZEF."),
                                         QString(), QStringLiteral("The parameter is ignored.")}),
                           10131);
        } else {
            mca.nAdcInputMode = f_.nAdcInputMode;
            mca.nInputPolarity = f_.nInputPolarity;
        }
    }
    if (SetupPresent(kSetupPur)) {
        mca.nPileUpRejection = f_.nPileUpRejection;
        // Only a connected ZEF without bit 0 of its second feature flags refuses the distance. A
        // distance of 0 raises no notice, as the user loses nothing by it.
        if (Online() && Zef() && (sp.tMcaStateZefEx2.lFeatureFlags2 & 1) == 0 &&
            c_.nReadMinEventDistance != 0)
            NotifyWithHelp(MessageLines({QStringLiteral("The minimum event distance according to $PUR"),
                                         QStringLiteral("is not available on the connected MCA-ZEF."),
                                         QString(), QStringLiteral("The parameter is ignored.")}),
                           10129);
        else
            sp.tMcaStateZefEx2.nMinEventDistance = c_.nReadMinEventDistance;
    }
    if (SetupPresent(kSetupStab)) {
        // Switched off, the device gets 0, but the file's setting stays in nStabUserSetting.
        mca.nStabCentroid = c_.sReadStabSwitch == QLatin1String("on") ? c_.nReadStabSetting : int16_t{0};
        mca.nStabRoiBegin = f_.nStabRoiBegin;
        mca.nStabRoiEnd = f_.nStabRoiEnd;
        sp.nStabUserSetting = c_.nReadStabSetting;
    }
    if (SetupPresent(kSetupStabParam)) {
        system.lStabArea = c_.lReadStabArea;
        system.nStabTime = c_.nReadStabTime;
    }
    // A KIB has no stabilisation to take them into: its file's two blocks are kept as they stand.
    vars_.FileStabBlock = Kib() ? c_.sReadStabBlock : QString();
    vars_.FileStabParamBlock = Kib() ? c_.sReadStabParamBlock : QString();
    // Replaces bits 4 to 7, which ReadPower collected, and keeps the rest. A stored 0x13 with 0x80
    // from the file becomes 0x83.
    if (SetupPresent(kSetupPower))
        sp.tMcaPower.lPreampPower = (sp.tMcaPower.lPreampPower & ~0xF0) | vars_.FilePreampPower;
    if (SetupPresent(kSetupHv)) {
        vars_.sHvSetupFileVoltage = vars_.FileHighVoltageText;
        vars_.sHvSetupFileInhibitMode = vars_.FileInhibitModeText;
        // The voltage is a plain amount, so the polarity is taken from the sign in the text: "-
        // 1500" gives 1500 and polarity 1.
        mca.nHighVoltage = c_.nReadHighVoltage;
        mca.nHvPolarity = vars_.FileHighVoltageText.contains(QLatin1Char('-')) ? int16_t{1} : int16_t{0};
        mca.nHvInhibitMode = InhibitModeOf(vars_.FileInhibitModeText);
        // The voltage is only noted here as coming from the file; this function itself does not
        // switch anything on.
        vars_.bHvSetupFilePending = true;
    }
}

// Called for a ZEF only, after CopyShapingTime. Baseline restoring, jitter correction and gating
// are passed over without a notice when the feature bit is missing, whereas the trigger and
// evaluation filters tell the user.
void SetupFileRead::CopyZefBlocks() {
    core::SpectrumRecord& sp = spectrum();
    devlink::McaStateZef& zef = sp.tMcaStateZef;
    const uint32_t features = FeatureFlags();
    if (SetupPresent(kSetupFlatTop))
        zef.nFlatTopTime = c_.nReadFlatTop;
    if (SetupPresent(kSetupOffsetDac))
        zef.nOffsetDac = c_.nReadOffsetDac;
    if (SetupPresent(kSetupTriggerFilter))
        CopyTriggerFilter();
    if (SetupPresent(kSetupTriggerParam)) {
        zef.nTriggerThresholdCoefficient = c_.nReadTriggerParam0;
        sp.tMcaStateZefEx.nTriggerThresholdCoefficientDirect = c_.nReadTriggerParam1;
        zef.lFixedTriggerThreshold = c_.lReadTriggerParam2;
        // -1 means that the file ended before the direct-input values; the record then keeps its
        // own.
        if (c_.nReadTriggerParam3 != -1)
            sp.tMcaStateZefEx3.nFixedThresholdDirectInput = c_.nReadTriggerParam3;
        if (c_.nReadTriggerParam4 != -1)
            sp.tMcaStateZefEx3.nFixedBaselineDirectInput = c_.nReadTriggerParam4;
    }
    if (SetupPresent(kSetupBaselineRestoring) && (features & (1u << 13)))
        zef.byBaselineRestoring = c_.byReadBaselineRestoring;
    // Either block leads here, because CopyEvaluationFilter takes its value from one holder for
    // both.
    if (SetupPresent(kSetupLfRejection) || SetupPresent(kSetupEvaluationFilter))
        CopyEvaluationFilter();
    if (SetupPresent(kSetupJitter) && (features & (1u << 11)))
        zef.byJitterCorrection = c_.byReadJitter;
    if (SetupPresent(kSetupGating) && (features & (1u << 8))) {
        zef.byGatingMode = c_.byReadGatingMode;
        zef.byGatingPolarity = c_.byReadGatingPolarity;
        // Only the low byte is the file's: 0x1234 with a shift of 0x56 becomes 0x1256. The
        // unsigned detour keeps the masking free of sign effects.
        zef.lGatingShift =
            static_cast<int32_t>((static_cast<uint32_t>(zef.lGatingShift) & ~0xFFu) | c_.byReadGatingShift);
        sp.bRejectedSpectrumOn = c_.bReadRejectedOn;
    }
    if (SetupPresent(kSetupCoreClock))
        zef.nCoreClock = c_.nReadCoreClock;
}

// Decides whether the trigger filter code can be used and stores it for the shaping range in use.
// A refused code leaves the record unchanged and does not fail the setup.
void SetupFileRead::CopyTriggerFilter() {
    core::SpectrumRecord& sp = spectrum();
    devlink::McaStateZef& zef = sp.tMcaStateZef;
    const uint8_t code = c_.byReadTriggerFilter;
    const bool twelve = (FeatureFlags() & (1u << 12)) != 0;
    bool accepted = false;
    // Offline the codes 0 to 4 are accepted. From firmware 0x1200 on, the analyser's own mask
    // decides: 0x0B allows 0, 1 and 3 but not 2. Older firmware with feature bit 12 allows 0 to 3.
    // Without that bit nothing can be changed, so a code equal to the present low filter passes in
    // silence and another one is reported.
    if (!Online())
        accepted = code <= 4;
    else if (ZefFirmware() >= 0x1200)
        accepted = code <= 31 && (static_cast<uint32_t>(sp.tMcaStateZefEx.lTriggerFilterMask) >> code) & 1u;
    else if (twelve)
        accepted = code <= 3;
    else if (code == zef.byTriggerFilterLow)
        return;
    if (!accepted) {
        if (Online())
            NotifyWithHelp(
                MessageLines({QStringLiteral("The trigger filter according to $MCA_ZEF_TRIGGER_FILTER"),
                              QStringLiteral("is not available on the connected MCA-ZEF."), QString(),
                              QStringLiteral("The current trigger filter remains unchanged.")}),
                10125);
        else
            NotifyWithHelp(
                MessageLines({QStringLiteral("The trigger filter according to $MCA_ZEF_TRIGGER_FILTER is "
                                             "unknown."),
                              QString(), QStringLiteral("The current trigger filter remains unchanged.")}),
                10127);
        return;
    }
    // The selector was set by CopyShapingTime if the file had a shaping time block; otherwise the
    // one already in the record decides.
    if (sp.tMcaState.nShapingTimeSelect == 1)
        zef.byTriggerFilterLow = code;
    else
        zef.byTriggerFilterHigh = code;
}

// Takes one value for both filter blocks: 0 needs no feature, 1 needs feature bit 10, and 2 needs
// bit 1 of the second flags. The features are checked only online; offline the value is stored as
// read.
void SetupFileRead::CopyEvaluationFilter() {
    core::SpectrumRecord& sp = spectrum();
    const int16_t value = c_.nReadLfRejection;
    if (Online()) {
        const bool lfMissing = value == 1 && (FeatureFlags() & (1u << 10)) == 0;
        const bool slowRiseMissing = value == 2 && (sp.tMcaStateZefEx2.lFeatureFlags2 & 2) == 0;
        if (lfMissing || slowRiseMissing) {
            // The evaluation-filter block's value wins whenever that block was read.
            const QString block = c_.nReadEvalFilter != -1 ? QStringLiteral("$MCA_ZEF_EVALUATION_FILTER")
                                                           : QStringLiteral("$MCA_ZEF_LF_REJECTION");
            NotifyWithHelp(
                MessageLines({QStringLiteral("The evaluation filter according to ") + block,
                              QStringLiteral("is not available on the connected MCA-ZEF."), QString(),
                              QStringLiteral("The current evaluation filter remains unchanged.")}),
                10128);
            return;
        }
    }
    sp.tMcaStateZef.nEvalFilterType = value;
}

// Checks a firmware repeat mode against the setup just copied and prepares the repeated
// measurement. A contradiction switches the repeat off but still returns true, so that the rest of
// the setup is applied; only a failed device call returns false.
bool SetupFileRead::TakeRepeatMode(int64_t t) {
    auto& main = state_.main;
    devlink::McaState& mca = spectrum().tMcaState;
    const int16_t mode = main.nRepeatMode;
    // Only modes 1 and 4 are run by the firmware; the others need none of the preparation below.
    if (mode != 1 && mode != 4)
        return true;
    // 64 bits are needed for n * t: 4096 channels of 42949672 tenths already exceed 32 bits by
    // far.
    const int64_t n = mca.nMcsChannels;
    const bool input = mca.nMcsInputType != 0;
    // Four things rule the mode out: too short a dwell time, on a KIB more than 6144 channels in
    // mode 1 with an input type other than 0, on a KIB mode 4 with input type 0, and a sweep whose
    // milliseconds exceed 32 bits. 4096 + 2048 channels are just allowed, 4096 + 4096 are not.
    const bool contradicts =
        !core::IsDwellTimeSufficient(Clamp32(t), mca.nAdcChannels, mca.nMcsChannels, mca.nMcsInputType,
                                     spectrum().bRejectedSpectrumOn) ||
        (Kib() &&
         ((input && mode == 1 && mca.nAdcChannels + mca.nMcsChannels > 6144) || (!input && mode == 4))) ||
        static_cast<double>(n * t) / 10.0 > 2147483647.0;
    if (contradicts) {
        Warn(MessageLines({QStringLiteral("Have read firmware repeat mode %1,").arg(mode),
                           QStringLiteral("but the setup parameters contradict this."), QString(),
                           QStringLiteral("Setting Repeat Mode to \"no\" !")}),
             10114);
        main.nRepeatMode = 0;
        // The sweeps go with the mode, as they were meant for the repeated measurement.
        mca.nSweeps = 0;
        return true;
    }
    // Directory and name of the setup file become the starting point for the files of the repeated
    // measurement, counted from 0.
    main.sRepeatDirectory = DirectoryOf(path_);
    main.sRepeatFilenameBegin = FileTitleOf(path_);
    main.lRepeatFilenameCount = 0;
    main.bRepeatSetupPending = true;
    // Offline the call is skipped by the short-circuit. A failure here ends CopySetup before
    // channel counts are set or the setup is sent.
    if (Online() && !core::DoneForMain(devlink::QORN_SET_USER_DATA(
                        core::UserDataRepeat, qornfncs::RepeatDataToUserData(0, false, mode))))
        return false;
    const RepeatTiming timing = RepeatTimingFor(n, t, state_.core.lBaudRate);
    state_.core.lSweepWatchTime = timing.lSweepWatchTime;
    state_.core.lSweepWaitTime = timing.lSweepWaitTime;
    state_.core.lRepeatPollInterval = timing.lRepeatPollInterval;
    return true;
}

void SetupFileRead::TakeUsbCharger() {
    // Needs a USB link and an actual request; 0 in the holder means that the file said neither on
    // nor off.
    if (!state_.core.bUsbLink || c_.nReadUsbCharger == 0)
        return;
    const bool on = c_.nReadUsbCharger == 1;
    if (windows_.ShowUsbCharger)
        windows_.ShowUsbCharger(on);
    // Charging is no reason to give the link up.
    (void)devlink::SET_USB_CHARGER(on ? int16_t{-1} : int16_t{0});
}

// There is no check for a port block here: whatever the holder contains, read or preset, goes into
// the record. The holder must therefore be filled sensibly beforehand.
void SetupFileRead::CopyExtensionPort() {
    core::SpectrumRecord& sp = spectrum();
    devlink::McaStateZefEx& ex = sp.tMcaStateZefEx;
    std::copy(c_.byReadPortFeature.begin(), c_.byReadPortFeature.end(), std::begin(ex.byExtPortFeature));
    ex.nExtRs232Divisor = static_cast<int16_t>(c_.nReadRs232Divisor);
    ex.nExtRs232Format = c_.nReadRs232Format;
    ex.byExtPolarity[0] = c_.byReadPortPolarity;
    ex.lExtPulser1Period = static_cast<int32_t>(c_.lReadPulserBPeriod);
    ex.lExtPulser1Width = static_cast<int32_t>(c_.lReadPulserBWidth);
    // The record's fields are signed, but the 32 bits are those of the unsigned count: a period of
    // 3000000000 is stored as -1294967296. Code that reads these fields must convert back.
    ex.lExtPulser2Period = static_cast<int32_t>(c_.lReadPulserDPeriod);
    ex.lExtPulser2Width = static_cast<int32_t>(c_.lReadPulserDWidth);
    sp.tMcaStateZefEx2.lExtPulser3Period = static_cast<int32_t>(c_.lReadPulserFPeriod);
    sp.tMcaStateZefEx2.lExtPulser3Width = static_cast<int32_t>(c_.lReadPulserFWidth);
}

// Take-over of the data.

bool SetupFileRead::TakeOver() {
    core::SpectrumRecord& sp = spectrum();
    // A file without inspection data must not inherit that of the previous spectrum, so the record
    // is emptied and only the measurement date, if there is one, is filled in.
    if (DataRequested() && DataMissing(kDataInspection)) {
        sp.bTrendAnalysisOn = false;
        sp.Inspection = {};
        if (DataPresent(kDataDate))
            sp.Inspection.sDate = core::FormatDateEnglish(c_.dReadDate, QStringLiteral("yyyy/mm/dd"));
    }
    if (DataRequested()) {
        if (DataPresent(kDataRemark)) {
            sp.sRemark1 = c_.sReadRemark[1];
            sp.sRemark2 = c_.sReadRemark[2];
        }
        if (DataPresent(kDataInspection)) {
            sp.bTrendAnalysisOn = c_.bReadTrendOn;
            core::InspectionInfo& info = sp.Inspection;
            info.sInspectionNumber1 = c_.sReadInspectionNumber[0];
            info.sInspectionNumber2 = c_.sReadInspectionNumber[1];
            info.sDate = c_.sReadInspectionDate;
            info.sInspector1 = c_.sReadInspector[0];
            info.sInspector2 = c_.sReadInspector[1];
            info.sSection1 = c_.sReadSection[0];
            info.sSection2 = c_.sReadSection[1];
            info.sFacilityName = c_.sReadFacilityName;
            info.sFacilityCode = c_.sReadFacilityCode;
            info.sMba = c_.sReadMba;
            info.sStratum = c_.sReadStratum;
            info.sItemDescription = c_.sReadItemDescription;
            // The reactor type belongs to the trend analysis and is left empty when that is off.
            info.sReactorType = c_.bReadTrendOn ? c_.sReadReactorType : QString();
            info.sInstrumentCode = c_.sReadInstrumentCode;
            info.sDeviceId = c_.sReadDeviceId;
            info.sComputerId1 = c_.sReadComputerId[0];
            info.sComputerId2 = c_.sReadComputerId[1];
            info.sDetectorType = c_.sReadDetectorType;
            info.sDetectorId1 = c_.sReadDetectorId[0];
            info.sDetectorId2 = c_.sReadDetectorId[1];
            info.sPreamplifierType = c_.sReadPreamplifierType;
            info.sPreamplifierId1 = c_.sReadPreamplifierId[0];
            info.sPreamplifierId2 = c_.sReadPreamplifierId[1];
        }
        // Comes before the rows, so that a failed transfer ends the function before it replaces
        // times and counts.
        if (!TakeTrend())
            return false;
        TakeTimesAndRows();
    }
    // Outside the data condition, because regions and calibration have request bits of their own
    // and can be read without the counts.
    if (!TakeRois() || !TakeCalibration())
        return false;

    auto& main = state_.main;
    // In both cases the counts in memory are the file's or have been cleared, so there is nothing
    // left to save.
    if (DataRequested() || rowsCleared_) {
        main.bSpectrumSmoothed = true;
        main.bUnsavedSpectrum = false;
    }
    // A file's stored result comes with its data; a read without data leaves the spectrum's own.
    if (DataRequested()) {
        main.bInspectionPage2Seen = false;
        // A result is taken only from a trend block with the analysis switched on; otherwise the
        // old result is emptied, as it would not fit the new data.
        const bool resultRead = DataPresent(kDataTrend) && c_.bReadTrendOn;
        sp.sTrendResult = resultRead ? c_.sReadTrendResult : QString();
        sp.sTrendErrors = resultRead ? c_.sReadTrendErrors : QString();
    }
    core::SetBusyPointer(false);
    state_.display.bSwapSpectra = false;
    return true;
}

// Without a trend block, or with the analysis off, the earlier parameters stay and nothing is
// sent.
bool SetupFileRead::TakeTrend() {
    if (!DataPresent(kDataTrend) || !c_.bReadTrendOn)
        return true;
    trend99::TrendParameters& trend = spectrum().Trend99;
    trend.lMinCountingRate = c_.lReadTrendMinRate;
    trend.lMaxCountingRate = c_.lReadTrendMaxRate;
    trend.nIntervalWidth = c_.nReadTrendWidth;
    trend.nMinPeriod = c_.nReadTrendMinPeriod;
    trend.nMaxPeriod = c_.nReadTrendMaxPeriod;
    trend.fErrorProbability = c_.fReadTrendErrorProbability;
    if (!Online())
        return true;
    // The parameters travel as five words into consecutive user data places starting here. The
    // first failed call stops the series, so the analyser may then contain a mixture of old and
    // new words.
    const int16_t first = core::UserDataTrendParameters;
    const std::array<int32_t, 5> words = core::TrendParameterWords(trend);
    for (int16_t k = 0; k < 5; ++k)
        if (!core::DoneForMain(
                devlink::QORN_SET_USER_DATA(static_cast<int16_t>(first + k), words[size_t(k)])))
            return false;
    return true;
}

// Replaces times, counts and rows with those of the file. Anything the file lacks is reset and not
// kept, as it would describe the previous spectrum.
void SetupFileRead::TakeTimesAndRows() {
    core::SpectrumRecord& sp = spectrum();
    sp.lStartTime =
        DataPresent(kDataDate)
            ? static_cast<int32_t>(qornfncs::DoubleToSeconds2(c_.dReadDate, qornfncs::NowAsDateValue()))
            : 0;
    // -1 stands for a count that is not known, which 0 could not express.
    sp.cyCounts = DataPresent(kDataCounts) ? c_.cyReadCounts : -1;
    sp.cyPdCounts = -1;
    // The separate real and dead times are used only as a pair. If one is missing, the measuring
    // time block supplies both, and without that both are 0.
    if (DataPresent(kDataRealTime) && DataPresent(kDataDeadTime)) {
        sp.dRealTime = c_.dReadRealTime;
        sp.lDeadTime = static_cast<int32_t>(c_.lReadDeadTime);
    } else if (DataPresent(kDataMeasTime)) {
        sp.dRealTime = c_.lReadRealTimeS;
        sp.lDeadTime = c_.lReadDeadTimeMs;
    } else {
        sp.dRealTime = 0;
        sp.lDeadTime = 0;
    }

    // Clearing first is necessary because copyRow writes only up to the last channel read; the
    // channels above would keep the old counts.
    sp.lData.Clear();
    const auto copyRow = [&](int row) {
        // The clamp protects the destination row. A last channel of -1 copies nothing, 1023 copies
        // 1024 channels.
        const int last = std::clamp<int>(c_.nReadLastChannel[size_t(row)], -1, core::kMaxChannels - 1);
        const auto from = c_.lReadData[row];
        std::copy(from.begin(), from.begin() + (last + 1), sp.lData[row].begin());
    };
    if (DataPresent(kDataMcs))
        copyRow(core::row::Mcs);
    if (c_.bReadRejectedMcs)
        copyRow(core::row::RejectedMcs);
    if (c_.bReadAmpData)
        copyRow(core::row::Mca);
    if (c_.bReadRejectedAmp)
        copyRow(core::row::RejectedMca);
    if (c_.bReadAdditional)
        copyRow(core::row::Additional);
    // The extension port's bytes and counters received with the file's spectrum belong to it.
    sp.byExtRs232Data = DataPresent(kDataRs232Input) ? c_.byReadRs232Input : decltype(sp.byExtRs232Data){};
    sp.lExtPortCounter =
        DataPresent(kDataPortCounters) ? c_.lReadPortCounters : decltype(sp.lExtPortCounter){};
    // The label is emptied together with the flag, so the name of an earlier additional spectrum
    // does not remain.
    state_.main.bAdditionalSpectrum = c_.bReadAdditional;
    state_.main.sAdditionalDataLabel = c_.bReadAdditional ? c_.sReadAdditionalLabel : QString();
}

bool SetupFileRead::TakeRois() {
    // Returns before the device is touched when neither kind of region was asked for.
    if ((c_.lDataRequested & (kDataRoi | kDataAmpRoi)) == 0)
        return true;
    core::SpectrumRecord& sp = spectrum();
    const auto take = [&](int view) {
        // Limits a count from the file to the size of the table. Entries beyond the count keep old
        // contents, and nRoiCount says how many are valid.
        const int count = std::clamp<int>(c_.nReadRoiCount[size_t(view)], 0, core::kMaxRois);
        std::copy(c_.tReadRoi[size_t(view)].begin(), c_.tReadRoi[size_t(view)].begin() + count,
                  sp.Roi[size_t(view)].begin());
        sp.nRoiCount[size_t(view)] = static_cast<int16_t>(count);
    };
    if (DataPresent(kDataRoi))
        take(core::view::Mcs);
    if (c_.bReadAmpRois)
        take(core::view::Mca);
    // Online the regions are written even if the file had none, and the result of that call
    // decides the return value.
    return !Online() || core::WriteRoisToDevice(offline_);
}

// Chooses between the calibration points and the slope and offset given in the file, and sets the
// coefficients in force. It needs the ADC channel count, so the setup must have been copied
// before. A calibration that cannot be computed is no failure; it leaves the energy axis off.
bool SetupFileRead::TakeCalibration() {
    constexpr uint32_t kCalibrationBits = kDataEnerFit | kDataEnerData | kDataEnerDataX;
    // Nothing is changed while one of the three calibration blocks is still marked as to be read.
    if ((c_.lDataRequested & kCalibrationBits) == 0 || (c_.lDataToRead & kCalibrationBits) != 0)
        return true;
    core::SpectrumRecord& sp = spectrum();
    const int channels = sp.tMcaState.nAdcChannels;
    // Off until one of the ways below yields a calibration.
    sp.bEnergyAxis = false;

    const bool fit = c_.lECalSources & kECalFromFit;
    const bool dataX = c_.lECalSources & kECalFromDataX;
    const bool data = c_.lECalSources & kECalFromData;
    // The extended block takes precedence and brings its own number of points. The plain block has
    // two, and the third place is set to 0 so that no old point remains there.
    const auto takePoints = [&] {
        if (dataX) {
            sp.fECalManCh = c_.fReadECalXChannels;
            sp.fECalManKev = c_.fReadECalXEnergies;
            return int{c_.nReadECalXPoints};
        }
        sp.fECalManCh = {c_.fReadECalChannels[0], c_.fReadECalChannels[1], 0.0f};
        sp.fECalManKev = {c_.fReadECalEnergies[0], c_.fReadECalEnergies[1], 0.0f};
        return 2;
    };
    const auto zeroCoefficients = [&] {
        sp.fECalFitSlope = sp.fECalFitOffset = 0;
        sp.fECalActSlope = sp.fECalActOffset = sp.fECalActSquare = 0;
    };
    // The points' calibration in force and, on success, the two-point fit beside it.
    const auto computeFromPoints = [&](int n) {
        core::ECalCoefficients k{sp.fECalActSlope, sp.fECalActOffset, sp.fECalActSquare};
        // The coefficients are calculated in a local copy and taken over only on success, so a
        // failure leaves those in the record as the caller set them.
        if (!core::ComputeEnergyCalibration(k, sp.fECalManCh, sp.fECalManKev, n, channels))
            return false;
        sp.fECalActSlope = k[0];
        sp.fECalActOffset = k[1];
        sp.fECalActSquare = k[2];
        // A second calculation with just the first two points gives the straight line kept beside
        // the calibration in force. Its result is not checked, as the main one has already
        // succeeded.
        std::array<float, 2> two{sp.fECalFitSlope, sp.fECalFitOffset};
        (void)core::ComputeEnergyCalibration(two, sp.fECalManCh, sp.fECalManKev, 2, channels);
        sp.fECalFitSlope = two[0];
        sp.fECalFitOffset = two[1];
        sp.bEnergyAxis = true;
        return true;
    };
    // A typed-in line has no square term, so fit and calibration in force are the same.
    const auto useTypedIn = [&] {
        sp.fECalFitSlope = sp.fECalActSlope = sp.fECalInpSlope;
        sp.fECalFitOffset = sp.fECalActOffset = sp.fECalInpOffset;
        sp.fECalActSquare = 0;
        sp.bEnergyAxis = true;
    };

    // With both sources the points are tried first, as method 1, and the file's slope and offset
    // serve as method 2 if that fails. A slope below 0.001 is not used: the method then stays 1,
    // the coefficients 0 and the axis off.
    if (fit && (data || dataX)) {
        const int n = takePoints();
        sp.nECalPoints = static_cast<int16_t>(n);
        sp.fECalInpSlope = c_.fReadECalFit[0];
        sp.fECalInpOffset = c_.fReadECalFit[1];
        // Must precede the calculation, so that a failed one does not leave the previous
        // spectrum's coefficients.
        zeroCoefficients();
        sp.nECalMethod = 1;
        if (!computeFromPoints(n) && sp.fECalInpSlope >= 0.001f) {
            sp.nECalMethod = 2;
            useTypedIn();
        }
    } else if (data || dataX) {
        const int n = takePoints();
        sp.nECalPoints = static_cast<int16_t>(n);
        sp.fECalInpSlope = sp.fECalInpOffset = 0;
        zeroCoefficients();
        sp.nECalMethod = 1;
        (void)computeFromPoints(n);
    } else {
        // With the slope and offset alone, old points are removed, since they would not belong to
        // this line.
        sp.fECalManCh = {};
        sp.fECalManKev = {};
        sp.fECalInpSlope = c_.fReadECalFit[0];
        sp.fECalInpOffset = c_.fReadECalFit[1];
        sp.nECalMethod = 2;
        // A slope under 0.001, 0 included, would give no usable energy scale, so the coefficients
        // become 0 and the axis stays off.
        if (sp.fECalInpSlope >= 0.001f)
            useTypedIn();
        else
            zeroCoefficients();
    }
    return !Online() || core::WriteEnergyCalibrationToDevice(offline_);
}

} // namespace spectrum_file
