#pragma once
// The Save as command with the main window: menu and toolbar, Ctrl+S, F5 and the save prompt after a
// measurement all run it.
namespace main_window {

class MainWindow;

// Brings a running measurement's spectrum in first, asks for the remarks and the file, writes it and shows
// the saved file in the File menu and the caption. The poll rests meanwhile.
void SaveSpectrumAs(MainWindow& window);

} // namespace main_window
