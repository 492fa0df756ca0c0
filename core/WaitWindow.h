#pragma once
// The progress window: a small modeless window without caption, with one line of text and a progress bar,
// shown while transfers, file writing and the trend analysis run.
#include "core/Progress.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace core {

class WaitWindow : public QFrame {
    Q_OBJECT
public:
    explicit WaitWindow(QWidget* parent = nullptr);

    // The bar's Min, Max and Value are single-precision values that the callers set.
    void SetMin(float min);
    void SetMax(float max);
    void SetValue(float value);
    [[nodiscard]] float Min() const { return min_; }
    [[nodiscard]] float Max() const { return max_; }
    [[nodiscard]] float Value() const { return value_; }
    // One step on; at Max nothing happens, so the bar never overflows.
    void Increment();

    QLabel* Label;
    QProgressBar* ProgressBar;

private:
    void ShowValues();

    float min_ = 0.0f;
    float max_ = 100.0f;
    float value_ = 0.0f;
};

// The progress window of the running program: installed as the ProgressWindow of every task while it lives;
// the window is created when a task loads it and deleted when the task unloads it.
class WaitWindowService : public ProgressWindow {
public:
    explicit WaitWindowService(QWidget* mainWindow);
    ~WaitWindowService() override;
    WaitWindowService(const WaitWindowService&) = delete;
    WaitWindowService& operator=(const WaitWindowService&) = delete;

    [[nodiscard]] WaitWindow* Window() const { return window_; }

    void Load() override;
    void SetLabel(const QString& text) override;
    void SetRange(float min, float max) override;
    void SetValue(float value) override;
    void Increment() override;
    void Unload() override;

private:
    QPointer<QWidget> mainWindow_;
    QPointer<WaitWindow> window_;
};

} // namespace core
