// ROI editing in the main window against a simulated analyser on the manual clock: marking with Shift and
// the arrow keys or a drag, the refusals, Delete, the writes into the analyser's user-data words and what a
// failed write leaves, the poll timer around keys and mouse, and the ROI information box.
#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "display/MainDisplay.h"
#include "display/RoiTableWindow.h"
#include "keyboard/CursorEditor.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/SimFixture.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <string>
#include <vector>

namespace {

using devlink::Routine;
using keyboard::RoiLimits;

// The injector's log line for one stored ROI. The limits are packed by the program's own function,
// with the end first, so the tests check which limits reach which word and not the packing.
std::string Word(int word, int end, int begin) {
    return "QORN_SET_USER_DATA(" + std::to_string(word) + ", " +
           std::to_string(qornfncs::IntegersToUserData(int16_t(end), int16_t(begin))) + ")";
}
// A word of 0 follows the last ROI and ends the table: with one ROI in word 32 it stands in word
// 33.
std::string EndWord(int word) {
    return "QORN_SET_USER_DATA(" + std::to_string(word) + ", 0)";
}

// Runs the main window against a simulated analyser with a fault injector in between, which logs
// the calls and can make chosen ones fail. A test calls Start, places the cursor and ROIs
// directly, sends events, and then compares the program's table (Rois) with what was sent to the
// analyser (Writes).
class CursorEditingTest : public devlink::testing::SimTest {
protected:
    // The order matters: Inject wraps the backend in use, so it follows UseFresh, and the
    // resolution is set over an open link. The link is closed again so that the program opens it
    // itself in Form_Load.
    void SetUp() override {
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [this](QWidget&) { ++inOutWindows; };
        UseFresh(devlink::sim::DefaultProfile());
        Inject();
        Open();
        ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 4095), 0);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    }
    void Inject() {
        // The old installation refers to the old injector and has to go before that is replaced.
        installed.reset();
        injector = std::make_unique<devlink::FaultInjector>(*backend);
        installed.emplace(*injector);
    }
    void TearDown() override {
        // The window goes first, while the parts and the injector it may call are in place. The
        // replaced ShowInOutWindow captures this fixture, so the saved parts must be back before
        // the fixture ends.
        window.reset();
        main_window::Later() = savedParts;
        installed.reset();
    }

    // The program started as an inspector starts it, with a Cs-137 like spectrum of 4096 channels in memory
    // shown whole on the amplitude view (8 channels a column).
    void Start() {
        // Saved before the window exists, so that Form_Load already finds the prompt switched off.
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        window = std::make_unique<main_window::MainWindow>();
        ASSERT_TRUE(window->Form_Load(QString()));
        ASSERT_TRUE(S().core.bMcaOnline);
        window->show();
        QCoreApplication::processEvents();
        auto& sp = S().main.tSpectrum;
        for (int c = 0; c < 4096; ++c)
            sp.lData[1][c] = uint32_t(20 + 1000 * std::exp(-std::pow((c - 1400) / 30.0, 2)));
        sp.dRealTime = 100;
        sp.lDeadTime = 0;
        S().display.nPresentation = 1;
        window->OrganizeSpectrumDisplay();
        // 4096 channels over 512 columns. The column numbers in the tests rest on this: column 160
        // is channel 1280.
        ASSERT_FLOAT_EQ(S().display.fChannelsPerColumn[1], 8.0f);
        // Starting up may leave calls in the log; from here on the counter and the log hold what
        // the test itself causes.
        inOutWindows = 0;
        injector->ClearLog();
    }

    display::MainDisplay& Display() { return *window->Display(); }
    int16_t& Cursor() { return S().display.nCursorColumn[size_t(S().display.nPresentation & 1)]; }
    // Places the cursor without an event, so no step size, marking limit or poll timer is
    // involved, not even during a marking.
    void SetCursor(int column) {
        Cursor() = int16_t(column);
        Display().RefreshDiagram();
    }
    // Changes the program's table and sends nothing to the analyser, so a later look at Writes
    // shows the edits alone. The ROIs are stored in the order given, which the tests keep
    // ascending.
    void SetRois(int view, std::vector<RoiLimits> rois) {
        keyboard::RoiTable t;
        for (const RoiLimits& r : rois)
            t.limits[size_t(t.count++)] = r;
        keyboard::StoreRoiTable(view, t);
        Display().RefreshDiagram();
    }
    std::vector<RoiLimits> Rois(int view) {
        const keyboard::RoiTable t = keyboard::RoiTableOf(view);
        return {t.limits.begin(), t.limits.begin() + t.Used()};
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(window.get(), &event);
    }
    void Release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(window.get(), &event);
    }
    // The release ends the run of growing steps, so a tap on an arrow key moves one point.
    void Tap(Qt::Key key) {
        Press(key);
        Release(key);
    }
    // A mouse event at display column `column` of the diagram.
    void Mouse(QEvent::Type type, double column, Qt::MouseButtons buttons = Qt::NoButton) {
        // The 512 columns are stretched over the diagram's width. A fraction picks the place
        // within a column: 200.5 is the middle of column 200.
        const double x = column * Display().Diagram()->width() / 512.0;
        QMouseEvent event(type, QPointF(x, 30), QPointF(x, 30),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(Display().Diagram(), &event);
    }
    bool Polling() const { return window->TimerComm->isActive(); }
    // Includes a write that failed, since the injector logs the call as well.
    std::vector<std::string> Writes() { return injector->Calls({Routine::SetUserData}); }

    main_window::LaterParts savedParts;
    std::unique_ptr<devlink::FaultInjector> injector;
    std::unique_ptr<main_window::MainWindow> window;
    // Counts the requests for the window that a lost link brings up; Start sets it back to 0.
    int inOutWindows = 0;
};

} // namespace

