// The setting blocks: each block's line forms, its ranges on a ZEF and on a KIB, and the values it leaves in
// the file's state record, its holders and the setup-file texts.
#include "spectrum_file/SpectrumFileVars.h"
#include "tests/spectrum_file/SpectrumFileTestSupport.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// Parses short block texts in memory and looks at both places where the results end up: the
// content returned by the parser and the SpectrumFileVars it fills on the way. A table of cases
// drives most of the checks: ReadBlock parses the text of a case, Accepted turns the setup masks
// into a verdict, and an optional check compares the values. Further tests build their own
// ReadOptions to give the analyser a state, or pass the same variables to two parses to see what
// carries over.
struct Read {
    SpectrumFileContent content;
    SpectrumFileVars vars;
};

// Both results start empty on every call, so the cases of the table cannot influence each other.
// Apart from the two options set here the defaults apply, which means the analyser contributes
// default values only.
Read ReadBlock(const std::string& text, bool zef) {
    Read r;
    ReadOptions options;
    // The setup blocks are what these tests examine, so applying them is switched on in each set
    // of options.
    options.bApplySetup = true;
    options.bZef = zef;
    r.content = ParseSpectrumFile(text, options, r.vars);
    return r;
}

// The block was met and passed its checks (it counts neither as missing nor as faulty).
bool Accepted(const SpectrumFileContent& c, uint32_t bit) {
    // Both masks have to be clear. A bit left in lSetupToRead means that the block was never met,
    // a bit in lSetupIncomplete that it was met and refused.
    return (c.lSetupToRead & bit) == 0 && (c.lSetupIncomplete & bit) == 0;
}

struct Case {
    const char* text;
    bool zef;
    // This is the kSetup mask bit of the block under test. Other blocks are absent from the text
    // and leave their own bits set, so only this one is looked at.
    uint32_t bit;
    bool accepted;
    // Cases that are about the verdict alone leave this empty, and the loop tests it before the
    // call.
    std::function<void(const Read&)> check = nullptr;
};

} // namespace

