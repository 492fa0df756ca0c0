// A measurement saved with TREND99 on opens again with its parameters, whichever way they reached the save:
// the parameters dialog at either end of its width range and with a narrow or a wide band, a set kept over a
// change to shorter channels, the analyser's own words, the settings, a file opened without its setup. And an
// opened file keeps its stored result for the evaluation window, the report and the next save.
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/UserData.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/McsWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/RemarksWindow.h"
#include "tests/spectrum_file/SetupFileSupport.h"
#include "tests/support/SetupDialogFixture.h"
#include "trend/Trend2Window.h"
#include "trend/TrendWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

#include <optional>

namespace {

using setup_dialogs::McsWindow;
using setup_dialogs::RemarksWindow;
using trend::Trend2Window;
using trend::TrendWindow;

// The six parameters as the file's block writes them.
QString Written(const trend99::TrendParameters& t) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(t.lMinCountingRate)
        .arg(t.lMaxCountingRate)
        .arg(t.nIntervalWidth)
        .arg(t.nMinPeriod)
        .arg(t.nMaxPeriod)
        .arg(double(t.fErrorProbability), 0, 'f', 3);
}

class TrendFileReopensTest : public testing_support::SetupDialogTest {
public:
    // A ZEF last used by this program, set to `channels` MCS channels of `timePerChannel` (100 us), with
    // `leave` run on it before the program starts online on it.
    void StartOn(int16_t channels, uint32_t timePerChannel, const std::function<void()>& leave,
                 std::optional<int> storedWidth) {
        devlink::sim::Profile zef = devlink::sim::DefaultProfile();
        zef.initialAppTag = QStringLiteral("VLTR");
        Plug(std::move(zef), [&] {
            ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(timePerChannel), 0);
            if (leave)
                leave();
        });
        StartWithoutPrompts(storedWidth);
        ASSERT_TRUE(S().core.bMcaOnline);
    }

    // The program started without the save and remarks prompts, with `storedWidth` as the interval width of
    // its settings when given.
    void StartWithoutPrompts(std::optional<int> storedWidth = {}) {
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"),
                      QStringLiteral("False"));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt for remarks"),
                      QStringLiteral("False"));
        if (storedWidth)
            store.SetText(QStringLiteral("Analysis"), QStringLiteral("TREND99 width of interval"),
                          QString::number(*storedWidth));
        ASSERT_TRUE(store.Save());
        Start();
    }

    // Analysis > TREND99: the dialog offers `bounds`; the width and the maximum period typed when given.
    void SwitchTrendOn(const QString& bounds, const QString& width, const QString& maxPeriod = {}) {
        Operate<TrendWindow>([=](TrendWindow& d) {
            EXPECT_EQ(d.LabelIntervalWidth->text(),
                      QStringLiteral("Width of interval [%1 channels]:").arg(bounds));
            if (!width.isEmpty())
                Type(d.TextIntervalWidth, width);
            if (!maxPeriod.isEmpty())
                Type(d.TextMaxPeriod, maxPeriod);
            Click(d.CommandOk);
        });
        Command("CmdAnalysisTrend");
        ASSERT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    }

    // Setup > MCS with a new time per channel (typed in 10 ms while TREND99 is on); the parameters dialog
    // asked again offers `bounds` and is left with OK.
    void ChangeTimePerChannel(const QString& tenMs, const QString& bounds) {
        Operate<McsWindow>([=](McsWindow& d) {
            Type(d.TextTimePerChannel, tenMs);
            Click(d.CommandOk);
        });
        Operate<TrendWindow>([=](TrendWindow& d) {
            EXPECT_EQ(d.LabelIntervalWidth->text(),
                      QStringLiteral("Width of interval [%1 channels]:").arg(bounds));
            Click(d.CommandOk);
        });
        seams.ExpectMessage(QStringLiteral("Setup has been changed!\r\rSet new TREND99 parameters."));
        Command("CmdSetupMcs");
        ASSERT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    }

    // A measurement of a few seconds, started and stopped with F4.
    void Measure() {
        QTest::keyClick(window.get(), Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        for (int tick = 0; tick < 3; ++tick) {
            clock.Advance(2000);
            window->Acquisition().Procedures().TimerComm_Timer();
        }
        QTest::keyClick(window.get(), Qt::Key_F4);
        ASSERT_FALSE(S().main.bAcquiring);
    }

    QString SaveAs(const char* name) {
        const QString path = QDir::homePath() + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(path);
        seams.AnswerFileDialog({path});
        Command("CmdFileSave");
        EXPECT_TRUE(QFile::exists(path)) << name;
        return path;
    }

    // File > Open or Setup > Read setup file of `path`, its remarks confirmed; no message.
    void Read(const char* command, const QString& path) {
        seams.messages.clear();
        Operate<RemarksWindow>([](RemarksWindow& r) { Click(r.CommandOk); });
        seams.AnswerFileDialog({path});
        Command(command);
        EXPECT_TRUE(seams.messages.empty())
            << command << ": " << seams.MessageTexts().join('|').toStdString();
        seams.messages.clear();
    }

    static void Type(QWidget* box, const QString& text) { testing_support::TypeInto(*box, text); }
    QString Parameters() { return Written(S().main.tSpectrum.Trend99); }
};

