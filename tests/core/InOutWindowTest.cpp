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

class FakeMainWindow final : public core::InOutMainWindow {
public:
    int stopPoll = 0;
    int offlineStatus = 0;
    int statusbar = 0;
    int acquire = 0;
    std::optional<bool> connectCommandOnline;
    bool startingUp = true;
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

int Px(int twips) {
    return core::TwipsToPixels(twips);
}

class InOutWindowTest : public core_device_test::CoreDeviceTest {
protected:
    ~InOutWindowTest() override { core::InstallModalHandler(nullptr); }

    // A fresh analyser behind the fault injector, the link closed.
    void Start(Profile profile) { Plug(std::move(profile)); }
    // The silent connection of the start-up, with the take-over where the tag allows it.
    void ConnectAsAtStartUp() {
        core::OpenDeviceConnection(0, 0);
        ASSERT_TRUE(S().core.bMcaOnline);
        (void)core::TakeOverDeviceSetup(main);
    }
    // Leaves a tag in the analyser, as an earlier run of some program did.
    void TagAnalyser(const QString& tag = core::kTagVeltra) {
        Open();
        Word(core::UserDataAppTag, qornfncs::AppNameToUserData(tag));
        (void)devlink::COMM_CLOSE();
    }
    void SwitchHighVoltageOn(int16_t volts) {
        Open();
        EXPECT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(volts, 0), 0);
        clock.Advance(60000);
        (void)devlink::COMM_CLOSE();
    }
    // Shows the dialog in `mode` as its callers do, with `operate` as the operator.
    void Show(const std::function<void(core::InOutWindow&)>& operate, int16_t inOutMode = mode::ShowState) {
        S().core.nInOutMode = inOutMode;
        core::InstallModalHandler([&](QDialog& dialog) {
            dialog.show();
            operate(static_cast<core::InOutWindow&>(dialog));
            return dialog.result();
        });
        core::ShowInOutWindow(owner, &mainWindow);
        core::InstallModalHandler(nullptr);
    }
    static void Click(QPushButton* button) {
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Counts in rows 0 to 4 that no transfer or reset writes by chance.
    void MarkSpectrum() {
        for (int row = 0; row < main_window::kSpectrumRows; ++row)
            S().main.tSpectrum.lData[row][5] = uint32_t(1000 + row);
        S().main.tSpectrum.sTitle = QStringLiteral(" [Measurement #101010]");
    }
    bool SpectrumMarked() const {
        const auto& s = core::State().main.tSpectrum;
        for (int row = 0; row < main_window::kSpectrumRows; ++row)
            if (s.lData[row][5] != uint32_t(1000 + row))
                return false;
        return true;
    }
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
        EXPECT_EQ(CallsSince(before), std::vector<std::string>{"COMM_CLOSE()"});
    });
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(S().main.bEvaluationScreen);
    EXPECT_EQ(mainWindow.connectCommandOnline, false);
}

TEST_F(InOutWindowTest, OwnSetupIsOfferedToKeepWithTheHighVoltageAndMeasurementLines) {
    Start(devlink::sim::KibProfile());
    TagAnalyser();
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
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    TagAnalyser();
    Open();
    backend->Connected()->SetPowerFail(true);
    (void)devlink::COMM_CLOSE();
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        EXPECT_EQ(S().core.nInOutMode, mode::PowerFailure);
        EXPECT_EQ(w.LabelInfo->text(), "MCA power failure!");
        EXPECT_EQ(w.CommandOk->text(), "Continue");
        EXPECT_EQ(w.CommandOk->x(), Px((5880 - 90) / 2 - 1092 / 2));
        EXPECT_FALSE(w.CommandCancel->isVisible());
        EXPECT_EQ(w.focusWidget(), w.CommandOk);
        EXPECT_TRUE(core::HelpContextOf(&w) >= 2004 && core::HelpContextOf(&w) <= 2006);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << "only its buttons close it";
        Click(w.CommandOk);
        EXPECT_FALSE(w.FirstDisplay());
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
            EXPECT_EQ(faults->Log().back().Text(), "COMM_CLOSE()");
            Click(w.CommandOk);
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_EQ(S().main.bQuitConfirmed, startingUp);
    }
}

