/*
 * Gives the setup dialogs a common way to close and shows the busy pointer during analyser calls.
 * Accepting, Esc, the close box and going offline all lead to done(), where unloaded_ lets
 * Form_Unload run a single time. Only reject() asks RefusesClose(), and it stops asking once
 * offline_ is set. QORNOffline() closes directly or through the one-shot timer, so a choice made
 * with UnloadByTimer has to stand before that call.
 */
#include "setup_dialogs/SetupDialog.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/WindowHooks.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

namespace setup_dialogs {

SetupDialog::SetupDialog(QWidget* parent, const QString& name, const QString& caption, int helpContext)
    : QDialog(parent), helpContext_(helpContext) {
    setObjectName(name);
    setWindowTitle(caption);
    setModal(true);
    // Fixed size, no minimise or maximise box, no "?" of the title bar: help is F1 and the Help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    core::SetHelpContext(*this, helpContext);
    TimerUnload = new QTimer(this);
    TimerUnload->setObjectName(QStringLiteral("TimerUnload"));
    TimerUnload->setSingleShot(true);
    TimerUnload->setInterval(1);
    connect(TimerUnload, &QTimer::timeout, this, &SetupDialog::TimerUnload_Timer);
}

void SetupDialog::UseButtons(QPushButton* ok, QPushButton* cancel, QPushButton* help) {
    if (ok)
        ok->setDefault(true);
    cancelButton_ = cancel;
    if (cancel)
        connect(cancel, &QPushButton::clicked, this, &SetupDialog::reject);
    if (help)
        connect(help, &QPushButton::clicked, this, [this] { core::SendHelpKey(*this); });
}

QPushButton* SetupDialog::NamedButton(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    return button;
}

QHBoxLayout* SetupDialog::StandardButtons(QPushButton*& ok, QPushButton*& cancel, QPushButton*& help) {
    ok = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    cancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    help = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    UseButtons(ok, cancel, help);
    auto* row = new QHBoxLayout;
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

bool SetupDialog::RefusesClose() const {
    // Without a registered Cancel button nothing is refused, so a dialog that has only a Close
    // button can still be left with Esc.
    return cancelButton_ && !cancelButton_->isEnabled();
}

void SetupDialog::reject() {
    if (!offline_ && RefusesClose())
        return;
    done(QDialog::Rejected);
}

void SetupDialog::done(int result) {
    if (!unloaded_) {
        // Set before Form_Unload, so that a QORNOffline() raised by a device call in there returns
        // early instead of closing the dialog a second time.
        unloaded_ = true;
        TimerUnload->stop();
        Form_Unload();
    }
    QDialog::done(result);
}

void SetupDialog::QORNOffline() {
    core::SetBusyPointer(false);
    core::State().core.bMcaOnline = false;
    // Set even while the dialog is already unloading, so WentOffline() is right there too.
    offline_ = true;
    if (unloaded_)
        return;
    if (unloadByTimer_)
        TimerUnload->start();
    else
        done(QDialog::Rejected);
}

void SetupDialog::TimerUnload_Timer() {
    done(QDialog::Rejected);
}

WaitCursor::WaitCursor() {
    core::SetBusyPointer(true);
}

WaitCursor::~WaitCursor() {
    Release();
}

void WaitCursor::Release() {
    // After an early Release() the destructor does nothing, so it cannot end a busy pointer that
    // was started later.
    if (active_)
        core::SetBusyPointer(false);
    active_ = false;
}

} // namespace setup_dialogs
