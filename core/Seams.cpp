/*
 * Routes messages, sounds, file and directory choices and help requests to handlers installed at
 * run time, one slot for each kind. With an empty slot a message gets its default answer, a choice
 * comes back empty as std::nullopt, and sounds and help requests are dropped. Installing a handler
 * replaces the previous one, and an empty function brings the fallback back.
 */
#include "core/Seams.h"

#include <utility>

namespace core {
namespace {
// Until main() or a test installs a handler, nothing reaches the person: a message is answered by its default
// button so that headless code never blocks.
Answer DefaultAnswer(const Message& m) {
    // defaultButton counts from 0, and a number that fits no button selects the first: YesNoCancel
    // gives No for 1, Cancel for 2 and Yes for 0 or 5.
    switch (m.buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return m.defaultButton == 1 ? Answer::Cancel : Answer::Ok;
    case Buttons::AbortRetryIgnore:
        return m.defaultButton == 1 ? Answer::Retry : m.defaultButton == 2 ? Answer::Ignore : Answer::Abort;
    case Buttons::YesNoCancel:
        return m.defaultButton == 1 ? Answer::No : m.defaultButton == 2 ? Answer::Cancel : Answer::Yes;
    case Buttons::YesNo:
        return m.defaultButton == 1 ? Answer::No : Answer::Yes;
    case Buttons::RetryCancel:
        return m.defaultButton == 1 ? Answer::Cancel : Answer::Retry;
    }
    // Reached only when buttons holds a value that no case above names.
    return Answer::Ok;
}

MessageHandler gMessage;
SoundHandler gSound;
FileDialogHandler gFile;
DirectoryDialogHandler gDirectory;
HelpHandler gHelp;
} // namespace

Answer ShowMessage(const Message& message) { return gMessage ? gMessage(message) : DefaultAnswer(message); }
void InstallMessageHandler(MessageHandler handler) { gMessage = std::move(handler); }

void PlaySound(Sound sound) {
    if (gSound)
        gSound(sound);
}
void InstallSoundHandler(SoundHandler handler) { gSound = std::move(handler); }

std::optional<FileDialogResult> AskForFile(FileDialogKind kind, const FileDialogRequest& request) {
    return gFile ? gFile(kind, request) : std::nullopt;
}
void InstallFileDialogHandler(FileDialogHandler handler) { gFile = std::move(handler); }

std::optional<QString> AskForDirectory(const QString& title, const QString& initialDirectory) {
    return gDirectory ? gDirectory(title, initialDirectory) : std::nullopt;
}
void InstallDirectoryDialogHandler(DirectoryDialogHandler handler) { gDirectory = std::move(handler); }

void ShowHelp(int helpContext) {
    if (gHelp)
        gHelp(helpContext);
}
void InstallHelpHandler(HelpHandler handler) { gHelp = std::move(handler); }

} // namespace core
