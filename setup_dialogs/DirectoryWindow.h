#pragma once
// The directory chooser of the preferences dialog's "Browse ..." buttons: a drive list (the mount points)
// and a directory list that start at the directory the chosen box names, and a label with the path of the
// directory open in the list, which OK writes into the box. A box naming nothing that can be shown gives
// "Path not found!" and the box's default directory; a drive that cannot be accessed is refused and the
// drive list returns to the last usable one.
#include "setup_dialogs/SetupDialog.h"

#include <QHash>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

namespace setup_dialogs {

class DirectoryList;
class PreferencesWndw;

class DirectoryWindow : public SetupDialog {
    Q_OBJECT
public:
    // Edits the box that the preferences dialog's nWhichDirectory names, with its help context.
    explicit DirectoryWindow(PreferencesWndw& owner);

    QLabel* LabelDirectory;
    QComboBox* Drive;
    DirectoryList* DirList;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;

    // The drive last accepted as usable.
    QString sLastDrive;

private:
    void Form_Load();
    void Drive_Change();
    void DirList_Change(const QString& path);
    void CommandOk_Click();
    void SelectDriveOf(const QString& path);

    QLineEdit* box_;
    int16_t which_;
    // The directory last open on each drive, where the list returns when that drive is chosen again.
    QHash<QString, QString> currentDirectories_;
    bool reselecting_ = false;
};

} // namespace setup_dialogs
