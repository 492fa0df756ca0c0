#pragma once
// The visual LLD/ULD window: the lower and upper level discriminators taken from the cursor with F2 and F3
// and shown as a band, and with F4 a measurement without preset whose spectrum is kept in memory. The limits
// reach the analyser (offline: the live state record) only when the window is accepted.
#include "visual_view/SetupSpectrumView.h"

#include <functional>

namespace visual_view {

class DiscriminatorWindow : public SetupSpectrumView {
    Q_OBJECT
public:
    explicit DiscriminatorWindow(QWidget* parent = nullptr);

    void SetLldAtCursor();
    void SetUldAtCursor();
    void StartStopDiscriminatorMeasurement();
    // False after a failed device call; the window is then closing.
    [[nodiscard]] bool TransferDiscriminatorSpectrum();
    void UpdateLldUldLabels();
    void UpdateCursorInfo() override;

    std::array<QLabel*, 2> LabelLld{};
    std::array<QLabel*, 2> LabelUld{};
    QLabel* LabelRoi = nullptr;

    int16_t nNewLld = 0;
    int16_t nNewUld = 0;
    int16_t nMaxUld = 0;

    // The high-voltage dialog, opened modally when the inspector turns the voltage on before a measurement;
    // filled by the window's opener.
    std::function<void(QWidget& owner)> showHighVoltageWindow;

protected:
    QString KeyLabel(int index) const override;
    void LayoutReadouts(double fontFactor) override;
    void UpdateOwnLabels() override;
    void MakeReadoutsGrey() override;
    int32_t BaseKeyBits() const override;
    void OwnFunctionKey(int index) override;
    void AfterCursorMove() override;
    void AfterAxisChange() override;
    void SaveOwnSettings() override;
    std::pair<int16_t, int16_t> ClosingDiscriminators() const override;
    std::optional<std::pair<int16_t, int16_t>> BandChannels() const override;

private:
    void Start();
    void Stop();
    // The high-voltage question before a start; false when nothing may start.
    [[nodiscard]] bool Done(int16_t status);
};

} // namespace visual_view
