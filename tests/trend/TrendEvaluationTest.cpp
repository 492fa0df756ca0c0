// The trend analysis against a simulated analyser whose source swings: switched on through Analysis >
// TREND99, run at the end of a measurement, shown and re-evaluated in the evaluation window of F10, saved
// from there, and the counting-rate warning of a running measurement.
#include "core/ProgramState.h"
#include "core/SettingsStore.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/MessageWindow.h"
#include "platform/trend99/Trend99.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserFileRights.h"
#include "tests/support/UserInput.h"
#include "trend/Trend2Window.h"
#include "trend/TrendWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace {

using devlink::Routine;
using trend::Trend2Window;
using trend::TrendWindow;

class TrendEvaluationTest : public testing_support::SetupDialogTest {
protected:
    // A ZEF whose source swings with a period of 35 s by 10 %, set up for an MCS sweep of `channels` seconds
    // (at `coarseGain` when given); the program without the save prompt and the remarks prompt.
    void PlugSwingingSource(int16_t channels = 600, int16_t coarseGain = 0) {
        devlink::sim::Profile zef = devlink::sim::DefaultProfile();
        zef.modulation = {35, 0.10, 0};
        Plug(std::move(zef), [&] {
            ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(10000), 0);
            if (coarseGain != 0) {
                ASSERT_EQ(devlink::QORN_SET_GAIN(coarseGain, 10000), 0);
            }
        });
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"),
                      QStringLiteral("False"));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt for remarks"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        Start();
        Tick();
    }
    // Analysis > TREND99 with the proposed parameters, a minimum counting rate of `minRate` and a maximum of
    // `maxRate`.
    void SwitchTrendOn(const QString& minRate = QStringLiteral("10"),
                       const QString& maxRate = QStringLiteral("500000")) {
        Operate<TrendWindow>([&](TrendWindow& d) {
            Type(d.TextMinPulseRate, minRate);
            Type(d.TextMaxPulseRate, maxRate);
            Click(d.CommandOk);
        });
        Command("CmdAnalysisTrend");
        ASSERT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    }
    void Tick() {
        clock.Advance(2000);
        window->Acquisition().Procedures().TimerComm_Timer();
    }
    // Runs the started measurement to its end (the end tick included).
    void MeasureUntilTheEnd(int seconds) {
        for (int t = 0; t <= seconds / 2 + 2 && S().main.bAcquiring; ++t)
            Tick();
        ASSERT_FALSE(S().main.bAcquiring);
    }
    static void Type(QLineEdit* box, const QString& text) {
        testing_support::TypeInto(*box, text.isEmpty() ? QStringLiteral("\b") : text);
    }
    static QString Text(const Trend2Window& w) { return w.TextResult->toPlainText(); }
    static double PeriodShown(const QString& text) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Periodic trend: T=([0-9.]+) s")).match(text);
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
    static double DepthShown(const QString& text) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Periodic trend: T=[0-9.]+ s, amplitude ([0-9.]+) %"))
                .match(text);
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
    void Key(Qt::Key key) { QTest::keyClick(window.get(), key); }
};

TEST_F(TrendEvaluationTest, TheEndOfAMeasurementShowsThePeriodicTrendAndSavesItWithTheSpectrum) {
    PlugSwingingSource();
    SwitchTrendOn();
    Key(Qt::Key_F4);
    ASSERT_TRUE(S().main.bAcquiring);
    EXPECT_TRUE(S().main.tSpectrum.sTrendResult.isEmpty());

    const QString path = QDir::homePath() + QStringLiteral("/x.spe");
    Operate<Trend2Window>([&](Trend2Window& w) {
        EXPECT_EQ(w.windowTitle(), "TREND99 evaluation");
        const QString text = Text(w);
        EXPECT_TRUE(text.startsWith(QStringLiteral("TREND99 - Version ") + trend99::kVersion))
            << text.toStdString();
        EXPECT_NEAR(PeriodShown(text), 35.0, 0.2) << text.toStdString();
        // 10 %, averaged over channels of 1 s: 9.99 %.
        EXPECT_NEAR(DepthShown(text), 10.0, 0.5) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("  Width of Interval     =    600 ch")))
            << text.toStdString();
        EXPECT_EQ(w.CommandEvaluate->text(), "Reevaluate");

        seams.AnswerFileDialog({path});
        Click(w.CommandSave);
        EXPECT_EQ(Text(w), text) << "the result again after the writer's progress";
        Click(w.CommandClose);
    });
    MeasureUntilTheEnd(600);
    EXPECT_TRUE(S().main.tSpectrum.sTrendResult.startsWith(QStringLiteral("Periodic trend: T=")));
    EXPECT_TRUE(window->TimerComm->isActive()) << "the poll goes on once the window is closed";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    const qsizetype block = lines.indexOf(QStringLiteral("$TREND99:"));
    ASSERT_GE(block, 0);
    EXPECT_EQ(lines.mid(block + 1, 6), (QStringList{"10", "500000", "600", "30", "40", "0.100"}));
    EXPECT_EQ(lines[block + 7], S().main.tSpectrum.sTrendResult);
    EXPECT_EQ(lines[block + 8], S().main.tSpectrum.sTrendErrors);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("x.spe]")))
        << window->windowTitle().toStdString();
    EXPECT_EQ(S().core.sRecentFiles[0], path);
}

