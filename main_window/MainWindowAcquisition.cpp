/*
 * Connects the measurement procedures, the key dispatcher, the function-key bar and the cursor
 * editor to the main window. Calls run both ways: the constructor hangs callbacks on the display,
 * the tip window and the Later() slots, so that events reach acquisition_, keys_ or cursor_, and
 * these answer through the host methods, which mostly forward to the window or its display. The
 * measurement code and the dispatcher share one busy gate. Callbacks that capture this object but
 * are held elsewhere have to be cleared by the destructor, so a new one needs its counterpart
 * there.
 */
#include "main_window/MainWindowAcquisition.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/TipWindow.h"
#include "core/UiSeams.h"
#include "display/MainDisplay.h"
#include "display/RoiTableWindow.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/SaveCommandsWindow.h"
#include "setup_dialogs/InspectionWindow.h"
#include "setup_dialogs/RemarksWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace main_window {

// Display() must exist already, as it is dereferenced at once. Members are built in declaration
// order, so gate_ is ready before acquisition_ and keys_ are handed it. Both also receive a host
// that is still half built: bar_ and cursor_ stay null until the body has set them.
MainWindowAcquisition::MainWindowAcquisition(MainWindow& window)
    : window_(window), acquisition_(*this, gate_), keys_(*this, gate_) {
    display::MainDisplay& display = *window_.Display();
    bar_ = new keyboard::FunctionKeyBar(display, [this](int index) { keys_.FunctionButtonClick(index); });
    keyFilter_ = new keyboard::MainKeyFilter(window_, keys_);
    // acquisition_ is built before keys_, so its way to the dispatcher is supplied afterwards as a
    // callback.
    acquisition_.SetQueuedKeyRunner([this](uint8_t code) { keys_.RunQueuedKey(code); });
    display.LabelWaiting()->setText(QStringLiteral("MCA is waiting for trigger"));

    display::MainWindowHooks& hooks = display.Hooks();
    hooks.SetFunctionKeyBar = [this] { SetFunctionKeyBar(); };
    hooks.UpdateMeasurementLabels = [this] { acquisition_.UpdateMeasurementLabels(); };
    hooks.AcquireSpectrum = [this] { return acquisition_.AcquireSpectrum(); };
    // The editor must exist before the hooks below are called, since they dereference cursor_
    // without a test.
    cursor_ = new keyboard::CursorEditor(display, keys_, *this, window_);
    hooks.UpdateCursorInfo = [this] { cursor_->UpdateCursorInfo(); };
    hooks.RoiMarkAnchor = [this] { return cursor_->RoiMarkAnchor(); };
    // Navigation keys arrive through the host's NavigationKeyDown, which looks in this slot; the
    // slot is what ties them to the cursor editor.
    windows_.NavigationKeyDown = [this](int16_t keyCode, int16_t shift) {
        cursor_->NavigationKeyDown(keyCode, shift);
    };
    windows_.NavigationKeyUp = [this](int16_t keyCode, int16_t shift) {
        cursor_->NavigationKeyUp(keyCode, shift);
    };
    Later().TransferSpectrum = [this] { return acquisition_.TransferSpectrum(); };
    core::InstallTipKeyHandler([this](QKeyEvent& event) { (void)keyboard::HandleKeyEvent(keys_, event); });

    MeasurementHooks& measurement = acquisition_.Hooks();
    // The dialog lives on the stack for one modal run, so StartMeasurement can read
    // nInspectionDialogMode as soon as the hook returns.
    measurement.ShowInspectionWindow = [this] {
        setup_dialogs::InspectionWindow inspection(&window_);
        core::RunModal(inspection);
    };
    measurement.PollRepeat = [this](int16_t mode) { acquisition_.PollRepeat(mode); };
    measurement.ShowRemarksWindow = [this] {
        setup_dialogs::RemarksWindow remarks(&window_);
        core::RunModal(remarks);
    };
    measurement.AutosaveSpectrum = [this] { main_window::AutosaveSpectrum(window_); };
}

MainWindowAcquisition::~MainWindowAcquisition() {
    // The filter belongs to the window, which outlives the keys it hands on; closing deactivates the window.
    delete keyFilter_;
    keyFilter_ = nullptr;
    // This handler and the Later() slot live outside the object while their callbacks capture it;
    // left set, a later key or transfer would call into destroyed members.
    core::InstallTipKeyHandler(nullptr);
    Later().TransferSpectrum = nullptr;
    if (display::MainDisplay* display = window_.Display()) {
        display::MainWindowHooks& hooks = display->Hooks();
        hooks.SetFunctionKeyBar = nullptr;
        hooks.UpdateMeasurementLabels = nullptr;
        hooks.AcquireSpectrum = nullptr;
        hooks.UpdateCursorInfo = nullptr;
        hooks.RoiMarkAnchor = nullptr;
    }
    // Deleted only after the hooks that use it are cleared, so that none can reach a dead editor.
    delete cursor_;
    // The override pointer belongs to the whole application and would outlast this object if it
    // were destroyed while busy.
    SetBusyPointer(false);
}

