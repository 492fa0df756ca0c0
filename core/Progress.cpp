/*
 * Forwards a task's progress to the installed window and drops it silently when there is none.
 */
#include "core/Progress.h"

namespace core {
namespace {
ProgressWindow* gWindow = nullptr;
}

void InstallProgressWindow(ProgressWindow* window) {
    gWindow = window;
}

// The window is picked once, so Unload reaches the one that got Load even if another is installed
// meanwhile; it must outlive the task.
ProgressTask::ProgressTask(const QString& text, float steps) : window_(gWindow) {
    if (!window_)
        return;
    window_->Load();
    window_->SetLabel(text);
    window_->SetRange(0.0f, steps);
    window_->SetValue(0.0f);
}

ProgressTask::~ProgressTask() {
    if (window_)
        window_->Unload();
}

void ProgressTask::Increment() {
    if (window_)
        window_->Increment();
}

void ProgressTask::SetValue(float value) {
    if (window_)
        window_->SetValue(value);
}

void ProgressTask::SetLabel(const QString& text) {
    if (window_)
        window_->SetLabel(text);
}

void ProgressTask::SetRange(float min, float max) {
    if (window_)
        window_->SetRange(min, max);
}

} // namespace core
