// Repeat series run by the main window's poll against a simulated analyser on the manual clock: the
// analyser's own repeat (modes 1 and 4) with its cycle files, the program's repeat with a file that cannot be
// written, directory automation, and a disk that fills up.
#include "core/PathHelpers.h"
#include "core/SettingsStore.h"
#include "core/SetupTakeOver.h"
#include "core/TextHelpers.h"
#include "main_window/MessageWindow.h"
#include "main_window/SpecialMessage.h"
#include "platform/tarso/SimTarso.h"
#include "platform/tarso/Tarso.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/RepeatWindow.h"
#include "tests/main_window/MeasurementFixture.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/UserInput.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTest>

#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>

namespace {

using namespace measurement_test;

constexpr int32_t kCycleNotSavedContext = 10020;
constexpr int32_t kSeriesStoppedContext = 10021;
constexpr int32_t kNeutronSweepMissingContext = 10022;
constexpr int32_t kSeriesStoppedForRoomContext = 10023;
constexpr int32_t kSweepsNotReadContext = 10024;

uint64_t SumOfData(const QStringList& lines) {
    uint64_t sum = 0;
    for (qsizetype i = 1; i < lines.size(); ++i)
        sum += lines[i].trimmed().toULongLong();
    return sum;
}

// An analyser whose sweep never ends: its system data always report a cycle running and none finished.
class EndlessSweep final : public devlink::Backend {
public:
    explicit EndlessSweep(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        const int32_t result = inner_.Execute(call);
        if (call.routine == Routine::QuerySystemData && result == 0) {
            devlink::McaSystemData system{};
            std::memcpy(&system, call.data.data(), sizeof system);
            system.nCycleStatus = 0;
            system.nSystemState = 2;
            std::memcpy(call.data.data(), &system, sizeof system);
        }
        return result;
    }

private:
    devlink::Backend& inner_;
};

// The program's message window, noting every text it is given: a series can go through several notices
// between two looks at the window.
class NotedMessageWindow final : public main_window::MessageWindowHost {
public:
    explicit NotedMessageWindow(QWidget* mainWindow) : window_(mainWindow) {
        main_window::InstallMessageWindowHost(this);
    }
    ~NotedMessageWindow() override { main_window::InstallMessageWindowHost(nullptr); }
    NotedMessageWindow(const NotedMessageWindow&) = delete;
    NotedMessageWindow& operator=(const NotedMessageWindow&) = delete;

    void Show(const main_window::SpecialMessage& message) override {
        shown_.push_back(message);
        window_.Show(message);
    }
    [[nodiscard]] int32_t HelpContext() const override { return window_.HelpContext(); }
    void Unload() override { window_.Unload(); }

    // The texts given with this help context, in their order.
    [[nodiscard]] QStringList Shown(int32_t helpContext) const {
        QStringList texts;
        for (const main_window::SpecialMessage& m : shown_)
            if (m.helpContext == helpContext)
                texts << m.text;
        return texts;
    }
    // The text the window shows.
    [[nodiscard]] QString Message() const {
        return window_.Window() ? window_.Window()->Message() : QString();
    }

private:
    main_window::MessageWindowService window_;
    std::vector<main_window::SpecialMessage> shown_;
};

class RepeatTest : public MeasurementTest {
protected:
    // The program started and the series set up as the repeat dialog leaves it.
    void StartProgram(int16_t mode, int16_t automation) {
        StartOn(serial);
        ASSERT_TRUE(S().core.bMcaOnline);
        core::ProgramState& s = S();
        s.main.nRepeatMode = mode;
        s.main.bRepeatSetupPending = false;
        s.core.bPromptForRemarks = false;
        s.core.nRepeatAutomation = automation;
        directory = QDir::homePath() + QStringLiteral("/Repeat/Series");
        s.core.sFavoriteRepeatDirectory = QDir::homePath() + QStringLiteral("/Repeat");
        s.main.sRepeatDirectory = directory;
        s.main.sRepeatFilenameBegin = QStringLiteral("R");
        s.main.lRepeatFilenameCount = 0;
        core::UpdateSweepTiming();
    }

    // F4, then the poll timer's ticks at its interval until the series has ended (at most `ticks`); `each`
    // runs after every tick.
    int RunSeries(int ticks = 100000, const std::function<void()>& each = {}) {
        Key(Qt::Key_F4);
        return RunTicks(ticks, each);
    }
    int RunTicks(int ticks, const std::function<void()>& each = {}) {
        int n = 0;
        while (S().main.nActiveRepeatMode != 0 && n < ticks) {
            clock.Advance(window->TimerComm->interval());
            Acq().Procedures().TimerComm_Timer();
            if (each)
                each();
            ++n;
        }
        return n;
    }

