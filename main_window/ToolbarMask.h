#pragma once
// Which menu commands and toolbar buttons the program state allows. Each toolbar command has a fixed position
// 0..28, and the enable state of all of them is one 32-bit mask with bit n for position n.
#include <array>
#include <cstdint>

namespace main_window {

inline constexpr int kToolbarCommandCount = 29;

// The toolbar commands in the order of their positions.
inline constexpr std::array<const char*, kToolbarCommandCount> kToolbarCommands = {
    "CmdFileOpen",           "CmdFileSave",
    "CmdFileReport",         "CmdFilePrint",
    "CmdFilePreferences",    "CmdFileMcaKib",
    "CmdFileMcaZef",         "CmdFileConnect",
    "CmdFileConnect2",       "CmdSetupRead",
    "CmdSetupHighVoltage",   "CmdSetupInspection",
    "CmdSetupMcs",           "CmdSetupMca",
    "CmdSetupAmplifier",     "CmdSetupGating",
    "CmdSetupStabilization", "CmdSetupRepeatMode",
    "CmdSetupUsbCharger",    "CmdSetupExtension",
    "CmdSetupSummary",       "CmdAnalysisECalibration",
    "CmdAnalysisRoiTable",   "CmdAnalysisExtDataInput",
    "CmdAnalysisSmooth",     "CmdAnalysisTrend",
    "CmdHelpContents",       "CmdHelpDiagnostics",
    "CmdHelpAbout",
};

// The position of a toolbar command; -1 for any other name.
int ToolbarCommandPosition(const char* name);

// What the mask depends on.
struct ToolbarMaskInputs {
    bool online = false;          // bMcaOnline
    bool acquiring = false;       // bAcquiring
    int16_t activeRepeatMode = 0; // nActiveRepeatMode of the running measurement
    int16_t model = 0;            // nMcaModel
    int16_t mcsInputType = 0;     // McaState.nMcsInputType; 0 external TTL
    int16_t adcInputMode = 0;     // McaState.nAdcInputMode
    uint32_t featureFlags = 0;    // McaStateZef.lFeatureFlags
    bool usbLink = false;         // bUsbLink
    bool tarsoConnected = false;  // bAdditionalDeviceConnected
};

uint32_t ComputeToolbarMask(const ToolbarMaskInputs& in);

} // namespace main_window
