#pragma once
// Waits inside a sequence of device calls (the setup sender, the connection dialog): the windows keep being
// painted and their timers run, but the user's input waits, and the poll does not talk to the analyser in the
// midst of the sequence.
#include <cstdint>

namespace core {

// Marks a device sequence for its lifetime; sequences may nest.
class DeviceSequence {
public:
    DeviceSequence();
    ~DeviceSequence();
    DeviceSequence(const DeviceSequence&) = delete;
    DeviceSequence& operator=(const DeviceSequence&) = delete;
};

// True while a device sequence runs: a poll tick then does nothing.
[[nodiscard]] bool InDeviceSequence();

// Sleeps on the clock for `ms`, letting pending paint and timer events run in slices of at most 50 ms; user
// input is not taken meanwhile. Counts as a device sequence while it sleeps.
void PaintedSleep(int64_t ms);

} // namespace core
