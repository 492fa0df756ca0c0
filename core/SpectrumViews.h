#pragma once
// A view of the main display: the channel range, zoom and cursor of one presentation, and the column layout
// that follows from its channels per display column. Everybody who resets or zooms a view stores it here.
#include "core/ProgramState.h"

#include <cstdint>

namespace core {

// Display columns per channel, the offset of a channel's centre inside them and the last graph column in use.
struct ColumnLayout {
    int16_t nPixelsPerChannel = 1;
    int16_t nHalfPixelsPerChannel = 0;
    int16_t nLastColumn = display::kDisplayColumns - 1;
    bool operator==(const ColumnLayout&) const = default;
};

ColumnLayout ColumnLayoutFor(float channelsPerColumn);

// One view's range, zoom and cursor.
struct ViewRange {
    int16_t nChannels = 0;
    int16_t nFirstChannel = 0;
    int16_t nLastChannel = 0;
    float fChannelsPerColumn = 0;
    int16_t nPixelsPerChannel = 1;
    int16_t nHalfPixelsPerChannel = 0;
    int16_t nLastColumn = display::kDisplayColumns - 1;
    int16_t nCursorColumn = 0;
    bool operator==(const ViewRange&) const = default;
};

// Sets the pixels per channel, their half and the last column from the channels per column.
void ApplyColumnLayout(ViewRange& view);

ViewRange LoadView(const display::DisplayVars& vars, int view);
void StoreView(display::DisplayVars& vars, int view, const ViewRange& range);

// The whole spectrum of that many channels, cursor at column 0.
ViewRange WholeSpectrumView(int16_t channels);

} // namespace core
