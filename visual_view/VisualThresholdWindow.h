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
    void F4F5Released();
    void UpdateThresholdLabel();
    void UpdateDeadTimeLabel();
    void TimerButtons_Timer();

    QLabel* LabelThreshold = nullptr;
    std::array<QLabel*, 2> LabelDeadTime{};
    QTimer* TimerButtons = nullptr;

    int16_t nNewThreshold = 0;
    int16_t nOldThreshold = 0;
    bool bStepButtonHeld = false;
    int16_t nStepButtonIndex = 0;

protected:
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override;
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    void OwnFunctionKey(int index) override;
    void PlusMinusKey(bool plus) override;
    void StepKeyReleased() override;
    void SaveOwnSettings() override;
    [[nodiscard]] bool SendOwnSettingBack() override;
    [[nodiscard]] bool PollWork() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(bool up);
    [[nodiscard]] bool SendThreshold(int16_t threshold);
    [[nodiscard]] bool RestartAcquire();
};

} // namespace visual_view
