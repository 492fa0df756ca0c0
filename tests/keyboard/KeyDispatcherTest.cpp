/*
 * Drives a key dispatcher through key presses, releases and button clicks, and checks what reaches
 * its host. A fake host logs each call in vectors and counters, a busy gate shared by the tests
 * and the dispatcher decides whether a key acts at once or waits, and a tip host counts closed
 * prompts. Locks, the online state and open windows come from the global program state, which the
 * tests set directly. A press returns the key code as the dispatcher left it, so 0 means
 * swallowed. A queued key runs when a test takes it from the gate and hands it back to the
 * dispatcher.
 */
#include "keyboard/KeyDispatcher.h"
#include "core/Prompt.h"
#include "tests/support/Fixtures.h"

#include <array>
#include <functional>
#include <vector>

using keyboard::KeyAction;
namespace vk = keyboard::vk;

namespace {

constexpr int16_t kPlain = 0;
constexpr int16_t kShift = keyboard::modifier::Shift;
constexpr int16_t kCtrl = keyboard::modifier::Ctrl;

// Takes the number printed on the key, so F(1) is vk::F1 itself and F(4) is vk::F1 + 3. The host's
// button index counts from 0 instead: F(10) belongs to enabled[9].
int16_t F(int n) {
    return static_cast<int16_t>(vk::F1 + n - 1);
}

class FakeKeyboardHost : public keyboard::KeyboardHost {
public:
    // The member initializer leaves every button disabled, so without this fill each test would
    // begin with refused keys.
    FakeKeyboardHost() { enabled.fill(true); }
    [[nodiscard]] bool FunctionButtonEnabled(int keyIndex) const override {
        return enabled[static_cast<size_t>(keyIndex)];
    }
    void SetFunctionKeyBar() override { ++barUpdates; }
    // The action is logged before the hook runs, so a hook that presses another key finds the
    // outer action already in the list. The hook runs inside the dispatcher's call and therefore
    // sees the gate as it stands during an action.
    void RunKeyAction(KeyAction action) override {
        actions.push_back(action);
        if (duringAction)
            duringAction();
    }
    void FocusSpectrumDisplay() override { ++focusTaken; }
    void UnloadDebugWindow() override { closed.push_back("debug"); }
    void UnloadDiagnosticsWindow() override { closed.push_back("diagnostics"); }
    void UnloadRoiTableWindow() override { closed.push_back("roi table"); }
    [[nodiscard]] bool RoiInfoVisible() const override { return roiInfoVisible; }
    // Clears its own flag, so the next Esc finds this panel gone. The debug and ROI table flags
    // live in the program state, and the tests must clear those by hand.
    void HideRoiInfo() override {
        roiInfoVisible = false;
        closed.push_back("roi info");
    }
    void ShowDebugWindow() override { debug.push_back("show"); }
    void FocusDebugWindow() override { debug.push_back("focus"); }
    // Presses are stored as the positive code and releases as the negative one, so a single vector
    // keeps the order of both.
    void NavigationKeyDown(int16_t keyCode, int16_t) override { navigation.push_back(keyCode); }
    void NavigationKeyUp(int16_t keyCode, int16_t) override { navigation.push_back(-keyCode); }

    std::array<bool, 12> enabled{};
    std::vector<KeyAction> actions;
    std::vector<const char*> closed;
    std::vector<const char*> debug;
    std::vector<int> navigation;
    std::function<void()> duringAction;
    bool roiInfoVisible = false;
    int barUpdates = 0;
    int focusTaken = 0;
};

class RecordingTip : public core::TipHost {
public:
    // The object registers itself for its whole lifetime and the destructor takes the pointer out
    // again, so no later test can reach a destroyed tip host.
    RecordingTip() { core::InstallTipHost(this); }
    ~RecordingTip() override { core::InstallTipHost(nullptr); }
    void ShowText() override { core::State().core.TipShown = true; }
    void Unload() override {
        core::State().core.TipShown = false;
        ++unloads;
    }
    int unloads = 0;
};

class KeyDispatcherTest : public testing_support::VeltraTest {
protected:
    // The baseline is an online Zef. Tests that need a key to be unavailable change one of these
    // values and leave the others alone.
    void SetUp() override {
        S().core.bMcaOnline = true;
        S().main.tSpectrum.nMcaModel = devlink::model::Zef;
        S().main.tSpectrum.tMcaState.nMcsInputType = devlink::mcsinput::InputRate;
    }
    // Presses a key; returns the code as the handler leaves it (0: swallowed).
    int16_t Press(int16_t code, int16_t shift = kPlain) {
        // The dispatcher swallows a key by writing 0 into the code it was given. That lands in
        // this function's own copy, which is then returned.
        keys.KeyDown(code, shift);
        return code;
    }