// ---- AcquisitionHost -------------------------------------------------------------------------------------

void MainWindowAcquisition::QORNOffline() {
    window_.QORNOffline();
}

void MainWindowAcquisition::ConvertLiveGraph() {
    window_.Display()->ConvertGraph(display::GraphSource::LivePoints);
}

void MainWindowAcquisition::ConvertTableGraph() {
    window_.Display()->ConvertGraph(display::GraphSource::SpectrumTable);
}

// Goes further than RefreshDiagram: the Y scale is inscribed and marked again too, as a changed
// full scale requires.
void MainWindowAcquisition::RedrawDiagram() {
    display::MainDisplay& display = *window_.Display();
    display.RefreshDiagram();
    display.InscribeYScale();
    display.MarkYScale(1);
}

void MainWindowAcquisition::RefreshDiagram() {
    window_.Display()->RefreshDiagram();
}

void MainWindowAcquisition::DrawNewSpectrumPoints() {
    window_.Display()->DrawNewSpectrumPoints();
}

void MainWindowAcquisition::OrganizeSpectrumDisplay() {
    window_.OrganizeSpectrumDisplay();
}

void MainWindowAcquisition::UpdateCaption() {
    window_.Display()->UpdateCaption();
}

// A missing countRate leaves the previous rate standing, whereas the preset and elapsed texts are
// replaced on every call. Dead-time texts are filled in before their labels become visible, so
// that no old value flashes up.
void MainWindowAcquisition::ShowMeasurementLabels(const MeasurementLabelTexts& texts) {
    display::MainDisplay& display = *window_.Display();
    display.LabelCounts(0)->setVisible(texts.countsShown);
    display.LabelCounts(1)->setVisible(texts.countsShown);
    display.LabelWaiting()->setVisible(texts.waitingShown);
    if (texts.deadTimeShown) {
        display.LabelDt(0)->setText(texts.deadTimeCaption);
        display.LabelDt(1)->setText(texts.deadTimeValue);
    }
    display.LabelDt(0)->setVisible(texts.deadTimeShown);
    display.LabelDt(1)->setVisible(texts.deadTimeShown);
    if (texts.countRate)
        display.LabelCps()->setText(*texts.countRate);
    display.LabelPresetIntegral()->setText(texts.presetIntegral);
    display.LabelElapsed()->setText(texts.elapsed);
}

void MainWindowAcquisition::SetFunctionKeyBar() {
    // Ctrl is read once, so that the mask and Apply work from the same key state.
    const bool ctrl = keys_.bCtrlHeld;
    bar_->Apply(keyboard::FunctionKeyMask(keyboard::FunctionKeyBarInputsFromState(ctrl)), ctrl);
}

void MainWindowAcquisition::SetToolbarAndMenu() {
    window_.SetToolbarAndMenu();
}

void MainWindowAcquisition::UpdateCursorInfo() {
    // An empty hook, as the destructor leaves it, makes this call do nothing.
    if (const auto& hook = window_.Display()->Hooks().UpdateCursorInfo)
        hook();
}

void MainWindowAcquisition::UpdateStatusbar() {
    window_.UpdateStatusbar();
}

void MainWindowAcquisition::OrganizeRoiTable(int16_t option) {
    window_.Display()->OrganizeRoiTableIfShown(option);
}

void MainWindowAcquisition::ShowCycleLabels(const CycleLabelTexts& texts) {
    display::MainDisplay& display = *window_.Display();
    display.LabelWaiting()->setVisible(false);
    if (texts.deadTimeShown) {
        display.LabelDt(0)->setText(texts.deadTimeCaption);
        display.LabelDt(1)->setText(texts.deadTimeValue);
    }
    display.LabelCps()->clear();
    display.LabelElapsed()->setText(texts.elapsed);
    // setText only schedules a paint for the event loop; repaint draws the time now, even while a
    // run of polls keeps the loop waiting.
    display.LabelElapsed()->repaint();
}

int MainWindowAcquisition::PollInterval() const {
    return window_.TimerComm->interval();
}

void MainWindowAcquisition::SetPollInterval(int ms) {
    // On a running timer this also restarts the wait, with the new interval.
    window_.TimerComm->setInterval(ms);
}

// Starting a timer that already runs begins its interval afresh, so after a dialog the next poll
// comes one full interval later.
void MainWindowAcquisition::SetPollEnabled(bool enabled) {
    if (enabled)
        window_.TimerComm->start();
    else
        window_.TimerComm->stop();
}

