/*
 * Passes prompt text to the installed host through the program state, so the text is stored even
 * without a host.
 */
#include "core/Prompt.h"

#include "core/ProgramState.h"

namespace core {
namespace {
TipHost* gHost = nullptr;
}

void InstallTipHost(TipHost* host) {
    gHost = host;
}

void ShowTip(const QString& text) {
    // Must precede ShowText, which takes no text and uses sTipText.
    State().core.sTipText = text;
    if (gHost)
        gHost->ShowText();
}

void HideTip() {
    if (State().core.TipShown && gHost)
        gHost->Unload();
}

} // namespace core
