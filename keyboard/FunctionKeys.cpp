/*
 * Holds the table that ties each function key to its captions and actions, and computes which keys
 * may act. Queued codes are turned back into table entries here, and the mask is built bit by bit
 * from the inputs, with separate rules for the Ctrl row and for the repeat modes.
 */
#include "keyboard/FunctionKeys.h"

namespace keyboard {

const std::array<FunctionKeyEntry, kFunctionKeys> kFunctionKeyMap = {{
    {"Help", KeyAction::Help, "F1", KeyAction::Unassigned},
    {"Trans", KeyAction::Transfer, "F2", KeyAction::Unassigned},
    {"Pres", KeyAction::Presentation, "F3", KeyAction::Unassigned},
    {"Start", KeyAction::StartStop, "Rstrt", KeyAction::Restart},
    {"Save", KeyAction::Save, "F5", KeyAction::Unassigned},
    {"VFS", KeyAction::VerticalScale, "F6", KeyAction::Unassigned},
    {"Exp", KeyAction::Expand, "F7", KeyAction::Unassigned},
    {"Unex", KeyAction::Unexpand, "F8", KeyAction::Unassigned},
    {"Chan", KeyAction::ChannelEnergy, "F9", KeyAction::Rejected},
    {"Trend", KeyAction::Trend, "F10", KeyAction::Unassigned},
    {"Swap", KeyAction::Swap, "F11", KeyAction::Unassigned},
    {"Rtrvl", KeyAction::Unassigned, "F12", KeyAction::Unassigned},
}};

// Reverses QueuedKeyCode: code 4 is entry 3 in its plain form (StartStop), and code 16 is 16 - 1 -
// 12 = 3 in its Ctrl form (Restart). Codes 0 and above 24 give None.
KeyAction QueuedKeyAction(uint8_t code) {
    if (code >= 1 && code <= kFunctionKeys)
        return kFunctionKeyMap[code - 1u].plain;
    if (code > kFunctionKeys && code <= 2 * kFunctionKeys)
        return kFunctionKeyMap[code - 1u - kFunctionKeys].ctrl;
    return KeyAction::None;
}

namespace {
constexpr uint16_t Bit(int key) {
    // Takes the key's printed number, so Bit(4) is 8 and stands for F4, index 3.
    return static_cast<uint16_t>(1u << (key - 1));
}
} // namespace

uint16_t FunctionKeyMask(const FunctionKeyBarInputs& in) {
    const bool mcaView = (in.presentation & 1) != 0;
    // On the evaluation screen a running measurement cannot be stopped or restarted by key.
    const bool stopRefused = in.acquiring && in.evaluationScreen;
    if (in.ctrlHeld) {
        uint16_t mask = 0;
        if (in.online && in.repeatMode == 0 && !stopRefused)
            mask |= Bit(4);
        if (in.rejectedSpectrumOn && in.activeRepeatMode != 1 && (mcaView || in.mcsInputType != 1))
            mask |= Bit(9);
        return mask;
    }

    uint16_t mask = 0;
    // Returns at once, so in these two modes the scale and energy rules below add nothing to F4.
    if (in.activeRepeatMode == 1 || in.activeRepeatMode == 4)
        return Bit(4);
    if (in.activeRepeatMode == 0) {
        mask = Bit(1) | Bit(5) | Bit(6);
        if (in.mcsInputType != 0)
            mask |= Bit(3);
        if (in.trendAnalysisOn && !in.acquiring)
            mask |= Bit(10);
        if (in.online) {
            mask |= Bit(2);
            if (!stopRefused)
                mask |= Bit(4);
        }
        if (!mcaView && in.additionalSpectrum && in.evaluationScreen)
            mask |= Bit(11);
    } else {
        mask = Bit(1) | Bit(4) | Bit(6);
        if (in.mcsInputType != 0)
            mask |= Bit(3);
    }

    // At 0.25 channels per column the 512 columns show 128 channels, so a spectrum no larger than
    // that has nothing to expand.
    if (in.channels > 128) {
        // Compared in single precision, as the view stores them.
        const float whole = static_cast<float>(in.channels) / 512.0f;
        // 1024 channels give 2 per column for the full view, where only Expand makes sense.
        // Between that and 0.25 both directions are open; at 0.25 just Unexpand is.
        if (in.channelsPerColumn == whole) {
            mask |= Bit(7);
        } else {
            mask |= Bit(8);
            if (in.channelsPerColumn != 0.25f)
                mask |= Bit(7);
        }
    }
    // The whole presentation value must be 1, so any other bit set in it also disables F9.
    if (in.energySlope != 0 && in.presentation == 1)
        mask |= Bit(9);
    return mask;
}

} // namespace keyboard
