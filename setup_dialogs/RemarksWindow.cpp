/*
 * Edits the two remark texts of the live spectrum, or shows those of a file before it is applied.
 * Text passes through ToBox on its way into the boxes and through FromBox on its way back, and
 * RemarkTextBox filters what the operator enters in between. Nothing reaches the shared program
 * state until a button handler runs: OK writes both remarks, Cancel drops the additional one.
 * After ShowFileRemarks the same OK button only sets the confirmation flag, and its caption is
 * what tells the two modes apart.
 */
#include "setup_dialogs/RemarksWindow.h"

#include "core/Cp1252.h"
#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Sounds.h"
#include "core/WindowPlacement.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace setup_dialogs {
namespace {
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Return in a remark starts a new line; on a button it presses that button.
    button->setAutoDefault(true);
    return button;
}

// The spectrum keeps its remarks with CR LF line breaks, the text boxes with LF.
QString ToBox(const QString& remark) {
    QString text = remark;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
// Inverse of ToBox: "a\nb" becomes "a\r\nb". The input must hold bare LF breaks, because an
// existing CR LF would come out as CR CR LF.
QString FromBox(const QString& text) {
    QString remark = text;
    remark.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return remark;
}
} // namespace

RemarkTextBox::RemarkTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab moves on to the next control instead of entering a tab character, so the tab order set
    // by the dialog also works from inside a box.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

namespace {
// "$" would end the remark block of the file; a character without a Windows-1252 byte would be written "?".
bool Refused(QChar c) {
    return c == QLatin1Char('$') || !core::HasCp1252Byte(c);
}
} // namespace

void RemarkTextBox::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // One refused character rejects the whole key press. Keys without text, such as the arrows,
    // give an empty range here and go on to the base class.
    if (!isReadOnly() && std::any_of(typed.begin(), typed.end(), Refused)) {
        core::PlayWarningSound();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RemarkTextBox::insertFromMimeData(const QMimeData* source) {
    QString text = source->text();
    // removeIf filters text in place, so this test also does the cleaning. The sizes differ
    // exactly when something was dropped; the rest is still inserted.
    if (text.removeIf(Refused).size() != source->text().size())
        core::PlayWarningSound();
    insertPlainText(text);
}

void RemarkTextBox::inputMethodEvent(QInputMethodEvent* event) {
    QString text = event->commitString();
    // A read-only box passes the event on unfiltered. Otherwise text is filtered in place here,
    // and an unchanged length means that the original event can be used as it is.
    if (isReadOnly() || text.removeIf(Refused).size() == event->commitString().size()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    core::PlayWarningSound();
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    // The copy keeps the composition text, the attributes and the replacement range, so only the
    // committed text differs from what the input method sent.
    kept.setCommitString(text, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&kept);
    // The base class has seen only the copy, so the original event is accepted here.
    event->accept();
}

void RemarkTextBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // An editable box selects its whole text on entry, so typing replaces the old remark.
    if (!isReadOnly())
        selectAll();
}

RemarksWindow::RemarksWindow(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("RemarksWindow"));
    setWindowTitle(QStringLiteral("Remarks"));
    setFont(core::DialogFont(9.75));
    core::SetHelpContext(*this, kRemarksWindowHelpContext);

    LabelRemarks0 = new QLabel(QStringLiteral("Main remarks (remain permanent after file saving)"), this);
    LabelRemarks0->setObjectName(QStringLiteral("LabelRemarks(0)"));
    TextRemarks0 = new RemarkTextBox(this);
    TextRemarks0->setObjectName(QStringLiteral("TextRemarks(0)"));
    LabelRemarks1 = new QLabel(QStringLiteral("Additional remarks (are cleared after file saving)"), this);
    LabelRemarks1->setObjectName(QStringLiteral("LabelRemarks(1)"));
    TextRemarks1 = new RemarkTextBox(this);
    TextRemarks1->setObjectName(QStringLiteral("TextRemarks(1)"));
    CommandOk = MakeButton(this, "CommandOk", QStringLiteral("OK"));
    CommandCancel = MakeButton(this, "CommandCancel", QStringLiteral("Cancel"));
    CommandHelp = MakeButton(this, "CommandHelp", QStringLiteral("Help"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    buttons->addWidget(CommandHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelRemarks0);
    layout->addWidget(TextRemarks0);
    layout->addWidget(LabelRemarks1);
    layout->addWidget(TextRemarks1);
    layout->addLayout(buttons);
    resize(core::TwipsToPixels(7200), core::TwipsToPixels(5400));

    // The focus starts in the additional remarks.
    setTabOrder(TextRemarks1, CommandOk);
    setTabOrder(CommandOk, CommandCancel);
    setTabOrder(CommandCancel, TextRemarks0);
    setTabOrder(TextRemarks0, CommandHelp);
    TextRemarks1->setFocus();

    connect(CommandOk, &QPushButton::clicked, this, &RemarksWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &RemarksWindow::CommandCancel_Click);
    connect(CommandHelp, &QPushButton::clicked, this, &RemarksWindow::CommandHelp_Click);

    // Only the main remarks are loaded. The additional box stays empty, so OK without an entry
    // there stores an empty sRemark2.
    TextRemarks0->setPlainText(ToBox(core::State().main.tSpectrum.sRemark1));
    core::CentreWindow(*this, parent);
}

void RemarksWindow::ShowFileRemarks(const QString& part1, const QString& part2) {
    TextRemarks0->setPlainText(ToBox(part1));
    TextRemarks1->setPlainText(ToBox(part2));
    TextRemarks0->setReadOnly(true);
    TextRemarks1->setReadOnly(true);
    // CommandOk_Click compares this caption to recognise the read-only mode. Changing it in one
    // place only would make OK write the file's remarks into the live spectrum.
    CommandOk->setText(QStringLiteral("Continue"));
    // Reset before the dialog is used, so leaving it by anything but Continue keeps the flag
    // false.
    core::State().spectrumFile.bContinueConfirmed = false;
}

void RemarksWindow::CommandOk_Click() {
    if (CommandOk->text() == QLatin1String("Continue")) {
        core::State().spectrumFile.bContinueConfirmed = true;
    } else {
        auto& spectrum = core::State().main.tSpectrum;
        spectrum.sRemark1 = FromBox(TextRemarks0->toPlainText());
        spectrum.sRemark2 = FromBox(TextRemarks1->toPlainText());
    }
    accept();
}

// Edits in the main box are dropped simply because only OK stores them, while the stored
// additional remarks are cleared.
void RemarksWindow::CommandCancel_Click() {
    core::State().main.tSpectrum.sRemark2.clear();
    reject();
}

void RemarksWindow::CommandHelp_Click() {
    core::SendHelpKey(*this);
}

void RemarksWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog would answer Esc with a plain reject(), which skips the clearing of sRemark2.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CommandCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace setup_dialogs
