#pragma once
// The main window's measurement procedures: the poll tick and its normal mode, the live read of the shown
// presentation, the end of a measurement, the transfer of the complete spectra, and the measurement keys
// (F4 start and stop, Ctrl+F4 restart, F2 acquire/evaluation screen, F10 trend window). They work on the
// program state and reach the window through AcquisitionHost, and the windows of other parts through
// MeasurementHooks.
#include "core/OfflineHandler.h"
#include "core/Titles.h"
#include "keyboard/KeyDispatcher.h"
#include "main_window/MeasurementLabels.h"
#include "main_window/RepeatRules.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace core {
class ProgressTask;
}

namespace main_window {

// What the procedures need of the main window and its display.
class AcquisitionHost : public core::OfflineHandler {
public:
    // The live points of the display state, or the spectrum table's presented row, into the graph columns
    // of the shown view; the automatic scale modes move the view's scale.
    virtual void ConvertLiveGraph() = 0;
    virtual void ConvertTableGraph() = 0;
    // The whole diagram anew, with the vertical scale written and marked again.
    virtual void RedrawDiagram() = 0;
    // The whole diagram anew, scale as it is.
    virtual void RefreshDiagram() = 0;
    // Only the points that changed since the last drawing.
    virtual void DrawNewSpectrumPoints() = 0;
    virtual void OrganizeSpectrumDisplay() = 0;
    // The caption and the F2/F4 captions as the state asks for them.
    virtual void UpdateCaption() = 0;
    virtual void ShowMeasurementLabels(const MeasurementLabelTexts& texts) = 0;
    virtual void SetFunctionKeyBar() = 0;
    virtual void SetToolbarAndMenu() = 0;
    virtual void UpdateCursorInfo() = 0;
    virtual void UpdateStatusbar() = 0;
    // OrganizeRoiTable of the ROI table window when it is shown.
    virtual void OrganizeRoiTable(int16_t option) = 0;

    // The labels of a finished cycle of the analyser's repeat.
    virtual void ShowCycleLabels(const CycleLabelTexts& texts) = 0;

    // TimerComm.
    [[nodiscard]] virtual int PollInterval() const = 0;
    virtual void SetPollInterval(int ms) = 0;
    virtual void SetPollEnabled(bool enabled) = 0;
    // Mouse work on the diagram, and the Exit command (refused during a repeat series).
    virtual void SetDiagramEnabled(bool enabled) = 0;
    virtual void SetExitEnabled(bool enabled) = 0;
    // A minimised window returns to its last state; the window is shown and gets the focus.
    virtual void BringToFront() = 0;
    virtual void FocusSpectrumDisplay() = 0;
    // Repaints the window at once.
    virtual void Refresh() = 0;
    virtual void SetBusyPointer(bool busy) = 0;
    // The Click handler of CmdFileSave (the save dialog).
    virtual void CmdFileSave_Click() = 0;
};

// Windows and routines of other parts. Each is filled when its part is in the program; an empty one is
// skipped as described at it.
struct MeasurementHooks {
    // The repeat dialog with the repeat mode, sweeps and stop choice locked (modal). Without it the pending
    // set-up stays pending and no repeat series starts.
    std::function<void()> ShowRepeatWindow;
    // The remarks dialog (modal), its main remarks filled from sRemark1.
    std::function<void()> ShowRemarksWindow;
    // The inspection dialog (modal) in nInspectionDialogMode 0; it leaves the mode at 3 when confirmed.
    std::function<void()> ShowInspectionWindow;
    // The high-voltage dialog (modal).
    std::function<void()> ShowHighVoltageWindow;
    // The TREND99 evaluation window (modal), its analysis run, and the counting-rate check (true: within).
    std::function<void()> ShowTrendWindow;
    std::function<void()> RunTrendAnalysis;
    std::function<bool()> IsCountRateWithinTrendMaximum;
    std::function<void()> AutosaveSpectrum;
    // Refreshes of the shown diagnostics, debug and extension-port windows; the last one false after a failed
    // device call. The buffered RS232 data of the extension-port window.
    std::function<void()> UpdateDiagnostics;
    std::function<void()> UpdateDebugInfo;
    std::function<bool()> UpdateExtInput;
    std::function<void()> UpdateBufferedData;
    // One poll of a repeat series (the analyser's repeat modes 1 and 4, the program's repeat 100).
    std::function<void(int16_t mode)> PollRepeat;
};

class Acquisition {
public:
    Acquisition(AcquisitionHost& host, keyboard::BusyGate& gate);

    MeasurementHooks& Hooks() { return hooks_; }
    // Runs a key that waited for the poll (the key dispatcher's RunQueuedKey).
    void SetQueuedKeyRunner(std::function<void(uint8_t)> runner) { runQueuedKey_ = std::move(runner); }

    // The tick of TimerComm.
    void TimerComm_Timer();
    // One poll in the mode of the running measurement.
    void PollDevice();
    // Live read, redraw and end detection; false when the live read or the final transfer failed.
    [[nodiscard]] bool UpdateAcquisition();
    // Reads the 512 points of the shown presentation and converts them; false after a failed device call.
    [[nodiscard]] bool AcquireSpectrum();
    // All spectra of the analyser into the spectrum in memory, behind the progress window; the text, when
    // given, is shown for 1500 ms first. False after a failed device call.
    [[nodiscard]] bool TransferSpectrum(const QString& text = QString());

