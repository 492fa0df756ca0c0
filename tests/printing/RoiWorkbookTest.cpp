// The report table's workbook: the rows each file gives on the three sheets, their order and formats, and the
// .xlsx file read back part by part with unzip.
#include "printing/RoiWorkbook.h"
#include "printing/RoiWorkbookFile.h"
#include "tests/printing/ExportTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserFileRights.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using printing::NumberFormat;
using printing::RoiWorkbook;
using printing::WorkbookCell;
using printing::WorkbookSheet;
using spectrum_file::ReportFileValues;

// A file as the report reader leaves it: 1024 channels a view, a peak of 1000 counts at channels 13 to 17
// (background 0, so its area is its integral and its centroid channel 15) and one of 1400 counts at 43 to 47.
struct FileRead {
    // Owned through a pointer, so a FileRead can be moved but not copied. Append takes it by
    // reference, which lets a test pass a temporary.
    std::unique_ptr<core::SpectrumRecord> record = std::make_unique<core::SpectrumRecord>();
    ReportFileValues values;

    FileRead() {
        // The sums are 1000 and 1400. Both peaks are symmetric, so the centroid must be the middle
        // channel.
        const uint32_t small[] = {100, 200, 400, 200, 100};
        const uint32_t large[] = {140, 280, 560, 280, 140};
        // Both views get the same counts, so the MCS sheet and the amplitude sheets must agree on
        // integral, area and area error.
        for (int row : {core::row::Mcs, core::row::Mca})
            for (int k = 0; k < 5; ++k) {
                record->lData[row][static_cast<std::size_t>(13 + k)] = small[k];
                record->lData[row][static_cast<std::size_t>(43 + k)] = large[k];
            }
        values.nReportChannels = {1024, 1024};
        record->dRealTime = 400; // 1000 / 400 = 2.5 and 1400 / 400 = 3.5 counts per second
        // The limits leave empty channels on both sides of each peak, which puts the background
        // line at 0.
        Rois(0, {{10, 20}, {40, 50}});
        Rois(1, {{10, 20}, {40, 50}});
    }
    // View 0 is MCS, view 1 amplitude. The limits are written from the first place on and the
    // count is set to match, so after a shorter list the old limits remain in the array but lie
    // beyond the count: {{30, 31}} leaves {40, 50} in place with a count of 1.
    void Rois(int view, std::vector<core::RoiLimits> rois) {
        const auto v = static_cast<std::size_t>(view);
        for (std::size_t k = 0; k < rois.size(); ++k)
            record->Roi[v][k] = rois[k];
        record->nRoiCount[v] = static_cast<int16_t>(rois.size());
    }
    // Without this call the slope stays 0 and the file counts as uncalibrated. It returns the
    // object itself so that it can be chained on a temporary.
    FileRead& Calibrated() {
        values.fReportECalCoefficients = {0.5f, 10.0f, 0.0f}; // E = 0.5 keV x channel + 10 keV
        return *this;
    }
};

// A number or an empty cell gives an empty text, so comparing it with an expected text fails.
QString Text(const WorkbookCell& cell) {
    return std::holds_alternative<QString>(cell) ? std::get<QString>(cell) : QString();
}
// A row shorter than the column fails the test rather than reading past its end.
QString Text(const std::vector<WorkbookCell>& row, std::size_t column) {
    EXPECT_LT(column, row.size());
    return column < row.size() ? Text(row[column]) : QString();
}
// A row holds only as many cells as it needs, so a column past its end counts as empty, just like
// a cell without a value. A cell holding an empty text does not.
bool Empty(const std::vector<WorkbookCell>& row, std::size_t column) {
    return column >= row.size() || std::holds_alternative<std::monostate>(row[column]);
}
// The checks do not stop the test, so something must be returned when the cell is missing or not a
// number. -1e300 makes the caller's comparison fail too, including those that only ask for a value
// above 0.
double Number(const std::vector<WorkbookCell>& row, std::size_t column) {
    EXPECT_LT(column, row.size());
    EXPECT_TRUE(column < row.size() && std::holds_alternative<double>(row[column])) << "column " << column;
    return column < row.size() && std::holds_alternative<double>(row[column]) ? std::get<double>(row[column])
                                                                              : -1e300;
}

// Each test gets its own book, with headers and no rows. Append adds the rows of one file in the
// order of the calls; sorting and formats come only with FormatRoiWorkbook.
class RoiWorkbookTest : public testing_support::VeltraTest {
protected:
    RoiWorkbook book = printing::CreateRoiWorkbookHeaders();

