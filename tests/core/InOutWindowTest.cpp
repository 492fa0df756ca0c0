// The connection, start and quit dialog against the simulated analysers, with the fault injector between
// them.
#include "core/InOutWindow.h"
#include "core/DeviceLink.h"
#include "core/HelpWindow.h"
#include "core/InOutModes.h"
#include "core/SetupTakeOver.h"
#include "core/UiSeams.h"
#include "core/UserData.h"
#include "core/WindowPlacement.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/core/CoreDeviceFixture.h"
#include "tests/support/QtPrinting.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using devlink::Edition;
using devlink::Routine;
using devlink::sim::Profile;
namespace mode = core::inout::mode;

// Stands in for the main window: it counts the calls the dialog makes and plays back scripted
// answers. Tests that loop assign a fresh one to set the counters back to zero.
class FakeMainWindow final : public core::InOutMainWindow {
public:
    int stopPoll = 0;
    int offlineStatus = 0;
    int statusbar = 0;
    int acquire = 0;
    // Stays empty until the dialog reports a link state, so a comparison with false also fails
    // when no report came at all.
    std::optional<bool> connectCommandOnline;
    bool startingUp = true;
    // Left empty the live read succeeds. The emptiness check in AcquireSpectrum matters because
    // calling an empty std::function throws.
    std::function<bool()> acquireSpectrum;

    void StopPoll() override { ++stopPoll; }
    void ShowOfflineStatus() override { ++offlineStatus; }
    void UpdateStatusbar() override { ++statusbar; }
    bool AcquireSpectrum() override {
        ++acquire;
        return acquireSpectrum ? acquireSpectrum() : true;
    }
    void ShowConnectCommand(bool online) override { connectCommandOnline = online; }
    bool StartingUp() const override { return startingUp; }
};

// Expected positions go through the same conversion as the program's, so both round alike at
// whatever resolution the tests run.
int Px(int twips) {
    return core::TwipsToPixels(twips);
}

// The usual order in a test is Start, TagAnalyser and optionally SwitchHighVoltageOn, then
// ConnectAsAtStartUp, then Show. The preparing helpers open the link themselves and close it
// again, because the start-up connection is meant to find it closed.
class InOutWindowTest : public core_device_test::CoreDeviceTest {
protected:
    // Show removes its handler itself; this covers a test that leaves early, since the handler is
    // global and would otherwise reach into the next test.
    ~InOutWindowTest() override { core::InstallModalHandler(nullptr); }

    // A fresh analyser behind the fault injector, the link closed.
    void Start(Profile profile) { Plug(std::move(profile)); }
    // The silent connection of the start-up, with the take-over where the tag allows it.
    void ConnectAsAtStartUp() {
        core::OpenDeviceConnection(0, 0);
        // A fatal assertion leaves just this helper. The calling test runs on and then fails at
        // its own checks.
        ASSERT_TRUE(S().core.bMcaOnline);
        (void)core::TakeOverDeviceSetup(main);
    }
    // Leaves a tag in the analyser, as an earlier run of some program did.
    void TagAnalyser(const QString& tag = core::kTagVeltra) {
        Open();
        Word(core::UserDataAppTag, qornfncs::AppNameToUserData(tag));
        (void)devlink::COMM_CLOSE();
    }
    // A ZEF of this program that reports a power failure, connected as at start-up.
    void ConnectAfterAPowerFailure() {
        Start(devlink::sim::ZefProfile(Edition::Tolv));
        TagAnalyser();
        // The simulated device can be reached through Connected() only while a link is open, hence
        // the opening and closing around the fault.
        Open();
        backend->Connected()->SetPowerFail(true);
        (void)devlink::COMM_CLOSE();
        ConnectAsAtStartUp();
    }
    void SwitchHighVoltageOn(int16_t volts) {
        Open();
        EXPECT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(volts, 0), 0);
        // Lets a minute of simulated time pass, so that the voltage has risen before the link is
        // closed and the next connection reads it as on.
        clock.Advance(60000);
        (void)devlink::COMM_CLOSE();
    }
    // Shows the dialog in `mode` as its callers do, with `operate` as the operator.
    void Show(const std::function<void(core::InOutWindow&)>& operate, int16_t inOutMode = mode::ShowState) {
        // The dialog learns from the shared state which mode to show, so this has to be set before
        // it opens.
        S().core.nInOutMode = inOutMode;
        // Replaces the modal event loop: the dialog is shown, the operator function runs to its
        // end, and the result is returned. The cast holds as long as no other kind of dialog opens
        // modally during a showing.
        core::InstallModalHandler([&](QDialog& dialog) {
            dialog.show();
            operate(static_cast<core::InOutWindow&>(dialog));
            return dialog.result();
        });
        core::ShowInOutWindow(owner, &mainWindow);
        // The handler refers to this call's parameters, which are gone once Show returns.
        core::InstallModalHandler(nullptr);
    }
    static void Click(QPushButton* button) {
        // A hidden button would not react to the click, and the test would fail later in a less
        // obvious place; this names the button at once.
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Counts in rows 0 to 4 that no transfer or reset writes by chance.
    void MarkSpectrum() {
        // Each row gets its own value in channel 5, 1000 for row 0 up to 1004 for row 4, so a
        // check can tell which rows were cleared or overwritten and which survived.
        for (int row = 0; row < core::kSpectrumRows; ++row)
            S().main.tSpectrum.lData[row][5] = uint32_t(1000 + row);
        S().main.tSpectrum.sTitle = QStringLiteral(" [Measurement #101010]");
    }
    bool SpectrumMarked() const {
        const auto& s = core::State().main.tSpectrum;
        // One lost mark is enough for false, so a partly cleared spectrum does not count as kept.
        for (int row = 0; row < core::kSpectrumRows; ++row)
            if (s.lData[row][5] != uint32_t(1000 + row))
                return false;
        return true;
    }
    // The argument is the log size noted earlier. Clearing the log in between would make that
    // position meaningless.
    std::vector<std::string> CallsSince(size_t first) const {
        std::vector<std::string> calls;
        for (size_t i = first; i < faults->Log().size(); ++i)
            calls.push_back(faults->Log()[i].Text());
        return calls;
    }

    FakeMainWindow mainWindow;
    QWidget owner;
};

