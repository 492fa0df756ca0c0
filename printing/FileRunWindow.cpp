/*
 * Runs a job over chosen spectrum files, one per timer tick. The choice travels as one string,
 * which must be in core::State().print.sFileSelection before the window is constructed. For
 * several files the constructor cuts the directory off that string, and each tick then takes one
 * name off its front for the derived class's HandleFile. The first paint starts the timer. The
 * dialog closes as accepted when the names run out, as rejected on Cancel or Esc.
 */
#include "printing/FileRunWindow.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/WindowPlacement.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace printing {
namespace {
BatchPauses gPauses;
const QChar kNul(u'\0');
} // namespace

void SetBatchPauses(const BatchPauses& pauses) {
    gPauses = pauses;
}

const BatchPauses& Pauses() {
    return gPauses;
}

// The list must not be empty, since front() is read unchecked; ChooseSpectrumFiles sees to that.
// Files /d/a.spe and /d/b.spe give /d, NUL, a.spe, NUL, b.spe. Only the first file's directory is
// kept, so the files must all lie in that one.
QString FileSelectionText(const QStringList& files) {
    if (files.size() == 1)
        return files.front();
    QString text = QFileInfo(files.front()).absolutePath();
    for (const QString& file : files)
        text += kNul + QFileInfo(file).fileName();
    return text;
}

std::optional<QString> ChooseSpectrumFiles(const QString& title) {
    core::FileDialogRequest request;
    request.title = title;
    request.initialDirectory = core::State().core.sFavoriteDataDirectory;
    request.filter = QStringLiteral("Spectrum-Files (*.spe)");
    request.multiSelect = true;
    request.mustExist = true;
    const auto chosen = core::AskForFile(core::FileDialogKind::Open, request);
    if (!chosen || chosen->files.isEmpty())
        return std::nullopt;
    return FileSelectionText(chosen->files);
}

FileRunWindow::FileRunWindow(const QString& objectName, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(core::DialogFont(8.25));
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    LabelProgress->setAlignment(Qt::AlignCenter);
    LabelProgress->setMinimumWidth(core::TwipsToPixels(5400));
    CommandCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CommandCancel->setObjectName(QStringLiteral("CommandCancel"));
    CommandCancel->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelProgress);
    layout->addWidget(CommandCancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1);
    connect(Timer, &QTimer::timeout, this, &FileRunWindow::Timer_Timer);
    connect(CommandCancel, &QPushButton::clicked, this, [this] { Unload(false); });

    QString& selection = core::State().print.sFileSelection;
    const qsizetype nul = selection.indexOf(kNul);
    if (nul >= 0) {
        bSeveralFiles = true;
        sSelectionDirectory = selection.left(nul);
        // Without its slash the root directory is an empty string; Shown puts a slash before the
        // name in either case.
        if (sSelectionDirectory.endsWith(QLatin1Char('/')))
            sSelectionDirectory.chop(1);
        // The added NUL ends the last name too, so every tick can cut at a NUL and an empty string
        // means the end.
        selection = selection.mid(nul + 1) + kNul;
    }
    adjustSize();
    core::CentreWindow(*this, parent);
}

void FileRunWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The run starts once the window is on screen: the first file's line, and its pause, are seen.
    if (!bRunStarted && !unloaded_) {
        bRunStarted = true;
        Timer->start();
    }
}

void FileRunWindow::Timer_Timer() {
    if (unloaded_)
        return;
    QString& selection = core::State().print.sFileSelection;
    // A single path holds no NUL: /d/a.spe is split at its last slash into /d and a.spe, and the
    // run ends after it.
    if (!bSeveralFiles) {
        const qsizetype slash = selection.lastIndexOf(QLatin1Char('/'));
        HandleFile(selection.left(slash), selection.mid(slash + 1), false);
        Unload(true);
        return;
    }
    const qsizetype nul = selection.indexOf(kNul);
    if (nul < 0) {
        Unload(true);
        return;
    }
    const QString name = selection.left(nul);
    // The name is taken off before it is handled, so the selection already begins with the next
    // file while HandleFile works.
    selection = selection.mid(nul + 1);
    HandleFile(sSelectionDirectory, name, true);
}

QString FileRunWindow::Shown(const QString& directory, const QString& name) {
    return (directory.isEmpty() ? QString() : core::AbbreviatePath(directory)) + QLatin1Char('/') + name;
}

// HandleFile runs inside the timer's slot, where a queued paint would have to wait, so repaint()
// draws the label at once. Unless `black` is set, a red left by ShowUnusableFile stays.
void FileRunWindow::ShowProgress(const QString& text, bool black) {
    if (black)
        LabelProgress->setStyleSheet(QStringLiteral("color: black"));
    LabelProgress->setText(text);
    LabelProgress->repaint();
}

void FileRunWindow::ShowUnusableFile(const QString& shown) {
    core::PlayWarningSound();
    LabelProgress->setStyleSheet(QStringLiteral("color: red"));
    LabelProgress->setText(QStringLiteral("Error in ") + shown);
    LabelProgress->repaint();
    platform::GetClock().Sleep(gPauses.errorMs);
}

void FileRunWindow::reject() {
    Unload(false);
}

// QDialog::reject() is named in full because the override in this class calls Unload, which would
// recurse without end.
void FileRunWindow::Unload(bool completed) {
    unloaded_ = true;
    Timer->stop();
    if (completed)
        accept();
    else
        QDialog::reject();
}

} // namespace printing