    void Append(const QString& name, const FileRead& file) {
        printing::AppendRoiRows(book, name, *file.record, file.values);
    }
    // 0 is the MCS sheet, 1 the amplitude sheet in channels, 2 the same in keV.
    const WorkbookSheet& Sheet(int k) const { return book.sheets[static_cast<std::size_t>(k)]; }
};

TEST_F(RoiWorkbookTest, SheetsAndHeaders) {
    // The two amplitude sheets share their headers, so a column index means the same on both: 4
    // centroid, 8 and 9 the figures per second, 10 and 11 the widths. The MCS sheet has no
    // centroid, which moves its integral to column 4.
    const QStringList mcaHeaders = {"File name", "",     "ROI begin",  "ROI end",    "Centroid",
                                    "Integral",  "Area", "Area error", "Area (CPS)", "Area error (CPS)",
                                    "FWHM",      "FWTM"};
    struct Case {
        int sheet;
        const char* name;
        QStringList headers;
    };
    const Case cases[] = {
        {0,
         "MCS ROIs (Channel)",
         {"File name", "", "ROI begin", "ROI end", "Integral", "Area", "Area error"}},
        {1, "MCA ROIs (Channel)", mcaHeaders},
        {2, "MCA ROIs (keV)", mcaHeaders},
    };
    for (const Case& c : cases) {
        const WorkbookSheet& sheet = Sheet(c.sheet);
        EXPECT_EQ(sheet.name, QString::fromLatin1(c.name));
        QStringList headers;
        for (const auto& column : sheet.columns)
            headers << column.header;
        EXPECT_EQ(headers, c.headers) << c.name;
        EXPECT_EQ(sheet.NextRow(), 3) << "row 1 the headers, row 2 empty";
    }
}

TEST_F(RoiWorkbookTest, ACalibratedFileWithRealTime) {
    FileRead file;
    file.Calibrated();
    Append(QStringLiteral("a.spe"), file);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Sheet(s).NextRow(), 5) << s;
        // Stops the test here when rows are missing, since the lines below index them directly.
        ASSERT_EQ(Sheet(s).rows.size(), 2u) << "a row for each of the two ROIs on sheet " << s;
    }

    const auto& mcs = Sheet(0).rows;
    EXPECT_EQ(Text(mcs[0], 0), "a.spe");
    EXPECT_TRUE(Empty(mcs[0], 1));
    EXPECT_EQ(Number(mcs[0], 2), 10);
    EXPECT_EQ(Number(mcs[0], 3), 20);
    EXPECT_EQ(Number(mcs[0], 4), 1000); // integral
    EXPECT_EQ(Number(mcs[0], 5), 1000); // area: no background
    EXPECT_EQ(Number(mcs[0], 6), 32);   // area error: the square root of 1000, rounded
    // The MCS row ends with the area error: no centroid, figures per second or widths.
    EXPECT_EQ(mcs[0].size(), 7u);
    EXPECT_EQ(Number(mcs[1], 5), 1400);

    const auto& channels = Sheet(1).rows;
    EXPECT_EQ(Number(channels[0], 4), 15); // centroid
    EXPECT_EQ(Number(channels[0], 5), 1000);
    EXPECT_EQ(Number(channels[0], 6), 1000);
    EXPECT_EQ(Number(channels[0], 7), 32);
    EXPECT_EQ(Number(channels[0], 8), 2) << "2.5 counts per second, halves to even";
    // 0.08 a second, rounded to a whole number.
    EXPECT_EQ(Number(channels[0], 9), 0) << "32 / 400";
    // Half height 200 is met at channels 14 and 16; a tenth, 40, 0.6 of the way from 100 to 0 past 13 and 17.
    EXPECT_NEAR(Number(channels[0], 10), 2.0, 1e-9); // FWHM
    EXPECT_NEAR(Number(channels[0], 11), 5.2, 1e-9); // FWTM: 17.6 - 12.4
    // Rounding halves up would also give 4 here, but 3 for the 2.5 of the first peak; rounding
    // them down would give 2 and 3. Only the two peaks together pin the rule.
    EXPECT_EQ(Number(channels[1], 8), 4) << "3.5 counts per second, halves to even";

    const auto& energies = Sheet(2).rows;
    EXPECT_EQ(Number(energies[0], 2), 15.0); // 0.5 x 10 + 10
    EXPECT_EQ(Number(energies[0], 3), 20.0);
    EXPECT_EQ(Number(energies[0], 4), 17.5); // the centroid's energy
    EXPECT_EQ(Number(energies[0], 5), 1000);
    EXPECT_EQ(Number(energies[0], 8), 2);
    // A width is a difference of two energies, so the offset of 10 keV drops out and only the
    // slope counts, unlike begin, end and centroid above. The tolerance is wider than on the
    // channel sheet.
    EXPECT_NEAR(Number(energies[0], 10), 1.0, 1e-6); // 0.5 keV x 2 channels
    EXPECT_NEAR(Number(energies[0], 11), 2.6, 1e-6); // 0.5 keV x 5.2 channels
    EXPECT_EQ(Number(energies[1], 2), 30.0);
}

