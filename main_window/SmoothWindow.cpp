/*
 * Shows a small dialog whose answer travels through SmoothPoints in the shared program state,
 * which both seeds the choice and receives the result. OK stores the number and marks it
 * confirmed; closing then reaches Form_Unload through done or the destructor, and an unconfirmed
 * box has its number replaced there. The caller therefore reads SmoothPoints only after the box
 * has closed.
 */
#include "main_window/SmoothWindow.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/WindowPlacement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace main_window {
namespace {
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}
} // namespace

SmoothWindow::SmoothWindow(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("SmoothWindow"));
    setWindowTitle(QStringLiteral("Smooth"));
    setFont(core::DialogFont(9.75));
    core::SetHelpContext(*this, kSmoothWindowHelpContext);

    FrameOptions = new QGroupBox(QStringLiteral("Options"), this);
    FrameOptions->setObjectName(QStringLiteral("FrameOptions"));
    OptionSmooth0 = new QRadioButton(QStringLiteral("&3 - point"), FrameOptions);
    OptionSmooth0->setObjectName(QStringLiteral("OptionSmooth(0)"));
    OptionSmooth1 = new QRadioButton(QStringLiteral("&5 - point"), FrameOptions);
    OptionSmooth1->setObjectName(QStringLiteral("OptionSmooth(1)"));
    OptionSmooth0->setChecked(true);
    auto* options = new QVBoxLayout(FrameOptions);
    options->addWidget(OptionSmooth0);
    options->addWidget(OptionSmooth1);

    CommandOk = MakeButton(this, "CommandOk", QStringLiteral("OK"));
    CommandCancel = MakeButton(this, "CommandCancel", QStringLiteral("Cancel"));
    CommandHelp = MakeButton(this, "CommandHelp", QStringLiteral("Help"));
    // None of them is the default button: Return on an option presses nothing.
    core::ReturnPressesFocusedButton({CommandOk, CommandCancel, CommandHelp});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    buttons->addWidget(CommandHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameOptions);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CommandOk, &QPushButton::clicked, this, &SmoothWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &SmoothWindow::CommandCancel_Click);
    connect(CommandHelp, &QPushButton::clicked, this, &SmoothWindow::CommandHelp_Click);

    // Load: offer the last choice, 3 otherwise.
    bSmoothConfirmed = false;
    // Radio buttons with one parent exclude each other, so checking this one clears the default.
    // The -1 left by a cancelled box matches nothing here and offers 3 again.
    if (core::State().main.SmoothPoints == 5)
        OptionSmooth1->setChecked(true);
    // The size is settled first, so that the centring works with the final one.
    adjustSize();
    core::CentreWindow(*this, mainWindow);
}

SmoothWindow::~SmoothWindow() {
    // Covers a box destroyed without ever passing through done; after done this call changes
    // nothing.
    Form_Unload();
}

void SmoothWindow::done(int result) {
    // Runs before the base class ends the dialog, so SmoothPoints is already final when the
    // finished signals go out.
    Form_Unload();
    QDialog::done(result);
}

void SmoothWindow::CommandOk_Click() {
    // Must be set before accept, which leads through done to Form_Unload; there an unset flag
    // would overwrite the choice with -1.
    bSmoothConfirmed = true;
    core::State().main.SmoothPoints = OptionSmooth0->isChecked() ? 3 : 5;
    accept();
}

void SmoothWindow::CommandCancel_Click() {
    reject();
}

void SmoothWindow::CommandHelp_Click() {
    core::SendHelpKey(*this);
}

// However the box closes (OK, Cancel, Esc, the close box): without OK the answer is -1.
void SmoothWindow::Form_Unload() {
    // Without this guard the destructor of a cancelled box would write -1 a second time, over
    // anything stored since it closed.
    if (unloaded_)
        return;
    unloaded_ = true;
    if (!bSmoothConfirmed)
        core::State().main.SmoothPoints = -1;
}

} // namespace main_window
