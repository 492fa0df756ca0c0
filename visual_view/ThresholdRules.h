#pragma once
// The texts and bounds of the visual threshold window, kept apart from the window so they can be checked
// without one. The threshold is whole per cent on a KIB and tenths of a per cent on a ZEF.
#include <QString>
#include <cstdint>

namespace visual_view {

[[nodiscard]] int16_t MaxThreshold(bool zef);
// The hint under the diagram: which keys move the threshold from where it stands.
[[nodiscard]] QString ThresholdHint(int16_t threshold, bool zef);
// The dead-time readout from the analyser's dead-time rate in ms per second.
[[nodiscard]] QString DeadTimeText(int16_t deadTimeRate);

} // namespace visual_view