// A Gaussian line, 65536 x 2^-(x^2) at channels 16 to 24 around 20, on a background that rises one count a
// channel from 10 at the ROI's begin (10) to 30 at its end (30): the background line runs through the two
// edge channels, both with counts. The Gaussian's FWHM is 2 channels, its FWTM 2 x sqrt(log2 10).
TEST_F(RoiWorkbookTest, FiguresOfAPeakOnARisingBackgroundWithCountsInBothEdgeChannels) {
    // The constructor's peaks have no background, so they cannot show whether the background line
    // is taken off. This peak can, since each figure would come out differently if the slope were
    // ignored.
    FileRead file;
    const uint32_t line[] = {1, 128, 4096, 32768, 65536, 32768, 4096, 128, 1};
    for (int row : {core::row::Mcs, core::row::Mca}) {
        // Held by value, so it has to be a view into the record for the writes below to reach it.
        auto counts = file.record->lData[row];
        std::fill(counts.begin(), counts.end(), 0u);
        // The background count equals the channel number, and by assignment, so it replaces
        // whatever was there.
        for (int ch = 10; ch <= 30; ++ch)
            counts[static_cast<std::size_t>(ch)] = static_cast<uint32_t>(ch);
        // Added on top of the background: the highest value, line[4], lands on channel 20, which
        // then holds 65536 + 20 counts.
        for (int k = 0; k < 9; ++k)
            counts[static_cast<std::size_t>(16 + k)] += line[k];
    }
    file.Rois(0, {{10, 30}});
    file.Rois(1, {{10, 30}});
    Append(QStringLiteral("g.spe"), file);

    // Integral: 10 + 11 + ... + 30 = 420 of background and 139522 of the line; area: less the trapezoid
    // 21 x (10 + 30) / 2 = 420; its error: sqrt(139942 - 40 + (1 - 21 / 2)^2 x 40) = sqrt(143512) = 378.8.
    ASSERT_EQ(Sheet(0).rows.size(), 1u);
    ASSERT_EQ(Sheet(1).rows.size(), 1u);
    const auto& mcs = Sheet(0).rows[0];
    EXPECT_EQ(Number(mcs, 4), 139942);
    EXPECT_EQ(Number(mcs, 5), 139522);
    EXPECT_EQ(Number(mcs, 6), 379);
    const auto& mca = Sheet(1).rows[0];
    EXPECT_EQ(Number(mca, 3), 30);
    // With the background left in, the weighted mean would be pulled up to about 20.0055, far
    // outside the tolerance.
    EXPECT_NEAR(Number(mca, 4), 20.0, 1e-9); // centroid
    EXPECT_EQ(Number(mca, 5), 139942);
    EXPECT_EQ(Number(mca, 6), 139522);
    EXPECT_EQ(Number(mca, 7), 379);
    EXPECT_EQ(Number(mca, 8), 349) << "139522 counts in 400 s, 348.8 a second";
    // Half of the line's height, 32768, is met exactly at channels 19 and 21, once the background
    // is off.
    EXPECT_NEAR(Number(mca, 10), 2.0, 1e-6);
    // A tenth of the height, 6553.6, lies between channel 18 with 4096 and channel 19 with 32768.
    // A straight line between them would give a width of 3.829, so the expected value asks for
    // interpolation along the Gaussian. In the test above the outer neighbour is 0, and there the
    // straight line is expected.
    EXPECT_NEAR(Number(mca, 11), 2 * std::sqrt(std::log2(10.0)), 1e-6); // 3.6452
}

