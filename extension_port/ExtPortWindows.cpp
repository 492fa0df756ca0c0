/*
 * Opens, refreshes and closes the windows of this subsystem on behalf of the main window. Each
 * modeless window is remembered in a QPointer inside a function-local static, which turns null
 * when the window is deleted, so the refresh calls can come at any time and test it first. Modal
 * windows live on the stack for the length of one call. The diagnostics command reads the device
 * before it builds its window, and a failed read hands control to the offline handler instead.
 */
#include "extension_port/ExtPortWindows.h"

#include "core/ProgramState.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "extension_port/DebugWindow.h"
#include "extension_port/DiagnosticsWindow.h"
#include "extension_port/ExtInputWindow.h"
#include "extension_port/ExtWindow.h"
#include "extension_port/SummaryWindows.h"
#include "platform/devlink/Devlink.h"

#include <QPointer>

#include <utility>

namespace extension_port {
namespace {

QPointer<DiagnosticsWindow>& DiagnosticsPointer() {
    static QPointer<DiagnosticsWindow> window;
    return window;
}
QPointer<DebugWindow>& DebugPointer() {
    static QPointer<DebugWindow> window;
    return window;
}
QPointer<ExtInputWindow>& ExtInputPointer() {
    static QPointer<ExtInputWindow> window;
    return window;
}

void BringForward(QWidget* window) {
    window->raise();
    window->activateWindow();
    core::PlayWarningSound();
}

// A modeless window closed, its close handling included, and gone at once.
void Close(QWidget* window) {
    // The explicit close comes first so that the window's close handling still runs on a complete
    // object; the delete then empties the QPointer and the next command can open a new window.
    if (window) {
        window->close();
        delete window;
    }
}

KeyForwarder& Forwarder() {
    static KeyForwarder forwarder;
    return forwarder;
}

} // namespace

void InstallKeyForwarder(KeyForwarder forwarder) {
    Forwarder() = std::move(forwarder);
}

void ForwardKey(QKeyEvent& event) {
    // Until a forwarder is installed the key is left untouched.
    if (Forwarder())
        Forwarder()(event);
}

void CmdHelpDiagnostics(QWidget& owner, core::OfflineHandler& main) {
    auto& st = core::State();
    if (st.main.bDiagnosticsWindowShown && Diagnostics()) {
        BringForward(Diagnostics());
        return;
    }
    auto& s = st.main.tSpectrum;
    if (s.nMcaModel == devlink::model::Zef) {
        // Refreshes the live record first, because the feature flag tested next comes from it.
        // Other models skip both reads.
        if (devlink::QORN_QUERY_STATEZEF(s.tMcaStateZef) != 0) {
            main.QORNOffline();
            return;
        }
        if ((uint32_t(s.tMcaStateZef.lFeatureFlags) & devlink::feature::DetectorInfo) &&
            devlink::QORN_QUERY_DETECTOR_INFO(0, st.setup.tDetectorInfo) != 0) {
            main.QORNOffline();
            return;
        }
    }
    // Registered before it loads, so that the offline handling of a failed pin-5 command unloads it.
    auto* window = new DiagnosticsWindow(&owner);
    DiagnosticsPointer() = window;
    // Nothing may touch the window after a load that returns false, since the offline handling may
    // have unloaded it by then.
    if (window->Form_Load())
        window->show();
}

void UpdateDiagnostics() {
    // A failed pin-5 command has already gone offline through the window.
    if (DiagnosticsWindow* w = Diagnostics())
        (void)w->UpdateDiagnostics();
}

// The window may be unloaded from inside its own refresh or loading (a failed pin-5 command): it is let go
// at once and deleted once its caller has returned.
void UnloadDiagnosticsWindow() {
    // The pointer is emptied before Unload runs, so a nested call finds no window and does not
    // unload it a second time.
    if (DiagnosticsWindow* window = std::exchange(DiagnosticsPointer(), nullptr).data())
        window->Unload();
}

DiagnosticsWindow* Diagnostics() {
    return DiagnosticsPointer().data();
}

void ShowDebugWindow(QWidget& owner) {
    // A second request only brings the open window forward, without a sound.
    if (Debug()) {
        FocusDebugWindow();
        return;
    }
    auto* window = new DebugWindow(&owner);
    DebugPointer() = window;
    window->show();
}

// The key dispatcher sounds the warning itself.
void FocusDebugWindow() {
    if (DebugWindow* w = Debug()) {
        w->raise();
        w->activateWindow();
    }
}

void UpdateDebugInfo() {
    if (DebugWindow* w = Debug())
        w->UpdateDebugInfo();
}

void UnloadDebugWindow() {
    Close(Debug());
}

DebugWindow* Debug() {
    return DebugPointer().data();
}

QString DebugInfoText() {
    const DebugWindow* w = Debug();
    // The window has to exist and also be marked as shown in the program state; otherwise the text
    // is empty.
    return w && core::State().main.bDebugWindowShown ? w->InfoText() : QString();
}

void CmdAnalysisExtDataInput(QWidget& owner, std::function<void(bool)> setCommandChecked) {
    // The same command closes an open window, and the callback passed with that call is then
    // dropped.
    if (ExtInputWindow* w = ExtInput()) {
        Close(w);
        return;
    }
    auto* window = new ExtInputWindow(&owner, std::move(setCommandChecked));
    ExtInputPointer() = window;
    window->show();
}

bool UpdateExtInput() {
    ExtInputWindow* w = ExtInput();
    // No window counts as success, because false makes the main window go offline.
    return !w || w->UpdateExtInput();
}

void UpdateBufferedData() {
    if (ExtInputWindow* w = ExtInput())
        w->UpdateBufferedData();
}

ExtInputWindow* ExtInput() {
    return ExtInputPointer().data();
}

void ShowSetupSummary(QWidget& owner) {
    // The model in the live spectrum picks the window, and it is read anew on each call.
    if (core::State().main.tSpectrum.nMcaModel == devlink::model::Zef) {
        SummaryZefWindow window(&owner);
        core::RunModal(window);
    } else {
        SummaryWindow window(&owner);
        core::RunModal(window);
    }
}

void ShowExtWindow(QWidget& owner) {
    // Built anew each time, so the lists are filled from the live records as they stand at that
    // moment.
    ExtWindow window(&owner);
    core::RunModal(window);
}

} // namespace extension_port
