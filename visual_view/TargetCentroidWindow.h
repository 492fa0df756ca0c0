#pragma once
// The target of the automatic fine gain: the centroid the peak is to be brought to, confirmed or typed by
// the inspector within the bounds of the ROI, in channels or keV as the view's x axis shows them.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

class QLabel;
class QPushButton;

namespace setup_dialogs {
class NumericBox;
}

namespace visual_view {

class TargetCentroidWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    // The offered target and its bounds in the unit of the axis (keV while energyAxis is set).
    TargetCentroidWindow(QWidget* parent, float target, float lowerBound, float upperBound, bool energyAxis,
                         int helpContext);

    // The target as typed; valid after the dialog was accepted.
    [[nodiscard]] float Target() const { return fTargetCentroid; }

    QLabel* Label = nullptr;
    setup_dialogs::NumericBox* TextTargetCentroid = nullptr;
    QLabel* LabelUnit = nullptr;
    QPushButton* CommandOk = nullptr;
    QPushButton* CommandCancel = nullptr;

    float fTargetCentroid = 0;
    float fLowerBound = 0;
    float fUpperBound = 0;

private:
    void TextTargetCentroid_Change();
    void CommandOk_Click();

    setup_dialogs::OkGate gate_;
};

} // namespace visual_view
