#pragma once
// The program's run once its services are installed: the start, the event loop, and the two ways the
// program is ended from outside (a termination signal, the desktop session ending).
#include <QString>

namespace main_window {

class MainWindow;

// Ended from outside: no question, the analyser's link left as it is, the settings saved; every event loop
// ends, a modal dialog's included.
void EndFromOutside(MainWindow& window);

// The desktop session asks to end. When it allows interaction, the quit questions run as at a shutdown of
// the system and may refuse (false); when it does not, the program ends as from outside.
[[nodiscard]] bool AnswerSessionEnd(MainWindow& window, bool interactionAllowed);

// Starts the program with the command line's arguments as one text and runs it to its end: the exit code.
// The termination signal is watched from before the start dialog on.
int RunProgram(MainWindow& window, const QString& commandLine);

} // namespace main_window
