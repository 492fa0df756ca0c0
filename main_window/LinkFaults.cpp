/*
 * Reads an environment variable into options and, when they ask for anything, builds an object
 * that puts a FaultInjector in front of the current device backend for as long as the object
 * lives. The shortcut and the single-shot timer both end in the same DropLink call.
 */
#include "main_window/LinkFaults.h"

#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/FaultInjector.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace main_window {
namespace {

class InstalledLinkFaults final : public LinkFaults {
public:
    InstalledLinkFaults(QWidget& window, const LinkFaultOptions& options)
        : injector_(devlink::CurrentBackend()), installed_(injector_) {
        if (options.key) {
            auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D), &window);
            shortcut->setContext(Qt::ApplicationShortcut);
            shortcut_ = shortcut;
            QObject::connect(shortcut, &QShortcut::activated, [this] { injector_.DropLink(); });
        }
        if (options.afterSeconds > 0) {
            timer_ = new QTimer(&window);
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, [this] { injector_.DropLink(); });
            timer_->start(options.afterSeconds * 1000);
        }
    }
    // Both lambdas hold this object's address, so the shortcut and the timer must go before
    // injector_ does. When the window has already deleted them the QPointers are null, and
    // deleting null does nothing.
    ~InstalledLinkFaults() override {
        delete shortcut_;
        delete timer_;
    }

private:
    // Declared before installed_, so it is built first, around the backend current at that moment,
    // and destroyed last.
    devlink::FaultInjector injector_;
    devlink::ScopedBackend installed_;
    // Children of the window, which may go first.
    QPointer<QShortcut> shortcut_;
    QPointer<QTimer> timer_;
};

} // namespace

// The last valid number wins: "key,30,5" gives key and 5 seconds. Zero, negative numbers and
// unknown words change nothing.
LinkFaultOptions ParseLinkFaultOptions(const QString& text) {
    LinkFaultOptions options;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        bool number = false;
        const int seconds = item.toInt(&number);
        if (item.compare(QLatin1String("key"), Qt::CaseInsensitive) == 0)
            options.key = true;
        else if (number && seconds > 0)
            options.afterSeconds = seconds;
    }
    return options;
}

std::unique_ptr<LinkFaults> InstallLinkFaultsFromEnvironment(QWidget& window) {
    const LinkFaultOptions options = ParseLinkFaultOptions(qEnvironmentVariable("VELTRA_DROP_LINK"));
    if (!options.key && options.afterSeconds == 0)
        return nullptr;
    return std::make_unique<InstalledLinkFaults>(window, options);
}

} // namespace main_window
