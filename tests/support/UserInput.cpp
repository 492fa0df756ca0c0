#include "tests/support/UserInput.h"

#include "core/DesktopMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>

namespace testing_support {

UserInput::UserInput() : baseLoopLevel_(QThread::currentThread()->loopLevel()) {
    core::InstallMessageHandler([this](const core::Message& m) {
        messages.push_back(m);
        return core::DesktopMessage(m);
    });
    // Modal windows open already are the test's own (a dialog it drives): not the program's questions.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            seen_.emplace_back(w);
    watcher_.setInterval(0);
    QObject::connect(&watcher_, &QTimer::timeout, [this] { Watch(); });
    watcher_.start();
}

UserInput::~UserInput() {
    watcher_.stop();
    if (!answers_.empty())
        ADD_FAILURE() << answers_.size() << " expected modal window(s) never opened";
    core::InstallMessageHandler([](const core::Message& m) {
        ADD_FAILURE() << "message after the user's input ended: " << m.text.toStdString();
        return core::Answer::Cancel;
    });
}

void UserInput::AnswerNext(std::vector<Stroke> keys, std::function<void(QWidget&)> check) {
    answers_.push_back({std::move(keys), std::move(check)});
}

QString ShownText(const QMessageBox& box) {
    // A box too tall for the screen shows what follows its longest paragraph apart, below the scrolling text.
    return box.informativeText().isEmpty() ? box.text()
                                           : box.text() + QStringLiteral("\n\n") + box.informativeText();
}

void UserInput::AnswerMessage(const QString& text, std::vector<Stroke> keys) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    AnswerNext(std::move(keys), [shown](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr) << "a message box was expected, " << w.objectName().toStdString()
                                << " opened";
        EXPECT_TRUE(ShownText(*box).contains(shown))
            << "message \"" << ShownText(*box).toStdString() << "\" where \"" << shown.toStdString()
            << "\" was expected";
    });
}

namespace {
// One key event as the window system sends it: unlike QTest's key functions, no press or release of the
// modifier keys around it (a test presses Shift itself when it holds Shift).
void SendKey(QWindow* window, bool press, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const char ascii = QTest::keyToAscii(key);
    QTest::simulateEvent(window, press, key, modifiers, ascii ? QString(QChar::fromLatin1(ascii)) : QString(),
                         false);
}

// The window that takes the keys now: an open menu or list, else a modal window (or the active window that
// belongs to it, such as the help shown over it), else the active one.
QWindow* KeyboardWindowNow() {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) {
        w = QApplication::activeModalWidget();
        QWidget* active = QApplication::activeWindow();
        if (w && active && active != w && w->windowHandle() && active->windowHandle() &&
            w->windowHandle()->isAncestorOf(active->windowHandle(), QWindow::IncludeTransients))
            w = active;
    }
    if (!w)
        w = QApplication::activeWindow();
    return w ? w->windowHandle() : QGuiApplication::focusWindow();
}

// The key a character is typed with: Qt's key codes of printable Latin-1 characters are their upper case.
Qt::Key KeyOfCharacter(QChar c) {
    if (c == QLatin1Char('\n'))
        return Qt::Key_Return;
    if (c == QLatin1Char('\b'))
        return Qt::Key_Backspace;
    if (c == QLatin1Char('\t'))
        return Qt::Key_Tab;
    return Qt::Key(c.toUpper().unicode());
}

void SendStroke(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QTest::simulateEvent(window, true, key, modifiers, text, false);
    QTest::simulateEvent(window, false, key, modifiers, text, false);
}
} // namespace

void ShowPageOf(QWidget& widget) {
    for (QWidget* page = &widget; page && page->parentWidget(); page = page->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        if (!tabs || tabs->indexOf(page) < 0 || tabs->currentWidget() == page)
            continue;
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tabs->indexOf(page)).center());
    }
}

void EnterBox(QWidget& box) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == &box || box.isAncestorOf(focus) || box.hasFocus())) {
        // Ctrl+A: the desktop's text for it is the control character 1.
        SendStroke(KeyboardWindowNow(), Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
        return;
    }
    // A box on a page not shown is reached by a click on its page's tab first.
    ShowPageOf(box);
    ASSERT_TRUE(box.isVisible()) << box.objectName().toStdString() << " is not shown";
    ASSERT_TRUE(box.isEnabled()) << box.objectName().toStdString() << " is disabled";
    QWidget* window = box.window();
    // A window under a modal one takes no click; any other gets the keyboard by it.
    QWidget* modal = QApplication::activeModalWidget();
    if (QApplication::activeWindow() != window && (!modal || modal == window))
        QApplication::setActiveWindow(window);
    const QPoint at = box.mapTo(window, box.rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    // The box's own reaction to the focus (a selection set a moment later) comes before the first key.
    QCoreApplication::processEvents();
    ASSERT_TRUE(box.hasFocus() || box.isAncestorOf(QApplication::focusWidget()))
        << "a click does not put the focus into " << box.objectName().toStdString();
}

void TypeText(const QString& text) {
    QWindow* window = KeyboardWindowNow();
    ASSERT_NE(window, nullptr) << "no window has the keyboard";
    for (const QChar c : text) {
        const bool upper = c.isUpper();
        SendStroke(window, KeyOfCharacter(c), upper ? Qt::ShiftModifier : Qt::NoModifier,
                   c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c));
    }
}

void TypeInto(QWidget& box, const QString& text) {
    EnterBox(box);
    TypeText(text);
}

QWindow* UserInput::KeyboardWindow() {
    return KeyboardWindowNow();
}

void UserInput::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWindow* window = KeyboardWindow();
    ASSERT_NE(window, nullptr) << "no window has the keyboard";
    heldKeys_.push_back({key, modifiers});
    SendKey(window, true, key, modifiers);
}

