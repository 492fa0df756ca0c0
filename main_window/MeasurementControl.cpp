/*
 * Starts, stops and restarts measurements and carries out the transfer and trend keys. A start
 * passes a chain of checks and dialogs, some of which end the key press and ask for another F4,
 * and then branches into a single measurement or a repeat series. The procedures share the program
 * state from core::State(), above all bAcquiring, bEvaluationScreen and nActiveRepeatMode, and
 * reach the screen through host_. A failed device call takes the program offline and returns at
 * once, without the usual refresh of keys, menus and ROI table. Dialogs run with the poll stopped,
 * and it resumes only if the link is still up.
 */
#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/SetupTakeOver.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "main_window/Acquisition.h"
#include "main_window/LiveRead.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/tarso/Tarso.h"
#include "spectrum_file/FileIdentity.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace main_window {
namespace {

// The poll interval restored after a measurement, and the time span a new series tries to cover
// with its first polls.
constexpr int kPollPeriodMs = 2000;
const QString kPressF4Again = QStringLiteral("To start measurement press F4 once more.");

// Whatever answer comes back other than Yes counts as a refusal.
bool Ask(const QString& text, int helpContext) {
    core::Message message;
    message.text = text;
    message.buttons = core::Buttons::YesNo;
    message.icon = core::Icon::Exclamation;
    message.helpButton = true;
    message.helpContext = helpContext;
    return core::ShowMessage(message) == core::Answer::Yes;
}

// The channel count comes from the device record, so it is clamped to 0..kMaxChannels before it
// sizes the fill. Entries beyond the current count are not touched.
void ClearAmplitudeRow(SpectrumRecord& s) {
    const int channels = std::clamp<int>(s.tMcaState.nAdcChannels, 0, kMaxChannels);
    auto amplitude = s.lData[row::Mca];
    std::fill_n(amplitude.begin(), channels, 0u);
}

} // namespace

// The flag and the label follow the connection at each start, so a measurement without the second
// detector does not inherit the label of an earlier one. Callers pass 0 sweeps for a single
// measurement and -1 for an endless series.
void Acquisition::StartAdditionalDetector(int32_t stamp, int32_t sweeps) {
    core::ProgramState& state = core::State();
    state.main.bAdditionalSpectrum = state.core.bAdditionalDeviceConnected;
    if (state.core.bAdditionalDeviceConnected) {
        tarso::StartTarso(stamp, sweeps);
        state.main.sAdditionalDataLabel = QStringLiteral("neutrons");
    } else {
        state.main.sAdditionalDataLabel.clear();
    }
}

// One stamp serves the spectrum record, the second detector and the analyser, so that their data
// share a start time. nActiveRepeatMode must be set before the call, because
// analyserSeriesStarted_ is derived from it.
int32_t Acquisition::TakeStartStamp() {
    MainVars& m = core::State().main;
    const auto stamp = static_cast<int32_t>(qornfncs::GetGTSeconds2());
    m.tSpectrum.lStartTime = stamp;
    analyserSeriesStarted_ = m.nActiveRepeatMode == 1 || m.nActiveRepeatMode == 4;
    return stamp;
}

void Acquisition::ResetGraph() {
    // Graph columns of nothing stand on the base line: the first live drawing starts from an empty diagram.
    display::DisplayVars& d = core::State().display;
    d.lLivePoints.fill(0);
    d.lLiveAdditionalPoints.fill(0);
    host_.ConvertLiveGraph();
    host_.RefreshDiagram();
}

// Closes the key procedures that leave the program in a usable state: bar, menus, cursor and ROI
// table are brought into line with the flags set before. Call it after the last flag has changed.
void Acquisition::CommonTail() {
    host_.SetFunctionKeyBar();
    host_.SetToolbarAndMenu();
    host_.UpdateCursorInfo();
    host_.OrganizeRoiTable(0);
}

// Ends a start attempt after a question has been dealt with. Nothing has been started; the next F4
// runs StartMeasurement from the top, through all its checks again.
void Acquisition::AskForAnotherF4() {
    core::PlayWarningSound();
    core::ShowTip(kPressF4Again);
    CommonTail();
}

