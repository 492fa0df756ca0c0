#pragma once
// Small helpers of the spectrum-file readers: the name prefix and the directory of a path, the date of the
// "$DATE_MEA:" line and the two parts of the remark.
#include <QString>

namespace spectrum_file {

// At most the first three characters of the file name, cut before a "." among them
// ("/data/XYZ000012.spe" gives "XYZ").
QString FileTitleOf(const QString& path);
// The path up to its last separator, without it; empty when the path has none.
QString DirectoryOf(const QString& path);

// A date with optional time as line 1 of "$DATE_MEA:" holds it: month/day/year (or day first when only that
// reads as a date), "-" or "." also accepted as separators. Returns a date value (days since 1899-12-30,
// the fraction the time of day), 0 when the text is no date.
double ParseFileDate(const QString& text);

struct RemarkParts {
    QString part1;
    QString part2;
};
// Splits the remark read from "$SPEC_REM:" at its first run of ten "-"; the separator and one line break
// after it are dropped.
RemarkParts SplitRemark(const QString& text);

// The spectrum file's ending, compared without regard to case.
bool IsSpectrumFileName(const QString& path);

} // namespace spectrum_file
