// What a read file puts in force with no analyser connected: its setup in the live records, the assumed
// model, the setup file's high voltage for the high-voltage dialog, and its data in the spectrum in memory.
#include "core/ProgramState.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/spectrum_file/SetupFileSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

class TakeOver : public testing_support::VeltraTest {
protected:
    RecordingWindows windows;

    TakeOver() {
        auto& core = S().core;
        core.bReadData = core.bReadRois = core.bReadEnergyCalibration = core.bReadSetup = true;
        windows.Install();
    }
    bool Read(const BlockFile& file, bool applySetup = false) {
        return ReadSpectrumFile(WriteTestFile(file), applySetup);
    }
    core::SpectrumRecord& Spectrum() { return S().main.tSpectrum; }
};

TEST_F(TakeOver, AZefFileBecomesTheLiveSetupAndTheSpectrumInMemory) {
    S().main.bUnsavedSpectrum = true;
    S().display.bSwapSpectra = true;
    S().main.bInspectionPage2Seen = true;
    S().display.nChannels = {512, 128}; // no channel count changes, which would clear the PUR counter
    Spectrum().sTrendResult = QStringLiteral("old result");
    ASSERT_TRUE(Read(ConsistentZefFile(), true));
    const core::SpectrumRecord& sp = Spectrum();
    const devlink::McaState& mca = sp.tMcaState;

    // Identity carried over for the next save.
    EXPECT_TRUE(S().spectrumFile.bFileIdentityInForce);
    EXPECT_EQ(S().spectrumFile.FileDeviceType, QStringLiteral("MCA-ZEF"));
    EXPECT_EQ(sp.lPurCounter, 17);

    // Setup.
    EXPECT_EQ(mca.nAdcChannels, 128);
    EXPECT_EQ(mca.nAdcLowerLevel, 3);
    EXPECT_EQ(mca.nAdcUpperLevel, 120);
    EXPECT_EQ(mca.nPzcValue, 1600);
    EXPECT_EQ(mca.nFastDiscriminator, 800);
    EXPECT_EQ(mca.nSlowDiscriminator, 600);
    EXPECT_EQ(mca.nCoarseGain, 100);
    EXPECT_EQ(mca.nMcsChannels, 512);
    EXPECT_EQ(mca.nMcsInputType, 2);
    EXPECT_EQ(sp.tMcaStateZef.lTimePerChannel, 10000u);
    EXPECT_EQ(mca.nTimePerChannel, 100) << "1000 ms in the KIB's 10-ms units";
    EXPECT_EQ(mca.nSweeps, 65535);
    EXPECT_EQ(S().main.nRepeatMode, 100);
    EXPECT_EQ(mca.nTdf, 800);
    EXPECT_EQ(sp.nTdf, 800);
    // Shaping time 2.4 us: the long setting, the short one at 1.0 us, the short filter reset to 2; the file's
    // trigger filter then goes to the long setting.
    EXPECT_EQ(mca.nShapingTimeSelect, 2);
    EXPECT_EQ(sp.tMcaSystemData.byShapingTimeLow, 10);
    EXPECT_EQ(sp.tMcaSystemData.byShapingTimeHigh, 24);
    EXPECT_EQ(sp.tMcaStateZef.byTriggerFilterLow, 2);
    EXPECT_EQ(sp.tMcaStateZef.byTriggerFilterHigh, 3);
    EXPECT_EQ(sp.nShapingTime, 24);
    // -1200 V with the Canberra inhibit; +12 V and +24 V on.
    EXPECT_EQ(mca.nHighVoltage, 1200);
    EXPECT_EQ(mca.nHvPolarity, 1);
    EXPECT_EQ(mca.nHvInhibitMode, 1);
    EXPECT_EQ(S().spectrumFile.sHvSetupFileVoltage, QStringLiteral("- 1200"));
    EXPECT_EQ(S().spectrumFile.sHvSetupFileInhibitMode, QStringLiteral("Canberra HPGe"));
    EXPECT_TRUE(S().spectrumFile.bHvSetupFilePending);
    EXPECT_EQ(sp.tMcaPower.lPreampPower, 0x50);
    EXPECT_EQ(mca.nStabRoiBegin, 40);
    EXPECT_EQ(mca.nStabRoiEnd, 90);

    // Data.
    EXPECT_EQ(sp.lData[core::row::Mcs][0], 5u);
    EXPECT_EQ(sp.lData[core::row::Mcs][1], 42u);
    EXPECT_EQ(sp.lData[core::row::Mcs][128], 0u);
    EXPECT_EQ(sp.cyCounts, 281474976710655LL);
    EXPECT_DOUBLE_EQ(sp.dRealTime, 600.25);
    EXPECT_EQ(sp.lDeadTime, 2500);
    EXPECT_EQ(sp.nRoiCount[core::view::Mcs], 2);
    EXPECT_EQ(sp.Roi[core::view::Mcs][1], (core::RoiLimits{30, 45}));
    EXPECT_TRUE(S().main.bAdditionalSpectrum);
    EXPECT_EQ(S().main.sAdditionalDataLabel, QStringLiteral("neutrons"));
    EXPECT_TRUE(sp.sRemark1.startsWith(QStringLiteral("Drum 17, north store")));
    EXPECT_TRUE(sp.bTrendAnalysisOn);
    EXPECT_EQ(sp.Inspection.sInspectionNumber1, QStringLiteral("2026041"));
    EXPECT_EQ(sp.Inspection.sInspectionNumber2, QStringLiteral("A7"));
    EXPECT_EQ(sp.Inspection.sFacilityName, QStringLiteral("Fuel store; hall 2"));
    EXPECT_EQ(sp.Inspection.sReactorType, QStringLiteral("LWR"));
    EXPECT_EQ(sp.Inspection.sPreamplifierId2, QStringLiteral("002"));
    EXPECT_EQ(sp.Trend99.lMinCountingRate, 1000);
    EXPECT_EQ(sp.Trend99.lMaxCountingRate, 20000);
    EXPECT_EQ(sp.Trend99.nIntervalWidth, 300);
    EXPECT_EQ(sp.Trend99.nMinPeriod, 30);
    EXPECT_EQ(sp.Trend99.nMaxPeriod, 60);
    EXPECT_FLOAT_EQ(sp.Trend99.fErrorProbability, 0.01f);

    // Calibration: $ENER_FIT beside the three points of $ENER_DATA_X, the typed-in line kept as input. The
    // calibration in force is the parabola through the three points (divided differences), the fit the line
    // through the first two.
    EXPECT_TRUE(sp.bEnergyAxis);
    EXPECT_EQ(sp.nECalMethod, 1);
    EXPECT_EQ(sp.nECalPoints, 3);
    EXPECT_FLOAT_EQ(sp.fECalInpSlope, 15.0f);
    EXPECT_FLOAT_EQ(sp.fECalInpOffset, -125.25f);
    EXPECT_FLOAT_EQ(sp.fECalManCh[2], 100.0f);
    EXPECT_FLOAT_EQ(sp.fECalManKev[2], 1332.5f);
    const double slope = (661.656982 - 32.099998) / (50.0 - 10.5);
    const double square = ((1332.5 - 661.656982) / (100.0 - 50.0) - slope) / (100.0 - 10.5);
    const double linear = slope - square * (10.5 + 50.0);
    EXPECT_NEAR(sp.fECalActSquare, square, 1e-5);
    EXPECT_NEAR(sp.fECalActSlope, linear, 1e-3);
    EXPECT_NEAR(sp.fECalActOffset, 32.099998 - square * 10.5 * 10.5 - linear * 10.5, 1e-2);
    EXPECT_NEAR(sp.fECalFitSlope, slope, 1e-3);

    // Final marks.
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
    EXPECT_TRUE(S().main.bSpectrumSmoothed);
    EXPECT_FALSE(S().display.bSwapSpectra);
    EXPECT_FALSE(S().main.bInspectionPage2Seen);
    EXPECT_EQ(sp.sTrendResult, QStringLiteral("No trend found.")) << "the file's own result";
    EXPECT_EQ(sp.sTrendErrors, QString());
}

