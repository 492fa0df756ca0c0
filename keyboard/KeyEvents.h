#pragma once
// The main window's keys as the key dispatcher sees them: every key press and release that reaches the main
// window (or the prompt window, which passes its keys on) becomes Form_KeyDown or Form_KeyUp with a key code
// and the modifier mask. The automatic repeat of a held key arrives as release-press pairs: the releases are
// dropped, so a held key reads as one press after another until it is let go.
#include <QObject>

#include <cstdint>

class QKeyEvent;

namespace keyboard {

class KeyDispatcher;

// The key code of a Qt key: the function keys, Esc, Shift, Ctrl, the arrows, Delete and the letters and
// digits by their codes, any other key as 255.
[[nodiscard]] int16_t KeyCodeOf(int qtKey);
// 1 Shift, 2 Ctrl, 4 Alt.
[[nodiscard]] int16_t ShiftMaskOf(Qt::KeyboardModifiers modifiers);

// Hands the key to the dispatcher; true when it swallowed the key.
bool HandleKeyEvent(KeyDispatcher& dispatcher, QKeyEvent& event);

// Watches the keys that reach one window.
class MainKeyFilter : public QObject {
    Q_OBJECT
public:
    MainKeyFilter(QObject& window, KeyDispatcher& dispatcher);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject& window_;
    KeyDispatcher& dispatcher_;
};

} // namespace keyboard