TEST_F(RoiWorkbookTest, FilesWithoutCalibrationRealTimeRoisOrPeak) {
    FileRead uncalibrated; // slope 0
    Append(QStringLiteral("u.spe"), uncalibrated);
    FileRead flat;
    flat.values.fReportECalCoefficients = {0.001f, 5.0f, 0.0f}; // a slope of 0.001 counts as uncalibrated
    Append(QStringLiteral("v.spe"), flat);
    FileRead noTime;
    noTime.Calibrated();
    // Calibrated, so only the missing real time can account for the columns left empty.
    noTime.record->dRealTime = 0;
    Append(QStringLiteral("w.spe"), noTime);
    FileRead noRois;
    noRois.Calibrated();
    // Two ways to have no ROIs, -1 and 0; either must give one row with only the file name, so
    // that the file still appears in the report.
    noRois.record->nRoiCount = {-1, 0}; // no MCS ROI block; an empty amplitude ROI block
    Append(QStringLiteral("x.spe"), noRois);
    FileRead noPeak; // a ROI of two channels gives no peak figures
    noPeak.Calibrated();
    // Only the amplitude ROIs change; the two MCS ROIs of the constructor remain, which is why
    // y.spe has two rows on the first sheet and one on the others.
    noPeak.Rois(1, {{30, 31}});
    Append(QStringLiteral("y.spe"), noPeak);

    // Sheet by sheet: two rows for each file's two ROIs, one for x.spe's name; y.spe's single amplitude ROI;
    // on the keV sheet one row for an uncalibrated file.
    ASSERT_EQ(Sheet(0).rows.size(), 2u + 2u + 2u + 1u + 2u);
    ASSERT_EQ(Sheet(1).rows.size(), 2u + 2u + 2u + 1u + 1u);
    const auto& energies = Sheet(2).rows;
    ASSERT_EQ(energies.size(), 1u + 1u + 2u + 1u + 1u);
    // Rows 0 and 1 are u.spe and v.spe. The notice stands in the ROI begin column and ends the
    // row: name, empty cell, notice.
    for (std::size_t r : {0u, 1u}) {
        EXPECT_EQ(Text(energies[r], 2), "Energy Calibration is not determinate.");
        EXPECT_EQ(energies[r].size(), 3u);
    }
    for (const int s : {1, 2}) {
        const auto& rows = Sheet(s).rows;
        // On the channel sheet u.spe and v.spe take two rows each, on the keV sheet one each. From
        // there on both sheets run alike: two rows of w.spe, then one of x.spe and one of y.spe.
        const std::size_t w = s == 1 ? 4 : 2; // the first row of w.spe
        EXPECT_EQ(Text(rows[w], 0), "w.spe");
        EXPECT_GT(Number(rows[w], 7), 0);
        EXPECT_TRUE(Empty(rows[w], 8)) << "no real time, no per-second figures";
        EXPECT_TRUE(Empty(rows[w], 9));
        EXPECT_GT(Number(rows[w], 10), 0);
        const auto& x = rows[w + 2];
        EXPECT_EQ(Text(x, 0), "x.spe");
        EXPECT_EQ(x.size(), 1u) << "only the name";
        const auto& y = rows[w + 3];
        EXPECT_EQ(Text(y, 0), "y.spe");
        // The limits are still given, even without a peak: 0.5 x 31 + 10 = 25.5 keV.
        EXPECT_EQ(Number(y, 3), s == 1 ? 31 : 25.5);
        for (std::size_t c = 4; c <= 11; ++c)
            EXPECT_TRUE(Empty(y, c)) << "centroid 0 leaves column " << c << " empty";
    }
    // Six rows of u.spe, v.spe and w.spe come before it.
    EXPECT_EQ(Text(Sheet(0).rows[6], 0), "x.spe");
    EXPECT_EQ(Sheet(0).rows[6].size(), 1u);
}