// The result of the analysis stored in a file comes with the file's data, by Open and by Read setup alike; a
// file without the analysis leaves no result behind, and a read that takes no data leaves the spectrum's own.
TEST_F(TakeOver, TheStoredTrendResultComesWithTheData) {
    const struct {
        const char* name;
        bool readData;
        bool applySetup;
        bool trendOn;
        QString result, errors;
    } cases[] = {
        {"opened", true, false, true, "Periodic trend: T=35.1 s, amplitude 5.2 %, in 3 of 3 intervals",
         "periods 32.5-40.0 s only fitted"},
        {"read as setup file", true, true, true,
         "Periodic trend: T=35.1 s, amplitude 5.2 %, in 3 of 3 intervals", "periods 32.5-40.0 s only fitted"},
        {"opened without its data", false, false, true, "old result", "old errors"},
        {"read as setup file without its data", false, true, true, "old result", "old errors"},
        {"analysis off in the file", true, false, false, "", ""},
    };
    for (const auto& c : cases) {
        S().core.bReadData = c.readData;
        Spectrum().sTrendResult = QStringLiteral("old result");
        Spectrum().sTrendErrors = QStringLiteral("old errors");
        BlockFile file = ConsistentZefFile();
        file.Set("$TREND99:", {"1000", "20000", "300", "30", "60", "0.010",
                               "Periodic trend: T=35.1 s, amplitude 5.2 %, in 3 of 3 intervals",
                               "periods 32.5-40.0 s only fitted"});
        if (!c.trendOn) {
            std::vector<std::string> info = file.Lines("$VELTRA_INFO:");
            info[0] = "ANALYSIS:NONE";
            info.erase(info.begin() + 10); // no reactor type without the analysis
            file.Set("$VELTRA_INFO:", info);
        }
        ASSERT_TRUE(Read(file, c.applySetup)) << c.name;
        EXPECT_EQ(Spectrum().sTrendResult, c.result) << c.name;
        EXPECT_EQ(Spectrum().sTrendErrors, c.errors) << c.name;
    }
}

