#pragma once
// The page of the spectrum in memory: the title, for each chosen presentation a framed graph with its axes,
// scale labels, ROI marks and ROI table, and last the measurement texts. Laid out in printer pixels from the
// printer's page size and offsets, drawn on any PrintCanvas.
#include "core/SpectrumRecord.h"
#include "printing/PrintCanvas.h"

#include <array>
#include <cstdint>
#include <vector>

namespace printing {

// The printer's page: physical size and the offset of the printable area, in printer pixels.
struct PageMetrics {
    int32_t physicalWidth = 0;
    int32_t physicalHeight = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

// What the main display shows of one view.
struct ViewOnDisplay {
    int16_t nFirstChannel = 0;
    int16_t nLastChannel = 0;
    int16_t nChannels = 0;
    float fChannelsPerColumn = 1;
    int32_t lScaleOffset = 0;
    int32_t lFullScale = 0;
    int16_t nScaleMode = 0;
};

struct CurrentPrintInput {
    int16_t nPrintSelection = 0;  // bit 0 the MCS spectrum, bit 1 the amplitude spectrum
    bool bSelectionRange = false; // print what the display shows instead of whole spectra
    const core::SpectrumRecord* spectrum = nullptr;
    std::array<ViewOnDisplay, 2> views{};
    int32_t lGraphType = 0; // 0 bars, 1 line, 2 pixels
    double dNow = 0;        // the present date value, for the start time
};

// Where things went, for the job and for tests.
struct PrintedGraph {
    int view = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct CurrentPageLayout {
    float printScale = 0;
    int16_t graphHeightUnits = 0;
    bool landscape = false;
    bool wide = false; // two columns on a landscape page
    std::vector<PrintedGraph> graphs;
    int32_t textsLeft = 0, textsTop = 0; // the cell of the measurement texts
};

// The document name of the job.
QString CurrentPrintDocumentName(const core::SpectrumRecord& spectrum);

CurrentPageLayout DrawCurrentSpectrumPage(const CurrentPrintInput& input, const PageMetrics& page,
                                          PrintCanvas& canvas);

// The input as the program stands: tSpectrum, the main display's views and the graph type.
CurrentPrintInput CurrentPrintInputFromState(int16_t printSelection, bool selectionRange);

} // namespace printing
