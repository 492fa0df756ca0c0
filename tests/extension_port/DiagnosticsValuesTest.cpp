// The diagnostics window's frames by model and its value texts.
#include "extension_port/DiagnosticsValues.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace extension_port;
using namespace devlink;

// Checks the calculations behind the diagnostics window without opening it: captions and version
// texts, the choice and stacking of frames, and the conversion of raw readings to text.
// ChooseFrames takes the records and returns which frames show, their tops and the window's
// height. The value functions take plain numbers. Records are reused from case to case, so a later
// case keeps the fields an earlier one set unless it overwrites them.
TEST(DiagnosticsFrames, CaptionsAndVersions) {
    // Edition 1 covers two captions, and the serial number decides: 2910 is still Sorn, 2911 is
    // Tolv.
    const struct {
        int16_t edition;
        uint16_t serial;
        const char* caption;
    } captions[] = {{0, 100, "MCA-ZEF"},         {1, 2910, "MCA-ZEF Sorn"}, {1, 2911, "MCA-ZEF Tolv"},
                    {2, 4000, "MCA-ZEF Ristel"}, {3, 1, "MCA-ZEF Dalv"},    {4, 1, "MCA-ZEF Fesk"},
                    {1000, 1, "MCA-QZ"}};
    for (const auto& c : captions)
        EXPECT_EQ(ZefCaption(c.edition, c.serial), QString::fromLatin1(c.caption)) << c.edition;
    // An unknown edition gives no caption at all, so a caller has to test for a value.
    EXPECT_FALSE(ZefCaption(5, 1).has_value());
    EXPECT_EQ(ZefVersionText(0x0102), "01.02");
    EXPECT_EQ(ZefVersionText(0x2003), "20.03");
    EXPECT_EQ(ZefVersionText(0x140A), "14.0A");
    EXPECT_EQ(KibVersionText(0x0412), "0412");
    // A blank takes the place of the sign, so positive and negative numbers line up.
    EXPECT_EQ(BlankSigned(1234), " 1234");
    EXPECT_EQ(BlankSigned(-5), "-5");
}

TEST(DiagnosticsFrames, ChoiceAndStackingByModel) {
    DiagnosticsRecords kib;
    kib.model = model::Kib;
    kib.state.nHardwareVersion = 0x0312;
    DiagnosticsLayout l = ChooseFrames(kib);
    // Frame 4 is hidden and takes no room, so frame 5 follows frame 3 directly. The height is the
    // last top plus 780 for the frame, 60 for the gap and 392: 3480 + 1232 = 4712.
    EXPECT_EQ(l.top[1], 840);
    EXPECT_EQ(l.top[2], 1800);
    EXPECT_EQ(l.top[3], 2640);
    EXPECT_EQ(l.top[5], 3480);
    EXPECT_FALSE(l.frameShown[6]);
    EXPECT_EQ(l.height, 4712);
    // Hardware 0x04xx adds frame 6, which moves the height by 780 + 60, from 4712 to 5552.
    kib.state.nHardwareVersion = 0x0412;
    l = ChooseFrames(kib);
    EXPECT_TRUE(l.frameShown[6]);
    EXPECT_EQ(l.top[6], 4320);
    EXPECT_EQ(l.height, 5552);

    DiagnosticsRecords zef;
    zef.model = model::Zef;
    zef.zef.nEdition = 1000;
    zef.zef.lFeatureFlags =
        int32_t(feature::PowerModule | feature::DetectorInfo | feature::InternalTemperature | feature::Bit26 |
                feature::PinVoltageMetering);
    zef.zef.byPmFirmwareVersion = 3;
    zef.power.byPowerFlags = 0x01;
    l = ChooseFrames(zef);
    EXPECT_FALSE(l.frameShown[1]);
    EXPECT_TRUE(l.frameShown[4]);
    EXPECT_TRUE(l.frameShown[8]);
    EXPECT_TRUE(l.frameShown[7]);
    EXPECT_TRUE(l.frame4CaptionCurrents);
    EXPECT_TRUE(l.frame4PowerSupply);
    EXPECT_TRUE(l.externalTemperatures);
    // 4, 6 (1140 high), 7, 8.
    EXPECT_EQ(l.top[4], 840);
    // Each top is the previous one plus that frame's height and a gap of 60: 840 + 780 + 60 =
    // 1680, then 1680 + 1140 + 60 = 2880.
    EXPECT_EQ(l.top[6], 1680);
    EXPECT_EQ(l.top[7], 2880);
    EXPECT_EQ(l.top[8], 3720);
    EXPECT_EQ(l.height, 3720 + 780 + 60 + 392);

    // Without the power-module bit only frame 0 and the temperatures remain, metering bits or not.
    zef.zef.lFeatureFlags = int32_t(feature::PinVoltageMetering | feature::InternalTemperature);
    l = ChooseFrames(zef);
    for (int n : {1, 2, 3, 4, 5, 7, 8})
        EXPECT_FALSE(l.frameShown[size_t(n)]) << n;
    EXPECT_TRUE(l.frameShown[6]);

    // For edition 2 the module's ID decides: 0 shows the preamplifier voltages as edition 0 does,
    // 5 hides them as edition 1 does.
    const struct {
        int16_t edition, pmId;
        bool voltages, hidden24;
    } preamp[] = {{0, 0, true, false}, {1, 0, false, true}, {2, 0, true, false}, {2, 5, false, true}};
    for (const auto& c : preamp) {
        zef.zef.nEdition = c.edition;
        zef.zef.nPmId = c.pmId;
        zef.zef.lFeatureFlags = int32_t(feature::PowerModule);
        l = ChooseFrames(zef);
        EXPECT_TRUE(l.frameShown[1] && l.frameShown[2] && l.frameShown[3]) << c.edition;
        EXPECT_EQ(l.preampVoltagesVisible, c.voltages) << c.edition;
        EXPECT_EQ(l.preamp24CurrentsHidden, c.hidden24) << c.edition;
        EXPECT_EQ(PreampFilled(zef), c.voltages) << c.edition;
    }
}

