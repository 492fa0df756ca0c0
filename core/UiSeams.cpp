#include "core/UiSeams.h"

#include "core/DesktopMessage.h"
#include "core/DesktopSound.h"
#include "core/Seams.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <utility>

namespace core {
namespace {
ModalHandler gModal;
PrinterHandler gPrinter;

QWidget* ActiveParent() {
    return QApplication::activeWindow();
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

Answer DesktopMessage(const Message& m) {
    QMessageBox box(ActiveParent());
    box.setWindowTitle(kMessageTitle);
    LogShownText(box.windowTitle(), m.helpContext, m.text);
    box.setText(QString(m.text).replace(QLatin1String("\r"), QLatin1String("\n")));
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
    }
    QPushButton* help = nullptr;
    if (m.helpButton)
        help = box.addButton(QMessageBox::Help);
    for (;;) {
        box.exec();
        if (help && box.clickedButton() == help) {
            ShowHelp(m.helpContext);
            continue;
        }
        const auto sb = box.standardButton(box.clickedButton());
        for (const auto& [button, answer] : order)
            if (button == sb)
                return answer;
        // Closed by Esc or the frame: the last button (Cancel or No) answers, as the desktop does.
        return order.back().second;
    }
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileDialogResult{dialog.selectedFiles(), int(filters.indexOf(dialog.selectedNameFilter()))};
}
} // namespace

int RunModal(QDialog& dialog) {
    return gModal ? gModal(dialog) : dialog.exec();
}
void InstallModalHandler(ModalHandler handler) {
    gModal = std::move(handler);
}

bool ChoosePrinter(QPrinter& printer, bool offerSelection) {
    if (gPrinter)
        return gPrinter(printer, offerSelection);
    QPrintDialog dialog(&printer, ActiveParent());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, offerSelection);
    return dialog.exec() == QDialog::Accepted;
}
void InstallPrinterHandler(PrinterHandler handler) {
    gPrinter = std::move(handler);
}

void InstallDesktopSeams() {
    InstallMessageHandler(DesktopMessage);
    InstallSoundHandler(DesktopSoundHandler());
    InstallFileDialogHandler(DesktopFileDialog);
    InstallDirectoryDialogHandler([](const QString& title, const QString& dir) -> std::optional<QString> {
        const QString d = QFileDialog::getExistingDirectory(ActiveParent(), title, dir);
        if (d.isEmpty())
            return std::nullopt;
        return d;
    });
    InstallModalHandler(nullptr);
    InstallPrinterHandler(nullptr);
}

} // namespace core
