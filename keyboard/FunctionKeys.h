#pragma once
// The main window's function keys: which action each of F1 to F12 and their Ctrl forms runs, the captions the
// bar is built with, and the enable mask that decides which keys may act in a given state. Pure: the mask is
// computed from its inputs, gathered from the program state by the caller.
#include <array>
#include <cstdint>

namespace keyboard {

inline constexpr int kFunctionKeys = 12;

// The key codes the key handlers work with, and the modifier mask (the values of the window system's virtual
// keys, so that the key handlers read like the key tables).
namespace vk {
inline constexpr int16_t Shift = 16;
inline constexpr int16_t Control = 17;
inline constexpr int16_t Escape = 27;
inline constexpr int16_t Left = 37;
inline constexpr int16_t Up = 38;
inline constexpr int16_t Right = 39;
inline constexpr int16_t Down = 40;
inline constexpr int16_t Delete = 46;
inline constexpr int16_t D = 68;
inline constexpr int16_t F1 = 112;
inline constexpr int16_t F12 = 123;
} // namespace vk

namespace modifier {
inline constexpr int16_t Shift = 1;
inline constexpr int16_t Ctrl = 2;
inline constexpr int16_t Alt = 4;
} // namespace modifier

// What a function key does.
enum class KeyAction : uint8_t {
    None,
    Help, // F1: the help of the main window
    Transfer,
    Presentation,
    StartStop,
    Save,
    VerticalScale,
    Expand,
    Unexpand,
    ChannelEnergy,
    Trend, // F10
    Swap,
    Unassigned,
    Restart,  // Ctrl+F4
    Rejected, // Ctrl+F9
};

struct FunctionKeyEntry {
    const char* plainCaption;
    KeyAction plain;
    const char* ctrlCaption;
    KeyAction ctrl;
};

// Index 0 is F1.
extern const std::array<FunctionKeyEntry, kFunctionKeys> kFunctionKeyMap;

// A key waiting for the end of a poll or of another key's action: 0 none, 1..12 F1..F12, 13..24 Ctrl+F1 to
// Ctrl+F12.
inline constexpr uint8_t kNoQueuedKey = 0;
[[nodiscard]] constexpr uint8_t QueuedKeyCode(int keyIndex, bool ctrl) {
    return static_cast<uint8_t>(keyIndex + 1 + (ctrl ? kFunctionKeys : 0));
}
// The action a queued key runs after the poll.
[[nodiscard]] KeyAction QueuedKeyAction(uint8_t code);

// What the enable mask depends on. The view is bit 0 of the presentation.
struct FunctionKeyBarInputs {
    bool ctrlHeld = false;
    bool online = false;
    bool acquiring = false;
    bool evaluationScreen = false;
    int16_t activeRepeatMode = 0;
    int16_t repeatMode = 0;
    int16_t presentation = 0;
    bool additionalSpectrum = false;
    bool rejectedSpectrumOn = false;
    bool trendAnalysisOn = false;
    float energySlope = 0; // the calibration in force; 0 = not calibrated
    int16_t mcsInputType = 0;
    int16_t channels = 0;        // of the shown view
    float channelsPerColumn = 0; // of the shown view
};

// Bit i enables key F(i+1) of the row in use (the Ctrl row while Ctrl is held). F12 is never enabled.
[[nodiscard]] uint16_t FunctionKeyMask(const FunctionKeyBarInputs& in);

// The inputs as the program state holds them now, for the plain or the Ctrl row.
[[nodiscard]] FunctionKeyBarInputs FunctionKeyBarInputsFromState(bool ctrlHeld);

[[nodiscard]] constexpr bool KeyEnabled(uint16_t mask, int keyIndex) {
    return keyIndex >= 0 && keyIndex < kFunctionKeys && (mask >> keyIndex & 1u) != 0;
}

} // namespace keyboard