    // The main window shown and in front, as the inspector works with it.
    void ShowWindow() {
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    // Setup > Repeat mode as the inspector fills it in: on, `sweeps` sweeps (0: endless), the kind of its
    // option (0 and 1 the analyser's modes 1 and 4, 2 the program's), files named `prefix` from 000000 in
    // the repeat directory, and Return.
    void ChooseSeries(int kind, int sweeps, const QString& prefix) {
        ASSERT_TRUE(QDir().mkpath(directory));
        testing_support::UserInput input;
        input.AnswerNext({{Qt::Key_Return}}, [&](QWidget& w) {
            auto* d = dynamic_cast<setup_dialogs::RepeatWindow*>(&w);
            ASSERT_NE(d, nullptr) << w.objectName().toStdString();
            const auto click = [&](QAbstractButton* box) {
                ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString();
                input.Click(*box, QPoint(6, box->height() / 2));
            };
            if (!d->CheckOnOff->isChecked())
                click(d->CheckOnOff);
            click(d->OptionMode[static_cast<std::size_t>(kind)]);
            click(d->OptionStop[sweeps == 0 ? 1 : 0]);
            if (sweeps != 0)
                testing_support::TypeInto(*d->TextRepeat, QString::number(sweeps));
            testing_support::TypeInto(*d->TextFilenameBegin, prefix);
            testing_support::TypeInto(*d->TextFilenameCount, QStringLiteral("0"));
        });
        window->Command(QStringLiteral("CmdSetupRepeatMode"))->trigger();
        EXPECT_TRUE(input.AllAnswered());
    }
    // F4 with the main window in front, then the ticks as RunSeries.
    void RunSeriesByKey(int ticks = 100000, const std::function<void()>& each = {}) {
        ShowWindow();
        testing_support::UserInput input;
        input.Key(Qt::Key_F4);
        ASSERT_NE(S().main.nActiveRepeatMode, 0) << "F4 started the series";
        RunTicks(ticks, each);
    }
    // Ctrl+S with the main window in front (the inspector clicks it first, should the message window have
    // the focus), its save dialog answered with `path`.
    void SaveByKey(const QString& path) {
        ShowWindow();
        seams.AnswerFileDialog({path});
        testing_support::UserInput input;
        input.Key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // A start stamp as "$DATE_MEA:" and the report write it, and as the title writes it.
    static QString DateText(int32_t stamp) {
        return core::FormatDateEnglish(
            qornfncs::SecondsToDouble2(static_cast<uint32_t>(stamp), qornfncs::NowAsDateValue()),
            QStringLiteral("mm/dd/yyyy hh:nn:ss"));
    }
    static QString TitleTime(int32_t stamp) {
        return core::FormatDateEnglish(
            qornfncs::SecondsToDouble2(static_cast<uint32_t>(stamp), qornfncs::NowAsDateValue()),
            QStringLiteral("hhnnss"));
    }

    // Runs the series on a file system mounted on the repeat directory. Once two files are written its free
    // space is left at the estimate for one more: 2048 bytes and 10 a channel for 1024 MCS and 4096 amplitude
    // channels make 53248 bytes, exactly 13 pages. The series ends with `fitting` files, each whole, and too
    // little room for one more. `thenCheck` runs while the files are still there. False where nothing can be
    // mounted.
    bool RunOnANearlyFullDisk(int fitting, const std::function<void()>& thenCheck = {}) {
        constexpr int64_t kEstimate = 2048 + (1024 + 4096) * 10;
        EXPECT_EQ(core::EstimateSpectrumFileSize(S().main.tSpectrum.tMcaState, false), kEstimate);
        if (!QDir(directory).removeRecursively() || !QDir().mkpath(directory))
            return false;
        testing_support::SmallFileSystem disk(directory, 1 << 20);
        if (!disk.Mounted())
            return false;
        main_window::MessageWindowService messages(window.get());
        bool nearlyFull = false;
        RunSeries(5000, [&] {
            if (!nearlyFull && Files(directory).size() == 2) {
                nearlyFull = true;
                EXPECT_TRUE(disk.LeaveFree(kEstimate));
            }
        });
        EXPECT_TRUE(nearlyFull);
        EXPECT_EQ(S().main.nActiveRepeatMode, 0) << "the series stopped";
        EXPECT_NE(main_window::MessageWindowHelpContext(), kCycleNotSavedContext) << "no cycle went unsaved";
        QStringList expected;
        for (int i = 0; i < fitting; ++i)
            expected << QStringLiteral("R%1.spe").arg(i, 6, 10, QLatin1Char('0'));
        EXPECT_EQ(Files(directory), expected);
        EXPECT_EQ(S().core.lSweepsDone, fitting);
        EXPECT_EQ(S().main.lRepeatFilenameCount, fitting);
        for (const QString& name : Files(directory)) {
            auto blocks = Blocks(directory + QLatin1Char('/') + name);
            EXPECT_TRUE(blocks.count(QStringLiteral("$TEMPERATURE:"))) << "whole: " << name.toStdString();
        }
        const QStorageInfo room(directory);
        EXPECT_LT(room.bytesAvailable(), QFileInfo(directory + QStringLiteral("/R000001.spe")).size())
            << "the next cycle would not have fitted";
        if (thenCheck)
            thenCheck();
        return true;
    }

    QStringList Files(const QString& in) const {
        return QDir(in).entryList(QStringList{QStringLiteral("*.spe")}, QDir::Files, QDir::Name);
    }

    QString directory;
    bool powerFailed = false;
};

TEST_F(RepeatTest, TheAnalysersRepeatSavesEveryCycleWithItsOwnFigures) {
    const struct {
        const char* name;
        bool zef;
        int16_t mode;
    } cases[] = {
        {"KIB mode 1", false, 1}, {"KIB mode 4", false, 4}, {"ZEF mode 1", true, 1}, {"ZEF mode 4", true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PrepareSeries(c.zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 20, 2500, 5);
        // Each file's date is its own cycle's start, 5 s after the one before.
        StartProgram(c.mode, 1);
        QDir(directory).removeRecursively();
        RunSeries();
        ASSERT_EQ(S().main.nActiveRepeatMode, 0);
        EXPECT_EQ(S().core.lSweepsDone, 5);
        EXPECT_EQ(S().main.lRepeatFilenameCount, 5);
        ASSERT_EQ(Files(directory),
                  (QStringList{"R000000.spe", "R000001.spe", "R000002.spe", "R000003.spe", "R000004.spe"}));
        EXPECT_TRUE(Caption().contains(QStringLiteral("/R000004.spe]"))) << Caption().toStdString();

        QDateTime previous;
        for (const QString& name : Files(directory)) {
            auto blocks = Blocks(directory + QLatin1Char('/') + name);
            const QDateTime start =
                QDateTime::fromString(blocks[QStringLiteral("$DATE_MEA:")].value(1).left(19),
                                      QStringLiteral("MM/dd/yyyy HH:mm:ss"));
            ASSERT_TRUE(start.isValid()) << name.toStdString();
            if (previous.isValid()) {
                EXPECT_EQ(previous.secsTo(start), 5) << name.toStdString();
            }
            previous = start;
            EXPECT_EQ(blocks[QStringLiteral("$MEAS_TIM:")].value(0).section(QLatin1Char(' '), -1), "5");
            EXPECT_EQ(blocks[QStringLiteral("$MCS_SWEEPS:")], (QStringList{"5", QString::number(c.mode)}));
            const QString cycleCounts = blocks[QStringLiteral("$COUNTS:")].value(0);
            if (c.mode == 1) {
                EXPECT_EQ(cycleCounts.toULongLong(), SumOfData(blocks[QStringLiteral("$MCS_AMP_DATA:")]))
                    << "the amplitude spectrum of this cycle alone";
            }
            EXPECT_EQ(blocks[QStringLiteral("$RT:")].value(0), "5.0000");
        }
    }
}

// After the analyser's own series the spectrum in memory is its last cycle under that cycle's file name, so
// the figures of that file are the ones the inspector prints, reports and saves again: the cycle's start (not
// the series'), its real and dead time, its counts and pile-ups. Three sweeps of 1024 channels of 10 ms: the
// third starts 2 x 10.24 s after the series, in whole seconds 20 s.
TEST_F(RepeatTest, AfterTheAnalysersSeriesTheSpectrumInMemoryCarriesTheLastCyclesOwnFigures) {
    const struct {
        const char* name;
        bool zef;
        int kind;
        const char* realTime; // "$RT:": a ZEF's channels x time per channel, a KIB's whole seconds
    } cases[] = {{"ZEF by firmware (1)", true, 0, "10.2400"},
                 {"ZEF by firmware (4)", true, 1, "10.2400"},
                 {"KIB by firmware (1)", false, 0, "10.0000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PrepareSeries(c.zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 1024, 100, 1);
        StartProgram(0, 1);
        QDir(directory).removeRecursively();
        S().core.bAutosaveReportFile = true;
        ChooseSeries(c.kind, 3, QStringLiteral("RPT"));
        RunSeriesByKey();
        ASSERT_EQ(S().main.nActiveRepeatMode, 0);
        ASSERT_EQ(Files(directory), (QStringList{"RPT000000.spe", "RPT000001.spe", "RPT000002.spe"}));
        EXPECT_TRUE(Caption().contains(QStringLiteral("/RPT000002.spe] - Evaluation screen")))
            << Caption().toStdString();

        const int32_t seriesStart = S().main.tSpectrum.tMcaState.lStartTime;
        ASSERT_NE(seriesStart, 0);
        auto cycle = Blocks(directory + QStringLiteral("/RPT000002.spe"));
        ASSERT_EQ(cycle[QStringLiteral("$DATE_MEA:")].value(0), DateText(seriesStart + 20));
        ASSERT_EQ(cycle[QStringLiteral("$RT:")].value(0), c.realTime);
        ASSERT_EQ(cycle.count(QStringLiteral("$PUR_COUNTER:")), c.zef ? 1u : 0u);

        const core::SpectrumRecord& sp = S().main.tSpectrum;
        EXPECT_EQ(sp.lStartTime, seriesStart + 20);
        EXPECT_EQ(core::FormatWithPoint(sp.dRealTime, QStringLiteral("0.0000")), c.realTime);
        EXPECT_EQ(QString::number(sp.lDeadTime), cycle[QStringLiteral("$DT:")].value(0));
        EXPECT_EQ(QString::number(sp.cyCounts), cycle[QStringLiteral("$COUNTS:")].value(0));
        EXPECT_EQ(QString::number(sp.lPurCounter), cycle[QStringLiteral("$PUR_COUNTER:")].value(0, "-1"));

        // What the inspector saves again and the report beside it name the same cycle.
        const QString again = QDir::homePath() + QStringLiteral("/again.spe");
        SaveByKey(again);
        auto saved = Blocks(again);
        for (const char* key : {"$DATE_MEA:", "$MEAS_TIM:", "$RT:", "$DT:", "$COUNTS:", "$PUR_COUNTER:"}) {
            EXPECT_EQ(saved[QString::fromLatin1(key)], cycle[QString::fromLatin1(key)]) << key;
        }
        QFile report(QDir::homePath() + QStringLiteral("/again.rep"));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(report.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral(" Start Time = ") + DateText(seriesStart + 20) + "\r\n"));
        EXPECT_TRUE(text.contains(QStringLiteral(" Real Time  =")));
        EXPECT_TRUE(text.section(QStringLiteral(" Real Time  ="), 1)
                        .section(QStringLiteral("\r\n"), 0, 0)
                        .contains(QLatin1String(c.realTime)));
    }
}

TEST_F(RepeatTest, SweepsUnderTwoAndAHalfSecondsArePolledWithoutPause) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 6); // 1 s sweeps
    StartProgram(1, 1);
    EXPECT_EQ(S().core.lRepeatPollInterval, 1);
    RunSeries();
    EXPECT_EQ(Files(directory).size(), 6);
    EXPECT_EQ(window->TimerComm->interval(), 2000) << "the series' end restores the normal pace";
}

TEST_F(RepeatTest, TheCycleReadCoversEveryChannelWithTheSelectorsOfTheMode) {
    const struct {
        int16_t channels;
        int16_t mode;
    } cases[] = {{128, 1}, {1000, 4}, {16384, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), c.channels, 1, 1);
        Open();
        ASSERT_EQ(devlink::QORN_SET_GATING(2, 1, 0), 0);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        StartProgram(c.mode, 1);
        S().main.tSpectrum.bRejectedSpectrumOn = true;
        injector->ClearLog();
        RunSeries();
        std::vector<std::string> expected;
        const auto add = [&](const std::vector<std::string>& reads) {
            expected.insert(expected.end(), reads.begin(), reads.end());
        };
        add(RowReads(4096, c.mode == 1 ? 15 : 9));
        add(RowReads(4096, c.mode == 1 ? 7 : 1));
        add(RowReads(c.channels, 11));
        const int last = c.channels - 32;
        for (int f = 0; f < last; f += 32)
            expected.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(f) + ", 1, 3)");
        expected.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(last) + ", 1, 2)");
        std::vector<std::string> cycleReads;
        for (const std::string& call : Calls({Routine::QuerySpectraEx})) {
            const std::string selector = call.substr(call.rfind(", ") + 2);
            if (selector == "15)" || selector == "9)" || selector == "7)" || selector == "11)" ||
                selector == "3)" || selector == "2)" ||
                (selector == "1)" && call.find(", 1, 1)") != std::string::npos))
                cycleReads.push_back(call);
        }
        ASSERT_GE(cycleReads.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(cycleReads.begin(), cycleReads.begin() + long(expected.size())),
                  expected);
        EXPECT_EQ(Files(directory).size(), 1);
    }
}

