#pragma once
// Where the cursor goes: a Left or Right key-down (accelerated by the held key, stopped at the limits of a
// ROI being marked, scrolling an expanded view by a quarter of the diagram at its edges) and a drag step of
// the mouse (whole cells, never scrolling), with the zone where the diagram offers to grab the cursor.
// Channel arithmetic is single precision, as the view keeps its channels per column. Pure.
#include "core/SpectrumViews.h"

#include <cstdint>
#include <optional>

namespace keyboard {

// The channels a marked ROI may reach.
struct MarkLimits {
    int16_t lower = 0;
    int16_t upper = 0;
};

struct ArrowStep {
    core::ViewRange view;    // the cursor column and, after a scroll, first and last channel
    bool scrolled = false;   // a new range is shown: read or convert it and repaint
    bool outOfRange = false; // the cursor ran out of the shown range: the key repeat count starts again
    bool shortSound = false; // stopped at a marking limit
};

// The cursor channel unrounded: column * channels per column + first channel.
[[nodiscard]] float CursorChannelOf(int16_t column, const core::ViewRange& view);
// The cursor channel rounded to a whole channel, halves to even.
[[nodiscard]] int16_t RoundedCursorChannel(const core::ViewRange& view);

// A Left (right = false) or Right key-down that moves ppc * repeatCount columns.
[[nodiscard]] ArrowStep StepCursorByKey(const core::ViewRange& view, bool right, int16_t repeatCount,
                                        std::optional<MarkLimits> marking);

// The display column under a pointer x position in a diagram of this width.
[[nodiscard]] float PointerColumn(double x, int diagramWidth);
// The diagram shows its own pointer (two bars) over the cursor: strictly between col - 2 and col + 1 + ppc/2.
[[nodiscard]] bool PointerOverCursor(float pointerColumn, int16_t cursorColumn, int16_t ppc);

struct DragStep {
    int16_t column = 0;
    bool shortSound = false;
};
// A drag step: none while the pointer is less than a cell away from the cursor; else the first column of the
// cell under the pointer, kept inside the marking limits and the shown range.
[[nodiscard]] std::optional<DragStep> StepCursorByDrag(const core::ViewRange& view, float pointerColumn,
                                                       std::optional<MarkLimits> marking);

} // namespace keyboard
