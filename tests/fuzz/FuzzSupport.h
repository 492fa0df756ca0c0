#pragma once
// What every fuzz target needs around one input: a private home made once per process, and per input a fresh
// program state on a manual clock whose questions are answered by their default buttons. The same code runs
// under libFuzzer (clang) and in the corpus replay of the normal test command (any compiler).
#include "core/ProgramState.h"
#include "core/WindowHooks.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Once per process: the Qt core application, a private home (HOME and the XDG directories), UTC.
void InitProcess();
// The private home's path.
QString Home();

// The program state that lives as long as the process, for targets whose code must leave it alone: a fresh
// state per input costs more than the code under test.
core::ProgramState& ProcessState();

// One input's world: the program state as at start-up, on a manual clock. Messages are answered by their
// default buttons, sounds and help are dropped. The state is one for the whole run, put back to its start-up
// values for each input by a copy into the memory it already has: a fresh state per input (megabytes of
// spectrum rows, under the sanitizer's quarantine always new pages) cost more than most inputs' work.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    core::ProgramState& S() { return state_; }
    platform::ManualClock& Clock() { return clock_; }

private:
    core::ProgramState& state_;
    platform::ManualClock clock_;
    platform::ScopedClock clockScope_{clock_};
};

// The main window as the device routines see it: going offline closes the link.
struct OfflineMain final : core::MainWindowServices {
    void QORNOffline() override {
        core::State().core.bMcaOnline = false;
        (void)devlink::COMM_CLOSE();
    }
    void UpdateStatusbar() override {}
    void SetInputEnabled(bool) override {}
    void Refresh() override {}
    void TakeFocus() override {}
};

// Reads an input from its front: a few option bytes, then the rest as the file.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte, 0 when none is left.
    uint8_t Byte();
    // The next n bytes' worth (fewer at the end), as a little-endian number.
    uint64_t Number(int bytes);
    [[nodiscard]] size_t Left() const { return size_ - at_; }
    // Everything not taken yet.
    std::string_view Rest();
    QByteArray RestBytes();

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Writes `bytes` to a file in the private home and returns its path.
QString WriteFile(const QString& name, std::string_view bytes);

// Stops the run when a property that must hold for every input fails: libFuzzer and the replay both report
// the abort with the input that caused it.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
    if (!condition)
        Fail(what);
}

} // namespace fuzz