TEST(SettingBlockReader, BlocksAreAcceptedOnlyWithinTheirRanges) {
    // Many entries come in pairs on both sides of a limit, such as 15 and 16 in $PZC_VALUE or 3000
    // and 3001 in $TDF. The same text may also appear for both devices: 16384 ADC channels pass on
    // a ZEF and fail on a KIB. When a range changes, both entries of its pair have to move.
    const Case cases[] = {
        {"$ADC:\r\n4096\r\n10\r\n4000\r\n", true, kSetupAdc, true,
         [](const Read& r) {
             EXPECT_EQ(r.content.tFileMcaState.nAdcChannels, 4096);
             EXPECT_EQ(r.content.tFileMcaState.nAdcLowerLevel, 10);
             EXPECT_EQ(r.content.tFileMcaState.nAdcUpperLevel, 4000);
         }},
        {"$ADC:\r\n3000\r\n0\r\n2999\r\n", true, kSetupAdc, false},
        {"$ADC:\r\n4096\r\n100\r\n100\r\n", true, kSetupAdc, false},
        {"$ADC:\r\n16384\r\n0\r\n16383\r\n", true, kSetupAdc, true},
        {"$ADC:\r\n16384\r\n0\r\n16383\r\n", false, kSetupAdc, false},
        {"$PZC_VALUE:\r\n2499\r\n15\r\n0\r\n", true, kSetupPzc, true},
        {"$PZC_VALUE:\r\n2499\r\n16\r\n0\r\n", true, kSetupPzc, false},
        {"$FAST_DISCR:\r\n2500\r\n", true, kSetupFastDiscr, false},
        {"$THR:\r\n2.5\r\n", true, kSetupThreshold, true,
         [](const Read& r) {
             // One line fills two holders: 2.5 gives the whole part 2 in the common state and 25
             // tenths in the ZEF's own field.
             EXPECT_EQ(r.content.tFileMcaState.nThreshold, 2);
             EXPECT_EQ(r.content.nReadThresholdTenths, 25);
         }},
        {"$THR:\r\n60.1\r\n", true, kSetupThreshold, false},
        {"$GAIN_VALUE:\r\n25\r\n1.0\r\n", true, kSetupGain, false},
        {"$GAIN_VALUE:\r\n1000\r\n1.2\r\n", true, kSetupGain, true,
         [](const Read& r) { EXPECT_EQ(r.content.tFileMcaState.nFineGain, 12000); }},
        {"$GAIN_VALUE:\r\n1000\r\n1.2\r\n", false, kSetupGain, false},
        {"$GAIN_VALUE:\r\n100\r\n1.2\r\n", false, kSetupGain, true},
        {"$GAIN_VALUE:\r\n100\r\n6.5536\r\n", true, kSetupGain, false},
        {"$GAIN_VALUE:\r\n100\r\n7.1536\r\n", true, kSetupGain, false},
        {"$DTC:\r\n7\r\n", true, kSetupDtc, true,
         [](const Read& r) {
             EXPECT_EQ(r.content.tFileMcaState.nShapingTimeSelect, 2);
             // The shaping time is held in tenths. Here the block has just its first line, and the
             // reader works out both the selection and the time from it.
             EXPECT_EQ(r.vars.FileShapingTime, 20);
         }},
        {"$DTC:\r\n1\r\n0.8\r\n", true, kSetupDtc, true,
         [](const Read& r) {
             EXPECT_EQ(r.content.tFileMcaState.nShapingTimeSelect, 1);
             // The time is given on a second line this time: 0.8 becomes 8 tenths.
             EXPECT_EQ(r.vars.FileShapingTime, 8);
         }},
        {"$DTC:\r\n0\r\n", true, kSetupDtc, false},
        {"$MCA_ZEF_CORE_CLOCK:\r\n2\r\n", true, kSetupCoreClock, true,
         [](const Read& r) { EXPECT_EQ(r.content.nReadCoreClock, 4); }},
        {"$MCA_ZEF_CORE_CLOCK:\r\n7\r\n", true, kSetupCoreClock, false},
        {"$MCA_ZEF_GATING:\r\ndiscard\r\nlow\r\n10\r\non\r\n", true, kSetupGating, false},
        {"$MCA_ZEF_GATING:\r\nsort\r\npos\r\n10\r\non\r\n", true, kSetupGating, true,
         [](const Read& r) {
             // The words become codes: "sort" is 2 and "pos" is 1. The shift has to fit into one
             // byte, which is why 256 is refused in the next case.
             EXPECT_EQ(r.content.byReadGatingMode, 2);
             EXPECT_EQ(r.content.byReadGatingPolarity, 1);
             EXPECT_EQ(r.content.byReadGatingShift, 10);
             EXPECT_TRUE(r.content.bReadRejectedOn);
         }},
        {"$MCA_ZEF_GATING:\r\nsort\r\nlow\r\n256\r\noff\r\n", true, kSetupGating, false},
        {"$MCA_ZEF_TRIGGER_FILTER:\r\n32 (unknown)\r\n", true, kSetupTriggerFilter, false},
        {"$MCA_ZEF_TRIGGER_FILTER:\r\n4 (4*[-1;0;0;0;+1])\r\n", true, kSetupTriggerFilter, true,
         [](const Read& r) { EXPECT_EQ(r.content.byReadTriggerFilter, 4); }},
        {"$MCA_ZEF_TRIGGER_PARAM:\r\n7.0000\r\n20.0000\r\n0.00000000000000\r\n", true, kSetupTriggerParam,
         true,
         [](const Read& r) {
             // The first two parameters are held in sixteenths: 7 * 16 = 112 and 20 * 16 = 320.
             EXPECT_EQ(r.content.nReadTriggerParam0, 112);
             EXPECT_EQ(r.content.nReadTriggerParam1, 320);
             // The block may end after three lines. The parameters for the direct input are then
             // marked with -1, so the value cannot be mistaken for a threshold from the file.
             EXPECT_EQ(r.content.nReadTriggerParam3, -1);
         }},
        {"$MCA_ZEF_TRIGGER_PARAM:\r\n7\r\n20\r\n0.5\r\n500\r\n8000\r\n", true, kSetupTriggerParam, true,
         [](const Read& r) {
             // The third parameter is scaled by 16384, so 0.5 gives 8192. The direct input needs
             // both of its lines: five lines pass, while the next case with four is refused.
             EXPECT_EQ(r.content.lReadTriggerParam2, 8192);
             EXPECT_EQ(r.content.nReadTriggerParam4, 8000);
         }},
        {"$MCA_ZEF_TRIGGER_PARAM:\r\n7\r\n20\r\n0.5\r\n500\r\n", true, kSetupTriggerParam, false},
        {"$MCA_ZEF_TRIGGER_PARAM:\r\n4\r\n20\r\n0\r\n", true, kSetupTriggerParam, false},
        {"$MCA_ZEF_BASELINE_RESTORING:\r\n1/32\r\n", true, kSetupBaselineRestoring, true,
         [](const Read& r) { EXPECT_EQ(r.content.byReadBaselineRestoring, 6); }},
        {"$MCA_ZEF_BASELINE_RESTORING:\r\n1/3\r\n", true, kSetupBaselineRestoring, false},
        {"$MCA_ZEF_EXT_PORT:\r\n4\r\n4\r\n0\r\n0\r\n0\r\n0\r\n", true, kSetupExtPort, false},
        {"$MCA_ZEF_EXT_PORT:\r\n0\r\n1\r\n1,Falling Edge\r\n2,10,20,falling edge\r\n0\r\n9,falling edge\r\n",
         true, kSetupExtPort, false},
        {"$MCA_ZEF_EXT_PORT:\r\n0\r\n1\r\n1,Falling Edge\r\n2,20,10,falling edge\r\n0\r\n9,falling edge\r\n",
         true, kSetupExtPort, true,
         [](const Read& r) {
             // Part B without parameters keeps the analyser's pulser; C, D and F take their edges.
             EXPECT_EQ(r.content.byReadPortFeature[1], 1);
             EXPECT_EQ(r.content.lReadPulserBPeriod, 0u);
             // The period comes before the width and must not be the shorter of the two. The case
             // above has them the other way round, 10 and 20, and is refused.
             EXPECT_EQ(r.content.lReadPulserDPeriod, 20u);
             EXPECT_EQ(r.content.lReadPulserDWidth, 10u);
             // Each part from B on has one polarity bit, and a falling edge sets it: 0x04 for C,
             // 0x08 for D and 0x20 for F.
             EXPECT_EQ(r.content.byReadPortPolarity, 0x04 | 0x08 | 0x20);
         }},
        {"$MCA_ZEF_EXT_PORT:\r\n0\r\n1,5000000,10,rising edge\r\n0\r\n0\r\n0\r\n0\r\n", true, kSetupExtPort,
         false},
        {"$MCA_ZEF_EXT_PORT_RS232_SETUP:\r\n9600\r\n8\r\neven\r\n1\r\n", true, kSetupRs232Setup, true,
         [](const Read& r) {
             // The divisor matches 6250000 divided by the baud rate: 6250000 / 9600 = 651.04, kept
             // as 651.
             EXPECT_EQ(r.content.nReadRs232Divisor, 651);
             // The format is put together from bits: 0x03 for eight data bits, 0x08 for parity and
             // 0x10 for even parity, together 0x1B. One stop bit adds nothing.
             EXPECT_EQ(r.content.nReadRs232Format, 0x1B);
         }},
        {"$MCA_ZEF_EXT_PORT_RS232_SETUP:\r\n4800\r\n5\r\nnone\r\n1.5\r\n", true, kSetupRs232Setup, true,
         [](const Read& r) { EXPECT_EQ(r.content.nReadRs232Format, 0x04); }},
        {"$MCA_ZEF_EXT_PORT_RS232_SETUP:\r\n110\r\n7\r\nodd\r\n2\r\n", true, kSetupRs232Setup, true,
         [](const Read& r) {
             // At 110 baud the quotient is 56818.18. The result still fits into 16 bits, but only
             // as an unsigned number, as it is above 32767.
             EXPECT_EQ(r.content.nReadRs232Divisor, 56818);
             // Seven data bits give 0x02, two stop bits 0x04 and parity 0x08. Odd parity leaves
             // 0x10 clear. The case before shows that 1.5 stop bits share the bit 0x04.
             EXPECT_EQ(r.content.nReadRs232Format, 0x0E);
         }},
        {"$MCA_ZEF_EXT_PORT_RS232_SETUP:\r\n1000\r\n8\r\nnone\r\n1\r\n", true, kSetupRs232Setup, false},
        {"$MCA_ZEF_EXT_PORT_RS232_SETUP:\r\n9600\r\n8\r\nnone\r\n", true, kSetupRs232Setup, false},
        {"$INPUT:\r\n  -3V dir.\r\nneg\r\n", true, kSetupInput, true,
         [](const Read& r) {
             // Leading blanks do not matter, and the input text is turned into its code. Texts
             // outside the list, like "Amplifier" in the next case, make the whole block fail.
             EXPECT_EQ(r.content.tFileMcaState.nAdcInputMode, 4);
             EXPECT_EQ(r.content.tFileMcaState.nInputPolarity, 1);
         }},
        {"$INPUT:\r\nAmplifier\r\npositive\r\n", true, kSetupInput, false},
        {"$PUR:\r\n on\r\n500.0\r\n", true, kSetupPur, true,
         [](const Read& r) {
             EXPECT_EQ(r.content.tFileMcaState.nPileUpRejection, 1);
             // The distance is held in tenths, so 500.0 becomes 5000. This is the upper limit:
             // 500.1 is refused.
             EXPECT_EQ(r.content.nReadMinEventDistance, 5000);
         }},
        {"$PUR:\r\n on\r\n500.1\r\n", true, kSetupPur, false},
        {"$STAB:\r\nON\r\n100\r\n400\r\n", true, kSetupStab, false},
        {"$STAB:\r\nON\r\n100\r\n400\r\n2\r\n", true, kSetupStab, true,
         [](const Read& r) { EXPECT_EQ(r.content.nReadStabSetting, 2); }},
        {"$STAB:\r\non\r\n100\r\n400\r\n200\r\n", true, kSetupStab, false},
        {"$STAB:\r\non\r\n100\r\n200\r\n150\r\nGated\r\n", true, kSetupStab, true,
         [](const Read& r) {
             // "Gated" is stored as the top bit above the setting itself, 0x8000 | 150. The cast
             // to an unsigned type is needed because the same bits would otherwise compare as a
             // negative number.
             EXPECT_EQ(static_cast<uint16_t>(r.content.nReadStabSetting), 0x8000 | 150);
             EXPECT_EQ(r.content.sReadStabSwitch, "on");
         }},
        {"$STAB:\r\non\r\n100\r\n200\r\n102\r\n", true, kSetupStab, false},
        {"$STAB:\r\non\r\n100\r\n200\r\n1\r\nsideways\r\n", true, kSetupStab, false},
        {"$STAB_PARAM:\r\n5\r\n25000\r\n", true, kSetupStabParam, true},
        {"$STAB_PARAM:\r\n4\r\n25000\r\n", true, kSetupStabParam, false},
        {"$POWER:\r\n-24= on\r\n+12= on\r\n-12=off\r\n+24=off\r\n", true, kSetupPower, true,
         [](const Read& r) { EXPECT_EQ(r.vars.FilePreampPower, 0x10 | 0x80); }},
        {"$POWER:\r\n+12= on\r\n+12=off\r\n+24=off\r\n-24=off\r\n", true, kSetupPower, false},
        {"$POWER:\r\n+12= an\r\n-12=off\r\n+24=off\r\n-24=off\r\n", true, kSetupPower, false},
        {"$HV:\r\n+1200V\r\n", true, kSetupHv, true,
         [](const Read& r) {
             // The number is kept without its sign. The polarity survives only in the text, where
             // a space separates it from the digits.
             EXPECT_EQ(r.content.nReadHighVoltage, 1200);
             EXPECT_EQ(r.vars.FileHighVoltageText, "+ 1200");
             // A block without a second line is valid and gets this word as its inhibit mode. A
             // second line that is not a known mode is refused, as the case with "something"
             // shows.
             EXPECT_EQ(r.vars.FileInhibitModeText, "unused");
         }},
        {"$HV:\r\n  -500V\r\nEG&G Ortec HPGe\r\n", true, kSetupHv, true,
         [](const Read& r) {
             // Blanks before the sign are skipped, and the text is built anew from sign and number
             // instead of being copied from the line.
             EXPECT_EQ(r.vars.FileHighVoltageText, "- 500");
             EXPECT_EQ(r.vars.FileInhibitModeText, "EG&G Ortec HPGe");
         }},
        {"$HV:\r\n+6000V\r\n", true, kSetupHv, false},
        {"$HV:\r\n+1200V\r\nsomething\r\n", true, kSetupHv, false},
        {"$MCS_CHANNELS:\r\n16384\r\n", true, kSetupMcsChannels, true},
        {"$MCS_CHANNELS:\r\n8192\r\n", false, kSetupMcsChannels, false},
        {"$MCS_CHANNELS:\r\n0\r\n", true, kSetupMcsChannels, false},
        {"$MCS_INPUT:\r\n   LLD/ULD\r\n", true, kSetupMcsInput, true,
         [](const Read& r) { EXPECT_EQ(r.content.tFileMcaState.nMcsInputType, 2); }},
        {"$MCS_INPUT:\r\ninput rate\r\n", true, kSetupMcsInput, false},
        {"$MCS_TIME:\r\n0.1\r\n", true, kSetupMcsTime, true,
         [](const Read& r) { EXPECT_EQ(r.content.lReadTimePerChannel, 1); }},
        {"$MCS_TIME:\r\n0.05\r\n", true, kSetupMcsTime, false},
        {"$MCS_TIME:\r\n1000\r\n", false, kSetupMcsTime, true,
         [](const Read& r) { EXPECT_EQ(r.content.lReadTimePerChannel, 10000); }},
        {"$MCS_TIME:\r\n5\r\n", false, kSetupMcsTime, false},
        {"$MCS_SWEEPS:\r\n65535\r\n4\r\n", true, kSetupMcsSweeps, true,
         [](const Read& r) {
             // The largest unsigned 16-bit number has to come back whole; a signed 16-bit holder
             // would turn it into -1.
             EXPECT_EQ(r.content.tFileMcaState.nSweeps, 65535);
             EXPECT_EQ(r.content.nReadRepeatMode, 4);
         }},
        {"$MCS_SWEEPS:\r\n10\r\n2\r\n", true, kSetupMcsSweeps, false},
        {"$MODE:\r\nMCA\r\n", true, kSetupMode, true,
         [](const Read& r) { EXPECT_EQ(r.content.tFileMcaState.nMode, 0); }},
        {"$MODE:\r\nmcs\r\n", true, kSetupMode, false},
        {"$TDF:\r\n3000\r\n", true, kSetupTdf, true},
        {"$TDF:\r\n3001\r\n", true, kSetupTdf, false},
    };
    for (const Case& c : cases) {
        const Read r = ReadBlock(c.text, c.zef);
        // The text and the device are added to the message because all cases share this one line.
        EXPECT_EQ(Accepted(r.content, c.bit), c.accepted) << c.text << (c.zef ? " (ZEF)" : " (KIB)");
        // The values are compared only if the verdict was the expected one. After a wrong verdict
        // they would just add failures with the same cause.
        if (c.check && c.accepted == Accepted(r.content, c.bit))
            c.check(r);
    }
}

