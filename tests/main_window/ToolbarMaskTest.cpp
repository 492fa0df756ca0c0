/*
 * Checks which toolbar commands are enabled for a given analyser model, link and measurement
 * state. The state tests start from a Zef or Kib input set, change single fields and pass it to
 * ComputeToolbarMask, which returns one bit per command. Those bits are read back by command name,
 * either one at a time or as a complete set of enabled names. Because a command's position is also
 * its bit number, the lookup by name and the command table must agree on the order.
 */
#include "main_window/ToolbarMask.h"
#include "platform/devlink/McaRecords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using main_window::ComputeToolbarMask;
using main_window::ToolbarMaskInputs;
namespace feature = devlink::feature;

// Bit i stands for entry i of kToolbarCommands, so a mask of 1 yields just "CmdFileOpen", the
// command at position 0. Bits at or above kToolbarCommandCount are ignored. Returning names lets a
// failed comparison print commands instead of a number.
std::set<std::string> Enabled(uint32_t mask) {
    std::set<std::string> names;
    for (int i = 0; i < main_window::kToolbarCommandCount; ++i)
        if (mask & (1u << i))
            names.insert(main_window::kToolbarCommands[static_cast<size_t>(i)]);
    return names;
}

// An unknown name has position -1, which must not reach the shift. It is recorded as a failure
// here because the false returned would otherwise let a misspelled name pass an EXPECT_FALSE.
bool On(uint32_t mask, const char* name) {
    const int p = main_window::ToolbarCommandPosition(name);
    EXPECT_GE(p, 0) << name;
    return p >= 0 && (mask & (1u << p)) != 0;
}

// The default carries the three features these tests look at; Zef(0) gives an analyser with none
// of them.
ToolbarMaskInputs Zef(uint32_t features = feature::PowerModule | feature::GatingInput |
                                          feature::ExtensionPort) {
    ToolbarMaskInputs in;
    in.model = devlink::model::Zef;
    in.mcsInputType = devlink::mcsinput::InputRate;
    in.featureFlags = features;
    return in;
}

ToolbarMaskInputs Kib() {
    ToolbarMaskInputs in;
    in.model = devlink::model::Kib;
    in.mcsInputType = devlink::mcsinput::InputRate;
    return in;
}

// These numbers are also bit numbers: position 18 means the USB charger command is tested with 1u
// << 18, or 0x40000. A command that is not on the toolbar gives -1.
TEST(ToolbarMask, PositionsFollowTheToolbar) {
    EXPECT_EQ(main_window::ToolbarCommandPosition("CmdFileOpen"), 0);
    EXPECT_EQ(main_window::ToolbarCommandPosition("CmdSetupUsbCharger"), 18);
    EXPECT_EQ(main_window::ToolbarCommandPosition("CmdHelpAbout"), 28);
    EXPECT_EQ(main_window::ToolbarCommandPosition("CmdFileExit"), -1);
}

TEST(ToolbarMask, OfflineWithExternalTtl) {
    ToolbarMaskInputs in = Zef();
    // Replaces the InputRate set by Zef(); online keeps its default, which is the offline case.
    in.mcsInputType = devlink::mcsinput::ExternalTtl;
    const uint32_t mask = ComputeToolbarMask(in);
    for (const char* off :
         {"CmdSetupMca", "CmdSetupAmplifier", "CmdSetupStabilization", "CmdAnalysisECalibration",
          "CmdHelpDiagnostics", "CmdFileConnect2", "CmdSetupUsbCharger", "CmdSetupExtension"})
        EXPECT_FALSE(On(mask, off)) << off;
    for (const char* on : {"CmdFileMcaKib", "CmdFileMcaZef", "CmdSetupHighVoltage", "CmdSetupRepeatMode",
                           "CmdSetupGating", "CmdAnalysisExtDataInput", "CmdFileConnect", "CmdHelpAbout"})
        EXPECT_TRUE(On(mask, on)) << on;
}

TEST(ToolbarMask, OfflineAmplifierNeedsTheAmplifierInput) {
    ToolbarMaskInputs in = Kib();
    EXPECT_TRUE(On(ComputeToolbarMask(in), "CmdSetupAmplifier"));
    // Only the amplifier command reacts to this input mode; CmdSetupMca must stay enabled.
    in.adcInputMode = 3;
    EXPECT_FALSE(On(ComputeToolbarMask(in), "CmdSetupAmplifier"));
    EXPECT_TRUE(On(ComputeToolbarMask(in), "CmdSetupMca"));
    EXPECT_FALSE(On(ComputeToolbarMask(in), "CmdSetupGating"));
    EXPECT_FALSE(On(ComputeToolbarMask(in), "CmdAnalysisExtDataInput"));
}

