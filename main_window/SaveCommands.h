#pragma once
// Save as: the file dialog it sets up, the checks of the chosen file, the writing, and what a saved spectrum
// file changes afterwards (recently used files, prompt, title, caption). These are the steps that need no
// window; the command that runs them with the main window is in SaveCommandsWindow.h.
#include "core/Seams.h"
#include "printing/SaveByEnding.h"

#include <QString>

#include <array>
#include <optional>

namespace main_window {

using printing::RemarksPromptDue;
using printing::SaveDialogRequest;

// Everything that follows the file dialog up to the written file: a read-only target is refused, the chosen
// name becomes the current spectrum file, the type is taken from the ending (".spe", ".tka" or ".rep", any
// letter case), the room on the drive is checked and the file written; with "Autosave report file" the report
// goes beside a spectrum file. Each refusal and failure shows its message. True when a spectrum file was
// written (a toolkit file or a report counts as saving the spectrum but changes nothing else).
[[nodiscard]] bool SaveChosenFile(const QString& path);

// After a spectrum file was written: the recently used files, the operator's next step and the spectrum's
// title. True when the recently used files changed (so that the File menu shows them anew).
bool NoteSavedSpectrumFile(const QString& path);

// The recently used files with `path` on top, the others moved down and the oldest dropped; a path that is
// listed already moves up from its place. False, with nothing changed, when it is on top already. Paths
// compare as exact texts.
bool PutOnTopOfRecentFiles(std::array<QString, 4>& files, const QString& path);

// Removes entry `index` (0..3) of the recently used files: the later ones move up, the last slot empties.
void RemoveFromRecentFiles(std::array<QString, 4>& files, int index);

// The spectrum's title for a file: " [" + the shortened directory + "/" + the file name + "]".
QString SpectrumTitleOfFile(const QString& path);

// The main window's caption of a screen: "Veltra (I)", the title, which screen, and the rejected part.
QString ScreenCaption(const QString& title, const QString& rejectTitle, bool evaluationScreen);

// The caption once a spectrum file was saved; nullopt while a measurement runs on the live acquire screen,
// whose caption stays.
std::optional<QString> CaptionAfterSave(const QString& title, const QString& rejectTitle,
                                        bool evaluationScreen, bool acquiring);

} // namespace main_window