TEST(SettingBlockReader, UsbChargerIsReadWheneverItIsMet) {
    // The verdict bits play no part here, the value itself tells the outcome: 1 for on, -1 for off
    // and 0 for a text that is neither.
    EXPECT_EQ(ReadBlock("$USB_CHARGER:\r\non\r\n", true).content.nReadUsbCharger, 1);
    EXPECT_EQ(ReadBlock("$USB_CHARGER:\r\nmaybe\r\n", true).content.nReadUsbCharger, 0);
    // Repeated: the last one counts.
    EXPECT_EQ(ReadBlock("$USB_CHARGER:\r\non\r\n$USB_CHARGER:\r\noff\r\n", true).content.nReadUsbCharger, -1);
}

// The holders of the extension port are filled from the options before the text is parsed. What
// the file does not mention therefore keeps the analyser's setting instead of falling to zero.
TEST(SettingBlockReader, ExtensionPortHoldersStartFromTheAnalyser) {
    ReadOptions options;
    options.bApplySetup = true;
    // Part B is given the feature whose line may carry a pulser, together with a period and a
    // width that differ from the defaults.
    options.tMcaStateZefEx.byExtPortFeature[1] = 1;
    options.tMcaStateZefEx.lExtPulser1Period = 900;
    options.tMcaStateZefEx.lExtPulser1Width = 300;
    options.tMcaStateZefEx.nExtRs232Divisor = 163;
    SpectrumFileVars vars;
    // An empty text contains no block at all, so whatever is found in the holders can only come
    // from the options.
    const SpectrumFileContent none = ParseSpectrumFile("", options, vars);
    EXPECT_EQ(none.byReadPortFeature[1], 1);
    EXPECT_EQ(none.lReadPulserBPeriod, 900u);
    EXPECT_EQ(none.nReadRs232Divisor, 163);
    // The line of part B is the bare code 1, without period and width. The block is read, but the
    // pulser keeps the 900 and 300 of the analyser.
    const SpectrumFileContent read =
        ParseSpectrumFile("$MCA_ZEF_EXT_PORT:\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n", options, vars);
    EXPECT_EQ(read.lReadPulserBPeriod, 900u);
    EXPECT_EQ(read.lReadPulserBWidth, 300u);
    // For a KIB the same options leave the holder at 0, so the pulser of the ZEF state is not
    // taken over.
    options.bZef = false;
    EXPECT_EQ(ParseSpectrumFile("", options, vars).lReadPulserBPeriod, 0u);
}

