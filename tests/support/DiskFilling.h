#pragma once
// A disk that fills up while a file is written: a limit on the size of written files stands in for it, and it
// binds root as well. A real small file system, where this process may mount one.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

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

// A tmpfs mounted on an existing directory while the object lives. Mounting needs the right to (root); a test
// skips where Mounted() is false.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& directory, int64_t bytes) : target_(QFile::encodeName(directory)) {
        mounted_ = mount("tmpfs", target_.constData(), "tmpfs", 0, SizeOption(bytes).c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_)
            umount2(target_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    [[nodiscard]] bool Mounted() const { return mounted_; }
    // Bytes that its files take, in whole pages.
    [[nodiscard]] int64_t UsedBytes() const {
        struct statvfs fs {};
        if (statvfs(target_.constData(), &fs) != 0)
            return -1;
        return static_cast<int64_t>(fs.f_blocks - fs.f_bfree) * static_cast<int64_t>(fs.f_frsize);
    }
    // Leaves exactly `bytes` (a whole number of pages) free beside what its files take.
    [[nodiscard]] bool LeaveFree(int64_t bytes) {
        return mount("tmpfs", target_.constData(), "tmpfs", MS_REMOUNT,
                     SizeOption(UsedBytes() + bytes).c_str()) == 0;
    }

private:
    static std::string SizeOption(int64_t bytes) { return "size=" + std::to_string(bytes); }

    QByteArray target_;
    bool mounted_ = false;
};

} // namespace testing_support