void Acquisition::StartStopKeyPressed() {
    if (core::State().main.bAcquiring)
        StopMeasurement();
    else
        StartMeasurement();
}

// The checks run in a fixed order: repeat setup, link, high voltage, stabilisation, remarks,
// inspection. bAcquiring stays false until one of the two start procedures sets it, so an early
// return leaves the program idle.
void Acquisition::StartMeasurement() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    const uint16_t startFlags = StartFlags(s.nMcaModel, s.tMcaStateZefEx);

    // With automation 0 or 1 a pending repeat setup opens its window first, and this key press
    // starts nothing whatever the outcome. Automation 2 and above goes straight on.
    if (m.nRepeatMode != 0 && m.bRepeatSetupPending && state.core.nRepeatAutomation <= 1) {
        core::PlayWarningSound();
        host_.SetPollEnabled(false);
        if (hooks_.ShowRepeatWindow)
            hooks_.ShowRepeatWindow();
        host_.SetPollEnabled(state.core.bMcaOnline);
        // The tip appears only if the window has cleared the pending flag; otherwise another F4
        // would just open the window again.
        if (state.core.bMcaOnline && !m.bRepeatSetupPending && state.core.bUserGuidedMode) {
            core::PlayWarningSound();
            core::ShowTip(kPressF4Again);
        }
        CommonTail();
        return;
    }

    if (core::QueryUserWords(0) != devlink::reply::Done) {
        host_.QORNOffline();
        return;
    }
    core::TakeStabilisationSetting();

    const devlink::McaState& st = s.tMcaState;
    // A No clears bWarnHighVoltageOff, so the next F4 passes this check with the voltage still
    // off. A Yes keeps the warning armed, and it returns if the voltage is still 0 at the next F4.
    if (s.tMcaPower.lHighVoltage == 0 && m.bWarnHighVoltageOff && state.core.bUserGuidedMode &&
        HasPowerModule(s.nMcaModel, s.tMcaStateZef)) {
        core::PlayWarningSound();
        if (Ask(QStringLiteral("Detector high voltage is off.\r\rTurn on?"), 10301)) {
            core::PlayWarningSound();
            if (hooks_.ShowHighVoltageWindow)
                hooks_.ShowHighVoltageWindow();
            // The link can be lost while the window is open, so it is tested before the device is
            // asked for its status.
            if (!state.core.bMcaOnline) {
                host_.QORNOffline();
                return;
            }
            if (!core::QueryDeviceStatus(host_))
                return;
        } else {
            m.bWarnHighVoltageOff = false;
        }
        AskForAnotherF4();
        return;
    }

    // A non-zero user setting together with a centroid of 0 in the device record counts as
    // stabilisation switched off. As with the high voltage, a No silences the question and either
    // answer asks for another F4.
    if (s.nStabUserSetting != 0 && st.nStabCentroid == 0 && state.core.bUserGuidedMode &&
        m.bWarnStabilizationOff && st.nAdcInputMode == 0 &&
        st.nMcsInputType != devlink::mcsinput::ExternalTtl) {
        core::PlayWarningSound();
        if (Ask(QStringLiteral("Stabilization is off.\r\rSwitch on?"), 11204)) {
            // The region limits are sent back as the device reported them; only the setting is
            // new.
            if (devlink::QORN_SET_STABILISATION(s.nStabUserSetting, st.nStabRoiBegin, st.nStabRoiEnd) !=
                devlink::reply::Done) {
                host_.QORNOffline();
                return;
            }
        } else {
            m.bWarnStabilizationOff = false;
        }
        AskForAnotherF4();
        return;
    }

    // Only a series asks for remarks here. With prompting off sRemark2 is emptied, so an old
    // remark does not pass to the new spectrum; with prompting on, a single measurement leaves it
    // as it is.
    if (state.core.bPromptForRemarks && m.nRepeatMode != 0) {
        core::PlayWarningSound();
        host_.SetPollEnabled(false);
        if (hooks_.ShowRemarksWindow)
            hooks_.ShowRemarksWindow();
        host_.SetPollEnabled(state.core.bMcaOnline);
    } else if (!state.core.bPromptForRemarks) {
        s.sRemark2.clear();
    }

    if (state.core.bPromptInspectionInfo) {
        core::PlayWarningSound();
        // Reset before the dialog opens, so that a 3 found afterwards can only come from this run.
        // Any other value abandons the start.
        m.nInspectionDialogMode = 0;
        host_.SetPollEnabled(false);
        if (hooks_.ShowInspectionWindow)
            hooks_.ShowInspectionWindow();
        host_.SetPollEnabled(state.core.bMcaOnline);
        if (m.nInspectionDialogMode != 3) {
            CommonTail();
            return;
        }
    } else {
        // The whole inspection record is replaced, not just these four fields, so entries such as
        // the facility code from an earlier inspection are dropped.
        core::InspectionInfo info;
        info.sDate = core::FormatDateEnglish(qornfncs::NowAsDateValue(), QStringLiteral("yyyy/mm/dd"));
        info.sDeviceId = core::FormatWithPoint(st.nSerialNumber, QStringLiteral("0000"));
        info.sComputerId1 = state.core.sLastComputerId[0];
        info.sComputerId2 = state.core.sLastComputerId[1];
        s.Inspection = info;
    }

    // A series leaves the closing refresh to this caller and gets it only on success; the single
    // measurement does its own.
    if (m.nRepeatMode != 0) {
        if (StartRepeatSeries(startFlags))
            CommonTail();
    } else {
        StartSingleMeasurement(startFlags);
    }
}

