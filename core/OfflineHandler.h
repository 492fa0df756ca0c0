#pragma once
// The offline convention: a routine that talks to the analyser on a window's behalf is handed that window
// and, after the first failed device call, calls its QORNOffline and reports failure. Every window handed to
// such a routine implements this.
namespace core {

class OfflineHandler {
public:
    virtual ~OfflineHandler() = default;
    // Clears bMcaOnline and closes the window (or, for the main window, takes the whole program offline).
    virtual void QORNOffline() = 0;
};

} // namespace core
