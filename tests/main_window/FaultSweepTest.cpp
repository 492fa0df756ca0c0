// Whole sessions of the program against a simulated analyser, each run once to count its device calls and
// then once for every call index k with that call failing. Whatever fails, the program must end without a
// crash, offline with the link closed exactly once (unless the failed call is one whose failure it may
// pass over), with no modal window left open, the spectrum in memory the last complete one, no partial or
// temporary file left, and every file on disk reading back.
#include "core/SettingsStore.h"
#include "core/SetupTakeOver.h"
#include "core/StartUpDefaults.h"
#include "main_window/MessageWindow.h"
#include "spectrum_file/QuickReader.h"
#include "tests/main_window/MeasurementFixture.h"
#include "tests/spectrum_file/SetupFileSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <utility>

namespace {

using namespace measurement_test;

// Calls whose failure the program passes over by design: link queries answered "no" and the charger.
bool MayBePassedOver(Routine routine) {
    switch (routine) {
    case Routine::GetCommParam:
    case Routine::IsCurrentUsbPort:
    case Routine::GetUsbCharger:
    case Routine::GetUsbChargerState:
    case Routine::GetCurrentLatencyTimer:
    case Routine::SetCurrentLatencyTimer:
        return true;
    default:
        return false;
    }
}

// Where a failure closes the link twice by design: the read of the option word (user-data word 64) closes the
// link without the window; the dialog or the setup sender that called it then goes offline and closes it
// again.
bool SecondCloseByDesign(const devlink::FaultInjector::Entry& failed) {
    return failed.routine == Routine::QueryUserData && !failed.args.empty() && failed.args[0] == 64;
}

class FaultSweep : public MeasurementTest {
public:
    // What the sessions below drive.
    using MeasurementTest::Acq;
    using MeasurementTest::clock;
    using MeasurementTest::Key;
    using MeasurementTest::Open;
    using MeasurementTest::PrepareAnalyser;
    using MeasurementTest::S;
    using MeasurementTest::seams;
    using MeasurementTest::window;

    // One tick of the poll timer at its interval. In the run without failure, each spectrum that the memory
    // holds after a tick is kept: these are the complete ones a failed run may be left with.
    void Tick() {
        clock.Advance(window->TimerComm->interval());
        Acq().Procedures().TimerComm_Timer();
        Snapshot();
    }
    void Snapshot() {
        if (!recording)
            return;
        const core::ChannelData& now = S().main.tSpectrum.lData;
        if (complete.empty() || !(*complete.back() == now))
            complete.push_back(std::make_unique<core::ChannelData>(now));
    }

    struct Session {
        const char* name;
        // Runs before the failure may strike (the analyser set up, the program perhaps started).
        std::function<void(FaultSweep&)> prepare;
        // The session itself; its calls are the ones counted.
        std::function<void(FaultSweep&)> run;
    };

    void SetUp() override {
        MeasurementTest::SetUp();
        seams.AllowAnyMessage();
        core::InstallModalHandler([](QDialog& dialog) { return OkAnyDialog(dialog); });
        // The file dialog answers with the file the session named last; a run that ended before asking
        // leaves nothing behind for the next run.
        core::InstallFileDialogHandler(
            [this](core::FileDialogKind,
                   const core::FileDialogRequest&) -> std::optional<core::FileDialogResult> {
                if (nextFile.isEmpty())
                    return std::nullopt;
                core::FileDialogResult result;
                result.files = QStringList{std::exchange(nextFile, QString())};
                return result;
            });
    }
    void TearDown() override {
        core::InstallModalHandler(nullptr);
        MeasurementTest::TearDown();
    }