// Clears what belongs to the previous spectrum, file identity and trend results included, before
// the device starts, so that the new data cannot be taken for the old file.
void Acquisition::StartSingleMeasurement(uint16_t startFlags) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    m.bAcquiring = true;
    m.bTrendRateWarningArmed = true;
    trendRateWarningOwed_ = false;
    m.bEvaluationScreen = false;
    m.bEndMessageShown = false;
    m.bReportSlowClock = true;
    m.bReportAdcOverflow = true;
    spectrum_file::ClearFileIdentity();
    m.sCurrentSpectrumFile.clear();
    s.sTrendResult.clear();
    s.sTrendErrors.clear();

    // Taken before the title, which is built from it.
    const int32_t stamp = TakeStartStamp();
    s.sTitle = MeasurementTitle(stamp, s.Inspection.sFacilityCode, state.core.bPromptInspectionInfo,
                                qornfncs::NowAsDateValue());
    host_.UpdateCaption();
    ClearAmplitudeRow(s);
    // The second detector is started just before the analyser, with the same stamp.
    StartAdditionalDetector(stamp, 0);
    if (devlink::QORN_START_ACQUIRE(StartCode(m.nActiveRepeatMode, startFlags), stamp) !=
        devlink::reply::Done) {
        host_.QORNOffline();
        return;
    }
    ResetGraph();
    UpdateMeasurementLabels();
    // Despite its name, the flag tells TransferKeyPressed that the analyser's spectrum still has
    // to be fetched; ShowCycleInMemory clears it when there is nothing to fetch.
    m.bSpectrumSmoothed = true;
    host_.FocusSpectrumDisplay();
    CommonTail();
}

