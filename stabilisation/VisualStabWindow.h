#pragma once
// The visual stabilisation window: the live amplitude spectrum (accepted, or on a ZEF the rejected one) with
// the LLD..ULD band, on which the inspector marks the one stabilisation ROI and picks the target channel or
// the automatic modes. It reads and writes the captions of the stabilisation dialog.
#include "visual_view/SetupSpectrumView.h"

#include <array>
#include <functional>

class QLabel;

namespace stabilisation {

class StabWindow;

class VisualStabWindow : public visual_view::SetupSpectrumView {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1172;

    explicit VisualStabWindow(StabWindow& owner);

    // ---- The window's state.
    int16_t nRoiBegin = 0;
    int16_t nRoiEnd = 0;
    int16_t nRoiState = 0;
    int16_t nRoiMarkLowerLimit = 0;
    int16_t nRoiMarkUpperLimit = 0;
    bool bAutoTarget = false;
    bool bAutoRoi = false;
    bool bRejected = false;

    std::array<QLabel*, 2> LabelCounts{};
    QLabel* LabelRoi = nullptr;
    QLabel* LabelCentroid = nullptr;
    QLabel* LabelArea = nullptr;
    std::array<QLabel*, 2> LabelRt{};
    QLabel* LabelTargetChannel = nullptr;

    // The high-voltage dialog, opened when the inspector wants the voltage on before measuring.
    std::function<void(QWidget& owner)> showHighVoltageWindow;

    // Whether the preset and the discriminators were saved on entering.
    [[nodiscard]] bool Entered() const { return entered_; }

    void StartStopStabMeasurement();
    void RoiModeKeyPressed();
    void TargetChannelKeyPressed();
    void GatedKeyPressed();
    [[nodiscard]] bool ReadAcceptedSpectrum();
    [[nodiscard]] bool ReadRejectedSpectrum();
    void UpdateElapsedTime();
    void UpdateCursorInfo() override;
    void QORNOffline() override;
    bool Form_Load() override;
    void Form_Unload() override;

protected:
    QString Caption() const override;
    int HelpContext() const override { return kHelpContext; }
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override { UpdateElapsedTime(); }
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    bool ViewKeysInBar() const override { return false; }
    void OwnFunctionKey(int index) override;
    bool ConfirmAccept() override;
    bool PollWork() override;
    visual_view::ViewScene Scene() const override;
    void ConvertFromMemory() override;
    int16_t LiveSelector() const override;
    void ShiftKeyDown() override;
    void StoreMarkedRoi() override;
    void DeleteKeyDown() override;
    bool RefuseMarking() override;
    visual_view::CellMarks MarksOfCursorCell() const override;

private:
    [[nodiscard]] bool ShowsRejected() const;
    [[nodiscard]] int ShownRow() const;
    [[nodiscard]] bool Sent(int16_t status);
    [[nodiscard]] bool ReadWhole(int16_t selector, int row);
    void ReadLabels();
    void Warn(const QString& text, int helpContext);
    [[nodiscard]] std::pair<int, int> RoiPoints() const;

    StabWindow& owner_;
    bool entered_ = false;
};

} // namespace stabilisation
