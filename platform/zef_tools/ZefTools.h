#pragma once
// The ZEF's oscilloscope and debug-information libraries, as far as the program calls them. Both talk to the
// analyser over the device library's open link.
#include <cstdint>
#include <functional>
#include <vector>

namespace zef_tools {

// Brings a ZEF that the oscilloscope tool left in oscilloscope mode back to normal operation, with the
// application tag that was there before. 0 when it failed.
int16_t ResetMcaZefOscilloscope();

// Writes the analyser's debug text, at most size - 1 characters and a NUL, into `buffer`. The result is the
// device library's status (0 when done); callers need not look at it.
int32_t GetMcaZefDebugInfo(char* buffer, int32_t size);

// The oscilloscope tool: shows the analyser's signal in a window owned by ownerWindow (a native window
// handle) and blocks until it is closed. -1 when the link is still usable, any other value when the analyser
// was lost. The window is the program's own (this layer draws nothing) and is installed by it; without one
// the tool is not available and the call returns -1 at once.
int16_t RunMcaZefOscilloscope(int32_t ownerWindow);
using OscilloscopeViewer = std::function<int16_t(int32_t ownerWindow)>;
void InstallOscilloscopeViewer(OscilloscopeViewer viewer);
[[nodiscard]] bool OscilloscopeAvailable();

// One sweep of the oscilloscope: the signal after shaping in ADC values (0 .. 16383), one sample per
// 0.1 µs, with the baseline and the trigger level the analyser works with.
inline constexpr int kTraceSamples = 512;
struct OscilloscopeTrace {
    std::vector<int16_t> samples;
    int16_t baseline = 0;
    int16_t triggerLevel = 0;
};
// Reads a sweep; the device library's status (0 when done).
int16_t ReadOscilloscopeTrace(OscilloscopeTrace& trace);

} // namespace zef_tools