// Returns true only when the series is running. The disk space and directory checks come before
// bAcquiring, the key lock and the Exit command are changed, so a refusal there has nothing of
// these to undo.
bool Acquisition::StartRepeatSeries(uint16_t startFlags) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    const devlink::McaState& st = s.tMcaState;
    const int16_t automation = state.core.nRepeatAutomation;

    if (automation >= 2) {
        const double now = qornfncs::NowAsDateValue();
        m.sRepeatDirectory =
            NewRepeatDirectoryPath(state.core.sFavoriteRepeatDirectory, st.nSerialNumber, now);
        m.lRepeatFilenameCount = 0;
        // One less than the setting: 10 starts the countdown at 9, and 1 starts it at 0.
        m.nSaveCountdown = static_cast<int16_t>(m.nSaveAtLeastOneOf - 1);
        // floor drops the time of day and keeps the date: 45000.75 becomes 45000. Automation 4 to
        // 9 gets a number of files per directory instead.
        if (automation == 3)
            m.dLastRepeatDirectoryDate = std::floor(now);
        else if (automation >= 4 && automation <= 9)
            m.lAutoSaveFilesLeft = FilesPerRepeatDirectory(automation);
    }
    // An endless series (0 sweeps) never runs out of room here.
    if (core::CountSpectrumFilesThatFitIn(m.sRepeatDirectory) < int32_t{st.nSweeps}) {
        // The check reckons with one file per sweep: room for 50 files refuses a series of 100
        // sweeps, while room for exactly 100 lets it pass.
        core::PlayWarningSound();
        core::Message message;
        message.text = QStringLiteral("Too many files for the available disk storage space!");
        message.icon = core::Icon::Exclamation;
        (void)core::ShowMessage(message);
        return false;
    }
    spectrum_file::ClearFileIdentity();
    // A series whose new directory cannot be made would save nothing: it does not start.
    if (automation >= 2 && !core::CreateDirectoryPath(m.sRepeatDirectory)) {
        core::PlayWarningSound();
        core::Message message;
        message.text = QStringLiteral("The repeat directory cannot be created.\r\r") + m.sRepeatDirectory;
        message.icon = core::Icon::Exclamation;
        (void)core::ShowMessage(message);
        return false;
    }
    m.nStartFlags = startFlags;
    m.bRepeatNumberWrapped = false;
    // The bookkeeping of read and missed sweeps starts afresh for each series. The -1 cannot be a
    // real duration and so stands for no read timed yet.
    lastCycleFile_.clear();
    lastSweepRead_ = 0;
    sweepsNotRead_ = firstNotRead_ = lastNotRead_ = 0;
    runsNotRead_ = {};
    shortestReadMs_ = -1;
    slowReadMs_ = slowSweepMs_ = 0;
    filesSaved_ = 0;

    m.bAcquiring = true;
    m.bEvaluationScreen = false;
    m.bEndMessageShown = false;
    m.bReportSlowClock = true;
    m.bReportAdcOverflow = true;
    // Exit stays disabled until StopMeasurement enables it again.
    host_.SetExitEnabled(false);
    // Copied before TakeStartStamp, which reads the active mode. Mode 100 is the one the analyser
    // does not repeat by itself; it leaves the keys and the diagram free.
    m.nActiveRepeatMode = m.nRepeatMode;
    const int16_t mode = m.nActiveRepeatMode;
    const bool analyserRepeat = mode != 100;

    ResetGraph();
    m.bKeysLocked = analyserRepeat;
    if (analyserRepeat)
        host_.SetDiagramEnabled(false);
    m.sCurrentSpectrumFile.clear();
    s.sTrendResult.clear();
    s.sTrendErrors.clear();
    s.sTitle = QStringLiteral(" [Repeat Measurement]");
    host_.UpdateCaption();
    // The labels are computed as usual and then adapted: the counts are hidden and the preset
    // shows the length of one sweep.
    MeasurementLabelTexts labels = ComputeMeasurementLabels(MeasurementLabelInputsFromState());
    labels.countsShown = false;
    labels.presetIntegral =
        QStringLiteral("Preset  RT[sec] = ") + QString::number(SweepSeconds(s.nMcaModel, st, s.tMcaStateZef));
    host_.ShowMeasurementLabels(labels);
    host_.Refresh();

    // The repeat data carry true here and false when StopMeasurement writes them again, so the
    // record in the device tells whether a series is running.
    if (devlink::QORN_SET_USER_DATA(8, qornfncs::RepeatDataToUserData(0, true, m.nRepeatMode)) !=
        devlink::reply::Done) {
        host_.QORNOffline();
        return false;
    }
    state.core.lSweepsDone = 0;
    ClearAmplitudeRow(s);

    // An analyser series polls at its own interval until StopMeasurement restores the normal one.
    // In mode 100 the question about triggers is asked only if there are start flags at all.
    if (analyserRepeat) {
        qornfncs::StartStopWatch();
        host_.SetPollInterval(state.core.lRepeatPollInterval);
    } else if (startFlags != 0) {
        core::Message message;
        message.text = QStringLiteral("Trigger each sub-measurement discretely?");
        message.buttons = core::Buttons::YesNo;
        message.icon = core::Icon::Question;
        message.defaultButton = 1;
        message.helpButton = true;
        message.helpContext = 10014;
        m.bTriggerEachSubMeasurement = core::ShowMessage(message) == core::Answer::Yes;
    }

    const int32_t stamp = TakeStartStamp();
    // The second detector takes -1 for endless, where the analyser uses 0: nSweeps 0 gives -1,
    // nSweeps 50 gives 50, and mode 100 passes 0.
    int32_t tarsoSweeps = 0;
    if (analyserRepeat)
        tarsoSweeps = st.nSweeps == 0 ? -1 : int32_t{st.nSweeps};
    StartAdditionalDetector(stamp, tarsoSweeps);
    if (devlink::QORN_START_ACQUIRE(StartCode(mode, startFlags), stamp) != devlink::reply::Done) {
        host_.QORNOffline();
        return false;
    }
    // The status is read again after the start, before the sweep length and number below are taken
    // from it.
    if (!core::QueryDeviceStatus(host_))
        return false;

    if (analyserRepeat) {
        // Sweeps shorter than the poll period are caught at once. A sweep under a millisecond counts as one.
        const int64_t sweepMs = std::max<int64_t>(
            core::RoundHalfEven(SweepLength(s.nMcaModel, s.tMcaState, s.tMcaStateZef) * 1000.0), 1);
        // Sweeps of 300 ms give 2000 / 300 = 6.67, rounded to 7 polls; a series of 3 sweeps cuts
        // that to 3. Sweeps of 5 s give 0.4, so no poll is made here and the timer does the work.
        int64_t polls =
            core::RoundHalfEven(static_cast<double>(kPollPeriodMs) / static_cast<double>(sweepMs));
        const uint16_t sweeps = s.tMcaState.nSweeps;
        if (sweeps != 0 && sweeps < polls)
            polls = sweeps;
        // PollDevice may end the series or lose the link, so mode and link are tested before each
        // further poll.
        for (int64_t i = 0; i < polls && m.nActiveRepeatMode == mode && state.core.bMcaOnline; ++i)
            PollDevice();
    }
    m.bSpectrumSmoothed = true;
    return true;
}