TEST_F(TakeOver, AKibFileReadOfflineMakesTheAssumedModelAKib) {
    ASSERT_EQ(Spectrum().nMcaModel, devlink::model::Zef);
    S().core.lDwellTimeFactor = 1;
    // Read as a KIB's file, with no question about the ZEF's blocks; its ULD is beyond the KIB's limit.
    seams.ExpectMessage(
        QStringLiteral("ULD according to $ADC exceeds the limit for the MCA-KIB.\r\rThe value is "
                       "fitted to MCA-KIB requirements."));
    BlockFile file(Fixture("golden_kib.spe"));
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Information);
    EXPECT_FALSE(seams.messages.back().helpButton);
    EXPECT_EQ(Spectrum().nMcaModel, devlink::model::Kib);
    EXPECT_EQ(windows.assumedModel, devlink::model::Kib);
    EXPECT_EQ(S().core.lDwellTimeFactor, 100);
    // 4096 / 32 x 31 - 1 = 3967.
    EXPECT_EQ(Spectrum().tMcaState.nAdcUpperLevel, 3967);
    EXPECT_EQ(Spectrum().tMcaState.nAdcLowerLevel, 0);
    // All-zero calibration points and a flat typed-in line: no calibration.
    EXPECT_FALSE(Spectrum().bEnergyAxis);
    EXPECT_FALSE(S().main.bAdditionalSpectrum) << "no $MCS_ADD_DATA: the flag and label are cleared";
}