TEST_F(CursorEditingTest, ShiftAndAHeldRightKeyMarkAnRoiThatTheAnalyserKeeps) {
    Start();
    SetCursor(160); // channel 1280
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(S().keyboard.bRoiMarking);
    EXPECT_EQ(S().keyboard.nRoiMarkChannels[0], 1280);
    // Held: 1, 2, 3 ... 7 points, across the peak at channel 1400.
    for (int i = 0; i < 7; ++i) {
        Press(Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_FALSE(Polling());
    }
    // 1 + 2 + ... + 7 = 28 columns from 160 give 188, and 188 * 8 is channel 1504, the end of the
    // ROI below.
    EXPECT_EQ(Cursor(), 188);
    Release(Qt::Key_Right, Qt::ShiftModifier);
    // The arrow key alone holds the poll back here: it runs again although Shift is still down.
    EXPECT_TRUE(Polling());
    Release(Qt::Key_Shift);
    EXPECT_FALSE(S().keyboard.bRoiMarking);
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{1280, 1504}}));
    // The end word goes out before the ROI, so the table in the analyser is closed before it
    // grows.
    EXPECT_EQ(Writes(), (std::vector<std::string>{EndWord(33), Word(32, 1504, 1280)}));
    EXPECT_EQ(S().main.tSpectrum.nRoiCount[0], 0);

    // The cursor stands in the new ROI: its label, the box with the figures of the peak.
    EXPECT_TRUE(Display().LabelRoi()->isVisibleTo(window.get()));
    EXPECT_EQ(Display().LabelRoi()->text(), "ROI 1: 1280 - 1504");
    EXPECT_EQ(Display().LabelCursor(1)->text(), " 1504");
    EXPECT_TRUE(Display().RoiInfo()->isVisibleTo(window.get()));
    const auto label = [this](const char* name) {
        return Display().RoiInfo()->findChild<QLabel*>(QLatin1String(name))->text();
    };
    EXPECT_TRUE(label("LabelCentroid(1)").endsWith(" Ch"));
    EXPECT_NE(label("LabelCentroid(1)"), "?.?? Ch");
    EXPECT_NE(label("LabelArea(5)"), "?");

    // A new start finds the ROI in the analyser.
    window.reset();
    // Empties the program's own tables, so that the ROI found after the second start can come only
    // from the analyser.
    S().main.tSpectrum.nRoiCount = {0, 0};
    Start();
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{1280, 1504}}));

    // Delete with the cursor on its last channel removes it, here and in the analyser.
    SetCursor(188);
    Tap(Qt::Key_Delete);
    EXPECT_EQ(Rois(1), std::vector<RoiLimits>{});
    EXPECT_EQ(Writes(), (std::vector<std::string>{EndWord(32)}));
    EXPECT_FALSE(Display().LabelRoi()->isVisibleTo(window.get()));
    EXPECT_FALSE(Display().RoiInfo()->isVisibleTo(window.get()));
}

// The marking ran over channels 800 to 824 of the amplitude view. Stored on the release of Shift,
// these limits would land in the table of a view they were not marked in, so both tables have to
// stay empty.
TEST_F(CursorEditingTest, AViewSwitchedDuringAMarkingStoresNothing) {
    Start();
    SetCursor(100);
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i)
        Tap(Qt::Key_Right);
    // The F3 button shows the MCS view while Shift is still held.
    Display().CommandFunctionButton(2)->click();
    ASSERT_EQ(S().display.nPresentation, 0);
    Release(Qt::Key_Shift);
    EXPECT_EQ(Rois(0), std::vector<RoiLimits>{});
    EXPECT_EQ(Rois(1), std::vector<RoiLimits>{});
    EXPECT_EQ(Writes(), std::vector<std::string>{});
}