void Acquisition::ShowCycleInMemory() {
    host_.ConvertTableGraph();
    host_.RedrawDiagram();
    // The analyser's complete cycle: F2 has nothing to transfer for it.
    core::State().main.bSpectrumSmoothed = false;
}

// Ends a single measurement or a series. With keepCycle the cycle already in memory is shown and
// kept as the unsaved spectrum; without it the analyser's spectrum is transferred.
void Acquisition::StopMeasurement(bool keepCycle) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    // The mask keeps the index at 0 or 1. The full scale is remembered so that the end of the
    // procedure can tell whether it has changed.
    const auto v = static_cast<size_t>(state.display.nPresentation & 1);
    const int32_t fullScale = state.display.lFullScale[v];

    // Flags, Exit, keys and diagram are released before the first device call, so that a failed
    // stop cannot leave the user locked out.
    m.bAcquiring = false;
    m.bEndMessageShown = false;
    m.bEvaluationScreen = true;
    m.bReportSlowClock = true;
    m.bReportAdcOverflow = true;
    host_.SetExitEnabled(true);
    m.bKeysLocked = false;
    host_.SetDiagramEnabled(true);
    if (state.core.bAdditionalDeviceConnected && (tarso::GetTarsoState() & tarso::state::Running) != 0)
        tarso::StopTarso(0);
    if (devlink::QORN_STOP_ACQUIRE() != devlink::reply::Done) {
        host_.QORNOffline();
        return;
    }
    // Remembered before the mode is cleared, because the report on unread sweeps comes only after
    // the spectrum has been dealt with.
    const bool analyserSeries = m.nActiveRepeatMode == 1 || m.nActiveRepeatMode == 4;
    m.nActiveRepeatMode = 0;
    if (keepCycle) {
        // The analyser's memory holds only the beginning of the next sweep: the cycle read whole stays, an
        // unsaved measurement of its own start.
        SpectrumRecord& s = m.tSpectrum;
        s.sTitle = MeasurementTitle(s.lStartTime, s.Inspection.sFacilityCode,
                                    state.core.bPromptInspectionInfo, qornfncs::NowAsDateValue());
        ShowCycleInMemory();
        m.bUnsavedSpectrum = true;
    } else if (!TransferSpectrum()) {
        return;
    }
    if (analyserSeries)
        TellSeriesEndWithSweepsNotRead();
    host_.UpdateCaption();
    // Without automation the repeat window has to be gone through again before the next series.
    if (state.core.nRepeatAutomation == 0)
        m.bRepeatSetupPending = true;
    if (!core::QueryDeviceStatus(host_))
        return;
    host_.SetPollInterval(kPollPeriodMs);
    UpdateMeasurementLabels();
    host_.UpdateCursorInfo();
    if (devlink::QORN_SET_USER_DATA(8, qornfncs::RepeatDataToUserData(0, false, m.nRepeatMode)) !=
        devlink::reply::Done) {
        host_.QORNOffline();
        return;
    }
    // A series brings no save prompt here. For a single measurement the autosave question takes
    // precedence, and the normal Save command runs only with autosave off.
    if (m.nRepeatMode == 0) {
        if (state.core.bAutosaveOn) {
            core::Message message;
            message.text = QStringLiteral("Save spectrum?");
            message.buttons = core::Buttons::YesNo;
            message.icon = core::Icon::Question;
            if (core::ShowMessage(message) == core::Answer::Yes && hooks_.AutosaveSpectrum)
                hooks_.AutosaveSpectrum();
        } else if (state.core.bPromptToSave) {
            host_.CmdFileSave_Click();
        }
    }
    // The Y scale needs inscribing again only if the full scale differs from the one noted at the
    // start; otherwise redrawing the diagram is enough.
    if (state.display.lFullScale[v] != fullScale)
        host_.RedrawDiagram();
    else
        host_.RefreshDiagram();
    CommonTail();
}