TEST_F(InOutWindowTest, OfflineBlinksAndAsksToReconnect) {
    Start(devlink::sim::ZefProfile(Edition::Tolv));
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
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_EQ(faults->Log().back().Text(), "COMM_CLOSE()");
        EXPECT_EQ(S().core.nInOutMode, mode::Reconnect);
        EXPECT_EQ(
            w.LabelBlink->text(),
            "! ! ! Qorn not connected ! ! !\nMCA-ZEF#4315 is currently operated by another application!");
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
        EXPECT_EQ(w.LabelRequest->text(), "Connect another Qorn?");
        Click(w.CommandCancel);
    });
    // A load while online clears it.
    Start(devlink::sim::ZefProfile(Edition::Tolv));
    ConnectAsAtStartUp();
    Show([&](core::InOutWindow& w) {
        EXPECT_FALSE(w.OperatedElsewhere());
        w.done(QDialog::Rejected);
    });
}

// The reset sequence's calls after Yes, beside the high voltage's fall (SET_HIGH_VOLTAGES(0, 0) and the power
// queries while it falls), which only a high voltage that is on brings.
std::vector<std::string> ResetCalls(const std::vector<std::string>& timeoutsAndMode,
                                    const std::vector<std::string>& statusQueries) {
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
        if (const auto at = text.find("TAG"); at != std::string::npos)
            text.replace(at, 3, tag);
        calls.push_back(text);
    }
    calls.insert(calls.end(), statusQueries.begin(), statusQueries.end());
    return calls;
}

struct ResetCase {
    const char* name;
    Profile profile;
    int16_t volts;     // high voltage switched on before
    int16_t mode;      // the question
    bool fallingVolts; // the high voltage is switched off first
    std::vector<std::string> calls;
};

std::vector<ResetCase> ResetCases() {
    const std::vector<std::string> zefQueries = {"QORN_QUERY_STATEZEF()", "QORN_QUERY_STATEZEF_EX()",
                                                 "QORN_QUERY_STATEZEF_EX()", "QORN_QUERY_STATEZEF_EX2()"};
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
        S().main.tSpectrum.bRejectedSpectrumOn = true;
        S().display.bShowRejected = true;
        S().main.tSpectrum.Inspection.sFacilityName = QStringLiteral("Plant");
        S().main.tSpectrum.nRoiCount = {2, 3};
        size_t before = 0;
        const int64_t start = clock.NowMs();
        Show([&](core::InOutWindow& w) {
            EXPECT_EQ(S().core.nInOutMode, c.mode);
            before = faults->Log().size();
            Click(w.CommandOk);
            EXPECT_FALSE(w.isVisible());
        });
        std::vector<std::string> calls = CallsSince(before);
        if (c.fallingVolts) {
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[0], "QORN_SET_HIGH_VOLTAGES(0, 0)");
            size_t polls = 1;
            while (polls < calls.size() && calls[polls] == "QORN_QUERY_POWER()")
                ++polls;
            EXPECT_GT(polls, 5u) << "the fall is watched";
            calls.erase(calls.begin(), calls.begin() + std::ptrdiff_t(polls));
            EXPECT_EQ(backend->Connected()->MeasuredHighVoltage(), 0);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_GE(clock.NowMs() - start, c.fallingVolts ? 2000 + 3000 + 1500 : 1500);

        EXPECT_TRUE(S().core.bMcaOnline);
        EXPECT_EQ(backend->Connected()->UserWord(core::UserDataAppTag), qornfncs::AppNameToUserData(u"VLTR"));
        const auto& s = S().main.tSpectrum;
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(s.lData[row][5], 0u) << row;
        EXPECT_EQ(s.lData[main_window::row::Additional][5], 1004u) << "the neutron trace stays";
        EXPECT_EQ(s.sTitle, " [Unstarted measurement]");
        EXPECT_EQ(s.lFastDeadTime, -1);
        EXPECT_EQ(s.lPurCounter, -1);
        EXPECT_TRUE(s.Inspection.sFacilityName.isEmpty());
        EXPECT_EQ(s.Inspection.sDate, "1969/12/31");
        EXPECT_FALSE(s.bRejectedSpectrumOn);
        EXPECT_FALSE(S().display.bShowRejected);
        EXPECT_EQ(S().main.nSaveAtLeastOneOf, 1);
        EXPECT_EQ(s.nRoiCount, (std::array<int16_t, 2>{0, 0}));
        EXPECT_EQ(s.nMcaModel, c.profile.IsZef() ? devlink::model::Zef : devlink::model::Kib);
        EXPECT_EQ(s.tMcaState.nMode, devlink::mode::Mcs);
        EXPECT_TRUE(S().main.bEvaluationScreen);
    }
}

} // namespace
