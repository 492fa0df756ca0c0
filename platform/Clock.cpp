/*
 * Provides the real and the manual clock and the pointer that decides which one GetClock returns.
 * The pointer doesn't own its clock, so an installed clock must outlive its use, and scoped clocks
 * must end in reverse order.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace platform {
namespace {
RealClock gRealClock;
Clock* gClock = &gRealClock;
} // namespace

int64_t RealClock::NowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

void RealClock::Sleep(int64_t ms, bool processEvents) {
    if (ms <= 0)
        return;
    if (!processEvents) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // The 1 ms pause keeps the loop from spinning when no events are pending; a slow event handler
    // can stretch the wait beyond ms.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void ManualClock::Sleep(int64_t ms, bool processEvents) {
    if (ms <= 0)
        return;
    now_ += ms;
    slept_ += ms;
    if (processEvents)
        QCoreApplication::processEvents();
}

Clock& GetClock() {
    return *gClock;
}
void SetClock(Clock* clock) {
    gClock = clock ? clock : &gRealClock;
}

ScopedClock::ScopedClock(Clock& clock) : previous_(&GetClock()) {
    SetClock(&clock);
}
ScopedClock::~ScopedClock() {
    SetClock(previous_);
}

} // namespace platform
