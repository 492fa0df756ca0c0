#pragma once
// What the shared device routines need of windows that live above the logic layer. The main window and the
// main display install themselves here when they exist; until then the routines go on without them.
#include "core/OfflineHandler.h"
#include "core/SpectrumReset.h"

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

// The per-view state of the main diagram (view 0 MCS, view 1 amplitude spectrum).
class DisplayViewState {
public:
    virtual ~DisplayViewState() = default;
    // nChannels of the view.
    [[nodiscard]] virtual int16_t ViewChannels(int view) const = 0;
    // Shows the whole spectrum in the view; its scale mode stays.
    virtual void SetWholeView(int view, const ViewRange& range) = 0;
    virtual void ResetScaleModes() = 0;
};

void InstallDisplayViewState(DisplayViewState* display);
DisplayViewState* DisplayView();

// The hourglass while the analyser is being programmed.
void SetBusyPointer(bool busy);

} // namespace core