TEST_F(RoiWorkbookTest, FormattingSortsFormatsAndFitsColumns) {
    // Appended first though its name sorts last, and with its ROIs in falling order, so that both
    // kinds of sorting have something to do.
    FileRead b;
    b.Calibrated();
    b.Rois(0, {{40, 50}, {10, 20}}); // as the file lists them
    b.Rois(1, {{40, 50}, {10, 20}});
    Append(QStringLiteral("b.spe"), b);
    FileRead a;
    a.Calibrated();
    Append(QStringLiteral("A.spe"), a);
    // A name that begins like a formula and sorts before the letters. The file is uncalibrated and
    // so gives a single row on the keV sheet.
    Append(QStringLiteral("=SUM(A1).spe"), FileRead());
    // Comes after the last Append, because the sorting and the column widths depend on all the
    // rows.
    printing::FormatRoiWorkbook(book);

    // Gives each row as name and ROI begin. It suits sheets 0 and 1 only: on the keV sheet an
    // uncalibrated file has a text in column 2, and Number would fail the test.
    const auto names = [this](int s) {
        QStringList list;
        for (const auto& row : Sheet(s).rows)
            list << Text(row, 0) + QLatin1Char(':') + QString::number(Number(row, 2));
        return list;
    };
    EXPECT_EQ(names(0), (QStringList{"=SUM(A1).spe:10", "=SUM(A1).spe:40", "A.spe:10", "A.spe:40", "b.spe:40",
                                     "b.spe:10"}))
        << "by name without regard to case; the rows of one file keep their order";
    // Here the ROIs of one file are also put in order of their begin, so b.spe's 10 comes before
    // its 40, unlike on the MCS sheet.
    EXPECT_EQ(names(1), (QStringList{"=SUM(A1).spe:10", "=SUM(A1).spe:40", "A.spe:10", "A.spe:40", "b.spe:10",
                                     "b.spe:40"}));
    // The keV sheet: one row for the uncalibrated file, two for each of the others.
    ASSERT_EQ(Sheet(2).rows.size(), 1u + 2u + 2u);
    // Row 0 is the uncalibrated file, rows 1 and 2 belong to A.spe, rows 3 and 4 to b.spe.
    EXPECT_EQ(Text(Sheet(2).rows[0], 2), printing::kNotCalibrated);
    EXPECT_EQ(Number(Sheet(2).rows[3], 2), 15.0) << "b.spe's ROIs by their begin";
    EXPECT_EQ(Number(Sheet(2).rows[4], 2), 30.0);

    struct Columns {
        int sheet;
        std::vector<int> fixed3;
        std::vector<int> fitted;
    };
    // Three decimals go to the centroid and the two widths, and on the keV sheet also to begin and
    // end, which are energies there and no longer whole channels.
    for (const Columns& c : {Columns{0, {}, {0}}, Columns{1, {4, 10, 11}, {0, 8, 9}},
                             Columns{2, {2, 3, 4, 10, 11}, {0, 8, 9}}}) {
        const WorkbookSheet& sheet = Sheet(c.sheet);
        for (std::size_t k = 0; k < sheet.columns.size(); ++k) {
            const auto& column = sheet.columns[k];
            const bool fixed = std::find(c.fixed3.begin(), c.fixed3.end(), int(k)) != c.fixed3.end();
            EXPECT_EQ(column.format == NumberFormat::Fixed3, fixed) << c.sheet << " column " << k;
            // Headers are right-aligned from the ROI begin on, where the columns hold figures; the
            // name and the narrow second column are not.
            EXPECT_EQ(column.headerRightAligned, k >= 2) << c.sheet << " column " << k;
        }
        EXPECT_EQ(sheet.columns[1].width, 1.0);
        // The longest text in the column plus one: 12 characters make a width of 13.
        EXPECT_EQ(sheet.columns[0].width, double(QStringLiteral("=SUM(A1).spe").size() + 1));
        if (c.sheet > 0) {
            // Here the header is longer than the figures under it, so it sets the width: 10 + 1,
            // and 16 + 1 for the next column.
            EXPECT_EQ(sheet.columns[8].width, double(QStringLiteral("Area (CPS)").size() + 1));
            EXPECT_EQ(sheet.columns[9].width, double(QStringLiteral("Area error (CPS)").size() + 1));
            // No width is set for the centroid column, so it has no value at all rather than a
            // default number.
            EXPECT_FALSE(sheet.columns[4].width.has_value());
        }
    }
    EXPECT_EQ(book.activeSheet, 0);
    EXPECT_EQ(printing::ShownText(WorkbookCell(2.5), NumberFormat::Fixed3), "2.500");
    EXPECT_EQ(printing::ShownText(WorkbookCell(17.0), NumberFormat::General), "17");
}

