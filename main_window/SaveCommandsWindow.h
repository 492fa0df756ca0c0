#pragma once
// The Save as command with the main window: menu and toolbar, Ctrl+S, F5 and the save prompt after a
// measurement all run it.
class QString;

namespace main_window {

class MainWindow;

// Brings a running measurement's spectrum in first, asks for the remarks and the file, writes it and shows
// the saved file in the File menu and the caption. The poll rests meanwhile.
void SaveSpectrumAs(MainWindow& window);

// A spectrum file was saved: the File menu's recently used files, the title, the caption and the operator's
// next step follow it. The caption ends with the accepted/rejected part only after Save as in this window.
enum class CaptionSuffix { Without, WithRejectTitle };
void ShowSavedSpectrumFile(MainWindow& window, const QString& path, CaptionSuffix suffix);

// The Print command: after the status query (and, during a measurement, the transfer) the Print Manager
// decides between the spectrum in memory and spectrum files.
void PrintFromMenu(MainWindow& window);

// The automatic saving after a measurement with the main window's remarks dialog, File menu and caption; a
// hand-over to Save as arrives as the key F5 after it has returned.
void AutosaveSpectrum(MainWindow& window);

} // namespace main_window
