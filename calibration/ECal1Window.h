#pragma once
// The channel/energy pairs dialog: two or three calibration points, each energy typed or picked from the
// reference lines. OK stays enabled only while the points give a meaningful calibration.
#include "calibration/ECalRules.h"
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;

namespace setup_dialogs {
class NumericBox;
}

namespace calibration {

class ECal1Window : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1710;

    ECal1Window(ECalWorkingCopy& copy, int adcChannels, QWidget* parent);

    std::array<setup_dialogs::NumericBox*, 3> TextChannel{};
    std::array<QComboBox*, 3> ComboEnergy{};
    QCheckBox* Check3rdPoint;
    QLabel* Label3rdChannel;
    QLabel* Label3rdEnergy;
    QLabel* Label3rdKeV;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    // The flags of the boxes are indexed channel 1, channel 2, energy 1, energy 2, channel 3, energy 3.
    static int ChannelField(int point) { return point < 2 ? point : 4; }
    static int EnergyField(int point) { return point < 2 ? point + 2 : 5; }

    void SelectReferenceLine(int point, float energy);
    void TextChannel_Change(int point);
    void ComboEnergy_Change(int point);
    void ComboEnergy_Click(int point);
    void Check3rdPoint_Click();
    void Check(int field, bool out, QWidget* box);
    // OK while no box of a point in use is out of range and the points calibrate.
    void UpdateOk();
    [[nodiscard]] bool CalibrateFromFields();
    void CommandOk_Click();

    ECalWorkingCopy& copy_;
    int adcChannels_;
    std::array<float, 3> fPointChannel{};
    std::array<float, 3> fPointEnergy{};
    std::array<float, 3> fCoefficients{};
    int nPointCount = 2;
    std::array<bool, 6> bFieldOutOfRange{};
    setup_dialogs::OkGate gate_;
};

} // namespace calibration