// The release of a held key goes to whichever window is active by then, so the main window may
// never see it. Losing the activation therefore has to do what the release does: restart the poll,
// set the step back to one point and drop the Ctrl state.
TEST_F(CursorEditingTest, KeysHeldWhenTheWindowLosesTheActivationCountAsReleased) {
    Start();
    Press(Qt::Key_Right);
    EXPECT_FALSE(Polling());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_TRUE(Polling());
    // The next press moves one point again.
    const int16_t before = Cursor();
    Press(Qt::Key_Right);
    // A second press without the deactivation would have moved two points.
    EXPECT_EQ(Cursor(), before + 1);
    Release(Qt::Key_Right);

    // A marking in progress ends without storing.
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    Tap(Qt::Key_Right);
    Tap(Qt::Key_Right);
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_FALSE(S().keyboard.bRoiMarking);
    // The late release of Shift must not store the marking that the deactivation ended.
    Release(Qt::Key_Shift);
    EXPECT_EQ(Rois(1), std::vector<RoiLimits>{});
    EXPECT_EQ(Writes(), std::vector<std::string>{});

    // Ctrl+S opened the save dialog, which received the Ctrl release: the Ctrl row goes down.
    Press(Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(window->Acquisition().Keys().bCtrlHeld);
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_FALSE(window->Acquisition().Keys().bCtrlHeld);

    // Offline the poll stays off.
    S().core.bMcaOnline = false;
    window->TimerComm->stop();
    Press(Qt::Key_Left);
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_FALSE(Polling());
}

// A drag begins only with a press on the cursor itself. The press still stops the poll until the
// release, even when nothing is grabbed.
TEST_F(CursorEditingTest, APressAwayFromTheCursorChangesNothing) {
    Start();
    SetCursor(200);
    const QImage before = Display().Diagram()->BackBuffer().copy();
    Mouse(QEvent::MouseMove, 300);
    EXPECT_FALSE(Display().DiagramShowsOwnPointer());
    Mouse(QEvent::MouseButtonPress, 300, Qt::LeftButton);
    EXPECT_FALSE(Polling());
    // The mouse passes over the cursor at column 200 with the button down and must not pick it up.
    for (const double column : {250.0, 200.0, 150.0, 10.0})
        Mouse(QEvent::MouseMove, column, Qt::LeftButton);
    EXPECT_EQ(Cursor(), 200);
    EXPECT_EQ(Display().Diagram()->BackBuffer(), before);
    Mouse(QEvent::MouseButtonRelease, 10);
    EXPECT_TRUE(Polling());

    // A press on the cursor drags it, with the right button too.
    Mouse(QEvent::MouseMove, 200.5);
    EXPECT_TRUE(Display().DiagramShowsOwnPointer());
    // Built by hand because Mouse names the left button in its presses.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(200.5 * Display().Diagram()->width() / 512, 30),
                      QPointF(), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Display().Diagram(), &right);
    Mouse(QEvent::MouseMove, 230.2, Qt::RightButton);
    // The column under the mouse counts, without rounding up: 230.2 gives 230.
    EXPECT_EQ(Cursor(), 230);
    EXPECT_TRUE(Display().DiagramShowsOwnPointer());
    Mouse(QEvent::MouseButtonRelease, 230);
    Mouse(QEvent::MouseMove, 300);
    EXPECT_FALSE(Display().DiagramShowsOwnPointer());
}

// The limit is the channel before the neighbour, 199. Column 24 is channel 192 and still fits,
// column 25 would be channel 200. Both further moves, one into the neighbour (channel 240) and one
// beyond it (360), leave the cursor at 24, with one sound each.
TEST_F(CursorEditingTest, AShiftDragAcrossANeighbourStopsAtTheMarkingLimit) {
    Start();
    SetRois(1, {{200, 300}});
    SetCursor(10); // channel 80
    Mouse(QEvent::MouseMove, 10.2);
    Mouse(QEvent::MouseButtonPress, 10.2, Qt::LeftButton);
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(S().keyboard.nRoiMarkUpperLimit, 199);
    Mouse(QEvent::MouseMove, 30, Qt::LeftButton);
    EXPECT_EQ(Cursor(), 24); // channel 192: the last cell below the neighbour
    EXPECT_EQ(seams.ShortSounds(), 1);
    Mouse(QEvent::MouseMove, 45, Qt::LeftButton);
    EXPECT_EQ(Cursor(), 24);
    EXPECT_EQ(seams.ShortSounds(), 2);
    Mouse(QEvent::MouseButtonRelease, 45);
    Release(Qt::Key_Shift);
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{80, 192}, {200, 300}}));
    // The new ROI sorts in front, so the old one moves from word 32 to 33. Writing from the back
    // copies it there before word 32 is overwritten.
    EXPECT_EQ(Writes(), (std::vector<std::string>{EndWord(34), Word(33, 300, 200), Word(32, 192, 80)}));
}

