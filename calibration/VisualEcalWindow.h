#pragma once
// The graphical energy calibration: the amplitude spectrum in memory on the setup view, a panel over the
// diagram with the points and the resulting formula, and the sequence that leads the inspector from peak to
// peak. Accepted points go into the calibration dialog's working copy; nothing here addresses the analyser.
#include "calibration/GraphicalSequence.h"
#include "visual_view/SetupSpectrumView.h"

#include <array>

class QColor;
class QFrame;
class QLabel;
class QTimer;

namespace calibration {

class VisualEcalWindow : public visual_view::SetupSpectrumView {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1730;

    // Works on `copy`, which it changes only when the points are accepted.
    explicit VisualEcalWindow(ECalWorkingCopy& copy, QWidget* parent = nullptr);

    // ---- The sequence's keys: F4, F5, F11 (F12 and Esc are the frame's close without accepting).
    void RedoKeyPressed();
    void ThirdPointKeyPressed();
    void OkKeyPressed() override;
    // The panel: the points, the result line and the function keys of the step.
    void ShowCalibrationInfo();
    void TimerSequence_Timer();
    // The cursor channel, the ROI under it with its centroid, and the panel's side.
    void UpdateCursorInfo() override;

    std::array<QLabel*, 2> LabelCentroid{};
    QLabel* LabelRoi = nullptr;
    QFrame* ECalInfo = nullptr;
    QFrame* RectECalData = nullptr;
    QFrame* LineSeparator = nullptr;
    // LabelChannel1 .. LabelChannel3 and LabelEnergy1 .. LabelEnergy3: (0) the caption, (1) the value.
    std::array<std::array<QLabel*, 2>, 3> LabelChannel{};
    std::array<std::array<QLabel*, 2>, 3> LabelEnergy{};
    QLabel* LabelResult = nullptr;
    QTimer* TimerSequence = nullptr;

    float fRoiCentroid = 0;
    bool bInfoPanelRight = false;

    [[nodiscard]] int CalibrationState() const { return sequence_.State(); }
    [[nodiscard]] const GraphicalSequence& Sequence() const { return sequence_; }

protected:
    QString Caption() const override;
    int HelpContext() const override { return kHelpContext; }
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override { ShowCalibrationInfo(); }
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    int32_t F9Bits() const override { return 0; }
    void OwnFunctionKey(int index) override;
    void AfterOrganize() override;
    [[nodiscard]] bool EnergyAxisShown() const override { return false; }

private:
    [[nodiscard]] float AskEnergy(int point, float current);
    [[nodiscard]] bool AskCentroid(int point);
    void ShowPrompt(const QString& text);
    void PlaceInfoPanel();
    // The readouts' and the panel's colours: the colour look's or the grey look's.
    void ColorReadouts(const QColor& centroid, const QColor& roi, const QColor& panelBack,
                       const QColor& panelText);

    ECalWorkingCopy& copy_;
    // Computing the calibration for the key bar writes its coefficients, as the panel shows them.
    mutable GraphicalSequence sequence_;
    bool sequenceStarted_ = false;
};

} // namespace calibration
