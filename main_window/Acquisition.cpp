#include "main_window/Acquisition.h"

#include "core/DeviceLink.h"
#include "core/PaintedWait.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "main_window/LiveRead.h"
#include "main_window/SpecialMessage.h"
#include "platform/devlink/McaRecords.h"
#include "platform/tarso/Tarso.h"

namespace main_window {
namespace {

bool AnalyserRuns(const devlink::McaState& state) {
    return state.nAcquisitionState == devlink::acqstate::Running ||
           state.nAcquisitionState == devlink::acqstate::WaitingForTrigger;
}

constexpr int kPollPeriodMs = 2000;
constexpr int32_t kTrendRateHelp = 10405;

} // namespace

Acquisition::Acquisition(AcquisitionHost& host, keyboard::BusyGate& gate) : host_(host), gate_(gate) {}

void Acquisition::TimerComm_Timer() {
    const core::ProgramState& state = core::State();
    // A tick that arrives after the program went offline finds no analyser to ask; one that arrives while a
    // device sequence waits (a setup being sent) must not talk to the analyser in its midst.
    if (gate_.Busy() || state.main.bQuitConfirmed || !state.core.bMcaOnline || core::InDeviceSequence())
        return;
    keyboard::BusyGate::Scope busy(gate_);
    PollDevice();
    // Taken before it runs, so that a key pressed during its action waits for the next tick.
    const uint8_t queued = gate_.TakeQueued();
    if (queued != keyboard::kNoQueuedKey && runQueuedKey_)
        runQueuedKey_(queued);
}

void Acquisition::PollDevice() {
    const int16_t mode = core::State().main.nActiveRepeatMode;
    if (mode == 0) {
        NormalPoll();
    } else if (mode == 1 || mode == 4 || mode == 100) {
        if (hooks_.PollRepeat)
            hooks_.PollRepeat(mode);
    }
}

void Acquisition::NormalPoll() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    if (!core::QueryDeviceStatus(host_))
        return;
    if (!UpdateAcquisition())
        return;
    host_.UpdateStatusbar();
    if (m.bAcquiring && !m.bEvaluationScreen)
        UpdateMeasurementLabels();
    if (!RefreshCompanionWindows())
        return;
    const SpectrumRecord& s = m.tSpectrum;
    if (s.tMcaPower.lHighVoltage != 0)
        m.bWarnHighVoltageOff = true;
    if (s.tMcaState.nStabCentroid != 0)
        m.bWarnStabilizationOff = true;
    const bool trendRateShown = MessageWindowHelpContext() == kTrendRateHelp;
    ShowDeviceWarnings();
    if (trendRateShown && MessageWindowHelpContext() != kTrendRateHelp)
        trendRateWarningOwed_ = true;
    if (!m.bAcquiring || !s.bTrendAnalysisOn)
        return;
    const QString trendRate = QStringLiteral("TREND99: counting rate has exceeded the maximum.");
    if (m.bTrendRateWarningArmed && hooks_.IsCountRateWithinTrendMaximum &&
        !hooks_.IsCountRateWithinTrendMaximum()) {
        SpecialMsgBox(trendRate, kTrendRateHelp);
        m.bTrendRateWarningArmed = false;
        trendRateWarningOwed_ = false;
    } else if (trendRateWarningOwed_ && MessageWindowHelpContext() == 0) {
        // The warning that replaced it has been acknowledged or suppressed; this one has no check box.
        SpecialMsgBox(trendRate, kTrendRateHelp);
        trendRateWarningOwed_ = false;
    }
}

bool Acquisition::RefreshCompanionWindows() {
    const MainVars& m = core::State().main;
    if (m.bDiagnosticsWindowShown && hooks_.UpdateDiagnostics)
        hooks_.UpdateDiagnostics();
    if (m.bDebugWindowShown && hooks_.UpdateDebugInfo)
        hooks_.UpdateDebugInfo();
    if (m.bExtInputWindowShown && hooks_.UpdateExtInput && !hooks_.UpdateExtInput()) {
        host_.QORNOffline();
        return false;
    }
    return true;
}