TEST_F(InOutWindowTest, ForeignAnalyserAsksForTheResetAndNoGivesItUp) {
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser(QStringLiteral("DRMO"));
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::ResetHvOff);
        EXPECT_EQ(w.LabelApplication->text(), "Veltra for Inspectors");
        EXPECT_TRUE(w.LabelVersion->text().startsWith("Version "));
        // DescribeMode separates the lines with carriage returns; the label shows them as line
        // feeds.
        EXPECT_EQ(w.LabelInfo->text(),
                  "Connected with MCA-ZEFTolv#3120 via USB\n\nPrevious application mode was: Dramosa");
        EXPECT_TRUE(w.LabelRequest2->isVisible());
        EXPECT_EQ(w.LabelRequest2->text(), "Reset Qorn and clear all spectra?");
        EXPECT_EQ(w.LabelRequest->text(), "No will disconnect the Qorn again!");
        EXPECT_EQ(w.CommandOk->text(), "Yes");
        EXPECT_EQ(w.CommandCancel->text(), "No");
        EXPECT_EQ(w.CommandOk->x(), Px(1680));
        EXPECT_EQ(w.CommandCancel->x(), Px(3120));
        EXPECT_FALSE(w.CommandMistake->isVisible());
        EXPECT_FALSE(w.LabelBlink->isVisible());
        EXPECT_FALSE(w.LabelComm->isVisible());
        EXPECT_FALSE(w.ProgressBar->isVisible());
        EXPECT_EQ(core::HelpContextOf(&w), 2008);
        EXPECT_EQ(w.focusWidget(), w.CommandCancel);
        EXPECT_EQ(w.EscapeButton(), w.CommandCancel);
        const size_t before = faults->Log().size();
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        // Escape takes the way of the No button, and the analyser is left as it was: the link is
        // closed, with no reset and no tag written before it.
        EXPECT_EQ(CallsSince(before), std::vector<std::string>{"COMM_CLOSE()"});
    });
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(mainWindow.connectCommandOnline, false);
}

// As on every desktop, Return presses the button that has the focus: the one each mode focuses, or the one
// the user moved to.
TEST_F(InOutWindowTest, ReturnPressesTheFocusedButton) {
    // The notice's "Continue" has the focus.
    ConnectAfterAPowerFailure();
    Show([&](core::InOutWindow& w) {
        ASSERT_EQ(S().core.nInOutMode, mode::PowerFailure);
        QTest::keyClick(&w, Qt::Key_Return);
        // With the first display over, the power failure is no longer reported, although the
        // simulated fault is still there.
        EXPECT_FALSE(w.FirstDisplay()) << "Continue pressed";
        EXPECT_EQ(w.CommandOk->text(), "Yes");
        // Closes the dialog without pressing any of its buttons, so no outcome is carried out.
        w.done(QDialog::Rejected);
    });

    // The reset question: No has the focus; Return gives the analyser up.
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser(QStringLiteral("DRMO"));
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        ASSERT_EQ(w.focusWidget(), w.CommandCancel);
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_FALSE(S().core.bMcaOnline);

    // The same with the focus moved to Yes: the reset runs.
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser(QStringLiteral("DRMO"));
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        // One step back from No reaches Yes, which comes just before it in the tab order.
        QTest::keyClick(&w, Qt::Key_Backtab);
        ASSERT_EQ(w.focusWidget(), w.CommandOk);
        const size_t before = faults->Log().size();
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
        const std::vector<std::string> calls = CallsSince(before);
        // Seeing the reset among the calls is enough here; the exact sequence is checked in
        // ResetSequenceCallsOnADalvAKibAndARistel.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "QORN_RESET()"), calls.end());
    });
    EXPECT_TRUE(S().core.bMcaOnline);
}

TEST_F(InOutWindowTest, OwnSetupIsOfferedToKeepWithTheHighVoltageAndMeasurementLines) {
    Start(devlink::sim::KibProfile());
    TagAnalyser();
    // The 700 V are still on when the dialog connects, which adds the last info line and turns the
    // offer into KeepHvOn.
    SwitchHighVoltageOn(700);
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::KeepHvOn);
        EXPECT_EQ(
            w.LabelInfo->text(),
            "Connected with MCA-KIB#1187 via COM1\n\nPrevious application mode was: Veltra\n\nHV is on!");
        EXPECT_FALSE(w.LabelRequest2->isVisible());
        EXPECT_EQ(w.LabelRequest->text(), "Reset Qorn and clear all spectra?");
        EXPECT_EQ(core::HelpContextOf(&w), 2007);
        w.done(QDialog::Rejected);
    });
}

TEST_F(InOutWindowTest, PowerFailureNoticeOnceThenTheConnectedState) {
    ConnectAfterAPowerFailure();
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::PowerFailure);
        EXPECT_EQ(w.LabelInfo->text(), "MCA power failure!");
        EXPECT_EQ(w.CommandOk->text(), "Continue");
        // The centred place in twips: (5880 - 90) / 2 = 2895 for the middle, less half the button
        // width of 546, gives 2349.
        EXPECT_EQ(w.CommandOk->x(), Px((5880 - 90) / 2 - 1092 / 2));
        EXPECT_FALSE(w.CommandCancel->isVisible());
        EXPECT_EQ(w.focusWidget(), w.CommandOk);
        // Which of the three causes is named depends on the status bits the simulator sets for its
        // fault, so the check allows the whole range.
        EXPECT_TRUE(core::HelpContextOf(&w) >= 2004 && core::HelpContextOf(&w) <= 2006);
        QTest::keyClick(&w, Qt::Key_Escape);
        // The escape button of this mode is the hidden Cancel, so the key does nothing and the
        // notice has to be answered with Continue.
        EXPECT_TRUE(w.isVisible()) << "only its buttons close it";
        Click(w.CommandOk);
        EXPECT_FALSE(w.FirstDisplay());
        // KeepHvOn to ResetHvOff spans the four connected modes. The check is about leaving the
        // notice, not about which question follows.
        EXPECT_GE(S().core.nInOutMode, mode::KeepHvOn);
        EXPECT_LE(S().core.nInOutMode, mode::ResetHvOff);
        EXPECT_TRUE(w.LabelInfo->text().startsWith("Connected with MCA-ZEFTolv#3120"));
        EXPECT_EQ(w.CommandOk->text(), "Yes");
        EXPECT_EQ(w.CommandOk->x(), Px(1680)) << "back at its designed place";
        EXPECT_TRUE(w.CommandCancel->isVisible());
        w.done(QDialog::Rejected);
    });
}

