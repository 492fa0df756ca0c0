#include "core/UiSeams.h"

#include "core/DesktopMessage.h"
#include "core/DesktopSound.h"
#include "core/HelpWindow.h"
#include "core/Seams.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace core {
namespace {
ModalHandler gModal;
PrinterHandler gPrinter;
// Modal windows opened so far: a dialog run while this grows has had a window above it.
int gModalWindowsOpened = 0;

QWidget* ActiveParent() {
    return QApplication::activeWindow();
}

int ExecModal(QDialog& dialog) {
    ++gModalWindowsOpened;
    return dialog.exec();
}

// A window that opened above the dialog (a question from its OK) had the keys, and the desktop hands them
// back to the dialog when it goes, by then perhaps after the dialog itself is gone: then no window has them.
// The window that opened the dialog takes them, unless another window of the program took them meanwhile.
void GiveKeysToOpener(const QDialog& dialog) {
    QWidget* opener = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!opener || !opener->isVisible())
        return;
    const QWidget* active = QApplication::activeWindow();
    if (active && active != &dialog && active != opener && active->isVisible())
        return;
    opener->activateWindow();
}
} // namespace

// VELTRA_MESSAGE_LOG names a file to which each shown message is appended as one line, caption, help number
// and text separated by tabs, the text's line breaks as "\n": the end-to-end trials read it, as they cannot
// read a message box on the screen.
void LogShownText(const QString& caption, int helpContext, const QString& shownText) {
    static const QString path = qEnvironmentVariable("VELTRA_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QString text = shownText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    file.write(QStringLiteral("%1\t%2\t%3\n").arg(caption).arg(helpContext).arg(text).toUtf8());
}

namespace {
// A message box no taller than the room the screen offers: when its text does not fit, the text up to the end
// of its longest paragraph scrolls (a list of forty block names) and what follows it (a cause, the question,
// the conclusion) stays below with the buttons.
class FittingMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box to its text and places it
        if (!scroll_ && OverRoom() > 0)
            ScrollText();
        if (scroll_)
            FitScroll();
    }
    // The message box sizes itself anew at every layout request, narrower than the scrolling text wants and
    // as tall as its wrapped lines make it: the fit is restored after it.
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && scroll_ && isVisible())
            FitScroll();
        return handled;
    }

private:
    [[nodiscard]] QRect Room() const { return screen()->availableGeometry(); }
    // The window frame, or before the frame is known the room a title bar takes.
    [[nodiscard]] int FrameHeight() const {
        const int known = frameGeometry().height() - height();
        return known > 0 || QGuiApplication::platformName() == QLatin1String("offscreen")
                   ? std::max(known, 0)
                   : style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    }
    [[nodiscard]] int OverRoom() const { return height() + FrameHeight() - Room().height(); }

    // Where the paragraph of the most lines ends (the first of equals), at the blank line that follows it.
    static qsizetype EndOfLongestParagraph(const QString& text) {
        const QLatin1String blank("\n\n");
        qsizetype longestEnd = text.size();
        qsizetype mostLines = -1;
        for (qsizetype start = 0; start <= text.size();) {
            qsizetype end = text.indexOf(blank, start);
            if (end < 0)
                end = text.size();
            if (const qsizetype lines = text.mid(start, end - start).count(QLatin1Char('\n'));
                lines > mostLines) {
                mostLines = lines;
                longestEnd = end;
            }
            start = end + blank.size();
        }
        return longestEnd;
    }

    void ScrollText() {
        const QString whole = text();
        if (const qsizetype end = EndOfLongestParagraph(whole); end < whole.size()) {
            setText(whole.left(end));
            setInformativeText(whole.mid(end + 2));
        }
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!label || !grid)
            return;
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        layout()->activate();
        const int textWidth = label->width();
        grid->removeWidget(label);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("MessageTextScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->setWidget(label);
        label->setMinimumWidth(textWidth);
        scroll_->setMinimumWidth(textWidth + scroll_->verticalScrollBar()->sizeHint().width());
        grid->addWidget(scroll_, row, column, rows, columns);
        label->show();
        scroll_->show();
    }

    // The scrolling text takes what the room leaves beside the rest of the box; the box then lies in the
    // room.
    void FitScroll() {
        const QRect room = Room();
        QWidget* shown = scroll_->widget();
        const int bar = scroll_->verticalScrollBar()->sizeHint().width();
        const int wrapped = shown->heightForWidth(scroll_->minimumWidth() - bar);
        const int textHeight = wrapped > 0 ? wrapped : shown->sizeHint().height();
        // Once the text's height is fixed it stays as it is while the rest is measured: a change would ask
        // for the layout anew, and so on without end.
        if (scroll_->minimumHeight() != scroll_->maximumHeight())
            scroll_->setFixedHeight(1);
        layout()->activate();
        const int boxWidth = std::max(width(), layout()->totalMinimumSize().width());
        const int rest = (layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(boxWidth)
                                                        : layout()->totalMinimumSize().height()) -
                         scroll_->minimumHeight();
        const int frame = FrameHeight();
        scroll_->setFixedHeight(std::clamp(room.height() - frame - rest, 1, std::max(textHeight, 1)));
        setFixedSize(boxWidth, rest + scroll_->minimumHeight());
        layout()->activate();
        // The layout's own margins may still leave the box a little over the room: the text gives way.
        if (const int over = height() + frame - room.height(); over > 0) {
            scroll_->setFixedHeight(std::max(1, scroll_->minimumHeight() - over));
            setFixedSize(boxWidth, height() - over);
            layout()->activate();
        }
        // pos() is the frame's corner: the title bar above the box stays in the room too.
        const int top =
            std::clamp(pos().y(), room.top(), std::max(room.top(), room.bottom() + 1 - height() - frame));
        move(pos().x(), top);
    }

    QScrollArea* scroll_ = nullptr;
};
} // namespace