// A file read without its data leaves what describes the spectrum in memory: the carried identity of the
// file opened before and its status figures, the PUR counter and, offline, the model, also where the file
// names the other one. Its setup, ROIs and calibration are taken as the options say.
TEST_F(TakeOver, AFileReadWithoutItsDataLeavesTheIdentityAndTheModel) {
    S().core.bReadData = false;
    auto& vars = S().spectrumFile;
    vars.bFileIdentityInForce = true;
    vars.FileDeviceType = QStringLiteral("MCA-KIB");
    vars.FileSerialLine = QStringLiteral("SN#  417");
    vars.FileBtBlock = QStringLiteral("$BT:\r\n12");
    Spectrum().nMcaModel = devlink::model::Kib;
    Spectrum().lPurCounter = 99;
    S().display.nChannels = {512, 128}; // the file's own counts: no spectrum cleared
    BlockFile zef = ConsistentZefFile();
    zef.Set("$THR:", {"2"})
        .Set("$PUR:", {" on"})
        .Set("$INPUT:", {" Amplifier", "pos"}); // as a KIB takes them
    ASSERT_TRUE(Read(zef));
    EXPECT_TRUE(vars.bFileIdentityInForce);
    EXPECT_EQ(vars.FileDeviceType, QStringLiteral("MCA-KIB"));
    EXPECT_EQ(vars.FileSerialLine, QStringLiteral("SN#  417"));
    EXPECT_EQ(vars.FileBtBlock, QStringLiteral("$BT:\r\n12"));
    EXPECT_EQ(Spectrum().lPurCounter, 99);
    EXPECT_EQ(Spectrum().nMcaModel, devlink::model::Kib) << "no model assumed from the file";
    EXPECT_FALSE(windows.assumedModel.has_value());
    EXPECT_EQ(Spectrum().tMcaState.nPzcValue, 1600) << "its setup taken";
    EXPECT_EQ(Spectrum().nRoiCount[core::view::Mcs], 2) << "its ROIs taken";
}

// A KIB's file taken as setup keeps its stabilisation blocks as they stand for the next save; a KIB's file
// without them leaves the records' values to be written, as a ZEF's file leaves its model's.
TEST_F(TakeOver, AKibFileKeepsItsOwnStabilisationBlocks) {
    Spectrum().nMcaModel = devlink::model::Kib;
    core::SpectrumRecord& sp = Spectrum();
    sp.tMcaState.nStabCentroid = 0;
    sp.tMcaState.nStabRoiBegin = 7;
    sp.tMcaState.nStabRoiEnd = 77;
    sp.nStabUserSetting = 3;
    sp.tMcaSystemData.nStabTime = 10;
    sp.tMcaSystemData.lStabArea = 25000;
    BlockFile kib(Fixture("golden_kib.spe"));
    kib.Set("$ADC:", {"4096", "0", "3967"}).Set("$STAB_PARAM:", {"30", "5000"});
    const auto saved = [] { return BlockFile(SpectrumFileBytes(QStringLiteral("/tmp/saved.spe"))); };
    ASSERT_TRUE(Read(kib));
    EXPECT_EQ(saved().Lines("$STAB:"), (std::vector<std::string>{"off", "0", "0", "1", "accepted"}));
    EXPECT_EQ(saved().Lines("$STAB_PARAM:"), (std::vector<std::string>{"30", "5000"}));
    EXPECT_EQ(sp.tMcaState.nStabRoiEnd, 77) << "no KIB record takes them";

    kib.Remove("$STAB:").Remove("$STAB_PARAM:");
    ASSERT_TRUE(Read(kib));
    EXPECT_EQ(saved().Lines("$STAB:"), (std::vector<std::string>{"off", "7", "77", "3", "accepted"}));
    EXPECT_EQ(saved().Lines("$STAB_PARAM:"), (std::vector<std::string>{"10", "25000"}));
}

TEST_F(TakeOver, AKibLowerLevelAtTheFittedUpperLevelGoesBelowIt) {
    Spectrum().nMcaModel = devlink::model::Kib;
    BlockFile file(Fixture("golden_kib.spe"));
    file.Set("$ADC:", {"1024", "995", "1023"});
    seams.ExpectMessage(QStringLiteral("ULD according to $ADC"));
    ASSERT_TRUE(Read(file));
    // 1024 / 32 x 31 - 1 = 991; the lower level follows below it.
    EXPECT_EQ(Spectrum().tMcaState.nAdcUpperLevel, 991);
    EXPECT_EQ(Spectrum().tMcaState.nAdcLowerLevel, 990);
}