TEST_F(CursorEditingTest, RefusedMarkingsShowTheirReasonAndStoreNothing) {
    Start();
    SetRois(1, {{200, 300}});
    struct Case {
        int cursor;
        bool mouse;
        const char* reason;
        int helpContext;
    };
    // Column 30 is channel 240, inside 200 - 300, and is refused by key and by mouse. The last
    // case has no reason and is a counter-check: there the marking must succeed.
    for (const Case& c : {Case{30, false, "The new ROI would overlap an existing ROI.", 11003},
                          Case{30, true, "The new ROI would overlap an existing ROI.", 11003},
                          Case{511, false, nullptr, 0}}) {
        SetCursor(c.cursor);
        seams.messages.clear();
        Press(Qt::Key_Shift, Qt::ShiftModifier);
        // Pressing Shift shows no message yet; the refusal comes with the first key step or the
        // mouse press, so the message is announced here.
        if (c.reason)
            seams.ExpectMessage(QStringLiteral("Cannot set new ROI!\r\r") + QLatin1String(c.reason));
        if (c.mouse) {
            Mouse(QEvent::MouseMove, c.cursor + 0.3);
            Mouse(QEvent::MouseButtonPress, c.cursor + 0.3, Qt::LeftButton);
            Mouse(QEvent::MouseMove, c.cursor + 5, Qt::LeftButton);
            // The refusal also ends the drag, so the move after the press leaves the cursor where
            // it was.
            EXPECT_FALSE(S().keyboard.bMouseDragging);
            Mouse(QEvent::MouseButtonRelease, c.cursor + 5);
        } else {
            Tap(Qt::Key_Left);
        }
        if (c.reason) {
            ASSERT_EQ(seams.messages.size(), 1u);
            EXPECT_EQ(seams.messages[0].helpContext, c.helpContext);
            const QUrl page = core::HelpPage(c.helpContext);
            // The page behind the message's help button has to exist among the program's
            // resources, and the check below wants a place within that page.
            EXPECT_TRUE(QFile::exists(":" + page.path())) << page.toString().toStdString();
            EXPECT_FALSE(page.fragment().isEmpty());
            EXPECT_TRUE(seams.messages[0].helpButton);
            EXPECT_EQ(Cursor(), c.cursor);
            EXPECT_FALSE(S().keyboard.bRoiMarking);
            EXPECT_TRUE(Polling());
        }
        Release(Qt::Key_Shift);
    }
    // Column 511 is channel 4088, above nothing on a ZEF: a ROI 4080 - 4088 was marked.
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{200, 300}, {4080, 4088}}));
}

TEST_F(CursorEditingTest, AFailedWriteWhileInsertingKeepsTheOldTable) {
    // The new ROI goes in front of two: four words, each of which may fail.
    for (int failing = 0; failing < 4; ++failing) {
        // Each round needs a new start because the failure before it took the program offline.
        Start();
        // The start takes over the ROIs in the analyser, and an earlier round may have left some
        // of its words there, so the table is set anew.
        SetRois(1, {{200, 300}, {400, 500}});
        injector->ClearLog();
        // `failing` writes succeed and the next one fails, which makes failing + 1 calls in the
        // log. The program's table may change only once all four are through.
        injector->FailAfter(failing, devlink::reply::LinkError, Routine::SetUserData);
        SetCursor(5);
        Press(Qt::Key_Shift, Qt::ShiftModifier);
        Tap(Qt::Key_Right);
        Release(Qt::Key_Shift);
        EXPECT_FALSE(S().core.bMcaOnline) << failing;
        EXPECT_EQ(inOutWindows, 1) << failing;
        EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{200, 300}, {400, 500}})) << failing;
        EXPECT_EQ(Writes().size(), size_t(failing + 1)) << failing;
        injector->Heal();
        window.reset();
    }
}

