/*
 * Lets the person pick a directory for one of the preferences boxes. A choice in Drive runs
 * Drive_Change, which checks the drive and moves DirList; its PathChanged signal then runs
 * DirList_Change, which updates the label and remembers the directory for that drive. OK writes
 * the label's text into the box. Form_Load sends the box's path along the same way and turns to a
 * fallback directory when that fails.
 */
#include "setup_dialogs/DirectoryWindow.h"

#include "core/HelpWindow.h"
#include "core/PathHelpers.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/DirectoryList.h"
#include "setup_dialogs/PreferencesWndw.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace setup_dialogs {

namespace {

const std::array<const char*, 4> kCaptions{"Data directory", "Setup directory", "Repeat directory",
                                           "Autosave directory"};

void Warn(const QString& text) {
    core::PlayWarningSound();
    core::Message m;
    m.text = text;
    m.icon = core::Icon::Exclamation;
    (void)core::ShowMessage(m);
}

// Where the lists go when the box names nothing that can be shown; the autosave box has no such place.
QString Fallback(int16_t which) {
    switch (which) {
    case 0:
    case 2:
        return core::DefaultDataDirectory();
    case 1:
        return core::DefaultSetupDirectory();
    default:
        return {};
    }
}

} // namespace

DirectoryWindow::DirectoryWindow(PreferencesWndw& owner)
    : SetupDialog(&owner, QStringLiteral("DirectoryWindow"), QString(), owner.HelpContext()),
      box_(owner.DirectoryBox(owner.nWhichDirectory)), which_(owner.nWhichDirectory) {
    LabelDirectory = new QLabel(this);
    LabelDirectory->setObjectName(QStringLiteral("LabelDirectory"));
    LabelDirectory->setMinimumWidth(320);
    Drive = new QComboBox(this);
    Drive->setObjectName(QStringLiteral("Drive"));
    DirList = new DirectoryList(QStringLiteral("DirList"), this);
    DirList->setMinimumHeight(220);
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandCancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    UseButtons(CommandOk, CommandCancel, nullptr);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelDirectory);
    layout->addWidget(DirList);
    layout->addWidget(Drive);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FillDriveList(*Drive);
    // The selection is cleared before the signal is connected, so filling the list does not run
    // Drive_Change.
    Drive->setCurrentIndex(-1);
    connect(Drive, &QComboBox::currentIndexChanged, this, &DirectoryWindow::Drive_Change);
    connect(DirList, &DirectoryList::PathChanged, this, &DirectoryWindow::DirList_Change);
    connect(CommandOk, &QPushButton::clicked, this, &DirectoryWindow::CommandOk_Click);
    Form_Load();
}

void DirectoryWindow::Form_Load() {
    // Opening "/" emits PathChanged, which writes "/" into the label; the box's own path must
    // therefore be put there afterwards.
    DirList->SetPath(QStringLiteral("/"));
    const QString path = box_ ? box_->text() : QString();
    LabelDirectory->setText(path);
    if (which_ >= 0 && which_ < int16_t(kCaptions.size()))
        setWindowTitle(QString::fromLatin1(kCaptions[static_cast<size_t>(which_)]));

    if (path.startsWith(QLatin1Char('/'))) {
        const QString root = core::DriveRoot(path);
        if (!root.isEmpty()) {
            // This runs Drive_Change, which sets sLastDrive when it accepts the drive. The
            // comparison below thus tells whether the drive was usable.
            SelectDriveOf(path);
            if (sLastDrive == root && QFileInfo(path).isDir()) {
                DirList->SetPath(path);
                return;
            }
        }
    }
    Warn(QStringLiteral("Path not found!"));
    // The box's default directory, or as near to it (or, without one, to the box's path) as exists.
    QString fallback = Fallback(which_);
    if (fallback.isEmpty())
        fallback = path.startsWith(QLatin1Char('/')) ? path : QDir::homePath();
    QString shown = core::NearestExistingPath(fallback);
    if (shown.isEmpty())
        shown = QDir::homePath();
    {
        // With signals on, the selection would run Drive_Change, which could warn again and would
        // open the drive's remembered directory. As it is blocked, sLastDrive has to be set by
        // hand below.
        const QSignalBlocker block(Drive);
        SelectDrive(*Drive, core::DriveRoot(shown));
    }
    sLastDrive = Drive->currentText();
    DirList->SetPath(shown);
    // PathChanged comes only with a changed path. If the list already stands at "/" and "/" is the
    // fallback, no signal comes and the label would keep the box's unusable path.
    LabelDirectory->setText(DirList->Path());
}

void DirectoryWindow::SelectDriveOf(const QString& path) {
    const QString root = core::DriveRoot(path);
    // A combo box sends no signal when the chosen entry is already current, so the check is then
    // run directly.
    if (Drive->currentText() == root && Drive->currentIndex() >= 0) {
        Drive_Change();
        return;
    }
    SelectDrive(*Drive, root);
}

void DirectoryWindow::Drive_Change() {
    const QString root = Drive->currentText();
    // A root that is no directory is no drive at all.
    if (QFileInfo(root).isDir() && qornfncs::CheckDrive(root)) {
        // A drive not opened before starts at its root, and so does one whose remembered directory
        // no longer exists.
        QString directory = currentDirectories_.value(root, root);
        if (!QFileInfo(directory).isDir())
            directory = root;
        DirList->SetPath(directory);
        sLastDrive = root;
        return;
    }
    // Going back to the last usable drive runs this once more; a failure there is let be.
    if (reselecting_)
        return;
    Warn(QStringLiteral("Drive ") + root + QStringLiteral(" is not usable!"));
    // Selecting the last drive below changes the index and so enters this method again. The flag
    // stops that inner call from warning and reselecting in its turn if the last drive has failed
    // too.
    reselecting_ = true;
    if (sLastDrive.isEmpty()) {
        // No drive has been accepted yet, so there is none to go back to; the selection is emptied
        // without a signal, which would otherwise test an empty root.
        const QSignalBlocker block(Drive);
        Drive->setCurrentIndex(-1);
    } else {
        SelectDrive(*Drive, sLastDrive);
    }
    reselecting_ = false;
}

void DirectoryWindow::DirList_Change(const QString& path) {
    LabelDirectory->setText(path);
    // A path for which no root is found is shown in the label but not remembered.
    const QString root = core::DriveRoot(path);
    if (!root.isEmpty())
        currentDirectories_.insert(root, path);
}

void DirectoryWindow::CommandOk_Click() {
    if (box_)
        box_->setText(LabelDirectory->text());
    accept();
}

} // namespace setup_dialogs
