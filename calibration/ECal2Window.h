#pragma once
// The manual coefficients dialog: the slope and the offset of a straight-line calibration, typed in.
#include "calibration/ECalRules.h"
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

namespace setup_dialogs {
class NumericBox;
}

namespace calibration {

class ECal2Window : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1720;

    ECal2Window(ECalWorkingCopy& copy, QWidget* parent);

    setup_dialogs::NumericBox* TextSlope;
    setup_dialogs::NumericBox* TextOffset;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void CommandOk_Click();

    ECalWorkingCopy& copy_;
    setup_dialogs::OkGate gate_;
};

} // namespace calibration
