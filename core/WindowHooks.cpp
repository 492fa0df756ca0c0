/*
 * Keeps one main window pointer and one busy flag for the whole program.
 */
#include "core/WindowHooks.h"

#include <QCursor>
#include <QGuiApplication>

namespace core {

namespace {
MainWindowServices* g_mainWindow = nullptr;
bool g_busy = false;
} // namespace

void InstallMainWindow(MainWindowServices* window) {
    g_mainWindow = window;
}
MainWindowServices* MainWindow() {
    return g_mainWindow;
}

void SetBusyPointer(bool busy) {
    // Qt stacks override cursors, so a repeated call must not push or pop a second one; without a
    // QGuiApplication the flag stays as it was.
    if (busy == g_busy || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    g_busy = busy;
    if (busy) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace core
