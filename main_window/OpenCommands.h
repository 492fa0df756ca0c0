#pragma once
// File > Open (menu, toolbar, Ctrl+O), the four recently used files of the File menu and Setup > Read setup
// file: each reads a spectrum file with the poll resting, presents it on the evaluation screen, clears the
// analyser's memory and brings the TREND99 switch in line with the file.
namespace main_window {

class MainWindow;

// Connects the three commands and installs the continuation of the reader with the windows it asks through.
void InstallOpenCommands(MainWindow& window);

void CmdFileOpen_Click(MainWindow& window);
void CmdFileFiles_Click(MainWindow& window, int index);
void CmdSetupRead_Click(MainWindow& window);

} // namespace main_window
