#pragma once
// The ZEF amplifier dialog: gains, shaping and flat-top times, polarity, pile-up rejection, jitter
// correction, the evaluation and trigger filters, baseline restoring, processor clock and sampling rate, as
// far as the analyser offers them, and the tools opened from it (visual amplifier, pole-zero adjustment, DAC
// offset histogram, oscilloscope) and the trigger-threshold dialog. OK sends the settings online or writes
// the live records offline; every other close puts back what the dialog found at load.
#include "amplifier/ZefRules.h"
#include "amplifier/ZefTransfer.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace setup_dialogs {
class NumericBox;
}

namespace amplifier {

class AmplifierZefWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1160;

    explicit AmplifierZefWindow(QWidget* parent = nullptr);

    // Public variables: the spectra become invalid when the dialog closes (set by the transfer, the tools
    // and the pole-zero window's slider); the five trigger parameters at load and as the trigger dialog
    // edited them.
    bool bClear = false;
    TriggerParams tTriggerAtLoad;
    TriggerParams tTempTrigger;

    [[nodiscard]] bool Accepted() const { return bAccepted_; }
    [[nodiscard]] bool Advanced() const { return advanced_; }
    [[nodiscard]] uint32_t TriggerFilterMaskOf() const { return lTriggerFilterMask_; }

    // The dialog's transfer steps (false after a failed call, when QORNOffline has run).
    [[nodiscard]] bool SendAmplifierSettings();
    [[nodiscard]] bool RestoreAmplifierSettings();

    std::array<QLabel*, 7> Label{};
    QComboBox* ComboCoarseGain;
    QLabel* LabelFineGain;
    setup_dialogs::NumericBox* TextFineGain;
    QLabel* LabelShapingTime;
    setup_dialogs::NumericBox* TextShapingTime;
    QLabel* LabelFlatTopTime;
    setup_dialogs::NumericBox* TextFlatTopTime;
    QComboBox* ComboInputPolarity;
    QPushButton* CommandOscilloscope;
    QPushButton* CommandAmplifier;
    QPushButton* CommandPzc;
    QPushButton* CommandHelp;
    QPushButton* CommandAdvanced;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QCheckBox* CheckPur;
    QLabel* LabelMinEventDistance;
    setup_dialogs::NumericBox* TextMinEventDistance;
    QCheckBox* CheckJitter;
    QPushButton* CommandDacOffset;
    QPushButton* CommandTriggerThreshold;
    QComboBox* ComboEvaluationFilter;
    QComboBox* ComboTriggerFilter;
    QComboBox* ComboBaselineRestoring;
    QComboBox* ComboClock;
    QComboBox* ComboSamplingRate;

protected:
    void Form_Unload() override;

private:
    void Form_Load();
    void FillTriggerFilterList();
    void UpdateButtonStates();
    void CheckPur_Click();
    void CommandAdvanced_Click();
    void CommandTriggerThreshold_Click();
    void CommandOk_Click();
    void CommandAmplifier_Click();
    void CommandPzc_Click();
    void CommandDacOffset_Click();
    void CommandOscilloscope_Click();
    // The high-voltage question before a tool; false when the handler ends there.
    [[nodiscard]] bool HighVoltageFirst();
    [[nodiscard]] bool RunCommands(const ZefCommands& commands);
    [[nodiscard]] bool Send(SendRun run);
    [[nodiscard]] ZefControls Controls() const;
    [[nodiscard]] ZefContext Context() const;
    // The gains, and for the oscilloscope the shaping, trigger filter, flat top and polarity, shown again
    // from the live records.
    void RefreshGain();
    void RefreshAfterOscilloscope();

    QWidget* advancedPanel_ = nullptr;
    ZefHeld held_;
    ZefCapabilities caps_;
    uint32_t lTriggerFilterMask_ = 0;
    int16_t clockBase_ = 0;
    bool online_ = false;
    bool direct_ = false;
    bool bAccepted_ = false;
    bool advanced_ = false;
    float fMaxShapingTime_ = 0;
    float fMaxFlatTopTime_ = 5;
};

} // namespace amplifier
