#pragma once
// The main window's central area: the spectrum display (SpectrumDisplay) with its diagram frame, the diagram,
// the scale labels and the measurement and cursor labels, and below it the function-key bar. It keeps graph,
// scales and captions in line with the display state, draws the diagram (into a back buffer; painting only
// copies it), answers the view keys and lays itself out for the window's size.
#include "display/BufferedCanvas.h"
#include "display/DisplayProcedures.h"
#include "display/LayoutGeometry.h"
#include "display/MainWindowHooks.h"
#include "display/RoiTableWindow.h"
#include "display/ScaleGeometry.h"
#include "display/ViewArithmetic.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QCursor;
class QLabel;
class QPushButton;
class QTimer;

namespace display {

class FrameShape;

class MainDisplay : public QWidget {
    Q_OBJECT
public:
    explicit MainDisplay(QWidget* parent = nullptr);
    ~MainDisplay() override;

    MainWindowHooks& Hooks() { return hooks_; }

    // Brings graph, scales, caption and function-key captions in line with the state.
    void OrganizeSpectrumDisplay();
    // The window caption and the F2/F4 captions as the state asks for them.
    void UpdateCaption();
    void ConvertGraph(GraphSource source);
    // The incremental drawing of the poll: the new graph over the old one.
    void DrawNewSpectrumPoints();
    // Full repaints: the diagram, and the spectrum display's ticks.
    void RefreshDiagram();
    void RefreshSpectrumDisplay();

    // Ticks (erase 1 clears the tick strip first) and labels of the scales.
    void MarkXScale(int16_t erase);
    void MarkYScale(int16_t erase);
    void InscribeXScale();
    void InscribeYScale();

    // The two looks.
    void MakeColor();
    void MakeGrey();

    // View keys.
    void PresentationKeyPressed();
    void VerticalScaleKeyPressed();
    void ExpandKeyPressed();
    void UnexpandKeyPressed();
    void ChannelEnergyKeyPressed();
    void SwapKeyPressed();
    void RejectedKeyPressed();

    // Layout: once at load, then after toolbar changes; and the one-shot special action (0 layout, 1
    // toolbar).
    void InitWindowLayout();
    void ArrangeControls();
    void ArmSpecialAction(int16_t action);
    // The tick of the special-actions timer: runs the armed action once and disarms the timer.
    void TimerForSpecialActions_Timer();

    // The ROI table window: shows it, or when shown activates it with the warning sound; OrganizeRoiTable
    // when it is shown.
    void ShowRoiTableWindow();
    void OrganizeRoiTableIfShown(int16_t option);
    RoiTableWindow* RoiTable() const { return roiTable_; }

    // Graphs and ROI columns as the last drawing left them, for the cursor and ROI editing.
    const GraphBuffers& Graphs() const { return graphs_; }
    const GraphArray& PreviousGraph() const { return nPreviousGraph_; }
    int16_t RoiBeginColumn(int slot, int view) const;
    int16_t RoiEndColumn(int slot, int view) const;

    // The incremental cursor drawing on the diagram's back buffer: the pixel columns a cursor at `column`
    // covers get their picture back without the cursor, or get the cursor drawn over them. Either way the
    // columns then hold what the full repaint draws there.
    void RestoreCursorColumns(int16_t column);
    void DrawCursorColumns(int16_t column);
    std::pair<int, int> CursorPixels(int16_t column) const;
    // The diagram's own pointer (offering to grab the cursor) while the mouse stands on the cursor.
    void UpdateDiagramPointer(int16_t column);
    void SetDiagramPointer(bool own);
    bool DiagramShowsOwnPointer() const;
    static const QCursor& CursorGrabPointer();
    // LabelVfs for a scale mode.
    void SetVfsCaption(int16_t mode);
    // Height of the ROI information box: its frame and the line between captions and values follow.
    void SetRoiInfoHeight(int height);
    // The colour of the ROI information box's integral and area rows; a change of look keeps the spectrum's
    // and the trace's own colours.
    void SetRoiFiguresColor(LabelColor color);