TEST(ToolbarMask, IdleKib) {
    ToolbarMaskInputs in = Kib();
    in.online = true;
    in.adcInputMode = 3; // online the amplifier does not depend on the input
    const uint32_t mask = ComputeToolbarMask(in);
    EXPECT_TRUE(On(mask, "CmdSetupHighVoltage"));
    EXPECT_TRUE(On(mask, "CmdFileConnect2"));
    EXPECT_TRUE(On(mask, "CmdSetupAmplifier"));
    EXPECT_TRUE(On(mask, "CmdHelpDiagnostics"));
    for (const char* off : {"CmdSetupGating", "CmdSetupStabilization", "CmdSetupExtension", "CmdFileMcaKib",
                            "CmdFileMcaZef", "CmdSetupUsbCharger", "CmdAnalysisExtDataInput"})
        EXPECT_FALSE(On(mask, off)) << off;
}

TEST(ToolbarMask, IdleZefFollowsItsFeatures) {
    // Starting with no features shows that stabilization does not depend on them, while high
    // voltage, gating and extension do.
    ToolbarMaskInputs in = Zef(0);
    in.online = true;
    uint32_t mask = ComputeToolbarMask(in);
    EXPECT_FALSE(On(mask, "CmdSetupHighVoltage"));
    EXPECT_FALSE(On(mask, "CmdSetupGating"));
    EXPECT_FALSE(On(mask, "CmdSetupExtension"));
    EXPECT_TRUE(On(mask, "CmdSetupStabilization"));
    in.featureFlags = feature::PowerModule | feature::GatingInput | feature::ExtensionPort;
    mask = ComputeToolbarMask(in);
    EXPECT_TRUE(On(mask, "CmdSetupHighVoltage"));
    EXPECT_TRUE(On(mask, "CmdSetupGating"));
    EXPECT_TRUE(On(mask, "CmdSetupExtension"));
    in.usbLink = true;
    EXPECT_TRUE(On(ComputeToolbarMask(in), "CmdSetupUsbCharger"));
    // Offline the USB link does not count.
    in.online = false;
    EXPECT_FALSE(On(ComputeToolbarMask(in), "CmdSetupUsbCharger"));
}

// Whole sets are compared here, so a command enabled by mistake fails the test just as a missing
// one does.
TEST(ToolbarMask, WholeStatesOfAZefOverUsb) {
    ToolbarMaskInputs in = Zef();
    in.online = true;
    in.usbLink = true;
    in.acquiring = true;
    // A single measurement.
    EXPECT_EQ(Enabled(ComputeToolbarMask(in)),
              (std::set<std::string>{"CmdFileSave", "CmdFilePreferences", "CmdFileConnect",
                                     "CmdSetupInspection", "CmdSetupUsbCharger", "CmdSetupSummary",
                                     "CmdAnalysisRoiTable", "CmdAnalysisExtDataInput", "CmdAnalysisSmooth",
                                     "CmdHelpContents", "CmdHelpDiagnostics", "CmdHelpAbout"}));
    // The analyser's own repeat: only USB charging and the extension-port data.
    for (const int16_t mode : {int16_t{1}, int16_t{4}}) {
        // acquiring stays true from above, so the shorter set is due to the repeat mode alone.
        in.activeRepeatMode = mode;
        EXPECT_EQ(Enabled(ComputeToolbarMask(in)),
                  (std::set<std::string>{"CmdSetupUsbCharger", "CmdAnalysisExtDataInput"}));
    }
    // The program's repeat.
    in.activeRepeatMode = 100;
    // Compared with modes 1 and 4, mode 100 also leaves connect, help contents and diagnostics
    // enabled, but CmdHelpAbout stays off.
    EXPECT_EQ(Enabled(ComputeToolbarMask(in)),
              (std::set<std::string>{"CmdFileConnect", "CmdSetupUsbCharger", "CmdAnalysisExtDataInput",
                                     "CmdHelpContents", "CmdHelpDiagnostics"}));
}

TEST(ToolbarMask, ConnectWhileMeasuringOnlyWithoutTheNeutronDetector) {
    ToolbarMaskInputs in = Kib();
    in.online = true;
    in.acquiring = true;
    EXPECT_TRUE(On(ComputeToolbarMask(in), "CmdFileConnect"));
    in.tarsoConnected = true;
    EXPECT_FALSE(On(ComputeToolbarMask(in), "CmdFileConnect"));
    // The detector is still connected here, so with the next change the test covers both detector
    // states, with and without the program's repeat.
    in.activeRepeatMode = 100;
    EXPECT_FALSE(On(ComputeToolbarMask(in), "CmdFileConnect"));
    in.tarsoConnected = false;
    EXPECT_TRUE(On(ComputeToolbarMask(in), "CmdFileConnect"));
}

} // namespace