// Deleting moves the later ROIs one word forward, from the front to the back: word 32 gets 110 -
// 150, and so on to word 46, and the end word goes to 47. A word is overwritten only after its own
// ROI has moved on. Unlike an insertion, a failed deletion still takes effect in the program's
// table.
TEST_F(CursorEditingTest, DeletingWritesTheMovedRoisAndAFailureLeavesAWholeTable) {
    Start();
    std::vector<RoiLimits> rois;
    for (int i = 0; i < 16; ++i)
        rois.push_back({int16_t(100 * i + 10), int16_t(100 * i + 50)});
    SetRois(1, rois);
    // An ROI in the other view shows that a deletion leaves that table alone.
    SetRois(0, {{1, 2}});
    SetCursor(2); // channel 16, in the first ROI
    Tap(Qt::Key_Delete);
    std::vector<std::string> expected;
    for (int j = 0; j < 15; ++j)
        expected.push_back(Word(32 + j, 100 * (j + 1) + 50, 100 * (j + 1) + 10));
    expected.push_back(EndWord(47));
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(Rois(1), std::vector<RoiLimits>(rois.begin() + 1, rois.end()));
    EXPECT_EQ(Rois(0), (std::vector<RoiLimits>{{1, 2}}));

    // A link failure at the third write: offline once, the ROI gone and every later one moved up.
    injector->ClearLog();
    injector->FailAfter(2, devlink::reply::LinkError, Routine::SetUserData);
    Tap(Qt::Key_Delete); // the cursor now stands in nothing: nothing happens
    EXPECT_EQ(Writes(), std::vector<std::string>{});
    SetCursor(14); // channel 112, in 110 - 150
    Tap(Qt::Key_Delete);
    // Two writes succeeded and the third failed; after it no further ones are tried.
    EXPECT_EQ(Writes().size(), 3u);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1);
    EXPECT_EQ(Rois(1), std::vector<RoiLimits>(rois.begin() + 2, rois.end()));
    // Offline a deletion changes only the table.
    injector->ClearLog();
    // The column covers channels 208 to 215 and so touches the ROI at 210, but its first channel
    // decides, and nothing is deleted. Column 27, channel 216, lies inside.
    SetCursor(26); // channel 208, just before 210 - 250
    Tap(Qt::Key_Delete);
    SetCursor(27); // channel 216
    Tap(Qt::Key_Delete);
    EXPECT_EQ(Writes(), std::vector<std::string>{});
    EXPECT_EQ(Rois(1), std::vector<RoiLimits>(rois.begin() + 3, rois.end()));
}

// Up and Down leave the automatic scale for the manual one and double or halve the full scale:
// from a, Up gives 2a and two Downs a / 2. On the logarithmic scale the value counts decades and
// changes by one, up to 10.
TEST_F(CursorEditingTest, UpAndDownSetTheScaleAndRedraw) {
    Start();
    auto& d = S().display;
    ASSERT_EQ(d.nScaleMode[1], 0);
    const int32_t automatic = d.lFullScale[1];
    Press(Qt::Key_Up);
    EXPECT_FALSE(Polling());
    Release(Qt::Key_Up);
    EXPECT_TRUE(Polling());
    EXPECT_EQ(d.nScaleMode[1], 1);
    EXPECT_EQ(d.lFullScale[1], 2 * automatic);
    EXPECT_EQ(Display().LabelVfs()->text(), "m\na\nn\n\nl\ni\nn");
    const QImage before = Display().Diagram()->BackBuffer().copy();
    Tap(Qt::Key_Down);
    Tap(Qt::Key_Down);
    EXPECT_EQ(d.lFullScale[1], automatic / 2);
    EXPECT_NE(Display().Diagram()->BackBuffer(), before); // the peak stands higher
    // F6 switches to the logarithmic scale; Up adds a decade.
    Display().VerticalScaleKeyPressed();
    ASSERT_EQ(d.nScaleMode[1], 2);
    const int32_t decades = d.lFullScale[1];
    Tap(Qt::Key_Up);
    EXPECT_EQ(d.nScaleMode[1], 3);
    EXPECT_EQ(d.lFullScale[1], std::min(decades + 1, 10));
    EXPECT_EQ(Display().LabelVfs()->text(), "m\na\nn\n\nl\no\ng");
}

