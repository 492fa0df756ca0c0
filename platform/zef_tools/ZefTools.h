#pragma once
// The ZEF's oscilloscope and debug-information libraries, as far as the program calls them. Both talk to the
// analyser over the device library's open link.
#include <cstdint>

namespace zef_tools {

// Brings a ZEF that the oscilloscope tool left in oscilloscope mode back to normal operation, with the
// application tag that was there before. 0 when it failed.
int16_t ResetMcaZefOscilloscope();

// Writes the analyser's debug text, at most size - 1 characters and a NUL, into `buffer`. The result is the
// device library's status (0 when done); callers need not look at it.
int32_t GetMcaZefDebugInfo(char* buffer, int32_t size);

} // namespace zef_tools