void UserInput::Release(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // A key whose release a modal window took is not released again.
    const auto held =
        std::find_if(heldKeys_.begin(), heldKeys_.end(), [key](const HeldKey& h) { return h.key == key; });
    if (held == heldKeys_.end())
        return;
    heldKeys_.erase(held);
    // The press may have closed the window: the release then goes to none of the program's.
    if (QWindow* window = KeyboardWindow())
        SendKey(window, false, key, modifiers);
}

bool UserInput::TabTo(const QWidget& target) {
    for (int i = 0; i < 30 && !target.hasFocus(); ++i)
        Key(Qt::Key_Tab);
    return target.hasFocus();
}

void UserInput::MousePress(QWidget& widget, QPoint pos, Qt::KeyboardModifiers modifiers) {
    mouseWidget_ = &widget;
    mousePos_ = pos;
    mouseHeld_ = true;
    QTest::mousePress(widget.window()->windowHandle(), Qt::LeftButton, modifiers,
                      widget.mapTo(widget.window(), pos));
}

void UserInput::MouseMove(QWidget& widget, QPoint pos) {
    QTest::mouseMove(widget.window()->windowHandle(), widget.mapTo(widget.window(), pos));
}

void UserInput::MouseRelease(QWidget& widget, QPoint pos, Qt::KeyboardModifiers modifiers) {
    if (!mouseHeld_)
        return;
    mouseHeld_ = false;
    // The window the button was pressed in gets its release; a modal window over it blocks the release.
    QTest::mouseRelease(widget.window()->windowHandle(), Qt::LeftButton, modifiers,
                        widget.mapTo(widget.window(), pos));
}

void UserInput::Click(QWidget& widget, QPoint pos, Qt::KeyboardModifiers modifiers) {
    if (pos.isNull())
        pos = widget.rect().center();
    MousePress(widget, pos, modifiers);
    MouseRelease(widget, pos, modifiers);
}

namespace {
// Notes whether a window had the keyboard at the moment it closed.
class ClosingWatch : public QObject {
public:
    explicit ClosingWatch(QWidget& window) : QObject(&window) { window.installEventFilter(this); }
    bool hadKeys = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent())
            hadKeys = QApplication::activeWindow() == watched;
        return false;
    }
};
} // namespace

void UserInput::Watch() {
    // A modal window runs its own event loop: only a window opened inside one waits for the person.
    if (QThread::currentThread()->loopLevel() <= baseLoopLevel_)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    seen_.erase(std::remove_if(seen_.begin(), seen_.end(), [](const QPointer<QWidget>& p) { return !p; }),
                seen_.end());
    if (std::find(seen_.begin(), seen_.end(), modal) != seen_.end())
        return;
    seen_.emplace_back(modal);
    // Answered from a timer of its own, so that a window the answer opens is watched by this timer again.
    QTimer::singleShot(0, &watcher_, [this, window = QPointer<QWidget>(modal)] { Work(window); });
}

void UserInput::Work(QPointer<QWidget> modal) {
    if (!modal || !modal->isVisible())
        return;
    // The window system gives the new window the keyboard: the keys held are released into it, and a
    // button held is released over the window it was pressed in, which the modal window blocks.
    if (QApplication::activeWindow() != modal)
        QApplication::setActiveWindow(modal);
    while (!heldKeys_.empty()) {
        const HeldKey held = heldKeys_.back();
        heldKeys_.pop_back();
        SendKey(modal->windowHandle(), false, held.key, held.modifiers);
    }
    if (mouseHeld_ && mouseWidget_)
        MouseRelease(*mouseWidget_, mousePos_);
    auto* box = qobject_cast<QMessageBox*>(modal.data());
    modalWindows << (box ? ShownText(*box) : modal->objectName());
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected modal window: " << modalWindows.back().toStdString();
        SendKey(modal->windowHandle(), true, Qt::Key_Escape, Qt::NoModifier);
        if (modal && modal->isVisible())
            SendKey(modal->windowHandle(), false, Qt::Key_Escape, Qt::NoModifier);
        if (modal && modal->isVisible())
            modal->close();
        return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    QPointer<ClosingWatch> closing = new ClosingWatch(*modal);
    if (answer.check)
        answer.check(*modal);
    QWidget* owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    for (const Stroke& s : answer.keys) {
        if (!modal || !modal->isVisible())
            break;
        Key(s.key, s.modifiers);
    }
    // A window its answer left open would wait for ever: it fails the test and is closed after a while
    // (a dialog may close itself a moment after its answer, by a timer).
    QTimer::singleShot(5000, &watcher_, [modal] {
        if (modal && modal->isVisible()) {
            ADD_FAILURE() << "a modal window stays open after its answer: "
                          << modal->objectName().toStdString();
            modal->close();
        }
    });
    if (!owner || (modal && modal->isVisible()))
        return;
    // As the window system does, the window under the closed one gets the keyboard back, only from a window
    // that had it when it closed: a dialog that closes after a question of its own gives nothing back.
    const bool hadKeys = !closing || closing->hadKeys;
    delete closing;
    if (!hadKeys)
        return;
    auto giveBack = [owner = QPointer<QWidget>(owner)] {
        if (owner && owner->isVisible() && !QApplication::activeWindow())
            QApplication::setActiveWindow(owner);
    };
    // The window manager acts a moment later than the program: when the window under the closed one is a
    // modal dialog, the program may close that too first (its question answered, a dialog's OK goes on),
    // and then the keys come back to no window.
    if (owner->isModal())
        QTimer::singleShot(0, &watcher_, giveBack);
    else
        giveBack();
}

} // namespace testing_support