TEST_F(RoiWorkbookTest, ResetClearsWhatTheLastFileLeft) {
    FileRead file;
    file.Calibrated();
    // Set only so that the reset has something to clear; the constructor and Calibrated() do not
    // touch it.
    file.values.fReportECalFit = {1, 2, 3};
    // Figures that a file does not give would otherwise be carried over from the file before, for
    // example its calibration or its ROIs. The counts go to -1, no ROI block, and not to 0, which
    // is an empty block.
    printing::ResetRoiExport(*file.record, file.values);
    EXPECT_EQ(file.record->nRoiCount, (std::array<int16_t, 2>{-1, -1}));
    EXPECT_EQ(file.record->dRealTime, -1);
    EXPECT_EQ(file.values.fReportECalCoefficients, (std::array<float, 3>{}));
    EXPECT_EQ(file.values.fReportECalFit, (std::array<float, 3>{}));
    EXPECT_EQ(file.values.nReportChannels, (std::array<int16_t, 2>{1024, 1024})) << "set by every read";
}

// ---- The file

QString Unzipped(const QString& archive, const QString& part) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, part});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    // A part missing from the archive fails the test here instead of passing as an empty text.
    EXPECT_EQ(unzip.exitCode(), 0) << part.toStdString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The text of the shared string a cell of a sheet part refers to; empty when it is not a string cell.
QString SharedStringOf(const QString& sheetXml, const QStringList& strings, const QString& cell) {
    // In a sheet part a text cell carries t="s" and its value is an index into the shared strings,
    // not the text itself.
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*t=\"s\"[^>]*><v>(\\d+)</v></c>").arg(cell));
    const auto m = re.match(sheetXml);
    // An index past the end of the list also gives an empty text. The list must hold the strings
    // in the order of the file, or the indexes point to the wrong ones.
    return m.hasMatch() ? strings.value(m.captured(1).toInt()) : QString();
}

TEST_F(RoiWorkbookTest, TheSavedWorkbookReadBack) {
    FileRead file;
    file.Calibrated();
    Append(QStringLiteral("=1+1.spe"), file);
    printing::FormatRoiWorkbook(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report000.xlsx"));
    QString reason;
    ASSERT_TRUE(printing::SaveRoiWorkbook(book, path, reason)) << reason.toStdString();
    // The workbook is the only file in the folder, so the save leaves no temporary file behind
    // when it succeeds either.
    EXPECT_EQ(printing_test::FilesIn(dir.path()), QStringList{"report000.xlsx"});

    const QString workbook = Unzipped(path, QStringLiteral("xl/workbook.xml"));
    const QRegularExpression sheetName(QStringLiteral("<sheet name=\"([^\"]+)\""));
    QStringList names;
    for (auto it = sheetName.globalMatch(workbook); it.hasNext();)
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList{"MCS ROIs (Channel)", "MCA ROIs (Channel)", "MCA ROIs (keV)"}));

    QStringList strings;
    // Each match is one shared string, and its place in the list is its index. The pattern allows
    // attributes on the text element.
    const QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto it = si.globalMatch(Unzipped(path, QStringLiteral("xl/sharedStrings.xml"))); it.hasNext();)
        strings << it.next().captured(1);
    const QString mcs = Unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString mca = Unzipped(path, QStringLiteral("xl/worksheets/sheet2.xml"));
    const QString kev = Unzipped(path, QStringLiteral("xl/worksheets/sheet3.xml"));
    EXPECT_EQ(SharedStringOf(mcs, strings, "A1"), "File name");
    EXPECT_EQ(SharedStringOf(mcs, strings, "G1"), "Area error");
    EXPECT_EQ(SharedStringOf(mca, strings, "I1"), "Area (CPS)");
    EXPECT_EQ(SharedStringOf(kev, strings, "L1"), "FWTM");
    // The second header is an empty text, for which no string cell is expected.
    EXPECT_TRUE(SharedStringOf(mcs, strings, "B1").isEmpty());
    for (const QString* sheet : {&mcs, &mca, &kev}) {
        EXPECT_EQ(SharedStringOf(*sheet, strings, "A3"), "=1+1.spe") << "a text, not a formula";
        EXPECT_FALSE(sheet->contains(QStringLiteral("<f>")));
    }
    EXPECT_FALSE(mcs.contains(QStringLiteral("r=\"A2\""))) << "row 2 stays empty";

    // The centroid in E3 of the MCA sheet: a number whose style shows "0.000".
    const QString styles = Unzipped(path, QStringLiteral("xl/styles.xml"));
    const auto fmt = QRegularExpression(QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"0.000\"/>"))
                         .match(styles);
    ASSERT_TRUE(fmt.hasMatch()) << styles.toStdString();
    // The style number of the cell is an index into the cellXfs list; the entry there names a
    // number format id, which has to be the one defined as "0.000" above.
    const auto centroid =
        QRegularExpression(QStringLiteral("<c r=\"E3\" s=\"(\\d+)\"><v>15</v></c>")).match(mca);
    ASSERT_TRUE(centroid.hasMatch()) << mca.toStdString();
    // The search is cut down to the cellXfs section, because styles.xml has xf elements in
    // cellStyleXfs as well, and counting those would shift the indexes.
    const int xfsAt = int(styles.indexOf(QStringLiteral("<cellXfs")));
    const QString xfs = styles.mid(xfsAt, styles.indexOf(QStringLiteral("</cellXfs>")) - xfsAt);
    const QRegularExpression xf(QStringLiteral("<xf numFmtId=\"(\\d+)\""));
    QStringList xfFormats;
    for (auto it = xf.globalMatch(xfs); it.hasNext();)
        xfFormats << it.next().captured(1);
    EXPECT_EQ(xfFormats.value(centroid.captured(1).toInt()), fmt.captured(1));
    // Column A fitted to "=1+1.spe" and its header, column B narrow.
    EXPECT_TRUE(mca.contains(QStringLiteral("<col min=\"1\" max=\"1\" width=\"10.")));
    // Only the whole part of the width is compared. For column A the header with its 9 characters
    // is longer than the file name with 8, so 9 + 1 = 10.
    EXPECT_TRUE(mca.contains(QStringLiteral("<col min=\"2\" max=\"2\" width=\"1.")));
}

