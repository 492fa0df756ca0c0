#pragma once
// The rules of the visual LLD/ULD window that need no window: which of F2 (LLD) and F3 (ULD) the cursor
// allows, the readouts, and how many channels a transfer reads.
#include "visual_view/VisualVars.h"

#include <QString>
#include <cstdint>

namespace visual_view {

// The F2 and F3 bits for cursor channel c: the LLD only below the ULD, the ULD only above the LLD and not
// above the maximum ULD, neither on a limit.
[[nodiscard]] int32_t DiscriminatorKeyBits(int16_t c, int16_t lld, int16_t uld, int16_t maxUld);
// A limit as its readout: the channel, or on the keV axis its energy with two decimals.
[[nodiscard]] QString LimitText(int16_t channel, bool energyAxis);
// The ROI under the cursor as its readout, or an empty text when the cursor is in none.
[[nodiscard]] QString RoiUnderCursorText(const VisualVars& v);
// The channels a transfer reads: the analyser's count, at most a full spectrum, in whole blocks.
[[nodiscard]] int TransferChannels(int16_t adcChannels);

} // namespace visual_view
