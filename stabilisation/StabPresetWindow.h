#pragma once
// The small area-and-time dialog of the stabilisation: edits the two captions of the stabilisation dialog.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

class QLabel;

namespace setup_dialogs {
class NumericBox;
}

namespace stabilisation {

class StabPresetWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1171;

    StabPresetWindow(QLabel& area, QLabel& time, QWidget* parent = nullptr);

    setup_dialogs::NumericBox* TextAreaPreset;
    setup_dialogs::NumericBox* TextTimePreset;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void CommandOk_Click();

    QLabel& area_;
    QLabel& time_;
    setup_dialogs::OkGate gate_;
};

} // namespace stabilisation
