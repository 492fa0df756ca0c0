/*
 * Answers questions about the live setup from the program state and clears a repeat mode that no
 * longer fits. ContradictsRepeatMode takes the setup as arguments, so a dialog can test values
 * before it stores them; ResetToNoRepeat changes the program's variables first and the analyser
 * after them.
 */
#include "setup_dialogs/SetupRules.h"

#include "core/DeviceCalls.h"
#include "core/ProgramState.h"
#include "core/SpectrumReset.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/DialogHooks.h"

#include <algorithm>
#include <limits>

namespace setup_dialogs {

core::SpectrumRecord& Live() {
    return core::State().main.tSpectrum;
}

bool Online() {
    return core::State().core.bMcaOnline;
}

bool IsZef() {
    return Live().nMcaModel == devlink::model::Zef;
}

int32_t MaxUld(int32_t channels, bool zef) {
    // 1024 channels give 1023 on the ZEF and 1024 - 32 - 1 = 991 otherwise.
    return zef ? channels - 1 : channels - channels / 32 - 1;
}

bool ContradictsRepeatMode(int16_t repeatMode, bool zef, int64_t timePerChannel, int16_t adcChannels,
                           int16_t mcsChannels, int16_t mcsInputType, bool rejected) {
    if (repeatMode != 1 && repeatMode != 4)
        return false;
    // Units of 100 us become ms: 4096 channels of 1000 units (100 ms) last 409600 ms. Doubles keep
    // the product from overflowing.
    const double sweepMs = double(mcsChannels) * double(timePerChannel) / 10.0;
    if (sweepMs > 2147483647.0)
        return true;
    const auto dwell = int32_t(std::clamp<int64_t>(timePerChannel, 0, std::numeric_limits<int32_t>::max()));
    if (!core::IsDwellTimeSufficient(dwell, adcChannels, mcsChannels, mcsInputType, rejected))
        return true;
    if (!zef && repeatMode == 1 && mcsInputType != devlink::mcsinput::ExternalTtl &&
        int32_t(adcChannels) + mcsChannels > 6144)
        return true;
    return !zef && repeatMode == 4 && mcsInputType == devlink::mcsinput::ExternalTtl;
}

bool ResetToNoRepeat(core::OfflineHandler& window) {
    auto& state = core::State();
    state.main.nRepeatMode = 0;
    state.main.tSpectrum.tMcaState.nSweeps = 0;
    if (!state.core.bMcaOnline)
        return true;
    // The && skips the second call once the first has failed.
    return core::Done(devlink::QORN_SET_REPEAT(0), window) &&
           core::Done(devlink::QORN_SET_USER_DATA(8, qornfncs::RepeatDataToUserData(0, false, 0)), window);
}

void ForgetFileIdentity() {
    if (Hooks().ClearFileIdentity)
        Hooks().ClearFileIdentity();
}

} // namespace setup_dialogs
