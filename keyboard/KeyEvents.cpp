/*
 * Translates Qt's key events for the dispatcher. The filter picks the window's presses and
 * releases out of its event stream and hands them to HandleKeyEvent, whose answer goes back to Qt:
 * true ends the event there, false lets the window handle it as usual.
 */
#include "keyboard/KeyEvents.h"

#include "keyboard/KeyDispatcher.h"

#include <QKeyEvent>

namespace keyboard {

int16_t KeyCodeOf(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<int16_t>(vk::F1 + (qtKey - Qt::Key_F1));
    // Qt numbers these keys by their ASCII codes, so Key_A is already 65 and needs no table.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<int16_t>(qtKey);
    switch (qtKey) {
    case Qt::Key_Shift:
        return vk::Shift;
    case Qt::Key_Control:
        return vk::Control;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Delete:
        return vk::Delete;
    default:
        return 255;
    }
}

int16_t ShiftMaskOf(Qt::KeyboardModifiers modifiers) {
    int16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= modifier::Shift;
    if (modifiers & Qt::ControlModifier)
        mask |= modifier::Ctrl;
    if (modifiers & Qt::AltModifier)
        mask |= modifier::Alt;
    return mask;
}

bool HandleKeyEvent(KeyDispatcher& dispatcher, QKeyEvent& event) {
    const int16_t shift = ShiftMaskOf(event.modifiers());
    if (event.type() == QEvent::KeyRelease) {
        if (!event.isAutoRepeat())
            dispatcher.KeyUp(KeyCodeOf(event.key()), shift);
        return false;
    }
    if (event.type() != QEvent::KeyPress)
        return false;
    // Not const, since KeyDown can set the code to 0 to swallow the key; the return value reads it
    // after the call.
    int16_t keyCode = KeyCodeOf(event.key());
    dispatcher.KeyDown(keyCode, shift);
    return keyCode == 0;
}

MainKeyFilter::MainKeyFilter(QObject& window, KeyDispatcher& dispatcher)
    : QObject(&window), window_(window), dispatcher_(dispatcher) {
    window_.installEventFilter(this);
}

bool MainKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // The cast below holds only because events of other types have left here.
    if (watched != &window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    return HandleKeyEvent(dispatcher_, *static_cast<QKeyEvent*>(event));
}

} // namespace keyboard
