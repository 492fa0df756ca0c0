/*
 * Keeps the two installed hooks as file-wide objects and calls through them. With no hook
 * installed, the debug text is empty and ContinueRead returns false; a later installation replaces
 * the earlier hook.
 */
#include "spectrum_file/SpectrumFileSeams.h"

#include <utility>

namespace spectrum_file {
namespace {
DebugInfoSource gDebugInfo;
ReadContinuation gContinuation;
} // namespace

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