TEST_F(TakeOver, OnlyReadRoisReplacesTheRoisAlone) {
    auto& core = S().core;
    core.bReadData = core.bReadEnergyCalibration = core.bReadSetup = false;
    core::SpectrumRecord& sp = Spectrum();
    sp.lData[core::row::Mcs][0] = 123;
    sp.dRealTime = 7.5;
    sp.cyCounts = 55;
    sp.sRemark1 = QStringLiteral("kept");
    sp.Inspection.sDate = QStringLiteral("2025/01/01");
    sp.Inspection.sFacilityName = QStringLiteral("old");
    S().main.bUnsavedSpectrum = true;
    sp.tMcaState.nMcsInputType = 2;
    ASSERT_TRUE(Read(ConsistentZefFile()));
    EXPECT_EQ(sp.lData[core::row::Mcs][0], 123u);
    EXPECT_DOUBLE_EQ(sp.dRealTime, 7.5);
    EXPECT_EQ(sp.cyCounts, 55);
    EXPECT_EQ(sp.sRemark1, QStringLiteral("kept"));
    EXPECT_EQ(sp.Inspection.sDate, QStringLiteral("2025/01/01")) << "the spectrum's own inspection stays";
    EXPECT_EQ(sp.Inspection.sFacilityName, QStringLiteral("old"));
    EXPECT_EQ(sp.nRoiCount[core::view::Mcs], 2);
    EXPECT_EQ(sp.Roi[core::view::Mcs][0], (core::RoiLimits{10, 20}));
    EXPECT_TRUE(S().main.bUnsavedSpectrum) << "the measurement in memory is still unsaved";
    EXPECT_EQ(windows.remarksShown, 0);
}

TEST_F(TakeOver, ASetupOnlyReadKeepsAnUnsavedMeasurementUnlessTheChannelCountsChange) {
    auto& core = S().core;
    core.bReadData = core.bReadEnergyCalibration = core.bReadRois = false;
    S().display.nChannels = {512, 128}; // the file's own counts
    S().main.bUnsavedSpectrum = true;
    Spectrum().lData[core::row::Mcs][4] = 9;
    ASSERT_TRUE(Read(ConsistentZefFile(), true));
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    EXPECT_FALSE(S().main.bSpectrumSmoothed);
    EXPECT_EQ(Spectrum().lData[core::row::Mcs][4], 9u);

    BlockFile file = ConsistentZefFile();
    file.Set("$MCS_CHANNELS:", {"1024"});
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(Spectrum().lData[core::row::Mcs][4], 0u) << "a new channel count clears the spectra";
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
    EXPECT_TRUE(S().main.bSpectrumSmoothed);
}

TEST_F(TakeOver, TimesAndCountsFromTheBlocksThereAre) {
    // "$RT:" without "$DT:": both from "$MEAS_TIM:" (598 s live of 600 s real); no "$COUNTS:".
    BlockFile file = ConsistentZefFile();
    file.Remove("$DT:").Remove("$COUNTS:");
    seams.ExpectMessage(QStringLiteral("$COUNTS"), core::Answer::Yes);
    ASSERT_TRUE(Read(file));
    EXPECT_DOUBLE_EQ(Spectrum().dRealTime, 600.0);
    EXPECT_EQ(Spectrum().lDeadTime, 2000);
    EXPECT_EQ(Spectrum().cyCounts, -1);
}

TEST_F(TakeOver, SetupBlocksLeftOutGiveTheirDefaults) {
    BlockFile file = ConsistentZefFile();
    file.Remove("$TDF:").Remove("$MCS_SWEEPS:").Set("$POWER:", {"+12= on", "-12=off", "+24=off", "-24=off"});
    Spectrum().tMcaPower.lPreampPower = 0x1F3;
    Spectrum().tMcaState.nSweeps = 5;
    S().main.nRepeatMode = 4;
    seams.ExpectMessage(QStringLiteral("$MCS_SWEEPS"), core::Answer::Yes);
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(Spectrum().tMcaState.nTdf, 800);
    EXPECT_EQ(Spectrum().nTdf, -1) << "no $TDF block will be written";
    EXPECT_EQ(Spectrum().tMcaState.nSweeps, 0);
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_EQ(Spectrum().tMcaPower.lPreampPower, 0x113);
}

