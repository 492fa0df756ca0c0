#pragma once
// The Setup menu's commands that open the setup dialogs (high voltage, MCS, MCA, gating) and the energy
// calibration, each following the convention of SetupCommands.h. The high-voltage command is also the main
// window's public CmdSetupHighVoltage_Click; the measurement start opens the same dialog.
namespace main_window {

class MainWindow;

// Connects the commands, and gives the setup dialogs and the measurement start what they need of the window.
void InstallSetupMenu(MainWindow& window);
void UninstallSetupMenu();

void CmdSetupMcs_Click(MainWindow& window);
void CmdSetupMca_Click(MainWindow& window);
void CmdSetupGating_Click(MainWindow& window);
// Analysis > Energy calibration, by the same convention.
void CmdAnalysisECalibration_Click(MainWindow& window);
// Analysis > ROI table: the ROI table window, or its activation with the warning sound when it is shown.
void CmdAnalysisRoiTable_Click(MainWindow& window);

} // namespace main_window
