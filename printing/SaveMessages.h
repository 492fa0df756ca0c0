#pragma once
// What Save as and the automatic saving share: their two-line messages and the report written beside a saved
// spectrum file.
#include <QString>

#include <functional>

namespace printing {

enum class Sound { None, Warning };

// Writes a file; false when it could not, then `reason` (when given) says why.
using FileWriter = std::function<bool(const QString& path, QString* reason)>;

// "line1", an empty line, "line2"; OK, exclamation icon; the warning sound first when asked for.
void ShowSaveMessage(const QString& line1, const QString& line2, Sound sound);

// The second line of a failed write: the writer's reason, or a general one when it gave none.
QString NotWrittenLine(const QString& reason);

// Which line leads when the report beside a spectrum lacks room: the automatic save puts "The disk is full!"
// first, Save as "Cannot save the report.".
enum class RoomLine { DiskFirst, ReportFirst };

// The report beside a saved spectrum file, named like it with "rep" as its last three characters, written by
// `writer` (the report writer with the progress window unless given). Lacking room or a failed write is said;
// the spectrum file stands either way.
void SaveReportBeside(const QString& spectrumPath, Sound sound, RoomLine order,
                      const FileWriter& writer = {});

} // namespace printing
