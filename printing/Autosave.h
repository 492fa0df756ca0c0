#pragma once
// The automatic saving after a measurement: the spectrum file under a name the program makes up in the
// autosave directory (numbered, or the facility code), the report beside it when asked for, without a file
// dialog. Where it cannot or may not save, it hands over to Save as.
#include <QString>

#include <cstdint>

namespace printing {

// What the automatic saving needs of the main window.
class AutosaveHost {
public:
    virtual ~AutosaveHost() = default;
    // The remarks dialog, modal: the main remarks filled from sRemark1, the additional ones empty and first
    // in the tab order. Whichever button closes it, the saving goes on.
    virtual void ShowRemarksWindow() = 0;
    // A spectrum file was saved: the recently used files and the File menu, the title, the caption and the
    // operator's next step follow it as after Save as.
    virtual void ShowSavedSpectrumFile(const QString& path) = 0;
    // F5 for the main window: its Save as runs once the automatic saving has returned.
    virtual void QueueSaveKey() = 0;
};

// The numbered file name: the begin and the number with five digits ("INS00042.spe").
[[nodiscard]] QString NumberedFileName(const QString& begin, int32_t number);
// The directory and a file name in it, with one separator between.
[[nodiscard]] QString PathInDirectory(const QString& directory, const QString& name);
// The report beside a spectrum file: its path with "rep" in place of its last three characters.
[[nodiscard]] QString ReportPathOf(const QString& spectrumPath);

void AutosaveSpectrum(AutosaveHost& host);

} // namespace printing
