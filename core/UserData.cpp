#include "core/UserData.h"

namespace core {

bool TagAllowsTakeOver(const QString& tag, bool siblingStateReusable) {
    return tag == kTagVeltra || tag == kTagOldVeltra || (tag == kTagSibling && siblingStateReusable);
}

bool IsDeviceStateReusableFor(const devlink::McaState& state, const devlink::McaStateZef& zef) {
    if (state.nMode != devlink::mode::Mca || state.nMcsChannels == 0) {
        return false;
    }
    return !(devlink::IsZefState(state) && zef.nBusy != 0);
}

int32_t StabilisationWord(int16_t userSetting, bool stabilisationOn) {
    const int64_t word = int64_t(userSetting) + (stabilisationOn ? 0x10000 : 0);
    return int32_t(uint32_t(uint64_t(word) & 0xFFFFFFFFu));
}

int32_t OptionFlagsWord(int32_t oldWord, int32_t bits, bool set) {
    const int32_t word = set ? (oldWord | bits) : (oldWord & ~bits);
    return word | kOptionWordValid;
}

} // namespace core
