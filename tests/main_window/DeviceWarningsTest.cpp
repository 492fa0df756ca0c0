/*
 * Runs the device warnings against hand-set analyser state and checks which messages come up, how
 * often and in which order. Each test changes fields of the program state, calls
 * ShowDeviceWarnings once per simulated tick and looks at what the recording window collected.
 * Acknowledging goes back through AcknowledgeMessage, so what an OK does to later ticks is covered
 * too. State carries over from call to call within a test, which makes the order of the steps part
 * of what is checked.
 */
#include "core/ProgramState.h"
#include "main_window/MeasurementLabels.h"
#include "main_window/SpecialMessage.h"
#include "tests/support/Fixtures.h"

#include <vector>

namespace {

// The message window as the warnings see it: what was shown, and which message is up.
class RecordingMessageWindow : public main_window::MessageWindowHost {
public:
    RecordingMessageWindow() { main_window::InstallMessageWindowHost(this); }
    // Uninstalled here so that no pointer to a destroyed window stays behind for the next test.
    ~RecordingMessageWindow() override { main_window::InstallMessageWindowHost(nullptr); }
    void Show(const main_window::SpecialMessage& message) override {
        shown.push_back(message);
        context = message.helpContext;
    }
    [[nodiscard]] int32_t HelpContext() const override { return context; }
    void Unload() override { context = 0; }
    // The operator's OK, with or without the check box.
    void Acknowledge(bool noMore = false) {
        // The context must still name the open message at this call, so it is reset only
        // afterwards.
        main_window::AcknowledgeMessage(context, noMore);
        context = 0;
    }

    // Grows through the whole test and is not emptied by an acknowledgement, so the expected sizes
    // are running totals.
    std::vector<main_window::SpecialMessage> shown;
    // Help context of the message that is up, 0 when there is none.
    int32_t context = 0;
};

class DeviceWarnings : public testing_support::VeltraTest {
protected:
    main_window::MainVars& M() { return S().main; }
    devlink::McaState& State() { return S().main.tSpectrum.tMcaState; }
    devlink::McaStateZef& Zef() { return S().main.tSpectrum.tMcaStateZef; }

    // A starting point that gives no battery message: the capacity of 80 is well above the report
    // level of 11. Each test then changes only what its own warning needs.
    void SetUp() override {
        M().tSpectrum.nMcaModel = devlink::model::Zef;
        Zef().lFeatureFlags = static_cast<int32_t>(devlink::feature::PowerModule);
        Zef().nFirmwareVersion = 0x1400;
        Zef().nEdition = devlink::edition::Ristel;
        State().nBatteryCapacity = 80;
        M().nBatteryReportLevel = 11;
        M().bReportHvShutdown = true;
    }
    // A measurement whose ZEF discards too many cycles for its clock.
    void SlowClock() {
        M().bAcquiring = true;
        M().bReportSlowClock = true;
        // Replaces the 0x1400 from SetUp, so tests that call this helper run with the lower
        // firmware number.
        Zef().nFirmwareVersion = 0x1304;
        Zef().nCoreClock = 2;
        State().lRealTime = 10;
        Zef().lDiscardedCycles = 501;
    }

    // GoogleTest builds a new fixture for each test, so each starts with an empty record and its
    // own installed host.
    RecordingMessageWindow window;
};

TEST_F(DeviceWarnings, InhibitMessageRepeatsUntilAcknowledgedAndComesBackOnlyAfterTheConditionWent) {
    State().nHvInhibitSignal = 1;
    State().byStatusFlags = devlink::status::PowerFail; // both at once: only the inhibit message
    main_window::ShowDeviceWarnings();
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(window.shown[0].text, "HV inhibit! Check detector.\r\rHV is turned off.");
    EXPECT_EQ(window.shown[0].helpContext, 10007);
    EXPECT_FALSE(window.shown[0].checkBox);

    window.Acknowledge();
    main_window::ShowDeviceWarnings();
    EXPECT_EQ(window.shown.size(), 2u) << "acknowledged: nothing until the condition has gone";

    // Both conditions have to go, followed by a call that sees them gone; that call sets the
    // report flag again, and only then can the power failure below bring a message.
    State().nHvInhibitSignal = 0;
    State().byStatusFlags = 0;
    main_window::ShowDeviceWarnings();
    EXPECT_TRUE(M().bReportHvShutdown);
    State().byStatusFlags = 0x04;
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 3u);
    EXPECT_EQ(window.shown[2].text, "MCA power fail! Charge battery.\r\rHV is turned off.");
    EXPECT_EQ(window.shown[2].helpContext, 10006);
}

TEST_F(DeviceWarnings, ZefWithoutPowerModuleGetsNoHighVoltageOrBatteryMessage) {
    // Without this flag even two causes stay silent: the inhibit signal is on, and 5% is below the
    // report level of 11.
    Zef().lFeatureFlags = 0;
    State().nHvInhibitSignal = 1;
    State().nBatteryCapacity = 5;
    main_window::ShowDeviceWarnings();
    EXPECT_TRUE(window.shown.empty());
}