TEST_F(InOutWindowTest, HardwareFailureGivesTheLinkUpAndEndsOnlyAStartUp) {
    for (const bool startingUp : {true, false}) {
        Start(devlink::sim::ZefProfile(Edition::Fesk));
        ConnectAsAtStartUp();
        // Changes the state remembered from the connection, not the simulated device, because the
        // dialog judges the failure from the remembered state.
        S().core.tConnectMcaState.nAcquisitionState = devlink::acqstate::HardwareFailure;
        S().main.bQuitConfirmed = false;
        mainWindow.startingUp = startingUp;
        Show([&](core::InOutWindow& w) {
            ASSERT_EQ(S().core.nInOutMode, mode::HardwareFailure) << w.LabelInfo->text().toStdString();
            EXPECT_EQ(w.LabelInfo->text(), "MCA hardware failure!");
            EXPECT_TRUE(w.LabelRequest->text().isEmpty());
            EXPECT_EQ(w.CommandOk->text(), "OK");
            EXPECT_FALSE(w.CommandCancel->isVisible());
            EXPECT_EQ(core::HelpContextOf(&w), 2003);
            EXPECT_FALSE(S().core.bMcaOnline);
            // The link was closed while the dialog loaded, before any button was pressed.
            EXPECT_EQ(faults->Log().back().Text(), "COMM_CLOSE()");
            Click(w.CommandOk);
            EXPECT_FALSE(w.isVisible());
        });
        // At start-up OK confirms the end of the program; in a program already running the same
        // button just closes the dialog, and work goes on offline.
        EXPECT_EQ(S().main.bQuitConfirmed, startingUp);
    }
}

TEST_F(InOutWindowTest, OfflineBlinksAndAsksToReconnect) {
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    // No connection was made after Start, so ShowState finds the program offline and resolves to
    // Reconnect.
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_EQ(w.LabelRequest->text(), "Reconnect Qorn?");
        EXPECT_EQ(w.LabelComm->text(), "Check communication cable and Qorn power!");
        EXPECT_TRUE(w.LabelComm->isVisible());
        EXPECT_FALSE(w.LabelInfo->isVisible());
        EXPECT_EQ(w.LabelBlink->text(), "! ! ! Qorn not connected ! ! !");
        EXPECT_EQ(w.LabelBlink->font().pointSizeF(), 12);
        EXPECT_EQ(core::HelpContextOf(&w), 2002);
        EXPECT_EQ(w.focusWidget(), w.CommandOk);
        EXPECT_TRUE(w.TimerInOut->isActive());
        // The label starts hidden, and the one-millisecond interval makes the first tick show it
        // almost at once. From then on it is visible for 2000 ms and hidden for 500 ms. The test
        // calls the timer function itself so that it need not wait.
        EXPECT_EQ(w.TimerInOut->interval(), 1);
        EXPECT_FALSE(w.LabelBlink->isVisible());
        w.TimerInOut_Timer();
        EXPECT_TRUE(w.LabelBlink->isVisible());
        EXPECT_EQ(w.TimerInOut->interval(), 2000);
        w.TimerInOut_Timer();
        EXPECT_FALSE(w.LabelBlink->isVisible());
        EXPECT_EQ(w.TimerInOut->interval(), 500);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        // The timer must not outlive the showing, or it would go on blinking a label in a closed
        // dialog.
        EXPECT_FALSE(w.TimerInOut->isActive());
    });
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(mainWindow.connectCommandOnline, false);
    EXPECT_EQ(faults->Log().size(), 0u) << "declining talks to nobody";
}

TEST_F(InOutWindowTest, AnalyserOperatedElsewhereIsGivenUpAndRemembered) {
    Profile held = devlink::sim::ZefProfile(Edition::Ristel);
    held.operatedElsewhere = true;
    Start(held);
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        // The connection itself succeeded, so it is the dialog that finds the device held by
        // another program and closes the link again.
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_EQ(faults->Log().back().Text(), "COMM_CLOSE()");
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_EQ(
            w.LabelBlink->text(),
            "! ! ! Qorn not connected ! ! !\nMCA-ZEF#4315 is currently operated by another application!");
        // The text with the second line is set in 9 points instead of the usual 12.
        EXPECT_EQ(w.LabelBlink->font().pointSizeF(), 9);
        EXPECT_EQ(w.LabelRequest->text(), "Connect another Qorn?");
        EXPECT_TRUE(w.LabelComm->text().isEmpty());
        EXPECT_EQ(core::HelpContextOf(&w), 2001);
        Click(w.CommandOk); // the same analyser answers again, still held
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_TRUE(w.OperatedElsewhere());
        Click(w.CommandCancel);
    });
    // Offline the flag survives the next showing.
    Show([&](core::InOutWindow& w) {
        // This showing makes no connection of its own, so the question can come only from the flag
        // kept since the previous one.
        EXPECT_EQ(w.LabelRequest->text(), "Connect another Qorn?");
        Click(w.CommandCancel);
    });
    // A load while online clears it.
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        // Read while online, the facts of the new analyser replace the remembered flag.
        EXPECT_FALSE(w.OperatedElsewhere());
        w.done(QDialog::Rejected);
    });
}

