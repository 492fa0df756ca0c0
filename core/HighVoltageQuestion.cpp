/*
 * Decides whether a measurement is about to start with the detector voltage at zero, asks about it
 * and carries out the answer. OfferHighVoltage takes those steps in that order on the live
 * records, and its result tells the caller whether the start may go on.
 */
#include "core/HighVoltageQuestion.h"

#include "core/DeviceLink.h"
#include "core/OfflineHandler.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "platform/devlink/McaRecords.h"

namespace core {

bool HighVoltageQuestionDue(bool zef, int32_t featureFlags, int32_t highVoltage, bool warnArmed,
                            bool userGuided) {
    // A KIB passes without a look at its feature flags; only a ZEF has to show the power module
    // bit.
    const bool powerModule = !zef || (featureFlags & devlink::feature::PowerModule) != 0;
    return highVoltage == 0 && warnArmed && userGuided && powerModule;
}

bool AskToTurnOnHighVoltage() {
    PlayWarningSound();
    Message m;
    m.text = QStringLiteral("Detector high voltage is off.\r\rTurn on?");
    m.buttons = Buttons::YesNo;
    m.icon = Icon::Exclamation;
    m.helpButton = true;
    m.helpContext = 10301;
    return ShowMessage(m) == Answer::Yes;
}

bool OfferHighVoltage(bool zef, OfflineHandler& window, const std::function<void()>& showWindow) {
    ProgramState& state = State();
    const SpectrumRecord& live = state.main.tSpectrum;
    if (!HighVoltageQuestionDue(zef, live.tMcaStateZef.lFeatureFlags, live.tMcaPower.lHighVoltage,
                                state.main.bWarnHighVoltageOff, state.core.bUserGuidedMode))
        return true;
    if (!AskToTurnOnHighVoltage()) {
        // Later calls then return true at the due test until the flag is set again.
        state.main.bWarnHighVoltageOff = false;
        return true;
    }
    PlayWarningSound();
    showWindow();
    // The link may have gone while the dialog was shown, so the flag is read again before the
    // analyser is queried.
    if (!state.core.bMcaOnline) {
        window.QORNOffline();
        return false;
    }
    return QueryDeviceStatus(window);
}

} // namespace core
