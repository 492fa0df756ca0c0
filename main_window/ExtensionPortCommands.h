#pragma once
// The main window's commands and hooks of the extension port, diagnostics, debug and summary windows:
// Help > Diagnostics, Setup > Extension port, Setup > Setup summary, Analysis > Data input from extension
// port, Ctrl+D and Esc, the poll's and the transfers' refreshes, and the debug text of the spectrum file.
namespace main_window {

class MainWindow;

void InstallExtensionPortCommands(MainWindow& window);

} // namespace main_window
