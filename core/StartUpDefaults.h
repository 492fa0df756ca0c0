#pragma once
// The start-up values of the shared variables and of the live device records. Everything not set here keeps
// what it holds: at start-up that is zero or empty, or what the settings store has read (the trend
// parameters, the inspection texts, the rejected-spectrum switch).
#include "core/ProgramState.h"

namespace core {

void ApplyStartUpDefaults(ProgramState& state);

} // namespace core
