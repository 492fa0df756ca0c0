#pragma once
// The question before a measurement starts with the detector voltage off: asked in guided mode while the
// warning is armed, on a KIB or on a ZEF with its power module.
#include <cstdint>
#include <functional>

namespace core {

class OfflineHandler;

[[nodiscard]] bool HighVoltageQuestionDue(bool zef, int32_t featureFlags, int32_t highVoltage, bool warnArmed,
                                          bool userGuided);
// Plays the warning and asks; true when the inspector wants the voltage turned on.
[[nodiscard]] bool AskToTurnOnHighVoltage();
// The question where it is due, and its answer: Yes shows the high-voltage dialog (showWindow) and reads the
// analyser's status again, No disarms the warning. False when the program went offline meanwhile (the window's
// QORNOffline has run); the caller stops then.
[[nodiscard]] bool OfferHighVoltage(bool zef, OfflineHandler& window, const std::function<void()>& showWindow);

} // namespace core
