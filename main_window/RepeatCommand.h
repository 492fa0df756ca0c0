#pragma once
// The Setup menu's repeat-mode command and the repeat dialog that the measurement start opens before a series
// that must be confirmed.
namespace main_window {

class MainWindow;

// Connects the command and gives the measurement start its repeat dialog.
void InstallRepeatCommand(MainWindow& window);

void CmdSetupRepeatMode_Click(MainWindow& window);

} // namespace main_window
