#include "main_window/ProgramRun.h"

#include "core/HelpWindow.h"
#include "main_window/MainWindow.h"
#include "main_window/TermSignal.h"

#include <QApplication>
#include <QSessionManager>

namespace main_window {

void EndFromOutside(MainWindow& window) {
    (void)window.CloseWithMode(MainWindow::UnloadFromOutside);
    // exit(), not quit(): it also ends the loop of a dialog open before the main loop runs (the start
    // dialog), and any later dialog of the start then returns at once.
    QCoreApplication::exit(0);
}

bool AnswerSessionEnd(MainWindow& window, bool interactionAllowed) {
    if (!interactionAllowed) {
        EndFromOutside(window);
        return true;
    }
    return window.CloseWithMode(MainWindow::UnloadSessionEnd);
}

int RunProgram(MainWindow& window, const QString& commandLine) {
    // Every window of the program, the dialogs of the start included, carries the main window's icon.
    QApplication::setWindowIcon(window.windowIcon());
    const TermSignalWatcher termSignal([&window] { EndFromOutside(window); });
    if (!window.Form_Load(commandLine)) {
        core::CloseHelp();
        return 0;
    }
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& session) {
        if (!AnswerSessionEnd(window, session.allowsInteraction()))
            session.cancel();
    });
    window.showMaximized();
    const int result = QApplication::exec();
    core::CloseHelp();
    return result;
}

} // namespace main_window