// The reset sequence's calls after Yes, beside the high voltage's fall (SET_HIGH_VOLTAGES(0, 0) and the power
// queries while it falls), which only a high voltage that is on brings.
std::vector<std::string> ResetCalls(const std::vector<std::string>& timeoutsAndMode,
                                    const std::vector<std::string>& statusQueries) {
    // The expected list has three parts: the opening calls, which differ by analyser, the words
    // and settings common to all, and the closing status queries, which again depend on the
    // analyser.
    std::vector<std::string> calls = timeoutsAndMode;
    const std::string tag = std::to_string(qornfncs::AppNameToUserData(u"VLTR"));
    for (const char* call :
         {"QORN_SET_FAST(400)", "QORN_SET_SLOW(400)", "QORN_SET_PREAMPLIFIER_POWER(240)",
          "QORN_SET_USER_DATA(0, 0)", "QORN_SET_USER_DATA(1, 0)", "QORN_SET_USER_DATA(2, 0)",
          "QORN_SET_USER_DATA(4, TAG)", "QORN_SET_USER_DATA(5, 0)", "QORN_SET_USER_DATA(6, 240)",
          "QORN_SET_USER_DATA(7, 0)", "QORN_SET_USER_DATA(8, 0)",
          // the emptied ROI tables and the cleared calibration
          "QORN_SET_USER_DATA(16, 0)", "QORN_SET_USER_DATA(32, 0)", "QORN_SET_USER_DATA(12, 0)",
          "QORN_SET_USER_DATA(13, 0)", "QORN_SET_USER_DATA(14, 0)", "QORN_SET_USER_DATA(15, 0)",
          "QORN_SET_USER_DATA(10, 0)", "QORN_SET_USER_DATA(11, 0)", "QORN_QUERY_POWER()",
          "QORN_QUERY_SYSTEM_DATA()", "QORN_QUERY_STATE()"}) {
        std::string text = call;
        // The packed number of the tag is worked out at run time, so the table holds a placeholder
        // that occurs in just one of its entries.
        if (const auto at = text.find("TAG"); at != std::string::npos)
            text.replace(at, 3, tag);
        calls.push_back(text);
    }
    calls.insert(calls.end(), statusQueries.begin(), statusQueries.end());
    return calls;
}

// One analyser with the state it is in before the reset and the calls the reset is expected to
// make.
struct ResetCase {
    const char* name;
    Profile profile;
    int16_t volts;     // high voltage switched on before
    int16_t mode;      // the question
    bool fallingVolts; // the high voltage is switched off first
    // Compared in full and in order, after the calls that bring the voltage down have been
    // removed.
    std::vector<std::string> calls;
};

std::vector<ResetCase> ResetCases() {
    // Asked at the end of the reset of a ZEF; the KIB row passes an empty list instead. The
    // doubled entry is no slip: the sequence makes that call twice.
    const std::vector<std::string> zefQueries = {"QORN_QUERY_STATEZEF()", "QORN_QUERY_STATEZEF_EX()",
                                                 "QORN_QUERY_STATEZEF_EX()", "QORN_QUERY_STATEZEF_EX2()"};
    // The Ristel row also shows the timeouts: 30000 while the saved state is deleted and 10000
    // while the mode is set, each put back to 1000 afterwards so that later calls do not wait that
    // long.
    return {
        // A Dalv keeps its high voltage; its firmware is too old to keep a saved measurement.
        {"Dalv", devlink::sim::ZefProfile(Edition::Dalv), 800, mode::ResetHvOn, false,
         ResetCalls({"QORN_RESET()", "QORN_SET_MODE_MCS()"}, zefQueries)},
        {"KIB", devlink::sim::KibProfile(), 700, mode::ResetHvOn, true,
         ResetCalls({"QORN_RESET()", "QORN_SET_MODE_MCS()"}, {})},
        // A Ristel without power module deletes its saved measurement and has a memory card.
        {"Ristel", devlink::sim::ZefProfile(Edition::Ristel), 0, mode::ResetHvOff, false,
         ResetCalls({"SET_TIMEOUT(30000)", "QORN_DELETE_MCA_STATE()", "SET_TIMEOUT(1000)", "QORN_RESET()",
                     "SET_TIMEOUT(10000)", "QORN_SET_MODE_MCS()", "SET_TIMEOUT(1000)"},
                    {"GET_USB_CHARGER_STATE()", "QORN_QUERY_STATEZEF()", "QORN_QUERY_STATEZEF_EX()",
                     "QORN_QUERY_STATEZEF_EX()", "QORN_QUERY_STATEZEF_EX2()"})},
    };
}

TEST_F(InOutWindowTest, ResetSequenceCallsOnADalvAKibAndARistel) {
    for (ResetCase& c : ResetCases()) {
        SCOPED_TRACE(c.name);
        Start(c.profile);
        if (c.volts > 0)
            SwitchHighVoltageOn(c.volts);
        ConnectAsAtStartUp();
        MarkSpectrum();
        // From here to the ROI counts the program is given things to forget, so the checks after
        // the reset cannot pass on default values.
        S().main.tSpectrum.bRejectedSpectrumOn = true;
        S().display.bShowRejected = true;
        S().main.tSpectrum.Inspection.sFacilityName = QStringLiteral("Plant");
        S().main.tSpectrum.nRoiCount = {2, 3};
        size_t before = 0;
        const int64_t start = clock.NowMs();
        Show([&](core::InOutWindow& w) {
            EXPECT_EQ(S().core.nInOutMode, c.mode);
            // Noted once the dialog has loaded, so the calls of the connection are not counted as
            // part of the reset.
            before = faults->Log().size();
            Click(w.CommandOk);
            EXPECT_FALSE(w.isVisible());
        });
        std::vector<std::string> calls = CallsSince(before);
        if (c.fallingVolts) {
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[0], "QORN_SET_HIGH_VOLTAGES(0, 0)");
            // Position 0 is the switch-off itself, so counting starts behind it. The run of power
            // queries ends at QORN_RESET, and the later power query of the common part is not
            // swallowed.
            size_t polls = 1;
            while (polls < calls.size() && calls[polls] == "QORN_QUERY_POWER()")
                ++polls;
            // More than 5 entries are the switch-off and at least five readings, so the program
            // watched the voltage and did not just ask once.
            EXPECT_GT(polls, 5u) << "the fall is watched";
            calls.erase(calls.begin(), calls.begin() + std::ptrdiff_t(polls));
            EXPECT_EQ(backend->Connected()->MeasuredHighVoltage(), 0);
        }
        EXPECT_EQ(calls, c.calls);
        // Simulated time: at least 2000 + 3000 + 1500 = 6500 ms when the voltage has to fall
        // first, and 1500 ms otherwise.
        EXPECT_GE(clock.NowMs() - start, c.fallingVolts ? 2000 + 3000 + 1500 : 1500);

        EXPECT_TRUE(S().core.bMcaOnline);
        // With its own tag in the analyser, the program will offer to keep the setup at the next
        // connection.
        EXPECT_EQ(backend->Connected()->UserWord(core::UserDataAppTag), qornfncs::AppNameToUserData(u"VLTR"));
        const auto& s = S().main.tSpectrum;
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(s.lData[row][5], 0u) << row;
        EXPECT_EQ(s.lData[core::row::Additional][5], 1004u) << "the neutron trace stays";
        EXPECT_EQ(s.sTitle, " [Unstarted measurement]");
        EXPECT_EQ(s.lFastDeadTime, -1);
        EXPECT_EQ(s.lPurCounter, -1);
        EXPECT_TRUE(s.Inspection.sFacilityName.isEmpty());
        // What an emptied date reads as here, the day before 1970 began.
        EXPECT_EQ(s.Inspection.sDate, "1969/12/31");
        EXPECT_FALSE(s.bRejectedSpectrumOn);
        EXPECT_FALSE(S().display.bShowRejected);
        EXPECT_EQ(S().main.nSaveAtLeastOneOf, 1);
        EXPECT_EQ(s.nRoiCount, (std::array<int16_t, 2>{0, 0}));
        EXPECT_EQ(s.nMcaModel, c.profile.IsZef() ? devlink::model::Zef : devlink::model::Kib);
        // The state is queried after the mode was set, so it already shows the new mode.
        EXPECT_EQ(s.tMcaState.nMode, devlink::mode::Mcs);
        EXPECT_TRUE(S().main.bEvaluationScreen);
    }
}

