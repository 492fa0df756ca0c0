#pragma once
// The gating dialog of a ZEF: gating mode, the gate level that rejects, the shift of the gate signal and
// whether the rejected spectra are taken account of. Online OK sends a changed gating and clears the spectra;
// online and offline it writes the live record.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;

namespace setup_dialogs {

class NumericBox;

class GatingWindow : public SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1555;

    explicit GatingWindow(QWidget* parent = nullptr);

    QComboBox* ComboMode;
    QComboBox* ComboPolarity;
    QLabel* LabelShift;
    NumericBox* TextShift;
    QCheckBox* CheckTakeAccount;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void Form_Load();
    void ComboMode_Click();
    void CommandOk_Click();
    // The mode code of the selected list position; -1 for none.
    [[nodiscard]] int ModeCode() const;
    [[nodiscard]] int PositionOfMode(int code) const;
    // The live shift in tenths of a microsecond, as this dialog reads the stored byte.
    [[nodiscard]] int LiveShiftTenths() const;
    [[nodiscard]] bool ReadSpectra();

    OkGate gate_;
    bool discardOffered_ = true;
    bool unsignedShift_ = false; // older firmware online: 0.0 to 25.5
};

} // namespace setup_dialogs
