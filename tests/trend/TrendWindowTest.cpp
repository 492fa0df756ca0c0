// The TREND99 parameters dialog through Analysis > TREND99, against simulated analysers: its bounds, its
// typing rules, and OK online, offline and with a failing analyser.
#include "trend/TrendWindow.h"

#include "core/ProgramState.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserInput.h"

#include <QLabel>
#include <QRadioButton>

namespace {

using devlink::Routine;
using setup_dialogs::NumericBox;
using trend::TrendWindow;

// Each test plugs in a simulated analyser, starts the program and works the dialog through the
// menu command. The checks then compare three places: the stored parameters, the menu's check mark
// and the user words in the analyser.
class TrendWindowTest : public testing_support::SetupDialogTest {
protected:
    // An analyser last used with this program, with an MCS sweep of `channels` channels of `tenMs` x 10 ms.
    void PlugKib(int16_t channels, uint16_t tenMs) {
        devlink::sim::Profile kib = devlink::sim::KibProfile();
        kib.initialAppTag = QStringLiteral("VLTR");
        // The sweep is set on the analyser before Start, so the program finds it there when it
        // connects.
        Plug(std::move(kib), [&] {
            ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNEL(tenMs), 0);
        });
        Start();
    }
    // The time here is in 100 µs, a hundredth of PlugKib's unit: 10000 means 1 s, the same as 100
    // there.
    void PlugZef(int16_t channels, uint32_t hundredMicroseconds) {
        devlink::sim::Profile zef = devlink::sim::DefaultProfile();
        Plug(std::move(zef), [&] {
            ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(hundredMicroseconds), 0);
        });
        Start();
    }
    void OpenFromMenu(std::function<void(TrendWindow&)> operate) {
        // The steps are handed over before the command runs, so they are in place when the dialog
        // opens.
        Operate<TrendWindow>(std::move(operate));
        Command("CmdAnalysisTrend");
    }
    static void Type(QLineEdit* box, const QString& text) {
        // An empty text is sent as a backspace, so that emptying a box is also a key stroke.
        testing_support::TypeInto(*box, text.isEmpty() ? QStringLiteral("\b") : text);
    }
    // The focus moves on, as Tab does.
    static void Leave(QLineEdit* box) { box->clearFocus(); }
    static bool IsRed(const QWidget* w) { return w->palette().color(QPalette::Text) == QColor(Qt::red); }
    bool TrendOn() { return S().main.tSpectrum.bTrendAnalysisOn; }
    bool Checked() { return window->Command(QStringLiteral("CmdAnalysisTrend"))->isChecked(); }
    // This is a reference into the program state, so tests can also use it to plant values before
    // the dialog opens.
    trend99::TrendParameters& Stored() { return S().main.tSpectrum.Trend99; }
};