TEST(DiagnosticsValues, ReadingsAndTheirTexts) {
    // The monitor reading is scaled by 3000 / 2499 and truncated: 1000 gives 1200.48, shown as
    // 1200.
    EXPECT_EQ(HighVoltageVolts(1000), 1200);
    EXPECT_EQ(HighVoltageVolts(2499), 3000);
    EXPECT_EQ(HighVoltageVolts(2000000000), int64_t(2000000000) * 3000 / 2499) << "no 32-bit overflow";
    EXPECT_EQ(SupplyVoltageText('+', 193, 16), "+12.06");
    EXPECT_EQ(SupplyVoltageText('-', 193, 8), "-24.12") << "24.125, halves to even";
    EXPECT_EQ(MilliText(5012), "5.012");
    EXPECT_EQ(InhibitText(0, 1), "unused");
    EXPECT_EQ(InhibitText(1, 1), "active");
    EXPECT_EQ(InhibitText(1, 0), "idle");

    EXPECT_DOUBLE_EQ(PinVolts(3200, 0, 0, 3200), 1.0);
    EXPECT_DOUBLE_EQ(PinVolts(-50, 0, 0, 3200), 0.0) << "negative pin voltages show 0";
    // A stored scale of 0 falls back to 3200. Firmware 0x2003 uses a stored scale other than 0,
    // while 0x2002 stays at 3200 whatever is stored.
    EXPECT_DOUBLE_EQ(PinScale(0, 0x2003), 3200);
    EXPECT_DOUBLE_EQ(PinScale(40000, 0x2003), 40000) << "read unsigned";
    EXPECT_DOUBLE_EQ(PinScale(40000, 0x2002), 3200);

    // The source gives 100 µA. At 0.1 V the 100 kOhm input takes 1 µA of it, so 0.1 V / 99 µA =
    // 1010.1 ohms.
    EXPECT_EQ(ResistanceText(Pin5Resistance(1000, 100, 0.1)), "1010") << "1010.1 ohms";
    EXPECT_EQ(ResistanceText(Pin5Resistance(1000, 100, 0.9)), "> 8000");
    EXPECT_EQ(ResistanceText(Pin5Resistance(1000, 0, 0.1)), "n.a.") << "no input resistance to divide by";
    // The voltage works out as 10 V, and 10 V / 100 kOhm is the full 100 µA, which leaves no
    // current to divide by.
    EXPECT_EQ(ResistanceText(Pin5Resistance(1000, 100, 100.0 / 1000 * 1000 / 10)), "n.a.")
        << "source current all through the input: Ir = 0";
    EXPECT_EQ(ResistanceText(2.5), "3") << "halves away from zero";

    // The range from 400 to 8000 ohms includes both ends; just outside it there is no temperature.
    // A higher resistance means a colder sensor.
    EXPECT_EQ(ThermistorText(1000), "24.99 °C");
    EXPECT_EQ(ThermistorText(400), "50.00 °C");
    EXPECT_EQ(ThermistorText(8000), "-19.55 °C");
    EXPECT_EQ(ThermistorText(399.9), "n.a.");
    EXPECT_EQ(ThermistorText(8000.1), "n.a.");
    EXPECT_EQ(ThermistorText(0), "n.a.");
    EXPECT_EQ(Temperature128Text(-32768), "n.a.");
    EXPECT_EQ(Temperature128Text(25 * 128 + 64), "25.50 °C");
    EXPECT_EQ(KibTemperatureText(235), "23.5   °C  ");

    char name[32];
    // The array is filled without a terminating zero, so the text has to stop at 32 characters by
    // itself.
    std::memset(name, 'X', sizeof name);
    EXPECT_EQ(DetectorTypeText(name, 0), QString(32, u'X'));
    EXPECT_EQ(DetectorTypeText(name, 6), QString(32, u'X'));
    // The zero after the name ends it; the X characters left behind it must not show. Type code 5
    // adds a suffix, codes 0 and 6 add none.
    std::strcpy(name, "LaBr 1.5");
    EXPECT_EQ(DetectorTypeText(name, 5), "LaBr 1.5 (LaBr3)");
}

