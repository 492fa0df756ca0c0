/*
 * Passes requests for the message window on to the host in gHost; without a host they do nothing,
 * or answer 0. AcknowledgeMessage works apart from the host and turns a help context into changes
 * of the report flags in the program state.
 */
#include "main_window/SpecialMessage.h"

#include "core/ProgramState.h"

namespace main_window {
namespace {
// Not owned: a host must be replaced by nullptr before it is destroyed.
MessageWindowHost* gHost = nullptr;

enum : int32_t {
    kPowerFail = 10006,
    kHvInhibit = 10007,
    kSlowClock = 10012,
    kAdcOverflow = 10013,
};
} // namespace

void InstallMessageWindowHost(MessageWindowHost* host) {
    gHost = host;
}

void SpecialMsgBox(const QString& message, int32_t helpContext, bool cancelButton, int16_t icon,
                   bool checkBox) {
    if (gHost)
        gHost->Show(SpecialMessage{message, helpContext, cancelButton, icon, checkBox});
}

int32_t MessageWindowHelpContext() {
    return gHost ? gHost->HelpContext() : 0;
}

void UnloadMessageWindow() {
    if (gHost)
        gHost->Unload();
}

// Power fail and HV inhibit share one report flag and ignore noMore; unknown numbers change
// nothing.
void AcknowledgeMessage(int32_t helpContext, bool noMore) {
    main_window::MainVars& iv = core::State().main;
    switch (helpContext) {
    case kPowerFail:
    case kHvInhibit:
        iv.bReportHvShutdown = false;
        break;
    case kSlowClock:
        iv.bReportSlowClock = false;
        if (noMore)
            iv.bSlowClockSuppressed = true;
        break;
    case kAdcOverflow:
        iv.bReportAdcOverflow = false;
        if (noMore)
            iv.bAdcOverflowSuppressed = true;
        break;
    default:
        break;
    }
}

void NoOperation() {}

} // namespace main_window
