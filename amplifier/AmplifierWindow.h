#pragma once
// The KIB amplifier dialog: coarse and fine gain, shaping time, input polarity and pile-up rejection, with
// the visual amplifier window and the pole-zero dialog reached from it. Online the analyser's stabilisation
// is off while the dialog is open; OK decides whether it comes back. Closing without OK puts back what was
// sent meanwhile.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace setup_dialogs {
class NumericBox;
}

namespace amplifier {

class AmplifierWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1153;

    explicit AmplifierWindow(QWidget* parent = nullptr);

    // Load, then the modal show; a load that went offline closes without showing.
    int ShowModal();

    void CommandAmplifier_Click();
    void CommandPzc_Click();
    void CommandOk_Click();

    QComboBox* ComboCoarseGain = nullptr;
    QLabel* LabelFineGain = nullptr;
    setup_dialogs::NumericBox* TextFineGain = nullptr;
    QPushButton* CommandAmplifier = nullptr;
    std::array<QRadioButton*, 2> OptionShapingTime{};
    std::array<QRadioButton*, 2> OptionInputPolarity{};
    QCheckBox* CheckPur = nullptr;
    QPushButton* CommandPzc = nullptr;
    QPushButton* CommandOk = nullptr;
    QPushButton* CommandCancel = nullptr;
    QPushButton* CommandHelp = nullptr;

    int16_t nOldCoarseGain = 0;
    uint16_t nOldFineGain = 0;
    int16_t nOldPzcValue = 0;
    int16_t nOldShapingTimeSelect = 0;
    int16_t nOldInputPolarity = 0;
    int16_t nOldPileUpRejection = 0;
    int16_t nOldStabilisation = 0;
    float fMaxFineGain = 1.5f;
    bool bAccepted = false;
    bool bClear = false;

protected:
    void Form_Unload() override;

private:
    bool Form_Load();
    void ComboCoarseGain_Click();
    void SelectCoarseGain(int16_t gain);
    [[nodiscard]] int16_t CoarseGain() const;
    [[nodiscard]] uint16_t FineGainCodeOfText() const;
    // Sends what differs from the live record; otherSent tells whether a shaping, polarity or pile-up call
    // was made. False after a failed call (the dialog is going offline).
    [[nodiscard]] bool SendChoices(bool* otherSent = nullptr);
    // The high-voltage question before a sub-window; false when the action ends.
    [[nodiscard]] bool HighVoltageReady();
    [[nodiscard]] bool Done(int16_t status);
    [[nodiscard]] bool ClearSpectraForClose();

    setup_dialogs::OkGate gate_;
};

} // namespace amplifier
