// The incremental cursor drawing: after every key step and drag step the diagram's back buffer holds what a
// full repaint of the same state draws, for every graph type, with and without the additional trace, inside
// and outside ROIs, while marking, zoomed in and out, and on a diagram wider than 512 pixels.
#include "core/ProgramState.h"
#include "display/MainDisplay.h"
#include "keyboard/CursorEditor.h"
#include "main_window/MainWindow.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <optional>
#include <string>

namespace {

// Drives the cursor with synthetic key and mouse events and compares the picture each checked step
// leaves in the back buffer with one drawn from scratch. Build writes a spectrum, ROIs and a view
// straight into the installed program state and opens a main window on it; Key and Mouse then act
// on that window. SameAsFullRepaint leaves a full repaint behind, so a failure belongs to the
// steps since the previous check. A case needs its ScopedProgramState before Build and has to drop
// the window before that state ends.
class CursorDrawingTest : public testing_support::VeltraTest {
protected:
    struct Setup {
        int view;   // 0 MCS, 1 amplitude
        bool trace; // the additional trace over the MCS view
        float cpc;  // channels per column
        int first;  // first channel shown
        int width;  // diagram width in pixels
        int32_t graphType;
    };

    // Sets the view field by field instead of zooming and scrolling to it, so a case can begin at
    // any first channel. OrganizeSpectrumDisplay comes last because it has to find the data, the
    // ROIs and the diagram's new size.
    void Build(const Setup& s) {
        window = std::make_unique<main_window::MainWindow>();
        window->show();
        QCoreApplication::processEvents();
        auto& d = St().display;
        auto& sp = St().main.tSpectrum;
        window->MakeColor();
        d.lGraphType = s.graphType;
        d.nPresentation = int16_t(s.view);
        d.nChannels = {4096, 4096};
        const auto v = size_t(s.view);
        const display::ColumnLayout layout = display::ColumnLayoutFor(s.cpc);
        d.fChannelsPerColumn[v] = s.cpc;
        d.nPixelsPerChannel[v] = layout.nPixelsPerChannel;
        d.nHalfPixelsPerChannel[v] = layout.nHalfPixelsPerChannel;
        d.nLastColumn[v] = layout.nLastColumn;
        d.nFirstChannel[v] = int16_t(s.first);
        // The view spans 512 columns: at 0.25 channels a column from channel 1000 it ends at 1000
        // + 128 - 1 = 1127, at 4 from channel 0 at 2047.
        d.nLastChannel[v] = int16_t(s.first + int(512 * s.cpc) - 1);
        d.nCursorColumn[v] = 0;
        d.nScaleMode = {0, 0, 0};
        for (int c = 0; c < 4096; ++c) {
            const double peak = 900 * std::exp(-std::pow((c - 1030) / 9.0, 2)) +
                                400 * std::exp(-std::pow((c - 1200) / 40.0, 2));
            // The floor runs 50, 110, 170, 80, 140 from channel to channel, so with a channel or
            // more per column width a graph piece restored from the wrong channel has another
            // height.
            sp.lData[s.view][c] = uint32_t(50 + 30 * ((c * 7) % 5) + peak);
            sp.lData[4][c] = uint32_t(5 + (c % 13) + peak / 60);
        }
        St().main.bAdditionalSpectrum = s.trace;
        // ROIs around the peaks and one of a single channel.
        sp.Roi[v][0] = {1010, 1020};
        // Narrower than a column at 4 channels a column, four columns wide at 0.25.
        sp.Roi[v][1] = {1040, 1040};
        sp.Roi[v][2] = {1100, 1400};
        sp.nRoiCount[v] = 3;
        display().Diagram()->resize(s.width, 300);
        window->OrganizeSpectrumDisplay();
    }

    display::MainDisplay& display() { return *window->Display(); }
    // The state each case installs for itself.
    static core::ProgramState& St() { return core::State(); }

