#pragma once
// The MCA dialog: ADC channels, LLD and ULD, threshold and ADC input of the amplitude spectrum. OK sends them
// online or writes the live records offline; every other close puts back the load-time settings and the
// saved ROI table. The device-style windows it opens read and write its public variables.
#include "core/SpectrumRecord.h"
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;

namespace setup_dialogs {

class NumericBox;

class McaWindow : public SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1152;

    explicit McaWindow(QWidget* parent = nullptr);

    // Public variables of the device-style windows (see the class comment).
    bool bClear = false; // clear the spectra whenever the dialog closes
    int16_t nUsedMcaChannels = 0;
    int16_t nUsedMcaInputAdc = 0;
    int16_t nUsedThreshold = 0; // whole per cent (KIB) or tenths (ZEF)
    int16_t nUsedLLD = 0;
    int16_t nUsedULD = 0;
    int32_t lTempEnergyChannelFlags = 0;
    bool bTemp2EcalState = false;

    // The list position of an ADC input code on the model; -1 for none.
    [[nodiscard]] static int InputPositionOf(int16_t code, bool zef);

    QLabel* LabelChannels;
    QComboBox* ComboChannels;
    QLabel* LabelThreshold;
    NumericBox* TextThreshold;
    QPushButton* CommandThr;
    QLabel* LabelLLD;
    NumericBox* TextLLD;
    QLabel* LabelULD;
    NumericBox* TextULD;
    std::array<QLabel*, 2> LabelNoteError{};
    QPushButton* CommandLldUld;
    QLabel* LabelAdcInput;
    QComboBox* ComboAdcInput;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

protected:
    void Form_Unload() override;

private:
    void Form_Load();
    void ComboChannels_Click();
    void TextThreshold_Change();
    void TextLLD_Change();
    void TextULD_Change();
    void CommandOk_Click();
    void CommandThr_Click();
    void CommandLldUld_Click();
    void ShowEntryErrors();
    void SetRangeLabels();
    // The threshold entry in the model's unit (tenths on the ZEF).
    [[nodiscard]] int16_t ThresholdEntry() const;
    [[nodiscard]] bool SendEntries();
    // The view fitted to the dialog's channel count, the axis handed over, the window of a visual button
    // shown, and the axis, the ROIs and what the window reports taken back; false when fitting the view
    // failed.
    [[nodiscard]] bool ShowVisualWindow(bool threshold);

    OkGate gate_;
    bool zef_ = true;
    int16_t nTempMcaChannels_ = 0;
    int32_t lTempMaxULD_ = 0;
    int32_t lTempLLD_ = 0;
    int32_t lTempULD_ = 0;
    int16_t nOldMcaChannels_ = 0;
    int16_t nOldMcaInputAdc_ = 0;
    int16_t nOldInputPolarity_ = 0;
    int16_t nOldLLD_ = 0;
    int16_t nOldULD_ = 0;
    int16_t nOldThreshold_ = 0;
    int16_t nSavedRoiCount_ = 0;
    std::array<core::RoiLimits, core::kMaxRois> tSavedRoiTable_{};
    int nLastChannelsIndex_ = -1;
    bool bOkPressed_ = false;
};

} // namespace setup_dialogs
