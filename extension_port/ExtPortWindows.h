#pragma once
// The modeless windows of this subsystem as the main window reaches them: each exists at most once, and
// each procedure does nothing while its window is not there.
#include "core/OfflineHandler.h"

#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

namespace extension_port {

class DiagnosticsWindow;
class DebugWindow;
class ExtInputWindow;

// Where the diagnostics and debug windows send the keys they receive: to the main window, which keeps the
// keys while they are open.
using KeyForwarder = std::function<void(QKeyEvent&)>;
void InstallKeyForwarder(KeyForwarder forwarder);
void ForwardKey(QKeyEvent& event);

// Help > Diagnostics (offered while online): brings an open window forward with the warning sound; else reads
// a ZEF's state and detector information anew (a failure takes the program offline through `main`) and opens
// the window.
void CmdHelpDiagnostics(QWidget& owner, core::OfflineHandler& main);
void UpdateDiagnostics();
void UnloadDiagnosticsWindow();
DiagnosticsWindow* Diagnostics();

// Ctrl+D.
void ShowDebugWindow(QWidget& owner);
void FocusDebugWindow();
void UpdateDebugInfo();
void UnloadDebugWindow();
DebugWindow* Debug();
// The text of the debug window's pages while it is shown, for the spectrum file.
QString DebugInfoText();

// Analysis > Data input from extension port: opens the window, or closes it when it is open.
void CmdAnalysisExtDataInput(QWidget& owner, std::function<void(bool)> setCommandChecked);
[[nodiscard]] bool UpdateExtInput();
void UpdateBufferedData();
ExtInputWindow* ExtInput();

// Setup > Setup summary and Setup > Extension port: the modal windows.
void ShowSetupSummary(QWidget& owner);
void ShowExtWindow(QWidget& owner);

} // namespace extension_port
