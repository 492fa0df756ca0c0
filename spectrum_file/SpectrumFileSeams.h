#pragma once
// Where the spectrum files reach windows and routines that live elsewhere: the progress window, the text of
// the debug window, and the verification and take-over that follow the reading of a file. Each is one hook
// that the program installs; the files never fake what a hook would decide.
#include <QString>

#include <functional>

namespace spectrum_file {

struct SpectrumFileContent;

// The progress window shown while a file is written or read.
struct ProgressWindowHooks {
    std::function<void(const QString& label, double maximum)> show;
    std::function<void(double value)> setValue;
    std::function<void()> close;
};
void InstallProgressWindow(ProgressWindowHooks hooks);

// The progress bar as the file routines drive it: a step never carries it past its maximum.
class FileProgress {
public:
    void Show(const QString& label, double maximum);
    void Increment();
    void Finish(); // value to the maximum, then the window closes
    [[nodiscard]] double Value() const { return value_; }
    [[nodiscard]] double Maximum() const { return maximum_; }

private:
    double value_ = 0;
    double maximum_ = 0;
    bool shown_ = false;
};

// The text of the ZEF debug window's two pages, one directly after the other, while that window is shown.
using DebugInfoSource = std::function<QString()>;
void InstallDebugInfoSource(DebugInfoSource source);
[[nodiscard]] QString DebugInfoText();

// What follows once a file has been read: the checks against the analyser, the application of its setup and
// the take-over of its data. It returns true only when the file was taken over; without it nothing of a read
// file comes into force and the read fails.
using ReadContinuation =
    std::function<bool(const QString& path, bool bApplySetup, SpectrumFileContent& content)>;
void InstallReadContinuation(ReadContinuation continuation);
[[nodiscard]] bool ContinueRead(const QString& path, bool bApplySetup, SpectrumFileContent& content);

} // namespace spectrum_file
