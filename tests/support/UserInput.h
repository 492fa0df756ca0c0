#pragma once
// Keys and mouse buttons as the window system delivers them: each press and each release goes to the window
// that has the keyboard (or, for a release of a mouse button, the window it was pressed in) at that moment,
// so that a modal window opened by a press takes the release, and a window that lost the keyboard never sees
// it. While it lives, the program's messages open as real message boxes, and every modal window that opens
// (a message, a dialog run with exec) is answered, by its own keys, from the answers queued here; a modal
// window nobody expected fails the test and is closed with Esc. When a modal window closes with the keyboard,
// the window under it gets it back, a moment later when that is a modal dialog: a dialog that closes right
// after its own question has gone by then, and the keyboard is with no window unless the program takes it.
//   UserInput input;
//   input.AnswerMessage("Cannot set new ROI!");          // answered by Return
//   input.Press(Qt::Key_Shift);
//   input.Key(Qt::Key_Right, Qt::ShiftModifier);         // the box takes the release of Right and of Shift
//   input.Release(Qt::Key_Shift);                         // already released: nothing more is sent
#include "core/Seams.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class QMessageBox;
class QWindow;

namespace testing_support {

// A person's typing into text boxes, without the answering of modal windows that UserInput adds:
//   TypeInto(*dialog.TextLLD, "120");            // a click into the box, then the keys of "120"
//   TypeInto(*dialog.ComboEnergy, "661.657");    // a combo or spin box is clicked, never its line edit
// Entering a box is a click on it (the window system gives its window the keyboard first); a box that holds
// the focus already is not entered again: the person selects its text with Ctrl+A. The box's own focus rules
// (selecting its text, repairing it on leaving) act, none is done for it.
void EnterBox(QWidget& box);
// Shows the page that holds `widget` in a tabbed window, as a person does: a click on the page's tab.
void ShowPageOf(QWidget& widget);
// A press and a release of each character's key, with its text, to the widget that has the focus; "\n" is
// Return, "\b" Backspace, "\t" Tab.
void TypeText(const QString& text);
void TypeInto(QWidget& box, const QString& text);

struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class UserInput {
public:
    UserInput();
    ~UserInput();
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

    // The next modal window that opens is shown to `check` (may be empty), then gets `keys`.
    void AnswerNext(std::vector<Stroke> keys, std::function<void(QWidget&)> check = {});
    // The next modal window must be a message box whose text holds `text`; it gets `keys`.
    void AnswerMessage(const QString& text, std::vector<Stroke> keys = {{Qt::Key_Return}});

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Press(key, modifiers);
        Release(key, modifiers);
    }
    // Tab until `target` has the focus; false when it never gets it.
    [[nodiscard]] bool TabTo(const QWidget& target);

    // The mouse at `pos` of `widget`.
    void MousePress(QWidget& widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void MouseMove(QWidget& widget, QPoint pos);
    void MouseRelease(QWidget& widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Click(QWidget& widget, QPoint pos = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Whether every queued answer has found its window.
    [[nodiscard]] bool AllAnswered() const { return answers_.empty(); }
    // The messages shown, and the object names or, for a message box, the texts of the modal windows
    // answered, in order.
    std::vector<core::Message> messages;
    QStringList modalWindows;

private:
    struct Answer {
        std::vector<Stroke> keys;
        std::function<void(QWidget&)> check;
    };
    struct HeldKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };

    static QWindow* KeyboardWindow();
    void Watch();
    void Work(QPointer<QWidget> modal);

    QTimer watcher_;
    int baseLoopLevel_ = 0;
    std::deque<Answer> answers_;
    std::vector<QPointer<QWidget>> seen_;
    std::vector<HeldKey> heldKeys_;
    QPointer<QWidget> mouseWidget_;
    QPoint mousePos_;
    bool mouseHeld_ = false;
};

// The text a message box shows, its line breaks as "\n".
QString ShownText(const QMessageBox& box);

} // namespace testing_support
