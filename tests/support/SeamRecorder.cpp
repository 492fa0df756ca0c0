/*
 * Puts handlers behind the program's messages, sounds, help calls and file and directory dialogs,
 * so that a test runs without a person. Messages, sounds, help contexts and file requests are
 * logged in the public lists; replies come from queues, taken in the order the test filled them.
 * The queues must therefore be filled before the program asks. The handlers keep a pointer to this
 * object, so the destructor uninstalls them.
 */
#include "tests/support/SeamRecorder.h"

#include <gtest/gtest.h>

namespace testing_support {

SeamRecorder::SeamRecorder() {
    core::InstallMessageHandler([this](const core::Message& m) {
        messages.push_back(m);
        // The script goes before allowAny_. An entry is used up even when its text does not match,
        // which keeps later ones in step: with "A" and "B" expected, messages "X" and "B" fail
        // once, at "X", which still gets the answer meant for "A".
        if (!expected_.empty()) {
            Expected e = expected_.front();
            expected_.pop_front();
            EXPECT_TRUE(m.text.contains(e.text)) << "message \"" << m.text.toStdString() << "\" where \""
                                                 << e.text.toStdString() << "\" was expected";
            return e.answer;
        }
        if (!allowAny_)
            ADD_FAILURE() << "unexpected message: \"" << m.text.toStdString() << "\"";
        // Also reached after the failure above, which does not stop the test: the program still
        // needs an answer. With YesNo, a defaultButton of 1 gives No and 0 gives Yes. RetryCancel
        // gives Cancel whatever the default, so a caller that repeats on Retry is not kept going.
        switch (m.buttons) {
        case core::Buttons::YesNo:
        case core::Buttons::YesNoCancel:
            return m.defaultButton == 1 ? core::Answer::No : core::Answer::Yes;
        case core::Buttons::OkCancel:
            return m.defaultButton == 1 ? core::Answer::Cancel : core::Answer::Ok;
        case core::Buttons::RetryCancel:
            return core::Answer::Cancel;
        default:
            return core::Answer::Ok;
        }
    });
    core::InstallSoundHandler([this](core::Sound s) { sounds.push_back(s); });
    core::InstallHelpHandler([this](int context) { helpContexts.push_back(context); });
    core::InstallFileDialogHandler(
        [this](core::FileDialogKind,
               const core::FileDialogRequest& r) -> std::optional<core::FileDialogResult> {
            fileRequests.push_back(r);
            if (fileAnswers_.empty()) {
                ADD_FAILURE() << "unexpected file dialog: " << r.title.toStdString();
                return std::nullopt;
            }
            // Taken out by value before the pop: an optional copied whole trips GCC 12's uninitialised-use
            // warning in optimised builds.
            const bool cancelled = !fileAnswers_.front().has_value();
            core::FileDialogResult a = cancelled ? core::FileDialogResult{} : *fileAnswers_.front();
            fileAnswers_.pop_front();
            if (cancelled)
                return std::nullopt;
            return a;
        });
    core::InstallDirectoryDialogHandler(
        [this](const QString& title, const QString&) -> std::optional<QString> {
            if (directoryAnswers_.empty()) {
                ADD_FAILURE() << "unexpected directory dialog: " << title.toStdString();
                return std::nullopt;
            }
            const bool cancelled = !directoryAnswers_.front().has_value();
            QString a = cancelled ? QString() : *directoryAnswers_.front();
            directoryAnswers_.pop_front();
            if (cancelled)
                return std::nullopt;
            return a;
        });
}

SeamRecorder::~SeamRecorder() {
    // Reports each scripted message still queued when the recorder goes.
    for (const auto& e : expected_)
        ADD_FAILURE() << "expected message never shown: \"" << e.text.toStdString() << "\"";
    core::InstallMessageHandler(nullptr);
    core::InstallSoundHandler(nullptr);
    core::InstallHelpHandler(nullptr);
    core::InstallFileDialogHandler(nullptr);
    core::InstallDirectoryDialogHandler(nullptr);
}

void SeamRecorder::ExpectMessage(const QString& text, core::Answer answer) {
    expected_.push_back({text, answer});
}

void SeamRecorder::AnswerFileDialog(const QStringList& files, int filterIndex) {
    // A queued nullopt is a cancel the test asked for; an empty queue makes the handler fail the
    // test.
    if (files.isEmpty())
        fileAnswers_.push_back(std::nullopt);
    else
        fileAnswers_.push_back(core::FileDialogResult{files, filterIndex});
}

void SeamRecorder::AnswerDirectoryDialog(const QString& directory) {
    if (directory.isEmpty())
        directoryAnswers_.push_back(std::nullopt);
    else
        directoryAnswers_.push_back(directory);
}

// Counts from the recorder's construction, unless the test clears the list.
int SeamRecorder::WarningSounds() const {
    return int(std::count(sounds.begin(), sounds.end(), core::Sound::Warning));
}
int SeamRecorder::ShortSounds() const {
    return int(std::count(sounds.begin(), sounds.end(), core::Sound::Short));
}

QStringList SeamRecorder::MessageTexts() const {
    QStringList l;
    for (const auto& m : messages)
        l << m.text;
    return l;
}

} // namespace testing_support
