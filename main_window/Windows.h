#pragma once
// The long-lived windows of the program, so that windows reach each other's public members. Each window puts
// itself here while it exists; a QPointer forgets a window that has gone.
#include <QPointer>

namespace main_window {

class MainWindow;

struct WindowRegistry {
    QPointer<MainWindow> Main;
};

WindowRegistry& Windows();

} // namespace main_window
