// The visual LLD/ULD window on a simulated analyser, driven by its keys: the limits taken at the cursor and
// what closing leaves of them, a measurement and its transfer into memory, the high-voltage question, and
// the offline window that calls no device.
#include "visual_view/DiscriminatorWindow.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "tests/visual_view/ViewFixture.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

using namespace visual_view;
using visual_view_test::ViewFixture;

namespace {

class DiscriminatorWindowTest : public ViewFixture {
protected:
    // Runs the window as the LLD/ULD kind. The drive function has to close the window itself, and
    // anything checked after Open returns must be copied out of the window first.
    int Open(const std::function<void(DiscriminatorWindow&)>& drive) {
        return RunAs<DiscriminatorWindow>(ViewKind::Discriminator, drive);
    }
    // The cursor one step right of `column`, as the inspector moves it.
    int16_t CursorTo(DiscriminatorWindow& w, int16_t column) {
        // The column is written straight into the shared view state, which the window does not
        // notice. The real key press then moves one column further and makes it update its keys.
        // With 4096 channels on 512 columns, column 100 becomes 101 and the result is channel 808.
        S().visual.nVisualCursorColumn = column;
        Key(w, Qt::Key_Right);
        return RoundedCursorChannel(S().visual);
    }
    // The index counts from 0, so 1 stands for F2, 2 for F3 and 3 for F4.
    static bool Enabled(const DiscriminatorWindow& w, int index) {
        return w.CommandFunctionButton[static_cast<size_t>(index)]->isEnabled();
    }
    int Calls(const char* prefix) const {
        // rfind with position 0 matches at the start of the text alone. A prefix that ends in an
        // opening bracket, such as QORN_QUERY_STATE(, therefore leaves out routines whose longer
        // names begin the same way.
        int n = 0;
        for (const auto& entry : faults->Log()) {
            n += entry.Text().rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

TEST_F(DiscriminatorWindowTest, F2AndF3TakeTheCursorChannelAndOnlyOkKeepsThem) {
    for (const Qt::Key close : {Qt::Key_F11, Qt::Key_F12}) {
        SCOPED_TRACE(close);
        Ready(); // LLD 20, ULD 4095
        // Both limits live outside the drive function because the expected closing call is built
        // from them after the window has closed.
        int16_t lld = 0;
        int16_t uld = 0;
        Open([&](DiscriminatorWindow& w) {
            EXPECT_EQ(w.windowTitle(), "Visual LLD/ULD adjustment");
            EXPECT_EQ(w.LabelLld[1]->text(), "20");
            EXPECT_EQ(w.LabelUld[1]->text(), "4095");
            // The cursor now stands between LLD 20 and ULD 4095, so either limit may move to it.
            // Taking it as the LLD puts the cursor on a limit, which disables both keys until it
            // moves again.
            lld = CursorTo(w, 100);
            EXPECT_TRUE(Enabled(w, 1));
            EXPECT_TRUE(Enabled(w, 2));
            Key(w, Qt::Key_F2);
            EXPECT_EQ(w.nNewLld, lld);
            EXPECT_EQ(w.LabelLld[1]->text(), QString::number(lld));
            EXPECT_FALSE(Enabled(w, 1)) << "the cursor stands on the new LLD";
            EXPECT_FALSE(Enabled(w, 2));
            // Below the LLD only F2; F3 does nothing there.
            CursorTo(w, 50);
            EXPECT_TRUE(Enabled(w, 1));
            EXPECT_FALSE(Enabled(w, 2));
            Key(w, Qt::Key_F3);
            EXPECT_EQ(w.nNewUld, 4095);
            uld = CursorTo(w, 300);
            Key(w, Qt::Key_F3);
            EXPECT_EQ(w.nNewUld, uld);
            // Above the ULD only F3.
            CursorTo(w, 400);
            EXPECT_FALSE(Enabled(w, 1));
            EXPECT_TRUE(Enabled(w, 2));
            // Clearing the log here leaves Settings() with nothing but what the closing sends.
            faults->ClearLog();
            Key(w, close);
        });
        // F11 sends the pair taken at the cursor, while F12 sends the pair from before the
        // opening, 20 and 4095. One call is sent either way, since no measurement was started.
        const std::string sent =
            close == Qt::Key_F11
                ? "QORN_SET_ADC_RES_DISCR(4096, " + std::to_string(lld) + ", " + std::to_string(uld) + ")"
                : std::string("QORN_SET_ADC_RES_DISCR(4096, 20, 4095)");
        EXPECT_EQ(Settings(), (std::vector<std::string>{sent}));
    }
}

TEST_F(DiscriminatorWindowTest, F4MeasuresAndTheStopTransfersTheSpectrumWithItsTitle) {
    Ready();
    // Both flags start opposite to what the transfer must leave, so the checks at the end cannot
    // pass by accident.
    S().main.bUnsavedSpectrum = false;
    S().main.bSpectrumSmoothed = true;
    core::McaDialogReport report;
    Open([&](DiscriminatorWindow& w) {
        EXPECT_FALSE(w.TimerComm->isActive() && S().main.bAcquiring) << "nothing measures at opening";
        EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
        faults->ClearLog();
        Key(w, Qt::Key_F4);
        EXPECT_EQ(Settings(),
                  (std::vector<std::string>{"QORN_SET_PRESET_NONE()", "QORN_START_ACQUIRE(1, stamp)"}));
        EXPECT_TRUE(S().main.bAcquiring);
        EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Stop");
        EXPECT_TRUE(w.report.bClear);
        // The polls give the simulated analyser time to collect counts, which the sum over the
        // spectrum relies on later.
        for (int i = 0; i < 5; ++i) {
            Tick(w);
        }
        faults->ClearLog();
        Key(w, Qt::Key_F4);
        EXPECT_FALSE(S().main.bAcquiring);
        EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
        EXPECT_EQ(Settings(), (std::vector<std::string>{"QORN_STOP_ACQUIRE()"}));
        EXPECT_EQ(Calls("QORN_QUERY_SPECTRA_EX"), 128) << "4096 channels in blocks of 32";
        EXPECT_EQ(Calls("QORN_QUERY_STATE("), 1);
        // The report is copied while the window is still open, because it is checked after Open
        // has returned.
        report = w.report;
        Key(w, Qt::Key_F11);
    });
    const auto& s = S().main.tSpectrum;
    // The number in the title is not fixed, so the check covers its form: a leading space and six
    // digits inside the brackets.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ \\[Measurement #\\d{6}\\]$")).match(s.sTitle).hasMatch())
        << s.sTitle.toStdString();
    EXPECT_EQ(s.lStartTime, s.tMcaState.lStartTime);
    EXPECT_NE(s.lStartTime, 0);
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    EXPECT_FALSE(S().main.bSpectrumSmoothed);
    uint64_t total = 0;
    for (int c = 0; c < 4096; ++c) {
        total += s.lData[core::row::Mca][c];
    }
    EXPECT_GT(total, 0u) << "the measured spectrum stays in memory after closing";
    EXPECT_TRUE(report.bClear);
    EXPECT_FALSE(report.reported) << "the LLD/ULD window leaves the dialog's used settings alone";
}

TEST_F(DiscriminatorWindowTest, OfflineTheLimitsGoIntoTheStateRecordWithoutADeviceCall) {
    for (const Qt::Key close : {Qt::Key_F11, Qt::Key_F12}) {
        SCOPED_TRACE(close);
        Ready();
        // Just the online flag is cleared and the link itself is not closed here. The empty log at
        // the end therefore shows that the window obeys the flag and does not even try a call.
        S().core.bMcaOnline = false;
        faults->ClearLog();
        int16_t lld = 0;
        Open([&](DiscriminatorWindow& w) {
            EXPECT_FALSE(Enabled(w, 3)) << "no measurement offline";
            lld = CursorTo(w, 100);
            Key(w, Qt::Key_F2);
            // F4 is disabled offline, and pressing it anyway must not reach the device.
            Key(w, Qt::Key_F4);
            Key(w, close);
        });
        EXPECT_TRUE(faults->Log().empty());
        EXPECT_EQ(Live().nAdcLowerLevel, close == Qt::Key_F11 ? lld : 20);
        EXPECT_EQ(Live().nAdcUpperLevel, 4095);
    }
}

TEST_F(DiscriminatorWindowTest, TheHighVoltageQuestionComesBeforeAStartWhenTheVoltageIsOff) {
    struct Case {
        core::Answer answer;
        bool turnOn; // the high-voltage dialog puts the voltage on
        bool starts;
        bool warnAfter;
    };
    // No starts the measurement without voltage and switches the warning off for later starts. Yes
    // opens the high-voltage dialog first and keeps the warning on.
    const Case cases[] = {
        {core::Answer::No, false, true, false},
        {core::Answer::Yes, true, true, true},
    };
    for (const Case& c : cases) {
        Ready();
        // The voltage is set to 0 on the analyser, and the status query then brings that into the
        // spectrum record. The assertion makes sure each case really begins without voltage.
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(0, 0), 0);
        clock.Advance(60000);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        ASSERT_EQ(S().main.tSpectrum.tMcaPower.lHighVoltage, 0);
        S().main.bWarnHighVoltageOff = true;
        S().core.bUserGuidedMode = true;
        std::vector<QString> questions;
        core::InstallMessageHandler([&](const core::Message& m) {
            questions.push_back(m.text);
            return c.answer;
        });
        int dialogs = 0;
        Open([&](DiscriminatorWindow& w) {
            // This hook stands in for the high-voltage dialog: it counts its calls and applies the
            // operating voltage of the simulated detector.
            w.showHighVoltageWindow = [&](QWidget&) {
                ++dialogs;
                const auto& p = Analyser().GetProfile();
                ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(int16_t(p.operatingVoltage), 0), 0);
            };
            Key(w, Qt::Key_F4);
            EXPECT_EQ(S().main.bAcquiring, c.starts);
            Key(w, Qt::Key_F12);
        });
        // The handler holds references to locals of this loop pass, so it has to be removed before
        // they go out of scope.
        core::InstallMessageHandler({});
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Detector high voltage is off.\r\rTurn on?");
        EXPECT_EQ(dialogs, c.turnOn ? 1 : 0);
        EXPECT_EQ(S().main.bWarnHighVoltageOff, c.warnAfter);
    }
}

} // namespace
