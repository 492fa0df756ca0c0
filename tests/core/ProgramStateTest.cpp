/*
 * Pins down what a newly made program state holds, what a second application of the start-up
 * defaults overwrites, and how states replace one another. The first three tests work on the
 * fixture's state through S(); the last two build core::ScopedProgramState objects and look at the
 * installed one through core::State(). Expected numbers are written out as literals, so a changed
 * default fails here until the literal is changed too.
 */
#include "core/StartUpDefaults.h"
#include "tests/support/Fixtures.h"
#include "tests/support/QtPrinting.h"

#include <cstring>

using testing_support::VeltraTest;

namespace {

// True when every byte of a record is zero, reserved ranges included.
template <typename Record> bool AllZero(const Record& r) {
    // Static storage is zeroed before initialization, padding included, so the byte comparison
    // does not trip over padding as it could with a local object. It suits plain records only: a
    // QString member would be compared by its pointer.
    static const Record zero{};
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

} // namespace

TEST_F(VeltraTest, FreshStateHasTheProgramStateStartUpDefaults) {
    const auto& core = S().core;
    const auto& main = S().main;
    const auto& spectrum = main.tSpectrum;
    EXPECT_FALSE(core.bMcaOnline);
    EXPECT_FALSE(core.bUsbLink);
    EXPECT_EQ(core.lDwellTimeFactor, 1);
    EXPECT_EQ(core.nInOutMode, 0);
    EXPECT_FALSE(main.bAcquiring);
    EXPECT_FALSE(main.bEvaluationScreen);
    EXPECT_FALSE(main.bUnsavedSpectrum);
    EXPECT_FALSE(main.bKeysLocked);
    EXPECT_FALSE(main.bQuitConfirmed);
    EXPECT_FALSE(main.bSpectrumSmoothed);
    EXPECT_EQ(main.nActiveRepeatMode, 0);
    EXPECT_TRUE(main.bWarnHighVoltageOff);
    EXPECT_TRUE(main.bWarnStabilizationOff);
    EXPECT_TRUE(main.bReportHvShutdown);
    EXPECT_EQ(main.nBatteryReportLevel, 0);
    EXPECT_EQ(main.nRepeatMode, 0);
    EXPECT_EQ(main.lMinCountsToSave, 0u);
    EXPECT_EQ(main.nSaveAtLeastOneOf, 1);
    EXPECT_EQ(main.nInstance, 1);
    EXPECT_TRUE(main.sCurrentSpectrumFile.isEmpty());
    EXPECT_EQ(spectrum.sTitle, " [Empty spectrum]");
    EXPECT_TRUE(spectrum.sRejectTitle.isEmpty());
    EXPECT_EQ(spectrum.nRoiCount[0], 0);
    EXPECT_EQ(spectrum.nRoiCount[1], 0);
    EXPECT_FALSE(spectrum.bEnergyAxis);
    EXPECT_EQ(spectrum.nECalMethod, 1);
    EXPECT_EQ(spectrum.nECalPoints, 2);
    EXPECT_EQ(spectrum.nStabUserSetting, 1);
    EXPECT_EQ(spectrum.nShapingTime, 0);
    EXPECT_EQ(spectrum.lStartTime, 0);
    EXPECT_EQ(spectrum.cyCounts, 0);
    // Compares the whole record with a default-made one; the literals after it pin that default
    // itself, which this line alone would follow silently if it changed.
    EXPECT_EQ(spectrum.Trend99, trend99::TrendParameters{});
    EXPECT_EQ(spectrum.Trend99.lMaxCountingRate, 500000);
    EXPECT_EQ(spectrum.Trend99.nIntervalWidth, 4096);
    EXPECT_FLOAT_EQ(spectrum.Trend99.fErrorProbability, 0.1f);
    // The secondary spectrum is empty until a file is read into it.
    EXPECT_TRUE(main.tSecondarySpectrum.sTitle.isEmpty());
    EXPECT_TRUE(AllZero(main.tSecondarySpectrum.tMcaState));
}

TEST_F(VeltraTest, FreshStateHasTheOfflineZefSetupInTheLiveRecords) {
    const auto& spectrum = S().main.tSpectrum;
    const devlink::McaState& s = spectrum.tMcaState;
    EXPECT_EQ(spectrum.nMcaModel, devlink::model::Zef);
    EXPECT_TRUE(devlink::IsZefState(s));
    EXPECT_EQ(s.nAdcChannels, 4096);
    EXPECT_EQ(s.nMcsChannels, 4096);
    // Levels and region ends count from 0, so the last of 4096 channels is 4095.
    EXPECT_EQ(s.nAdcUpperLevel, 4095);
    EXPECT_EQ(s.nPresetRoiEnd, 4095);
    EXPECT_EQ(s.nAdcLowerLevel, 0);
    EXPECT_EQ(s.nThreshold, 2);
    EXPECT_EQ(s.nCoarseGain, 100);
    EXPECT_EQ(s.nFineGain, 10000);
    EXPECT_EQ(s.nFastDiscriminator, 800);
    EXPECT_EQ(s.nSlowDiscriminator, 600);
    EXPECT_EQ(s.nPzcValue, 1600);
    EXPECT_EQ(s.nPzcValue2, 15);
    EXPECT_EQ(s.nPzcValue3, 15);
    EXPECT_EQ(s.nStabRoiBegin, 4);
    EXPECT_EQ(s.nStabRoiEnd, 120);
    EXPECT_EQ(s.nShapingTimeSelect, 1);
    EXPECT_EQ(s.nPileUpRejection, 1);
    EXPECT_EQ(s.nTimePerChannel, 1);
    EXPECT_EQ(s.nTdf, 800);
    EXPECT_EQ(s.nMcsInputType, devlink::mcsinput::ExternalTtl);

    const devlink::McaStateZef& zef = spectrum.tMcaStateZef;
    EXPECT_EQ(zef.nMaxAdcChannels, 16384);
    // The mask has every bit set but 0x20; the cast compares it as 32 unsigned bits, where a
    // signed reading would be -33.
    EXPECT_EQ(static_cast<uint32_t>(zef.lFeatureFlags), 0xFFFFFFDFu);
    EXPECT_EQ(zef.byTriggerFilterLow, 3);
    EXPECT_EQ(zef.byTriggerFilterHigh, 3);
    EXPECT_EQ(zef.byMaxShapingTime, 255);
    EXPECT_EQ(zef.nFlatTopTime, 12);
    EXPECT_EQ(zef.lGatingShift, 20);
    EXPECT_EQ(zef.nTriggerThresholdCoefficient, 112);
    EXPECT_EQ(zef.lTimePerChannel, 100u);
    // Not the nThreshold checked above: each record has its own, 2 in tMcaState and 5 here.
    EXPECT_EQ(zef.nThreshold, 5);
    EXPECT_EQ(zef.nCoreClock, 4);

    EXPECT_EQ(spectrum.tMcaPower.lPreampPower, 0xF0);
    EXPECT_EQ(spectrum.tMcaSystemData.byShapingTimeLow, 10);
    EXPECT_EQ(spectrum.tMcaSystemData.byShapingTimeHigh, 20);
    EXPECT_EQ(spectrum.tMcaSystemData.lStabArea, 25000);
    EXPECT_EQ(spectrum.tMcaSystemData.nStabTime, 10);
    EXPECT_EQ(devlink::Counts(spectrum.tMcaSystemData), 0);

    // Records the start-up leaves alone stay as zero as the library would find them.
    EXPECT_TRUE(AllZero(spectrum.tMcaStateZefEx));
    EXPECT_TRUE(AllZero(S().core.tConnectMcaState));
    EXPECT_TRUE(AllZero(S().core.tMcaVoltageCurrentEx));
}

TEST_F(VeltraTest, StartUpDefaultsLeaveSettingsAndOtherFieldsAsTheyAre) {
    auto& spectrum = S().main.tSpectrum;
    spectrum.Trend99.nMinPeriod = 77;
    spectrum.Inspection.sFacilityCode = "F-1";
    spectrum.bRejectedSpectrumOn = true;
    // The default for this field is 20, or 0x14, and only that byte is written: 0x12345678 loses
    // its 0x78 and becomes 0x12345614. The upper bytes are filled here to show that they survive.
    spectrum.tMcaStateZef.lGatingShift = 0x12345678;
    spectrum.tMcaState.nHighVoltage = 900;
    spectrum.sTitle = " [x.spe]";
    spectrum.tMcaState.nAdcChannels = 1024;

    // The state already had the defaults when the test began, so this second run shows which
    // fields are overwritten (title, channel count, low byte of the gating shift) and which are
    // kept.
    core::ApplyStartUpDefaults(S());

    EXPECT_EQ(spectrum.Trend99.nMinPeriod, 77);
    EXPECT_EQ(spectrum.Inspection.sFacilityCode, "F-1");
    EXPECT_TRUE(spectrum.bRejectedSpectrumOn);
    EXPECT_EQ(spectrum.tMcaStateZef.lGatingShift, 0x12345614); // only the low byte is reset
    EXPECT_EQ(spectrum.tMcaState.nHighVoltage, 900);
    EXPECT_EQ(spectrum.sTitle, " [Empty spectrum]");
    EXPECT_EQ(spectrum.tMcaState.nAdcChannels, 4096);
}

TEST_F(VeltraTest, ChangesDoNotSurviveIntoTheNextState) {
    {
        // The block ends the life of the first state before the second is made, so the checks
        // below would catch a value carried over, the spectrum data included.
        core::ScopedProgramState first;
        auto& s = first.get();
        s.core.bMcaOnline = true;
        s.core.lDwellTimeFactor = 10000;
        s.main.bAcquiring = true;
        s.main.tSpectrum.sTitle = " [Repeat Measurement]";
        s.main.tSpectrum.tMcaState.nAdcChannels = 512;
        s.main.tSpectrum.lData[core::row::Mca][7] = 99;
    }
    core::ScopedProgramState second;
    const auto& s = second.get();
    EXPECT_EQ(&core::State(), &s);
    EXPECT_FALSE(s.core.bMcaOnline);
    EXPECT_EQ(s.core.lDwellTimeFactor, 1);
    EXPECT_FALSE(s.main.bAcquiring);
    EXPECT_EQ(s.main.tSpectrum.sTitle, " [Empty spectrum]");
    EXPECT_EQ(s.main.tSpectrum.tMcaState.nAdcChannels, 4096);
    EXPECT_EQ(s.main.tSpectrum.lData[core::row::Mca][7], 0u);
}

TEST_F(VeltraTest, NestedStateIsRestored) {
    S().core.bMcaOnline = true;
    {
        core::ScopedProgramState inner;
        // The inner state starts from the defaults rather than as a copy: the flag set outside
        // reads false here, and the outer true is back once inner is destroyed.
        EXPECT_FALSE(core::State().core.bMcaOnline);
    }
    EXPECT_TRUE(core::State().core.bMcaOnline);
}