// The box lies over the diagram, so it goes to the side away from the ROI, and it shows figures
// only while no live measurement runs.
TEST_F(CursorEditingTest, TheRoiBoxStaysHiddenDuringALiveMeasurement) {
    Start();
    SetRois(1, {{1300, 1500}});
    SetCursor(175); // channel 1400
    Display().RefreshDiagram();
    window->OrganizeSpectrumDisplay();
    EXPECT_TRUE(Display().RoiInfo()->isVisibleTo(window.get()));
    // Esc hides it until the cursor moves again.
    Tap(Qt::Key_Escape);
    EXPECT_FALSE(Display().RoiInfo()->isVisibleTo(window.get()));
    Tap(Qt::Key_Right);
    EXPECT_TRUE(Display().RoiInfo()->isVisibleTo(window.get()));
    // A ROI in the left part leaves room only to its right: the box goes to the right edge.
    SetRois(1, {{8, 200}});
    SetCursor(2);
    window->OrganizeSpectrumDisplay();
    EXPECT_EQ(Display().RoiInfo()->x(), Display().Diagram()->width() - Display().RoiInfo()->width() + 3);
    SetRois(1, {{3000, 3200}});
    SetCursor(390);
    window->OrganizeSpectrumDisplay();
    // The ROI from 3000 to 3200 lies in the right part, so the box moves to the left edge.
    EXPECT_EQ(Display().RoiInfo()->x(), -2);

    // Acquiring without the evaluation screen is what counts as live here. The hook must then hide
    // the box but keep the ROI label, and leave the counts label as it was.
    S().main.bAcquiring = true;
    S().main.bEvaluationScreen = false;
    const QString counts = Display().LabelCounts(1)->text();
    Display().Hooks().UpdateCursorInfo();
    EXPECT_FALSE(Display().RoiInfo()->isVisibleTo(window.get()));
    EXPECT_TRUE(Display().LabelRoi()->isVisibleTo(window.get()));
    EXPECT_EQ(Display().LabelCounts(1)->text(), counts);
    S().main.bAcquiring = false;
}

TEST_F(CursorEditingTest, TheMcsViewWithTheAdditionalTrace) {
    Start();
    auto& sp = S().main.tSpectrum;
    auto& d = S().display;
    for (int c = 0; c < 60; ++c) {
        // Both rows fall from channel to channel, so the largest count under the cursor's column
        // is that of its first channel: at channel 12, 1500 - 12 = 1488 and 60 - 12 = 48.
        sp.lData[0][c] = uint32_t(1500 - c);
        sp.lData[4][c] = uint32_t(60 - c);
    }
    S().main.bAdditionalSpectrum = true;
    d.nPresentation = 0;
    // The layout must be settled before the next lines turn channel 12 into a column with
    // fChannelsPerColumn.
    window->OrganizeSpectrumDisplay();
    SetRois(0, {{10, 20}});
    d.nCursorColumn[0] = int16_t(std::lround(12 / d.fChannelsPerColumn[0]));
    window->OrganizeSpectrumDisplay();
    const int channel = int(std::lround(d.nCursorColumn[0] * d.fChannelsPerColumn[0]));
    ASSERT_EQ(channel, 12);
    // The largest counts of the channels under the cursor's column, from channel 12 on.
    EXPECT_EQ(Display().LabelCounts(1)->text(), " 1488/48");
    const auto label = [this](const char* name) {
        return Display().RoiInfo()->findChild<QLabel*>(QLatin1String(name));
    };
    ASSERT_TRUE(Display().RoiInfo()->isVisibleTo(window.get()));
    EXPECT_EQ(label("LabelIntegral(1)")->palette().color(QPalette::WindowText), QColor(Qt::red));
    // This view gives no centroid, and the box is lower for it.
    EXPECT_EQ(label("LabelCentroid(0)")->text(), QString());
    EXPECT_EQ(Display().RoiInfo()->height(), 78);
    // F11: the box's figures come from the trace, in blue, lighter on the colour look's black.
    const QColor lightBlue(0x70, 0x70, 0xFF);
    window->SwapKeyPressed();
    ASSERT_TRUE(d.bSwapSpectra);
    EXPECT_EQ(label("LabelIntegral(0)")->palette().color(QPalette::WindowText), lightBlue);
    int traceSum = 0;
    // The ROI's limits both count: 50 + 49 + ... + 40 over 11 channels is 495.
    for (int c = 10; c <= 20; ++c)
        traceSum += 60 - c;
    EXPECT_EQ(label("LabelIntegral(1)")->text(), " " + QString::number(traceSum));
    // Either look keeps the trace's blue, in its shade; the other figures take the look's label colour.
    window->MakeGrey();
    EXPECT_EQ(label("LabelArea(1)")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(label("LabelCentroid(0)")->palette().color(QPalette::WindowText), QColor(Qt::black));
    window->MakeColor();
    EXPECT_EQ(label("LabelArea(1)")->palette().color(QPalette::WindowText), lightBlue);
    EXPECT_EQ(label("LabelCentroid(0)")->palette().color(QPalette::WindowText), QColor(Qt::white));

    // Ctrl+Up changes only the trace's own linear scale.
    d.nScaleMode = {1, 0, 1};
    d.lFullScale[0] = 2048;
    d.lFullScale[2] = 2;
    Press(Qt::Key_Control, Qt::ControlModifier);
    Press(Qt::Key_Up, Qt::ControlModifier);
    Release(Qt::Key_Up, Qt::ControlModifier);
    Release(Qt::Key_Control);
    EXPECT_EQ(d.lFullScale[2], 4);
    EXPECT_EQ(d.lFullScale[0], 2048);
}

// The marking starts between the two ROIs; the cursor is then put into the first one without an
// event, so the marking is still on when Delete arrives. The deletion shifts the table under the
// marking, which therefore has to end there and not store on the release of Shift.
TEST_F(CursorEditingTest, ADeletionDuringAMarkingEndsIt) {
    Start();
    SetRois(1, {{800, 900}, {2000, 2100}});
    SetCursor(150); // channel 1200
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    Tap(Qt::Key_Right);
    SetCursor(105); // channel 840, back in the first ROI
    Press(Qt::Key_Delete, Qt::ShiftModifier);
    Release(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{2000, 2100}}));
    EXPECT_FALSE(S().keyboard.bRoiMarking);
    // Drops the deletion's own writes, so that the last check sees those of the Shift release
    // alone.
    injector->ClearLog();
    Release(Qt::Key_Shift);
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{2000, 2100}}));
    EXPECT_EQ(Writes(), std::vector<std::string>{});
}

