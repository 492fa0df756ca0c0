/*
 * Runs the main window against the shared program state, to check that stored settings reach the
 * graph colour and the label palette and that view keys change the presentation and scale mode.
 * The palette is read only after the display has been organised, since loading alone is checked
 * through the state.
 */
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "display/MainDisplay.h"
#include "main_window/MainWindow.h"
#include "tests/support/Fixtures.h"

#include <QFile>
#include <QLabel>

using testing_support::VeltraTest;

// The settings loader builds the look through the main window's MakeColor and MakeGrey.
TEST_F(VeltraTest, StoredLookChoosesThePalette) {
    struct Case {
        const char* stored; // nullptr: no value
        int32_t graphColor;
        QColor labels;
    };
    // The spelling "gray" is not recognised and ends in the same look as no stored value: graph
    // colour 0x0000FF with white labels.
    const Case cases[] = {{"grey", 0xC0C0C0, Qt::black},
                          {"colored", 0x0000FF, Qt::white},
                          {"gray", 0x0000FF, Qt::white},
                          {nullptr, 0x0000FF, Qt::white}};
    for (const Case& c : cases) {
        core::ScopedProgramState state;
        // Without this, a value saved by the previous case could still be on disk when the nullptr
        // case loads its settings.
        QFile::remove(core::SettingsStore::FilePath(core::ApplicationName(1)));
        if (c.stored) {
            core::SettingsStore store(core::ApplicationName(1));
            store.SetText(QStringLiteral("Display Appearance"), QStringLiteral("Color"),
                          QString::fromLatin1(c.stored));
            ASSERT_TRUE(store.Save());
        }
        main_window::MainWindow window;
        core::LoadSettings();
        EXPECT_EQ(core::State().display.lGraphColor[0], c.graphColor) << (c.stored ? c.stored : "none");
        window.OrganizeSpectrumDisplay();
        EXPECT_EQ(window.Display()->LabelYScale(0)->palette().color(QPalette::WindowText), c.labels);
    }
}

TEST_F(VeltraTest, MainWindowForwardsTheViewKeys) {
    main_window::MainWindow window;
    auto& d = S().display;
    d.nChannels = {1024, 4096};
    window.PresentationKeyPressed();
    EXPECT_EQ(d.nPresentation, 1);
    window.VerticalScaleKeyPressed();
    EXPECT_EQ(d.nScaleMode[1], 2);
    // Depends on the presentation key pressed above: the rejected key turns presentation 1 into 3.
    window.RejectedKeyPressed();
    EXPECT_EQ(d.nPresentation, 3);
    EXPECT_EQ(window.windowTitle(), "Veltra (I) [Empty spectrum] - Evaluation screen");
}
