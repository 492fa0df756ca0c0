#pragma once
// The text report: the spectrum in memory and the analyser's setup as people read and print them. Nothing in
// the program reads it back.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace core {
struct ProgramState;
class ProgressLine;
} // namespace core

namespace printing {

// The room a report is given on the drive before it is written.
inline constexpr int32_t kReportFileSize = 16384;

// The report's lines without their line ends; the last one is empty. The device sections show the live
// records as they stand.
[[nodiscard]] QStringList ReportLines(const core::ProgramState& state);

// Writes the report of the spectrum in memory to `path`, put in place only when complete (an existing file
// stays as it was when writing fails), then lets the progress window's bar run for about a second. True when
// written; then the spectrum counts as saved: the inspector chose this form to keep it. On failure `reason`,
// when given, says why.
[[nodiscard]] bool WriteReportFile(const QString& path, QString* reason = nullptr);
// The same for the trend evaluation window, its progress shown as a text line there.
[[nodiscard]] bool WriteTrendReportFile(const QString& path, core::ProgressLine& progress,
                                        QString* reason = nullptr);

} // namespace printing
