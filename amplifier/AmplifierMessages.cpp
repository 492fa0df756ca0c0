/*
 * Builds one exclamation message with a Help button from the caller's text and ignores which
 * button closed it.
 */
#include "amplifier/AmplifierMessages.h"

#include "core/Seams.h"
#include "core/Sounds.h"

namespace amplifier {

void Warn(const QString& text, int helpContext) {
    core::PlayWarningSound();
    core::Message m;
    m.text = text;
    m.icon = core::Icon::Exclamation;
    m.helpButton = true;
    m.helpContext = helpContext;
    (void)core::ShowMessage(m);
}

} // namespace amplifier
