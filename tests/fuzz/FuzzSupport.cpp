/*
 * Sets up the surroundings a fuzz target runs in and hands it its input piece by piece.
 * InitProcess does the one-time work; ProcessState and the Session constructor both go through it,
 * so a target needs one of them before WriteFile, which puts files in the home it makes. A Session
 * also resets the shared program state and installs handlers that answer without a user, and its
 * destructor takes them out again. A broken property ends in Fail, which aborts the process.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "core/Seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {
namespace {

// Null until InitProcess has run, which is also how a repeated call knows to return at once.
QTemporaryDir* gHome = nullptr;

// defaultButton counts from zero: 1 picks the second button, any other value the first. Retry
// questions get Cancel or Abort whatever their default.
core::Answer DefaultAnswer(const core::Message& m) {
    switch (m.buttons) {
    case core::Buttons::YesNo:
    case core::Buttons::YesNoCancel:
        return m.defaultButton == 1 ? core::Answer::No : core::Answer::Yes;
    case core::Buttons::OkCancel:
        return m.defaultButton == 1 ? core::Answer::Cancel : core::Answer::Ok;
    case core::Buttons::RetryCancel:
        return core::Answer::Cancel;
    case core::Buttons::AbortRetryIgnore:
        return core::Answer::Abort;
    default:
        return core::Answer::Ok;
    }
}

} // namespace

void InitProcess() {
    if (gHome)
        return;
    qputenv("TZ", "UTC");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "veltra_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Veltra for Inspectors"));
    gHome = new QTemporaryDir(); // lives as long as the process
    const QString home = gHome->path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    // The temporary home goes when the process ends normally; a crashing input leaves it to the system.
    std::atexit([] {
        delete gHome;
        gHome = nullptr;
    });
}

core::ProgramState& ProcessState() {
    InitProcess();
    static core::ScopedProgramState state;
    return state.get();
}

QString Home() {
    return gHome ? gHome->path() : QString();
}

namespace {

core::ProgramState& SessionState() {
    InitProcess();
    static core::ScopedProgramState working;
    // Copied on the first call only, before any input has touched the state; every later call
    // restores from it.
    static const core::ProgramState kStartUp = working.get();
    working.get() = kStartUp;
    return working.get();
}

} // namespace

Session::Session() : state_(SessionState()) {
    core::InstallMessageHandler(DefaultAnswer);
    core::InstallSoundHandler([](core::Sound) {});
    core::InstallHelpHandler([](int) {});
    core::InstallFileDialogHandler([](core::FileDialogKind, const core::FileDialogRequest&) {
        return std::optional<core::FileDialogResult>();
    });
    core::InstallDirectoryDialogHandler(
        [](const QString&, const QString&) { return std::optional<QString>(); });
}

Session::~Session() {
    core::InstallMessageHandler(nullptr);
    core::InstallSoundHandler(nullptr);
    core::InstallHelpHandler(nullptr);
    core::InstallFileDialogHandler(nullptr);
    core::InstallDirectoryDialogHandler(nullptr);
}

uint8_t Input::Byte() {
    return at_ < size_ ? data_[at_++] : 0;
}

// The first byte is the lowest: 34 12 (hex) at the end of the input gives 0x1234 even for
// Number(4). Ask for at most 8 bytes, as a wider shift is undefined.
uint64_t Input::Number(int bytes) {
    uint64_t n = 0;
    for (int i = 0; i < bytes && at_ < size_; ++i)
        n |= uint64_t(data_[at_++]) << (8 * i);
    return n;
}

// A view into the caller's buffer, not a copy; afterwards Left() is 0 and Byte() gives 0.
std::string_view Input::Rest() {
    std::string_view rest(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return rest;
}

QByteArray Input::RestBytes() {
    const std::string_view rest = Rest();
    return QByteArray(rest.data(), qsizetype(rest.size()));
}

// The same name overwrites the previous input's file. The QFile closes on return, so the bytes are
// flushed before the caller opens the path.
QString WriteFile(const QString& name, std::string_view bytes) {
    const QString path = Home() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail("cannot write the input file");
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        Fail("cannot write the input file");
    return path;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
