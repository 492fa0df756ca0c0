#pragma once
// The main window's key handling: the busy flag that a poll tick and every function-key action hold while
// they run, the one-key queue for a function key that arrives meanwhile, the Ctrl row of the bar, Esc, Ctrl+D
// and the dispatch of the function keys to their actions. The window side (KeyboardHost) does what needs
// widgets.
#include "keyboard/FunctionKeys.h"

#include <cstdint>

namespace keyboard {

// byPollBusy and the queued key. A poll tick or a key action holds the gate for its whole run through a
// Scope, which releases it on every way out, so the poll can never go silent.
class BusyGate {
public:
    [[nodiscard]] bool Busy() const { return byPollBusy_ != 0; }
    [[nodiscard]] uint8_t QueuedKey() const { return byQueuedKey_; }
    // Keeps the key when no other key waits; a key arriving while one waits is lost (false).
    bool Queue(uint8_t code);
    // The waiting key (0 when none); the queue is empty afterwards.
    [[nodiscard]] uint8_t TakeQueued();

    class Scope {
    public:
        explicit Scope(BusyGate& gate) : gate_(gate) { gate_.byPollBusy_ = 1; }
        ~Scope() { gate_.byPollBusy_ = 0; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BusyGate& gate_;
    };

private:
    uint8_t byPollBusy_ = 0;
    uint8_t byQueuedKey_ = kNoQueuedKey;
};

// What the key handling needs of the main window.
class KeyboardHost {
public:
    virtual ~KeyboardHost() = default;
    // The button's enabled state as the last SetFunctionKeyBar left it.
    [[nodiscard]] virtual bool FunctionButtonEnabled(int keyIndex) const = 0;
    virtual void SetFunctionKeyBar() = 0;
    virtual void RunKeyAction(KeyAction action) = 0;
    // The spectrum display takes the focus from a clicked button.
    virtual void FocusSpectrumDisplay() = 0;

    // Esc closes the first of these that is open.
    virtual void UnloadDebugWindow() = 0;
    virtual void UnloadDiagnosticsWindow() = 0;
    virtual void UnloadRoiTableWindow() = 0;
    [[nodiscard]] virtual bool RoiInfoVisible() const = 0;
    virtual void HideRoiInfo() = 0;

    // Ctrl+D on a ZEF: shows the debug window, or gives the shown one the focus.
    virtual void ShowDebugWindow() = 0;
    virtual void FocusDebugWindow() = 0;

    // Shift, the arrow keys and Delete: cursor, ROI marking and vertical scale.
    virtual void NavigationKeyDown(int16_t keyCode, int16_t shift) = 0;
    virtual void NavigationKeyUp(int16_t keyCode, int16_t shift) = 0;
};

class KeyDispatcher {
public:
    KeyDispatcher(KeyboardHost& host, BusyGate& gate) : host_(host), gate_(gate) {}

    // Form_KeyDown. keyCode becomes 0 when the key is swallowed.
    void KeyDown(int16_t& keyCode, int16_t shift);
    // Form_KeyUp.
    void KeyUp(int16_t keyCode, int16_t shift);
    // Click handler of CommandFunctionButton(index); Ctrl held picks the Ctrl row's action.
    void FunctionButtonClick(int keyIndex);
    // Runs a queued key after a poll (the caller holds the gate). A key whose button has been disabled by
    // what the poll found (the program went offline, the measurement ended) is dropped.
    void RunQueuedKey(uint8_t code);

    [[nodiscard]] bool CtrlHeld() const { return bCtrlHeld; }

    bool bCtrlHeld = false;
    // Key-downs since the last release; the arrow keys accelerate with it.
    int16_t nKeyRepeatCount = 0;

private:
    void FunctionKey(int16_t& keyCode, int16_t shift);
    void Escape();
    void RunGuarded(KeyAction action);

    KeyboardHost& host_;
    BusyGate& gate_;
};

} // namespace keyboard
