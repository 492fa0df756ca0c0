#pragma once
// The progress window of a long task (transfers, writing files, the trend analysis), reached from any layer.
// The window layer installs the real window; without one a task shows nothing.
#include <QString>

namespace core {

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // Shows the window modeless, centred over the main window when that is visible, else on the screen.
    virtual void Load() = 0;
    virtual void SetLabel(const QString& text) = 0;
    virtual void SetRange(float min, float max) = 0;
    virtual void SetValue(float value) = 0;
    // One step on; at Max nothing happens.
    virtual void Increment() = 0;
    virtual void Unload() = 0;
};

// nullptr removes the window.
void InstallProgressWindow(ProgressWindow* window);

// One task behind the progress window: loads it with the task's text and the bar at 0 of `steps`, and unloads
// it when the task ends.
class ProgressTask {
public:
    ProgressTask(const QString& text, float steps);
    ~ProgressTask();
    ProgressTask(const ProgressTask&) = delete;
    ProgressTask& operator=(const ProgressTask&) = delete;

    void Increment();
    void SetValue(float value);
    void SetLabel(const QString& text);
    // A new range for the next stage of the task.
    void SetRange(float min, float max);

private:
    ProgressWindow* window_;
};

// A progress shown as one line of text in a box of the calling window (the trend evaluation window shows its
// writers' progress so): each Show replaces the box's text and redraws it at once.
class ProgressLine {
public:
    virtual ~ProgressLine() = default;
    virtual void Show(const QString& text) = 0;
};

} // namespace core
