#pragma once
// What a benchmark of a window needs around it: a private home for the settings and the simulated analysers'
// files, fresh program state and the manual clock. Declare it first, so it outlives what uses it.
#include "core/ProgramState.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace bench {

struct PrivateHome {
    QTemporaryDir home;
    bool homeSet = [this] {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        return true;
    }();
    core::ScopedProgramState state;
    platform::ManualClock clock;
    platform::ScopedClock clockScope{clock};

    [[nodiscard]] QString SimDirectory() const { return home.path() + "/sim"; }
};

} // namespace bench