TEST_F(RepeatTest, TheProgramsRepeatReusesTheNumberOfAFileThatCouldNotBeWritten) {
    // The third cycle's file, and the last one's, where one more cycle must run before the series ends.
    for (const char* blocked : {"R000002.spe", "R000009.spe"}) {
        SCOPED_TRACE(blocked);
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), 10, 10000, 10); // cycles of 10 s
        StartProgram(100, 1);
        QDir(directory).removeRecursively();
        main_window::MessageWindowService messages(window.get());
        // The file cannot be written: a directory stands in its place until the message came.
        const QString obstacle = directory + QLatin1Char('/') + QLatin1String(blocked);
        ASSERT_TRUE(QDir().mkpath(obstacle));
        bool messageSeen = false;
        RunSeries(100000, [&] {
            if (!messageSeen && main_window::MessageWindowHelpContext() == kCycleNotSavedContext) {
                messageSeen = true;
                EXPECT_TRUE(S().main.bAcquiring) << "the series goes on";
                EXPECT_EQ(S().main.nActiveRepeatMode, 100);
                QDir(obstacle).removeRecursively();
            }
        });
        EXPECT_TRUE(messageSeen);
        EXPECT_EQ(Files(directory),
                  (QStringList{"R000000.spe", "R000001.spe", "R000002.spe", "R000003.spe", "R000004.spe",
                               "R000005.spe", "R000006.spe", "R000007.spe", "R000008.spe", "R000009.spe"}));
        EXPECT_EQ(Analyser().UserWord(8), qornfncs::RepeatDataToUserData(10, false, 100));
        EXPECT_EQ(S().main.lRepeatFilenameCount, 10);
        EXPECT_EQ(S().core.lSweepsDone, 10);
        EXPECT_FALSE(S().main.bAcquiring);
    }
}

TEST_F(RepeatTest, AutomationFourMovesTheHundredAndFirstFileIntoANewDirectory) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 101); // 1 s sweeps
    StartProgram(1, 4);
    RunSeries();
    const QStringList made =
        QDir(S().core.sFavoriteRepeatDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(made.size(), 2) << made.join(' ').toStdString();
    for (const QString& name : made)
        EXPECT_TRUE(name.startsWith(QStringLiteral("3120"))) << name.toStdString();
    const QString first = S().core.sFavoriteRepeatDirectory + QLatin1Char('/') + made[0];
    const QString second = S().core.sFavoriteRepeatDirectory + QLatin1Char('/') + made[1];
    EXPECT_EQ(Files(first).size(), 100);
    EXPECT_EQ(Files(first).last(), "R000099.spe");
    EXPECT_EQ(Files(second), QStringList{"R000100.spe"}) << "the numbering goes on";
}

TEST_F(RepeatTest, AutomationThreeMakesADirectoryAfterMidnightButNotAfterTheLastCycle) {
    const struct {
        uint16_t sweeps;
        int directories;
        int inSecond;
    } cases[] = {{3, 2, 1}, {2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sweeps);
        window.reset();
        // The series starts at 23:59:57 UTC (the tests' zone): its second sweep of 2 s ends after midnight.
        const int64_t dayMs = 86400000;
        const int64_t midnight = (clock.NowMs() / dayMs + 1) * dayMs;
        clock.Set(midnight - 600000);
        PrepareSeries(devlink::sim::DefaultProfile(), 10, 2000, c.sweeps);
        StartProgram(1, 3);
        QDir(S().core.sFavoriteRepeatDirectory).removeRecursively();
        clock.Set(midnight - 3000);
        RunSeries();
        const QStringList made =
            QDir(S().core.sFavoriteRepeatDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        ASSERT_EQ(made.size(), c.directories) << made.join(' ').toStdString();
        if (c.directories == 2) {
            EXPECT_TRUE(made[1].endsWith(QStringLiteral("0000"))) << "named by the new day's first minute";
            EXPECT_EQ(Files(S().core.sFavoriteRepeatDirectory + QLatin1Char('/') + made[1]).size(),
                      c.inSecond);
        }
    }
}

TEST_F(RepeatTest, AFullDiskStopsTheSeriesWhicheverWindowIsActive) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless, 1 s sweeps
    StartProgram(1, 1);
    main_window::MessageWindowService messages(window.get());
    RunSeries(20000, [&] {
        if (Files(directory).size() == 3 && S().main.sRepeatDirectory == directory) {
            // The message window comes up and takes the focus; then the series' drive has no room left (the
            // process file system never has).
            main_window::SpecialMsgBox(QStringLiteral("Battery capacity is only 10%!"), 10008);
            messages.Window()->activateWindow();
            S().main.sRepeatDirectory = QStringLiteral("/proc/veltra-repeat");
        }
    });
    EXPECT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_EQ(S().core.lSweepsDone, 3);
    ASSERT_EQ(Files(directory).size(), 3);
    for (const QString& name : Files(directory)) {
        auto blocks = Blocks(directory + QLatin1Char('/') + name);
        EXPECT_EQ(blocks[QStringLiteral("$DATA:")].value(0), "0 9") << name.toStdString();
        EXPECT_TRUE(blocks.count(QStringLiteral("$TEMPERATURE:"))) << "complete: " << name.toStdString();
    }
}

// A repeat directory that is a mount point lies on its own drive, not on its parent's.
TEST_F(RepeatTest, TheRoomOfAMountedRepeatDirectoryIsItsOwn) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless, 1 s sweeps
    StartProgram(1, 1);
    ASSERT_TRUE(QDir().mkpath(directory));
    struct Restore {
        ~Restore() { core::InstallDriveSpaceQuery(nullptr); }
    } restore;
    const auto fill = [&] {
        core::InstallDriveSpaceQuery([&](const QString& asked) {
            return QDir::cleanPath(asked) == directory ? core::DriveSpace{0, 4096}
                                                       : core::DriveSpace{1 << 20, 4096};
        });
    };
    RunSeries(20000, [&] {
        if (Files(directory).size() == 3)
            fill();
    });
    EXPECT_EQ(S().main.nActiveRepeatMode, 0) << "the series stopped";
    EXPECT_EQ(Files(directory).size(), 3);
    EXPECT_EQ(S().core.lSweepsDone, 3);

    // A series of five does not start on that drive.
    window.reset();
    core::InstallDriveSpaceQuery(nullptr);
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 5);
    StartProgram(1, 1);
    fill();
    injector->ClearLog();
    seams.ExpectMessage(QStringLiteral("Too many files for the available disk storage space!"));
    Key(Qt::Key_F4);
    EXPECT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_EQ(Count(Routine::StartAcquire), 0);
}

