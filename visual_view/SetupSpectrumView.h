#pragma once
// The device-style setup spectrum view: a modal window with a 512 x 200 spectrum diagram, its scales, a
// cursor with its readout, ROI marking and a bar of twelve function keys. While it is open the analyser
// records an amplitude spectrum and the view redraws it every two seconds. The windows that carry it
// (amplifier, threshold, LLD/ULD, automatic pole-zero, and the calibration and stabilisation windows) derive
// from it and fill in the hooks below; the frame (opening and closing, drawing, view keys, cursor, ROIs,
// mouse) is the same for all of them. The cursor and ROI marking (ViewCursorEditor) and the held step buttons
// (ViewStepButtons) work on it from files of their own; the poll and the opening and closing are in
// SetupSpectrumViewDevice.cpp.
#include "core/McaDialogReport.h"
#include "core/OfflineHandler.h"
#include "visual_view/ViewDrawing.h"
#include "visual_view/ViewMath.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QColor;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace display {
class BufferedCanvas;
}

namespace visual_view {

// The window that carries the view: the differences of the frame that the window tables give. The
// calibration window shows the spectrum in memory and never addresses the analyser.
enum class ViewKind { Amplifier, Threshold, Discriminator, AutomaticPzc, Calibration, Stabilisation };

// The virtual key codes the view's key handlers work with, beyond the main window's.
namespace vkey {
inline constexpr int16_t Space = 32;
inline constexpr int16_t KeypadPlus = 107;
inline constexpr int16_t KeypadMinus = 109;
inline constexpr int16_t Plus = 187;
inline constexpr int16_t Minus = 189;
} // namespace vkey

// The command line the windows read when they are laid out: the program's own, unless another was put in
// (a test lays the windows out as "-scale_up" would); none puts the program's own back.
[[nodiscard]] QStringList LayoutCommandLine();
void OverrideLayoutCommandLine(std::optional<QStringList> arguments);

// Readouts draw their text from the top, so that a name and its value placed at one height share a line
// whatever the heights of their labels.
inline constexpr Qt::Alignment kReadoutAlignment = Qt::AlignLeft | Qt::AlignTop;

// The area of the window that holds the diagram, the scale labels and readouts, and paints the tick marks.
class SpectrumDisplayArea;
class ViewCursorEditor;
class ViewStepButtons;

class SetupSpectrumView : public QDialog, public core::OfflineHandler {
    Q_OBJECT
public:
    explicit SetupSpectrumView(ViewKind kind, QWidget* parent = nullptr);
    ~SetupSpectrumView() override;

    // Opens the window as its opener does: the load, then the modal show, which returns when the window is
    // gone. A window that went offline while loading closes without being shown.
    int ShowModal();

    // ---- The view's operations.
    void InitWindowLayout();
    void OrganizeSpectrumDisplay();
    void SetFunctionKeyBar();
    // Reads the shown channel range and converts it into the graph; false after a failed device call, when
    // QORNOffline has run.
    [[nodiscard]] bool AcquireSpectrum();
    void DrawNewSpectrumPoints();
    void MakeGrey();
    void InscribeXScale();
    void InscribeYScale();
    void MarkXScale(int16_t erase);
    void MarkYScale(int16_t erase);
    void VerticalScaleKeyPressed();
    void ExpandKeyPressed();
    void UnexpandKeyPressed();
    void ChannelEnergyKeyPressed();
    // F11 and F12; a window with a sequence of its own puts it in front (F11 of the frame accepts and
    // closes).
    virtual void OkKeyPressed();
    virtual void EscKeyPressed();
    void QORNOffline() override;
    // The readouts after a change of cursor, zoom or axis; the default writes the cursor channel or energy.
    virtual void UpdateCursorInfo();
    // The full redraw of the diagram.
    void RefreshDiagram();

    // ---- Handlers, named after the events they stand for.
    // False when the opening ended (offline, or a failed device call).
    // The stabilisation window has an opening and closing of its own.
    virtual bool Form_Load();
    // The close request: false refuses the close.
    bool Form_QueryUnload();
    virtual void Form_Unload();
    void Form_KeyDown(int16_t& keyCode, int16_t shift);
    void Form_KeyUp(int16_t keyCode, int16_t shift);
    void CommandFunctionButton_Click(int index);
    void TimerComm_Timer();
    void TimerUnload_Timer();
    void Diagram_MouseDown();
    void Diagram_MouseMove(double x);
    void Diagram_MouseUp();
    // Sizes and places the tip panel after its text changed.
    void LabelTip_Change();
    // Shows a hint in the tip panel; a key, a button click or a mouse press in the diagram hides it.
    void ShowTip(const QString& text);

