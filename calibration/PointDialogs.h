#pragma once
// The two small questions of the graphical calibration: the energy of a point (ECal4Window) and whether its
// channel is the cursor or the centroid of the ROI under it (ECal5Window). Neither can be cancelled; the
// caller sets the caption.
#include "setup_dialogs/SetupDialog.h"

#include <array>

class QComboBox;
class QRadioButton;

namespace calibration {

class ECal4Window : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1731;

    // The energy's reference line selected, or row 0 with the energy as text.
    ECal4Window(float energy, QWidget* parent);

    QComboBox* ComboEnergy;
    QPushButton* CommandOk;
    QPushButton* CommandHelp;
    float fManKev = 0;

protected:
    [[nodiscard]] bool RefusesClose() const override { return true; }

private:
    void ComboEnergy_Change();
    void CommandOk_Click();
};

class ECal5Window : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1732;

    explicit ECal5Window(QWidget* parent);

    std::array<QRadioButton*, 2> OptionPeakPosition{};
    QPushButton* CommandOk;
    QPushButton* CommandHelp;
    bool bCentroid = false;

protected:
    [[nodiscard]] bool RefusesClose() const override { return true; }

private:
    void CommandOk_Click();
};

} // namespace calibration
