/*
 * Saves HOME, XDG_CONFIG_HOME and XDG_DATA_HOME in the initialiser list, before the constructor
 * body points them into the temporary directory, and writes them back on destruction.
 */
#include "tests/support/Fixtures.h"

namespace testing_support {

ScopedHome::ScopedHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8());
}

ScopedHome::~ScopedHome() {
    qputenv("HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_DATA_HOME", oldData_);
}

} // namespace testing_support
