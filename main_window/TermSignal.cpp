/*
 * Turns SIGTERM into a callback in the event loop by way of a non-blocking pipe. The handler
 * writes one byte, the notifier sees the reading end become readable, and Activated empties the
 * pipe and runs the callback once for each byte. The pipe and the earlier signal action are
 * file-wide state, so one watcher holds them at a time and gives them back when destroyed.
 */
#include "main_window/TermSignal.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace main_window {
namespace {

// The pipe's ends; the handler may only use async-signal-safe calls, so it writes one byte and nothing else.
std::array<int, 2> gPipe{-1, -1};
struct sigaction gPrevious {};

extern "C" void OnTermSignal(int) {
    // write may change errno while the interrupted code is about to read it, so the old value is
    // put back.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TermSignalWatcher::TermSignalWatcher(std::function<void()> onTerm, QObject* parent)
    : QObject(parent), onTerm_(std::move(onTerm)) {
    if (gPipe[0] >= 0 || ::pipe2(gPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return; // one watcher at a time
    struct sigaction action {};
    action.sa_handler = OnTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &gPrevious) != 0) {
        ::close(gPipe[0]);
        ::close(gPipe[1]);
        gPipe = {-1, -1};
        return;
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TermSignalWatcher::Activated);
}

TermSignalWatcher::~TermSignalWatcher() {
    // Without a notifier this object installed nothing, and the pipe may belong to another
    // watcher.
    if (!notifier_)
        return;
    ::sigaction(SIGTERM, &gPrevious, nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe = {-1, -1};
}

void TermSignalWatcher::Activated() {
    char bytes[16];
    ssize_t n = 0;
    int received = 0;
    while ((n = ::read(gPipe[0], bytes, sizeof bytes)) > 0)
        received += static_cast<int>(n);
    for (int i = 0; i < received; ++i) {
        if (onTerm_)
            onTerm_();
    }
}

} // namespace main_window
