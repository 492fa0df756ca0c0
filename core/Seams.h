#pragma once
// The program's contacts with the person and the desktop, each one replaceable function: main() installs the
// real ones, tests install recorders. Logic code calls these and never a widget directly.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace core {

inline constexpr const char* kMessageTitle = "Veltra for Inspectors";

// Button sets, icons and answers of a message box, with the values the program's messages are written in.
enum class Buttons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Message {
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    int defaultButton = 0; // 0 first, 1 second, 2 third
    bool helpButton = false;
    int helpContext = 0;
};

// Shows a modal message box titled "Veltra for Inspectors" and returns the answer.
Answer ShowMessage(const Message& message);
using MessageHandler = std::function<Answer(const Message&)>;
void InstallMessageHandler(MessageHandler handler);

// Sounds: the warning before a message or a refused command, the short one at the edge of the shown range.
enum class Sound { Warning, Short };
void PlaySound(Sound sound);
using SoundHandler = std::function<void(Sound)>;
void InstallSoundHandler(SoundHandler handler);

// File dialogs. The filter is Qt's "Spectrum files (*.spe);;All files (*)" form.
struct FileDialogRequest {
    QString title;
    QString initialDirectory;
    QString fileName;
    QString filter;
    int filterIndex = 0;
    QString defaultSuffix;
    bool multiSelect = false;
    bool mustExist = true;
    bool confirmOverwrite = true;
};
struct FileDialogResult {
    QStringList files; // absolute paths; one unless multiSelect
    int filterIndex = 0;
};
enum class FileDialogKind { Open, Save };
// nullopt when the person cancelled.
std::optional<FileDialogResult> AskForFile(FileDialogKind kind, const FileDialogRequest& request);
using FileDialogHandler = std::function<std::optional<FileDialogResult>(FileDialogKind, const FileDialogRequest&)>;
void InstallFileDialogHandler(FileDialogHandler handler);

std::optional<QString> AskForDirectory(const QString& title, const QString& initialDirectory);
using DirectoryDialogHandler = std::function<std::optional<QString>(const QString&, const QString&)>;
void InstallDirectoryDialogHandler(DirectoryDialogHandler handler);

// Opens the help at the page of a context number (0: the contents page).
void ShowHelp(int helpContext);
using HelpHandler = std::function<void(int)>;
void InstallHelpHandler(HelpHandler handler);

} // namespace core
