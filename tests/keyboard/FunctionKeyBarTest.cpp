// The function-key bar and the keys of a window, as a person meets them: buttons and labels, clicks, key
// presses with their automatic repeat.
#include "keyboard/FunctionKeyBar.h"
#include "display/MainDisplay.h"
#include "keyboard/KeyDispatcher.h"
#include "keyboard/KeyEvents.h"
#include "tests/support/Fixtures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

using keyboard::KeyAction;

// Stands in for the program around the dispatcher: it answers whether a button is enabled from the
// real bar and records each action instead of running it.
class BarHost : public keyboard::KeyboardHost {
public:
    // Null until SetUp, because the fixture builds the bar after the host.
    keyboard::FunctionKeyBar* bar = nullptr;
    std::vector<KeyAction> actions;
    int barUpdates = 0;

    [[nodiscard]] bool FunctionButtonEnabled(int keyIndex) const override { return bar->Enabled(keyIndex); }
    // Only counts the requests. The mask stays as the test last applied it, so a Ctrl press here
    // does not switch the bar to its Ctrl row.
    void SetFunctionKeyBar() override { ++barUpdates; }
    void RunKeyAction(KeyAction action) override { actions.push_back(action); }
    void FocusSpectrumDisplay() override {}
    void UnloadDebugWindow() override {}
    void UnloadDiagnosticsWindow() override {}
    void UnloadRoiTableWindow() override {}
    [[nodiscard]] bool RoiInfoVisible() const override { return false; }
    void HideRoiInfo() override {}
    void ShowDebugWindow() override {}
    void FocusDebugWindow() override {}
    void NavigationKeyDown(int16_t, int16_t) override {}
    void NavigationKeyUp(int16_t, int16_t) override {}
};

// A window whose own key handler sees only what the dispatcher lets through.
class KeyWindow : public QWidget {
public:
    std::vector<int> reached;

protected:
    void keyPressEvent(QKeyEvent* event) override { reached.push_back(event->key()); }
};

class FunctionKeyBarTest : public testing_support::VeltraTest {
protected:
    void SetUp() override {
        // The display has to be shown, as Qt reports the children of a hidden window as not
        // visible and the label checks would fail.
        host.bar = &bar;
        display.show();
    }
    // Turns F numbers into the bar's mask, F1 being bit 0: {1, 4, 9} gives 1 + 8 + 256 = 265.
    // Buttons and labels are indexed from 0 as well, so F4 is index 3.
    uint16_t Keys(std::initializer_list<int> numbers) {
        uint16_t mask = 0;
        for (int k : numbers)
            mask |= static_cast<uint16_t>(1u << (k - 1));
        return mask;
    }

    // The order of these members matters: the dispatcher refers to the host and the gate, and the
    // bar, which needs the display and calls the dispatcher, is built last and destroyed first.
    display::MainDisplay display;
    BarHost host;
    keyboard::BusyGate gate;
    keyboard::KeyDispatcher keys{host, gate};
    keyboard::FunctionKeyBar bar{display, [this](int i) { keys.FunctionButtonClick(i); }};
};

TEST_F(FunctionKeyBarTest, OnlyEnabledKeysShowALabelInTheRowInUse) {
    bar.Apply(Keys({1, 4, 9}), false);
    for (int i = 0; i < 12; ++i) {
        const bool enabled = i == 0 || i == 3 || i == 8;
        EXPECT_EQ(display.CommandFunctionButton(i)->isEnabled(), enabled) << i;
        EXPECT_EQ(display.LabelFunctionButtons(i)->isVisible(), enabled) << i;
        EXPECT_FALSE(display.LabelFunctionButtonsControl(i)->isVisible()) << i;
    }
    EXPECT_EQ(display.LabelFunctionButtons(3)->text(), "Start");

    // The second argument picks the Ctrl row. Applying a new mask also has to clear what the
    // previous one showed, here F1 and F9.
    bar.Apply(Keys({4}), true);
    EXPECT_TRUE(display.LabelFunctionButtonsControl(3)->isVisible());
    EXPECT_EQ(display.LabelFunctionButtonsControl(3)->text(), "Rstrt");
    EXPECT_FALSE(display.LabelFunctionButtons(3)->isVisible());
    EXPECT_FALSE(display.LabelFunctionButtonsControl(8)->isVisible());
    EXPECT_FALSE(display.CommandFunctionButton(0)->isEnabled());

    bar.Apply(0, true);
    for (int i = 0; i < 12; ++i) {
        EXPECT_FALSE(display.LabelFunctionButtons(i)->isVisible());
        EXPECT_FALSE(display.LabelFunctionButtonsControl(i)->isVisible());
    }
}

