#pragma once
// A termination signal (SIGTERM: the task manager, `kill`, the system's shutdown of a service) reaches the
// program in its event loop: the signal handler only writes a byte into a pipe, whose reading end the loop
// watches, so that the program's own unload runs outside the signal handler.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace main_window {

class TermSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handler; `onTerm` runs in the event loop once per signal received.
    explicit TermSignalWatcher(std::function<void()> onTerm, QObject* parent = nullptr);
    // Puts the earlier handler back.
    ~TermSignalWatcher() override;
    TermSignalWatcher(const TermSignalWatcher&) = delete;
    TermSignalWatcher& operator=(const TermSignalWatcher&) = delete;

    // False when the pipe or the handler could not be set up (the signal then ends the program as before).
    [[nodiscard]] bool Installed() const { return notifier_ != nullptr; }

private:
    void Activated();

    std::function<void()> onTerm_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace main_window
