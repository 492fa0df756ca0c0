/*
 * Hands one fixed sound identifier per function to PlaySound.
 */
#include "core/Sounds.h"

#include "core/Seams.h"

namespace core {

void PlayWarningSound() {
    PlaySound(Sound::Warning);
}
void PlayShortSound() {
    PlaySound(Sound::Short);
}

} // namespace core
