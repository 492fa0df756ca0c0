#pragma once
// The drive and directory lists of the dialogs that choose a directory. The drive list holds the mount points
// of the system; the directory list the way up ("..") and the subdirectories of one directory.
#include <QListWidget>
#include <QString>

class QComboBox;

namespace setup_dialogs {

// The directory list: Enter or a double click opens the highlighted entry, a single click only highlights
// it, and leaving the list reads the directory again.
class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    DirectoryList(const QString& name, QWidget* parent);
    // The directory open in the list.
    [[nodiscard]] const QString& Path() const { return path_; }
    void SetPath(const QString& path);
    void Refresh();

signals:
    // The list opened another directory.
    void PathChanged(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Open(QListWidgetItem* item);
    QString path_;
};

// Fills a drive list with the mount points.
void FillDriveList(QComboBox& drives);
// Selects a drive by its mount point, adding it when the list lacks it; an empty root selects none.
void SelectDrive(QComboBox& drives, const QString& root);

} // namespace setup_dialogs
