#pragma once
// "Extension Port Setup": the feature of each of the six parts A to F from a list of what this analyser
// offers, the "Configure ..." buttons that open the polarity, pulser and RS232 dialogs (which send their
// settings when they close with OK), and OK, which sends the six feature codes.
#include "setup_dialogs/SetupDialog.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace setup_dialogs {
class NumericBox;
class OkGate;
} // namespace setup_dialogs

namespace extension_port {

class ExtWindow final : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 12110;
    explicit ExtWindow(QWidget* owner);
    ~ExtWindow() override;

    // Exchanged with the polarity and pulser dialogs.
    int16_t nPolarity = 0;
    int16_t nPulser = 0;
    uint32_t lPeriod = 0;
    uint32_t lWidth = 0;

    std::array<QComboBox*, 6> Combo{};
    std::array<QPushButton*, 6> Command{};
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void Form_Load();
    void Combo_Click(int part);
    void Command_Click(int part);
    void CommandOk_Click();
    void ConfigurePolarity(int16_t line, uint8_t bit);
    void ConfigureFastTrigger();
    void ConfigurePulser(int part);
    void ApplyPolarity(int16_t line, uint8_t bit);
    void CloseOnDeviceError();
    [[nodiscard]] uint8_t SelectedCode(int part) const;
    [[nodiscard]] bool Sent(int16_t status);

    std::array<uint16_t, 6> masks_{};
    std::array<int, 3> lastAccepted_{};
    uint8_t fastTriggerPolarity_ = 0;
    bool filling_ = false;
};

class ExtPolaritySetupWindow final : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    explicit ExtPolaritySetupWindow(ExtWindow& ext);
    QComboBox* ComboPolarity;
    QPushButton* CommandOk;

private:
    ExtWindow& ext_;
};

class ExtPulserSetupWindow final : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    explicit ExtPulserSetupWindow(ExtWindow& ext);
    ~ExtPulserSetupWindow() override;
    setup_dialogs::NumericBox* TextPeriod;
    setup_dialogs::NumericBox* TextPulseWidth;
    QLabel* LabelPeriod;
    QLabel* LabelWidth;
    std::array<QLabel*, 2> LabelNoteError{};
    std::array<QLabel*, 2> LabelUnit{};
    QComboBox* ComboPolarity;
    QPushButton* CommandOk;

private:
    void EntryChanged();
    ExtWindow& ext_;
    setup_dialogs::OkGate* gate_;
    bool micro_ = false;
};

class Rs232SetupWindow final : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    explicit Rs232SetupWindow(QWidget* owner);
    QComboBox* ComboBaudrate;
    QComboBox* ComboWordLength;
    QComboBox* ComboParity;
    QComboBox* ComboStopBits;
    QPushButton* CommandOk;

private:
    void CommandOk_Click();
};

} // namespace extension_port
