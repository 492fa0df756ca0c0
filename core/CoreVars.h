#pragma once
// Shared variables of the core services and device link, with their start-up defaults.
#include "core/SettingsVars.h"

#include <cstdint>

namespace core {

struct CoreVars : SettingsVars {
    bool bMcaOnline = false;
};

} // namespace core
