#pragma once
// The warning that a setup change stopped the analyser's peak stabilisation, as every setup dialog gives it.

namespace core {

// The warning sound, then "Stabilization switched off." with the exclamation icon.
void WarnStabilisationSwitchedOff(int helpContext, bool helpButton = true);

} // namespace core
