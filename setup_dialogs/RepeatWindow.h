#pragma once
// The repeat-mode dialog: whether measurements repeat, for how many sweeps or endlessly (then with the
// minimal counts to save), who runs the repetition (the analyser's firmware in mode 1 or 4, or the program),
// the directory and the names of the cycle files, how later series make their directories, and whether the
// directory is first searched for files the series would overwrite. OK stores the choices in the program's
// repeat variables and, online, the number of sweeps and the repeat word in the analyser.
#include "setup_dialogs/DirectoryList.h"
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <QString>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace setup_dialogs {

class NumericBox;

class RepeatWindow : public SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1551;

    // `enabled` false: opened from the measurement start, the kind, the duration and the number of sweeps
    // are shown locked.
    explicit RepeatWindow(QWidget* parent = nullptr, bool enabled = true);

    bool bEnabled;

    QCheckBox* CheckOnOff;
    QGroupBox* FrameStop;
    std::array<QRadioButton*, 2> OptionStop;
    QLabel* LabelNumber;
    NumericBox* TextRepeat;
    QLabel* LabelLimit;
    NumericBox* TextLimit;
    std::array<QLabel*, 2> LabelDirectory;
    QComboBox* Drive;
    DirectoryList* DirList;
    QLineEdit* TextFilenameBegin;
    NumericBox* TextFilenameCount;
    std::array<QLabel*, 2> LabelSum;
    QGroupBox* FrameMode;
    std::array<QRadioButton*, 3> OptionMode;
    QComboBox* ComboAutomation;
    QCheckBox* CheckFilenames;
    QLabel* LabelProgress;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void OfferRepeatKinds();
    void CheckOnOff_Click();
    void TextRepeat_Change();
    void TextFilenameCount_Change();
    void TextLimit_Change();
    void OptionStop_Click(int index);
    void ComboAutomation_Click();
    void ApplyFileTestRule();
    void DirList_Change(const QString& path);
    void Drive_Change();
    // Moves the lists to a drive; false when it is refused (the lists stay where they were).
    [[nodiscard]] bool AcceptDrive(const QString& root);
    void SetDriveText(const QString& root);
    void CommandOk_Click();
    // Looks for files of the planned series; true when one exists. Broken: `broken` set.
    [[nodiscard]] bool ScanForFiles(bool& broken);
    void GoOffline();
    void UpdateOk();
    [[nodiscard]] bool Finite() const;
    [[nodiscard]] int16_t SelectedKind() const;
    [[nodiscard]] QString ShownDirectory() const;

    OkGate gate_;
    bool bSweepsError = false;
    bool bIndexError = false;
    bool bScanRunning = false;
    QString sLastDrive;
};

} // namespace setup_dialogs