    // ---- Controls, under their documented names.
    SpectrumDisplayArea* SpectrumDisplay = nullptr;
    display::BufferedCanvas* Diagram = nullptr;
    QFrame* DiagramFrame = nullptr;
    std::array<QLabel*, 2> LabelXScale{};
    std::array<QLabel*, 11> LabelYScale{};
    std::array<QLabel*, 2> LabelCursor{};
    std::array<QLabel*, 12> LabelFunctionButtons{};
    std::array<QPushButton*, 12> CommandFunctionButton{};
    QTimer* TimerComm = nullptr;   // none in the calibration window
    QTimer* TimerUnload = nullptr; // none in the LLD/ULD and calibration windows
    // The held F4 and F5 buttons of the amplifier and threshold windows (UseStepButtons): a held button
    // repeats its step after 200 ms, then every 50 ms, without sending; its release sends what was reached.
    QTimer* TimerButtons = nullptr;
    bool bStepButtonHeld = false;
    int16_t nStepButtonIndex = 0;
    void TimerButtons_Timer();
    // Ends a stepping press: sends the value reached and restarts the acquisition.
    virtual void F4F5Released() {}
    QFrame* PictureTip = nullptr;
    QLabel* PictureHand = nullptr;
    QLabel* LabelTip = nullptr;
    std::array<QFrame*, 4> LineFrame{};

    // ---- Per-window variables.
    Graph nGraph{};
    Graph nOldGraph{};
    std::array<uint32_t, kViewColumns> lPointCounts{};
    std::array<int16_t, kViewRois> nRoiBeginColumn{};
    std::array<int16_t, kViewRois> nRoiEndColumn{};
    int16_t nMarkLowLimit = 0;
    int16_t nMarkHighLimit = 0;
    bool bAccepted = false;
    int16_t nOldPresetMode = 0;
    int32_t lOldPresetValue = 0;
    int16_t nOldLld = 0;
    int16_t nOldUld = 0;
    int16_t nKeyRepeatCount = 0;

    // Given by the MCA dialog: its lTempEnergyChannelFlags, which decides F9 in the threshold and LLD/ULD
    // windows; without it F9 follows the energy calibration in force.
    std::optional<int32_t> energyChannelFlags;
    core::McaDialogReport report;

    [[nodiscard]] ViewKind Kind() const { return kind_; }
    // The scale divisor of the layout: 9 with "-scale_up", else 12.
    [[nodiscard]] double ScaleDivisor() const { return scaleDivisor_; }
    // Whether the settings to restore were taken at this opening.
    [[nodiscard]] bool SettingsSaved() const { return settingsSaved_; }
    // The view works on the spectrum in memory only: no device call, no poll.
    [[nodiscard]] bool MemoryOnly() const { return kind_ == ViewKind::Calibration; }
    // The cap of nKeyRepeatCount: a step of more points than the diagram has moves no further.
    static constexpr int16_t kMaxKeyRepeat = kViewColumns;

protected:
    // ---- Hooks of the carrying windows. Identity.
    virtual QString Caption() const;
    virtual int HelpContext() const;
    // Label of key F(index + 1); the view's own keys have theirs, the window's keys none by default.
    virtual QString KeyLabel(int index) const;
    // ---- Layout and readouts: places the window's readout labels (fonts scaled by fontFactor); the label
    // routine of OrganizeSpectrumDisplay; the readouts in the grey look.
    virtual void LayoutReadouts(double fontFactor) { (void)fontFactor; }
    virtual void UpdateOwnLabels() {}
    virtual void MakeReadoutsGrey() {}
    // ---- The key bar: the window's base bits and its F9 bit (default: an energy calibration exists).
    virtual int32_t BaseKeyBits() const;
    virtual int32_t F9Bits() const;
    // Whether the zoom and F9 bits join the base bits (not while the automatic fine gain runs).
    virtual bool ViewKeysInBar() const { return true; }
    // ---- Own keys. A guard that may reject any key; the entries of F2 to F5 and F10; plus and minus; Space
    // and Shift+Space; the release of a step key (F4, F5, plus, minus) and of any key but Shift; after a
    // cursor move; a refused Delete.
    virtual bool AcceptsKey(int16_t keyCode, int16_t shift) const;
    virtual void OwnFunctionKey(int index) { (void)index; }
    virtual void PlusMinusKey(bool plus) { (void)plus; }
    virtual void SpaceKey(bool shift) { (void)shift; }
    virtual void StepKeyReleased() {
        bStepButtonHeld = false;
        F4F5Released();
    }
    virtual void AnyKeyReleased() {}
    virtual void AfterCursorMove() {}
    virtual bool MayDeleteRoi(int slot) const { return slot >= 0; }
    // After F9 switched the axis, before UpdateCursorInfo.
    virtual void AfterAxisChange() {}
    // Whether the x scale is drawn in keV (the calibration window's is always in channels).
    [[nodiscard]] virtual bool EnergyAxisShown() const;
    // Whether the diagram takes the focus after a button click (the amplifier's is disabled while its
    // automatic gain runs).
    virtual bool DiagramTakesFocus() const { return true; }
    // ---- Opening and closing. The window's own settings to restore (after the view's); its own work after
    // OrganizeSpectrumDisplay; its own setting sent back when not accepted, and what follows it; a question
    // before F11 closes; the inspector's close refused. The question and the refusals (also of Delete) run
    // with the poll stopped.
    virtual void SaveOwnSettings() {}
    virtual void AfterOrganize() {}
    [[nodiscard]] virtual bool SendOwnSettingBack() { return true; }
    [[nodiscard]] virtual bool AfterOwnSettingBack() { return true; }
    // Default: the ADC overflow question of the amplifier window.
    virtual bool ConfirmAccept();
    virtual bool RefusesClose() { return false; }
    // The LLD and ULD that closing leaves (the LLD/ULD window's own pair), else the saved ones.
    virtual std::pair<int16_t, int16_t> ClosingDiscriminators() const { return {nOldLld, nOldUld}; }
    // ---- The poll: before the read (a state query), and the window's own work after it; false ends the
    // tick without drawing.
    [[nodiscard]] virtual bool BeforeRead() { return true; }
    [[nodiscard]] virtual bool PollWork() { return true; }
    // ---- The LLD-ULD band of the discriminator window, as channels.
    virtual std::optional<std::pair<int16_t, int16_t>> BandChannels() const { return std::nullopt; }