// The analyser's TREND99 words as an earlier session of the program left them, the analysis on.
std::function<void()> TrendWords(int32_t minRate, int32_t maxRate, int16_t width, int16_t minPeriod,
                                 int16_t maxPeriod, float probability) {
    return [=] {
        const int32_t words[] = {minRate, maxRate, qornfncs::IntegersToUserData(minPeriod, maxPeriod), width,
                                 qornfncs::FloatToUserData(probability)};
        for (int16_t i = 0; i < 5; ++i)
            ASSERT_EQ(devlink::QORN_SET_USER_DATA(int16_t(core::UserDataTrendParameters + i), words[i]), 0);
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(core::UserDataTrendOn, 1), 0);
    };
}

// Analysis > TREND99 with the bounds the dialog offers, and what is typed into it ("": nothing).
struct DialogEntry {
    const char* bounds;
    const char* width;
    const char* maxPeriod;
};

struct Way {
    const char* name;
    int16_t channels;
    uint32_t timePerChannel;             // 100 us
    const char* parameters;              // as the file writes them
    std::optional<DialogEntry> dialog;   // the switch, when the analyser's words do not turn it on
    std::function<void()> leave = {};    // more left in the analyser
    std::optional<int> storedWidth = {}; // in the settings
    // What follows the switch; false: the data came from a file, with no measurement after it.
    std::function<bool(TrendFileReopensTest&)> then = {};
};

void PrintTo(const Way& way, std::ostream* os) {
    *os << way.name;
}

const Way kWays[] = {
    // 0.1 s channels: the dialog offers 300 (30 s) to 1024 channels, whatever the band.
    {"DialogsLowerBoundWithTheDefaultBand", 1024, 1000, "50000 500000 300 30 40 0.100",
     DialogEntry{"300 - 1024", "300", ""}},
    {"DialogsUpperBoundWithTheDefaultBand", 1024, 1000, "50000 500000 1024 30 40 0.100",
     DialogEntry{"300 - 1024", "1024", ""}},
    {"DialogsLowerBoundWithTheWideBand", 1024, 1000, "50000 500000 300 30 1000 0.100",
     DialogEntry{"300 - 1024", "300", "1000"}},
    {"DialogsUpperBoundWithTheWideBand", 1024, 1000, "50000 500000 1024 30 1000 0.100",
     DialogEntry{"300 - 1024", "1024", "1000"}},
    {"DialogsUpperBoundOfEightThousandChannels", 8192, 100, "50000 500000 8192 30 40 0.100",
     DialogEntry{"3000 - 8192", "8192", ""}},
    {"SettingsWidthOfSixteenThousandChannels",
     16384,
     100,
     "50000 500000 16384 30 40 0.100",
     DialogEntry{"3000 - 16384", "", ""},
     {},
     16384},
    // 1024 s at 1 s channels span the band; at 0.1 s the kept width lasts 102 s only.
    {"KeptOverAChangeToShorterChannels",
     1024,
     10000,
     "50000 500000 1024 30 1000 0.100",
     DialogEntry{"200 - 1024", "1024", "1000"},
     {},
     {},
     [](TrendFileReopensTest& t) {
         t.ChangeTimePerChannel("10", "300 - 1024");
         return true;
     }},
    {"AnalysersWordsWiderThanItsChannels",
     1024,
     10000,
     "1000 20000 8192 30 60 0.010",
     {},
     TrendWords(1000, 20000, 8192, 30, 60, 0.01f)},
    // Set up at the analyser to 105 ms, off the 10 ms step the TREND99 command would fit it to.
    {"AnalysersWordsOffATenMillisecondStep",
     1024,
     1050,
     "1000 20000 1024 30 40 0.100",
     {},
     TrendWords(1000, 20000, 1024, 30, 40, 0.1f)},
    // Saved at 1 s channels, opened at 0.1 s without its setup: 30 s below the band's 40 s.
    {"OpenedWithoutItsSetupAtShorterChannels",
     1024,
     10000,
     "50000 500000 300 30 40 0.100",
     DialogEntry{"200 - 1024", "300", ""},
     {},
     {},
     [](TrendFileReopensTest& t) {
         t.Measure();
         const QString first = t.SaveAs("first.spe");
         t.ChangeTimePerChannel("10", "300 - 1024");
         core::State().core.bReadSetup = false;
         t.Read("CmdFileOpen", first);
         EXPECT_EQ(core::State().main.tSpectrum.tMcaStateZef.lTimePerChannel, 1000u)
             << "the live setup stays";
         core::State().core.bReadSetup = true;
         return false;
     }},
};