// The same on a real small file system mounted on the repeat directory, where this process may mount one.
TEST_F(RepeatTest, ASeriesOnASmallMountedFileSystemStopsAfterTheLastFileThatFitted) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless, 1 s sweeps
    StartProgram(1, 1);
    ASSERT_TRUE(QDir().mkpath(directory));
    testing_support::SmallFileSystem disk(directory, 300 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system can be mounted here";
    main_window::MessageWindowService messages(window.get());
    RunSeries(2000);
    EXPECT_EQ(S().main.nActiveRepeatMode, 0) << "the series stopped";
    EXPECT_NE(main_window::MessageWindowHelpContext(), kCycleNotSavedContext) << "no cycle went unsaved";
    const QStringList files = Files(directory);
    ASSERT_GT(files.size(), 0);
    EXPECT_EQ(S().core.lSweepsDone, files.size());
    for (const QString& name : files) {
        auto blocks = Blocks(directory + QLatin1Char('/') + name);
        EXPECT_TRUE(blocks.count(QStringLiteral("$TEMPERATURE:"))) << "complete: " << name.toStdString();
    }
}

// The program's files are a little larger than the estimate of 2048 bytes and 10 a channel: a disk left with
// just that estimate's room after two cycles stops its series there. The analyser's cycle file leaves out
// blocks of the program's and stays below the estimate: a third one fits, and the series stops before the
// fourth. No cycle is reported unsaved.
TEST_F(RepeatTest, ADiskLeftWithTheEstimatedRoomStopsTheSeriesBeforeACycleThatWouldNotFit) {
    const struct {
        int16_t mode;
        int fitting;
    } cases[] = {{1, 3}, {100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), 1024, 100, 0); // endless, 1024 channels of 10 ms
        StartProgram(c.mode, 1);
        if (!RunOnANearlyFullDisk(c.fitting))
            GTEST_SKIP() << "no file system can be mounted here";
    }
}

// A series that finds no room for its next file stops and says so, naming the last file it wrote, in a notice
// that outlasts the series' end. The finished cycle that did not fit stays in memory whole, with its own
// start and figures, unsaved and titled as a measurement of its own start, and Ctrl+S keeps it once there is
// room. Sweeps of 1024 channels of 10 ms: the analyser's third cycle starts 2 x 10.24 s, in whole seconds 20
// s, after the series.
TEST_F(RepeatTest, ASeriesStoppedForWantOfRoomSaysSoAndKeepsTheCycleThatDidNotFit) {
    const struct {
        const char* name;
        int kind;    // the repeat dialog's option: 0 the analyser's mode 1, 2 the program's repeat
        int fitting; // files written before the room is gone
    } cases[] = {{"the analyser's, after two files", 0, 2},
                 {"the analyser's, before the first file", 0, 0},
                 {"the program's, after two files", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), 1024, 100, 0); // endless
        StartProgram(0, 1);
        QDir(directory).removeRecursively();
        ChooseSeries(c.kind, 0, QStringLiteral("R"));
        main_window::MessageWindowService messages(window.get());
        struct Restore {
            ~Restore() { core::InstallDriveSpaceQuery(nullptr); }
        } restore;
        bool full = false;
        const auto noRoom = [&] {
            full = true;
            core::InstallDriveSpaceQuery([&](const QString& asked) {
                return QDir::cleanPath(asked) == directory ? core::DriveSpace{0, 4096}
                                                           : core::DriveSpace{1 << 20, 4096};
            });
        };
        if (c.fitting == 0)
            noRoom();
        RunSeriesByKey(5000, [&] {
            if (!full && Files(directory).size() == c.fitting)
                noRoom();
        });
        ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series stopped";
        ASSERT_EQ(Files(directory).size(), c.fitting);

        const QString stopped = QStringLiteral("The repeat series has been stopped: the disk is full.\r\r");
        const QString last = c.fitting == 0 ? QStringLiteral("No file of the series has been written.")
                                            : QStringLiteral("The last file written is ") + directory +
                                                  QStringLiteral("/R000001.spe.");
        ASSERT_EQ(main_window::MessageWindowHelpContext(), kSeriesStoppedForRoomContext);
        EXPECT_EQ(messages.Window()->Message(), stopped + last);
        for (int i = 0; i < 3; ++i) {
            clock.Advance(window->TimerComm->interval());
            Acq().Procedures().TimerComm_Timer();
        }
        EXPECT_EQ(main_window::MessageWindowHelpContext(), kSeriesStoppedForRoomContext) << "still shown";

        const core::SpectrumRecord& sp = S().main.tSpectrum;
        int32_t start = sp.lStartTime;
        if (c.kind == 0) {
            start = sp.tMcaState.lStartTime + (c.fitting == 2 ? 20 : 0);
            EXPECT_EQ(sp.lStartTime, start) << "the cycle's own start, not the series'";
        } else {
            const QDateTime second = QDateTime::fromString(
                Blocks(directory + QStringLiteral("/R000001.spe"))[QStringLiteral("$DATE_MEA:")].value(0),
                QStringLiteral("MM/dd/yyyy HH:mm:ss"));
            const QDateTime third =
                QDateTime::fromString(DateText(start), QStringLiteral("MM/dd/yyyy HH:mm:ss"));
            EXPECT_GE(second.secsTo(third), 10) << "the cycle after the second file";
        }
        EXPECT_TRUE(S().main.bUnsavedSpectrum);
        EXPECT_TRUE(Caption().startsWith(QStringLiteral("Veltra (I) [Measurement #") + TitleTime(start) +
                                         QStringLiteral("] - Evaluation screen")))
            << Caption().toStdString();
        EXPECT_EQ(window->Display()->LabelElapsed()->text(), "Elapsed RT[sec] = 10.240");

        // Room made, Ctrl+S keeps the whole cycle: every 10-ms channel of it has counted.
        core::InstallDriveSpaceQuery(nullptr);
        const QString kept = QDir::homePath() + QStringLiteral("/kept.spe");
        SaveByKey(kept);
        auto blocks = Blocks(kept);
        EXPECT_EQ(blocks[QStringLiteral("$DATE_MEA:")].value(0), DateText(start));
        EXPECT_EQ(blocks[QStringLiteral("$RT:")].value(0), "10.2400");
        const QStringList mcs = blocks[QStringLiteral("$DATA:")];
        ASSERT_EQ(mcs.value(0), "0 1023");
        EXPECT_GT(SumOfData(mcs.mid(1000)), 0u) << "the sweep's last channels too";
        EXPECT_FALSE(S().main.bUnsavedSpectrum);
        QFile::remove(kept);
    }
}

TEST_F(RepeatTest, ACycleFileThatFindsTheDiskFullStopsTheSeriesAndNamesTheSystemsReason) {
    const struct {
        int16_t mode;
        bool tooLarge; // else no space left
    } cases[] = {{1, true}, {1, false}, {100, true}, {100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.tooLarge ? " too large" : " no space"));
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless, 1 s sweeps
        StartProgram(c.mode, 1);
        ASSERT_TRUE(QDir(directory).removeRecursively() && QDir().mkpath(directory));
        main_window::MessageWindowService messages(window.get());
        struct Restore {
            ~Restore() { core::InstallDriveSpaceQuery(nullptr); }
        } restore;
        QString expected;
        int32_t written = 0;
        if (c.tooLarge) {
            // Files may not grow beyond 20000 bytes: the first cycle's is larger.
            testing_support::WithDiskFillingUp([&] { return RunSeries(2000); }, 20000);
            expected = directory + QStringLiteral("/R000000.spe could not be written.\rFile too large");
        } else {
            testing_support::SmallFileSystem disk(directory, 1 << 20);
            if (!disk.Mounted())
                continue;
            // After two files or more (the analyser's own repeat of short sweeps may write several within one
            // poll) the disk is full while its room still reads as plenty.
            QStringList before;
            RunSeries(2000, [&] {
                if (before.isEmpty() && Files(directory).size() >= 2) {
                    before = Files(directory);
                    core::InstallDriveSpaceQuery([](const QString&) {
                        return core::DriveSpace{1 << 20, 4096};
                    });
                    ASSERT_TRUE(disk.LeaveFree(0));
                }
            });
            ASSERT_FALSE(before.isEmpty());
            expected = directory + QStringLiteral("/R%1.spe could not be written.\rNo space left on device")
                                       .arg(before.size(), 6, 10, QLatin1Char('0'));
            EXPECT_EQ(Files(directory), before);
            written = static_cast<int32_t>(before.size());
        }
        EXPECT_EQ(S().main.nActiveRepeatMode, 0) << "the series stopped";
        EXPECT_FALSE(S().main.bAcquiring);
        EXPECT_EQ(S().core.lSweepsDone, written);
        EXPECT_EQ(S().main.lRepeatFilenameCount, written) << "the number is not used up";
        // One notice tells both: the file and the system's reason, and the series' stop.
        const QString last = written == 0
                                 ? QStringLiteral("No file of the series has been written.")
                                 : QStringLiteral("The last file written is ") + directory +
                                       QStringLiteral("/R%1.spe.").arg(written - 1, 6, 10, QLatin1Char('0'));
        ASSERT_EQ(main_window::MessageWindowHelpContext(), kCycleNotSavedContext);
        EXPECT_EQ(messages.Window()->Message(),
                  QStringLiteral("Cannot save the cycle.\r\rThe file ") + expected +
                      QStringLiteral("\r\rThe repeat series has been stopped: the disk is full.\r\r") + last);

        // The cycle that could not be written stays in memory, unsaved under its own start (sweeps of 1 s),
        // and can be saved elsewhere.
        const int32_t start =
            c.mode == 1 ? S().main.tSpectrum.tMcaState.lStartTime + written : S().main.tSpectrum.lStartTime;
        EXPECT_EQ(S().main.tSpectrum.lStartTime, start);
        EXPECT_TRUE(S().main.bUnsavedSpectrum);
        EXPECT_TRUE(
            Caption().startsWith(QStringLiteral("Veltra (I) [Measurement #") + TitleTime(start) + "]"))
            << Caption().toStdString();
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.spe");
        SaveByKey(elsewhere);
        auto blocks = Blocks(elsewhere);
        EXPECT_EQ(blocks[QStringLiteral("$DATE_MEA:")].value(0), DateText(start));
        EXPECT_EQ(blocks[QStringLiteral("$RT:")].value(0), "1.0000");
        EXPECT_FALSE(S().main.bUnsavedSpectrum);
        QFile::remove(elsewhere);
    }
}

