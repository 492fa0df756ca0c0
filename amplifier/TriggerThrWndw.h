#pragma once
// The trigger-threshold dialog: how the ZEF sets its trigger threshold, from a coefficient or fixed, for the
// shaping input and the direct input, and the direct input's fixed baseline. It talks to no analyser: it
// edits the amplifier dialog's five trigger parameters, which that dialog sends.
#include "amplifier/ZefTransfer.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>

class QGroupBox;
class QRadioButton;
class QCheckBox;

namespace setup_dialogs {
class NumericBox;
}

namespace amplifier {

class TriggerThrWndw : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1161;

    // params: the amplifier dialog's edited trigger parameters; direct: the analyser's ADC input is direct.
    TriggerThrWndw(QWidget* parent, TriggerParams& params, int16_t firmware, bool direct);

    QGroupBox* FrameShaping;
    std::array<QRadioButton*, 2> OptionShaping{};
    setup_dialogs::NumericBox* TextLevelShaping;
    setup_dialogs::NumericBox* TextThresholdShaping;
    QGroupBox* FrameDirect;
    std::array<QRadioButton*, 2> OptionDirect{};
    setup_dialogs::NumericBox* TextLevelDirect;
    setup_dialogs::NumericBox* TextThresholdDirect;
    QCheckBox* CheckDirectBaseline;
    setup_dialogs::NumericBox* TextBaselineDirect;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void Form_Load();
    void ShapingCheck(bool valid);
    void DirectCheck();
    void OptionShaping_Click();
    void OptionDirect_Click();
    void CheckDirectBaseline_Click();
    void CommandOk_Click();
    [[nodiscard]] bool Newer() const;

    TriggerParams& params_;
    int16_t firmware_;
    bool direct_;
    bool bLevelDirectValid = true;
    bool bThresholdDirectValid = true;
    bool bBaselineDirectValid = true;
    bool shapingOptionAtLoad_ = false;
    QString shapingThresholdAtLoad_;
};

} // namespace amplifier
