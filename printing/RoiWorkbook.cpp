/*
 * Turns the ROIs of spectrum files into the rows of a workbook with three sheets: MCS in channels,
 * MCA in channels and MCA in keV. The workbook is created with its headings first. Then, for each
 * file, ResetRoiExport clears the shared record before reading and AppendRoiRows adds rows to all
 * three sheets. FormatRoiWorkbook comes once at the end, because it sorts the rows and fits column
 * widths to what they show. Cells hold a number, a text or nothing, and rows may be shorter than
 * the heading.
 */
#include "printing/RoiWorkbook.h"

#include "core/Rounding.h"
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>
#include <cmath>

namespace printing {
namespace {

// Spreadsheet letters as indices counted from 0, so C is index 2.
enum Column { A = 0, B, C, D, E, F, G, H, I, J, K, L };

WorkbookSheet SheetWithHeaders(const QString& name, const QStringList& headers) {
    WorkbookSheet sheet;
    sheet.name = name;
    for (const QString& header : headers)
        sheet.columns.push_back(WorkbookColumn{header, NumberFormat::General, false, std::nullopt});
    return sheet;
}

// The twelve headings stand in the order of the letters A to L that PeakColumns writes to, and
// both MCA sheets use them. The second is empty because B is only a narrow gap.
const QStringList kMcaHeaders = {QStringLiteral("File name"),  QString(),
                                 QStringLiteral("ROI begin"),  QStringLiteral("ROI end"),
                                 QStringLiteral("Centroid"),   QStringLiteral("Integral"),
                                 QStringLiteral("Area"),       QStringLiteral("Area error"),
                                 QStringLiteral("Area (CPS)"), QStringLiteral("Area error (CPS)"),
                                 QStringLiteral("FWHM"),       QStringLiteral("FWTM")};

// A row under construction: cells are written by column, the row grows as far as needed.
class RowWriter {
public:
    explicit RowWriter(const QString& name) { Set(A, name); }
    void Set(int column, WorkbookCell value) {
        const auto c = static_cast<std::size_t>(column);
        // Columns passed over stay empty: writing C to a row that holds just A grows it from one
        // cell to three and leaves B empty.
        if (cells_.size() <= c)
            cells_.resize(c + 1);
        cells_[c] = std::move(value);
    }
    void Number(int column, double value) { Set(column, value); }
    // Moves the cells out, so the writer is finished after this call.
    std::vector<WorkbookCell> Take() { return std::move(cells_); }

private:
    std::vector<WorkbookCell> cells_;
};

// Area and area error per second of real time, rounded halves to even; nothing without a real time.
void PerSecond(RowWriter& row, const qornfncs::PeakFigures& peak, double realTime) {
    if (realTime == 0)
        return;
    // For example, an area of 5 in 2 s is 2.5 and becomes 2, while 7 in 2 s is 3.5 and becomes 4.
    row.Number(I, core::RoundHalfEvenTo<int32_t>(peak.lArea / realTime));
    row.Number(J, core::RoundHalfEvenTo<int32_t>(peak.lAreaError / realTime));
}

// Columns E to L of an MCA row, written only when the ROI holds a peak (its centroid is not 0): the centroid
// and the widths as the sheet shows them, the counts as they are.
void PeakColumns(RowWriter& row, const qornfncs::PeakFigures& peak, double realTime, double centroid,
                 double fwhm, double fwtm) {
    row.Number(E, centroid);
    row.Number(F, peak.dIntegral);
    row.Number(G, peak.lArea);
    row.Number(H, peak.lAreaError);
    PerSecond(row, peak, realTime);
    row.Number(K, fwhm);
    row.Number(L, fwtm);
}

// Numbers before texts before empty cells; texts without regard to letter case.
int CompareCells(const WorkbookCell& a, const WorkbookCell& b) {
    const auto rank = [](const WorkbookCell& cell) {
        return std::holds_alternative<double>(cell) ? 0 : std::holds_alternative<QString>(cell) ? 1 : 2;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0) {
        const double x = std::get<double>(a), y = std::get<double>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ra == 1)
        return std::get<QString>(a).compare(std::get<QString>(b), Qt::CaseInsensitive);
    return 0;
}

// Rows end at their last written cell, so a column may be missing. Such a cell counts as empty and
// sorts after numbers and texts. The empty cell is static because a reference to it is returned.
const WorkbookCell& CellAt(const std::vector<WorkbookCell>& row, int column) {
    static const WorkbookCell kEmpty;
    const auto c = static_cast<std::size_t>(column);
    return c < row.size() ? row[c] : kEmpty;
}

// Rows of equal keys keep their order, as the spreadsheet's own sort does.
void SortRows(WorkbookSheet& sheet, const std::vector<int>& keys) {
    // The first key on which two rows differ decides. With the keys A and C, rows are ordered by
    // file name and, within a file, by ROI begin.
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [&keys](const auto& x, const auto& y) {
        for (const int key : keys)
            if (const int order = CompareCells(CellAt(x, key), CellAt(y, key)); order != 0)
                return order < 0;
        return false;
    });
}

// The width that shows the longest text of the column, header included.
void FitColumn(WorkbookSheet& sheet, int column) {
    // Measures the text in the column's number format, so the format has to be set before. One
    // character is added as margin: a longest text of 10 characters, such as "Area (CPS)", gives a
    // width of 11.
    WorkbookColumn& col = sheet.columns[static_cast<std::size_t>(column)];
    qsizetype longest = col.header.size();
    for (const auto& row : sheet.rows)
        longest = std::max(longest, ShownText(CellAt(row, column), col.format).size());
    col.width = static_cast<double>(longest) + 1;
}

// Sets the number formats before fitting the widths, since the format decides how long a number is
// when shown. The headings from C onwards are right aligned because numbers stand below them.
void FormatSheet(WorkbookSheet& sheet, const std::vector<int>& fixed3, const std::vector<int>& sortKeys,
                 const std::vector<int>& fitted) {
    for (std::size_t c = C; c < sheet.columns.size(); ++c)
        sheet.columns[c].headerRightAligned = true;
    sheet.columns[B].width = 1;
    for (const int c : fixed3)
        sheet.columns[static_cast<std::size_t>(c)].format = NumberFormat::Fixed3;
    SortRows(sheet, sortKeys);
    for (const int c : fitted)
        FitColumn(sheet, c);
}

} // namespace

