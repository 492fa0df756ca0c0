#include "spectrum_file/SpectrumFileSeams.h"

#include <algorithm>
#include <utility>

namespace spectrum_file {
namespace {
ProgressWindowHooks gProgress;
DebugInfoSource gDebugInfo;
ReadContinuation gContinuation;
} // namespace

void InstallProgressWindow(ProgressWindowHooks hooks) {
    gProgress = std::move(hooks);
}

void FileProgress::Show(const QString& label, double maximum) {
    value_ = 0;
    maximum_ = maximum;
    shown_ = true;
    if (gProgress.show)
        gProgress.show(label, maximum);
}

void FileProgress::Increment() {
    if (value_ >= maximum_)
        return;
    value_ = std::min(value_ + 1, maximum_);
    if (gProgress.setValue)
        gProgress.setValue(value_);
}

void FileProgress::Finish() {
    if (!shown_)
        return;
    value_ = maximum_;
    if (gProgress.setValue)
        gProgress.setValue(value_);
    if (gProgress.close)
        gProgress.close();
    shown_ = false;
}

void InstallDebugInfoSource(DebugInfoSource source) {
    gDebugInfo = std::move(source);
}
QString DebugInfoText() {
    return gDebugInfo ? gDebugInfo() : QString();
}

void InstallReadContinuation(ReadContinuation continuation) {
    gContinuation = std::move(continuation);
}
bool ContinueRead(const QString& path, bool bApplySetup, SpectrumFileContent& content) {
    return gContinuation ? gContinuation(path, bApplySetup, content) : false;
}

} // namespace spectrum_file