TEST_F(RoiWorkbookTest, AFailedSaveLeavesTheOldWorkbookAndNoTemporaryFile) {
    Append(QStringLiteral("a.spe"), FileRead().Calibrated());
    printing::FormatRoiWorkbook(book);
    // Two failures at different points: in the first the writing runs out of room, in the second
    // the directory does not accept new files.
    for (const bool fillsUp : {true, false}) {
        SCOPED_TRACE(fillsUp ? "disk filling up" : "read-only directory");
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("report000.xlsx"));
        printing_test::WriteOld(path);
        QString reason;
        // Starts as true, so that the check below can only pass if the save really returned false.
        bool saved = true;
        if (fillsUp) {
            saved = testing_support::WithDiskFillingUp(
                [&] { return printing::SaveRoiWorkbook(book, path, reason); }, 2000);
        } else {
            // Only after the old workbook has been written, which needs a writable directory.
            printing_test::MakeReadOnlyDirectory(target.path());
            saved = testing_support::WithUserFileRights(
                [&] { return printing::SaveRoiWorkbook(book, path, reason); });
            // Made writable again before the checks and before target goes out of scope, since
            // QTemporaryDir could not remove its contents from a read-only directory.
            printing_test::MakeWritableDirectory(target.path());
        }
        EXPECT_FALSE(saved);
        EXPECT_FALSE(reason.isEmpty());
        // Both failures must leave the old contents untouched and the folder without any other
        // file.
        EXPECT_EQ(printing_test::ReadAll(path), "the old file\r\n");
        EXPECT_EQ(printing_test::FilesIn(target.path()), QStringList{"report000.xlsx"});
    }
}

TEST_F(RoiWorkbookTest, TheProposedNameSkipsTakenNumbersOfEitherEnding) {
    QTemporaryDir dir;
    EXPECT_EQ(printing::ProposedReportName(dir.path()), "report000.xlsx");
    // One number is taken by each ending, so the next free one is 002.
    printing_test::WriteOld(dir.filePath(QStringLiteral("report000.xls")));
    printing_test::WriteOld(dir.filePath(QStringLiteral("report001.xlsx")));
    EXPECT_EQ(printing::ProposedReportName(dir.path()), "report002.xlsx");
    // Takes every number from 000 to 999, padded to three digits, so 7 becomes report007.xlsx.
    // With none left the proposed name is empty, not a number of four digits.
    for (int n = 0; n <= 999; ++n)
        printing_test::WriteOld(
            dir.filePath(QStringLiteral("report%1.xlsx").arg(n, 3, 10, QLatin1Char('0'))));
    EXPECT_EQ(printing::ProposedReportName(dir.path()), QString());
}

} // namespace
