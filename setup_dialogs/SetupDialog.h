#pragma once
// The base of the setup dialogs, and the hourglass guard.
//
//   class GatingWindow : public SetupDialog {
//   public:
//       explicit GatingWindow(QWidget* parent)
//           : SetupDialog(parent, QStringLiteral("GatingWindow"), QStringLiteral("Gating setup"), 1155) {
//           ... controls ...
//           layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
//       }
//   protected:
//       void Form_Unload() override;   // optional: runs exactly once, on every way the dialog closes
//   };
//
// - Help sends F1 to the dialog, which opens the help at the dialog's help context.
// - Esc and the close box act as Cancel (reject()), refused while RefusesClose() holds: by default while the
//   Cancel button is disabled. OK handlers close with accept(), Cancel with reject().
// - QORNOffline(): the arrow pointer, bMcaOnline cleared, then the dialog closes at once, or through the
//   one-shot TimerUnload (1 ms) after UnloadByTimer(true). From then on nothing refuses the close. Dialogs
//   that do more there override it and call SetupDialog::QORNOffline() last.
// - WaitCursor shows the hourglass for its lifetime (or until Release()) while a dialog talks to the
// analyser.
#include "core/OfflineHandler.h"

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QTimer;

namespace setup_dialogs {

class SetupDialog : public QDialog, public core::OfflineHandler {
    Q_OBJECT
public:
    SetupDialog(QWidget* parent, const QString& name, const QString& caption, int helpContext);

    void QORNOffline() override;

    // True once QORNOffline has run.
    [[nodiscard]] bool WentOffline() const { return offline_; }
    // True once the close handling has run.
    [[nodiscard]] bool Unloaded() const { return unloaded_; }

    QTimer* TimerUnload;

    void reject() override;
    void done(int result) override;

protected:
    // The dialog's OK, Cancel and Help buttons (any may be null): Help sends F1, Cancel rejects.
    void UseButtons(QPushButton* ok, QPushButton* cancel, QPushButton* help);
    // Makes the three buttons "OK", "Cancel" and "Help" (CommandOk, CommandCancel, CommandHelp), uses them as
    // above and returns them in a row for the dialog's layout.
    QHBoxLayout* StandardButtons(QPushButton*& ok, QPushButton*& cancel, QPushButton*& help);
    // A button named as its control.
    QPushButton* NamedButton(const QString& name, const QString& caption);
    void UnloadByTimer(bool byTimer) { unloadByTimer_ = byTimer; }
    // Whether Esc and the close box are refused now.
    [[nodiscard]] virtual bool RefusesClose() const;
    // The close handling, run once on whichever way the dialog closes.
    virtual void Form_Unload() {}

    QPushButton* cancelButton_ = nullptr;

private:
    void TimerUnload_Timer();

    int helpContext_;
    bool unloadByTimer_ = false;
    bool offline_ = false;
    bool unloaded_ = false;
};

// The hourglass while a dialog talks to the analyser; the arrow comes back at Release() or when the guard
// ends.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void Release();

private:
    bool active_ = true;
};

} // namespace setup_dialogs
