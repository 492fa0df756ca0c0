#pragma once
// The prompt window: a small modeless window over the main window that tells the operator the next step, with
// a pointing hand beside the text. Keys typed into it go on to the main window's key handler, so the function
// keys work while it has the focus.
#include "core/Prompt.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QLabel;

namespace core {

// The main window's key handler (its Form_KeyDown and Form_KeyUp; the event's type tells which), installed by
// the main window; the prompt window hands each key press and release on to it unchanged.
using KeyHandler = std::function<void(QKeyEvent& event)>;
void InstallTipKeyHandler(KeyHandler handler);

class TipWindow : public QFrame {
    Q_OBJECT
public:
    explicit TipWindow(QWidget* mainWindow);
    ~TipWindow() override;

    // Changes the text; a changed text sizes and centres the window anew.
    void SetCaption(const QString& text);

    QLabel* PictureHand;
    QLabel* LabelTip;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void LabelTip_Change();

    QPointer<QWidget> mainWindow_;
};

// The prompt window of the running program, installed as the TipHost while it lives.
class TipWindowService : public TipHost {
public:
    explicit TipWindowService(QWidget* mainWindow);
    ~TipWindowService() override;
    TipWindowService(const TipWindowService&) = delete;
    TipWindowService& operator=(const TipWindowService&) = delete;

    [[nodiscard]] TipWindow* Window() const { return window_; }

    void ShowText() override;
    void Unload() override;

private:
    QPointer<QWidget> mainWindow_;
    QPointer<TipWindow> window_;
};

} // namespace core
