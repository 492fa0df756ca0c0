#pragma once
// File permissions as an inspector meets them: tests run as root, which ignores them. The thread's
// file-system user and group become nobody's for a while, which drops root's right to override permissions.
#include <sys/fsuid.h>
#include <unistd.h>

namespace testing_support {

// Runs `run` with nobody's file rights when the test runs as root (as it is otherwise); returns what `run`
// returns.
template <class F> auto WithUserFileRights(F run) {
    struct Restore {
        bool active;
        ~Restore() {
            if (active) {
                setfsuid(0);
                setfsgid(0);
            }
        }
    } restore{geteuid() == 0};
    if (restore.active) {
        setfsgid(65534);
        setfsuid(65534);
    }
    return run();
}

} // namespace testing_support