TEST_F(TrendWindowTest, TheWidthBoundsFollowTheChannelsAndTheTimePerChannel) {
    struct Case {
        int16_t channels;
        uint16_t tenMs;
        const char* label;
        const char* width; // the stored 4096 within the bounds
    };
    // The lower bound is 3000 divided by the time, at least 200: 3000 / 7 gives 428, and 3000 /
    // 100 = 30 becomes 200. The upper bound is the channel number, so in the last case the stored
    // 4096 is shown as 1024.
    const Case cases[] = {
        {4096, 1, "Width of interval [3000 - 4096 channels]:", "4096"},
        {4096, 10, "Width of interval [300 - 4096 channels]:", "4096"},
        {4096, 7, "Width of interval [428 - 4096 channels]:", "4096"},
        {4096, 30, "Width of interval [200 - 4096 channels]:", "4096"},
        {1024, 100, "Width of interval [200 - 1024 channels]:", "1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The window of the previous case has to go before the next analyser is plugged in and the
        // program starts again.
        window.reset();
        PlugKib(c.channels, c.tenMs);
        OpenFromMenu([&](TrendWindow& d) {
            EXPECT_EQ(d.windowTitle(), "TREND99 - Preset evaluation parameters");
            EXPECT_EQ(d.LabelIntervalWidth->text(), c.label);
            EXPECT_EQ(d.TextIntervalWidth->text(), c.width);
            // The box takes as many digits as the channel number has, here four. A width such as
            // 9999 can therefore still be typed although it is too large.
            EXPECT_EQ(d.TextIntervalWidth->maxLength(), int(QString::number(c.channels).size()));
            EXPECT_EQ(d.TextMinPulseRate->text(), "50000");
            EXPECT_EQ(d.TextMaxPulseRate->text(), "500000");
            EXPECT_TRUE(d.OptionErrorProbability[2]->isChecked()) << "0.1 % stored";
            EXPECT_TRUE(d.CommandOk->isEnabled());
            Click(d.CommandCancel);
        });
        EXPECT_FALSE(TrendOn());
        EXPECT_FALSE(Checked());
        EXPECT_EQ(Count(Routine::SetUserData), 0) << "Cancel writes nothing";
    }
}

TEST_F(TrendWindowTest, TypingKeepsOkClosedWhileABoxIsRedAndOkWritesTheTrendWords) {
    PlugKib(4096, 100);
    OpenFromMenu([&](TrendWindow& d) {
        // Rates: each against its own range, both red when they cross.
        struct Rates {
            const char *min, *max;
            bool minRed, maxRed;
        };
        // The minimum may run from 1 to 50000 and the maximum up to 500000. 20000 with 10000
        // breaks neither range but is crossed, so both turn red; equal values such as 1 and 1 are
        // allowed.
        for (const Rates r : {Rates{"0", "500000", true, false}, Rates{"50001", "500000", true, false},
                              Rates{"20000", "10000", true, true}, Rates{"1", "1", false, false},
                              Rates{"100", "500001", false, true}, Rates{"100", "200", false, false}}) {
            Type(d.TextMinPulseRate, QString::fromLatin1(r.min));
            Type(d.TextMaxPulseRate, QString::fromLatin1(r.max));
            EXPECT_EQ(IsRed(d.TextMinPulseRate), r.minRed) << r.min << "/" << r.max;
            EXPECT_EQ(IsRed(d.TextMaxPulseRate), r.maxRed) << r.min << "/" << r.max;
            EXPECT_EQ(d.CommandOk->isEnabled(), !r.minRed && !r.maxRed) << r.min << "/" << r.max;
        }
        // An empty box counts as invalid while it is being edited; leaving it puts in the lowest
        // allowed rate.
        Type(d.TextMinPulseRate, QString());
        EXPECT_TRUE(IsRed(d.TextMinPulseRate));
        Leave(d.TextMinPulseRate);
        EXPECT_EQ(d.TextMinPulseRate->text(), "1");
        QTest::keyClicks(d.TextMaxPulseRate, QStringLiteral("x-,.")); // refused characters
        // The 200 is left from the last pair of the loop, so none of the four characters got in.
        EXPECT_EQ(d.TextMaxPulseRate->text(), "200");

        // Periods: crossed ones are both red until one is corrected; leaving repairs into 30 to 1000.
        Type(d.TextMinPeriod, QStringLiteral("60"));
        Type(d.TextMaxPeriod, QStringLiteral("50"));
        EXPECT_TRUE(IsRed(d.TextMinPeriod) && IsRed(d.TextMaxPeriod));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        // With 2000 the pair is no longer crossed, so the minimum of 60 loses its red at once. The
        // maximum stays red for its own reason, being above 1000.
        Type(d.TextMaxPeriod, QStringLiteral("2000"));
        EXPECT_FALSE(IsRed(d.TextMinPeriod));
        EXPECT_TRUE(IsRed(d.TextMaxPeriod));
        Leave(d.TextMaxPeriod);
        EXPECT_EQ(d.TextMaxPeriod->text(), "1000");
        Type(d.TextMinPeriod, QStringLiteral("5"));
        Leave(d.TextMinPeriod);
        EXPECT_EQ(d.TextMinPeriod->text(), "30");
        // This leaves 30 to 45 as the valid pair that OK stores below.
        Type(d.TextMaxPeriod, QStringLiteral("45"));

        // Width: red beyond its bounds while typing; leaving puts the bound.
        Type(d.TextIntervalWidth, QStringLiteral("9999"));
        EXPECT_TRUE(IsRed(d.TextIntervalWidth));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        // Leaving the box replaces 9999 with the upper bound, and with the last red box gone OK
        // opens again.
        Leave(d.TextIntervalWidth);
        EXPECT_EQ(d.TextIntervalWidth->text(), "4096");
        EXPECT_TRUE(d.CommandOk->isEnabled());
        Type(d.TextIntervalWidth, QStringLiteral("512"));

        QTest::mouseClick(d.OptionErrorProbability[1], Qt::LeftButton);
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(Stored().lMinCountingRate, 1);
    EXPECT_EQ(Stored().lMaxCountingRate, 200);
    EXPECT_EQ(Stored().nMinPeriod, 30);
    EXPECT_EQ(Stored().nMaxPeriod, 45);
    EXPECT_EQ(Stored().nIntervalWidth, 512);
    EXPECT_FLOAT_EQ(Stored().fErrorProbability, 0.01f);
    EXPECT_TRUE(TrendOn());
    EXPECT_TRUE(Checked());
    // Words 48 to 52 in order, then the switch in word 0.
    std::vector<int> words;
    // The word number is the first argument in the logged call, so the text after the bracket is
    // read up to the first character that is not a digit. The switch must come last: if a
    // parameter word fails, the analyser is not told that the trend analysis is on.
    for (const std::string& call : Calls({Routine::SetUserData}))
        words.push_back(std::stoi(call.substr(call.find('(') + 1)));
    EXPECT_EQ(words, (std::vector<int>{48, 49, 50, 51, 52, 0}));
    EXPECT_EQ(Analyser().UserWord(48), 1);
    EXPECT_EQ(Analyser().UserWord(49), 200);
    int16_t minPeriod = 0;
    // Both periods share one word. The function returns the maximum and hands back the minimum
    // through its first argument.
    EXPECT_EQ(qornfncs::UserDataToIntegers(minPeriod, Analyser().UserWord(50)), 45);
    EXPECT_EQ(minPeriod, 30);
    EXPECT_EQ(Analyser().UserWord(51), 512);
    EXPECT_FLOAT_EQ(qornfncs::UserDataToFloat(Analyser().UserWord(52)), 0.01f);
    EXPECT_EQ(Analyser().UserWord(0), 1);

    // The command switches it off again.
    Command("CmdAnalysisTrend");
    EXPECT_FALSE(TrendOn());
    EXPECT_FALSE(Checked());
    EXPECT_EQ(Analyser().UserWord(0), 0);
}

TEST_F(TrendWindowTest, AWidthOfFiveDigitsBeyondSixteenThousandChannelsStaysRedWithoutOverflow) {
    // 16384 channels of 1 s give the box room for five digits, so numbers beyond the 16-bit range
    // can be typed.
    PlugZef(16384, 10000);
    OpenFromMenu([&](TrendWindow& d) {
        EXPECT_EQ(d.LabelIntervalWidth->text(), "Width of interval [200 - 16384 channels]:");
        Type(d.TextIntervalWidth, QStringLiteral("99999"));
        EXPECT_EQ(d.TextIntervalWidth->text(), "99999");
        EXPECT_TRUE(IsRed(d.TextIntervalWidth));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        // Read as a signed 16-bit number, 40000 would be 40000 - 65536 = -25536. Leaving the box
        // would then put the lower bound, 200, instead of the 16384 expected below.
        Type(d.TextIntervalWidth, QStringLiteral("40000"));
        EXPECT_TRUE(IsRed(d.TextIntervalWidth)) << "above 32767, a 16-bit reading would wrap below the bound";
        Leave(d.TextIntervalWidth);
        EXPECT_EQ(d.TextIntervalWidth->text(), "16384");
        Click(d.CommandOk);
    });
    EXPECT_EQ(Stored().nIntervalWidth, 16384);
}

TEST_F(TrendWindowTest, OfflineOkStoresAndSwitchesOnWithoutADeviceCall) {
    PlugKib(4096, 100);
    // The link is gone, the setup read at connection stays.
    S().core.bMcaOnline = false;
    // The timer is stopped so that nothing it triggers can add a call to the log, which has to be
    // empty at the end.
    window->TimerComm->stop();
    // These stored values are out of range and crossed, and 0.05 matches no option. The dialog
    // must open with 30, 30 and the first option, and OK then stores what is shown, not what was
    // there before.
    Stored().nMinPeriod = 25;
    Stored().nMaxPeriod = 20;
    Stored().fErrorProbability = 0.05f;
    // Connecting has already made device calls, so the log is cleared before the dialog opens.
    injector->ClearLog();
    OpenFromMenu([&](TrendWindow& d) {
        EXPECT_EQ(d.TextMinPeriod->text(), "30");
        EXPECT_EQ(d.TextMaxPeriod->text(), "30");
        EXPECT_TRUE(d.OptionErrorProbability[0]->isChecked());
        EXPECT_EQ(d.OptionErrorProbability[0]->text(), "0.001 %");
        Click(d.CommandOk);
    });
    EXPECT_TRUE(TrendOn());
    EXPECT_TRUE(Checked());
    EXPECT_FLOAT_EQ(Stored().fErrorProbability, 0.001f);
    EXPECT_EQ(Stored().nMinPeriod, 30);
    EXPECT_EQ(Stored().nMaxPeriod, 30);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TrendWindowTest, AFailedTrendWordGoesOfflineAndLeavesTheSwitch) {
    // The five passes let each of the parameter words 48 to 52 fail in turn.
    for (int word = 0; word < 5; ++word) {
        SCOPED_TRACE(word);
        window.reset();
        PlugKib(4096, 100);
        OpenFromMenu([&](TrendWindow& d) {
            Type(d.TextMinPulseRate, QStringLiteral("777"));
            // The first `word` writes succeed and the next one fails, which makes word + 1
            // attempts. For word = 2, words 48 and 49 arrive, word 50 fails, and nothing more is
            // sent, the switch included.
            injector->FailAfter(word, devlink::reply::LinkError, Routine::SetUserData);
            Click(d.CommandOk);
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_FALSE(TrendOn());
        EXPECT_FALSE(Checked());
        // The typed values are kept in the program state even when the first write already fails;
        // only the switch depends on the transfer.
        EXPECT_EQ(Stored().lMinCountingRate, 777) << "the values stay";
        EXPECT_EQ(Count(Routine::SetUserData), word + 1);
        EXPECT_EQ(inOutWindows, 1);
        // The injected failure has to be lifted before the next pass connects a new analyser.
        injector->Heal();
    }
}

TEST_F(TrendWindowTest, ASetupTooShortForTrendIsRefused) {
    // At 0.1 s per channel the lower width bound is 300, more than the 256 channels of this setup.
    // The command answers with a message, so no dialog steps are registered.
    PlugKib(256, 10); // 2.56 s a sweep
    seams.ExpectMessage(QStringLiteral("The setup is not suitable for TREND99!"));
    Command("CmdAnalysisTrend");
    EXPECT_FALSE(TrendOn());
    EXPECT_EQ(seams.messages.back().helpContext, 10401);
}

TEST_F(TrendWindowTest, AZefTimeThatIsNoWholeTenMillisecondsIsFittedFirst) {
    PlugZef(1024, 10049); // 1.0049 s
    // The answer is queued before the command because the question comes up while the command
    // runs. With No, the analyser keeps its time and the trend analysis stays off.
    seams.ExpectMessage(QStringLiteral("must be an integer multiple of 10 msec"), core::Answer::No);
    Command("CmdAnalysisTrend");
    EXPECT_FALSE(TrendOn());
    EXPECT_EQ(Count(Routine::SetTimePerChannelZef), 0);

    seams.ExpectMessage(QStringLiteral("must be an integer multiple of 10 msec"), core::Answer::Yes);
    OpenFromMenu([&](TrendWindow& d) { Click(d.CommandOk); });
    // 10049 is 100.49 units of 10 ms, fitted to 100 units, which are 10000 in the ZEF's own unit.
    EXPECT_EQ(Calls({Routine::SetTimePerChannelZef}),
              std::vector<std::string>{"QORN_SET_TIME_PER_CHANNELZEF(10000)"});
    EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.lTimePerChannel, 10000u);
    // The 10 ms field must follow the fitted time, so that both records describe the same 1 s per
    // channel.
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nTimePerChannel, 100);
    EXPECT_TRUE(TrendOn());
    EXPECT_GE(S().core.lDwellTimeFactor, 100);
}

} // namespace
