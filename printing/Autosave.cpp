/*
 * Saves the spectrum under a name it builds itself, from a counter or from the facility code. Run
 * checks the drive, settles the name and any clash with an existing file, checks the free room,
 * writes the spectrum and then, if wanted, the report. Each failed step returns early, so the
 * order of the checks decides which message the user sees. Where no name can be settled, HandOver
 * passes the job to Save as through the shared program state and a queued key. The counter steps
 * past the number just used only after a successful write.
 */
#include "printing/Autosave.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "platform/qornfncs/QornFncs.h"
#include "printing/SaveMessages.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace printing {
namespace {

constexpr int32_t kLastFileNumber = 99999;

core::Answer Warn(const QString& text, core::Buttons buttons, core::Icon icon, int defaultButton = 0,
                  int helpContext = 0) {
    core::PlayWarningSound();
    core::Message message;
    message.text = text;
    message.buttons = buttons;
    message.icon = icon;
    message.defaultButton = defaultButton;
    // A help context of 0 means no help, so the button appears only with a real one.
    message.helpButton = helpContext != 0;
    message.helpContext = helpContext;
    return core::ShowMessage(message);
}
void WarnOk(const QString& line1, const QString& line2) {
    ShowSaveMessage(line1, line2, Sound::Warning);
}
void WarnOkHelp(const QString& line1, const QString& line2, int helpContext) {
    (void)Warn(line1 + QStringLiteral("\r\r") + line2, core::Buttons::Ok, core::Icon::Exclamation, 0,
               helpContext);
}

// Only Refused stops the saving; Unknown lets it go on, and the later steps report what goes
// wrong.
enum class Probe { Writable, Refused, Unknown };

// Creates and removes a uniquely named empty file in the directory, or in its nearest existing level while
// it does not exist yet: a refusal tells a write-protected drive or directory before anything is written.
Probe ProbeWriting(const QString& directory) {
    const QString existing = core::NearestExistingPath(directory);
    if (existing.isEmpty())
        return Probe::Unknown;
    // mkstemp overwrites the six X in place, so the name must be a mutable byte array; unlink then
    // removes the file under the name actually made.
    QByteArray name = QFile::encodeName(QDir(existing).filePath(QStringLiteral(".veltra-probe-XXXXXX")));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? Probe::Refused : Probe::Unknown;
    ::close(fd);
    ::unlink(name.constData());
    return Probe::Writable;
}

// The drive of the directory as messages name it.
QString DriveName(const QString& directory) {
    const QString root = core::DriveRoot(directory);
    return root.isEmpty() ? directory : root;
}

// Steps 1 and 2: the drive answers and can be written. False ends the saving.
bool DriveUsable(const QString& directory) {
    // Every Retry starts again from the drive check, so a drive that was changed or removed
    // meanwhile is tested anew before the write probe runs.
    for (;;) {
        const QString drive = DriveName(directory);
        if (!qornfncs::CheckDrive(directory)) {
            if (Warn(QStringLiteral("To ") + drive +
                         QStringLiteral(" cannot be accessed.\rThe device is not ready."),
                     core::Buttons::RetryCancel, core::Icon::Critical) == core::Answer::Retry)
                continue;
            return false;
        }
        if (ProbeWriting(directory) == Probe::Refused) {
            if (Warn(QStringLiteral("To ") + drive +
                         QStringLiteral(" cannot be accessed.\rThe device is read only."),
                     core::Buttons::RetryCancel, core::Icon::Critical) == core::Answer::Retry)
                continue;
            return false;
        }
        break;
    }
    // Asked after the probe, since an Unknown result also gets this far. There is no Retry here:
    // the message ends the saving.
    if (core::IsDriveReadOnly(directory)) {
        WarnOk(QStringLiteral("Cannot save the file!"), QStringLiteral("The file is read only."));
        return false;
    }
    return true;
}

// Lives for a single Run and keeps references only, so the host must outlast the call; changes
// made through s_ stay in the program state afterwards.
class Autosave {
public:
    explicit Autosave(AutosaveHost& host) : host_(host), s_(core::State()) {}