// Return presses the button that has the focus, reached by Tab as a person does.
TEST_F(TrendEvaluationTest, ReturnOnTheFocusedCloseClosesTheWindow) {
    PlugSwingingSource();
    SwitchTrendOn();
    testing_support::UserInput input;
    Key(Qt::Key_F4);
    bool shown = false;
    Operate<Trend2Window>([&](Trend2Window& w) {
        shown = true;
        ASSERT_TRUE(input.TabTo(*w.CommandClose));
        input.Key(Qt::Key_Return);
        EXPECT_FALSE(w.isVisible()) << "Return on Close left the window open";
        if (w.isVisible())
            Click(w.CommandClose);
    });
    MeasureUntilTheEnd(600);
    EXPECT_TRUE(shown);
}

TEST_F(TrendEvaluationTest, F10ReevaluatesWithANarrowerBandOrLeavesTheResultOnCancel) {
    PlugSwingingSource();
    SwitchTrendOn();
    Key(Qt::Key_F4);
    Operate<Trend2Window>([&](Trend2Window& w) { Click(w.CommandClose); });
    MeasureUntilTheEnd(600);
    const QString first = S().main.tSpectrum.sTrendResult;

    Operate<Trend2Window>([&](Trend2Window& w) {
        const QString before = Text(w);
        // Cancel in the parameters dialog: no run, nothing changed, the analysis still on.
        Operate<TrendWindow>([&](TrendWindow& d) {
            EXPECT_EQ(d.LabelIntervalWidth->text(), "Width of interval [200 - 600 channels]:")
                << "the measured part bounds the interval";
            EXPECT_FALSE(S().main.tSpectrum.bTrendAnalysisOn) << "off while the dialog decides";
            Click(d.CommandCancel);
        });
        Click(w.CommandEvaluate);
        EXPECT_EQ(Text(w), before);
        EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);

        // A band that misses the swing: the result changes, and the new parameters show.
        Operate<TrendWindow>([&](TrendWindow& d) {
            Type(d.TextMinPeriod, QStringLiteral("100"));
            Type(d.TextMaxPeriod, QStringLiteral("200"));
            Click(d.CommandOk);
        });
        Click(w.CommandEvaluate);
        EXPECT_FALSE(Text(w).contains(QStringLiteral("Periodic trend"))) << Text(w).toStdString();
        EXPECT_TRUE(Text(w).contains(QStringLiteral("  Minimum period        =    100 sec")));
        EXPECT_EQ(w.CommandEvaluate->text(), "Reevaluate");

        // Back to a narrow band around the swing.
        Operate<TrendWindow>([&](TrendWindow& d) {
            Type(d.TextMinPeriod, QStringLiteral("34"));
            Type(d.TextMaxPeriod, QStringLiteral("36"));
            Click(d.CommandOk);
        });
        Click(w.CommandEvaluate);
        EXPECT_NEAR(PeriodShown(Text(w)), 35.0, 0.2) << Text(w).toStdString();
        Click(w.CommandClose);
    });
    Key(Qt::Key_F10);
    EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    EXPECT_NE(first, QString());
}

TEST_F(TrendEvaluationTest, ALostLinkDuringEvaluateClosesTheWindowWithTheAnalysisStillOn) {
    PlugSwingingSource();
    SwitchTrendOn();
    Key(Qt::Key_F4);
    Operate<Trend2Window>([&](Trend2Window& w) { Click(w.CommandClose); });
    MeasureUntilTheEnd(600);

    Operate<Trend2Window>([&](Trend2Window& w) {
        Operate<TrendWindow>([&](TrendWindow& d) {
            injector->FailNext(Routine::SetUserData);
            Click(d.CommandOk);
        });
        Click(w.CommandEvaluate);
        EXPECT_FALSE(w.isVisible());
    });
    Key(Qt::Key_F10);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(inOutWindows, 1);
    EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn) << "later saves keep the trend block";
}