bool Acquisition::UpdateAcquisition() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    if (!m.bAcquiring)
        return true;
    const auto v = static_cast<size_t>(state.display.nPresentation & 1);

    if (!m.bEvaluationScreen) {
        const int32_t fullScale = state.display.lFullScale[v];
        const int32_t scaleOffset = state.display.lScaleOffset[v];
        const bool runs = AnalyserRuns(m.tSpectrum.tMcaState);
        if (!AcquireSpectrum())
            return false;
        const bool scaleMoved =
            state.display.lFullScale[v] != fullScale ||
            (runs ? state.display.lScaleOffset[v] != scaleOffset : state.display.lScaleOffset[v] != 0);
        if (scaleMoved || m.bAdditionalSpectrum || bFullRedrawPending)
            host_.RedrawDiagram();
        else
            host_.DrawNewSpectrumPoints();
        if (runs)
            return true;

        const devlink::McaState& st = m.tSpectrum.tMcaState;
        if (m.nActiveRepeatMode == 100 && st.nAcquisitionState != devlink::acqstate::PowerFailure) {
            // The end of one cycle of the program's repeat: the same poll saves it, then starts the next or,
            // once the last file is written, ends the measurement. A last file that cannot be written is
            // measured again.
            m.bAcquiring = false;
            UpdateMeasurementLabels();
            const bool last = st.nSweeps != 0 && state.core.lSweepsDone >= int32_t{st.nSweeps} - 1;
            return TransferSpectrum(last ? QStringLiteral("Measurement is finished.")
                                         : QStringLiteral("Cycle is finished."));
        }
        if ((m.nActiveRepeatMode == 1 || m.nActiveRepeatMode == 4) && st.nSweeps != 0 &&
            lastSweepRead_ >= int32_t{st.nSweeps}) {
            // The analyser's series ended with its last cycle, read whole (whether or not every sweep before
            // it was): its figures and rows stay, where a transfer would take the series' start.
            ShowCycleInMemory();
            return MeasurementEnded(true);
        }
        return MeasurementEnded();
    }

    if (!AnalyserRuns(m.tSpectrum.tMcaState) && !m.bEndMessageShown) {
        core::PlayWarningSound();
        host_.BringToFront();
        core::Message message;
        message.text =
            QStringLiteral("The end of the measurement has been reached.\r\rPress F2 to see the complete "
                           "spectrum.");
        message.icon = core::Icon::Information;
        message.helpButton = true;
        message.helpContext = 10002;
        (void)core::ShowMessage(message);
        m.bEndMessageShown = true;
    }
    return true;
}

bool Acquisition::MeasurementEnded(bool spectrumRead) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    core::PlayWarningSound();
    m.bAcquiring = false;
    m.bEvaluationScreen = true;
    m.bKeysLocked = false;
    if (MessageWindowHelpContext() == kTrendRateHelp) {
        // The counting-rate warning belongs to the measurement; any other notice waits for its Ok.
        UnloadMessageWindow();
        host_.Refresh();
    }
    const bool analyserSeries = m.nActiveRepeatMode == 1 || m.nActiveRepeatMode == 4;
    // Only the program's repeat names what ends here by the file it saves next. The sweep that the analyser's
    // series broke off is named by its own start, as after F4.
    if (analyserSeries)
        m.nActiveRepeatMode = 0;
    if (!spectrumRead && !TransferSpectrum(QStringLiteral("Measurement is finished.")))
        return false;
    m.nActiveRepeatMode = 0;
    if (analyserSeries)
        TellSeriesEndWithSweepsNotRead();
    host_.UpdateCaption();
    host_.BringToFront();
    host_.SetPollInterval(kPollPeriodMs);
    host_.SetDiagramEnabled(true);
    host_.SetExitEnabled(true);
    UpdateMeasurementLabels();
    host_.UpdateCursorInfo();
    host_.SetToolbarAndMenu();
    host_.SetFunctionKeyBar();
    host_.OrganizeRoiTable(0);

    if (!state.core.bMcaOnline || m.nRepeatMode != 0)
        return true;
    const bool trend = m.tSpectrum.bTrendAnalysisOn;
    auto runTrend = [&] {
        host_.Refresh();
        if (trend && hooks_.RunTrendAnalysis)
            hooks_.RunTrendAnalysis();
    };
    if (state.core.bAutosaveOn) {
        runTrend();
        if (hooks_.AutosaveSpectrum)
            hooks_.AutosaveSpectrum();
    } else if (state.core.bPromptToSave) {
        runTrend();
        host_.CmdFileSave_Click();
    } else if (trend) {
        runTrend();
        F10Pressed();
    } else if (state.core.bUserGuidedMode) {
        core::ShowTip(QStringLiteral("To save spectrum press F5."));
    }
    return true;
}

bool Acquisition::AcquireSpectrum() {
    core::ProgramState& state = core::State();
    display::DisplayVars& d = state.display;
    const SpectrumRecord& s = state.main.tSpectrum;
    const int v = d.nPresentation & 1;
    const float c = d.fChannelsPerColumn[static_cast<size_t>(v)];
    const int16_t selector =
        LiveSelector(v, s.nMcaModel == devlink::model::Zef, d.bShowRejected, s.tMcaState.nMcsInputType);
    const LiveReadPlan plan = PlanLiveRead(c, d.nFirstChannel[static_cast<size_t>(v)], selector);
    if (!ReadLivePoints(plan, d.lLivePoints)) {
        host_.QORNOffline();
        return false;
    }
    if (v == 0 && state.core.bAdditionalDeviceConnected) {
        const int32_t perPoint = c >= 1.0f ? core::RoundToInt32(c) : 1;
        tarso::GetTarsoData(d.lLiveAdditionalPoints.data(), perPoint, kLivePoints, tarso::kTraceNow);
    }
    host_.ConvertLiveGraph();
    return true;
}

void Acquisition::UpdateMeasurementLabels() {
    host_.ShowMeasurementLabels(ComputeMeasurementLabels(MeasurementLabelInputsFromState()));
}

} // namespace main_window
