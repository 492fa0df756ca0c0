#pragma once
// A disk that fills up while a file is written: a limit on the size of written files stands in for it, and it
// binds root as well.
#include <csignal>
#include <sys/resource.h>

namespace testing_support {

// Runs `run` with every written file limited to `bytes`; returns what `run` returns.
template <class F> auto WithDiskFillingUp(F run, rlim_t bytes = 4096) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore() {
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{saved, previousHandler};
    return run();
}

} // namespace testing_support