TEST_F(TrendEvaluationTest, AShortSeriesOffersOnlyTheParametersAndTheWarningComesOncePerMeasurement) {
    PlugSwingingSource(600);
    SwitchTrendOn(QStringLiteral("10"), QStringLiteral("100")); // far below the source's rate
    main_window::MessageWindowService messages(window.get());
    auto shown = [&]() -> main_window::MessageWindow* {
        main_window::MessageWindow* w = messages.Window();
        return w && w->isVisible() ? w : nullptr;
    };
    Key(Qt::Key_F4);
    Tick();
    Tick();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->Message(), "TREND99: counting rate has exceeded the maximum.");
    QTest::mouseClick(shown()->CommandOk, Qt::LeftButton);
    Tick();
    Tick();
    EXPECT_EQ(shown(), nullptr) << "once per measurement";

    // Stopped after 8 s: fewer channels than 30 seconds need, and no result (the stop runs no analysis).
    Key(Qt::Key_F4);
    ASSERT_FALSE(S().main.bAcquiring);
    EXPECT_TRUE(S().main.tSpectrum.sTrendResult.isEmpty());
    Operate<Trend2Window>([&](Trend2Window& w) {
        EXPECT_EQ(w.CommandEvaluate->text(), "Parameters");
        EXPECT_TRUE(Text(w).endsWith(QStringLiteral("The number of measured channels is less than\n"
                                                    "the minimum interval necessary for TREND99!\n\n"
                                                    "Cannot execute TREND99.")));
        EXPECT_EQ(w.TextResult->palette().color(QPalette::Text), QColor(Qt::red));
        Operate<TrendWindow>([&](TrendWindow& d) {
            EXPECT_EQ(d.LabelIntervalWidth->text(), "Width of interval [200 - 600 channels]:")
                << "the MCS channel count bounds it here";
            Click(d.CommandCancel);
        });
        Click(w.CommandEvaluate);
        EXPECT_EQ(w.CommandEvaluate->text(), "Parameters");
        // After a save the message shows without the header.
        seams.AnswerFileDialog({QDir::homePath() + QStringLiteral("/short.rep")});
        Click(w.CommandSave);
        EXPECT_EQ(Text(w), "The number of measured channels is less than\n"
                           "the minimum interval necessary for TREND99!\n\n"
                           "Cannot execute TREND99.");
        EXPECT_EQ(w.TextResult->palette().color(QPalette::Text), QColor(Qt::red));
        Click(w.CommandClose);
    });
    Key(Qt::Key_F10);
    EXPECT_TRUE(QFile::exists(QDir::homePath() + QStringLiteral("/short.rep")));

    // The next measurement may warn again.
    Key(Qt::Key_F4);
    Tick();
    Tick();
    EXPECT_NE(shown(), nullptr);
}

// The counting-rate warning belongs to its measurement: still up at the end, it is taken away.
TEST_F(TrendEvaluationTest, TheCountingRateWarningStillUpWhenTheMeasurementEndsIsTakenAway) {
    PlugSwingingSource(600);
    SwitchTrendOn(QStringLiteral("10"), QStringLiteral("100")); // far below the source's rate
    main_window::MessageWindowService messages(window.get());
    Key(Qt::Key_F4);
    Tick();
    Tick();
    ASSERT_EQ(main_window::MessageWindowHelpContext(), 10405);
    Operate<Trend2Window>([&](Trend2Window& w) { Click(w.CommandClose); });
    MeasureUntilTheEnd(600);
    EXPECT_EQ(main_window::MessageWindowHelpContext(), 0);
}