// The notice of a cycle that could not be written is the only sign of it: the series' end by itself leaves it
// until its Ok.
TEST_F(RepeatTest, TheNoticeOfAnUnsavedCycleOutlastsTheSeriesEndUntilItsOk) {
    for (const int16_t mode : {int16_t{1}, int16_t{100}}) {
        SCOPED_TRACE(mode);
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 3); // three 1-s sweeps
        StartProgram(mode, 1);
        QDir(directory).removeRecursively();
        main_window::MessageWindowService messages(window.get());
        // The last file cannot be written while a directory stands in its place. The program's repeat
        // measures that cycle again, and then finds the place free.
        const QString obstacle = directory + QStringLiteral("/R000002.spe");
        ASSERT_TRUE(QDir().mkpath(obstacle));
        RunSeries(2000, [&] {
            if (mode == 100 && main_window::MessageWindowHelpContext() == kCycleNotSavedContext)
                QDir(obstacle).removeRecursively();
        });
        ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series ended";
        EXPECT_EQ(S().core.lSweepsDone, mode == 100 ? 3 : 2);
        ASSERT_EQ(main_window::MessageWindowHelpContext(), kCycleNotSavedContext);
        EXPECT_TRUE(messages.Window()->isVisible());
        for (int i = 0; i < 3; ++i) {
            clock.Advance(window->TimerComm->interval());
            Acq().Procedures().TimerComm_Timer();
        }
        ASSERT_EQ(main_window::MessageWindowHelpContext(), kCycleNotSavedContext);
        QTest::mouseClick(messages.Window()->CommandOk, Qt::LeftButton);
        EXPECT_EQ(main_window::MessageWindowHelpContext(), 0);
    }
}

TEST_F(RepeatTest, ADirectoryThatCannotBeMadeStopsTheStartButNotARunningSeries) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless: the free-space check passes
    StartProgram(1, 2);
    S().core.sFavoriteRepeatDirectory = QStringLiteral("/proc/veltra-repeat");
    seams.ExpectMessage(QStringLiteral("The repeat directory cannot be created."));
    Key(Qt::Key_F4);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_EQ(Count(Routine::StartAcquire), 0);

    // Under way, a directory that cannot be made leaves the series where it is.
    window.reset();
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 4);
    StartProgram(1, 4);
    Key(Qt::Key_F4);
    const QString started = S().main.sRepeatDirectory;
    S().main.lAutoSaveFilesLeft = 1;
    S().core.sFavoriteRepeatDirectory = QStringLiteral("/proc/veltra-repeat");
    while (S().main.nActiveRepeatMode != 0) {
        clock.Advance(window->TimerComm->interval());
        Acq().Procedures().TimerComm_Timer();
    }
    EXPECT_EQ(S().main.sRepeatDirectory, started);
    EXPECT_EQ(Files(started).size(), 4);
}

TEST_F(RepeatTest, APowerFailEndsTheSeriesAndKeepsEveryFileWritten) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless, 1 s sweeps
    StartProgram(4, 1);
    RunSeries(20000, [&] {
        if (Files(directory).size() == 3 && !powerFailed) {
            powerFailed = true;
            Analyser().SetPowerFail(true);
        }
    });
    EXPECT_TRUE(powerFailed);
    EXPECT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_FALSE(S().main.bAcquiring);
    EXPECT_TRUE(window->Display()->Diagram()->isEnabled()) << "the keys and the mouse are free again";
    const QStringList files = Files(directory);
    ASSERT_GE(files.size(), 3);
    for (const QString& name : files) {
        auto blocks = Blocks(directory + QLatin1Char('/') + name);
        EXPECT_TRUE(blocks.count(QStringLiteral("$TEMPERATURE:"))) << "complete: " << name.toStdString();
    }
}

// A poll two sweeps late (a busy machine): the analyser has finished a sweep over the one not read, and keeps
// only the last. The message window names the sweep lost; the files are numbered on without a gap, each with
// its own sweep's start; the series still ends with the analyser's last sweep, read whole and kept under its
// file's name, and the notice left at the end gives the last sweep read and the files written. Late in
// mid-series the sweeps are 256 channels of 10 ms (2.56 s: they start 0, 2, 5, 7 and 10 s after the series,
// in whole seconds); late over the last sweep, 512 channels (5.12 s: 0, 5 and 10 s), so that the poll has
// returned to its slow pace and finds the series stopped.
TEST_F(RepeatTest, SweepsEndedWhileThePollWasLateAreNamedAndTheSeriesEndsWithTheAnalysersLastSweep) {
    const QString lost =
        QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser "
                       "finished sweep 2 before the program could read it; it keeps only its "
                       "last sweep.");
    const struct {
        const char* name;
        int16_t channels;
        uint16_t sweeps;
        std::vector<int> starts; // of each file's sweep, in seconds after the series' start
    } cases[] = {
        {"late in mid-series", 256, 5, {0, 5, 7, 10}},
        {"late over the last sweep", 512, 3, {0, 10}},
    };
    for (const auto& c : cases)
        for (const bool zef : {false, true})
            for (const int16_t mode : {int16_t{1}, int16_t{4}}) {
                SCOPED_TRACE(std::string(c.name) + (zef ? ", ZEF" : ", KIB") + " mode " +
                             std::to_string(mode));
                window.reset();
                PrepareSeries(zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), c.channels,
                              100, c.sweeps);
                StartProgram(mode, 1);
                QDir(directory).removeRecursively();
                main_window::MessageWindowService messages(window.get());
                bool late = false;
                QStringList notices;
                RunSeries(20000, [&] {
                    if (!late && Files(directory).size() == 1) {
                        late = true;
                        clock.Advance(2 * c.channels * 10);
                    }
                    if (main_window::MessageWindowHelpContext() == kSweepsNotReadContext &&
                        !notices.contains(messages.Window()->Message()))
                        notices << messages.Window()->Message();
                });
                ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series ended";
                // Where the series ends in the poll that finds the sweep lost, the notice comes with the
                // end's figures.
                ASSERT_FALSE(notices.isEmpty());
                for (const QString& notice : notices)
                    EXPECT_TRUE(notice.startsWith(lost)) << notice.toStdString();

                QStringList names;
                for (std::size_t i = 0; i < c.starts.size(); ++i)
                    names << QStringLiteral("R%1.spe").arg(i, 6, 10, QLatin1Char('0'));
                ASSERT_EQ(Files(directory), names);
                const int32_t series = S().main.tSpectrum.tMcaState.lStartTime;
                for (std::size_t i = 0; i < c.starts.size(); ++i) {
                    const QString& name = names[qsizetype(i)];
                    EXPECT_EQ(
                        Blocks(directory + QLatin1Char('/') + name)[QStringLiteral("$DATE_MEA:")].value(0),
                        DateText(series + c.starts[i]))
                        << name.toStdString();
                }
                EXPECT_EQ(S().core.lSweepsDone, c.sweeps) << "the analyser's sweeps";
                EXPECT_EQ(S().main.lRepeatFilenameCount, qsizetype(c.starts.size()));
                EXPECT_TRUE(Caption().contains(QLatin1Char('/') + names.back() +
                                               QStringLiteral("] - Evaluation screen")))
                    << Caption().toStdString();
                EXPECT_EQ(S().main.tSpectrum.lStartTime, series + c.starts.back())
                    << "the last sweep stays in memory";
                EXPECT_EQ(main_window::MessageWindowHelpContext(), kSweepsNotReadContext);
                EXPECT_EQ(messages.Window()->Message(),
                          lost +
                              QStringLiteral("\r\rThe series has ended after sweep %1: 1 sweep has not been "
                                             "read, and %2 files have been written.")
                                  .arg(c.sweeps)
                                  .arg(c.starts.size()));
            }
}