    // A dialog the session opens is confirmed as a person would: its OK (or Continue) clicked.
    static int OkAnyDialog(QDialog& dialog) {
        if (qEnvironmentVariableIsSet("VELTRA_SWEEP_CALLS"))
            std::fprintf(stderr, "dialog %s\n", qPrintable(dialog.objectName()));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("CommandOk"));
        if (ok && ok->isEnabled())
            QTest::mouseClick(ok, Qt::LeftButton);
        // Some dialogs unload on a one-shot timer after OK.
        for (int i = 0; i < 100 && dialog.isVisible(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // One left open after a failure is closed as a person would.
        if (dialog.isVisible())
            dialog.done(QDialog::Rejected);
        return dialog.result();
    }

    // One run of a session in a fresh home and program state; with `failAt` the call of that index (from
    // the session's start) fails. Returns the number of calls the session made.
    int RunOnce(const Session& session, std::optional<int> failAt) {
        testing_support::ScopedHome runHome;
        window.reset();
        clock.Set(platform::ManualClock::kDefaultStartMs); // every run on the same clock
        nextFile.clear();
        // The fixture's program state, fresh with its start-up defaults.
        auto fresh = std::make_unique<core::ProgramState>();
        core::ApplyStartUpDefaults(*fresh);
        S() = std::move(*fresh);
        UseAnalyser(devlink::sim::DefaultProfile());
        inOutWindows = 0;
        session.prepare(*this);
        if (HasFatalFailure())
            return 0;
        injector->ClearLog();
        before = std::make_unique<core::ChannelData>(S().main.tSpectrum.lData);
        if (failAt)
            injector->FailAfter(*failAt);
        else
            complete.clear();
        recording = !failAt;
        session.run(*this);
        Snapshot();
        recording = false;
        const int calls = int(injector->Log().size());
        if (!failAt) {
            if (qEnvironmentVariableIsSet("VELTRA_SWEEP_CALLS")) // the session's calls, to read them
                std::fprintf(stderr, "%s: %s\nmessages: %s\n", session.name,
                             CallsFrom(injector->Log().begin()).c_str(),
                             qPrintable(seams.MessageTexts().join(QStringLiteral(" | "))));
            if (qEnvironmentVariableIsSet("VELTRA_SWEEP_CALLS"))
                std::fprintf(stderr, "file requests %zu, files %s\n", seams.fileRequests.size(),
                             qPrintable(QDir(core::DefaultDataDirectory()).entryList(QDir::Files).join(",")));
            CheckFiles(session.name, -1);
        } else
            CheckAfterFailure(session.name, *failAt);
        window.reset();
        installed.reset();
        injector.reset();
        backend.reset();
        return calls;
    }

    void CheckAfterFailure(const char* name, int k) {
        const auto& log = injector->Log();
        const auto failed = std::find_if(log.begin(), log.end(), [](const auto& e) { return e.injected; });
        if (failed == log.end()) {
            // A wait that polls the analyser on the clock made fewer calls this time: nothing failed.
            ++unreached;
            if (qEnvironmentVariableIsSet("VELTRA_SWEEP_CALLS"))
                std::fprintf(stderr, "%s, call %d not reached: %s\nmessages: %s\n", name, k,
                             CallsFrom(log.begin()).c_str(),
                             qPrintable(seams.MessageTexts().join(QStringLiteral(" | "))));
            CheckFiles(name, k);
            return;
        }
        const Routine routine = failed->routine;
        const std::string trace = std::string(name) + ", call " + std::to_string(k) + " " + failed->Text();
        const long closes = std::count_if(
            failed, log.end(), [](const auto& e) { return e.routine == Routine::CommClose && !e.injected; });
        const bool linkOpen = backend->Connected() != nullptr;
        const bool passedOver = MayBePassedOver(routine) && S().core.bMcaOnline;
        if (passedOver) {
            EXPECT_TRUE(linkOpen) << trace << ": online without the link";
        } else {
            EXPECT_FALSE(S().core.bMcaOnline) << trace << ": still online";
            EXPECT_FALSE(linkOpen) << trace << ": the link left open";
            const long expected = routine == Routine::CommInitSelect ? 0 : 1;
            if (!(closes == 2 && SecondCloseByDesign(*failed))) {
                EXPECT_EQ(closes, expected)
                    << trace << ": link closes; calls from the failure on: " << CallsFrom(failed);
            }
        }
        if (!passedOver) {
            EXPECT_FALSE(S().main.bDiagnosticsWindowShown)
                << trace << ": the diagnostics still flagged shown";
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << trace << ": a modal window left open";
        // The modeless diagnostics stay open while the program stays online.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QDialog*>(w) && w->isVisible() &&
                         !(passedOver && w->objectName() == QLatin1String("DiagnosticsWindow")))
                << trace << ": " << w->objectName().toStdString() << " left open";
        const core::ChannelData& now = S().main.tSpectrum.lData;
        const bool aComplete =
            std::any_of(complete.begin(), complete.end(), [&](const auto& c) { return *c == now; });
        // A session that went on past a passed-over failure may have measured with its own timing: then the
        // memory holds what the analyser measured.
        EXPECT_TRUE(now == *before || aComplete || (passedOver && MemoryMatchesAnalyser()))
            << trace << ": the spectrum in memory is neither the one before nor a complete one";
        CheckFiles(name, k);
    }

    // The MCS and amplitude rows in memory against the analyser's own, read past the fault injector.
    bool MemoryMatchesAnalyser() {
        devlink::ScopedBackend direct(*backend);
        const devlink::McaState& state = S().main.tSpectrum.tMcaState;
        const std::pair<int, int16_t> rows[] = {{core::row::Mcs, devlink::selector::Mcs},
                                                {core::row::Mca, devlink::selector::Amplitude}};
        for (const auto& [row, selector] : rows) {
            const int channels = row == core::row::Mcs ? state.nMcsChannels : state.nAdcChannels;
            const auto memory = S().main.tSpectrum.lData[row];
            for (int first = 0; first < channels; first += devlink::kSpectrumBlock) {
                uint32_t values[devlink::kSpectrumBlock];
                if (devlink::QORN_QUERY_SPECTRA_EX(int16_t(first), 1, selector, values) != 0)
                    return false;
                for (int i = 0; i < devlink::kSpectrumBlock && first + i < channels; ++i)
                    if (memory[size_t(first + i)] != values[i])
                        return false;
            }
        }
        return true;
    }

    std::string CallsFrom(std::vector<devlink::FaultInjector::Entry>::const_iterator from) const {
        std::string text;
        for (auto it = from; it != injector->Log().end(); ++it)
            text += it->Text() + " ";
        return text;
    }

    // Under the program's data directories: no temporary or partial file, and every spectrum file reads
    // back whole.
    void CheckFiles(const char* name, int k) {
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/.config/")) || path.contains(QStringLiteral("/.local/")))
                continue;
            const QString suffix = QFileInfo(path).suffix().toLower();
            const std::string trace =
                std::string(name) + ", call " + std::to_string(k) + ": " + path.toStdString();
            EXPECT_TRUE(suffix == QLatin1String("spe") || suffix == QLatin1String("txt"))
                << trace << " is no file the program keeps";
            if (suffix != QLatin1String("spe"))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << trace;
            const QByteArray bytes = file.readAll();
            auto content = std::make_unique<spectrum_file::QuickFileContent>();
            spectrum_file::QuickReadBlocks(std::string_view(bytes.constData(), size_t(bytes.size())),
                                           spectrum_file::QuickReadPurpose::Print, *content);
            EXPECT_TRUE(spectrum_file::QuickContentUsable(*content)) << trace << " does not read back";
            EXPECT_TRUE(bytes.endsWith("\r\n")) << trace << " is cut short";
        }
    }