// Too much gain: the ADC-overflow warning comes at every poll until it is acknowledged, and so replaces the
// counting-rate warning within a poll. Acknowledged or suppressed, it gives way to that warning once more.
TEST_F(TrendEvaluationTest, ACountingRateWarningReplacedByTheOverflowWarningComesBackOnceAfterIt) {
    PlugSwingingSource(600, 50);
    SwitchTrendOn(QStringLiteral("10"), QStringLiteral("100"));
    main_window::MessageWindowService messages(window.get());
    auto shown = [&] {
        const main_window::MessageWindow* w = messages.Window();
        return w && w->isVisible() ? w->Message() : QString();
    };
    const QString trendRate = QStringLiteral("TREND99: counting rate has exceeded the maximum.");
    const QString overflow = QStringLiteral("The ADC overflow rate is very high!\r\rReduce the coarse gain.");
    for (const bool suppress : {false, true}) {
        Key(Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        for (int i = 0; i < 3; ++i)
            Tick();
        ASSERT_EQ(shown(), overflow) << "suppress " << suppress;
        EXPECT_FALSE(S().main.bTrendRateWarningArmed) << "the counting-rate warning was shown, and replaced";
        if (suppress)
            messages.Window()->CheckNoMore->click();
        QTest::mouseClick(messages.Window()->CommandOk, Qt::LeftButton);
        Tick();
        EXPECT_EQ(shown(), trendRate) << "suppress " << suppress;
        EXPECT_FALSE(messages.Window()->CheckNoMore->isVisible()) << "it cannot be suppressed";
        QTest::mouseClick(messages.Window()->CommandOk, Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            Tick();
        EXPECT_EQ(shown(), QString()) << "once per measurement; suppress " << suppress;
        Key(Qt::Key_F4);
        ASSERT_FALSE(S().main.bAcquiring);
    }
    EXPECT_TRUE(S().main.bAdcOverflowSuppressed);
}

TEST_F(TrendEvaluationTest, SaveAsFromTheEvaluationWindowByTheEndingAndItsRefusals) {
    PlugSwingingSource();
    SwitchTrendOn();
    Key(Qt::Key_F4);
    Operate<Trend2Window>([&](Trend2Window& w) { Click(w.CommandClose); });
    MeasureUntilTheEnd(600);
    const QString dir = QDir::homePath();
    const QString caption = window->windowTitle();
    const QString trendResult = S().main.tSpectrum.sTrendResult;
    ASSERT_FALSE(trendResult.isEmpty());

    Operate<Trend2Window>([&](Trend2Window& w) {
        const QString result = Text(w);
        auto saveAs = [&](const QString& path) {
            seams.AnswerFileDialog({path});
            Click(w.CommandSave);
            EXPECT_EQ(Text(w), result) << path.toStdString();
        };
        // A report keeps the trend lines and changes no title.
        saveAs(dir + QStringLiteral("/x.rep"));
        EXPECT_EQ(S().main.sCurrentSpectrumFile, dir + QStringLiteral("/x"));
        EXPECT_EQ(window->windowTitle(), caption);
        EXPECT_TRUE(S().core.sRecentFiles[0].isEmpty());

        // An ending of another kind is refused; one in capitals is taken.
        seams.ExpectMessage(QStringLiteral("Cannot save the file!"));
        saveAs(dir + QStringLiteral("/x.txt"));
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/x.txt")));
        // With the rejected spectrum shown the caption still takes no accepted/rejected part here.
        S().main.tSpectrum.sRejectTitle = QStringLiteral(" (Rejected spectrum)");
        saveAs(dir + QStringLiteral("/y.SPE"));
        EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("/y.SPE] - Evaluation screen")))
            << window->windowTitle().toStdString();
        EXPECT_EQ(S().core.sRecentFiles[0], dir + QStringLiteral("/y.SPE"));

        // More than 4096 channels make no toolkit file.
        S().main.tSpectrum.tMcaState.nAdcChannels = 8192;
        seams.ExpectMessage(QStringLiteral("A toolkit file holds at most 4096 channels."));
        saveAs(dir + QStringLiteral("/z.tka"));
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/z.tka")));

        // A failed writer ends the save with its message: no recent file, title or caption changes.
        const QString locked = dir + QStringLiteral("/locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        QFile::setPermissions(locked,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        const QString captionBefore = window->windowTitle();
        seams.ExpectMessage(QStringLiteral("Cannot save the spectrum.\r\r") +
                            QString::fromLocal8Bit(std::strerror(EACCES)));
        testing_support::WithUserFileRights([&] {
            saveAs(locked + QStringLiteral("/w.spe"));
            return 0;
        });
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(window->windowTitle(), captionBefore);
        EXPECT_EQ(S().core.sRecentFiles[0], dir + QStringLiteral("/y.SPE"));
        Click(w.CommandClose);
    });
    Key(Qt::Key_F10);

    // Without a result on a long enough series: Evaluate with the header, and an empty box after a save.
    S().main.tSpectrum.sTrendResult.clear();
    Operate<Trend2Window>([&](Trend2Window& w) {
        EXPECT_EQ(w.CommandEvaluate->text(), "Evaluate");
        EXPECT_TRUE(Text(w).startsWith(QStringLiteral("TREND99 - Version ")));
        seams.AnswerFileDialog({dir + QStringLiteral("/again.rep")});
        Click(w.CommandSave);
        EXPECT_EQ(Text(w), QString());
        EXPECT_EQ(w.CommandEvaluate->text(), "Evaluate");
        Click(w.CommandClose);
    });
    Key(Qt::Key_F10);

    QFile report(dir + QStringLiteral("/x.rep"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(report.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("TREND99 - Version ") + trend99::kVersion));
    EXPECT_TRUE(text.contains(QStringLiteral("  ") + trendResult + QStringLiteral("\r\n")));
}

} // namespace