TEST_F(CursorEditingTest, NoPollRunsWhileARefusalIsShown) {
    Start();
    SetRois(1, {{200, 300}});
    SetCursor(30); // inside the ROI
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    // Starts as true so that the test fails if the handler is never called.
    bool pollingDuringMessage = true;
    // The handler plays the part of the message box. The deactivation it sends counts as the
    // release of the held keys, which would normally restart the poll in the middle of the
    // message.
    core::InstallMessageHandler([&](const core::Message& m) {
        // The box takes the activation from the main window.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(window.get(), &deactivate);
        pollingDuringMessage = Polling();
        EXPECT_EQ(m.helpContext, 11003);
        return core::Answer::Ok;
    });
    Press(Qt::Key_Right);
    EXPECT_FALSE(pollingDuringMessage);
    // Once the message is answered the poll runs again, with the arrow key still down.
    EXPECT_TRUE(Polling());
    EXPECT_EQ(Cursor(), 30);
    Release(Qt::Key_Right);
    Release(Qt::Key_Shift);
    EXPECT_EQ(Rois(1), (std::vector<RoiLimits>{{200, 300}}));
}

TEST_F(CursorEditingTest, AScrollDuringALiveMeasurementReadsTheNewRange) {
    Start();
    Tap(Qt::Key_F4);
    ASSERT_TRUE(S().main.bAcquiring);
    ASSERT_FALSE(S().main.bEvaluationScreen);
    // Two zoom steps take the view from 8 to 2 channels a column, so 512 columns show 1024
    // channels.
    Tap(Qt::Key_F7);
    Tap(Qt::Key_F7);
    auto& d = S().display;
    ASSERT_FLOAT_EQ(d.fChannelsPerColumn[1], 2.0f);
    d.nFirstChannel[1] = 0;
    d.nLastChannel[1] = 1023;
    Cursor() = 511;
    injector->ClearLog();
    Tap(Qt::Key_Right);
    // The view moves on by a quarter of its width, and the cursor keeps its place in the spectrum:
    // the step leads from channel 1022 to 1024, which is column (1024 - 256) / 2 = 384.
    EXPECT_EQ(d.nFirstChannel[1], 256);
    EXPECT_EQ(d.nLastChannel[1], 1279);
    EXPECT_EQ(Cursor(), 384);
    std::vector<std::string> reads;
    // Sixteen reads, 64 channels apart, start at 256, 320 and so on to 1216 and so cover the new
    // range to 1279.
    for (int p = 0; p < 512; p += 32)
        reads.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(256 + 2 * p) + ", 2, 1)");
    EXPECT_EQ(injector->Calls({Routine::QuerySpectraEx}), reads);
    EXPECT_EQ(Display().LabelXScale(0)->text().trimmed(), "256");

    // A failed read: offline once; the new range stays whole.
    injector->FailNext(Routine::QuerySpectraEx);
    Cursor() = 511;
    Tap(Qt::Key_Right);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1);
    EXPECT_EQ(d.nFirstChannel[1], 512);
    EXPECT_EQ(d.nLastChannel[1], 1535);
    EXPECT_FALSE(Polling());
}

