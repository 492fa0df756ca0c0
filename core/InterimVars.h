#pragma once
// Display variables that the settings store reads and writes; they move to the display's own state when it
// lands. Reached as State().core.interim.
#include <array>
#include <cstdint>

namespace core {

struct InterimVars {
    // Display: graph type (0 bars, 1 line, 2 pixels) and the three graph colours (0xBBGGRR); element 0 starts
    // as the red of the colour palette, so settings saved before any palette was built keep "colored".
    int32_t lGraphType = 0;
    std::array<int32_t, 3> lGraphColor{255, 0, 0};
};

} // namespace core
