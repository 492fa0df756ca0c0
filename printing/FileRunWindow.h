#pragma once
// The progress window of a run over spectrum files chosen in the multi-selection open dialog: one file per
// tick of its timer, so that Cancel is served between two files. The batch printout and the report table
// each handle a file in their own way.
#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace printing {

// The pauses after a file is read: so that the inspector can follow the printing, and read an error.
struct BatchPauses {
    int64_t printingMs = 1500;
    int64_t errorMs = 3000;
};
void SetBatchPauses(const BatchPauses& pauses);
[[nodiscard]] const BatchPauses& Pauses();

// The multi-selection text of the chosen files: one path, or the directory and the names parted by NUL.
[[nodiscard]] QString FileSelectionText(const QStringList& files);
// The open dialog for any number of spectrum files in the favourite data directory: their selection text,
// nothing when cancelled.
[[nodiscard]] std::optional<QString> ChooseSpectrumFiles(const QString& title);

class FileRunWindow : public QDialog {
    Q_OBJECT
public:
    QLabel* LabelProgress;
    QPushButton* CommandCancel;
    QTimer* Timer;

    // Handles the next file of the selection (core::State().print.sFileSelection); the window closes when
    // none is left.
    void Timer_Timer();
    [[nodiscard]] bool Unloaded() const { return unloaded_; }
    // Esc, like Cancel, ends the run after the file in hand.
    void reject() override;

protected:
    FileRunWindow(const QString& objectName, const QString& caption, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;

    // Reads and handles the file `name` in `directory`; `colourLabel` when one of several.
    virtual void HandleFile(const QString& directory, const QString& name, bool colourLabel) = 0;
    virtual void Unload(bool completed);

    // The file as the label shows it: its directory shortened.
    [[nodiscard]] static QString Shown(const QString& directory, const QString& name);
    void ShowProgress(const QString& text, bool black = false);
    // A file that cannot be used: warning sound, "Error in " and the file in red for a while.
    void ShowUnusableFile(const QString& shown);

private:
    bool bSeveralFiles = false;
    bool bRunStarted = false;
    QString sSelectionDirectory;
    bool unloaded_ = false;
};

} // namespace printing