// With no square term the energy is 1.25 + 0.5 * channel: 1400 gives 701.25 keV, and the ROI's
// limits 1300 and 1500 give 651.25 and 751.25.
TEST_F(CursorEditingTest, TheEnergyAxisShowsTheCursorAndTheRoiInKeV) {
    Start();
    auto& sp = S().main.tSpectrum;
    sp.fECalActSlope = 0.5f;
    sp.fECalActOffset = 1.25f;
    sp.fECalActSquare = 0;
    sp.bEnergyAxis = true;
    SetRois(1, {{1300, 1500}});
    SetCursor(175); // channel 1400: 701.25 keV
    window->OrganizeSpectrumDisplay();
    EXPECT_EQ(Display().LabelCursor(1)->text(), " 701.250 keV");
    EXPECT_EQ(Display().LabelRoi()->text(), "ROI 1: 651.250 - 751.250 keV");
    const QString centroid =
        Display().RoiInfo()->findChild<QLabel*>(QStringLiteral("LabelCentroid(1)"))->text();
    EXPECT_TRUE(centroid.startsWith("701.")) << centroid.toStdString();
    EXPECT_TRUE(centroid.endsWith(" keV"));
    // The MCS view keeps channels.
    Tap(Qt::Key_F3);
    ASSERT_EQ(S().display.nPresentation, 0);
    EXPECT_FALSE(Display().LabelCursor(1)->text().endsWith("keV"));
}

// Columns 1 and 2 of the table hold an ROI's limits, and the row of the ROI under the cursor is
// marked, or -1 when there is none. The new ROI 800 - 808 sorts behind 200 - 300 into row 1, and
// the cursor ends on its last channel, so one step to the right leaves it.
TEST_F(CursorEditingTest, TheRoiTableWindowFollowsTheEdits) {
    Start();
    SetRois(1, {{200, 300}});
    Display().ShowRoiTableWindow();
    display::RoiTableWindow* table = Display().RoiTable();
    ASSERT_TRUE(table);
    window->activateWindow();
    SetCursor(100); // channel 800
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    Tap(Qt::Key_Right);
    Release(Qt::Key_Shift);
    // Rebuilt with the new ROI, the cursor's row marked.
    EXPECT_EQ(table->Cell(1, 1)->text(), "800");
    EXPECT_EQ(table->Cell(1, 2)->text(), "808");
    EXPECT_EQ(table->MarkedRow(), 1);
    // A key step out of the ROI moves only the marking.
    Tap(Qt::Key_Right);
    EXPECT_EQ(table->MarkedRow(), -1);
    Tap(Qt::Key_Left);
    EXPECT_EQ(table->MarkedRow(), 1);
    Tap(Qt::Key_Delete);
    EXPECT_EQ(table->Cell(0, 1)->text(), "200");
    EXPECT_EQ(table->MarkedRow(), -1);
}

// Column 2 at 0.25 channels a column from channel 100 is channel 100.5. That is past the ROI that
// consists of channel 100 alone, so neither label nor box may appear.
TEST_F(CursorEditingTest, ZoomedInTheCursorStandsBetweenChannels) {
    Start();
    auto& d = S().display;
    auto& sp = S().main.tSpectrum;
    // Different counts in the two neighbours show which way 100.5 was rounded; rounding up would
    // give 999.
    sp.lData[1][100] = 777;
    sp.lData[1][101] = 999;
    // The view is changed in a copy. The channels per column must be set before ApplyColumnLayout,
    // which derives the pixel layout from them, and StoreView puts the whole range back at once.
    core::ViewRange view = core::LoadView(d, 1);
    view.fChannelsPerColumn = 0.25f;
    core::ApplyColumnLayout(view);
    view.nFirstChannel = 100;
    view.nLastChannel = 227;
    view.nCursorColumn = 2; // channel 100.5
    core::StoreView(d, 1, view);
    SetRois(1, {{100, 100}});
    window->OrganizeSpectrumDisplay();
    EXPECT_EQ(Display().LabelCursor(1)->text(), " 100.5");
    EXPECT_FALSE(Display().LabelRoi()->isVisibleTo(window.get()));
    EXPECT_FALSE(Display().RoiInfo()->isVisibleTo(window.get()));
    EXPECT_EQ(Display().LabelCounts(1)->text(), " 777"); // channel 100.5 rounds to the even 100
}
