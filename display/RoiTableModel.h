#pragma once
// What the ROI table window shows: its caption, its height, one row of texts per ROI of the presented view
// with the peak figures of the accepted amplitude spectrum or the integral of the MCS series, and which row
// holds the cursor. Pure: the window gathers the inputs from the program state.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace display {

struct RoiLimitsPair {
    int16_t nBegin = 0;
    int16_t nEnd = 0;
};

struct RoiTableInput {
    int view = 0; // 0 MCS, 1 amplitude spectrum
    std::vector<RoiLimitsPair> rois;
    std::span<const uint32_t> mcaRow;      // row 1, the accepted amplitude spectrum
    std::span<const uint32_t> integralRow; // row 0, or row 4 when the swap shows the trace
    int16_t mcaChannels = 0;               // nChannels(1)
    bool energyAxis = false;
    bool liveAcquireScreen = false; // a measurement runs and the acquire screen is shown
    bool additionalCaption = false; // swap on, trace carried, complete spectrum shown
    std::function<float(float)> channelToEnergy;
    std::function<float(float, float)> channelSpanToEnergy;
};

// One row's ten texts.
struct RoiTableRow {
    QString no, begin, end, centroid, integral, area, plusMinus, areaError, fwhm, fwtm;
    bool operator==(const RoiTableRow&) const = default;
};

struct RoiTableContent {
    QString caption;
    int pictureHeightTwips = 528;
    int windowHeightTwips = 1008;
    std::vector<RoiTableRow> rows; // at least one
};

RoiTableContent BuildRoiTable(const RoiTableInput& in);

// Index of the first ROI that holds the cursor's channel, or -1.
int RoiRowOfCursor(const std::vector<RoiLimitsPair>& rois, int16_t cursorColumn, float channelsPerColumn,
                   int16_t firstChannel);

} // namespace display