// Fails one call of the reset per round, one position later each time, and stops at the first
// round in which the whole sequence passes. The number of calls is therefore not written down
// here, and a call added to the sequence is covered without a change.
TEST_F(InOutWindowTest,
       FailureAtEachCallOfTheResetAsksToReconnectAndKeepsTheSpectrumUntilTheWordsAreWritten) {
    for (ResetCase& c : ResetCases()) {
        if (std::string(c.name) == "Dalv")
            continue; // its calls are a part of the Ristel's
        for (size_t failing = 0;; ++failing) {
            SCOPED_TRACE(::testing::Message() << c.name << " call " << failing);
            Start(c.profile);
            if (c.volts > 0)
                SwitchHighVoltageOn(c.volts);
            ConnectAsAtStartUp();
            MarkSpectrum();
            // The counters have to start at zero in each round, or a call from an earlier one
            // would satisfy the checks below.
            mainWindow = FakeMainWindow{};
            bool failed = false;
            size_t before = 0;
            Show([&](core::InOutWindow& w) {
                before = faults->Log().size();
                faults->FailAfter(int(failing));
                Click(w.CommandOk);
                // The dialog stays open when the reset breaks off and closes when it completes,
                // which is what ends the loop.
                failed = w.isVisible();
                if (!failed)
                    return; // every call passed
                EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
                EXPECT_EQ(w.LabelRequest->text(), "Reconnect Qorn?");
                EXPECT_FALSE(w.ProgressBar->isVisible());
                EXPECT_TRUE(w.CommandOk->isEnabled());
                Click(w.CommandCancel);
            });
            if (!failed) {
                // Guards against an early end: if no failure were ever injected, the first round
                // would pass and the test would have checked nothing.
                EXPECT_GT(failing, 10u);
                break;
            }
            const auto& log = faults->Log();
            // Looks for the call that was made to fail; the assertion below makes sure there is
            // one before the log is read at that place.
            size_t failedAt = before;
            while (failedAt < log.size() && !log[failedAt].injected)
                ++failedAt;
            ASSERT_LT(failedAt, log.size());
            EXPECT_FALSE(S().core.bMcaOnline);
            EXPECT_EQ(backend->Connected(), nullptr) << "the link is closed";
            // Losing the analyser halfway must also reach the main window: polling stops, the
            // offline status is shown, and the connect command is told.
            EXPECT_GE(mainWindow.stopPoll, 1);
            EXPECT_GE(mainWindow.offlineStatus, 1);
            EXPECT_EQ(mainWindow.connectCommandOnline, false);
            // The spectrum goes only after the last calibration word; the status queries come after it.
            bool wordsWritten = false;
            for (size_t i = before; i < failedAt; ++i)
                wordsWritten = wordsWritten || log[i].Text() == "QORN_SET_USER_DATA(11, 0)";
            // If the write of word 11 itself fails, it lies outside the searched range and the
            // marks must still be there. If the power query after it fails, the word was written
            // and the marks must be gone.
            EXPECT_EQ(SpectrumMarked(), !wordsWritten) << log[failedAt].Text();
            // Ends the injected failure, so that the next round can prepare and connect its
            // analyser undisturbed.
            faults->Heal();
        }
    }
}

