// The composition root: installs the real services and starts the program.
#include "core/HelpWindow.h"
#include "core/PortSelectDialog.h"
#include "core/ProgramState.h"
#include "core/TipWindow.h"
#include "core/UiSeams.h"
#include "core/WaitWindow.h"
#include "main_window/CommandLine.h"
#include "main_window/LinkFaults.h"
#include "main_window/MainWindow.h"
#include "main_window/MessageWindow.h"
#include "main_window/ProgramRun.h"
#include "main_window/SetupViewOpeners.h"

#include <QApplication>

// The order of the locals matters: they are destroyed in reverse, so the message, tip and wait
// services go before the window they point to, the window goes before the program state, and the
// application object goes last, since widgets need it throughout their lives. The seams and
// openers are installed before the window is built. RunProgram's result becomes the exit code.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra for Inspectors"));
    core::ScopedProgramState state;
    core::InstallDesktopSeams();
    core::InstallHelpKey();
    core::InstallPortSelectDialog();
    main_window::InstallSetupViewOpeners();
    main_window::MainWindow window;
    core::InstallHelpWindow(&window);
    // VELTRA_DROP_LINK: pulling the simulated analyser's cable by hand, for trials.
    const auto linkFaults = main_window::InstallLinkFaultsFromEnvironment(window);
    core::WaitWindowService progressWindow(&window);
    core::TipWindowService tipWindow(&window);
    main_window::MessageWindowService messageWindow(&window);
    return main_window::RunProgram(window, main_window::CommandLineText(QApplication::arguments()));
}