TEST(DiagnosticsValues, PowerModuleLineByModuleAndFlags) {
    DiagnosticsRecords r;
    r.model = model::Zef;
    r.power.lBatteryVoltage = 5012;
    r.power.lBatteryCurrent = 150;
    r.power.lHvMonitor = 1000;
    struct Case {
        uint8_t pmFirmware;
        int16_t firmware;
        uint8_t flags;
        const char* supply;
        const char* hv;
    };
    // With module firmware 5 and firmware 0x1502 the flags decide: 0x04 shows the voltage, 0x01
    // the current, 0x02 the high voltage. Module 4, and module 6 under firmware 0x1501, show
    // everything with no flag set. Module 2 shows no current even with flag 0x01.
    const Case cases[] = {
        {5, 0x1502, 0x05, "5.012 V /  150 mA", "n.a."},
        {5, 0x1502, 0x07, "5.012 V /  150 mA", " 1200 V"},
        {5, 0x1502, 0x04, "5.012 V", "n.a."},
        {5, 0x1502, 0x01, "150 mA", "n.a."},
        {5, 0x1502, 0x00, "n.a.", "n.a."},
        {4, 0x2003, 0x00, "5.012 V /  150 mA", " 1200 V"},
        {6, 0x1501, 0x00, "5.012 V /  150 mA", " 1200 V"},
        {2, 0x2003, 0x05, "5.012 V", " 1200 V"},
    };
    for (const Case& c : cases) {
        r.zef.byPmFirmwareVersion = c.pmFirmware;
        r.zef.nFirmwareVersion = c.firmware;
        r.power.byPowerFlags = c.flags;
        const PowerModuleTexts t = PowerModuleLine(r);
        // The casts print the bytes as numbers; streamed as uint8_t they would appear as
        // characters.
        EXPECT_EQ(t.supply, QString::fromLatin1(c.supply)) << int(c.pmFirmware) << " " << int(c.flags);
        EXPECT_EQ(t.highVoltage, QString::fromLatin1(c.hv)) << int(c.pmFirmware) << " " << int(c.flags);
    }
}
