#pragma once
// What Save as and the automatic saving share: their two-line messages and the report written beside a saved
// spectrum file.
#include <QString>

#include <functional>

namespace printing {

enum class Sound { None, Warning };

// "line1", an empty line, "line2"; OK, exclamation icon; the warning sound first when asked for.
void ShowSaveMessage(const QString& line1, const QString& line2, Sound sound);

// The report beside a saved spectrum file, named like it with "rep" as its last three characters, written by
// `writer` (the report writer with the progress window unless given). Lacking room or a failed write is said;
// the spectrum file stands either way.
void SaveReportBeside(const QString& spectrumPath, Sound sound,
                      const std::function<bool(const QString&)>& writer = {});

} // namespace printing
