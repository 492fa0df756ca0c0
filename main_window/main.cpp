// The composition root: installs the real services and starts the program.
#include "core/PortSelectDialog.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra for Inspectors"));
    core::ScopedProgramState state;
    core::InstallDesktopSeams();
    core::InstallPortSelectDialog();
    main_window::MainWindow window;
    window.show();
    return QApplication::exec();
}
