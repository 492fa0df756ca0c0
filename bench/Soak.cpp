// The soak: long unattended repeat series on the manual clock against a simulated ZEF, the program's own
// repeat (mode 100) and the analyser's repeat (mode 1), 10,000 short cycles each unless told otherwise.
// It reports the resident memory after the first cycles and at the end, checks that every cycle was written
// and that every file reads back, and ends with status 1 when any of that fails or the memory grew by more
// than 5 %.
//
//   veltra_soak [CYCLES]    (tools/soak.sh builds it in Release and runs it)
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SetupTakeOver.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/Clock.h"
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"
#include "platform/devlink/SimProfiles.h"
#include "spectrum_file/QuickReader.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Resident memory of this process in KiB.
long ResidentKiB() {
    // Picks the VmRSS line out of the process status; std::stol skips the padding and stops at the
    // unit, so "VmRSS:   51200 kB" gives 51200. Without such a line the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Filled by RunSeries and judged by Report. Messages are counted and printed, but do not fail a
// series.
struct SeriesFigures {
    int cycles = 0;
    int files = 0;
    int unreadable = 0;
    int messages = 0;
    long startKiB = 0;
    long endKiB = 0;
    double seconds = 0;
    int64_t simulatedSeconds = 0;
};

// One series in its own home, program state and analyser.
SeriesFigures RunSeries(int16_t mode, int cycles) {
    SeriesFigures f;
    // Locals are destroyed in reverse order, so this directory outlives the program state, the
    // clock and the simulator, whose store lies inside it.
    QTemporaryDir home;
    // Set before the program state and the settings store are made, so that paths taken from the
    // environment lead into the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    core::ScopedProgramState state;
    platform::ManualClock clock;
    platform::ScopedClock clockScope{clock};
    // Nobody is there to click, so each message is answered with Ok. The handler refers to f and
    // must be removed before this function returns.
    core::InstallMessageHandler([&f](const core::Message& m) {
        ++f.messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return core::Answer::Ok;
    });
    core::InstallSoundHandler([](core::Sound) {});
    core::InstallModalHandler([](QDialog& dialog) {
        std::fprintf(stderr, "dialog: %s\n", qPrintable(dialog.objectName()));
        return int(QDialog::Rejected);
    });

    devlink::sim::Profile profile = devlink::sim::DefaultProfile();
    profile.mainsPowered = true;
    profile.initialAppTag = QStringLiteral("VLTR");
    devlink::sim::SimBackend sim{{profile}, home.path() + QStringLiteral("/sim")};
    devlink::ScopedBackend installed(sim);

    // Short cycles: ten MCS channels of 0.1 s and a 1024-channel amplitude spectrum.
    devlink::LinkParameters p;
    std::memset(&p, 0, sizeof p);
    p.nNoDialog = -1;
    (void)devlink::COMM_INIT_SELECT(p, 1000, 4, 0);
    (void)devlink::QORN_SET_HIGH_VOLTAGES(750, 0);
    clock.Advance(60000);
    (void)devlink::QORN_SET_ADC_RES_DISCR(1024, 20, 1023);
    (void)devlink::QORN_SET_MCS_CHANNEL(10);
    (void)devlink::QORN_SET_TIME_PER_CHANNELZEF(1000);
    (void)devlink::QORN_SET_REPEAT(uint16_t(cycles));
    (void)devlink::COMM_CLOSE();

    // The prompts are turned off in the stored settings, and these saved, before the main window
    // is built and loaded.
    core::SettingsStore store(core::ApplicationName(1));
    store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                  QStringLiteral("False"));
    store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"), QStringLiteral("False"));
    (void)store.Save();
    // The hooks are shared by the whole process; without this copy to restore, the next series
    // would inherit the replacement below.
    const main_window::LaterParts savedParts = main_window::Later();
    main_window::Later().ShowInOutWindow = [](QWidget&) {};
    {
        // The inner block ends the window's life while the clock, the simulator, the replaced hook
        // and the handlers are still in place.
        main_window::MainWindow window;
        (void)window.Form_Load(QString());
        core::ProgramState& s = core::State();
        const QString directory = home.path() + QStringLiteral("/Repeat/Series");
        s.main.nRepeatMode = mode;
        s.main.bRepeatSetupPending = false;
        s.core.bPromptForRemarks = false;
        s.core.nRepeatAutomation = 1;
        s.core.sFavoriteRepeatDirectory = home.path() + QStringLiteral("/Repeat");
        s.main.sRepeatDirectory = directory;
        s.main.sRepeatFilenameBegin = QStringLiteral("S");
        // Doubles as the cycle counter: the warm-up test and f.cycles both read it, so it has to
        // start at 0.
        s.main.lRepeatFilenameCount = 0;
        core::UpdateSweepTiming();

        QElapsedTimer timer;
        timer.start();
        const int64_t simStart = clock.NowMs();
        auto& acquisition = window.Acquisition().Procedures();
        clock.Advance(2000);
        acquisition.TimerComm_Timer();
        window.StartStopKeyPressed();
        // A tenth of the run, at most 100 cycles: 10000 gives 100, 500 gives 50, and 5 gives 0,
        // which samples the memory on the first pass.
        const int warmUp = std::min(100, cycles / 10);
        // No event loop runs here: each pass moves the clock by the timer's current interval and
        // calls its handler directly, so simulated time passes as fast as the work allows. An
        // analyser that goes offline also ends the loop, and Report then finds too few cycles.
        while (s.main.nActiveRepeatMode != 0 && s.core.bMcaOnline) {
            clock.Advance(window.TimerComm->interval());
            acquisition.TimerComm_Timer();
            if (f.startKiB == 0 && s.main.lRepeatFilenameCount >= warmUp)
                f.startKiB = ResidentKiB();
        }
        // Taken before the files are read back, so that the reader's buffers do not count as
        // growth.
        f.endKiB = ResidentKiB();
        f.seconds = double(timer.elapsed()) / 1000.0;
        f.simulatedSeconds = (clock.NowMs() - simStart) / 1000;
        f.cycles = int(s.main.lRepeatFilenameCount);

        QDirIterator it(home.path() + QStringLiteral("/Repeat"), {QStringLiteral("*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        auto content = std::make_unique<spectrum_file::QuickFileContent>();
        while (it.hasNext()) {
            const QString path = it.next();
            ++f.files;
            QFile file(path);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            *content = {};
            spectrum_file::QuickReadBlocks(std::string_view(bytes.constData(), size_t(bytes.size())),
                                           spectrum_file::QuickReadPurpose::Print, *content);
            // A name without .spe counts as unreadable whatever the file holds; a file that cannot
            // be opened reaches this test with no bytes read.
            if (!path.endsWith(QLatin1String(".spe")) || !spectrum_file::QuickContentUsable(*content))
                ++f.unreadable;
        }
    }
    main_window::Later() = savedParts;
    core::InstallModalHandler(nullptr);
    core::InstallMessageHandler(nullptr);
    core::InstallSoundHandler(nullptr);
    return f;
}

bool Report(const char* name, const SeriesFigures& f, int cycles) {
    // Growth in per cent since the first sample: 50000 KiB rising to 52000 is +4.0 and passes,
    // 53000 is +6.0 and fails.
    const double growth = f.startKiB > 0 ? (double(f.endKiB) / double(f.startKiB) - 1.0) * 100.0 : 0.0;
    std::printf(
        "%s: %d of %d cycles written, %d files, %d unreadable, %d messages; resident %ld KiB after the "
        "first cycles, %ld KiB at the end (%+.1f %%); %.1f s for %lld simulated s\n",
        name, f.cycles, cycles, f.files, f.unreadable, f.messages, f.startKiB, f.endKiB, growth, f.seconds,
        static_cast<long long>(f.simulatedSeconds));
    // The file count must match exactly, so a surplus file fails the series as a missing one does.
    return f.cycles == cycles && f.files == cycles && f.unreadable == 0 && growth <= 5.0;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this has to come
    // first; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra for Inspectors"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Text that is not a number gives 0 from atoi and is raised to one cycle.
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    bool ok = Report("program repeat (mode 100)", RunSeries(100, cycles), cycles);
    // RunSeries stands to the left of &&, so the second series runs even after the first has
    // failed.
    ok = Report("analyser repeat (mode 1)", RunSeries(1, cycles), cycles) && ok;
    return ok ? 0 : 1;
}