TEST_F(InOutWindowTest, KeepingAFinishedMeasurementTransfersItIntoTheProgram) {
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser();
    SwitchHighVoltageOn(750);
    Open();
    ASSERT_EQ(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, 123456789), 0);
    // Forty simulated seconds of counting, which gives the transfer something to bring over; the
    // sum checked further down must not be zero.
    clock.Advance(40000);
    ASSERT_EQ(devlink::QORN_STOP_ACQUIRE(), 0);
    (void)devlink::COMM_CLOSE();
    ConnectAsAtStartUp();
    MarkSpectrum();
    // Cleared so that the transfer has to set it: a kept measurement exists in the program but in
    // no file yet.
    S().main.bUnsavedSpectrum = false;
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::KeepHvOn);
        // The count at the end of the test starts from here and leaves out everything the
        // connection did.
        faults->ClearLog();
        Click(w.CommandCancel);
        EXPECT_FALSE(w.isVisible());
    });
    const auto& s = S().main.tSpectrum;
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    // The start time comes back from the analyser, where it was stored with the start command.
    EXPECT_EQ(s.lStartTime, 123456789);
    EXPECT_TRUE(s.sTitle.startsWith(" [Measurement #"));
    EXPECT_EQ(s.Inspection.sDeviceId, "3120");
    // Row 4 is not part of the transfer, so its mark survives.
    EXPECT_EQ(s.lData[core::row::Additional][5], 1004u);
    EXPECT_EQ(s.lData[core::row::RejectedMcs][5], 0u) << "rejected spectrum off: cleared";
    EXPECT_EQ(backend->Connected()->UserWord(core::UserDataAppTag), qornfncs::AppNameToUserData(u"VLTR"));
    // The high-voltage word packs the inhibit mode and the voltage together, and must match the
    // state the program now holds.
    EXPECT_EQ(backend->Connected()->UserWord(core::UserDataHighVoltage),
              qornfncs::IntegersToUserData(s.tMcaState.nHvInhibitMode, s.tMcaState.nHighVoltage));
    // The rows hold what the analyser holds, block by block.
    std::array<uint32_t, devlink::kSpectrumBlock> block{};
    uint64_t mcs = 0;
    // Reads the spectrum again straight from the analyser in blocks of 32 channels and compares it
    // channel by channel, so a shifted or skipped block would be noticed.
    for (int first = 0; first < s.tMcaState.nMcsChannels; first += devlink::kSpectrumBlock) {
        ASSERT_EQ(devlink::QORN_QUERY_SPECTRA_EX(int16_t(first), 1, devlink::selector::Mcs, block.data()), 0);
        for (int k = 0; k < devlink::kSpectrumBlock; ++k) {
            ASSERT_EQ(s.lData[core::row::Mcs][size_t(first + k)], block[size_t(k)]) << first + k;
            mcs += block[size_t(k)];
        }
    }
    EXPECT_GT(mcs, 0u);
    // A spot check for the amplitude spectrum: channel 992 is 31 * 32, the start of a block.
    ASSERT_EQ(devlink::QORN_QUERY_SPECTRA_EX(992, 1, devlink::selector::Amplitude, block.data()), 0);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), s.lData[core::row::Mca].begin() + 992));
    // The dialog makes 1024 / 32 = 32 and 4096 / 32 = 128 reads. The test itself adds 32 in the
    // loop above and 1 for the amplitude block, 193 in all.
    EXPECT_EQ(faults->Count(Routine::QuerySpectraEx), 1024 / 32 + 4096 / 32 + 32 + 1);
}

TEST_F(InOutWindowTest, KeepingARunningOrWaitingMeasurementReadsItLive) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting);
        Profile zef = devlink::sim::ZefProfile(Edition::Fesk);
        // Keeps the simulated trigger from coming by itself, so that the waiting case is still
        // waiting when the dialog looks.
        zef.autoTriggerMs = -1;
        Start(zef);
        TagAnalyser();
        Open();
        // The trigger bit is added to the normal start code; without it counting begins at once.
        const int16_t code = waiting ? int16_t(devlink::startcode::Single | devlink::startcode::TriggerE)
                                     : devlink::startcode::Single;
        ASSERT_EQ(devlink::QORN_START_ACQUIRE(code, 123456789), 0);
        clock.Advance(5000);
        (void)devlink::COMM_CLOSE();
        ConnectAsAtStartUp();
        mainWindow = FakeMainWindow{};
        Show([&](core::InOutWindow& w) {
            EXPECT_TRUE(w.LabelInfo->text().endsWith(waiting ? "Qorn is waiting for trigger!"
                                                             : "Qorn is collecting data!"));
            Click(w.CommandCancel);
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_TRUE(S().main.bAcquiring);
        EXPECT_FALSE(S().main.bEvaluationScreen);
        // A measurement still going is handed to the main window's live reading, once, instead of
        // being transferred by the dialog.
        EXPECT_EQ(mainWindow.acquire, 1);
        EXPECT_EQ(faults->Count(Routine::QuerySpectraEx), 0) << "nothing transferred";
        EXPECT_TRUE(S().main.tSpectrum.sTitle.startsWith(" [Measurement #"));
    }

    // The live read loses the link: the dialog asks to reconnect.
    mainWindow = FakeMainWindow{};
    // Plays a link that breaks during the live read: the state goes offline, the link is closed
    // and failure is reported, as the dialog expects from a main window that has lost its
    // analyser.
    mainWindow.acquireSpectrum = [] {
        core::State().core.bMcaOnline = false;
        (void)devlink::COMM_CLOSE();
        return false;
    };
    (void)devlink::COMM_CLOSE();
    // Connects again to the analyser of the last round, whose waiting measurement leads No into
    // the live read once more.
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        Click(w.CommandCancel);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        Click(w.CommandCancel);
    });
    EXPECT_FALSE(S().core.bMcaOnline);
}

