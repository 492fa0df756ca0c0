#pragma once
// The MCS dialog: MCS channels, time per channel and MCS input. The time is typed in the unit the time
// factor lDwellTimeFactor gives (100 us, 10 ms or 1 s); OK sends the setup online or writes the live records
// offline, keeps the neutron detector in step and guards the analyser's own repeat modes.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;

namespace setup_dialogs {

class NumericBox;

class McsWindow : public SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1550;

    explicit McsWindow(QWidget* parent = nullptr);

    QComboBox* ComboChannels;
    QLabel* LabelInterval;
    NumericBox* TextTimePerChannel;
    QLineEdit* TextConstant;
    QLabel* LabelMeasurementTime;
    QComboBox* ComboInputType;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void Form_Load();
    void ComboChannels_Click();
    void TextTimePerChannel_Change();
    void CheckTime(int64_t limit);
    void CommandOk_Click();
    [[nodiscard]] int16_t Channels() const;

    OkGate gate_;
    bool zef_ = true;
    int64_t factor_ = 1; // the time factor in force here
};

} // namespace setup_dialogs