class TrendSetReopens : public TrendFileReopensTest, public ::testing::WithParamInterface<Way> {};

TEST_P(TrendSetReopens, MeasuredSavedOpenedAndReadAsSetupWithItsParameters) {
    const Way& way = GetParam();
    StartOn(way.channels, way.timePerChannel, way.leave, way.storedWidth);
    if (HasFatalFailure())
        return;
    if (way.dialog)
        SwitchTrendOn(way.dialog->bounds, way.dialog->width, way.dialog->maxPeriod);
    if (!way.then || way.then(*this))
        Measure();
    ASSERT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    ASSERT_EQ(Parameters(), QString::fromLatin1(way.parameters)) << "before the save";
    const QString path = SaveAs("trend.spe");
    for (const char* command : {"CmdFileOpen", "CmdSetupRead"}) {
        Read(command, path);
        EXPECT_EQ(Parameters(), QString::fromLatin1(way.parameters)) << command;
        EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(EachWay, TrendSetReopens, ::testing::ValuesIn(kWays),
                         [](const auto& param) { return std::string(param.param.name); });

// A file whose analysis found a trend, or ended with errors and no result, opened: F10 shows the stored
// texts, and the report and the next save carry them.
TEST_F(TrendFileReopensTest, AnOpenedFileKeepsItsResultForTheWindowTheReportAndTheNextSave) {
    const struct {
        const char* name;
        QString result;
        QString errors;
    } cases[] = {
        {"found", QStringLiteral("Periodic trend: T=35.1 s, amplitude 5.2 %, in 3 of 3 intervals"),
         QStringLiteral("periods 32.5-40.0 s only fitted")},
        {"errors only", QString(), QStringLiteral("counting rate below the minimum in 2 of 3 intervals")},
    };
    Use(std::vector<devlink::sim::Profile>{});
    StartWithoutPrompts();
    for (const auto& c : cases) {
        const QString& result = c.result;
        const QString& errors = c.errors;
        spectrum_file_test::BlockFile file = spectrum_file_test::PlainZefFile();
        file.Set("$TREND99:",
                 {"1000", "20000", "300", "30", "60", "0.010", result.toStdString(), errors.toStdString()});
        Read("CmdFileOpen", spectrum_file_test::WriteTestFile(file, QStringLiteral("found.spe")));
        ASSERT_TRUE(S().main.tSpectrum.bTrendAnalysisOn) << c.name;

        Operate<Trend2Window>([&](Trend2Window& w) {
            const QStringList lines = w.TextResult->toPlainText().split(QLatin1Char('\n'));
            const qsizetype at = lines.indexOf(QStringLiteral("Result:"));
            ASSERT_GE(at, 0) << c.name << ": " << w.TextResult->toPlainText().toStdString();
            EXPECT_EQ(lines.mid(at, 4), (QStringList{"Result:", "  " + result, "Errors:", "  " + errors}))
                << c.name;
            EXPECT_EQ(w.CommandEvaluate->text(), "Reevaluate") << c.name;
            Click(w.CommandClose);
        });
        QTest::keyClick(window.get(), Qt::Key_F10);

        const auto linesOf = [](const QString& path) {
            QFile saved(path);
            EXPECT_TRUE(saved.open(QIODevice::ReadOnly)) << path.toStdString();
            return QString::fromLatin1(saved.readAll()).split(QStringLiteral("\r\n"));
        };
        const QStringList report = linesOf(SaveAs("found.rep"));
        const qsizetype at = report.indexOf(QStringLiteral(" Result:"));
        ASSERT_GE(at, 0) << c.name;
        EXPECT_EQ(report.mid(at, 4), (QStringList{" Result:", "  " + result, " Errors:", "  " + errors}))
            << c.name;

        const QStringList saved = linesOf(SaveAs("again.spe"));
        const qsizetype block = saved.indexOf(QStringLiteral("$TREND99:"));
        ASSERT_GE(block, 0) << c.name;
        EXPECT_EQ(saved.mid(block + 1, 8),
                  (QStringList{"1000", "20000", "300", "30", "60", "0.010", result, errors}))
            << c.name;
    }
}

} // namespace