    BufferedCanvas* Diagram() const { return diagram_; }
    BufferedCanvas* SpectrumDisplay() const { return spectrumDisplay_; }
    QWidget* RoiInfo() const { return roiInfo_; }
    QLabel* LabelFunctionButtons(int i) const { return labelFunctionButtons_.at(static_cast<size_t>(i)); }
    QLabel* LabelFunctionButtonsControl(int i) const {
        return labelFunctionButtonsControl_.at(static_cast<size_t>(i));
    }
    QPushButton* CommandFunctionButton(int i) const {
        return commandFunctionButton_.at(static_cast<size_t>(i));
    }
    QLabel* LabelCursor(int i) const { return labelCursor_.at(static_cast<size_t>(i)); }
    QLabel* LabelCounts(int i) const { return labelCounts_.at(static_cast<size_t>(i)); }
    QLabel* LabelDt(int i) const { return labelDt_.at(static_cast<size_t>(i)); }
    QLabel* LabelRoi() const { return labelRoi_; }
    QLabel* LabelPresetIntegral() const { return labelPresetIntegral_; }
    QLabel* LabelWaiting() const { return labelWaiting_; }
    QLabel* LabelElapsed() const { return labelElapsed_; }
    QLabel* LabelCps() const { return labelCps_; }
    QLabel* LabelVfs() const { return labelVfs_; }
    QLabel* LabelYScale(int i) const { return labelYScale_.at(static_cast<size_t>(i)); }
    QLabel* LabelXScale(int i) const { return labelXScale_.at(static_cast<size_t>(i)); }

    int16_t nSpecialAction = 0;
    // The status bar that the layout leaves room for below the function-key bar.
    static constexpr int kStatusBarAllowance = 25;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BuildRoiInfoRows();
    void RedrawCursorColumns(int16_t column, bool cursorShown);
    void ApplyLayout(const DisplayLayout& layout);
    void LayOutFor(LayoutCaller caller);
    void ApplyControlColors();
    void ConvertForLayout();
    // F7 and F8: zoom, then read or convert and redraw.
    void ZoomKeyPressed(bool (*zoom)(ViewRange&));
    XAxisInput CurrentXAxis() const;
    void Call(const std::function<void()>& hook) const;
    bool AcquireSpectrum() const;
    double DiagramHeight() const;
    DiagramScene SceneFor(const GraphArray& graph) const;
    void DrawTick(QImage& image, int x1, int y1, int x2, int y2);

    MainWindowHooks hooks_;
    GraphBuffers graphs_;
    GraphArray nPreviousGraph_{};
    GraphArray nPreviousAdditionalGraph_{};
    std::array<std::array<RoiSpan, kMaxRoisPerView>, 2> roiColumns_{};
    DisplayLayout layout_;
    int drawWidth_ = 1; // the spectrum display's drawing width: 2 once the linear y scale was drawn

    BufferedCanvas* spectrumDisplay_ = nullptr;
    FrameShape* diagramFrame_ = nullptr;
    BufferedCanvas* diagram_ = nullptr;
    QWidget* roiInfo_ = nullptr;
    FrameShape* rectRoiData_ = nullptr;
    std::array<QWidget*, 8> lineSeparator_{};
    std::array<QLabel*, 5> roiFigureLabels_{};
    LabelColor roiFiguresColor_ = LabelColor::Look;
    QLabel* labelVfs_ = nullptr;
    std::array<QLabel*, 11> labelYScale_{};
    std::array<QLabel*, 2> labelXScale_{};
    std::array<QLabel*, 2> labelCursor_{};
    QLabel* labelRoi_ = nullptr;
    QLabel* labelPresetIntegral_ = nullptr;
    std::array<QLabel*, 2> labelCounts_{};
    QLabel* labelWaiting_ = nullptr;
    QLabel* labelElapsed_ = nullptr;
    QLabel* labelCps_ = nullptr;
    std::array<QLabel*, 2> labelDt_{};
    std::array<QLabel*, kFunctionKeys> labelFunctionButtons_{};
    std::array<QLabel*, kFunctionKeys> labelFunctionButtonsControl_{};
    std::array<QPushButton*, kFunctionKeys> commandFunctionButton_{};
    QTimer* timerForSpecialActions_ = nullptr;
    QPointer<RoiTableWindow> roiTable_;
};

} // namespace display
