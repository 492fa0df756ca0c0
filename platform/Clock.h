#pragma once
// The clock and sleeping: real in the program, a manual clock in tests so that nothing ever sleeps there.
// Time is wall time in milliseconds since 1970-01-01 00:00 UTC; everything that waits, times out or
// stamps a measurement reads it here.
#include <cstdint>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual int64_t NowMs() const = 0;
    // Waits; with processEvents the window system's pending messages run meanwhile.
    virtual void Sleep(int64_t ms, bool processEvents = false) = 0;
};

class RealClock final : public Clock {
public:
    [[nodiscard]] int64_t NowMs() const override;
    void Sleep(int64_t ms, bool processEvents = false) override;
};

// Time moves only when told to; Sleep moves it at once.
class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t startMs = kDefaultStartMs) : now_(startMs) {}
    [[nodiscard]] int64_t NowMs() const override { return now_; }
    void Sleep(int64_t ms, bool processEvents = false) override;
    void Advance(int64_t ms) { now_ += ms > 0 ? ms : 0; }
    void Set(int64_t ms) { now_ = ms; }
    [[nodiscard]] int64_t SleptMs() const { return slept_; }

    // 2026-03-02 09:30:00 UTC: a fixed, ordinary working day.
    static constexpr int64_t kDefaultStartMs = 1772443800000;

private:
    int64_t now_;
    int64_t slept_ = 0;
};

Clock& GetClock();
// Installs a clock for the life of the program or of a test; nullptr restores the real clock.
void SetClock(Clock* clock);

// Installs a clock for one scope and puts the previous one back.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace platform
