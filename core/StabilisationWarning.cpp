/*
 * Puts the caller's help context and button choice into a fixed message and discards the answer to
 * it.
 */
#include "core/StabilisationWarning.h"

#include "core/Seams.h"
#include "core/Sounds.h"

namespace core {

void WarnStabilisationSwitchedOff(int helpContext, bool helpButton) {
    PlayWarningSound();
    Message m;
    m.text = QStringLiteral("Stabilization switched off.");
    m.icon = Icon::Exclamation;
    m.helpButton = helpButton;
    m.helpContext = helpContext;
    (void)ShowMessage(m);
}

} // namespace core
