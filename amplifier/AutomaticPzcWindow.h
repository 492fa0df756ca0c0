#pragma once
// The automatic pole-zero search by peak shape, on the setup spectrum view: after a reference spectrum the
// inspector puts the cursor into a ROI around a peak and starts the search with F4; test measurements, each
// ended by the analyser at an area preset on that ROI, measure the peak's FWHM at three values per pass with
// halving steps, and the narrowest value is left in the analyser.
#include "amplifier/PzcRules.h"
#include "platform/devlink/Devlink.h"
#include "visual_view/SetupSpectrumView.h"

#include <array>
#include <cstdint>

namespace amplifier {

class AutomaticPzcWindow : public visual_view::SetupSpectrumView {
    Q_OBJECT
public:
    static constexpr uint32_t kDefaultPresetArea = 50000;

    // startValue: the pole-zero dialog's slider value, the value at opening.
    explicit AutomaticPzcWindow(int16_t startValue, QWidget* parent = nullptr);

    void F3Pressed();
    void StartStopAutomaticPzc();
    [[nodiscard]] bool TransferPzcSpectrum();
    void UpdateCursorInfo() override;
    void ShowPzcValue();
    void TimerBlink_Timer();

    std::array<QLabel*, 2> LabelPzc{};
    QLabel* LabelROI = nullptr;
    QLabel* LabelRequest = nullptr;
    QTimer* TimerBlink = nullptr;

    uint32_t lPzcPresetArea = kDefaultPresetArea;
    int16_t nOldPzcValue = 0;
    int16_t nOldPresetRoiBegin = 0;
    int16_t nOldPresetRoiEnd = 0;
    int16_t nCurrentPzcValue = 0;
    bool bReferencePhase = true;
    int16_t nCursorRoi = -1;
    PzcSearch search;
    std::array<int16_t, 2> nRoiMargin{};
    devlink::McaPzcResult tPzcResult{};

protected:
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override;
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    void OwnFunctionKey(int index) override;
    bool MayDeleteRoi(int slot) const override;
    void SaveOwnSettings() override;
    [[nodiscard]] bool SendOwnSettingBack() override;
    [[nodiscard]] bool AfterOwnSettingBack() override;
    bool RefusesClose() override;
    [[nodiscard]] bool BeforeRead() override;
    [[nodiscard]] bool PollWork() override;

private:
    void StartSearch();
    // A new reference spectrum: after a stop by F4 (byStop) or when no value was found.
    void NewReference(bool byStop);
    // The step after an ended test measurement.
    void EvaluateTest();
    [[nodiscard]] bool StartMeasurement(int16_t value);
    void ClearGraph();
    void SetStartStopLabel(bool stop);
    [[nodiscard]] bool Done(int16_t status);

    int16_t startValue_;
};

} // namespace amplifier