// Two stalls of the program lose two runs of sweeps (sweeps of 256 channels of 10 ms, 2.56 s, fourteen of
// them; the poll late by eight sweeps after the first file and by three after the second): the first stall
// loses sweeps 2 to 8, the second 10 to 11. Each notice names its own run; the end names both, where it once
// named the last notice's run beside the nine sweeps lost. The files hold sweeps 1, 9, 12, 13 and 14, which
// start 0, 20, 28, 30 and 33 s after the series.
TEST_F(RepeatTest, TheEndOfASeriesNamesEveryRunOfSweepsNotRead) {
    const QString head =
        QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser finished ");
    const QString tail = QStringLiteral(" before the program could read them; it keeps only its last sweep.");
    for (const bool zef : {false, true})
        for (const int16_t mode : {int16_t{1}, int16_t{4}}) {
            SCOPED_TRACE(std::string(zef ? "ZEF" : "KIB") + " mode " + std::to_string(mode));
            window.reset();
            PrepareSeries(zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 256, 100, 14);
            StartProgram(mode, 1);
            QDir(directory).removeRecursively();
            main_window::MessageWindowService messages(window.get());
            std::size_t stalls = 0;
            QStringList notices;
            RunSeries(40000, [&] {
                const std::size_t files = std::size_t(Files(directory).size());
                if (files == stalls + 1 && stalls < 2) {
                    clock.Advance((stalls == 0 ? 8 : 3) * 2560);
                    ++stalls;
                }
                if (main_window::MessageWindowHelpContext() == kSweepsNotReadContext &&
                    !notices.contains(messages.Window()->Message()))
                    notices << messages.Window()->Message();
            });
            ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series ended";
            EXPECT_EQ(stalls, 2u);
            const QString end =
                head + QStringLiteral("sweeps 2 to 8 and 10 to 11") + tail +
                QStringLiteral("\r\rThe series has ended after sweep 14: 9 sweeps have not been "
                               "read, and 5 files have been written.");
            EXPECT_EQ(notices, (QStringList{head + QStringLiteral("sweeps 2 to 8") + tail,
                                            head + QStringLiteral("sweeps 10 to 11") + tail, end}));
            EXPECT_EQ(messages.Window()->Message(), end);

            const QStringList names = {"R000000.spe", "R000001.spe", "R000002.spe", "R000003.spe",
                                       "R000004.spe"};
            ASSERT_EQ(Files(directory), names);
            // Sweep k starts (k - 1) x 2.56 s after the series, in whole seconds.
            const int32_t series = S().main.tSpectrum.tMcaState.lStartTime;
            const int32_t starts[] = {0, 20, 28, 30, 33};
            for (std::size_t i = 0; i < 5; ++i) {
                const QString& name = names[qsizetype(i)];
                EXPECT_EQ(Blocks(directory + QLatin1Char('/') + name)[QStringLiteral("$DATE_MEA:")].value(0),
                          DateText(series + starts[i]))
                    << name.toStdString();
            }
        }
}

// A KIB whose link reads a cycle more slowly than the analyser sweeps: 4096 ADC channels and 128 MCS
// channels of 10 ms (1.28 s sweeps, ten of them), on a link twenty times slower than USB's. With "Interface
// ID" 0 the repeat dialog takes the link as fast and offers the repeat by firmware. A read takes 132 blocks
// of 32 channels (128 of the amplitude row, 4 of the MCS row) of 144 bytes and three queries of 142 bytes:
// each call costs its bytes at 3 MBd and 0.5 ms, twenty times, and 1 ms in the analyser, 20.6 and 20.467 ms,
// 2.78 s in all. The first cycle is read from 1.3 s on, three times, each overtaken by a sweep's end, until
// 9.7 s: the analyser then runs sweep 8 and keeps 7, and sweeps 1 to 6 are lost. Three more reads, until
// 18.1 s, see sweeps 8 and 9 end and the series stop with sweep 10 at 12.8 s: the last read takes it whole,
// and sweeps 7 to 9 are lost, 1 to 9 in all. The first notice says why and what to change, and so do the
// later ones and the end.
TEST_F(RepeatTest, SweepsShorterThanACyclesReadAreToldWithBothTimesAndWhatToChange) {
    const QString head =
        QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser finished sweeps ");
    const QString tail = QStringLiteral(" before the program could read them; it keeps only its last sweep.");
    const QString why = QStringLiteral("\r\rReading a cycle takes 2.78 s, longer than a sweep of 1.28 s. "
                                       "Choose a longer dwell time or fewer ADC channels; with the setting "
                                       "\"Interface ID\" (Communication) not 0, the repeat by firmware is "
                                       "offered only where the link's speed allows it.");
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "mode 1" : "mode 4");
        window.reset();
        PrepareSeries(devlink::sim::KibProfile(), 128, 100, 10);
        StartProgram(0, 1);
        ASSERT_EQ(S().core.nInterfaceId, 0);
        ASSERT_EQ(S().main.tSpectrum.tMcaState.nAdcChannels, 4096);
        QDir(directory).removeRecursively();
        ChooseSeries(kind, 10, QStringLiteral("R"));
        ASSERT_EQ(S().main.nRepeatMode, kind == 0 ? 1 : 4) << "the repeat by firmware was offered";
        backend->SetLinkQuality({20.0, 0, 0, 1});
        NotedMessageWindow messages(window.get());
        // F4's own polls catch sweeps shorter than the poll period: here they run the series.
        ShowWindow();
        testing_support::UserInput input;
        input.Key(Qt::Key_F4);
        RunTicks(40000);
        backend->SetLinkQuality({});
        ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series ended";
        const QString end = head + QStringLiteral("1 to 9") + tail + why +
                            QStringLiteral("\r\rThe series has ended after sweep 10: 9 sweeps have not been "
                                           "read, and 1 file has been written.");
        EXPECT_EQ(messages.Shown(kSweepsNotReadContext),
                  (QStringList{head + QStringLiteral("1 to 6") + tail + why,
                               head + QStringLiteral("7 to 9") + tail + why, end}));
        EXPECT_EQ(messages.Message(), end);
        EXPECT_EQ(Files(directory), QStringList{"R000000.spe"});
    }
}

// The values of a data block, its range line left out.
std::vector<uint32_t> DataValues(const QStringList& lines) {
    std::vector<uint32_t> values;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            values.push_back(lines[i].trimmed().toUInt());
    return values;
}

