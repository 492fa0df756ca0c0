#pragma once
// The energy calibration dialog: the method, its dialog, the resulting formula and the keV axis. The method
// dialogs edit the working copy (the public fTempECal... variables inherited below); only OK takes it into
// the spectrum record and, online, into the analyser's user-data words.
#include "calibration/ECalRules.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace calibration {

class ECalWindow : public setup_dialogs::SetupDialog, public ECalWorkingCopy {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1700;

    explicit ECalWindow(QWidget* parent);

    QLabel* LabelECal;
    std::array<QRadioButton*, 3> OptionMethod{};
    QPushButton* CommandECal;
    QCheckBox* CheckUseECal;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    [[nodiscard]] int Method() const;
    void OptionMethod_Click();
    void CommandECal_Click();
    void CommandOk_Click();
    [[nodiscard]] bool Calibrate();
    void UpdateFormulaLabel(bool ok);

    int adcChannels_ = 0;
};

} // namespace calibration
