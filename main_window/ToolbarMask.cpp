/*
 * Works out which commands are enabled from a snapshot of the program state. One of five branches
 * sets the base mask: offline, online and idle, or acquiring with repeat mode 0, with 1 or 4, or
 * with another mode. Two bits that don't depend on the branch are added afterwards. The same
 * positions serve the name lookup and the mask, so the enum and kToolbarCommands have to keep one
 * order.
 */
#include "main_window/ToolbarMask.h"

#include "platform/devlink/McaRecords.h"

#include <cstring>
#include <initializer_list>

namespace main_window {
namespace {

uint32_t Bits(std::initializer_list<int> positions) {
    uint32_t mask = 0;
    for (const int p : positions)
        mask |= 1u << p;
    return mask;
}

uint32_t Bit(int position, bool set) {
    return set ? 1u << position : 0u;
}

// Positions by name, so the table below reads like the menu.
enum Pos {
    // The value is the bit number and the index in kToolbarCommands: Open is 0, HighVoltage is 10
    // like "CmdSetupHighVoltage", and About is 28.
    Open,
    Save,
    Report,
    Print,
    Preferences,
    McaKib,
    McaZef,
    Connect,
    Connect2,
    ReadSetup,
    HighVoltage,
    Inspection,
    Mcs,
    Mca,
    Amplifier,
    Gating,
    Stabilization,
    RepeatMode,
    UsbCharger,
    Extension,
    Summary,
    ECalibration,
    RoiTable,
    ExtDataInput,
    Smooth,
    Trend,
    HelpContents,
    Diagnostics,
    About
};

} // namespace

int ToolbarCommandPosition(const char* name) {
    for (int i = 0; i < kToolbarCommandCount; ++i)
        if (std::strcmp(kToolbarCommands[static_cast<size_t>(i)], name) == 0)
            return i;
    return -1;
}

uint32_t ComputeToolbarMask(const ToolbarMaskInputs& in) {
    const bool ttl = in.mcsInputType == devlink::mcsinput::ExternalTtl;
    const bool zef = in.model == devlink::model::Zef;
    uint32_t mask = 0;
    if (!in.online) {
        mask = Bits({Open, Save, Report, Print, Preferences, McaKib, McaZef, Connect, ReadSetup, HighVoltage,
                     Inspection, Mcs, RepeatMode, Summary, RoiTable, Smooth, Trend, HelpContents, About}) |
               Bit(Mca, !ttl) | Bit(Amplifier, !ttl && in.adcInputMode == 0) | Bit(Gating, zef) |
               Bit(Stabilization, zef && !ttl) | Bit(ECalibration, !ttl);
    } else if (!in.acquiring) {
        mask = Bits({Open, Save, Report, Print, Preferences, Connect, Connect2, ReadSetup, Inspection, Mcs,
                     RepeatMode, Summary, RoiTable, Smooth, Trend, HelpContents, Diagnostics, About}) |
               Bit(Mca, !ttl) | Bit(Amplifier, !ttl) | Bit(Stabilization, zef && !ttl) |
               Bit(ECalibration, !ttl);
        // A ZEF gets these three by its feature flags; another model gets high voltage in any case
        // and neither of the other two.
        if (zef) {
            mask |= Bit(HighVoltage, (in.featureFlags & devlink::feature::PowerModule) != 0) |
                    Bit(Gating, (in.featureFlags & devlink::feature::GatingInput) != 0) |
                    Bit(Extension, (in.featureFlags & devlink::feature::ExtensionPort) != 0);
        } else {
            mask |= Bit(HighVoltage, true);
        }
    } else if (in.activeRepeatMode == 0) {
        mask = Bits({Save, Preferences, Inspection, Summary, RoiTable, Smooth, HelpContents, Diagnostics,
                     About}) |
               Bit(Connect, !in.tarsoConnected);
    } else if (in.activeRepeatMode == 1 || in.activeRepeatMode == 4) {
        // The two steps after the branches still apply here: a ZEF on a USB link ends with bits 18
        // and 23, which is 8650752.
        mask = 0;
    } else {
        mask = Bits({HelpContents, Diagnostics}) | Bit(Connect, !in.tarsoConnected);
    }
    if (in.online)
        mask |= Bit(UsbCharger, in.usbLink);
    mask |= Bit(ExtDataInput, zef);
    return mask;
}

} // namespace main_window