    void Run() {
        const QString directory = s_.core.sAutosaveDirectory;
        if (!DriveUsable(directory))
            return;
        if (!QFileInfo(directory).isDir())
            (void)core::CreateDirectoryPath(directory);

        // Mode 0 numbers the files; any other value names them after the facility code, so
        // repeated saves for one facility meet the same file name.
        const bool numbering = s_.core.nAutosaveFileNameMode == 0;
        const QString code = s_.main.tSpectrum.Inspection.sFacilityCode;
        // Both checks of the code come before the remarks window, so the user is not asked for
        // remarks while no name can be built.
        if (!numbering && code.isEmpty()) {
            WarnOkHelp(QStringLiteral("Cannot create autosave file name!"),
                       QStringLiteral("Facility code is missing."), 10001);
            HandOver();
            return;
        }
        // The code names a file in the autosave directory, never one elsewhere.
        if (!numbering && code.contains(QLatin1Char('/'))) {
            WarnOkHelp(QStringLiteral("Cannot create autosave file name!"),
                       QStringLiteral("The facility code holds a \"/\"."), 10001);
            HandOver();
            return;
        }
        const QString composed =
            PathInDirectory(directory, numbering ? NumberedFileName(s_.core.sAutosaveFileNameBegin,
                                                                    s_.core.lAutosaveFileNumber)
                                                 : code + QStringLiteral(".spe"));
        QString path = composed;

        if (s_.core.bPromptForRemarks)
            host_.ShowRemarksWindow();
        else
            s_.main.tSpectrum.sRemark2.clear();

        // A clash is handled by mode. With a facility code, No goes straight to Save as, for there
        // is no other name to try. With numbering, No leads to a second question: search for a
        // free number, or go to Save as with the refused name proposed.
        if (QFileInfo::exists(path)) {
            const QString exists = QStringLiteral("File \"") + ShownName(path) +
                                   QStringLiteral("\" already exists!\r\rOverwrite?");
            if (!numbering) {
                if (Warn(exists, core::Buttons::YesNo, core::Icon::Exclamation, 0) != core::Answer::Yes) {
                    HandOver();
                    return;
                }
                if (RefusedReadOnly(path))
                    return;
            } else if (Warn(exists, core::Buttons::YesNo, core::Icon::Exclamation, 1) == core::Answer::Yes) {
                // A read-only file ends the saving here, with no hand-over to Save as, although
                // the user agreed to overwrite it.
                if (RefusedReadOnly(path))
                    return;
            } else {
                if (Warn(QStringLiteral("Find suitable file name automatically?"), core::Buttons::YesNo,
                         core::Icon::Question, 0, 10004) != core::Answer::Yes) {
                    HandOver(composed);
                    return;
                }
                const std::optional<int32_t> free = FreeNumberAbove(directory, s_.core.lAutosaveFileNumber);
                if (!free) {
                    (void)Warn(QStringLiteral("Cannot find suitable file name."), core::Buttons::Ok,
                               core::Icon::Exclamation, 0, 10005);
                    HandOver(composed);
                    return;
                }
                // Stored before the write, so if the write fails the next autosave starts from
                // this free number and not from the one that clashed.
                s_.core.lAutosaveFileNumber = *free;
                path = PathInDirectory(directory, NumberedFileName(s_.core.sAutosaveFileNameBegin, *free));
            }
        }

        // Checked only now because the count is taken for the final path, which the search above
        // may have changed.
        if (core::CountSpectrumFilesThatFit(path) < 1) {
            WarnOk(QStringLiteral("The disk is full!"), QStringLiteral("Cannot save the spectrum."));
            return;
        }
        QString reason;
        if (!spectrum_file::WriteSpectrumFile(path, &reason)) {
            WarnOk(QStringLiteral("Cannot save the spectrum."), NotWrittenLine(reason));
            return;
        }
        // Comes after the spectrum is written, so a failed spectrum leaves no report without its
        // partner.
        if (s_.core.bAutosaveReportFile)
            SaveReportBeside(path, Sound::Warning, RoomLine::DiskFirst);
        host_.ShowSavedSpectrumFile(path);
        // Facility-code saves leave the counter alone. After 99998 comes 99999, and after 99999
        // the counter starts again at 0, which keeps the number within five digits.
        if (numbering)
            s_.core.lAutosaveFileNumber =
                s_.core.lAutosaveFileNumber >= kLastFileNumber ? 0 : s_.core.lAutosaveFileNumber + 1;
    }

private:
    // Save as takes over without asking for the remarks again; a refused numbered name is proposed there.
    void HandOver(const QString& proposed = QString()) {
        // The state is set before the key is queued, so it is in place when the key is handled.
        // Without a proposed name the current file name stays unchanged.
        s_.main.bSkipRemarksPrompt = true;
        if (!proposed.isEmpty())
            s_.main.sCurrentSpectrumFile = proposed;
        host_.QueueSaveKey();
    }

    static bool RefusedReadOnly(const QString& path) {
        if (!core::IsReadOnlyFile(path))
            return false;
        WarnOk(QStringLiteral("Cannot save the file!"), QStringLiteral("The file is read only."));
        return true;
    }

    static QString ShownName(const QString& path) {
        return core::AbbreviatePath(core::GetDirectoryPart(path)) + QLatin1Char('/') +
               core::GetFileNamePart(path);
    }

    // The first number above `current` whose file does not exist; the search never wraps round to 0.
    [[nodiscard]] std::optional<int32_t> FreeNumberAbove(const QString& directory, int32_t current) const {
        // A negative counter starts the search at 0. With 41 stored and files 42 and 43 present
        // the result is 44; with 99999 stored the loop never runs and there is no result.
        for (int32_t number = std::max(current, -1) + 1; number <= kLastFileNumber; ++number)
            if (!QFileInfo::exists(
                    PathInDirectory(directory, NumberedFileName(s_.core.sAutosaveFileNameBegin, number))))
                return number;
        return std::nullopt;
    }

    AutosaveHost& host_;
    core::ProgramState& s_;
};

} // namespace

QString NumberedFileName(const QString& begin, int32_t number) {
    // Pads to five digits: "A" and 42 give "A00042.spe". The number is formatted before it is
    // joined to the prefix, so a "%1" within the prefix stays plain text.
    return begin + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')) + QStringLiteral(".spe");
}

QString PathInDirectory(const QString& directory, const QString& name) {
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

QString ReportPathOf(const QString& spectrumPath) {
    // Swaps the last three characters whatever they are, so the path must end in a three-letter
    // extension: "A00042.spe" becomes "A00042.rep". The lower bound of 0 matters because left()
    // returns the whole string for a negative length.
    return spectrumPath.left(std::max<qsizetype>(0, spectrumPath.size() - 3)) + QStringLiteral("rep");
}

void AutosaveSpectrum(AutosaveHost& host) {
    Autosave(host).Run();
}

} // namespace printing