// A sweep that the analyser ends while the program reads the cycle before it. Series of five sweeps of 200
// channels of 10 ms (2 s, polled without pause; they start 0, 2, 4, 6 and 8 s after the series); while the
// second cycle is read the clock runs on to the end of the third sweep, at the point of the read each row
// names, as a program stalled there would let it. The second sweep is gone; the file the read writes holds
// the third whole, the figures and the rows the analyser noted at its end (in mode 1 the amplitude rows
// too, whose sum is the file's $COUNTS; in mode 4 they are the series'), and the notice names the second
// sweep as the one not read.
TEST_F(RepeatTest, ASweepThatEndsWhileACycleIsReadLeavesEachFileWithTheFiguresAndRowsOfOneSweep) {
    using Picker = std::function<bool(const devlink::Call&)>;
    const struct {
        const char* name;
        std::function<Picker()> at; // picks the call before which the sweep ends
    } points[] = {
        {"between the sweep's query and the figures' query",
         [] {
             return [seen = std::vector<Routine>{}](const devlink::Call& call) mutable {
                 const std::size_t n = seen.size();
                 const bool hit = call.routine == Routine::QuerySystemData && n >= 2 &&
                                  seen[n - 1] == Routine::QueryState &&
                                  seen[n - 2] == Routine::QuerySystemData;
                 seen.push_back(call.routine);
                 return hit;
             };
         }},
        {"between the figures' query and the rows' first block",
         [] { return [](const devlink::Call& call) { return call.routine == Routine::QuerySpectraEx; }; }},
        {"between two blocks of the MCS row",
         [] {
             return [](const devlink::Call& call) {
                 return call.routine == Routine::QuerySpectraEx && call.Arg(0) == 32 &&
                        call.Arg(2) == devlink::selector::CycleMcs;
             };
         }},
    };
    const QString lost =
        QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser finished "
                       "sweep 2 before the program could read it; it keeps only its last sweep.");
    const std::vector<int> sweepsInFiles = {1, 3, 4, 5};
    for (const auto& point : points)
        for (const bool zef : {false, true})
            for (const int16_t mode : {int16_t{1}, int16_t{4}})
                [&] {
                    SCOPED_TRACE(std::string(point.name) + (zef ? ", ZEF" : ", KIB") + " mode " +
                                 std::to_string(mode));
                    window.reset();
                    PrepareSeries(zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 200, 100,
                                  5);
                    StartProgram(mode, 1);
                    QDir(directory).removeRecursively();
                    main_window::MessageWindowService messages(window.get());
                    bool armed = false, ended = false;
                    QStringList notices;
                    // Armed once the first cycle is saved (the start itself may read it), for the second.
                    const auto armAfterTheFirstFile = [&] {
                        if (armed || Files(directory).size() != 1)
                            return;
                        armed = true;
                        injector->BeforeCall(point.at(), [&] {
                            ended = true;
                            clock.Advance(Analyser().MsToSweepEnd());
                        });
                    };
                    Key(Qt::Key_F4);
                    armAfterTheFirstFile();
                    RunTicks(20000, [&] {
                        armAfterTheFirstFile();
                        if (main_window::MessageWindowHelpContext() == kSweepsNotReadContext &&
                            !notices.contains(messages.Window()->Message()))
                            notices << messages.Window()->Message();
                    });
                    ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series ended";
                    EXPECT_TRUE(ended) << "the third sweep ended at the point named";

                    const QStringList names = {"R000000.spe", "R000001.spe", "R000002.spe", "R000003.spe"};
                    const QStringList files = Files(directory);
                    EXPECT_EQ(files, names);
                    const auto& records = Analyser().FinishedSweeps();
                    ASSERT_EQ(records.size(), 5u);
                    for (std::size_t i = 0; i < std::min<std::size_t>(sweepsInFiles.size(), files.size());
                         ++i) {
                        const QString& name = files[qsizetype(i)];
                        SCOPED_TRACE(name.toStdString());
                        const devlink::sim::SimAnalyser::SweepRecord& sweep =
                            records[std::size_t(sweepsInFiles[i] - 1)];
                        ASSERT_EQ(sweep.sweep, sweepsInFiles[i]);
                        const auto& f = sweep.figures;
                        auto blocks = Blocks(directory + QLatin1Char('/') + name);
                        EXPECT_EQ(blocks[QStringLiteral("$DATE_MEA:")].value(0), DateText(f.startStamp));
                        EXPECT_EQ(
                            blocks[QStringLiteral("$MEAS_TIM:")].value(0),
                            QStringLiteral("%1 %2").arg(f.realSeconds - f.deadMs / 1000).arg(f.realSeconds));
                        EXPECT_EQ(blocks[QStringLiteral("$DT:")].value(0), QString::number(f.deadMs));
                        EXPECT_EQ(blocks[QStringLiteral("$BT:")].value(0), QString::number(f.liveMs));
                        EXPECT_EQ(blocks[QStringLiteral("$COUNTS:")].value(0), QString::number(f.counts));
                        EXPECT_EQ(blocks[QStringLiteral("$PD_COUNTS:")].value(0),
                                  QString::number(f.inputPulses));
                        EXPECT_EQ(DataValues(blocks[QStringLiteral("$DATA:")]), sweep.mcs[0])
                            << "the MCS row";
                        const std::vector<uint32_t> amplitude =
                            DataValues(blocks[QStringLiteral("$MCS_AMP_DATA:")]);
                        if (mode == 1) {
                            EXPECT_EQ(amplitude, sweep.amplitude[0]) << "the amplitude rows";
                            EXPECT_EQ(SumOfData(blocks[QStringLiteral("$MCS_AMP_DATA:")]),
                                      uint64_t(f.counts));
                        }
                    }
                    ASSERT_FALSE(notices.isEmpty());
                    for (const QString& notice : notices)
                        EXPECT_TRUE(notice.startsWith(lost)) << notice.toStdString();
                    EXPECT_EQ(
                        messages.Window()->Message(),
                        lost + QStringLiteral("\r\rThe series has ended after sweep 5: 1 sweep has not been "
                                              "read, and 4 files have been written."));
                    EXPECT_EQ(S().core.lSweepsDone, 5);
                }();
}

// The analyser ends a sweep during each of the three reads of the second cycle (before the MCS row's second
// block; sweeps of 200 channels of 10 ms, six of them): the cycle is not saved, the notice names it with the
// sweeps gone meanwhile, and the spectrum in memory stays the first cycle, whole. The read's last block has
// handed back the fifth sweep's cycle, so the next file is the sixth sweep's, and the end names the fifth
// with the sweeps lost before it.
TEST_F(RepeatTest, ACycleNotReadWholeInThreeReadsIsNotSavedAndCountsAmongTheSweepsNotRead) {
    PrepareSeries(devlink::sim::DefaultProfile(), 200, 100, 6);
    StartProgram(1, 1);
    QDir(directory).removeRecursively();
    main_window::MessageWindowService messages(window.get());
    const QString notRead =
        QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser ");
    const QString twoToFour =
        notRead + QStringLiteral("finished sweeps 2 to 4 before the program could read them; "
                                 "it keeps only its last sweep.");
    bool armed = false;
    int ended = 0;
    std::optional<int32_t> startInMemory;
    std::vector<uint32_t> mcsInMemory;
    const auto arm = [&] {
        if (armed || Files(directory).size() != 1)
            return;
        armed = true;
        for (int read = 0; read < 3; ++read)
            injector->BeforeCall(
                [](const devlink::Call& call) {
                    return call.routine == Routine::QuerySpectraEx && call.Arg(0) == 32 &&
                           call.Arg(2) == devlink::selector::CycleMcs;
                },
                [&] {
                    ++ended;
                    clock.Advance(Analyser().MsToSweepEnd());
                });
    };
    Key(Qt::Key_F4);
    arm();
    RunTicks(20000, [&] {
        arm();
        if (!startInMemory && messages.Window() && messages.Window()->Message() == twoToFour) {
            const core::SpectrumRecord& sp = S().main.tSpectrum;
            startInMemory = sp.lStartTime;
            const auto row = sp.lData[core::row::Mcs];
            mcsInMemory.assign(row.begin(), row.begin() + 200);
        }
    });
    ASSERT_EQ(S().main.nActiveRepeatMode, 0);
    EXPECT_EQ(ended, 3);
    ASSERT_EQ(Files(directory), (QStringList{"R000000.spe", "R000001.spe"}));
    const auto& records = Analyser().FinishedSweeps();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(Blocks(directory + QStringLiteral("/R000000.spe"))[QStringLiteral("$DATE_MEA:")].value(0),
              DateText(records[0].figures.startStamp));
    EXPECT_EQ(Blocks(directory + QStringLiteral("/R000001.spe"))[QStringLiteral("$DATE_MEA:")].value(0),
              DateText(records[5].figures.startStamp));
    ASSERT_TRUE(startInMemory.has_value()) << "the notice named the sweeps 2 to 4";
    EXPECT_EQ(*startInMemory, records[0].figures.startStamp) << "the first cycle stays in memory";
    EXPECT_EQ(mcsInMemory, records[0].mcs[0]);
    // The sweep found lost last joins those lost before it.
    EXPECT_EQ(messages.Window()->Message(),
              notRead + QStringLiteral(
                            "finished sweeps 2 to 5 before the program could read them; it keeps only its "
                            "last sweep.\r\rThe series has ended after sweep 6: 4 sweeps have not been "
                            "read, and 2 files have been written."));
}

