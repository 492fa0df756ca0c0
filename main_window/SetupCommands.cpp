/*
 * Provides the common frame of the Setup commands: RunSetupCommand prepares the view and the
 * analyser, stops the poll, runs the caller's dialog and then either goes offline or applies the
 * results. The other functions are building blocks for the callers' steps. They share the program
 * state, where the setup view is a working copy of the amplitude view. The frame stops the poll
 * but does not restart it, so a caller's follow-up has to call PollOn.
 */
#include "main_window/SetupCommands.h"

#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/UserData.h"
#include "main_window/MainWindow.h"
#include "platform/devlink/Devlink.h"

#include <QTimer>

#include <algorithm>

namespace main_window {

namespace {

bool Online() {
    return core::State().core.bMcaOnline;
}

// A device call of the command itself: a failure takes the program offline.
bool Sent(MainWindow& window, int16_t status) {
    if (status == 0)
        return true;
    window.QORNOffline();
    return false;
}

} // namespace

void RunSetupCommand(MainWindow& window, const SetupCommandSteps& steps) {
    if (steps.before && !steps.before())
        return;
    if (steps.copyView)
        CopyMcaViewToSetupView();
    if (steps.mcaMode && Online() && !Sent(window, devlink::QORN_SET_MODE_MCA()))
        return;
    // Taken after the mode switch, so the comparison below covers what happens while the dialog
    // steps run.
    const bool wasOnline = Online();
    window.TimerComm->stop();
    if (steps.show)
        steps.show();
    // Runs even when the dialog lost the analyser, so work that must not depend on the connection
    // belongs here.
    if (steps.beforeComparison)
        steps.beforeComparison();
    if (Online() != wasOnline) {
        // The dialog lost the analyser: nothing of it is taken back.
        window.QORNOffline();
        return;
    }
    if (steps.copyView)
        TakeBackSetupViewRois();
    if (steps.after)
        steps.after();
}

void PollOn(MainWindow& window) {
    if (Online())
        window.TimerComm->start();
    else
        window.TimerComm->stop();
}

bool QueryStatusOnline(MainWindow& window) {
    // Offline counts as success, so a follow-up chain goes on to its display steps without an
    // analyser.
    return !Online() || core::QueryDeviceStatus(window);
}

bool WriteRoisOnline(MainWindow& window) {
    return !Online() || core::WriteRoisToDevice(window);
}

bool SetMcsModeOnline(MainWindow& window) {
    return !Online() || Sent(window, devlink::QORN_SET_MODE_MCS());
}

void CopyMcaViewToSetupView() {
    auto& state = core::State();
    const auto& d = state.display;
    auto& v = state.visual;
    constexpr int mca = view::Mca;
    v.nVisualFirstChannel = d.nFirstChannel[mca];
    v.nVisualLastChannel = d.nLastChannel[mca];
    v.nVisualChannels = d.nChannels[mca];
    v.nVisualPixelsPerChannel = d.nPixelsPerChannel[mca];
    v.nVisualHalfPixelsPerChannel = d.nHalfPixelsPerChannel[mca];
    v.nVisualLastColumn = d.nLastColumn[mca];
    v.nVisualCursorColumn = d.nCursorColumn[mca];
    v.fVisualChannelsPerColumn = d.fChannelsPerColumn[mca];
    v.lVisualFullScale = d.lFullScale[mca];
    v.lVisualScaleOffset = d.lScaleOffset[mca];
    v.nVisualScaleMode = 0;
    const SpectrumRecord& s = state.main.tSpectrum;
    // The clamp keeps the copy below from running past the table or receiving a negative count.
    v.nVisualRoiCount = std::clamp<int16_t>(s.nRoiCount[mca], 0, kMaxRois);
    v.bVisualEnergyAxis = s.bEnergyAxis;
    std::copy_n(s.Roi[mca].begin(), v.nVisualRoiCount, v.tVisualRoiTable.begin());
}

void TakeBackSetupViewRois() {
    auto& state = core::State();
    const auto& v = state.visual;
    SpectrumRecord& s = state.main.tSpectrum;
    constexpr int mca = view::Mca;
    s.nRoiCount[mca] = std::clamp<int16_t>(v.nVisualRoiCount, 0, kMaxRois);
    // Only the ROIs return; zoom, cursor and scale of the setup view are dropped. Table entries
    // past the count keep their old contents.
    std::copy_n(v.tVisualRoiTable.begin(), s.nRoiCount[mca], s.Roi[mca].begin());
}

void AfterMcaModeDialog(MainWindow& window) {
    // The checks stop at the first failure, so the ROIs are not sent unless the mode switch
    // succeeded, and neither poll nor display is touched after one.
    if (!SetMcsModeOnline(window) || !WriteRoisOnline(window) || !QueryStatusOnline(window))
        return;
    PollOn(window);
    window.OrganizeSpectrumDisplay();
}

} // namespace main_window
