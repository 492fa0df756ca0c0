#pragma once
// The DAC offset window: a histogram of the ZEF's raw ADC values in 256 bins, the input offset DAC stepped by
// hand or searched automatically until the baseline stands at a tenth of the ADC range (positive input) or
// at nine tenths (negative). Every change goes to the analyser at once; OK keeps it, every other close puts
// back the offset found at load and the USB latency timer.
#include "amplifier/ZefRules.h"
#include "core/OfflineHandler.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace amplifier {

class HistogramWindow : public QDialog, public core::OfflineHandler {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1162;

    explicit HistogramWindow(QWidget* parent = nullptr);

    // The load, then the modal show; a window that went offline while loading is not shown.
    int ShowModal();

    void MarkXScale();
    void InscribeXScale();
    void MarkYScale(int16_t erase);
    void InscribeYScale();
    void MakeGrey();
    void MakeColor();
    void QORNOffline() override;

    void StepKeyPressed(int16_t step); // F2 -8, F3 -1, F4 +1, F5 +8
    void ExpandKeyPressed();
    void UnexpandKeyPressed();
    void AutoKeyPressed();
    void OkKeyPressed();
    void EscKeyPressed();
    void SetFunctionKeyBar();
    // One step of the automatic search.
    void TimerComm_Timer();

    [[nodiscard]] bool Searching() const;
    [[nodiscard]] bool Positive() const;

    QWidget* Display = nullptr;
    QWidget* Diagram = nullptr;
    QFrame* DiagramFrame = nullptr;
    std::array<QLabel*, 2> LabelXScale{};
    std::array<QLabel*, 2> LabelYScale{};
    std::array<QLabel*, 2> LabelOffset{};
    std::array<QLabel*, 10> LabelFunctionButtons{};
    std::array<QPushButton*, 10> CommandFunctionButton{};
    QTimer* TimerComm = nullptr;
    QTimer* TimerUnload = nullptr;

    std::array<int32_t, kHistogramBins> lHistogram{};
    std::array<int16_t, kHistogramBins> nGraph{};
    int32_t lScaleBottom = 0;
    int32_t lScaleTop = 0;
    int16_t nHistogramFirst = 0;
    int16_t nHistogramBinWidth = kFullViewWidth;
    bool bAccepted = false;
    int16_t nOldOffsetDac = 0;
    int16_t nAutoStepsLeft = 0;
    int32_t lOldLatencyTimer = 0;
    // Counted steps, uncounted edge steps and fine corrections of the last search (for the user's tests).
    int nSearchTicks = 0;

    void done(int result) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] bool Form_Load();
    void Form_Unload();
    [[nodiscard]] bool Read(int16_t first, int16_t width);
    void ShowHistogram(bool withXScale);
    void ShowOffset();
    // Expand and Unexpand: the new view read and shown; nothing when the key does not change it.
    void ShowView(HistogramView view);
    [[nodiscard]] bool Apply(int16_t offset);
    void EndSearch();
    void RunButton(int index);

    bool offline_ = false;
    bool unloaded_ = false;
    bool grey_ = false;
};

} // namespace amplifier
