#include "keyboard/KeyDispatcher.h"

#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Sounds.h"
#include "platform/devlink/McaRecords.h"

namespace keyboard {

namespace {
// Shift and the arrow keys: ROI marking, the cursor and the vertical scale.
bool IsCursorKey(int16_t keyCode) {
    return keyCode == vk::Shift || (keyCode >= vk::Left && keyCode <= vk::Down);
}
} // namespace

bool BusyGate::Queue(uint8_t code) {
    if (byQueuedKey_ != kNoQueuedKey)
        return false;
    byQueuedKey_ = code;
    return true;
}

uint8_t BusyGate::TakeQueued() {
    const uint8_t code = byQueuedKey_;
    byQueuedKey_ = kNoQueuedKey;
    return code;
}

void KeyDispatcher::RunGuarded(KeyAction action) {
    BusyGate::Scope busy(gate_);
    host_.RunKeyAction(action);
}

void KeyDispatcher::KeyDown(int16_t& keyCode, int16_t shift) {
    core::ProgramState& state = core::State();
    // During the analyser's own repeat series only a plain F4 (the stop) acts.
    if (state.main.bKeysLocked && !(keyCode == vk::F1 + 3 && shift == 0))
        return;
    // While the setup sender counts down for a stable input only Esc acts; every other key is swallowed.
    if (state.core.bWatchEscape && keyCode != vk::Escape) {
        keyCode = 0;
        return;
    }
    if (keyCode == vk::Control && !bCtrlHeld) {
        bCtrlHeld = true;
        host_.SetFunctionKeyBar();
    }
    if (!state.core.bWatchEscape)
        core::HideTip();
    if (keyCode != vk::Shift)
        ++nKeyRepeatCount;

    if (keyCode == vk::Escape) {
        Escape();
        return;
    }
    if (keyCode >= vk::F1 && keyCode <= vk::F12 && (shift == 0 || shift == modifier::Ctrl)) {
        FunctionKey(keyCode, shift);
        return;
    }
    if (keyCode == vk::D && shift == modifier::Ctrl) {
        if (state.core.bMcaOnline && state.main.tSpectrum.nMcaModel == devlink::model::Zef) {
            if (state.main.bDebugWindowShown) {
                host_.FocusDebugWindow();
                core::PlayWarningSound();
            } else {
                host_.ShowDebugWindow();
            }
        }
        return;
    }
    if (IsCursorKey(keyCode) || keyCode == vk::Delete)
        host_.NavigationKeyDown(keyCode, shift);
}

void KeyDispatcher::Escape() {
    core::ProgramState& state = core::State();
    if (state.core.bWatchEscape) {
        // The setup sender's countdown ends; nothing is closed.
        state.core.bWatchEscape = false;
        return;
    }
    if (state.main.bDebugWindowShown)
        host_.UnloadDebugWindow();
    else if (state.main.bDiagnosticsWindowShown)
        host_.UnloadDiagnosticsWindow();
    else if (state.main.bRoiTableWindowShown)
        host_.UnloadRoiTableWindow();
    else if (host_.RoiInfoVisible())
        host_.HideRoiInfo();
}

void KeyDispatcher::FunctionKey(int16_t& keyCode, int16_t shift) {
    const int index = keyCode - vk::F1;
    const bool ctrl = shift == modifier::Ctrl;
    if (!host_.FunctionButtonEnabled(index)) {
        core::PlayWarningSound();
        keyCode = 0;
        return;
    }
    if (gate_.Busy()) {
        (void)gate_.Queue(QueuedKeyCode(index, ctrl));
        keyCode = 0;
        return;
    }
    const FunctionKeyEntry& entry = kFunctionKeyMap[static_cast<size_t>(index)];
    RunGuarded(ctrl ? entry.ctrl : entry.plain);
    // F10 would otherwise open the menu bar; F1 has been answered with the help here.
    if (index == 9 || index == 0)
        keyCode = 0;
}

void KeyDispatcher::KeyUp(int16_t keyCode, int16_t shift) {
    const core::ProgramState& state = core::State();
    if (state.main.bKeysLocked)
        return;
    // A Ctrl held before the countdown may still be let go during it; nothing else acts then.
    if (state.core.bWatchEscape && keyCode != vk::Control)
        return;
    if (keyCode != vk::Shift)
        nKeyRepeatCount = 0;
    if (keyCode == vk::Control && bCtrlHeld) {
        bCtrlHeld = false;
        host_.SetFunctionKeyBar();
    }
    if (IsCursorKey(keyCode))
        host_.NavigationKeyUp(keyCode, shift);
}

void KeyDispatcher::FunctionButtonClick(int keyIndex) {
    if (keyIndex < 0 || keyIndex >= kFunctionKeys || core::State().core.bWatchEscape)
        return;
    core::HideTip();
    host_.FocusSpectrumDisplay();
    if (gate_.Busy()) {
        // The Ctrl row's key waits in its Ctrl form, so that "Rstrt" never turns into a stop after the poll.
        (void)gate_.Queue(QueuedKeyCode(keyIndex, bCtrlHeld));
        return;
    }
    const FunctionKeyEntry& entry = kFunctionKeyMap[static_cast<size_t>(keyIndex)];
    RunGuarded(bCtrlHeld ? entry.ctrl : entry.plain);
}

void KeyDispatcher::RunQueuedKey(uint8_t code) {
    const KeyAction action = QueuedKeyAction(code);
    if (action == KeyAction::None)
        return;
    const int index = (code - 1) % kFunctionKeys;
    // The poll may have changed what the key may do (an offline program cannot stop a measurement).
    if (!KeyEnabled(FunctionKeyMask(FunctionKeyBarInputsFromState(code > kFunctionKeys)), index))
        return;
    host_.RunKeyAction(action);
}

} // namespace keyboard
