#pragma once
// Shared variables of the main window and acquisition control, with their start-up defaults.
#include <QString>

namespace main_window {

struct MainVars {
    QString sTitle = QStringLiteral(" [Empty spectrum]");
};

} // namespace main_window
