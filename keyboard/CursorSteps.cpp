/*
 * Works out the cursor's next column for a key press or a mouse drag. Both step functions propose
 * a column and pull it back to the marking limits if it went past them. The key step then scrolls
 * the range when the column leaves the diagram, whereas the drag step clamps it. The view passed
 * in is never changed, so a step takes effect when the caller stores the result.
 */
#include "keyboard/CursorSteps.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>

namespace keyboard {

namespace {

constexpr int kColumns = display::kDisplayColumns;

int16_t CInt(float value) {
    return core::RoundToInt16(static_cast<double>(value));
}

// The marking limits move a column that went beyond them back onto the last cell inside.
int32_t ColumnAtLowerLimit(float d, int16_t lower, int16_t first, float cpc) {
    // With 2 channels per column, cells one column wide (d = 2), first channel 0 and a lower limit
    // of 101, this gives (2 + 101 - 0 - 1) / 2 = 51, whose cell starts at channel 102.
    return CInt((d + static_cast<float>(lower) - static_cast<float>(first) - 1.0f) / cpc);
}
int32_t ColumnAtUpperLimit(float d, int16_t upper, int16_t first, float cpc) {
    // Subtracting d - 1 keeps the whole cell inside: with d = 2, 2 channels per column, first
    // channel 0 and an upper limit of 201, the result is 100, the cell of channels 200 and 201.
    return CInt((static_cast<float>(upper) - static_cast<float>(first) - d + 1.0f) / cpc);
}

} // namespace

float CursorChannelOf(int16_t column, const core::ViewRange& view) {
    return static_cast<float>(column) * view.fChannelsPerColumn + static_cast<float>(view.nFirstChannel);
}

int16_t RoundedCursorChannel(const core::ViewRange& view) {
    return CInt(CursorChannelOf(view.nCursorColumn, view));
}

ArrowStep StepCursorByKey(const core::ViewRange& view, bool right, int16_t repeatCount,
                          std::optional<MarkLimits> marking) {
    ArrowStep step{view, false, false, false};
    core::ViewRange& v = step.view;
    const int32_t ppc = std::max<int32_t>(1, view.nPixelsPerChannel);
    const float cpc = view.fChannelsPerColumn;
    // Zero, negative and NaN scales leave the view unchanged, since the code below divides by this
    // value.
    if (!(cpc > 0))
        return step;
    const float d = static_cast<float>(ppc) * cpc;
    // Held in 32 bits so that a long key repeat can overshoot the int16_t range and still be
    // caught by the range test. Four pixels per channel and a repeat count of 3 move 12 columns.
    int32_t col = view.nCursorColumn + (right ? 1 : -1) * ppc * repeatCount;

    if (marking) {
        const float c = static_cast<float>(col) * cpc + static_cast<float>(view.nFirstChannel);
        // Just the limit in the direction of travel is tested, so a cursor beyond the other limit
        // can still move back.
        if (!right && c < static_cast<float>(marking->lower)) {
            step.shortSound = true;
            col = ColumnAtLowerLimit(d, marking->lower, view.nFirstChannel, cpc);
        } else if (right && c > static_cast<float>(marking->upper)) {
            step.shortSound = true;
            col = ColumnAtUpperLimit(d, marking->upper, view.nFirstChannel, cpc);
        }
    }
    // The rightmost position is kColumns - ppc, where a full cell still fits.
    const bool inRange = right ? col <= kColumns - ppc : col >= 0;
    if (inRange) {
        v.nCursorColumn = static_cast<int16_t>(col);
        return step;
    }

    // Set even when the view is already at the end of the spectrum and cannot move; scrolled is
    // set only once a new range has been computed.
    step.outOfRange = true;
    const auto first = static_cast<float>(view.nFirstChannel);
    const auto last = static_cast<float>(view.nLastChannel);
    const auto channels = static_cast<float>(view.nChannels);
    if (!right) {
        if (view.nFirstChannel < 1) {
            v.nCursorColumn = 0;
            return step;
        }
        // Less than a quarter of the diagram is left, so the view goes to channel 0. At 0.25
        // channels per column, 4 pixels per channel and first channel 20, the column is 20 / 0.25
        // - 4 = 76, which is channel 19, one below the old first.
        if (128.0f * cpc >= first) {
            v.nCursorColumn = CInt(first / cpc - static_cast<float>(ppc));
            v.nFirstChannel = 0;
        } else {
            v.nCursorColumn = static_cast<int16_t>(128 - ppc);
            v.nFirstChannel = CInt(first - 128.0f * cpc);
        }
        v.nLastChannel = CInt(512.0f * cpc + static_cast<float>(v.nFirstChannel) - 1.0f);
    } else {
        // At the end of the spectrum: the test keeps its ">=", so a view ending at channels - 2 at one
        // channel per column stays.
        if (last + cpc >= channels - 1.0f) {
            v.nCursorColumn = static_cast<int16_t>(kColumns - ppc);
            return step;
        }
        // A full quarter fits. With 1024 channels, 0.25 per column and last channel 127, the range
        // becomes 32 to 159, and column 384 is channel 128, the one after the old last.
        if (channels - 128.0f * cpc > last + d) {
            v.nCursorColumn = 384;
            v.nLastChannel = CInt(last + 128.0f * cpc);
        } else {
            // The view stops at the last channel. With the same scale and last channel 1000, the
            // column is 512 - 23 / 0.25 = 420 in a range of 896 to 1023, which is channel 1001.
            v.nCursorColumn = CInt(512.0f - (channels - 1.0f - last) / cpc);
            v.nLastChannel = static_cast<int16_t>(view.nChannels - 1);
        }
        v.nFirstChannel = CInt(static_cast<float>(v.nLastChannel) - 512.0f * cpc + 1.0f);
    }
    step.scrolled = true;
    return step;
}

float PointerColumn(double x, int diagramWidth) {
    if (diagramWidth <= 0)
        return 0;
    return static_cast<float>(x * kColumns / diagramWidth);
}

bool PointerOverCursor(float pointerColumn, int16_t cursorColumn, int16_t ppc) {
    // For a cursor at column 100 and 4 pixels per channel, the zone runs from 98 to 103, both ends
    // excluded.
    const float col = cursorColumn;
    return col - 2.0f < pointerColumn &&
           pointerColumn < static_cast<float>(col + 1.0f + static_cast<float>(ppc) / 2.0f);
}

std::optional<DragStep> StepCursorByDrag(const core::ViewRange& view, float pointerColumn,
                                         std::optional<MarkLimits> marking) {
    const int32_t ppc = std::max<int32_t>(1, view.nPixelsPerChannel);
    const float cpc = view.fChannelsPerColumn;
    // The finite test is needed because a NaN distance compares false and would pass on to the
    // rounding.
    if (!std::isfinite(pointerColumn) ||
        std::fabs(pointerColumn - static_cast<float>(view.nCursorColumn)) < static_cast<float>(ppc))
        return std::nullopt;
    DragStep step;
    // The first column of the cell under the pointer; positions of any size come in while a button is held.
    const int64_t whole = core::RoundHalfEven(static_cast<double>(pointerColumn));
    // With 4 pixels per channel, a pointer at 103.4 rounds to 103, whose remainder 3 is taken off,
    // giving 100.4 and so column 100.
    int32_t c = core::RoundToInt32(static_cast<double>(pointerColumn) - static_cast<double>(whole % ppc));
    // A drag can jump either way, so both limits are tested, the upper one on the column already
    // corrected by the lower.
    if (marking && cpc > 0) {
        const float d = static_cast<float>(ppc) * cpc;
        const auto channelOf = [&](int32_t column) {
            return static_cast<float>(column) * cpc + static_cast<float>(view.nFirstChannel);
        };
        if (channelOf(c) < static_cast<float>(marking->lower)) {
            step.shortSound = true;
            c = ColumnAtLowerLimit(d, marking->lower, view.nFirstChannel, cpc);
        }
        if (channelOf(c) > static_cast<float>(marking->upper)) {
            step.shortSound = true;
            c = ColumnAtUpperLimit(d, marking->upper, view.nFirstChannel, cpc);
        }
    }
    // Clamping comes last, so the shown range wins over a limit outside it, and the narrowing cast
    // always fits.
    step.column = static_cast<int16_t>(std::clamp<int32_t>(c, 0, kColumns - ppc));
    return step;
}

} // namespace keyboard
