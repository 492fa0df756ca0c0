#pragma once
// Shared variables of the setup dialogs.
#include "platform/devlink/Devlink.h"

namespace setup_dialogs {

struct SetupDialogVars {
    // The detector information block a ZEF reports (read by the high-voltage dialog and the Diagnostics
    // command, shown by the diagnostics window).
    devlink::DetectorInfo tDetectorInfo{};
};

} // namespace setup_dialogs
