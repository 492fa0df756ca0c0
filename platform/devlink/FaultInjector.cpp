/*
 * Every call goes through Execute in a fixed order: a matching hook runs, the arguments are copied
 * for the log, the failure rules are consulted, then the dropped link, and only a call that gets
 * past both reaches the inner backend. The result is logged either way. Heal clears the rules and
 * the dropped link but leaves hooks, log and the tracked time-out as they are.
 */
#include "platform/devlink/FaultInjector.h"

#include "platform/Clock.h"

#include <algorithm>

namespace devlink {
namespace {

// What a routine returns when it fails: link routines that return a value rather than a status answer "no".
int32_t FailureResult(Routine routine, int16_t status) {
    switch (routine) {
    case Routine::CommInitSelect:
    case Routine::IsCurrentUsbPort:
    case Routine::GetUsbCharger:
    case Routine::GetUsbChargerState:
    case Routine::GetCurrentLatencyTimer:
    case Routine::SetCurrentLatencyTimer:
    case Routine::OscilloscopeReset:
        return 0;
    default:
        return status;
    }
}

} // namespace

FaultInjector::FaultInjector(Backend& inner) : inner_(inner) {}

// Rebuilds a Call from the logged arguments so that its own Text does the formatting; the count is
// capped at the size of its argument array.
std::string FaultInjector::Entry::Text() const {
    Call call;
    call.routine = routine;
    call.argCount = int(std::min(args.size(), call.args.size()));
    std::copy_n(args.begin(), call.argCount, call.args.begin());
    return call.Text();
}

void FaultInjector::FailNext(Routine routine, int16_t status) {
    rules_.push_back({routine, 0, 1, status});
}

// With calls = 2, two matching calls pass and the third fails; a negative count acts like 0.
void FaultInjector::FailAfter(int calls, int16_t status, std::optional<Routine> routine) {
    rules_.push_back({routine, std::max(0, calls), 1, status});
}

void FaultInjector::FailAlways(std::optional<Routine> routine, int16_t status) {
    // A negative count skips the decrement in Fire, so the rule is never used up.
    rules_.push_back({routine, 0, -1, status});
}

void FaultInjector::BeforeCall(std::function<bool(const Call&)> when, std::function<void()> action) {
    hooks_.push_back({std::move(when), std::move(action)});
}

void FaultInjector::DropLink() {
    dropped_ = true;
}

void FaultInjector::Heal() {
    rules_.clear();
    dropped_ = false;
}

// Rules are tried in the order they were added and the first one due wins. Later rules don't see
// that call, so their skip counts stay put.
std::optional<int16_t> FaultInjector::Fire(Routine routine) {
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->routine && *it->routine != routine)
            continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        // Read before the erase below, which invalidates the iterator.
        const int16_t status = it->status;
        if (it->times > 0 && --it->times == 0)
            rules_.erase(it);
        return status;
    }
    return std::nullopt;
}

int32_t FaultInjector::Execute(Call& call) {
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
        if (!it->when(call))
            continue;
        // Taken out first: the action may make calls of its own, or set up the next hook.
        const std::function<void()> action = std::move(it->action);
        hooks_.erase(it);
        action();
        break;
    }
    // Copied before the inner backend gets the call by reference and could change it.
    Entry entry{call.routine, std::vector<int64_t>(call.args.begin(), call.args.begin() + call.argCount), 0,
                false};
    if (call.routine == Routine::CommInitSelect && call.Arg(0) > 0)
        timeoutMs_ = int32_t(call.Arg(0));
    std::optional<int16_t> failure = Fire(call.routine);
    // A rule that fired takes precedence and fails at once, without the wait. Opening, closing and
    // setting the time-out still go through on a dropped link.
    if (!failure && dropped_ && call.routine != Routine::CommInitSelect &&
        call.routine != Routine::CommClose && call.routine != Routine::SetTimeout) {
        platform::GetClock().Sleep(timeoutMs_); // nobody answers
        failure = reply::TimedOut;
    }
    if (failure) {
        entry.result = FailureResult(call.routine, *failure);
        entry.injected = true;
    } else {
        if (call.routine == Routine::CommInitSelect)
            dropped_ = false; // plugged in again
        entry.result = inner_.Execute(call);
        // A new time-out counts only once the inner backend has accepted it.
        if (call.routine == Routine::SetTimeout && entry.result == reply::Done)
            timeoutMs_ = int32_t(call.Arg(0));
    }
    log_.push_back(std::move(entry));
    return log_.back().result;
}

std::vector<std::string> FaultInjector::Calls(const std::vector<Routine>& only) const {
    std::vector<std::string> texts;
    for (const Entry& e : log_)
        if (only.empty() || std::find(only.begin(), only.end(), e.routine) != only.end())
            texts.push_back(e.Text());
    return texts;
}

int FaultInjector::Count(Routine routine) const {
    return int(std::count_if(log_.begin(), log_.end(), [&](const Entry& e) { return e.routine == routine; }));
}

} // namespace devlink
