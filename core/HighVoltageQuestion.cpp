#include "core/HighVoltageQuestion.h"

#include "core/Seams.h"
#include "core/Sounds.h"
#include "platform/devlink/McaRecords.h"

namespace core {

bool HighVoltageQuestionDue(bool zef, int32_t featureFlags, int32_t highVoltage, bool warnArmed,
                            bool userGuided) {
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

} // namespace core
