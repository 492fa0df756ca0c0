#pragma once
// Where the spectrum files reach windows and routines that live elsewhere: the progress window, the text of
// the debug window, and the verification and take-over that follow the reading of a file. Each is one hook
// that the program installs; the files never fake what a hook would decide.
#include <QString>

#include <functional>

namespace spectrum_file {

struct SpectrumFileContent;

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
