/*
 * Counts nested device sequences in the program state and waits in slices between runs of the
 * event loop, so a wait inside a longer sequence leaves that one marked.
 */
#include "core/PaintedWait.h"

#include "core/ProgramState.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace core {
namespace {
constexpr int64_t kSliceMs = 50;
} // namespace

DeviceSequence::DeviceSequence() {
    ++State().core.nDeviceSequences;
}

DeviceSequence::~DeviceSequence() {
    int16_t& n = State().core.nDeviceSequences;
    n = static_cast<int16_t>(std::max(0, n - 1));
}

bool InDeviceSequence() {
    return State().core.nDeviceSequences > 0;
}

void PaintedSleep(int64_t ms) {
    DeviceSequence sequence;
    platform::Clock& clock = platform::GetClock();
    const int64_t end = clock.NowMs() + ms;
    // What is left is measured against the clock, so slow event handlers shorten the wait still to
    // come; with idle ones, 120 ms is slept as 50, 50 and 20.
    for (int64_t left = ms; left > 0; left = end - clock.NowMs()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        clock.Sleep(std::min(left, kSliceMs));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace core
