#pragma once
// The TREND99 parameters dialog: counting-rate limits, period band, interval width and error probability.
// OK stores them in the spectrum in memory, writes them into the analyser's trend words when online and
// switches the analysis on; a failed write takes the program offline and leaves the switch as it was.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"
#include "trend/TrendRules.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace setup_dialogs {
class NumericBox;
}

namespace trend {

class TrendWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1300;

    TrendWindow(QWidget* parent, ParameterCaller caller);

    setup_dialogs::NumericBox* TextMinPulseRate;
    setup_dialogs::NumericBox* TextMaxPulseRate;
    setup_dialogs::NumericBox* TextMinPeriod;
    setup_dialogs::NumericBox* TextMaxPeriod;
    setup_dialogs::NumericBox* TextIntervalWidth;
    QLabel* LabelIntervalWidth;
    QGroupBox* Frame1;
    std::array<QRadioButton*, 3> OptionErrorProbability{};
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

    [[nodiscard]] int32_t MinIntervalWidth() const { return nMinIntervalWidth; }
    [[nodiscard]] int32_t MaxIntervalWidth() const { return nMaxIntervalWidth; }

private:
    void Form_Load(ParameterCaller caller);
    void TextRate_Change();
    void TextPeriod_Change();
    void CommandOk_Click();

    setup_dialogs::OkGate gate_;
    int32_t lTempMinCountingRate = 0;
    int32_t lTempMaxCountingRate = 0;
    int32_t nTempMinPeriod = 0;
    int32_t nTempMaxPeriod = 0;
    int32_t nMinIntervalWidth = 0;
    int32_t nMaxIntervalWidth = 0;
};

} // namespace trend
