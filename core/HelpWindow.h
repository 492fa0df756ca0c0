#pragma once
// The program's help: pages shipped with the program (help/, compiled in as resources under ":/help"), found
// by help context number through help/map.txt, and shown in one help window inside the program. Every window
// carries a help context number; F1 opens the help at the number of the focused control's window.
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <cstdint>

class QKeyEvent;
class QTextBrowser;
class QPushButton;

namespace core {

// The window's help context number (0: none), which F1 and its Help button open.
void SetHelpContext(QWidget& widget, int32_t context);
// The number of the widget or, when it has none, of the nearest parent up to its window; 0 when none has one.
int32_t HelpContextOf(const QWidget* widget);

// Makes F1 open the help at the help context of the window that receives it (once per application).
void InstallHelpKey();
// Sends F1 to a window, as its Help button does.
void SendHelpKey(QWidget& window);

// The page of a help context number: the contents page for 0 and for numbers that name no page.
QUrl HelpPage(int32_t context);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    void ShowContext(int32_t context);
    [[nodiscard]] QUrl Source() const;
    // Shows the window above `owner` (none: on its own) and gives it the keyboard.
    void ShowOver(QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override; // Esc closes the help

private:
    void CommandContents_Click();

    QTextBrowser* Browser;
    QPushButton* CommandContents;
    QPushButton* CommandBack;
    QPushButton* CommandForward;
};

// Opens the help window at a context number (created on first use, brought forward when open), above the
// modal window that runs or else above the main window, taking the keyboard; a modal window does not block
// it.
void OpenHelp(int32_t context);
// The help window while it is open.
HelpWindow* CurrentHelpWindow();
// Closes the help window, as the program does when it ends.
void CloseHelp();
// Installs OpenHelp as the ShowHelp handler; the help opens above `mainWindow` when no modal window runs.
void InstallHelpWindow(QWidget* mainWindow);

} // namespace core
