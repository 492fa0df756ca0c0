/*
 * Writes fixed start values into the program state passed in, without addressing an analyser. The
 * program flags and the spectrum's own settings come first, then the device records inside the
 * same tSpectrum, and last the trend texts and the dwell time factor. Since the device records are
 * the live ones, these values count as the current setup until something else replaces them.
 */
#include "core/StartUpDefaults.h"

namespace core {
namespace {

void ApplyProgramStateDefaults(ProgramState& state) {
    CoreVars& core = state.core;
    core::MainVars& main = state.main;
    core::SpectrumRecord& spectrum = main.tSpectrum;

    core.nInOutMode = 0;
    main.bQuitConfirmed = false;
    main.bUnsavedSpectrum = false;
    main.bSpectrumSmoothed = false;
    main.bKeysLocked = false;
    main.bAcquiring = false;
    main.bEvaluationScreen = false;
    main.bRoiTableWindowShown = false;
    main.bDiagnosticsWindowShown = false;
    main.bWarnHighVoltageOff = true;
    main.bWarnStabilizationOff = true;
    main.bReportHvShutdown = true;
    spectrum.sTitle = QStringLiteral(" [Empty spectrum]");
    spectrum.sRejectTitle.clear();
    // The counts alone mark the tables as empty; the limits in Roi are left alone.
    spectrum.nRoiCount = {0, 0};
    spectrum.bEnergyAxis = false;
    spectrum.nECalMethod = 1; // graphical
    spectrum.nECalPoints = 2;
    main.nRepeatMode = 0;
    main.nActiveRepeatMode = 0;
    main.nRepeatCheckFilenames = 0;
    main.lMinCountsToSave = 0;
    main.nSaveAtLeastOneOf = 1;
    // Value 1 is the automatic centroid, and with bit 15 clear it does not refer to the rejected
    // spectrum.
    spectrum.nStabUserSetting = 1;
    spectrum.nShapingTime = 0;
    main.sCurrentSpectrumFile.clear();
}

// Offline, the records stand for the setup that will be sent: a ZEF with 4096 channels and a mid-range gain.
void ApplyDeviceRecordDefaults(core::SpectrumRecord& spectrum) {
    devlink::McaState& s = spectrum.tMcaState;
    s.nSweeps = 0;
    // The upper level and the preset ROI end are the last channel of the 4096 set in nAdcChannels
    // below, so the three have to be changed together.
    s.nAdcUpperLevel = 4095;
    s.nPresetRoiEnd = 4095;
    s.nTimePerChannel = 1;
    s.lRealTime = 0;
    s.lDeadTime = 0;
    s.lBt = 0;
    s.nAdcChannels = 4096;
    s.nThreshold = 2;
    s.nAdcLowerLevel = 0;
    s.nPresetRoiBegin = 0;
    s.nCoarseGain = 100;
    s.nFineGain = 10000;
    s.nFastDiscriminator = 800;
    s.nSlowDiscriminator = 600;
    s.nPzcValue = 1600;
    s.nPzcValue2 = 15;
    s.nPzcValue3 = 15;
    s.nStabCentroid = 0;
    s.nStabRoiBegin = 4;
    s.nStabRoiEnd = 120;
    s.nAdcInputMode = 0; // through the amplifier
    s.nShapingTimeSelect = 1;
    s.nPileUpRejection = 1;
    s.nInputPolarity = 0;
    s.nMcsInputType = devlink::mcsinput::ExternalTtl;
    s.nSerialNumber = 0;
    s.nHardwareVersion = 0;
    spectrum.nMcaModel = devlink::model::Zef;
    // Set along with nMcaModel so that the model and the firmware field both describe a ZEF. The
    // field is a signed 16-bit number, hence the cast.
    s.nFirmwareVersion = static_cast<int16_t>(devlink::kZefFirmwareMark);

    devlink::McaSystemData& sys = spectrum.tMcaSystemData;
    sys.byShapingTimeLow = 10;
    sys.byShapingTimeHigh = 20;

    devlink::McaStateZef& zef = spectrum.tMcaStateZef;
    zef.nMaxAdcChannels = 16384;
    // The complement sets every feature bit except the SD card's, so offline each other feature
    // counts as present.
    zef.lFeatureFlags = static_cast<int32_t>(~devlink::feature::SdCard);
    zef.byTriggerFilterLow = 3;
    zef.byTriggerFilterHigh = 3;
    zef.byMaxShapingTime = 255;
    zef.nFlatTopTime = 12;
    // The upper 24 bits keep what they hold: 0x1234 becomes 0x1214.
    zef.lGatingShift = (zef.lGatingShift & ~0xFF) | 20; // only the low byte is sent
    zef.nTriggerThresholdCoefficient = 112;
    zef.lTimePerChannel = 100;
    zef.nThreshold = 5;
    zef.nCoreClock = 4;

    s.nMcsChannels = 4096;
    s.lStartTime = 0;
    s.nTdf = 800;

    devlink::McaPower& power = spectrum.tMcaPower;
    power.lPreampPower = 0xF0; // all four preamplifier supplies on
    power.lBatteryCurrentKept = 0;
    power.lHvCurrentKept = 0;
    power.lPreampCurrentP12Kept = 0;
    power.lPreampCurrentN12Kept = 0;
    power.lPreampCurrentP24Kept = 0;
    power.lPreampCurrentN24Kept = 0;
    power.lBatteryVoltageKept = 0;
    power.lHvMonitorKept = 0;
    power.lChargeCurrentKept = 0;

    sys.lStabArea = 25000;
    sys.nStabTime = 10;
    sys.lCountsHigh = 0;
    sys.nCountsLow = 0;
    sys.lPdCountsHigh = 0;
    sys.nPdCountsLow = 0;
    sys.lStabCounter = 0;
    sys.lStabOffset = 0;
    sys.lStabOffsetMin = 0;
    sys.lStabOffsetMax = 0;
    sys.lRecCounter = 0;
    sys.lRecErrorCounter = 0;
}

} // namespace

// The trend result and error texts are emptied here, but the trend parameters in Trend99 are not
// touched, so values loaded earlier survive this call.
void ApplyStartUpDefaults(ProgramState& state) {
    ApplyProgramStateDefaults(state);
    ApplyDeviceRecordDefaults(state.main.tSpectrum);
    state.main.tSpectrum.sTrendResult.clear();
    state.main.tSpectrum.sTrendErrors.clear();
    state.core.lDwellTimeFactor = 1;
}

} // namespace core
