/*
 * Holds the one DialogHooks object that all callers share, created on first use.
 */
#include "setup_dialogs/DialogHooks.h"

namespace setup_dialogs {

DialogHooks& Hooks() {
    static DialogHooks hooks;
    return hooks;
}

} // namespace setup_dialogs
