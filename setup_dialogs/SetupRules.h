#pragma once
// Rules the setup dialogs share: the largest ULD of a channel count, the conflict of a setup with the
// analyser's own repeat modes, and the reset to no repeat mode that resolves it.
#include "core/SpectrumRecord.h"

#include <cstdint>

namespace core {
class OfflineHandler;
}

namespace setup_dialogs {

// The spectrum in memory with the live device records, and whether the analyser is online.
[[nodiscard]] core::SpectrumRecord& Live();
[[nodiscard]] bool Online();
[[nodiscard]] bool IsZef();

// n - 1 on the ZEF; n - n/32 - 1 on the KIB, whose top 1/32 of the channels is never inside the window.
[[nodiscard]] int32_t MaxUld(int32_t channels, bool zef);

// Whether one sweep of the analyser's own repeat (modes 1 and 4) cannot serve this setup: it would last
// longer than 2^31 - 1 ms, its spectra cannot be read out in time, or the KIB cannot run it. timePerChannel
// in 100 us.
[[nodiscard]] bool ContradictsRepeatMode(int16_t repeatMode, bool zef, int64_t timePerChannel,
                                         int16_t adcChannels, int16_t mcsChannels, int16_t mcsInputType,
                                         bool rejected);

// No repeat mode and no preset sweeps; online the analyser is told too (no repeat, repeat word of kind 0).
// False after a failed call, which the window's QORNOffline has handled.
[[nodiscard]] bool ResetToNoRepeat(core::OfflineHandler& window);

// The carried-over file identity discarded (through the installed hook).
void ForgetFileIdentity();

} // namespace setup_dialogs