TEST_F(FunctionKeyBarTest, AClickRunsTheKeyOfItsRowAndADisabledButtonCannotBeClicked) {
    bar.Apply(Keys({3, 4}), false);
    QTest::mouseClick(display.CommandFunctionButton(2), Qt::LeftButton);
    // F5 is not in the mask, so its click must leave no entry in the recorded actions.
    QTest::mouseClick(display.CommandFunctionButton(4), Qt::LeftButton);
    // The dispatcher's Ctrl state and the row shown by the bar are separate, so the test switches
    // both by hand.
    keys.bCtrlHeld = true;
    bar.Apply(Keys({4}), true);
    QTest::mouseClick(display.CommandFunctionButton(3), Qt::LeftButton);
    EXPECT_EQ(host.actions, (std::vector<KeyAction>{KeyAction::Presentation, KeyAction::Restart}));
    // A gate left busy after a click would show that the dispatcher had not released it.
    EXPECT_FALSE(gate.Busy());
}

TEST_F(FunctionKeyBarTest, HeldKeysRepeatAsPressesAndTheirRepeatedReleasesAreIgnored) {
    KeyWindow window;
    keyboard::MainKeyFilter filter(window, keys);
    bar.Apply(Keys({1, 2, 3, 4, 10}), false);

    // Ctrl held: the window system repeats it as release and press pairs.
    QTest::keyPress(&window, Qt::Key_Control);
    // The last argument marks each event as an automatic repeat, which is what tells these
    // releases from the real one below.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, QString(), true);
        QApplication::sendEvent(&window, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, QString(), true);
        QApplication::sendEvent(&window, &press);
    }
    EXPECT_TRUE(keys.bCtrlHeld) << "a repeated release is not the key let go";
    // One real press and three repeated ones make 4; the repeated releases do not reset the count.
    EXPECT_EQ(keys.nKeyRepeatCount, 4);
    // The bar is refreshed when Ctrl changes, not on its repeats: once for the press and once more
    // for the real release.
    EXPECT_EQ(host.barUpdates, 1);
    QTest::keyRelease(&window, Qt::Key_Control);
    EXPECT_FALSE(keys.bCtrlHeld);
    EXPECT_EQ(host.barUpdates, 2);
    EXPECT_EQ(keys.nKeyRepeatCount, 0);

    // F10 never reaches the window (it would open the menu bar); F3 does, after its action.
    QTest::keyClick(&window, Qt::Key_F10);
    QTest::keyClick(&window, Qt::Key_F3);
    QTest::keyClick(&window, Qt::Key_F4, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_F5, Qt::ShiftModifier);
    // Shift+F5 adds no action, as F5 is not in the mask, yet the key still reaches the window.
    // Ctrl+F4 runs because bit 3 is set in the mask applied above.
    EXPECT_EQ(host.actions,
              (std::vector<KeyAction>{KeyAction::Trend, KeyAction::Presentation, KeyAction::Restart}));
    // The modifiers arrive as keys of their own before the key.
    EXPECT_EQ(window.reached,
              (std::vector<int>{Qt::Key_Control, Qt::Key_Control, Qt::Key_Control, Qt::Key_Control,
                                Qt::Key_F3, Qt::Key_Control, Qt::Key_F4, Qt::Key_Shift, Qt::Key_F5}));
}

// F1 to F12 take the consecutive codes 112 to 123. Return comes out as 255, not as the usual 13.
// In the modifier mask Shift is 1, Ctrl 2 and Alt 4, so Shift with Ctrl gives 3, and the keypad
// flag adds nothing.
TEST(KeyCodes, QtKeysBecomeTheHandlersCodes) {
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_F1), 112);
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_F12), 123);
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_Escape), 27);
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_Down), 40);
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_Delete), 46);
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_D), 68);
    EXPECT_EQ(keyboard::KeyCodeOf(Qt::Key_Return), 255);
    EXPECT_EQ(keyboard::ShiftMaskOf(Qt::ShiftModifier | Qt::ControlModifier), 3);
    EXPECT_EQ(keyboard::ShiftMaskOf(Qt::AltModifier | Qt::KeypadModifier), 4);
}

} // namespace
