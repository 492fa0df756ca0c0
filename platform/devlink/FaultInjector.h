#pragma once
// A backend around another one that makes calls fail on purpose and writes down every call with its
// arguments, so tests can provoke each failure the program must survive and assert the exact sequence of
// calls it made. A failed call never reaches the analyser behind it, as when the link loses it. It can also
// let time pass just before a chosen call.
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace devlink {

class FaultInjector final : public Backend {
public:
    explicit FaultInjector(Backend& inner);

    int32_t Execute(Call& call) override;

    // The next call of `routine` fails with `status`.
    void FailNext(Routine routine, int16_t status = reply::LinkError);
    // After `calls` more calls (of any routine, or of `routine` only) have passed, the next one fails.
    void FailAfter(int calls, int16_t status = reply::LinkError,
                   std::optional<Routine> routine = std::nullopt);
    // Every call of `routine` (of every routine without one) fails until Heal.
    void FailAlways(std::optional<Routine> routine = std::nullopt, int16_t status = reply::LinkError);
    // The cable is pulled: every call waits for the link's time-out and fails until COMM_INIT_SELECT opens
    // again.
    void DropLink();
    // Removes every failure rule and mends a dropped link.
    void Heal();
    // Runs `action` once, just before the first call that `when` picks goes on (`when` sees each call in
    // turn until it picks one): a test lets the analyser's time run on at a chosen point of a sequence, as a
    // program stalled there would.
    void BeforeCall(std::function<bool(const Call&)> when, std::function<void()> action);

    struct Entry {
        Routine routine;
        std::vector<int64_t> args;
        int32_t result;
        bool injected; // failed here, never reached the analyser
        [[nodiscard]] std::string Text() const;
    };
    [[nodiscard]] const std::vector<Entry>& Log() const { return log_; }
    // The calls as text, "QORN_SET_GAIN(10, 5000)", optionally only those of the listed routines.
    [[nodiscard]] std::vector<std::string> Calls(const std::vector<Routine>& only = {}) const;
    [[nodiscard]] int Count(Routine routine) const;
    void ClearLog() { log_.clear(); }

private:
    struct Rule {
        std::optional<Routine> routine;
        int skip = 0;
        int times = 1; // < 0: always
        int16_t status = reply::LinkError;
    };
    std::optional<int16_t> Fire(Routine routine);

    Backend& inner_;
    std::vector<Rule> rules_;
    struct Hook {
        std::function<bool(const Call&)> when;
        std::function<void()> action;
    };
    std::vector<Hook> hooks_;
    std::vector<Entry> log_;
    bool dropped_ = false;
    int32_t timeoutMs_ = 1000;
};

} // namespace devlink
