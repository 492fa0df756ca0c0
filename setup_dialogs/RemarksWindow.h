#pragma once
// The remarks dialog: the main remarks, which stay with the spectrum from file to file, and the additional
// remarks of the next file. A setup file's reader shows it read-only, with "Continue", before applying the
// file.
#include <QDialog>
#include <QPlainTextEdit>
#include <cstdint>

class QLabel;
class QPushButton;

namespace setup_dialogs {

inline constexpr int32_t kRemarksWindowHelpContext = 1100;

// A remark box: "$" would end a block of the spectrum file and a character outside Windows-1252 would be
// written as "?", so both are refused when typed, pasted or committed by an input method.
class RemarkTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RemarkTextBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

class RemarksWindow : public QDialog {
    Q_OBJECT
public:
    // Prepared for editing: the main remarks as they are, the additional remarks empty.
    explicit RemarksWindow(QWidget* parent = nullptr);

    // The read-only form for a setup file: both boxes locked with the file's two remark parts, OK reads
    // "Continue" and only lets the reading go on.
    void ShowFileRemarks(const QString& part1, const QString& part2);

    QLabel* LabelRemarks0;
    QLabel* LabelRemarks1;
    RemarkTextBox* TextRemarks0; // TextRemarks(0): main remarks
    RemarkTextBox* TextRemarks1; // TextRemarks(1): additional remarks
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

protected:
    // Esc is Cancel; the close box leaves the remarks as they were.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CommandOk_Click();
    void CommandCancel_Click();
    void CommandHelp_Click();
};

} // namespace setup_dialogs
