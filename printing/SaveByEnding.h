#pragma once
// What follows a save dialog, for Save as and for the trend evaluation window alike: a read-only target is
// refused, the chosen name becomes the current spectrum file, the kind of file is taken from the ending
// (".spe", ".tka" or ".rep", any letter case; any other is refused), the room on the drive is checked and the
// file written; with "Autosave report file" the report goes beside a spectrum file. Each refusal and failure
// shows its message, and the first failure ends the save.
#include "core/Seams.h"
#include "printing/SaveMessages.h"

#include <QString>

#include <functional>

namespace printing {

// The file dialog of Save as: the facility code as proposed name when inspection prompting is on and the code
// is set, else the current spectrum file; the favourite data directory; the spectrum, toolkit (only with an
// amplitude spectrum) and report types.
core::FileDialogRequest SaveDialogRequest();

// Before the file dialog: true when the remarks are to be asked for. Otherwise the additional remarks of the
// last file are dropped when remarks are not prompted for at all, and an automatic save's "asked already"
// is used up.
[[nodiscard]] bool RemarksPromptDue();

// The writers of the three kinds of file; each true when its file was written.
struct SaveWriters {
    FileWriter spectrum;
    FileWriter toolkit;
    FileWriter report;
};
// The writers that show their progress in the progress window.
[[nodiscard]] SaveWriters WritersWithProgressWindow();

// True when a spectrum file was written (a toolkit file or a report counts as saving the spectrum but
// changes nothing else).
[[nodiscard]] bool SaveChosenFile(const QString& path, const SaveWriters& writers);

} // namespace printing