RoiWorkbook CreateRoiWorkbookHeaders() {
    RoiWorkbook workbook;
    // This sheet has no centroid, so its counts start at E, whereas on the MCA sheets E is the
    // centroid and the integral stands in F.
    workbook.sheets[McsChannels] = SheetWithHeaders(
        QStringLiteral("MCS ROIs (Channel)"),
        {QStringLiteral("File name"), QString(), QStringLiteral("ROI begin"), QStringLiteral("ROI end"),
         QStringLiteral("Integral"), QStringLiteral("Area"), QStringLiteral("Area error")});
    workbook.sheets[McaChannels] = SheetWithHeaders(QStringLiteral("MCA ROIs (Channel)"), kMcaHeaders);
    workbook.sheets[McaEnergies] = SheetWithHeaders(QStringLiteral("MCA ROIs (keV)"), kMcaHeaders);
    return workbook;
}

// The values mean "nothing read": a count of -1 gives a row with just the file name, and a slope
// of 0 marks the file as not calibrated in AppendRoiRows.
void ResetRoiExport(core::SpectrumRecord& secondary, spectrum_file::ReportFileValues& values) {
    secondary.nRoiCount = {-1, -1};
    secondary.dRealTime = -1;
    values.fReportECalChannels = {};
    values.fReportECalEnergies = {};
    values.fReportECalFit = {};
    values.fReportECalCoefficients = {};
}

