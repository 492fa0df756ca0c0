/*
 * Fills a program state with fixed values, from which the tests can compare written or re-read
 * spectrum files number by number. Two base functions replace the spectrum record and the
 * spectrum-file variables, then set device settings, measurement figures and channel counts. The
 * two repeat variants run their base function first and then overlay the figures of one finished
 * cycle, so that order must stay. Changing a value here also means changing the golden files and
 * the numbers the reader tests expect.
 */
#include "tests/spectrum_file/GoldenSpectra.h"

#include <cmath>

namespace spectrum_file_test {

// Replaces the record and the spectrum-file variables as a whole, but of the main and core state
// it sets just the fields named here; the others keep what the caller had. The references below
// all point into the one record, so the reset has to come before them.
void FillGoldenZef(core::ProgramState& state) {
    core::SpectrumRecord& sp = state.main.tSpectrum;
    sp = core::SpectrumRecord{};
    sp.nMcaModel = devlink::model::Zef;
    state.core.bMcaOnline = false;
    state.main.bAcquiring = false;
    state.main.nRepeatMode = 100;
    state.main.bAdditionalSpectrum = true;
    state.main.sAdditionalDataLabel = QStringLiteral("neutrons");
    state.main.bDebugWindowShown = true;
    state.spectrumFile = spectrum_file::SpectrumFileVars{};

    devlink::McaState& s = sp.tMcaState;
    s.nSerialNumber = 3012;
    s.nMcsChannels = 128;
    s.nAdcChannels = 128;
    s.nAdcLowerLevel = 3;
    s.nAdcUpperLevel = 120;
    s.nPzcValue = 1600;
    s.nPzcValue2 = 15;
    s.nPzcValue3 = 7;
    s.nFastDiscriminator = 800;
    s.nSlowDiscriminator = 600;
    s.nCoarseGain = 100;
    s.nFineGain = 12345;
    s.nShapingTimeSelect = 2;
    s.nAdcInputMode = 3;
    s.nInputPolarity = 1;
    s.nPileUpRejection = 1;
    s.nStabCentroid = 64;
    s.nStabRoiBegin = 40;
    s.nStabRoiEnd = 90;
    s.nHighVoltage = 1200;
    s.nHvPolarity = 1;
    s.nHvInhibitMode = 1;
    s.nMcsInputType = 2;
    s.nSweeps = 65535;
    s.lBt = 123456;

    devlink::McaStateZef& zef = sp.tMcaStateZef;
    zef.nHardwareVersion = 0x0203;
    zef.nFirmwareVersion = 0x2003;
    zef.nThreshold = 25;
    zef.nOffsetDac = 100;
    zef.byTriggerFilterLow = 1;
    zef.byTriggerFilterHigh = 3;
    zef.nFlatTopTime = 12;
    zef.nTriggerThresholdCoefficient = 112;
    zef.lFixedTriggerThreshold = 12345;
    zef.byBaselineRestoring = 3;
    zef.byJitterCorrection = 1;
    zef.nEvalFilterType = 1;
    zef.byGatingMode = 2;
    zef.byGatingPolarity = 1;
    zef.lGatingShift = 0x1234;
    zef.nCoreClock = 5;
    zef.nEdition = 0;
    zef.nDetectorTemperatureKept = -32768;
    zef.nMcaTemperatureKept = 4800;
    // The quick reader returns a dwell time of 1000.0 for the golden file, a tenth of this number.
    zef.lTimePerChannel = 10000;

    devlink::McaStateZefEx& ex = sp.tMcaStateZefEx;
    const uint8_t features[6] = {5, 1, 2, 3, 0, 7};
    std::copy(std::begin(features), std::end(features), ex.byExtPortFeature);
    ex.byExtPolarity[0] = 0x0A;
    ex.lExtPulser1Period = 1000;
    ex.lExtPulser1Width = 250;
    ex.nTriggerThresholdCoefficientDirect = 320;
    ex.nExtRs232Divisor = 651;
    ex.nExtRs232Format = 0x1B;
    // 3000000000 does not fit a signed 32-bit field and is held as -1294967296; only an unsigned
    // reading of the same bits gives the period back.
    sp.tMcaStateZefEx2.lExtPulser3Period = static_cast<int32_t>(3000000000u);
    sp.tMcaStateZefEx2.lExtPulser3Width = 40;
    sp.tMcaStateZefEx2.nMinEventDistance = 25;
    sp.tMcaStateZefEx3.nFixedThresholdDirectInput = 500;
    sp.tMcaStateZefEx3.nFixedBaselineDirectInput = 8000;

    devlink::McaSystemData& sys = sp.tMcaSystemData;
    sys.nPdCountsLow = 1;
    sys.lPdCountsHigh = 2;
    sys.nStabTime = 60;
    sys.lStabArea = 5000;
    sys.lStabOffset = -12;
    sys.lStabOffsetMin = -30;
    sys.lStabOffsetMax = 17;
    sys.lStabCounter = 99;
    sys.lRecCounter = 7;
    sys.lRecErrorCounter = 1;

    devlink::McaPower& power = sp.tMcaPower;
    power.lPreampPower = 0x50;
    // The fields ending in Kept are the stored readings. Their live counterparts stay as the reset
    // left them until FillGoldenRepeatZef gives some of them conflicting values.
    power.lPreampCurrentP12Kept = 35;
    power.lPreampCurrentN12Kept = -3;
    power.lPreampCurrentP24Kept = 120;
    power.lBatteryCurrentKept = 450;
    power.lHvCurrentKept = 1;
    power.lBatteryVoltageKept = 7400;
    power.lHvMonitorKept = 2499;
    power.byPreampVoltageP12Kept = 192;
    power.byPreampVoltageN12Kept = 191;
    power.byPreampVoltageP24Kept = 193;
    power.nPin3ReadingKept = 320;

    // 2026-03-02 08:15:30 in the analyser's seconds, which count from 1969-12-31 16:00 UTC.
    sp.lStartTime = 1772439330 + 28800;
    // The quick reader gets 600.0 back from the golden file, so the quarter second does not
    // survive.
    sp.dRealTime = 600.25;
    sp.lDeadTime = 2500;
    // This is 2^48 - 1, the largest 48-bit count.
    sp.cyCounts = 281474976710655;
    sp.lPurCounter = 17;
    sp.nTdf = 800;
    sp.Roi[0][0] = {10, 20};
    sp.Roi[0][1] = {30, 45};
    // Two ROIs in the first row and none in the second; the counts must match the entries filled
    // above. The ROIs must not share a channel either, as the quick reader rejects such a file.
    sp.nRoiCount = {2, 0};
    sp.sRemark1 = QStringLiteral("Drum 17, north store\r\nsecond line");
    // A "$" starts a key line in the file, so it cannot stand in a remark; the quick reader gets
    // "Cost 5¤" back.
    sp.sRemark2 = QStringLiteral("Cost 5$");
    sp.bRejectedSpectrumOn = true;
    sp.bTrendAnalysisOn = true;
    sp.Trend99.lMinCountingRate = 1000;
    sp.Trend99.lMaxCountingRate = 20000;
    sp.Trend99.nIntervalWidth = 300;
    sp.Trend99.nMinPeriod = 30;
    sp.Trend99.nMaxPeriod = 60;
    sp.Trend99.fErrorProbability = 0.01f;
    sp.sTrendResult = QStringLiteral("No trend found.");
    // The top bit is set beside the value 64, which equals nStabCentroid above; as a signed 16-bit
    // number the whole is -32704.
    sp.nStabUserSetting = static_cast<int16_t>(0x8000 | 64);
    sp.nShapingTime = 24;
    core::InspectionInfo& info = sp.Inspection;
    info.sInspectionNumber1 = QStringLiteral("2026041");
    info.sInspectionNumber2 = QStringLiteral("A7");
    info.sDate = QStringLiteral("03/02/2026");
    info.sInspector1 = QStringLiteral("Berg");
    info.sInspector2 = QStringLiteral("Lind");
    info.sSection1 = QStringLiteral("S3");
    info.sSection2 = QStringLiteral("12");
    info.sFacilityName = QStringLiteral("Fuel store, hall 2");
    info.sFacilityCode = QStringLiteral("XYZ");
    info.sMba = QStringLiteral("MB01");
    info.sStratum = QStringLiteral("ST4");
    info.sItemDescription = QStringLiteral("Drum 17");
    info.sReactorType = QStringLiteral("LWR");
    info.sInstrumentCode = QStringLiteral("QZ-1");
    info.sDeviceId = QStringLiteral("3012");
    info.sComputerId1 = QStringLiteral("PC");
    info.sComputerId2 = QStringLiteral("01");
    info.sDetectorType = QStringLiteral("NaI");
    info.sDetectorId1 = QStringLiteral("D9");
    info.sDetectorId2 = QStringLiteral("001");
    info.sPreamplifierType = QStringLiteral("PA-2");
    info.sPreamplifierId1 = QStringLiteral("P");
    info.sPreamplifierId2 = QStringLiteral("002");
    // Must equal the number of channel and energy pairs filled below. Their channels stay under
    // 128, because the printout's reader rejects a point beyond the amplitude channels.
    sp.nECalPoints = 3;
    sp.fECalManCh = {10.5f, 50.0f, 100.0f};
    sp.fECalManKev = {32.1f, 661.657f, 1332.5f};
    // The fit deliberately differs from the line through the first two points, whose slope is
    // 629.557 / 39.5, about 15.94, so a test can tell which calibration a reader used.
    sp.fECalFitSlope = 15.0f;
    sp.fECalFitOffset = -125.25f;
    for (std::size_t i = 0; i < sp.byExtRs232Data.size(); ++i)
        sp.byExtRs232Data[i] = static_cast<uint8_t>(i * 7 % 256);
    sp.lExtPortCounter = {1, 4294967295u, 42};

    // Each row gets its own pattern, so swapped rows or shifted channels show up. In the MCS row
    // channel 2 holds 2 * 37 + 5 = 79 and channel 127 holds 4699 % 1000 + 5 = 704, both of which
    // the reader tests expect.
    for (int i = 0; i < 128; ++i) {
        const auto c = static_cast<std::size_t>(i);
        sp.lData[core::row::Mcs][c] = static_cast<uint32_t>(i * 37 % 1000 + 5);
        sp.lData[core::row::RejectedMcs][c] = static_cast<uint32_t>(i % 7);
        // A bell curve around channel 60 on a floor of 3: channel 60 holds 1003, channels 56 and
        // 64 hold 368 + 3 = 371, and channel 0 holds 3.
        sp.lData[core::row::Mca][c] =
            static_cast<uint32_t>(std::lround(1000 * std::exp(-std::pow((i - 60) / 4.0, 2))) + 3);
        sp.lData[core::row::RejectedMca][c] = static_cast<uint32_t>(i / 16);
        sp.lData[core::row::Additional][c] = static_cast<uint32_t>(i * 2);
    }
    // Counts of ten, nine and eight digits replace the pattern in channels 3 to 5, so these lines
    // must follow the loop. The first also exceeds the signed 32-bit range.
    sp.lData[core::row::Mcs][3] = 4000000000u;
    sp.lData[core::row::Mcs][4] = 123456789u;
    sp.lData[core::row::Mcs][5] = 12345678u;
}

// Versions, threshold and time per channel go into the common McaState here, where FillGoldenZef
// uses the ZEF state.
void FillGoldenKib(core::ProgramState& state) {
    core::SpectrumRecord& sp = state.main.tSpectrum;
    sp = core::SpectrumRecord{};
    sp.nMcaModel = devlink::model::Kib;
    state.core.bMcaOnline = false;
    state.main.bAcquiring = false;
    state.main.nRepeatMode = 0;
    state.main.bAdditionalSpectrum = false;
    state.main.bDebugWindowShown = false;
    state.spectrumFile = spectrum_file::SpectrumFileVars{};

    devlink::McaState& s = sp.tMcaState;
    s.nSerialNumber = 417;
    s.nHardwareVersion = 0x0412;
    s.nFirmwareVersion = 0x0107;
    s.nMcsChannels = 256;
    s.nAdcChannels = 4096;
    s.nAdcUpperLevel = 4095;
    s.nPzcValue = 1600;
    s.nPzcValue2 = 15;
    s.nPzcValue3 = 15;
    s.nFastDiscriminator = 800;
    s.nSlowDiscriminator = 600;
    s.nThreshold = 2;
    s.nCoarseGain = 1000;
    s.nFineGain = 10000;
    s.nShapingTimeSelect = 1;
    s.nHighVoltage = 500;
    s.nMcsInputType = 0;
    s.nTimePerChannel = 100;
    s.nSweeps = 1;
    sp.nStabUserSetting = 1;
    // Two points are announced but their channels and energies stay as reset, so the quick reader
    // finds no usable calibration and returns three zeros.
    sp.nECalPoints = 2;
    sp.nTdf = 800;
    sp.lPurCounter = -1;
    // Each MCS channel holds its own number, 0 to 255; the amplitude row stays empty.
    for (int i = 0; i < 256; ++i)
        sp.lData[core::row::Mcs][static_cast<std::size_t>(i)] = static_cast<uint32_t>(i);
}

void FillGoldenRepeatZef(core::ProgramState& state) {
    FillGoldenZef(state);
    state.main.bAcquiring = true;
    state.main.nRepeatMode = 1;
    state.main.sAdditionalDataLabel = QStringLiteral("other");
    main_window::SpectrumRecord& sp = state.main.tSpectrum;
    sp.tMcaState.nTdf = -5;
    devlink::McaSystemData& sys = sp.tMcaSystemData;
    // Ten minutes after the spectrum's own start, so a file that took the wrong start time is
    // recognisable.
    sys.lCycleStartTime = sp.lStartTime + 600;
    sys.lCycleRealTime = 100;
    sys.lCycleDeadTime = 1500;
    // As unsigned 32 bits -1 is 4294967295; times 65536 plus the low 0xFFFF this makes
    // 281474976710655.
    sys.lCycleCountsHigh = -1; // the largest 48-bit count
    sys.nCycleCountsLow = 0xFFFF;
    sys.lCyclePdCountsHigh = 3;
    sys.nCyclePdCountsLow = 7;
    sys.lCycleBt = -2;
    sp.tMcaStateZefEx.lExtCounter1Kept = 11;
    sp.tMcaStateZefEx.lExtCounter2Kept = -1;
    sp.tMcaStateZefEx2.lExtCounter3Kept = 7;
    sp.tMcaStateZefEx.lPurCounterKept = static_cast<int32_t>(3000000000u);
    // Live supply values that the stored ones must win over.
    sp.tMcaPower.lPreampCurrentP12 = 999;
    // The stored voltage is 7400 and the stored P12 current 35, both set by FillGoldenZef.
    sp.tMcaPower.lBatteryVoltage = 1;
    sp.tMcaStateZef.nDetectorTemperature = 1280;
}

void FillGoldenRepeatKib(core::ProgramState& state) {
    FillGoldenKib(state);
    state.main.bAcquiring = true;
    state.main.nRepeatMode = 4;
    main_window::SpectrumRecord& sp = state.main.tSpectrum;
    sp.tMcaState.nTdf = 800;
    // This and the next three values conflict with the cycle's figures: 123 against 800 in the
    // device state, and 77.5 seconds against 3.
    sp.nTdf = 123;
    sp.dRealTime = 77.5;
    sp.lDeadTime = 5000;
    sp.cyCounts = 5;
    devlink::McaSystemData& sys = sp.tMcaSystemData;
    sys.lCycleStartTime = 86400;
    sys.lCycleRealTime = 3;
    sys.lCycleDeadTime = 999;
    // The sum of the MCS row, 0 + 1 + ... + 255 = 32640; the high part stays at its reset value.
    sys.nCycleCountsLow = 32640;
}

} // namespace spectrum_file_test