TEST_F(InOutWindowTest, ReconnectionAfterADroppedLinkTakesTheSetupOverAgain) {
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser();
    Open();
    // Each word holds the end of a region first and its beginning second, so the word written next
    // from 90 and 70 is region 70 to 90. The zero word after them ends the table, which makes two
    // regions.
    Word(core::UserDataMcsRois, qornfncs::IntegersToUserData(40, 20));
    Word(core::UserDataMcsRois + 1, qornfncs::IntegersToUserData(90, 70));
    Word(core::UserDataMcsRois + 2, 0);
    (void)devlink::COMM_CLOSE();
    ConnectAsAtStartUp();
    auto& s = S().main.tSpectrum;
    ASSERT_EQ(s.nRoiCount[core::view::Mcs], 2);

    // The cable is pulled; the program has gone offline and forgotten its ROIs.
    faults->DropLink();
    // The failing query shows that the link really is gone before the program is put offline by
    // hand.
    EXPECT_NE(devlink::QORN_QUERY_STATE(s.tMcaState), 0);
    (void)devlink::COMM_CLOSE();
    S().core.bMcaOnline = false;
    // Forgotten on purpose: the two regions found at the end can then come only from the analyser.
    s.nRoiCount = {0, 0};
    faults->ClearLog();
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        // Makes the first attempt fail, so the dialog has to stay in Reconnect with the plain text
        // and allow a second Yes.
        faults->FailNext(Routine::CommInitSelect); // nobody answers at first
        Click(w.CommandOk);
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_EQ(w.LabelBlink->text(), "! ! ! Qorn not connected ! ! !");
        Click(w.CommandOk);
        EXPECT_TRUE(S().core.bMcaOnline);
        // After the successful attempt the dialog does not close; it evaluates the new connection
        // and moves on to the keep question.
        EXPECT_EQ(S().core.nInOutMode, mode::KeepHvOff);
        EXPECT_TRUE(w.LabelInfo->text().contains("Previous application mode was: Veltra"));
        EXPECT_FALSE(w.TimerInOut->isActive()) << "the blinking stops";
        EXPECT_FALSE(w.LabelBlink->isVisible());
        Click(w.CommandCancel);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(s.nRoiCount[core::view::Mcs], 2);
    EXPECT_EQ(s.Roi[core::view::Mcs][1], (core::RoiLimits{70, 90}));
    EXPECT_TRUE(S().main.bReportHvShutdown);
    EXPECT_EQ(S().main.nBatteryReportLevel, 11);
    const auto calls = faults->Calls();
    // The setup is read once over both attempts: the failed one never got that far, and the
    // successful one did not repeat it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "QORN_QUERY_USER_DATA(16)"), 1);
    EXPECT_EQ(mainWindow.connectCommandOnline, true);
}

// A supply whose reading never falls, to show that the waits for it end.
class StuckSupply final : public devlink::Backend {
public:
    // Keeps a reference only, so the wrapped backend has to live longer than this one.
    explicit StuckSupply(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        const int32_t result = inner_.Execute(call);
        // The call is carried out first, and only a successful power reading is altered. Failures
        // and all other calls pass through as they are.
        if (call.routine == Routine::QueryPower && result == 0 && volts > 0) {
            devlink::McaPower power;
            // The structure is copied out of the raw reply bytes and back in, which avoids reading
            // the buffer through a pointer of the wrong type.
            std::memcpy(&power, call.data.data(), sizeof power);
            power.lHighVoltage = volts;
            std::memcpy(call.data.data(), &power, sizeof power);
        }
        return result;
    }
    // At 0 real readings pass through. The test can therefore connect normally and make the supply
    // stick later.
    int32_t volts = 0;

private:
    devlink::Backend& inner_;
};

// An analyser and its state, the quit question it is asked first, and the way that repeated Yes
// answers are to take.
struct QuitCase {
    const char* name;
    Edition edition;
    int16_t volts;
    bool measuring;
    bool unsaved;
    int16_t mode;
    std::vector<int16_t> modesAfterYes; // the modes shown after each Yes, until the dialog closes
    bool confirmed;
};

TEST_F(InOutWindowTest, QuitQuestionsAnsweredYesStopTransferAndSwitchOff) {
    // The row "HV on unsaved" shows the way: Yes to QuitHvOn switches off and shows QuitUnsaved,
    // Yes to that shows SwitchOffReminder, and OK closes, so two modes are seen. A Dalv measuring
    // at 700 V is asked QuitMeasuring and gets no reminder, and its voltage is left alone.
    const QuitCase cases[] = {
        {"plain Tolv", Edition::Tolv, 0, false, false, mode::QuitPlain, {}, true},
        {"unsaved Tolv", Edition::Tolv, 0, false, true, mode::QuitUnsaved, {mode::SwitchOffReminder}, true},
        {"unsaved Fesk", Edition::Fesk, 0, false, true, mode::QuitUnsaved, {}, true},
        {"unsaved Tolv HV on", Edition::Tolv, 700, false, true, mode::QuitUnsaved, {mode::HvLeftOn}, true},
        {"HV on Tolv", Edition::Tolv, 700, false, false, mode::QuitHvOn, {mode::SwitchOffReminder}, true},
        {"HV on Fesk", Edition::Fesk, 700, false, false, mode::QuitHvOn, {mode::SwitchOffReminder}, true},
        {"HV on unsaved",
         Edition::Tolv,
         700,
         false,
         true,
         mode::QuitHvOn,
         {mode::QuitUnsaved, mode::SwitchOffReminder},
         true},
        {"measuring Dalv", Edition::Dalv, 700, true, false, mode::QuitMeasuring, {mode::QuitUnsaved}, true},
        {"measuring Tolv",
         Edition::Tolv,
         0,
         true,
         false,
         mode::QuitMeasuring,
         {mode::QuitUnsaved, mode::SwitchOffReminder},
         true},
        {"measuring Tolv HV on",
         Edition::Tolv,
         700,
         true,
         false,
         mode::QuitMeasuringHvOn,
         {mode::QuitUnsaved, mode::SwitchOffReminder},
         true},
        {"measuring Fesk HV on",
         Edition::Fesk,
         700,
         true,
         false,
         mode::QuitMeasuringHvOn,
         {mode::QuitUnsaved},
         true},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(devlink::sim::ZefProfile(c.edition));
        TagAnalyser();
        if (c.volts > 0)
            SwitchHighVoltageOn(c.volts);
        if (c.measuring) {
            Open();
            ASSERT_EQ(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, 4242), 0);
            (void)devlink::COMM_CLOSE();
        }
        ConnectAsAtStartUp();
        // What follows an answer depends on the live edition and voltage, so the status has to be
        // read after connecting and before the dialog opens.
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        faults->ClearLog();
        S().main.bUnsavedSpectrum = c.unsaved;
        S().main.bQuitConfirmed = false;
        std::vector<int16_t> seen;
        Show(
            [&](core::InOutWindow& w) {
                // The limit of five answers keeps the test from hanging should the modes ever lead
                // round in a circle.
                for (int answers = 0; w.isVisible() && answers < 5; ++answers) {
                    Click(w.CommandOk);
                    // The mode is noted only while the dialog is still open; the answer that
                    // closes it adds no entry.
                    if (w.isVisible())
                        seen.push_back(S().core.nInOutMode);
                }
                EXPECT_FALSE(w.isVisible());
            },
            c.mode);
        EXPECT_EQ(seen, c.modesAfterYes);
        EXPECT_EQ(S().main.bQuitConfirmed, c.confirmed);
        if (c.measuring) {
            // Stopping is followed by the transfer. That leaves the spectrum unsaved, which is why
            // QuitUnsaved comes next even in rows whose unsaved flag is false.
            EXPECT_EQ(faults->Count(Routine::StopAcquire), 1);
            EXPECT_GT(faults->Count(Routine::QuerySpectraEx), 0);
            EXPECT_TRUE(S().main.tSpectrum.sTitle.startsWith(" [Measurement #"));
        }
        const bool switchedOff = c.mode == mode::QuitHvOn || c.mode == mode::QuitMeasuringHvOn;
        // One command at most, and none for the questions that do not offer to switch off, even if
        // the voltage is on.
        EXPECT_EQ(faults->Count(Routine::SetHighVoltages), switchedOff ? 1 : 0);
        if (switchedOff) {
            EXPECT_EQ(backend->Connected()->MeasuredHighVoltage(), 0);
        }
    }
}

