/*
 * Lists the subdirectories of one directory and walks the tree from there. Opening an entry goes
 * through Open to SetPath, which reads the list again and emits PathChanged when the cleaned path
 * differs from the old one. Two free functions fill and select the mount points in a combo box.
 */
#include "setup_dialogs/DirectoryList.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QStorageInfo>

namespace setup_dialogs {

namespace {
const QString kUp = QStringLiteral("..");
} // namespace

DirectoryList::DirectoryList(const QString& name, QWidget* parent) : QListWidget(parent) {
    setObjectName(name);
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryList::Open);
}

void DirectoryList::SetPath(const QString& path) {
    // Cleaning gives "/a/b/../c" and "/a/c" the same form, so another spelling of the open
    // directory is not reported as a change.
    const QString clean = QDir::cleanPath(path);
    const bool changed = clean != path_;
    path_ = clean;
    Refresh();
    if (changed)
        emit PathChanged(path_);
}

void DirectoryList::Refresh() {
    clear();
    const QDir dir(path_);
    if (!dir.isRoot())
        addItem(kUp);
    addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
    // Enter opens the highlighted directory and goes no further: the dialog's default button stays unpressed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryList::focusOutEvent(QFocusEvent* event) {
    // Refresh deletes the items, so the highlight is carried over by text; an entry that has since
    // gone leaves nothing highlighted.
    const QString current = currentItem() ? currentItem()->text() : QString();
    Refresh();
    const auto found = findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        setCurrentItem(found.front());
    QListWidget::focusOutEvent(event);
}

void DirectoryList::Open(QListWidgetItem* item) {
    if (!item)
        return;
    // The move is tried on a separate QDir: if it fails, the path and the list stay as they were.
    QDir dir(path_);
    if (item->text() == kUp ? dir.cdUp() : dir.cd(item->text()))
        SetPath(dir.absolutePath());
}

void FillDriveList(QComboBox& drives) {
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        drives.addItem(volume.rootPath());
}

void SelectDrive(QComboBox& drives, const QString& root) {
    int index = drives.findText(root);
    if (index < 0 && !root.isEmpty()) {
        drives.addItem(root);
        index = drives.count() - 1;
    }
    drives.setCurrentIndex(index);
}

} // namespace setup_dialogs