void MainWindowAcquisition::SetDiagramEnabled(bool enabled) {
    window_.Display()->Diagram()->setEnabled(enabled);
}

void MainWindowAcquisition::SetExitEnabled(bool enabled) {
    if (QAction* exit = window_.Command(QStringLiteral("CmdFileExit")))
        exit->setEnabled(enabled);
}

// A minimised window first gets back its last other state, because activating it would not restore
// it.
void MainWindowAcquisition::BringToFront() {
    if (window_.isMinimized())
        window_.setWindowState(window_.nLastWindowState);
    if (!window_.isVisible())
        window_.show();
    window_.activateWindow();
    window_.setFocus();
}

void MainWindowAcquisition::FocusSpectrumDisplay() {
    window_.Display()->SpectrumDisplay()->setFocus();
}

void MainWindowAcquisition::Refresh() {
    window_.Refresh();
}

// Qt stacks override cursors, so each set needs exactly one restore. busyPointer_ lets callers
// repeat themselves: true, true, false makes one set and one restore, and a false without a
// preceding true touches nothing.
void MainWindowAcquisition::SetBusyPointer(bool busy) {
    if (busy == busyPointer_)
        return;
    busyPointer_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Triggering the menu's action sends the Save key and the prompt after a measurement down the same
// path as the menu entry.
void MainWindowAcquisition::CmdFileSave_Click() {
    if (QAction* save = window_.Command(QStringLiteral("CmdFileSave")))
        save->trigger();
}

// ---- KeyboardHost ----------------------------------------------------------------------------------------

bool MainWindowAcquisition::FunctionButtonEnabled(int keyIndex) const {
    return bar_->Enabled(keyIndex);
}

// Carries out what the dispatcher has decided: transfer, start, trend and restart go to
// acquisition_, view keys to the window and Save through the menu action. There is no default
// case, so a compiler that checks switches can point out a new KeyAction left unhandled.
void MainWindowAcquisition::RunKeyAction(keyboard::KeyAction action) {
    using keyboard::KeyAction;
    switch (action) {
    case KeyAction::Help:
        core::ShowHelp(core::HelpContextOf(&window_));
        break;
    case KeyAction::Transfer:
        acquisition_.TransferKeyPressed();
        break;
    case KeyAction::Presentation:
        window_.PresentationKeyPressed();
        break;
    case KeyAction::StartStop:
        acquisition_.StartStopKeyPressed();
        break;
    case KeyAction::Save:
        CmdFileSave_Click();
        break;
    case KeyAction::VerticalScale:
        window_.VerticalScaleKeyPressed();
        break;
    case KeyAction::Expand:
        window_.ExpandKeyPressed();
        break;
    case KeyAction::Unexpand:
        window_.UnexpandKeyPressed();
        break;
    case KeyAction::ChannelEnergy:
        window_.ChannelEnergyKeyPressed();
        break;
    case KeyAction::Trend:
        acquisition_.F10Pressed();
        break;
    case KeyAction::Swap:
        window_.SwapKeyPressed();
        break;
    case KeyAction::Restart:
        acquisition_.RestartKeyPressed();
        break;
    case KeyAction::Rejected:
        window_.RejectedKeyPressed();
        break;
    case KeyAction::None:
    case KeyAction::Unassigned:
        break;
    }
}

// The slots for the debug and diagnostics windows may be empty; the request is then ignored.
void MainWindowAcquisition::UnloadDebugWindow() {
    if (windows_.UnloadDebugWindow)
        windows_.UnloadDebugWindow();
}

void MainWindowAcquisition::UnloadDiagnosticsWindow() {
    if (windows_.UnloadDiagnosticsWindow)
        windows_.UnloadDiagnosticsWindow();
}

void MainWindowAcquisition::UnloadRoiTableWindow() {
    if (display::RoiTableWindow* table = window_.Display()->RoiTable())
        table->close();
}

bool MainWindowAcquisition::RoiInfoVisible() const {
    return window_.Display()->RoiInfo()->isVisible();
}

void MainWindowAcquisition::HideRoiInfo() {
    window_.Display()->RoiInfo()->hide();
}

void MainWindowAcquisition::ShowDebugWindow() {
    if (windows_.ShowDebugWindow)
        windows_.ShowDebugWindow();
}

void MainWindowAcquisition::FocusDebugWindow() {
    if (windows_.FocusDebugWindow)
        windows_.FocusDebugWindow();
}

void MainWindowAcquisition::NavigationKeyDown(int16_t keyCode, int16_t shift) {
    if (windows_.NavigationKeyDown)
        windows_.NavigationKeyDown(keyCode, shift);
}

void MainWindowAcquisition::NavigationKeyUp(int16_t keyCode, int16_t shift) {
    if (windows_.NavigationKeyUp)
        windows_.NavigationKeyUp(keyCode, shift);
}

} // namespace main_window
