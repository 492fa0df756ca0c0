#pragma once
// The batch printout of spectrum files: 1, 2, 4, 8 or 16 cells a page, each cell the MCS or the amplitude
// spectrum of one file as a framed graph with its scales, title, ROIs and texts. Pages are composed on
// recording canvases in layout coordinates (the paper's turn is applied when they are put on paper) and
// handed out with their footers once the number of pages actually printed is known.
#include "core/SpectrumRecord.h"
#include "printing/CurrentSpectrumPrint.h"
#include "printing/PrintCanvas.h"
#include "spectrum_file/QuickReader.h"

#include <cstdint>
#include <vector>

namespace printing {

// How the layout lies on the paper: 0 as it is, 1 turned so that text reads upwards (escapement 900), 2
// turned the other way (escapement 2700).
enum class PaperTurn { None = 0, Up = 1, Down = 2 };

struct BatchSettings {
    int16_t nSpectraPerPage = 1; // 1, 2, 4, 8 or 16
    int16_t nPrintSelection = 4; // bit 2 the MCS spectra of the files, bit 3 their amplitude spectra
    int16_t nPrintScaleMode = 0; // 0 linear, 2 logarithmic, 4 offset linear
    int32_t lGraphType = 0;      // 0 bars, 1 line, 2 pixels
};

// The page and cell geometry of a batch job, in printer pixels of the (turned) layout.
class BatchLayout {
public:
    BatchLayout(const PageMetrics& page, int16_t spectraPerPage);

    [[nodiscard]] PaperTurn Turn() const { return turn_; }
    [[nodiscard]] int32_t TextAngle() const { return textAngle_; }
    [[nodiscard]] float Scale() const { return scale_; }
    [[nodiscard]] bool Landscape() const { return landscape_; }
    [[nodiscard]] int Columns() const { return columns_; }
    [[nodiscard]] int Rows() const { return rows_; }
    [[nodiscard]] int32_t Width() const { return width_; }
    [[nodiscard]] int32_t Height() const { return height_; }
    [[nodiscard]] int32_t OffsetX() const { return offsetX_; }
    [[nodiscard]] int32_t OffsetY() const { return offsetY_; }

    // The current cell.
    int32_t centreX = 0, left = 0, right = 0, top = 0, bottom = 0;

    // Places cell k (from 0) of the job; true when it begins a new page (never for cell 0).
    bool PlaceCell(int k);
    // Where the footer's bottom centre goes.
    [[nodiscard]] int32_t FooterX() const;
    [[nodiscard]] int32_t FooterY() const { return height_ + offsetY_; }

private:
    void SetColumn(int m, int q);
    void SetRow(int units);

    PaperTurn turn_ = PaperTurn::None;
    int32_t textAngle_ = 0;
    int32_t width_ = 0, height_ = 0, offsetX_ = 0, offsetY_ = 0;
    bool landscape_ = false;
    float scale_ = 1;
    int columns_ = 1, rows_ = 1;
};

// One file's spectrum as the batch printout draws it.
struct FileToPrint {
    const core::SpectrumRecord* spectrum = nullptr; // rows 0 and 1, times, ROIs, remarks and the title
    spectrum_file::PrintFileValues values;
    double dNow = 0; // the present date value, for the start time
};

// Draws the cell of presentation p (0 MCS, 1 amplitude) at the layout's current cell.
void DrawFileCell(int p, const FileToPrint& file, const BatchSettings& settings, const BatchLayout& layout,
                  PrintCanvas& canvas);

class BatchPrintJob {
public:
    BatchPrintJob(const PageMetrics& page, const BatchSettings& settings);

    // The cells that the print selection asks for, on the pages they need.
    void PrintFile(const FileToPrint& file);
    [[nodiscard]] int CellsPrinted() const { return cells_; }
    // The pages with their footers "Page n of m", m the pages actually printed (no footer on a single page).
    // A job without any cell is one empty page.
    [[nodiscard]] std::vector<RecordingCanvas> Finish();
    [[nodiscard]] const BatchLayout& Layout() const { return layout_; }

private:
    BatchSettings settings_;
    BatchLayout layout_;
    std::vector<RecordingCanvas> pages_;
    int cells_ = 0;
};

// The document name of the batch job.
QString BatchPrintDocumentName();

} // namespace printing
