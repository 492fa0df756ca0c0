// The first page of the debug window.
#include "extension_port/DebugInfoText.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace extension_port;
using namespace devlink;

namespace {

// Compares the text DebugInfo1Text builds from a DebugRecords with exact lines, so wording, order
// and column padding are all fixed. Lines cuts the text at CR LF; because the text has to end with
// one, the split leaves an empty last piece, which is dropped, while blank lines inside stay as
// empty strings and count in the indexes. The first test compares the whole page of nearly blank
// records. The second switches features on and looks at the lines that appear or change.
QStringList Lines(const QString& text) {
    EXPECT_TRUE(text.endsWith("\r\n"));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

} // namespace

TEST(DebugInfo, AnAnalyserWithoutFeatures) {
    DebugRecords r;
    // The lowest 32-bit value prints as "n.a." instead of a number.
    r.zef.lTriggerThreshold = int32_t(0x80000000u);
    // The high part counts in steps of 65536, so 1 here with a low part of 0 prints 65536.
    r.system.lCountsHigh = 1;
    // The same bits are read two ways: the counter unsigned, giving 4294967295, and its rate
    // signed, giving -1.
    r.zefEx.lExtCounter1 = -1;
    r.zefEx.lExtCounter1Cps = -1;
    // Whole numbers end in one column and decimals would run past it. The charger line says "on"
    // without a flag, because its flag means off.
    const QStringList expected = {
        "MCA-ZEF features:",
        "• Expander:                        no",
        "• Power module:                    no",
        "• Pin 3/5 voltage metering:        no",
        "• USB/RS232:                       no",
        "• Gating input:                    no",
        "• Gating by time:                  no",
        "• Extension port:                  no",
        "• Power module temperature:        no",
        "• Intern temperature:              no",
        "• Extern temperature (1-wire):     no",
        "• MAC address:                     no",
        "• microSD card:                    no",
        "• Default USB charger behavior:    on",
        "",
        "Counts:                         65536",
        "",
        "Offset DAC:                         0",
        "",
        "Trigger threshold:                  n.a.",
        "",
        "Fast  dead time [ms]:               0",
        "Whole dead time [ms]:               0",
        "",
        "Diff. fast  dead time [ms/s]:       0",
        "Diff. whole dead time [ms/s]:       0",
        "",
        "Discarded cycles:                   0",
        "",
        "PUR counter:                        0",
        "",
        "Counter1:                  4294967295",
        "Counter1 (CPS):                    -1",
        "Counter2:                           0",
        "Counter2 (CPS):                     0",
        "",
    };
    EXPECT_EQ(Lines(DebugInfo1Text(r)), expected);
}

TEST(DebugInfo, BaudRatePowerModuleAndSdCard) {
    DebugRecords r;
    // With nValid set, the page opens with the baud rate and a blank line, which moves "Expander"
    // from index 1 to 3.
    r.commParam.nValid = 1;
    r.commParam.lValue = 3000000;
    r.zef.lFeatureFlags =
        int32_t(feature::PowerModule | feature::PinVoltageMetering | feature::PowerModuleTemperature |
                feature::SdCard | feature::UsbChargerDefaultOff);
    // Each half of the byte prints as a decimal number: 0x12 gives 1.2 and 0x1A gives 1.10.
    r.zef.byPmHardwareVersion = 0x12;
    r.zef.byPmFirmwareVersion = 0x1A;
    r.zef.nPmId = -32768;
    r.zef.nPmSerialNumber = 2207;
    r.zef.nPmMaxHv = 2000;
    // The unit is 1/128 degree: 3872 / 128 = 30.25.
    r.zef.nPowerModuleTemperature = 30 * 128 + 32;
    r.zef.lTriggerThreshold = 16384;
    r.power.nPin5CurrentSource = 1000;
    r.power.nPin5InputResistance = 100;
    // Gains are signed thousandths around 1: 0xFF is -1 and gives 0.999, 0x80 is -128 and gives
    // 0.872, 0x7F gives 1.127.
    r.power.byPin5Gain = int8_t(0xFF);
    r.power.byPin5Offset = int8_t(0x80);
    r.power.byPin3Gain = int8_t(0x80);
    r.power.byPin3Offset = int8_t(0xFF);
    r.zefEx.lFreeSdMemory = 3850112;
    const QStringList lines = Lines(DebugInfo1Text(r));
    EXPECT_EQ(lines[0], "Baudrate:                     3000000");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[3], "• Expander:                        no");
    EXPECT_EQ(lines[15], "• Default USB charger behavior:   off");
    // Indexes 3 to 15 hold the feature lines and 16 a blank, so the module's heading is at 17 with
    // twelve rows after it.
    const QStringList module = lines.mid(17, 13);
    const QStringList expected = {
        "Power module:",
        "• Hardware version:                 1.2",
        "• Firmware version:                 1.10",
        "• ID:                           -32768",
        "• Serial number:                 2207",
        "• Maximum HV [V]:                2000",
        "• Fixed current on pin 5 [µA]:    100.0",
        "• Input res. on Pin 5 [kOhms]:    100",
        "• Gain on Pin 5:                    0.999",
        "• Offset on Pin 5 [LSB]:         -128",
        "• Gain on Pin 3:                    0.872",
        "• Offset on Pin 3 [LSB]:           -1",
        "• Temperature [°C]:                30.25",
    };
    EXPECT_EQ(module, expected);
    EXPECT_TRUE(lines.contains("Trigger threshold:                  1.00"));
    EXPECT_TRUE(lines.contains("Free SD card memory [kByte]:  3850112"));
    r.power.byPin5Gain = 0x7F;
    EXPECT_TRUE(Lines(DebugInfo1Text(r)).contains("• Gain on Pin 5:                    1.127"));
    // The second feature word answers the metering line, not the pin rows.
    r.zef.lFeatureFlags = int32_t(feature::PowerModule);
    r.zefEx2.lFeatureFlags2 = int32_t(feature2::PinVoltageMetering);
    const QStringList plain = Lines(DebugInfo1Text(r));
    EXPECT_EQ(plain[5], "• Pin 3/5 voltage metering:       yes");
    // "Pin 3/5" does not contain "Pin 5", so the metering line itself is not counted.
    EXPECT_EQ(plain.filter("Pin 5").size(), 0);
}
