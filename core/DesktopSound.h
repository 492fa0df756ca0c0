#pragma once
// The program's two sounds on the desktop: the sound theme's "dialog-warning" for the warning sound and
// "bell" for the short one, played by the desktop's sound server; where no sound server answers (or the theme
// lacks the sound) the window system's beep stands in.
#include "core/Seams.h"

#include <functional>

namespace core {

// The sound theme's event name for a sound.
[[nodiscard]] const char* EventSoundId(Sound sound);

// Plays the sound through `play` (which returns 0 when the sound server took it); `beep` when it did not.
void PlayEventSound(Sound sound, const std::function<int(const char* eventId)>& play,
                    const std::function<void()>& beep);

// The sound handler main() installs; `beep` stands in where the sound server does not take a sound (the
// window system's beep when empty).
[[nodiscard]] SoundHandler DesktopSoundHandler(std::function<void()> beep = {});

} // namespace core
