#include "tests/support/Fixtures.h"

using testing_support::VeltraTest;

TEST_F(VeltraTest, FreshStateHasStartUpDefaults) {
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(S().main.sTitle, " [Empty spectrum]");
}

TEST_F(VeltraTest, NestedStateIsRestored) {
    S().core.bMcaOnline = true;
    {
        core::ScopedProgramState inner;
        EXPECT_FALSE(core::State().core.bMcaOnline);
    }
    EXPECT_TRUE(core::State().core.bMcaOnline);
}
