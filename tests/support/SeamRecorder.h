#pragma once
// Records what the program would show or play, and answers its questions from a script. A message that no test
// expected fails the test, so no message can slip by unnoticed.
#include "core/Seams.h"

#include <deque>
#include <vector>

namespace testing_support {

class SeamRecorder {
public:
    SeamRecorder();
    ~SeamRecorder();
    SeamRecorder(const SeamRecorder&) = delete;
    SeamRecorder& operator=(const SeamRecorder&) = delete;

    // The next message must contain `text`; it is answered with `answer`.
    void ExpectMessage(const QString& text, core::Answer answer = core::Answer::Ok);
    // Any message is accepted and answered by its default button (for tests that only count them).
    void AllowAnyMessage(bool allow = true) { allowAny_ = allow; }
    // The next file dialog answers with these files (empty: cancelled).
    void AnswerFileDialog(const QStringList& files, int filterIndex = 0);
    void AnswerDirectoryDialog(const QString& directory);

    std::vector<core::Message> messages;
    std::vector<core::Sound> sounds;
    std::vector<int> helpContexts;
    std::vector<core::FileDialogRequest> fileRequests;

    int WarningSounds() const;
    int ShortSounds() const;
    // Texts of all messages shown, in order.
    QStringList MessageTexts() const;

private:
    struct Expected {
        QString text;
        core::Answer answer;
    };
    std::deque<Expected> expected_;
    std::deque<std::optional<core::FileDialogResult>> fileAnswers_;
    std::deque<std::optional<QString>> directoryAnswers_;
    bool allowAny_ = false;
};

} // namespace testing_support
