#pragma once
// The report table on the drive: an Office Open XML workbook (.xlsx) that spreadsheet programs open without a
// question. Cells are written as texts and numbers only, never as formulas.
#include "printing/RoiWorkbook.h"

#include <QString>

namespace printing {

// Writes `workbook` to `path` as one whole: composed aside, then put in place by a rename in the target's
// directory, so a failure leaves an existing file as it was and no temporary file behind. False on failure,
// with the reason in `reason`.
[[nodiscard]] bool SaveRoiWorkbook(const RoiWorkbook& workbook, const QString& path, QString& reason);

// The name proposed for a new report table in `directory`: "report000.xlsx" to "report999.xlsx", the first
// number for which neither that name nor the same with ".xls" exists there; empty when all are taken.
[[nodiscard]] QString ProposedReportName(const QString& directory);

} // namespace printing