// The modes are set by hand on an idle analyser without high voltage, since the answers tested
// here only lead from mode to mode. One connection serves all rows for the same reason, and the
// counts at the end confirm that no stop or voltage command was sent.
TEST_F(InOutWindowTest, QuitQuestionsAnsweredNoOrCancelled) {
    struct Case {
        int16_t mode;
        bool unsaved;
        const char* button; // "No" or "Mistake"
        int16_t next;       // 0: closed
    };
    const Case cases[] = {
        {mode::QuitUnsaved, true, "No", 0},
        {mode::QuitMeasuring, false, "No", mode::LeftRunning},
        {mode::QuitHvOn, false, "No", mode::HvLeftOn},
        {mode::QuitHvOn, true, "No", mode::QuitUnsaved},
        {mode::QuitMeasuringHvOn, false, "No", mode::LeftRunningHvOn},
        {mode::QuitMeasuring, false, "Mistake", 0},
        {mode::QuitHvOn, false, "Mistake", 0},
        {mode::QuitMeasuringHvOn, false, "Mistake", 0},
        {mode::QuitPlain, false, "Mistake", 0},
    };
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser();
    ConnectAsAtStartUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.button);
        S().main.bUnsavedSpectrum = c.unsaved;
        S().main.bQuitConfirmed = false;
        Show(
            [&](core::InOutWindow& w) {
                if (std::string(c.button) == "Mistake") {
                    EXPECT_EQ(w.EscapeButton(), w.CommandMistake);
                    EXPECT_EQ(w.CommandMistake->text(), "Cancel! Don't exit.");
                    QTest::keyClick(&w, Qt::Key_Escape);
                } else {
                    Click(w.CommandCancel);
                }
                // Zero marks an answer that closes the dialog straight away and leaves the quit
                // unconfirmed.
                EXPECT_EQ(w.isVisible(), c.next != 0);
                if (c.next == 0)
                    return;
                EXPECT_EQ(S().core.nInOutMode, c.next);
                // Of the modes reached by No, just QuitUnsaved is another question; the others are
                // notices with a single button.
                EXPECT_EQ(w.CommandCancel->isVisible(), c.next == mode::QuitUnsaved);
                EXPECT_FALSE(w.CommandMistake->isVisible());
                // In QuitUnsaved this answers No and closes the dialog. In a notice there is no
                // visible button for the key, so the dialog stays and OK is clicked below.
                QTest::keyClick(&w, Qt::Key_Escape);
                EXPECT_EQ(w.isVisible(), c.next != mode::QuitUnsaved) << "Esc presses no hidden button";
                if (w.isVisible())
                    Click(w.CommandOk);
                else
                    EXPECT_FALSE(S().main.bQuitConfirmed);
            },
            c.mode);
        // QuitMeasuring answered No leads to LeftRunning, and OK there confirms the exit. QuitHvOn
        // with an unsaved spectrum leads to QuitUnsaved, where the Escape above means No, so the
        // program stays.
        EXPECT_EQ(S().main.bQuitConfirmed, c.next != 0 && c.next != mode::QuitUnsaved);
    }
    EXPECT_EQ(faults->Count(Routine::SetHighVoltages), 0);
    EXPECT_EQ(faults->Count(Routine::StopAcquire), 0);
}

TEST_F(InOutWindowTest, WaitsForAFallingHighVoltageEnd) {
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser();
    SwitchHighVoltageOn(700);
    StuckSupply stuck(*faults);
    // Puts the stuck supply in front of the fault injector for this scope. It is declared after
    // the supply, so it is taken away before the supply is destroyed.
    const devlink::ScopedBackend over(stuck);
    ConnectAsAtStartUp();
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    // Set after connecting and after the status query, so that only the readings taken by the
    // dialog are affected.
    stuck.volts = 700;
    int64_t start = clock.NowMs();
    Show([&](core::InOutWindow& w) { Click(w.CommandOk); }, mode::QuitHvOn);
    // After the switch-off the wait gives up. As the last reading is not 0, the dialog says that
    // the voltage is on instead of giving the reminder to switch the analyser off.
    EXPECT_EQ(S().core.nInOutMode, mode::HvLeftOn) << "the supply still reads 700 V";
    // The ten minutes are an upper limit in simulated time, not the expected length of the wait.
    EXPECT_LT(clock.NowMs() - start, 10 * 60 * 1000);
    // The main window's status bar is refreshed again and again during the wait, so the operator
    // can follow the voltage.
    EXPECT_GT(mainWindow.statusbar, 10);

    S().core.nInOutMode = mode::ShowState;
    start = clock.NowMs();
    Show([&](core::InOutWindow& w) {
        ASSERT_EQ(S().core.nInOutMode, mode::KeepHvOn);
        Click(w.CommandOk);
        // Unlike the quit question, the reset does not stop for a voltage that still reads 700 V:
        // once its wait is over it runs through and closes the dialog.
        EXPECT_FALSE(w.isVisible()) << "the reset goes on";
    });
    EXPECT_LT(clock.NowMs() - start, 10 * 60 * 1000);
}

} // namespace
