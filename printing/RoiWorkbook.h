#pragma once
// The report table: a workbook that lists the ROIs of many spectrum files side by side, one row per ROI and
// file, on three sheets: the MCS ROIs in channels, the amplitude-spectrum ROIs in channels and the same in
// keV. It is built in memory (headers, then the rows of each file read, then sorting and formatting) and
// written as a whole at the end (RoiWorkbookFile.h).
#include "core/SpectrumRecord.h"
#include "spectrum_file/QuickReader.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace printing {

// What a cell holds: nothing, a text or a number. Never a formula: a file name that begins with "=" is text.
using WorkbookCell = std::variant<std::monostate, QString, double>;

// How a column's numbers are shown.
enum class NumberFormat { General, Fixed3 }; // Fixed3: "0.000"

struct WorkbookColumn {
    QString header;
    NumberFormat format = NumberFormat::General;
    bool headerRightAligned = false;
    std::optional<double> width; // in characters; none: the spreadsheet's default
};

struct WorkbookSheet {
    QString name;
    std::vector<WorkbookColumn> columns;         // A, B, C ...
    std::vector<std::vector<WorkbookCell>> rows; // the data rows, from row 3 on (row 2 stays empty)

    // The spreadsheet row that the next appended row takes.
    [[nodiscard]] int NextRow() const { return static_cast<int>(rows.size()) + kFirstDataRow; }
    static constexpr int kFirstDataRow = 3;
};

enum RoiSheet { McsChannels = 0, McaChannels = 1, McaEnergies = 2 };

struct RoiWorkbook {
    std::array<WorkbookSheet, 3> sheets;
    int activeSheet = 0; // the sheet the workbook opens on
};

inline const QString kNotCalibrated = QStringLiteral("Energy Calibration is not determinate.");

// A new workbook with the three sheets named and their header rows.
[[nodiscard]] RoiWorkbook CreateRoiWorkbookHeaders();

// Clears what the previous file left before the next one is read: no ROIs (-1), real time -1, no calibration.
void ResetRoiExport(core::SpectrumRecord& secondary, spectrum_file::ReportFileValues& values);

// Appends the rows of the file just read, named `name` (without its directory), to the three sheets.
void AppendRoiRows(RoiWorkbook& workbook, const QString& name, const core::SpectrumRecord& secondary,
                   const spectrum_file::ReportFileValues& values);

// Header alignment, column widths (the fitted ones from their longest shown text), number formats and the
// order of the rows: by file name, on the MCA sheets then by ROI begin. The MCS sheet opens first.
void FormatRoiWorkbook(RoiWorkbook& workbook);

// The text a spreadsheet shows for a cell of a column of that format.
[[nodiscard]] QString ShownText(const WorkbookCell& cell, NumberFormat format);

} // namespace printing
