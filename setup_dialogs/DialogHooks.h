#pragma once
// What the setup dialogs need of other parts of the program. The main window fills these when it is built;
// an empty one is skipped.
//   setup_dialogs::Hooks().UpdateDiagnostics = [] { ... };
#include <functional>

namespace setup_dialogs {

struct DialogHooks {
    // Discards the identity carried over from the last spectrum file read.
    std::function<void()> ClearFileIdentity;
    // Refreshes the diagnostics window from the live records (only called while it is shown).
    std::function<void()> UpdateDiagnostics;
};

DialogHooks& Hooks();

} // namespace setup_dialogs
