/*
 * Builds the 16-bit start code: StartFlags derives trigger bits from the port features, and
 * StartCode merges them with the repeat mode.
 */
#include "main_window/Acquisition.h"
#include "platform/devlink/Devlink.h"

namespace main_window {

uint16_t StartFlags(int16_t model, const devlink::McaStateZefEx& zefEx) {
    if (model != devlink::model::Zef)
        return 0;
    // The parts index the feature bytes from A = 0; several triggers may be set together.
    const auto feature = [&](int part) { return zefEx.byExtPortFeature[static_cast<size_t>(part)]; };
    constexpr int kPartC = 2;
    constexpr int kPartE = 4;
    constexpr int kPartF = 5;
    uint16_t flags = 0;
    if (feature(kPartE) == 2 || feature(kPartE) == 3)
        flags |= devlink::startcode::TriggerE;
    if (feature(kPartC) == 2 || feature(kPartC) == 3)
        flags |= devlink::startcode::TriggerC;
    if (feature(kPartF) == 10 || feature(kPartF) == 11)
        flags |= devlink::startcode::TriggerF;
    return flags;
}

int16_t StartCode(int16_t activeRepeatMode, uint16_t startFlags) {
    // Only the last two digits count, shifted up by one: mode 203 without flags gives 4.
    const auto code = static_cast<uint16_t>(activeRepeatMode % 100 + 1) | startFlags;
    return static_cast<int16_t>(code);
}

} // namespace main_window