    void UpdateMeasurementLabels();

    // One poll of a repeat series in its mode (1 and 4 the analyser's, 100 the program's).
    void PollRepeat(int16_t mode);
    // Reads the finished cycle of the analyser's repeat into the spectrum in memory, without a window; false
    // after a failed device call (the program is offline then). `reRead`: the cycle is read once more because
    // the analyser ended a sweep while it was read.
    [[nodiscard]] bool TransferCycleSpectrum(bool reRead = false);
    void UpdateCycleLabels();

    // The measurement keys.
    void StartStopKeyPressed();
    void RestartKeyPressed();
    void TransferKeyPressed();
    void F10Pressed();

    // The next live read redraws the whole diagram.
    bool bFullRedrawPending = false;

private:
    void NormalPoll();
    // The shown diagnostics, debug and extension-port windows; false when the last one lost the analyser.
    [[nodiscard]] bool RefreshCompanionWindows();
    // `spectrumRead`: the program's repeat read and saved the last cycle before its series ended.
    bool MeasurementEnded(bool spectrumRead = false);
    void StartMeasurement();
    bool PreStartChecks();
    bool StartRepeatSeries(uint16_t startFlags);
    void StartSingleMeasurement(uint16_t startFlags);
    // `keepCycle`: the cycle of the analyser's repeat read whole stays in memory in place of the transfer.
    void StopMeasurement(bool keepCycle = false);
    // The cycle of the analyser's repeat in memory is the spectrum shown, complete as read.
    void ShowCycleInMemory();
    void CommonTail();
    // A start that only prepared: the operator is told to press F4 once more.
    void AskForAnotherF4();
    void ResetGraph();
    int32_t TakeStartStamp();
    // Starts the neutron detector with the measurement's stamp when it is connected; its label follows.
    static void StartAdditionalDetector(int32_t stamp, int32_t sweeps);
    [[nodiscard]] bool TransferRows(core::ProgressTask& progress);
    void PollAnalyserRepeat();
    void PollProgramRepeat();
    // Waits for the end of the sweep and reads, shows and saves the finished cycle.
    void CatchCycle();
    // Reads the finished cycle, once more where the analyser ended a sweep meanwhile (at most twice): whole,
    // not read whole (the last whole cycle stays in memory), or failed (the program is offline then).
    enum class CycleOutcome { Whole, Torn, Failed };
    [[nodiscard]] CycleOutcome ReadFinishedCycle();
    // Saving a finished cycle; the series stops when there is no room, or when a number that has wrapped
    // meets an existing file.
    enum class CycleSave { Written, Skipped, SeriesStopped };
    [[nodiscard]] CycleSave SaveCycle(bool analyserRepeat);
    [[nodiscard]] bool CycleSavedByThreshold(bool countDown);
    void StopSeriesForFile(const QString& message);
    // What the notice of a series stopped for want of room says of it.
    [[nodiscard]] QString SeriesStoppedForRoom() const;
    void RepeatDirectoryAutomation(bool lastCycleGuard);
    [[nodiscard]] bool ReadCycleRow(const CycleRead& read);
    // Notes the analyser's sweep of the cycle just read and names in the message window the sweeps it ended
    // before the program could read them.
    void NoteSweepRead();
    // After a cycle not read whole: the sweeps before the one in the analyser's memory are named as not read.
    void NoteCycleNotReadWhole();
    void NoteSweepsNotRead(int32_t first, int32_t last);
    // At the end of the analyser's series: when it lost sweeps and no other notice stands, the message window
    // tells how the series ended.
    void TellSeriesEndWithSweepsNotRead();
    [[nodiscard]] QString SweepsNotReadText(bool seriesEnded) const;

    AcquisitionHost& host_;
    keyboard::BusyGate& gate_;
    MeasurementHooks hooks_;
    std::function<void(uint8_t)> runQueuedKey_;
    // A poll's warning took the counting-rate warning's place before it was acknowledged: it comes once more.
    bool trendRateWarningOwed_ = false;
    // The last file the running repeat series wrote; empty before its first.
    QString lastCycleFile_;
    // The analyser's running repeat: its sweep whose cycle was read last (0 before the first), how many of
    // its sweeps were never read, the last run of them and all of them, and how many files its cycles were
    // saved to.
    int32_t lastSweepRead_ = 0;
    int32_t sweepsNotRead_ = 0;
    int32_t firstNotRead_ = 0;
    int32_t lastNotRead_ = 0;
    SweepRuns runsNotRead_;
    int32_t filesSaved_ = 0;
    // The shortest read of a cycle in the series so far, in ms (-1 before the first). Where even that took
    // longer than a sweep when the first sweeps were lost, the link cannot keep up: both times are kept for
    // the notices.
    int64_t shortestReadMs_ = -1;
    int64_t slowReadMs_ = 0;
    int64_t slowSweepMs_ = 0;
    // The last start began the analyser's own repeat: its memory holds one sweep of the series, not the
    // whole measurement since the series' start.
    bool analyserSeriesStarted_ = false;
};

// The extra bits of the start code from the extension-port parts E, C and F configured as trigger or input.
[[nodiscard]] uint16_t StartFlags(int16_t model, const devlink::McaStateZefEx& zefEx);
// The first argument of QORN_START_ACQUIRE.
[[nodiscard]] int16_t StartCode(int16_t activeRepeatMode, uint16_t startFlags);
using core::MeasurementTitle;

} // namespace main_window
