#pragma once
// The TREND99 command of the Analysis menu (switching the trend analysis on and off), and the trend windows
// and routines that the measurement, the F10 key and the MCS command reach.
namespace main_window {

class MainWindow;

void InstallTrendMenu(MainWindow& window);
void UninstallTrendMenu();

void CmdAnalysisTrend_Click(MainWindow& window);

} // namespace main_window
