#include "main_window/MainWindow.h"
#include "tests/support/Fixtures.h"

using testing_support::VeltraTest;

TEST_F(VeltraTest, MainWindowOpensWithTheEmptySpectrumCaption) {
    main_window::MainWindow w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Veltra (I) [Empty spectrum] - Evaluation screen");
    w.close();
}