// Every edge and level that the writers give a part of the extension port comes back into its polarity bit
// (B 1, C 2, D 3, E 4, F 5), whatever the analyser's bit was; a level where an edge belongs, or the reverse,
// is no such text; the code alone keeps the analyser's bit.
TEST(SettingBlockReader, EveryEdgeAndLevelOfTheExtensionPortIsRead) {
    const struct {
        int part; // 1 to 5: B to F
        const char* line;
        // The bit is 1 shifted left by the part number, from 0x02 for B to 0x20 for F.
        uint8_t bit;
        // A falling edge or an active low level sets the bit; a rising edge or an active high
        // level clears it.
        bool set;
        // The default spares the valid lines a fifth value. Only the last row of the table sets it
        // to false.
        bool accepted = true;
    } cases[] = {
        {1, "3,active low", 0x02, true},           {1, "3,active high", 0x02, false},
        {2, "2,falling edge", 0x04, true},         {2, "3,active low", 0x04, true},
        {3, "3,active low", 0x08, true},           {3, "3,active high", 0x08, false},
        {4, "1,falling edge", 0x10, true},         {4, "2,rising edge", 0x10, false},
        {4, "3,active low", 0x10, true},           {5, "8,active low", 0x20, true},
        {5, "10,falling edge", 0x20, true},        {5, "11,active high", 0x20, false},
        {1, "3,falling edge", 0x02, false, false}, {4, "1,active low", 0x10, false, false},
    };
    for (const auto& c : cases) {
        // Six lines are needed, one for each part from A to F. The neutral "0" in the other five
        // keeps them from causing a refusal, so the verdict depends on the line under test.
        std::string lines[6] = {"0", "0", "0", "0", "0", "0"};
        lines[c.part] = c.line;
        std::string text = "$MCA_ZEF_EXT_PORT:\r\n";
        for (const std::string& line : lines)
            text += line + "\r\n";
        ReadOptions options;
        options.bApplySetup = true;
        // The analyser's bits the other way round: only the file's line can give the bit its value.
        options.tMcaStateZefEx.byExtPolarity[0] = c.set ? uint8_t{0} : uint8_t{0x3E};
        SpectrumFileVars vars;
        const SpectrumFileContent content = ParseSpectrumFile(text, options, vars);
        EXPECT_EQ(Accepted(content, kSetupExtPort), c.accepted) << c.line;
        // The bit is only compared after an accepted block, since a refused line makes no
        // statement about the polarity.
        if (c.accepted) {
            EXPECT_EQ((content.byReadPortPolarity & c.bit) != 0, c.set) << c.line;
        }
    }
    ReadOptions options;
    options.bApplySetup = true;
    // Only the bit of part F is set, so the comparison below sees both that it stays and that no
    // other bit is added.
    options.tMcaStateZefEx.byExtPolarity[0] = 0x20;
    SpectrumFileVars vars;
    // The table has the same code 11 with "active high", which clears the bit. Without a level
    // text there is nothing to clear it, and 0x20 from the analyser remains.
    const SpectrumFileContent alone =
        ParseSpectrumFile("$MCA_ZEF_EXT_PORT:\r\n0\r\n0\r\n0\r\n0\r\n0\r\n11\r\n", options, vars);
    EXPECT_TRUE(Accepted(alone, kSetupExtPort));
    EXPECT_EQ(alone.byReadPortPolarity, 0x20);
}

// The same variables go through two parses, as they do when one file is opened after another. A
// shaping time from the first file must not be taken for a setting of the second.
TEST(SettingBlockReader, ShapingTimeIsResetForEveryFile) {
    ReadOptions options;
    options.bApplySetup = true;
    SpectrumFileVars vars;
    // Neither text below has a $POWER block, so this value should pass through both parses
    // untouched.
    vars.FilePreampPower = 0x30;
    ParseSpectrumFile("$DTC:\r\n2\r\n3.2\r\n", options, vars);
    // This proves that there is a value to reset: 3.2 is held as 32 tenths.
    EXPECT_EQ(vars.FileShapingTime, 32);
    // This text has no $DTC block, so the 0 that follows comes from the reset at the start of the
    // parse and not from a line in the file.
    ParseSpectrumFile("$MODE:\r\nMCS\r\n", options, vars);
    EXPECT_EQ(vars.FileShapingTime, 0);
    // The reset is limited to certain fields: the preamplifier power keeps the value that was
    // there before the first parse.
    EXPECT_EQ(vars.FilePreampPower, 0x30);
}
