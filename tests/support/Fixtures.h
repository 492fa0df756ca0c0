#pragma once
// The common ground of a test: a fresh program state with its start-up defaults, a manual clock, the seam
// recorder, and a private home directory so that settings and data never leak between tests.
#include "core/ProgramState.h"
#include "platform/Clock.h"
#include "tests/support/SeamRecorder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testing_support {

// Points HOME and the XDG directories at a fresh temporary directory for its lifetime.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldConfig_, oldData_;
};

class VeltraTest : public ::testing::Test {
protected:
    ScopedHome home;
    core::ScopedProgramState programState;
    platform::ManualClock clock;
    platform::ScopedClock clockScope{clock};
    SeamRecorder seams;

    core::ProgramState& S() { return programState.get(); }
};

} // namespace testing_support
