#pragma once
// The visual threshold window: the analyser's ADC threshold set while watching the live spectrum and the
// dead time. F4 and F5 (and the minus and plus keys) step it; a held F4 or F5 button repeats without
// sending, and the threshold reached is sent on release.
#include "visual_view/SetupSpectrumView.h"

namespace visual_view {

class VisualThresholdWindow : public SetupSpectrumView {
    Q_OBJECT
public:
    explicit VisualThresholdWindow(QWidget* parent = nullptr);

    void ThresholdDown();
    void ThresholdUp();
    // Ends a stepping press: sends the threshold reached and restarts the acquisition.
    void F4F5Released() override;
    void UpdateThresholdLabel();
    void UpdateDeadTimeLabel();

    QLabel* LabelThreshold = nullptr;
    std::array<QLabel*, 2> LabelDeadTime{};

    int16_t nNewThreshold = 0;
    int16_t nOldThreshold = 0;

protected:
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override;
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    void OwnFunctionKey(int index) override;
    void PlusMinusKey(bool plus) override;
    void SaveOwnSettings() override;
    [[nodiscard]] bool SendOwnSettingBack() override;
    [[nodiscard]] bool PollWork() override;
    void StepButton(bool up) override { Step(up); }
    void StepButtonReleased() override { F4F5Released(); }
    [[nodiscard]] bool SendSetting() override { return SendThreshold(nNewThreshold); }

private:
    void Step(bool up);
    [[nodiscard]] bool SendThreshold(int16_t threshold);
};

} // namespace visual_view
