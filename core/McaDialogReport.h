#pragma once
// What the visual threshold window tells the MCA dialog when it opens: the dialog clears the spectra when it
// closes, and the settings that the window leaves in the analyser (threshold in tenths of a per cent on a
// ZEF, in whole per cent on a KIB).
#include <cstdint>

namespace core {

struct McaDialogReport {
    bool reported = false;
    bool bClear = false;
    int16_t nUsedMcaChannels = 0;
    int16_t nUsedLLD = 0;
    int16_t nUsedULD = 0;
    int16_t nUsedMcaInputAdc = 0;
    int16_t nUsedThreshold = 0;
};

} // namespace core
