/*
 * Turns the ROI table in memory into an .xlsx file by way of a temporary one. SaveRoiWorkbook lets
 * libxlsxwriter compose the workbook in the temp directory, with one WriteSheet call per sheet;
 * the sheets share the Formats and one Calls object that collects errors. The bytes are read back
 * and handed to SaveFileBytes for the real target only when the library, including its closing
 * call, reported no error. ProposedReportName stands apart from this and only looks for a free
 * name.
 */
#include "printing/RoiWorkbookFile.h"

#include "spectrum_file/SpectrumFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace printing {
namespace {

// The formats a workbook needs, created once for all its sheets.
struct Formats {
    // Both formats belong to the workbook: workbook_close releases them, so neither pointer may be
    // used after it.
    lxw_format* rightAligned = nullptr;
    lxw_format* fixed3 = nullptr;
};

// Keeps the first failure of the library's calls; the rest of the workbook is still written so that it is
// released as a whole.
class Calls {
public:
    void Check(lxw_error error) {
        if (error != LXW_NO_ERROR && first_ == LXW_NO_ERROR)
            first_ = error;
    }
    [[nodiscard]] lxw_error First() const { return first_; }

private:
    lxw_error first_ = LXW_NO_ERROR;
};

// The order of the calls is the order of the tabs. A sheet that cannot be added is recorded as an
// error and skipped, which leaves the book fit to be closed.
void WriteSheet(lxw_workbook* book, const WorkbookSheet& sheet, const Formats& formats, bool active,
                Calls& calls) {
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
    if (!ws) {
        calls.Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return;
    }
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
        const WorkbookColumn& column = sheet.columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        lxw_format* numberFormat = column.format == NumberFormat::Fixed3 ? formats.fixed3 : nullptr;
        // One library call sets width and number format together, so a column that needs only the
        // format passes the default width along. A column with neither is left alone.
        if (column.width || numberFormat)
            calls.Check(
                worksheet_set_column(ws, col, col, column.width.value_or(LXW_DEF_COL_WIDTH), numberFormat));
        if (!column.header.isEmpty())
            calls.Check(worksheet_write_string(ws, 0, col, column.header.toUtf8().constData(),
                                               column.headerRightAligned ? formats.rightAligned : nullptr));
    }
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        // The library counts rows from 0 and kFirstDataRow from 1: r = 0 gives 0 + 3 - 1 = 2, the
        // third row of the sheet.
        const auto row = static_cast<lxw_row_t>(r + WorkbookSheet::kFirstDataRow - 1);
        const auto& cells = sheet.rows[r];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            // An empty cell (monostate) matches neither branch, so nothing is written for it.
            if (const auto* text = std::get_if<QString>(&cells[c])) {
                calls.Check(worksheet_write_string(ws, row, col, text->toUtf8().constData(), nullptr));
            } else if (const auto* number = std::get_if<double>(&cells[c])) {
                // A row may hold more cells than there are columns; the size test keeps the
                // surplus ones from reading past the column list.
                const bool fixed3 =
                    c < sheet.columns.size() && sheet.columns[c].format == NumberFormat::Fixed3;
                calls.Check(worksheet_write_number(ws, row, col, *number, fixed3 ? formats.fixed3 : nullptr));
            }
        }
    }
    if (active)
        worksheet_activate(ws);
}

} // namespace

bool SaveRoiWorkbook(const RoiWorkbook& workbook, const QString& path, QString& reason) {
    // The library writes to a file name of its own; the workbook is composed there and then put in place.
    QTemporaryFile staging(QDir::tempPath() + QStringLiteral("/veltra-report-XXXXXX.xlsx"));
    if (!staging.open()) {
        reason = staging.errorString();
        return false;
    }
    staging.close();
    lxw_workbook* book = workbook_new(QFile::encodeName(staging.fileName()).constData());
    if (!book) {
        reason = QStringLiteral("The workbook could not be created.");
        return false;
    }
    Formats formats;
    formats.rightAligned = workbook_add_format(book);
    format_set_align(formats.rightAligned, LXW_ALIGN_RIGHT);
    formats.fixed3 = workbook_add_format(book);
    format_set_num_format(formats.fixed3, "0.000");
    Calls calls;
    for (std::size_t k = 0; k < workbook.sheets.size(); ++k)
        WriteSheet(book, workbook.sheets[k], formats, static_cast<int>(k) == workbook.activeSheet, calls);
    // Closing writes the file and frees the book with its sheets and formats, so it has to run
    // even after an earlier error.
    calls.Check(workbook_close(book));
    if (calls.First() != LXW_NO_ERROR) {
        reason = QString::fromUtf8(lxw_strerror(calls.First()));
        return false;
    }
    QFile composed(staging.fileName());
    if (!composed.open(QIODevice::ReadOnly)) {
        reason = composed.errorString();
        return false;
    }
    // readAll returns whatever it got before a failure, hence the error test before the bytes are
    // used.
    const QByteArray bytes = composed.readAll();
    if (composed.error() != QFileDevice::NoError) {
        reason = composed.errorString();
        return false;
    }
    return spectrum_file::SaveFileBytes(path, bytes.toStdString(), &reason);
}

// With report000.xlsx and report001.xls in the directory the result is report002.xlsx. Nothing is
// created or reserved.
QString ProposedReportName(const QString& directory) {
    const QDir dir(directory);
    for (int n = 0; n <= 999; ++n) {
        const QString stem = QStringLiteral("report%1").arg(n, 3, 10, QLatin1Char('0'));
        const QString name = stem + QStringLiteral(".xlsx");
        if (!dir.exists(name) && !dir.exists(stem + QStringLiteral(".xls")))
            return name;
    }
    return QString();
}

} // namespace printing
