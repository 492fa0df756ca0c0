/*
 * Converts between the per-view arrays of the display variables and a single ViewRange, and
 * derives the column layout from the zoom. WholeSpectrumView builds a range and passes it through
 * ApplyColumnLayout; the caller then writes it back with StoreView. Whoever changes
 * fChannelsPerColumn must apply the layout again, because the three layout fields are stored and
 * not recalculated on reading.
 */
#include "core/SpectrumViews.h"

#include "core/Rounding.h"

#include <algorithm>

namespace core {

using display::kDisplayColumns;

ColumnLayout ColumnLayoutFor(float channelsPerColumn) {
    ColumnLayout layout;
    // At one or more channels per column, and for zero or negative values, the defaults stand: one
    // column per channel over the full width. Example: 0.25 channels per column gives 4 columns
    // per channel, a half of 2 and a last column of kDisplayColumns / 4 - 1.
    if (channelsPerColumn > 0 && channelsPerColumn < 1) {
        const int32_t ppc = std::max<int32_t>(1, RoundToInt32(1.0 / static_cast<double>(channelsPerColumn)));
        layout.nPixelsPerChannel = static_cast<int16_t>(std::min<int32_t>(ppc, kDisplayColumns));
        layout.nHalfPixelsPerChannel = static_cast<int16_t>(RoundToInt32(layout.nPixelsPerChannel / 2.0));
        layout.nLastColumn = static_cast<int16_t>(
            RoundToInt32(static_cast<double>(kDisplayColumns) / layout.nPixelsPerChannel - 1));
    }
    return layout;
}

ViewRange LoadView(const display::DisplayVars& vars, int view) {
    // Bit 0 picks the view, so a data row number works too: row 3 leads to view 1. The initialiser
    // below is positional and must follow the field order of ViewRange.
    const auto v = static_cast<size_t>(view & 1);
    return ViewRange{vars.nChannels[v],          vars.nFirstChannel[v],     vars.nLastChannel[v],
                     vars.fChannelsPerColumn[v], vars.nPixelsPerChannel[v], vars.nHalfPixelsPerChannel[v],
                     vars.nLastColumn[v],        vars.nCursorColumn[v]};
}

void StoreView(display::DisplayVars& vars, int view, const ViewRange& range) {
    const auto v = static_cast<size_t>(view & 1);
    vars.nChannels[v] = range.nChannels;
    vars.nFirstChannel[v] = range.nFirstChannel;
    vars.nLastChannel[v] = range.nLastChannel;
    vars.fChannelsPerColumn[v] = range.fChannelsPerColumn;
    vars.nPixelsPerChannel[v] = range.nPixelsPerChannel;
    vars.nHalfPixelsPerChannel[v] = range.nHalfPixelsPerChannel;
    vars.nLastColumn[v] = range.nLastColumn;
    vars.nCursorColumn[v] = range.nCursorColumn;
}

void ApplyColumnLayout(ViewRange& view) {
    const ColumnLayout layout = ColumnLayoutFor(view.fChannelsPerColumn);
    view.nPixelsPerChannel = layout.nPixelsPerChannel;
    view.nHalfPixelsPerChannel = layout.nHalfPixelsPerChannel;
    view.nLastColumn = layout.nLastColumn;
}

ViewRange WholeSpectrumView(int16_t channels) {
    ViewRange view;
    view.nChannels = channels;
    view.nFirstChannel = 0;
    view.nLastChannel = static_cast<int16_t>(channels - 1);
    view.fChannelsPerColumn = static_cast<float>(channels) / kDisplayColumns;
    view.nCursorColumn = 0;
    ApplyColumnLayout(view);
    return view;
}

} // namespace core