// A read 1.5 s late (the program stalled before it asked for the cycle's end) leaves the next sweeps' reads
// on time: each of the later files is saved within a read's time of its sweep's end, where a stopwatch
// started only when the late read saw the end would have kept every later read 1.5 s late. Sweeps of 200
// channels of 10 ms; the read of a cycle takes about 150 ms on the link.
TEST_F(RepeatTest, AfterALateReadTheNextCyclesAreReadAsTheirSweepsEnd) {
    for (const bool zef : {false, true}) {
        SCOPED_TRACE(zef ? "ZEF" : "KIB");
        window.reset();
        PrepareSeries(zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 200, 100, 6);
        StartProgram(1, 1);
        QDir(directory).removeRecursively();
        std::vector<int64_t> savedMs;
        const auto note = [&] {
            while (savedMs.size() < std::size_t(Files(directory).size()))
                savedMs.push_back(clock.NowMs());
        };
        Key(Qt::Key_F4);
        note();
        ASSERT_EQ(savedMs.size(), 1u) << "the start read the first cycle";
        injector->BeforeCall(
            [](const devlink::Call& call) { return call.routine == Routine::QuerySystemData; },
            [&] { clock.Advance(1500); });
        RunTicks(20000, note);
        ASSERT_EQ(S().main.nActiveRepeatMode, 0);
        const auto& records = Analyser().FinishedSweeps();
        ASSERT_EQ(records.size(), 6u);
        ASSERT_EQ(savedMs.size(), 6u) << "no sweep was lost";
        EXPECT_GE(savedMs[1] - records[1].endMs, 1400) << "the late read";
        for (std::size_t i = 2; i < savedMs.size(); ++i)
            EXPECT_LT(savedMs[i] - records[i].endMs, 500) << "the file of sweep " << i + 1;
    }
}

TEST_F(RepeatTest, TheWaitForASweepsEndGivesUpAMinuteAfterTheSweepShouldHaveEnded) {
    PrepareSeries(devlink::sim::DefaultProfile(), 10, 1000, 0); // endless, 1 s sweeps
    StartProgram(1, 1);
    EndlessSweep endless(*injector);
    installed.reset();
    installed.emplace(endless);
    const int64_t startMs = clock.NowMs();
    RunSeries(100);
    EXPECT_FALSE(S().core.bMcaOnline) << "taken as a failed call";
    EXPECT_GE(clock.NowMs() - startMs, 61000);
    EXPECT_LT(clock.NowMs() - startMs, 70000);
    installed.reset();
    installed.emplace(*injector);
}

} // namespace

// The neutron detector in the analyser's repeat: each cycle's file carries the sweep that the detector
// finished with it; a detector that stops counting delays no cycle beyond its bound and leaves the analyser's
// data whole.
class RepeatWithDetectorTest : public RepeatTest {
protected:
    tarso::SimTarso detector{QStringLiteral("COM2"), 6.0};
    tarso::ScopedDetector detectorInstalled{detector};

    void ConnectDetector(int channels = 5, int dwellSeconds = 1) {
        QString port = QStringLiteral("COM2");
        ASSERT_NE(tarso::InitTarso(port), 0);
        tarso::SetTarsoChannels(channels);
        tarso::SetTarsoDwellTime(dwellSeconds);
        S().core.bAdditionalDeviceConnected = true;
        S().core.lDwellTimeFactor = 10000;
    }
    // The trace of a file: nullopt without one.
    std::optional<std::vector<uint64_t>> Trace(const QString& name) {
        auto blocks = Blocks(directory + QLatin1Char('/') + name);
        const auto it = blocks.find(QStringLiteral("$MCS_ADD_DATA:"));
        if (it == blocks.end())
            return std::nullopt;
        EXPECT_EQ(it->second.value(0), "neutrons");
        std::vector<uint64_t> values;
        for (qsizetype i = 2; i < it->second.size(); ++i)
            if (!it->second[i].trimmed().isEmpty())
                values.push_back(it->second[i].trimmed().toULongLong());
        return values;
    }
};

TEST_F(RepeatWithDetectorTest, EachCycleFileHoldsItsOwnSweepOfTheTrace) {
    PrepareSeries(devlink::sim::DefaultProfile(), 5, 10000, 3); // 5 s sweeps of 1-s channels
    StartProgram(1, 1);
    ConnectDetector();
    RunSeries();
    ASSERT_EQ(Files(directory), (QStringList{"R000000.spe", "R000001.spe", "R000002.spe"}));
    EXPECT_EQ(detector.Calls({"StartTarso"}).size(), 1u);
    EXPECT_EQ(detector.Calls({"StartTarso"})[0].substr(detector.Calls({"StartTarso"})[0].size() - 4), ", 3)");
    std::vector<std::vector<uint64_t>> traces;
    for (const QString& name : Files(directory)) {
        SCOPED_TRACE(name.toStdString());
        const auto trace = Trace(name);
        ASSERT_TRUE(trace.has_value());
        ASSERT_EQ(trace->size(), 5u);
        // 6 neutrons a second for 5 s, within five standard deviations.
        EXPECT_NEAR(double(std::accumulate(trace->begin(), trace->end(), 0ull)), 30.0, 5 * std::sqrt(30.0));
        traces.push_back(*trace);
    }
    EXPECT_NE(traces[0], traces[1]) << "each cycle its own sweep, not the first one again";
    EXPECT_NE(traces[1], traces[2]);
}

// The wait for the detector's sweep ends a minute after the analyser's cycle end at the latest.
TEST_F(RepeatWithDetectorTest, ALateDetectorKeepsItsTraceAndOneThatNeverFinishesLosesItAfterAMinute) {
    const struct {
        const char* name;
        bool stops;
    } cases[] = {{"5 s late", false}, {"never finishes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        // Sweeps of 100 s: a minute's wait lets no cycle of the analyser go by unread.
        PrepareSeries(devlink::sim::DefaultProfile(), 10, 100000, 3);
        StartProgram(1, 1);
        QDir(directory).removeRecursively();
        ConnectDetector(10, 10);
        detector.SetLagMs(5000);
        detector.SetFault(c.stops ? tarso::SimTarso::Fault::StopsCounting : tarso::SimTarso::Fault::None);
        main_window::MessageWindowService messages(window.get());
        const int64_t startMs = clock.NowMs();
        int64_t missedAtMs = -1;
        RunSeries(20000, [&] {
            if (missedAtMs < 0 && main_window::MessageWindowHelpContext() == kNeutronSweepMissingContext)
                missedAtMs = clock.NowMs() - startMs;
        });
        ASSERT_EQ(S().main.nActiveRepeatMode, 0) << "the series went on to its end";
        ASSERT_EQ(Files(directory), (QStringList{"R000000.spe", "R000001.spe", "R000002.spe"}));
        if (c.stops) {
            // The first cycle ends at 100 s; its trace is given up 60 s later.
            EXPECT_GE(missedAtMs, 160000);
            EXPECT_LT(missedAtMs, 165000);
        } else {
            EXPECT_EQ(missedAtMs, -1) << "no message";
        }
        for (const QString& name : Files(directory)) {
            SCOPED_TRACE(name.toStdString());
            const auto trace = Trace(name);
            EXPECT_EQ(trace.has_value(), !c.stops);
            if (trace) {
                // 6 neutrons a second for 100 s, within five standard deviations.
                EXPECT_NEAR(double(std::accumulate(trace->begin(), trace->end(), 0ull)), 600.0,
                            5 * std::sqrt(600.0));
            }
            auto blocks = Blocks(directory + QLatin1Char('/') + name);
            EXPECT_GT(SumOfData(blocks[QStringLiteral("$MCS_AMP_DATA:")]), 0u)
                << "the analyser's cycle is whole";
        }
    }
}

// The neutron trace, about 10 bytes a channel, is part of the room a cycle needs.
TEST_F(RepeatWithDetectorTest,
       ADiskLeftWithTheEstimatedRoomStopsASeriesWithTheTraceBeforeACycleThatWouldNotFit) {
    for (const int16_t mode : {int16_t{1}, int16_t{100}}) {
        SCOPED_TRACE(mode);
        window.reset();
        PrepareSeries(devlink::sim::DefaultProfile(), 1024, 10000, 0); // endless, 1024 channels of 1 s
        StartProgram(mode, 1);
        ConnectDetector(1024, 1);
        const bool mounted = RunOnANearlyFullDisk(2, [&] {
            const auto trace = Trace(QStringLiteral("R000001.spe"));
            ASSERT_TRUE(trace.has_value());
            EXPECT_EQ(trace->size(), 1024u);
        });
        if (!mounted)
            GTEST_SKIP() << "no file system can be mounted here";
    }
}