    // sendEvent runs the handlers before it returns, so the picture can be compared at once. The
    // events carry no modifier: a marking has to follow from the press and release of Shift
    // itself.
    void Key(QEvent::Type type, Qt::Key key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    }
    void Mouse(QEvent::Type type, double x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 20), QPointF(x, 20),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(display().Diagram(), &event);
    }

    // The back buffer equals a full repaint of the same state.
    ::testing::AssertionResult SameAsFullRepaint() {
        // Copied before RefreshDiagram draws over the buffer.
        const QImage incremental = display().Diagram()->BackBuffer().copy();
        display().RefreshDiagram();
        const QImage& full = display().Diagram()->BackBuffer();
        // The loops below run over the full picture's size, so a smaller incremental one would be
        // read outside its bounds.
        if (incremental.size() != full.size())
            return ::testing::AssertionFailure() << "size differs";
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                if (incremental.pixel(x, y) != full.pixel(x, y)) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << std::hex << incremental.pixel(x, y)
                           << " instead of " << full.pixel(x, y) << std::dec << ", cursor column "
                           << St().display.nCursorColumn[size_t(St().display.nPresentation & 1)];
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<main_window::MainWindow> window;
};

} // namespace

TEST_F(CursorDrawingTest, EveryKeyStepLeavesTheFullRepaintsPicture) {
    const Setup setups[] = {
        {1, false, 0.25f, 1000, 512, 0}, {1, false, 0.25f, 1000, 512, 1}, {1, false, 0.25f, 1000, 512, 2},
        {1, false, 4.0f, 0, 512, 0},     {1, false, 4.0f, 0, 512, 1},     {1, false, 4.0f, 0, 512, 2},
        {0, true, 4.0f, 0, 512, 0},      {0, true, 4.0f, 0, 512, 1},      {0, true, 4.0f, 0, 512, 2},
        {0, true, 0.25f, 1000, 700, 0},  {0, true, 0.25f, 1000, 700, 1},  {1, false, 4.0f, 0, 1100, 1},
        {1, false, 1.0f, 900, 777, 0},   {1, false, 1.0f, 900, 777, 2},   {0, false, 4.0f, 0, 640, 1},
    };
    int marked = 0;
    for (const Setup& s : setups) {
        core::ScopedProgramState state;
        Build(s);
        const auto v = size_t(s.view);
        const std::string what = "view " + std::to_string(s.view) + (s.trace ? " with trace" : "") + ", " +
                                 std::to_string(s.cpc) + " a column, " + std::to_string(s.width) +
                                 " px, type " + std::to_string(s.graphType);
        // Single steps, then a held key, through the ROIs and back.
        const int16_t ppc = St().display.nPixelsPerChannel[v];
        // Just left of the first ROI, so that the steps cross its edge: (1005 - 1000) / 0.25 is
        // column 20, 1005 / 4 is cut to 251. The integer division then rounds down to the start of
        // a channel.
        const int16_t roiColumn = int16_t((1005 - s.first) / s.cpc) / ppc * ppc;
        St().display.nCursorColumn[v] = roiColumn;
        // The column was set without an event, so the cursor must be drawn there before a step can
        // erase it.
        display().RefreshDiagram();
        for (int i = 0; i < 12; ++i) {
            Key(QEvent::KeyPress, Qt::Key_Right);
            Key(QEvent::KeyRelease, Qt::Key_Right);
            ASSERT_TRUE(SameAsFullRepaint()) << what << ", step " << i;
        }
        // Without a release in between, each press counts as a repeat and the steps grow.
        for (int i = 0; i < 8; ++i) {
            Key(QEvent::KeyPress, Qt::Key_Right);
            ASSERT_TRUE(SameAsFullRepaint()) << what << ", held step " << i;
        }
        Key(QEvent::KeyRelease, Qt::Key_Right);
        // 12 single points, then 1 + 2 + ... + 8 points, or fewer where the view scrolled.
        EXPECT_NE(St().display.nCursorColumn[v], roiColumn) << what;
        // Marking from here to the left: the anchor line appears once the cursor leaves it.
        const int before = St().display.nCursorColumn[v];
        // A marking cannot begin inside an ROI, so such setups skip this part. At 4 channels a
        // column, 48 steps of one column from 251 end at 299, channel 1196, inside 1100 - 1400.
        if (keyboard::RoiSlotAt(keyboard::RoiTableOf(int(v)),
                                St().display.nCursorColumn[v] * s.cpc + s.first) < 0) {
            ++marked;
            Key(QEvent::KeyPress, Qt::Key_Shift);
            const std::optional<int16_t> anchor = display().Hooks().RoiMarkAnchor();
            ASSERT_TRUE(anchor.has_value()) << what << ": Shift began no marking";
            // The channel under the cursor where Shift went down, rounded half to even.
            EXPECT_EQ(*anchor, int16_t(std::nearbyint(float(before) * s.cpc + float(s.first))))
                << what << ": the anchor is where the marking began";
            for (int i = 0; i < 6; ++i) {
                Key(QEvent::KeyPress, Qt::Key_Left);
                Key(QEvent::KeyRelease, Qt::Key_Left);
                ASSERT_TRUE(SameAsFullRepaint()) << what << ", marking step " << i;
            }
            EXPECT_LT(St().display.nCursorColumn[v], before) << what;
            EXPECT_EQ(display().Hooks().RoiMarkAnchor(), anchor) << what << ": the anchor stays";
            for (int i = 0; i < 6; ++i) {
                Key(QEvent::KeyPress, Qt::Key_Right);
                Key(QEvent::KeyRelease, Qt::Key_Right);
                ASSERT_TRUE(SameAsFullRepaint()) << what << ", marking back " << i;
            }
            EXPECT_EQ(St().display.nCursorColumn[v], before) << what << ": back on the anchor";
            Key(QEvent::KeyRelease, Qt::Key_Shift);
            ASSERT_TRUE(SameAsFullRepaint()) << what << ", after the marking";
        }
        // The first and last columns.
        St().display.nCursorColumn[v] = int16_t(2 * ppc);
        display().RefreshDiagram();
        for (int i = 0; i < 3; ++i) {
            Key(QEvent::KeyPress, Qt::Key_Left);
            Key(QEvent::KeyRelease, Qt::Key_Left);
            ASSERT_TRUE(SameAsFullRepaint()) << what << ", left end " << i;
        }
        // The window goes while the state it works on is still installed; the state ends with this
        // pass of the loop.
        window.reset();
    }
    EXPECT_GT(marked, 0) << "no setup ended its steps outside the ROIs: the anchor went unchecked";
}

