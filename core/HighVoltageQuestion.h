#pragma once
// The question before a measurement starts with the detector voltage off: asked in guided mode while the
// warning is armed, on a KIB or on a ZEF with its power module.
#include <cstdint>

namespace core {

[[nodiscard]] bool HighVoltageQuestionDue(bool zef, int32_t featureFlags, int32_t highVoltage, bool warnArmed,
                                          bool userGuided);
// Plays the warning and asks; true when the inspector wants the voltage turned on.
[[nodiscard]] bool AskToTurnOnHighVoltage();

} // namespace core
