#pragma once
// Dropping the link to the simulated analyser by hand, for trying out how the program loses and regains it.
// VELTRA_DROP_LINK switches it on: "key" makes Ctrl+Alt+D pull the cable, a number of seconds pulls it that
// long after the start, and both may be given ("key,30"). Connecting again plugs the cable back in.
#include <QString>

#include <memory>

class QWidget;

namespace main_window {

struct LinkFaultOptions {
    bool key = false;
    int afterSeconds = 0; // 0: no timer
};

// "key", "30", "key,30"; anything else is ignored.
LinkFaultOptions ParseLinkFaultOptions(const QString& text);

class LinkFaults {
public:
    virtual ~LinkFaults() = default;
};

// Puts the fault injector in front of the device library when VELTRA_DROP_LINK asks for it; nullptr when it
// does not. The key and the timer act on `window`.
std::unique_ptr<LinkFaults> InstallLinkFaultsFromEnvironment(QWidget& window);

} // namespace main_window
