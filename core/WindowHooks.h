#pragma once
// What the shared device routines need of the main window, which lives above the logic layer. It installs
// itself here when it exists; until then the routines go on without it.
#include "core/OfflineHandler.h"

#include <cstdint>

namespace core {

// The main window's members that the device routines call.
class MainWindowServices : public OfflineHandler {
public:
    virtual void UpdateStatusbar() = 0;
    // Locks or unlocks the window; while the setup sender's countdown runs only Esc acts (bWatchEscape).
    virtual void SetInputEnabled(bool enabled) = 0;
    // Repaints the window at once.
    virtual void Refresh() = 0;
    virtual void TakeFocus() = 0;
};

void InstallMainWindow(MainWindowServices* window);
MainWindowServices* MainWindow();

// The hourglass while the analyser is being programmed.
void SetBusyPointer(bool busy);

} // namespace core
