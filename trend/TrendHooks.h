#pragma once
// What the trend windows need of the main window. The main window fills these when it is built; an empty one
// is skipped.
#include <QString>

#include <functional>

namespace trend {

struct TrendHooks {
    // Repaints the main window at once (the evaluation runs without letting window messages through).
    std::function<void()> RefreshMainWindow;
    // A spectrum file was saved: the recently used files and the File menu, the title, the caption and the
    // operator's next step follow it as after Save as.
    std::function<void(const QString& path)> ShowSavedSpectrumFile;
};

TrendHooks& Hooks();

} // namespace trend