Answer DesktopMessage(const Message& m) {
    FittingMessageBox box(ActiveParent());
    box.setWindowTitle(kMessageTitle);
    // F1 opens the message's own topic, as its Help button does.
    SetHelpContext(box, m.helpContext);
    LogShownText(box.windowTitle(), m.helpContext, m.text);
    // The texts hold CR LF (block lists read from a file) and a lone CR: each one line break.
    box.setText(QString(m.text)
                    .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                    .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (m.icon) {
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::None:
        break;
    }
    std::vector<std::pair<QMessageBox::StandardButton, Answer>> order;
    switch (m.buttons) {
    case Buttons::Ok:
        order = {{QMessageBox::Ok, Answer::Ok}};
        break;
    case Buttons::OkCancel:
        order = {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
        break;
    case Buttons::AbortRetryIgnore:
        order = {{QMessageBox::Abort, Answer::Abort},
                 {QMessageBox::Retry, Answer::Retry},
                 {QMessageBox::Ignore, Answer::Ignore}};
        break;
    case Buttons::YesNoCancel:
        order = {{QMessageBox::Yes, Answer::Yes},
                 {QMessageBox::No, Answer::No},
                 {QMessageBox::Cancel, Answer::Cancel}};
        break;
    case Buttons::YesNo:
        order = {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
        break;
    case Buttons::RetryCancel:
        order = {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
        break;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        QPushButton* b = box.addButton(order[i].first);
        if (int(i) == m.defaultButton)
            box.setDefaultButton(b);
        // Beside Help the box finds no button for Esc by itself: a lone OK closes as OK.
        if (order.size() == 1)
            box.setEscapeButton(b);
    }
    if (m.helpButton) {
        QPushButton* help = box.addButton(QMessageBox::Help);
        // Help opens the help above the box, which stays open for the answer: taken from the box's button
        // row, which closes the box at any of its buttons.
        QObject::disconnect(help, &QAbstractButton::clicked, box.findChild<QDialogButtonBox*>(), nullptr);
        QObject::connect(help, &QAbstractButton::clicked, &box,
                         [context = m.helpContext] { ShowHelp(context); });
    }
    ExecModal(box);
    const auto sb = box.standardButton(box.clickedButton());
    for (const auto& [button, answer] : order)
        if (button == sb)
            return answer;
    // Closed by Esc or the frame: the last button (Cancel or No) answers, as the desktop does.
    return order.back().second;
}

namespace {

std::optional<FileDialogResult> DesktopFileDialog(FileDialogKind kind, const FileDialogRequest& r) {
    QFileDialog dialog(ActiveParent(), r.title, r.initialDirectory, r.filter);
    dialog.setAcceptMode(kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (kind == FileDialogKind::Open)
        dialog.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles
                                         : (r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (!r.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(r.defaultSuffix);
    const QStringList filters = r.filter.split(QLatin1String(";;"), Qt::SkipEmptyParts);
    if (r.filterIndex >= 0 && r.filterIndex < filters.size())
        dialog.selectNameFilter(filters[r.filterIndex]);
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileDialogResult{dialog.selectedFiles(), int(filters.indexOf(dialog.selectedNameFilter()))};
}
} // namespace

int RunModal(QDialog& dialog) {
    const int opened = ++gModalWindowsOpened;
    const int result = gModal ? gModal(dialog) : dialog.exec();
    if (gModalWindowsOpened != opened)
        GiveKeysToOpener(dialog);
    return result;
}
void InstallModalHandler(ModalHandler handler) {
    gModal = std::move(handler);
}

bool ChoosePrinter(QPrinter& printer, bool offerSelection) {
    if (gPrinter)
        return gPrinter(printer, offerSelection);
    QPrintDialog dialog(&printer, ActiveParent());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, offerSelection);
    return ExecModal(dialog) == QDialog::Accepted;
}
void InstallPrinterHandler(PrinterHandler handler) {
    gPrinter = std::move(handler);
}

void InstallDesktopSeams() {
    InstallMessageHandler(DesktopMessage);
    InstallSoundHandler(DesktopSoundHandler());
    InstallFileDialogHandler(DesktopFileDialog);
    InstallDirectoryDialogHandler([](const QString& title, const QString& dir) -> std::optional<QString> {
        ++gModalWindowsOpened;
        const QString d = QFileDialog::getExistingDirectory(ActiveParent(), title, dir);
        if (d.isEmpty())
            return std::nullopt;
        return d;
    });
    InstallModalHandler(nullptr);
    InstallPrinterHandler(nullptr);
}

} // namespace core
