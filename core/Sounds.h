#pragma once
// The program's two sounds, both through the sound seam: the warning before a warning, error or question and
// whenever a command is refused, and the short one when the cursor reaches the edge of the shown range.

namespace core {

void PlayWarningSound();
void PlayShortSound();

} // namespace core