void AppendRoiRows(RoiWorkbook& workbook, const QString& name, const core::SpectrumRecord& secondary,
                   const spectrum_file::ReportFileValues& values) {
    const auto mcs = secondary.lData[core::row::Mcs];
    const auto mca = secondary.lData[core::row::Mca];
    // Only the upper end is limited. A negative count stays negative, takes the "fewer than 1"
    // branch below and runs no loop.
    const int mcsRois = std::min<int>(secondary.nRoiCount[0], core::kMaxRois);
    const int mcaRois = std::min<int>(secondary.nRoiCount[1], core::kMaxRois);
    const auto roi = [&secondary](int view, int k) {
        return secondary.Roi[static_cast<std::size_t>(view)][static_cast<std::size_t>(k)];
    };

    auto& mcsRows = workbook.sheets[McsChannels].rows;
    // A file without ROIs still gets a row with its name. MakeReportTable relies on this to tell
    // whether any file was read.
    if (mcsRois < 1)
        mcsRows.push_back(RowWriter(name).Take());
    for (int k = 0; k < mcsRois; ++k) {
        const core::RoiLimits r = roi(0, k);
        RowWriter row(name);
        row.Number(C, r.nBegin);
        row.Number(D, r.nEnd);
        const auto peak = qornfncs::ComputePeakInfo(mcs, r.nBegin, r.nEnd, values.nReportChannels[0]);
        row.Number(E, peak.dIntegral);
        row.Number(F, peak.lArea);
        row.Number(G, peak.lAreaError);
        mcsRows.push_back(row.Take());
    }

    auto& channelRows = workbook.sheets[McaChannels].rows;
    if (mcaRois < 1)
        channelRows.push_back(RowWriter(name).Take());
    for (int k = 0; k < mcaRois; ++k) {
        const core::RoiLimits r = roi(1, k);
        RowWriter row(name);
        row.Number(C, r.nBegin);
        row.Number(D, r.nEnd);
        const auto peak = qornfncs::ComputePeakInfo(mca, r.nBegin, r.nEnd, values.nReportChannels[1]);
        // Without a peak the row keeps the name and the ROI limits, and the columns from E onwards
        // stay empty.
        if (peak.dCentroid != 0)
            PeakColumns(row, peak, secondary.dRealTime, peak.dCentroid, peak.dFwhm, peak.dFwtm);
        channelRows.push_back(row.Take());
    }

    auto& energyRows = workbook.sheets[McaEnergies].rows;
    const auto& k3 = values.fReportECalCoefficients;
    // The slope must be greater than 0.001f. If it is not, the file gets a single row with the
    // note instead of one for each ROI; a calibrated file without ROIs gets a row with just its
    // name.
    const bool calibrated = k3[0] > 0.001f;
    if (!calibrated || mcaRois < 1) {
        RowWriter row(name);
        if (!calibrated)
            row.Set(C, kNotCalibrated);
        energyRows.push_back(row.Take());
        return;
    }
    const double slope = k3[0], offset = k3[1], quadratic = k3[2];
    // With slope 0.5, offset 1 and square term 0.001, channel 100 gives 10 + 50 + 1 = 61 keV.
    const auto energy = [&](double p) { return quadratic * p * p + slope * p + offset; };
    // The energy between two channel positions. The offset cancels out, which is why a width must
    // not go through energy(). With slope 0.5 and square term 0.001, the edges 100 and 110 give
    // 0.001 * 2100 + 0.5 * 10 = 7.1 keV. The absolute values make the order of the edges
    // irrelevant.
    const auto width = [&](double a, double b) {
        const double fa = static_cast<float>(a), fb = static_cast<float>(b);
        return static_cast<double>(
            static_cast<float>(quadratic * std::abs(fb * fb - fa * fa) + slope * std::abs(fb - fa)));
    };
    for (int k = 0; k < mcaRois; ++k) {
        const core::RoiLimits r = roi(1, k);
        RowWriter row(name);
        row.Number(C, energy(r.nBegin));
        row.Number(D, energy(r.nEnd));
        // The extended figures are needed for the left and right edges that width() takes; the
        // plain ones used for the channel sheet give the finished widths.
        const auto peak = qornfncs::ComputePeakInfoEx(mca, r.nBegin, r.nEnd, values.nReportChannels[1]);
        if (peak.dCentroid != 0)
            PeakColumns(row, peak, secondary.dRealTime, energy(peak.dCentroid),
                        width(peak.dFwhmLeft, peak.dFwhmRight), width(peak.dFwtmLeft, peak.dFwtmRight));
        energyRows.push_back(row.Take());
    }
}

// The keV sheet also shows the ROI limits with three decimals, as they are energies there and
// whole channels on the other sheets. The MCS sheet is sorted by file name alone, and the stable
// sort keeps the ROIs of a file in the order they were added.
void FormatRoiWorkbook(RoiWorkbook& workbook) {
    FormatSheet(workbook.sheets[McsChannels], {}, {A}, {A});
    FormatSheet(workbook.sheets[McaChannels], {E, K, L}, {A, C}, {A, I, J});
    FormatSheet(workbook.sheets[McaEnergies], {C, D, E, K, L}, {A, C}, {A, I, J});
    workbook.activeSheet = McsChannels;
}

// FitColumn counts the characters of this text, so it has to match what the sheet shows: 12.5 is
// "12.500" in the Fixed3 format and "12.5" in the general one.
QString ShownText(const WorkbookCell& cell, NumberFormat format) {
    if (const auto* text = std::get_if<QString>(&cell))
        return *text;
    const auto* number = std::get_if<double>(&cell);
    if (!number)
        return QString();
    if (format == NumberFormat::Fixed3)
        return QString::number(*number, 'f', 3);
    // The spreadsheet's general format: whole numbers in full, others to ten significant digits.
    if (std::floor(*number) == *number && std::abs(*number) < 1e11)
        return QString::number(static_cast<qint64>(*number));
    // Also reached by whole numbers from 1e11 upwards, which then appear with an exponent. One
    // third gives 0.3333333333.
    return QString::number(*number, 'g', 10);
}

} // namespace printing