TEST_F(TakeOver, AFirmwareRepeatSetupNamesTheSeriesAfterTheFile) {
    BlockFile file = ConsistentZefFile();
    file.Set("$MCS_SWEEPS:", {"3", "1"});
    const QString path = WriteTestFile(file, QStringLiteral("drum7.spe"));
    ASSERT_TRUE(ReadSpectrumFile(path, true));
    EXPECT_EQ(S().main.nRepeatMode, 1);
    EXPECT_TRUE(S().main.bRepeatSetupPending);
    EXPECT_EQ(S().main.sRepeatFilenameBegin, QStringLiteral("dru")) << "the name's first three characters";
    EXPECT_TRUE(path.startsWith(S().main.sRepeatDirectory));
    EXPECT_EQ(S().main.lRepeatFilenameCount, 0);
    // 512 channels of 1 s: a sweep of 512000 ms.
    EXPECT_EQ(S().core.lSweepWatchTime, 512000 - 2500);
    EXPECT_EQ(S().core.lRepeatPollInterval, 1500);
}

TEST_F(TakeOver, ARepeatModeTheSetupContradictsIsDropped) {
    Spectrum().nMcaModel = devlink::model::Kib;
    BlockFile file(Fixture("golden_kib.spe"));
    file.Set("$ADC:", {"1024", "0", "900"}).Set("$MCS_SWEEPS:", {"3", "4"});
    // External TTL input with the KIB's mode 4.
    seams.ExpectMessage(
        QStringLiteral("Have read firmware repeat mode 4,\rbut the setup parameters contradict "
                       "this.\r\rSetting Repeat Mode to \"no\" !"));
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(seams.messages.back().helpContext, 10114);
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_EQ(Spectrum().tMcaState.nSweeps, 0);
    EXPECT_FALSE(S().main.bRepeatSetupPending);
}

TEST_F(TakeOver, OfflineTriggerFiltersAboveFourAreUnknown) {
    BlockFile file = ConsistentZefFile();
    file.Set("$MCA_ZEF_TRIGGER_FILTER:", {"5"});
    Spectrum().tMcaStateZef.byTriggerFilterHigh = 1;
    seams.ExpectMessage(
        QStringLiteral("The trigger filter according to $MCA_ZEF_TRIGGER_FILTER is unknown.\r\rThe "
                       "current trigger filter remains unchanged."));
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(seams.messages.back().helpContext, 10127);
    EXPECT_EQ(Spectrum().tMcaStateZef.byTriggerFilterHigh, 1);
}

TEST_F(TakeOver, AKibIgnoresTheDirectPiaInput) {
    Spectrum().nMcaModel = devlink::model::Kib;
    Spectrum().tMcaState.nAdcInputMode = 3;
    BlockFile file(Fixture("golden_kib.spe"));
    file.Set("$ADC:", {"4096", "0", "3967"}).Set("$INPUT:", {" direct (PIA)", "neg"});
    seams.ExpectMessage(
        QStringLiteral("The ADC input mode according to $INPUT\ris not available on MCA-KIB.\r\rThe "
                       "parameter is ignored."));
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(seams.messages.back().helpContext, 10130);
    EXPECT_TRUE(seams.messages.back().helpButton);
    EXPECT_EQ(Spectrum().tMcaState.nAdcInputMode, 3);
}

TEST_F(TakeOver, OfflineAZefTakesTheDirectPiaInput) {
    BlockFile file = ConsistentZefFile();
    file.Set("$INPUT:", {" direct (PIA)", "pos"});
    ASSERT_TRUE(Read(file, true));
    EXPECT_EQ(Spectrum().tMcaState.nAdcInputMode, 6);
}

} // namespace