TEST_F(CursorDrawingTest, EveryDragStepLeavesTheFullRepaintsPicture) {
    for (const int32_t type : {0, 1, 2}) {
        core::ScopedProgramState state;
        Build({0, true, 0.25f, 1000, 700, type});
        const double perColumn = 700.0 / 512;
        St().display.nCursorColumn[0] = 20;
        display().RefreshDiagram();
        // The middle of column 20. The diagram shows its own pointer when the mouse is over the
        // cursor, which the press needs in order to grab it.
        Mouse(QEvent::MouseMove, 20.5 * perColumn, Qt::NoButton);
        ASSERT_TRUE(display().DiagramShowsOwnPointer());
        Mouse(QEvent::MouseButtonPress, 20.5 * perColumn, Qt::LeftButton);
        // Short and long moves both ways, a single column, the last column, and a point left of
        // the diagram, which must leave the cursor at column 0.
        for (const double column : {25.0, 40.0, 41.0, 100.0, 511.0, 3.0, -40.0}) {
            Mouse(QEvent::MouseMove, column * perColumn, Qt::LeftButton);
            ASSERT_TRUE(SameAsFullRepaint()) << "type " << type << ", column " << column;
        }
        EXPECT_EQ(St().display.nCursorColumn[0], 0);
        Mouse(QEvent::MouseButtonRelease, 0, Qt::NoButton);
        window.reset();
    }
}