    // ---- The held step buttons, for the windows that call UseStepButtons: whether a press repeats now; one
    // step of F4 (down) or F5 (up); the end of a held press, which sends what was reached.
    void UseStepButtons();
    virtual bool StepButtonsRepeat() const { return true; }
    virtual void StepButton(bool up) { (void)up; }
    virtual void StepButtonReleased() {}
    // Sends the window's setting (gain or threshold); false after a failure, when QORNOffline has run.
    [[nodiscard]] virtual bool SendSetting() { return true; }
    // What follows a step of F4 or F5 that moved the value: the graph erased, the key bar and the label
    // routine; the value sent at once with a restart unless the button is held; at the bound the repetition
    // stops and the press ends there.
    void AfterStep(bool atBound);
    // The start of F4F5Released: the poll as the link allows, the value sent, the acquisition restarted and
    // read; false after a failure, when QORNOffline has run.
    [[nodiscard]] bool SendReached();
    // Starts the acquisition afresh with the current time stamp; false after a failure, when QORNOffline has
    // run.
    [[nodiscard]] bool RestartAcquisition();
    void SetPollEnabled(bool enabled);

    // The text colour of a readout of the carrying window.
    static void SetReadoutColor(QLabel* label, const QColor& color);
    [[nodiscard]] static bool ZefModel();

    // Runs a message box or sub-dialog with the poll stopped; the poll runs again afterwards when it ran
    // before and the analyser is online.
    void WithPollStopped(const std::function<void()>& action);
    // The high-voltage question before the window starts measuring, with the poll stopped: Yes opens the
    // dialog through `showHighVoltageWindow` and queries the analyser afterwards. False when the window went
    // offline.
    [[nodiscard]] bool HighVoltageReady(const std::function<void(QWidget&)>& showHighVoltageWindow);
    // The scene of the diagram as the view state and the window's variables describe it.
    [[nodiscard]] virtual ViewScene Scene() const;
    // The graph rebuilt from the spectrum in memory, or from the live points while a measurement runs.
    virtual void ConvertFromMemory();
    // The selector of the live points (0: the amplitude spectrum in MCA mode).
    [[nodiscard]] virtual int16_t LiveSelector() const { return 0; }
    // ---- The stabilisation window keeps one ROI of its own instead of the view's table: marking, its
    // refusal, storing and deleting, and the marks of the cell the cursor leaves.
    virtual void ShiftKeyDown();
    virtual void StoreMarkedRoi();
    virtual void DeleteKeyDown();
    // Shows the refusal of a marking whose Shift press found an error; true when refused.
    virtual bool RefuseMarking();
    [[nodiscard]] virtual CellMarks MarksOfCursorCell() const;
    void ConvertLivePoints();
    // The graph of what is shown again, on a changed scale: the live points while a measurement runs.
    void ConvertShownGraph();
    // The graph comes from the analyser: a measurement of this window runs.
    [[nodiscard]] bool LiveGraph() const;

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The cursor and ROI marking and the held step buttons work on the view's controls and variables.
    friend class ViewCursorEditor;
    friend class ViewStepButtons;

    void BuildControls();
    void RequestClose();
    void Zoom(bool expand);
    void AfterZoom();
    void RunFunctionKey(int index);
    void HideTip();
    void ResumePoll();
    bool HandleKeyEvent(QKeyEvent& event);
    int16_t ViewKeyCode(const QKeyEvent& event) const;
    int16_t MaxUld() const;

    ViewKind kind_;
    double scaleDivisor_ = 12;
    bool closed_ = false;
    bool loading_ = false;
    bool pollRunning_ = false;
    bool settingsSaved_ = false;
    bool greyLook_ = false;
    ViewColors colors_;
    std::unique_ptr<ViewCursorEditor> cursorEditor_;
    std::unique_ptr<ViewStepButtons> stepButtons_; // with UseStepButtons
};

} // namespace visual_view
