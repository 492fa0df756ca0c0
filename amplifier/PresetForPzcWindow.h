#pragma once
// The area preset of the automatic pole-zero search by peak shape: the counts in the ROI at which each test
// measurement stops. It talks to no analyser; OK writes the search window's variable.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <cstdint>

class QLabel;

namespace setup_dialogs {
class NumericBox;
}

namespace amplifier {

class PresetForPzcWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1163;

    PresetForPzcWindow(QWidget* parent, uint32_t& lPzcPresetArea);

    std::array<QLabel*, 3> Label{};
    setup_dialogs::NumericBox* TextPresetValue;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;

private:
    void CommandOk_Click();

    uint32_t& lPzcPresetArea_;
    setup_dialogs::OkGate gate_;
};

} // namespace amplifier