TEST_F(DeviceWarnings, BatteryMessageComesOncePerDropAndARechargeClosesIt) {
    // 9 is below the starting level of 11, so the first call warns and lowers the level to 9. The
    // second call finds 9 no longer below it and stays silent.
    State().nBatteryCapacity = 9;
    main_window::ShowDeviceWarnings();
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Battery capacity is only 9%!\r\rCharge Battery.");
    EXPECT_EQ(window.shown[0].helpContext, 10008);
    EXPECT_EQ(M().nBatteryReportLevel, 9);

    // Below the level of 9 left by the first message, so this further drop warns again and the
    // level becomes 7.
    State().nBatteryCapacity = 7;
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 2u);
    State().nBatteryCapacity = 10; // up by 3: not yet a recharge
    main_window::ShowDeviceWarnings();
    // The level stays at 7 after the small rise. Had it followed to 10, a slip back to 9 would
    // count as a new drop.
    EXPECT_EQ(M().nBatteryReportLevel, 7);
    State().nBatteryCapacity = 40;
    main_window::ShowDeviceWarnings();
    // Closing arrives through Unload, which sets the context to 0 without adding to the record.
    EXPECT_EQ(window.context, 0) << "a recharge closes the battery message";
    EXPECT_EQ(M().nBatteryReportLevel, 40);
    EXPECT_EQ(window.shown.size(), 2u);
}

TEST_F(DeviceWarnings, NoBatteryMessageAtZeroPercentNorOnADalv) {
    State().nBatteryCapacity = 0;
    main_window::ShowDeviceWarnings();
    EXPECT_TRUE(window.shown.empty());
    // Low enough for a message on the edition from SetUp, so the silence here comes from the
    // edition set next.
    State().nBatteryCapacity = 5;
    Zef().nEdition = devlink::edition::Dalv;
    main_window::ShowDeviceWarnings();
    EXPECT_TRUE(window.shown.empty());
}

TEST_F(DeviceWarnings, SlowClockIsShownEachTickUntilAcknowledgedAndNeverAgainAfterTheCheckBox) {
    SlowClock();
    main_window::ShowDeviceWarnings();
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(window.shown[0].text,
              "The MCA-ZEF runs too slow to analyze all ADC samples!\r\rIncrease the processor clock.");
    EXPECT_EQ(window.shown[0].helpContext, 10012);
    EXPECT_TRUE(window.shown[0].checkBox);

    // A plain OK silences the message only until the report flag is set again, as the next step
    // does.
    window.Acknowledge();
    main_window::ShowDeviceWarnings();
    EXPECT_EQ(window.shown.size(), 2u);
    M().bReportSlowClock = true; // the next start
    main_window::ShowDeviceWarnings();
    EXPECT_EQ(window.shown.size(), 3u);
    window.Acknowledge(true);
    // The same flag brought the message back above; after the check box it no longer does.
    M().bReportSlowClock = true;
    main_window::ShowDeviceWarnings();
    EXPECT_EQ(window.shown.size(), 3u) << "suppressed for the session";
}

TEST_F(DeviceWarnings, AdcOverflowWaitsForAFreeTickAndIsSuppressedByItsCheckBox) {
    SlowClock();
    M().bReportAdcOverflow = true;
    State().nCoarseGain = 10;
    S().main.tSpectrum.tMcaStateZefEx.lAdcOverflows = 1100;
    // 1100 overflows over a time of 100 come to 11 per unit of time.
    S().main.tSpectrum.tMcaStateZefEx.nAdcOverflowTime = 100;
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].helpContext, 10012) << "one message per tick";
    // With the slow clock message out of the way, the next tick is free for the overflow message
    // that was held back.
    window.Acknowledge(true);
    main_window::ShowDeviceWarnings();
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(window.shown[1].text, "The ADC overflow rate is very high!\r\rReduce the coarse gain.");
    EXPECT_EQ(window.shown[1].helpContext, 10013);
    EXPECT_TRUE(window.shown[1].checkBox);
    window.Acknowledge(true);
    M().bReportAdcOverflow = true;
    main_window::ShowDeviceWarnings();
    EXPECT_EQ(window.shown.size(), 2u);
}

TEST_F(DeviceWarnings, AnOverflowTimeOfZeroGivesNoWarning) {
    // SlowClock is not called in this test, so acquisition is switched on by hand.
    M().bAcquiring = true;
    M().bReportAdcOverflow = true;
    State().nCoarseGain = 10;
    S().main.tSpectrum.tMcaStateZefEx.lAdcOverflows = 1100;
    // The same 1100 overflows as in the test above, but no rate can be formed over a time of zero,
    // so nothing may be shown.
    S().main.tSpectrum.tMcaStateZefEx.nAdcOverflowTime = 0;
    main_window::ShowDeviceWarnings();
    EXPECT_TRUE(window.shown.empty());
}

} // namespace
