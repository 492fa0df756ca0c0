#pragma once
// The File menu's Preferences command: the preferences dialog with the poll stopped, and afterwards the
// toolbar buttons' pressed states, the smoothing command's caption, the inspection dialog when inspection
// prompting has just been switched on, and the display brought up to date.
namespace main_window {

class MainWindow;

// Connects the command and gives the preferences dialog the main window's toolbar and palette.
void InstallPreferencesCommand(MainWindow& window);
void UninstallPreferencesCommand();

void CmdFilePreferences_Click(MainWindow& window);

} // namespace main_window
