#pragma once
// The visual amplifier window: the analyser's coarse and fine gain set while watching the live spectrum, with
// the centroid of the ROI under the cursor, and the automatic fine gain that drives that centroid to a
// target. F2/F3 (and Shift+Space/Space) step the coarse gain in a ring, F4/F5 (and minus/plus) the fine gain
// with a step that grows towards round values; a held F4 or F5 button repeats without sending, and the gain
// reached is sent on release. On a KIB whose ADC input is not the amplifier the gain is left alone and F4
// restarts the acquisition.
#include "visual_view/AutoGain.h"
#include "visual_view/SetupSpectrumView.h"

#include <QColor>

namespace visual_view {

class VisualAmplifierWindow : public SetupSpectrumView {
    Q_OBJECT
public:
    explicit VisualAmplifierWindow(QWidget* parent = nullptr);

    void CoarseGainDown();
    void CoarseGainUp();
    void FineGainDown();
    void FineGainUp();
    // Ends a stepping press: sends the gain reached and restarts the acquisition.
    void F4F5Released() override;
    void UpdateGainLabels();
    // The centroid of the ROI under the cursor; false after a failed query, when QORNOffline has run.
    [[nodiscard]] bool UpdateCentroid();
    void UpdateCursorInfo() override;
    // F10: starts the automatic fine gain through the target dialog, or stops it.
    void ToggleAutoGain();
    // One reading of the automatic fine gain, run by the poll; false after a failed device call.
    [[nodiscard]] bool AutoGainStep();

    // The analyser's ADC input is not its amplifier (KIB only): the gain is not adjusted here.
    [[nodiscard]] static bool ExternalAmplifier();

    std::array<QLabel*, 2> LabelCentroid{};
    QLabel* LabelCoarseGain = nullptr;
    QLabel* LabelFineGain = nullptr;

    int16_t nNewCoarseGain = 0;
    int32_t lNewFineGain = 0;
    int32_t lMaxFineGain = 0;
    int16_t nFineGainStep = 1;
    int16_t nOldCoarseGain = 0;
    uint16_t nOldFineGain = 0;
    int16_t nOldOffsetDac = 0;
    float fCentroid = 0;
    int16_t nLastRoiBegin = 0;
    int16_t nLastRoiEnd = 0;
    QColor lGainLabelColor = Qt::cyan;
    bool bAutoGainRunning = false;
    AutoGainController autoGain;

protected:
    QString Caption() const override;
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override;
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    bool ViewKeysInBar() const override { return !bAutoGainRunning; }
    bool AcceptsKey(int16_t keyCode, int16_t shift) const override;
    void OwnFunctionKey(int index) override;
    void PlusMinusKey(bool plus) override;
    void SpaceKey(bool shift) override;
    void StepKeyReleased() override;
    void AnyKeyReleased() override;
    bool DiagramTakesFocus() const override { return !bAutoGainRunning; }
    void SaveOwnSettings() override;
    [[nodiscard]] bool SendOwnSettingBack() override;
    bool RefusesClose() override;
    [[nodiscard]] bool PollWork() override;
    // Holding F4 or F5 repeats, except with an external amplifier, where F4 only restarts.
    bool StepButtonsRepeat() const override { return !ExternalAmplifier(); }
    void StepButton(bool up) override { FineStep(up); }
    void StepButtonReleased() override;
    [[nodiscard]] bool SendSetting() override;

private:
    void CoarseStep(bool up);
    void FineStep(bool up);
    // Shows the centroid of the ROI in `slot` of the view's table and offers F10 by it; false after a failed
    // query.
    [[nodiscard]] bool ShowCentroidOf(int slot);
    void OfferAutoGain(bool offered);
    // The end of a run, by Stop or by the controller: the keys and the diagram come back, nothing is sent.
    void EndAutoGain();
    void RedrawAfterRestart();
};

} // namespace visual_view
