#include "main_window/MainWindow.h"

#include "core/ProgramState.h"

namespace main_window {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    resize(640, 480);
    UpdateCaption();
}

void MainWindow::UpdateCaption() {
    setWindowTitle(QStringLiteral("Veltra (I)") + core::State().main.tSpectrum.sTitle);
}

} // namespace main_window