    FakeKeyboardHost host;
    keyboard::BusyGate gate;
    // Must stay below host and gate: members are built in declaration order, and the dispatcher is
    // constructed from both.
    keyboard::KeyDispatcher keys{host, gate};
    RecordingTip tip;
};

TEST_F(KeyDispatcherTest, FunctionKeysRunTheirActionUnderTheBusyFlag) {
    bool busyDuringAction = false;
    // Samples the gate from inside the action, the one moment at which the busy flag can be seen
    // set here.
    host.duringAction = [&] { busyDuringAction = gate.Busy(); };
    EXPECT_EQ(Press(F(4)), F(4)) << "a plain key is not swallowed";
    EXPECT_TRUE(busyDuringAction);
    EXPECT_FALSE(gate.Busy());
    EXPECT_EQ(Press(F(4), kCtrl), F(4));
    // Ctrl+F9 still reaches the host, as the action Rejected, and its code is passed on like that
    // of any other plain key.
    EXPECT_EQ(Press(F(9), kCtrl), F(9));
    EXPECT_EQ(Press(F(3)), F(3));
    EXPECT_EQ(host.actions, (std::vector<KeyAction>{KeyAction::StartStop, KeyAction::Restart,
                                                    KeyAction::Rejected, KeyAction::Presentation}));
}

TEST_F(KeyDispatcherTest, F10IsAlwaysSwallowedSoTheMenuBarNeverOpens) {
    EXPECT_EQ(Press(F(10)), 0);
    EXPECT_EQ(Press(F(10), kCtrl), 0);
    host.enabled[9] = false;
    EXPECT_EQ(Press(F(10)), 0);
    host.enabled[9] = true;
    // Keeps the gate busy until the end of the test. The two actions expected below come from the
    // first two presses; the disabled press and the busy one add none.
    keyboard::BusyGate::Scope busy(gate);
    EXPECT_EQ(Press(F(10)), 0);
    EXPECT_EQ(host.actions, (std::vector<KeyAction>{KeyAction::Trend, KeyAction::Unassigned}));
}

TEST_F(KeyDispatcherTest, ADisabledKeySoundsTheWarningAndIsSwallowed) {
    host.enabled[4] = false;
    EXPECT_EQ(Press(F(5)), 0);
    EXPECT_TRUE(host.actions.empty());
    EXPECT_EQ(seams.WarningSounds(), 1);
    // With the gate busy a usable key would be queued. The queue staying at 0 shows that the
    // disabled button is refused before queueing is considered.
    keyboard::BusyGate::Scope busy(gate);
    EXPECT_EQ(Press(F(5)), 0);
    EXPECT_EQ(gate.QueuedKey(), 0) << "a disabled key is not queued";
}

TEST_F(KeyDispatcherTest, DuringABusyPhaseTheFirstKeyIsQueuedAndLaterOnesAreLost) {
    {
        keyboard::BusyGate::Scope busy(gate);
        EXPECT_EQ(Press(F(3)), 0);
        EXPECT_EQ(Press(F(7)), 0);
        // The queue holds the key's number, 3 for F3, and not its key code. F7 is swallowed as
        // well but does not replace the waiting key.
        EXPECT_EQ(gate.QueuedKey(), 3);
    }
    EXPECT_TRUE(host.actions.empty());
    // Leaving the busy scope runs nothing by itself. The caller takes the number, which resets the
    // queue to 0, and passes it on.
    keys.RunQueuedKey(gate.TakeQueued());
    EXPECT_EQ(host.actions, std::vector<KeyAction>{KeyAction::Presentation});
    EXPECT_EQ(gate.QueuedKey(), 0);
}

TEST_F(KeyDispatcherTest, ACtrlKeyQueuedDuringAPollRunsItsCtrlActionAfterIt) {
    {
        keyboard::BusyGate::Scope busy(gate);
        EXPECT_EQ(Press(F(4), kCtrl), 0);
        EXPECT_EQ(Press(F(5)), 0);
    }
    // Ctrl forms follow the twelve plain keys, so Ctrl+F4 waits as 12 + 4 = 16. The F5 pressed
    // after it is lost.
    EXPECT_EQ(gate.QueuedKey(), 16);
    keys.RunQueuedKey(gate.TakeQueued());
    EXPECT_EQ(host.actions, std::vector<KeyAction>{KeyAction::Restart});
}

TEST_F(KeyDispatcherTest, AQueuedKeyThatThePollMadeUnavailableIsDropped) {
    {
        keyboard::BusyGate::Scope busy(gate);
        EXPECT_EQ(Press(F(4)), 0);
    }
    S().core.bMcaOnline = false; // the poll went offline
    // Availability is tested again when the queued key runs, so a key accepted while online does
    // nothing once the analyser is gone.
    keys.RunQueuedKey(gate.TakeQueued());
    EXPECT_TRUE(host.actions.empty());
}

TEST_F(KeyDispatcherTest, AKeyPressedDuringAKeyActionWaitsForTheNextPoll) {
    host.duringAction = [&] {
        host.duringAction = nullptr;
        EXPECT_EQ(Press(F(6)), 0);
    };
    Press(F(3));
    EXPECT_EQ(host.actions, std::vector<KeyAction>{KeyAction::Presentation});
    // The gate is free again after F3's action, yet F6 is still waiting: the dispatcher does not
    // run the queue at the end of an action.
    EXPECT_EQ(gate.QueuedKey(), 6);
    EXPECT_FALSE(gate.Busy());
}

TEST_F(KeyDispatcherTest, ShiftAndAltFormsOfFunctionKeysDoNothing) {
    // The codes come back unchanged because these combinations are ignored, not refused.
    // Ctrl+Shift+F4 counts neither as F4 nor as Ctrl+F4.
    EXPECT_EQ(Press(F(5), kShift), F(5));
    EXPECT_EQ(Press(F(4), kCtrl | kShift), F(4));
    EXPECT_EQ(Press(F(4), keyboard::modifier::Alt), F(4));
    EXPECT_TRUE(host.actions.empty());
}

TEST_F(KeyDispatcherTest, LockedKeysLeaveOnlyThePlainF4) {
    S().main.bKeysLocked = true;
    // An open tip makes it visible whether a locked key gets as far as closing prompts. It must
    // survive the whole loop and go with the plain F4.
    core::ShowTip("hint");
    for (const auto& [code, shift] : std::vector<std::pair<int16_t, int16_t>>{{vk::Escape, kPlain},
                                                                              {F(4), kCtrl},
                                                                              {vk::Left, kPlain},
                                                                              {vk::Delete, kPlain},
                                                                              {vk::Control, kCtrl}}) {
        // Locked keys keep their code, unlike the keys pressed during the setup countdown, which
        // come back as 0.
        EXPECT_EQ(Press(code, shift), code);
    }
    EXPECT_FALSE(keys.bCtrlHeld) << "Ctrl does not switch the bar to its Ctrl row";
    EXPECT_EQ(host.barUpdates, 0);
    EXPECT_TRUE(host.navigation.empty());
    EXPECT_TRUE(host.actions.empty());
    EXPECT_EQ(tip.unloads, 0);
    Press(F(4));
    EXPECT_EQ(host.actions, std::vector<KeyAction>{KeyAction::StartStop});
    EXPECT_EQ(tip.unloads, 1);
}

TEST_F(KeyDispatcherTest, CtrlSwitchesTheBarOnceAndItsReleaseSwitchesBack) {
    Press(vk::Control, kCtrl);
    Press(vk::Control, kCtrl); // the held key repeats
    EXPECT_TRUE(keys.bCtrlHeld);
    EXPECT_EQ(host.barUpdates, 1);
    EXPECT_EQ(keys.nKeyRepeatCount, 2);
    // The release arrives without the Ctrl modifier. It causes the second bar update and sets the
    // repeat count back to 0.
    keys.KeyUp(vk::Control, kPlain);
    EXPECT_FALSE(keys.bCtrlHeld);
    EXPECT_EQ(host.barUpdates, 2);
    EXPECT_EQ(keys.nKeyRepeatCount, 0);
}

TEST_F(KeyDispatcherTest, EscClosesOneWindowAtATimeInItsOrder) {
    S().main.bDebugWindowShown = true;
    S().main.bRoiTableWindowShown = true;
    host.roiInfoVisible = true;
    EXPECT_EQ(Press(vk::Escape), vk::Escape);
    S().main.bDebugWindowShown = false;
    Press(vk::Escape);
    S().main.bRoiTableWindowShown = false;
    Press(vk::Escape);
    // The fourth Esc finds nothing left to close, so the list stays at three entries.
    Press(vk::Escape);
    EXPECT_EQ(host.closed, (std::vector<const char*>{"debug", "roi table", "roi info"}));
}

TEST_F(KeyDispatcherTest, EscDuringTheSetupCountdownOnlyEndsTheCountdown) {
    S().main.bDebugWindowShown = true;
    S().core.bWatchEscape = true;
    core::ShowTip("Waiting");
    Press(vk::Escape);
    EXPECT_FALSE(S().core.bWatchEscape);
    EXPECT_TRUE(host.closed.empty());
    EXPECT_EQ(tip.unloads, 0) << "the prompt window stays";
}

// While the countdown runs the window is locked for everything but Esc, whether or not a key's button is
// enabled: no action, no debug window, no cursor, no bar switch; the keys are swallowed.
TEST_F(KeyDispatcherTest, DuringTheSetupCountdownEveryKeyButEscIsRefused) {
    S().core.bWatchEscape = true;
    core::ShowTip("Waiting 30 seconds until the input signal is stable.");
    const struct {
        int16_t code;
        int16_t shift;
    } keysPressed[] = {{F(4), kPlain},       {F(4), kCtrl},       {F(2), kPlain},       {F(10), kPlain},
                       {vk::D, kCtrl},       {vk::Left, kPlain},  {vk::Right, kShift},  {vk::Up, kPlain},
                       {vk::Delete, kPlain}, {vk::Shift, kShift}, {vk::Control, kCtrl}, {65, kPlain}};
    for (const auto& k : keysPressed) {
        EXPECT_EQ(Press(k.code, k.shift), 0) << k.code;
        // The release is sent too, since a cursor key let go during the countdown would otherwise
        // show up as a negative entry in the navigation log.
        keys.KeyUp(k.code, k.shift);
    }
    // The on-screen button for F4 is refused in the same way as the key.
    keys.FunctionButtonClick(3);
    EXPECT_TRUE(host.actions.empty());
    EXPECT_TRUE(host.debug.empty());
    EXPECT_TRUE(host.navigation.empty());
    EXPECT_EQ(host.barUpdates, 0);
    EXPECT_EQ(tip.unloads, 0) << "the countdown's prompt stays";
    EXPECT_TRUE(S().core.bWatchEscape);
    // The refusal is silent here, whereas a disabled key outside the countdown sounds the warning.
    EXPECT_EQ(seams.WarningSounds(), 0);

    Press(vk::Escape);
    EXPECT_FALSE(S().core.bWatchEscape);
    Press(F(4));
    EXPECT_EQ(host.actions.size(), 1u) << "after the countdown the keys act again";
}

TEST_F(KeyDispatcherTest, AnyOtherKeyClosesThePrompt) {
    core::ShowTip("To save spectrum press F5.");
    Press(65);
    EXPECT_EQ(tip.unloads, 1);
}

TEST_F(KeyDispatcherTest, CtrlDShowsOrFocusesTheDebugWindowOfAnOnlineZefOnly) {
    Press(vk::D, kCtrl);
    S().main.bDebugWindowShown = true;
    Press(vk::D, kCtrl);
    EXPECT_EQ(host.debug, (std::vector<const char*>{"show", "focus"}));
    EXPECT_EQ(seams.WarningSounds(), 1);
    S().main.tSpectrum.nMcaModel = devlink::model::Kib;
    Press(vk::D, kCtrl);
    // The model is put back first, so the last press can fail for being offline alone.
    S().main.tSpectrum.nMcaModel = devlink::model::Zef;
    S().core.bMcaOnline = false;
    Press(vk::D, kCtrl);
    EXPECT_EQ(host.debug.size(), 2u);
}

TEST_F(KeyDispatcherTest, ArrowsShiftAndDeleteGoToTheCursorKeys) {
    Press(vk::Shift, kShift);
    Press(vk::Left);
    Press(vk::Delete);
    keys.KeyUp(vk::Left, kPlain);
    EXPECT_EQ(host.navigation, (std::vector<int>{vk::Shift, vk::Left, vk::Delete, -vk::Left}));
    EXPECT_EQ(keys.nKeyRepeatCount, 0);
}

TEST_F(KeyDispatcherTest, AButtonClickedWhileBusyIsQueuedInTheFormItsRowShows) {
    {
        keyboard::BusyGate::Scope busy(gate);
        keys.FunctionButtonClick(8);
    }
    // Button index 8 is the ninth button, which waits as key 9.
    EXPECT_EQ(gate.TakeQueued(), 9);
    keys.bCtrlHeld = true;
    {
        keyboard::BusyGate::Scope busy(gate);
        keys.FunctionButtonClick(3);
    }
    // Button index 3 is F4, and the held Ctrl row adds 12, giving 16.
    EXPECT_EQ(gate.TakeQueued(), 16) << "\"Rstrt\" waits as Ctrl+F4, not as a stop";
    keys.FunctionButtonClick(3);
    keys.bCtrlHeld = false;
    keys.FunctionButtonClick(0);
    EXPECT_EQ(host.actions, (std::vector<KeyAction>{KeyAction::Restart, KeyAction::Help}));
    // All four clicks hand the focus back to the spectrum, the two queued ones as well as the two
    // that ran at once.
    EXPECT_EQ(host.focusTaken, 4);
}

} // namespace