    // Every k of the session; returns the calls it makes.
    int Sweep(const Session& session) {
        QElapsedTimer timer;
        timer.start();
        const int calls = RunOnce(session, std::nullopt);
        EXPECT_GT(calls, 0) << session.name;
        unreached = 0;
        for (int k = 0; k < calls && !HasFatalFailure(); ++k)
            RunOnce(session, k);
        std::printf("[ sweep    ] %s: %d device calls, %d runs in %.1f s (%d calls not reached)\n",
                    session.name, calls, calls + 1, double(timer.elapsed()) / 1000.0, unreached);
        return calls;
    }

public:
    // The program started against the analyser prepared beforehand, online.
    void StartOnline() {
        Start();

        S().core.bPromptForRemarks = false;
    }
    // The program's start itself, which may fail: connection and take-over of the analyser's setup.
    void StartMaybeOffline() {
        StoreQuietStart();
        window = std::make_unique<MainWindow>();
        (void)window->Form_Load(QString());
        S().core.bPromptForRemarks = false;
    }
    // Save As into the data directory.
    void SaveAs(const QString& name) {
        QDir().mkpath(core::DefaultDataDirectory());
        const QString path = core::DefaultDataDirectory() + QLatin1Char('/') + name;
        nextFile = path;
        window->Command(QStringLiteral("CmdFileSave"))->trigger();
    }

protected:
    std::unique_ptr<core::ChannelData> before;
    std::vector<std::unique_ptr<core::ChannelData>> complete;
    bool recording = false;
    int unreached = 0;

public:
    QString nextFile; // the file dialog's next answer
};

// The setup dialogs that exist; one entry each.
const std::pair<const char*, const char*> kSetupDialogs[] = {
    {"high voltage dialog", "CmdSetupHighVoltage"},
    {"MCA dialog", "CmdSetupMca"},
    {"MCS dialog", "CmdSetupMcs"},
    {"gating dialog", "CmdSetupGating"},
    {"amplifier dialog", "CmdSetupAmplifier"},
    {"stabilisation dialog", "CmdSetupStabilization"},
    {"energy calibration dialog", "CmdAnalysisECalibration"},
};

TEST_F(FaultSweep, AMeasurementFromTheConnectionToTheSavedFile) {
    Sweep({"measurement", [](FaultSweep& t) { t.PrepareAnalyser(1024, 60); },
           [](FaultSweep& t) {
               t.StartMaybeOffline();
               t.Tick();
               t.Key(Qt::Key_F4); // start
               for (int i = 0; i < 3; ++i)
                   t.Tick();
               t.Key(Qt::Key_F4); // stop
               t.Tick();          // transfer
               t.SaveAs(QStringLiteral("SWEEP.spe"));
           }});
}

TEST_F(FaultSweep, ASetupFileReadAndSent) {
    Sweep({"setup file",
           [](FaultSweep& t) {
               t.PrepareAnalyser(1024, 60);
               t.StartOnline();
               // A setup file that every ZEF edition takes, with its high voltage to confirm.
               QDir().mkpath(core::DefaultDataDirectory());
               QFile file(core::DefaultDataDirectory() + QStringLiteral("/SETUP.spe"));
               ASSERT_TRUE(file.open(QIODevice::WriteOnly));
               file.write(QByteArray::fromStdString(spectrum_file_test::PlainZefFile().Text()));
           },
           [](FaultSweep& t) {
               t.nextFile = core::DefaultDataDirectory() + QStringLiteral("/SETUP.spe");
               t.window->Command(QStringLiteral("CmdSetupRead"))->trigger();
               t.Tick();
           }});
}

TEST_F(FaultSweep, EachSetupDialogOpenedAndConfirmed) {
    for (const auto& [name, command] : kSetupDialogs) {
        const char* cmd = command;
        Sweep({name,
               [](FaultSweep& t) {
                   t.PrepareAnalyser(1024, 60);
                   t.StartOnline();
               },
               [cmd](FaultSweep& t) {
                   t.window->Command(QString::fromLatin1(cmd))->trigger();
                   t.Tick();
               }});
    }
}

// Help > Diagnostics open while the analyser's pin-5 current source is switched on behind it: the window's
// next refresh, or the one of the high-voltage dialog's ramp, sends the pin-5 command, and so does the
// loading of a window opened then.
TEST_F(FaultSweep, TheDiagnosticsWindowWhenThePin5ModeChangedBehindIt) {
    const auto pin5On = [] { ASSERT_EQ(devlink::QORN_SET_PIN5_CURRENT_SOURCE(1), 0); };
    const auto openDiagnostics = [](FaultSweep& t) {
        t.window->Command(QStringLiteral("CmdHelpDiagnostics"))->trigger();
    };
    Sweep({"diagnostics opened",
           [&](FaultSweep& t) {
               t.PrepareAnalyser(1024, 60);
               t.StartOnline();
               pin5On();
               t.Tick(); // the program's records show the current source on
           },
           openDiagnostics});
    Sweep({"diagnostics refreshed",
           [&](FaultSweep& t) {
               t.PrepareAnalyser(1024, 60);
               t.StartOnline();
               openDiagnostics(t);
               pin5On();
           },
           [](FaultSweep& t) { t.Tick(); }});
    Sweep({"diagnostics refreshed by the high voltage dialog",
           [&](FaultSweep& t) {
               t.PrepareAnalyser(1024, 60);
               t.StartOnline();
               openDiagnostics(t);
               // The supply lowered behind the program: OK ramps it back to the dialog's 750 V.
               ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(700, 0), 0);
               t.clock.Advance(2000);
               pin5On();
           },
           [](FaultSweep& t) { t.window->Command(QStringLiteral("CmdSetupHighVoltage"))->trigger(); }});
}

TEST_F(FaultSweep, AProgramRepeatSeriesOfThreeCycles) {
    Sweep({"repeat series",
           [](FaultSweep& t) {
               // Three sweeps of ten 1 s channels.
               t.PrepareAnalyser(1024, 10);
               t.Open();
               ASSERT_EQ(devlink::QORN_SET_REPEAT(3), 0);
               ASSERT_EQ(devlink::COMM_CLOSE(), 0);
               t.StartOnline();
               core::ProgramState& s = t.S();
               s.main.nRepeatMode = 100;
               s.main.bRepeatSetupPending = false;
               s.core.nRepeatAutomation = 1;
               s.main.sRepeatDirectory = QDir::homePath() + QStringLiteral("/Repeat");
               s.core.sFavoriteRepeatDirectory = s.main.sRepeatDirectory;
               s.main.sRepeatFilenameBegin = QStringLiteral("R");
               s.main.lRepeatFilenameCount = 0;
               core::UpdateSweepTiming();
           },
           [](FaultSweep& t) {
               t.Key(Qt::Key_F4);
               for (int n = 0; n < 200 && t.S().main.nActiveRepeatMode != 0; ++n)
                   t.Tick();
           }});
}

} // namespace