// Starts again with the plain single start code, without the checks, dialogs, new title or file
// reset of StartMeasurement. The busy pointer is taken away before each return that follows its
// setting.
void Acquisition::RestartKeyPressed() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    m.bAcquiring = true;
    m.bEvaluationScreen = false;
    host_.UpdateCaption();
    host_.SetBusyPointer(true);
    const int32_t stamp = TakeStartStamp();
    StartAdditionalDetector(stamp, 0);
    if (devlink::QORN_START_ACQUIRE(devlink::startcode::Single, stamp) != devlink::reply::Done) {
        host_.SetBusyPointer(false);
        host_.QORNOffline();
        return;
    }
    const bool read = AcquireSpectrum();
    host_.SetBusyPointer(false);
    if (!read)
        return;
    host_.RedrawDiagram();
    host_.SetFunctionKeyBar();
    host_.SetToolbarAndMenu();
}

// Switches between the evaluation screen and the live one. On the way to live, bEvaluationScreen
// changes only after a successful read, so a failure leaves the evaluation screen standing; on the
// way back it is set before the transfer. An idle analyser is read only if bSpectrumSmoothed says
// that something is left to fetch.
void Acquisition::TransferKeyPressed() {
    MainVars& m = core::State().main;
    if (m.bEvaluationScreen) {
        if (m.bAcquiring) {
            host_.SetBusyPointer(true);
            const bool read = AcquireSpectrum();
            host_.SetBusyPointer(false);
            if (!read)
                return;
        } else if (m.bSpectrumSmoothed && !TransferSpectrum()) {
            return;
        }
        m.bEvaluationScreen = false;
    } else {
        m.bEvaluationScreen = true;
        if ((m.bSpectrumSmoothed || m.bAcquiring) && !TransferSpectrum())
            return;
    }
    host_.OrganizeSpectrumDisplay();
}

void Acquisition::F10Pressed() {
    core::ProgramState& state = core::State();
    // The link state is noted before the trend window opens. If it differs afterwards the program
    // goes offline; otherwise the poll resumes only if it was online.
    const bool online = state.core.bMcaOnline;
    host_.SetPollEnabled(false);
    if (hooks_.ShowTrendWindow)
        hooks_.ShowTrendWindow();
    if (state.core.bMcaOnline == online) {
        host_.SetPollEnabled(online);
        if (state.core.bUserGuidedMode && state.main.bUnsavedSpectrum)
            core::ShowTip(QStringLiteral("To save spectrum press F5."));
    } else {
        host_.QORNOffline();
    }
}

} // namespace main_window
