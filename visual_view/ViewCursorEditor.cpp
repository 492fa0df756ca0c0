/*
 * Turns key and mouse events into cursor moves, scale changes and edits of the ROI table. A cursor
 * step stops the poll, notes the marks of the cell being left, repairs that cell on the back
 * buffer and then draws the cursor in its new place; a step that scrolls redraws the view instead.
 * The cursor column, the ROI table and the marking flags live in the shared program state, the
 * marking limits and the repeat count in the view. ROI operations are called through the view, so
 * a window can replace them. Releasing the key or mouse button restarts the poll.
 */
#include "visual_view/ViewCursorEditor.h"

#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/WindowHooks.h"
#include "display/BufferedCanvas.h"
#include "keyboard/FunctionKeys.h"
#include "keyboard/RoiRules.h"
#include "visual_view/SetupSpectrumView.h"
#include "visual_view/ViewMath.h"

#include <QCursor>
#include <cmath>

namespace visual_view {

namespace {
core::ProgramState& S() {
    return core::State();
}
} // namespace

// The editor keeps a reference, so the view has to outlive it.
ViewCursorEditor::ViewCursorEditor(SetupSpectrumView& view) : view_(view) {}

void ViewCursorEditor::NavigationKeyDown(int16_t keyCode) {
    switch (keyCode) {
    case keyboard::vk::Shift:
        view_.ShiftKeyDown();
        break;
    case keyboard::vk::Left:
    case keyboard::vk::Right:
        CursorKey(keyCode == keyboard::vk::Right);
        break;
    case keyboard::vk::Up:
    case keyboard::vk::Down:
        ScaleKey(keyCode == keyboard::vk::Up);
        break;
    case keyboard::vk::Delete:
        view_.DeleteKeyDown();
        break;
    default:
        break;
    }
}

void ViewCursorEditor::NavigationKeyUp(int16_t keyCode) {
    switch (keyCode) {
    case keyboard::vk::Left:
    case keyboard::vk::Up:
    case keyboard::vk::Right:
    case keyboard::vk::Down:
        // Matches the stop made by CursorKey and ScaleKey at the press.
        view_.ResumePoll();
        break;
    case keyboard::vk::Shift:
        // A refusal or a deactivated window may have ended the marking while Shift was still held;
        // then there is nothing to store.
        if (S().keyboard.bRoiMarking) {
            view_.StoreMarkedRoi();
        }
        break;
    default:
        break;
    }
}

CellMarks ViewCursorEditor::MarksOfCursorCell() const {
    const VisualVars& v = S().visual;
    CellMarks marks;
    marks.insideRoi = RoiAt(v, CursorChannel(v)) >= 0;
    // Pixels become points: column 12 at 4 pixels per channel is point 3. The lower bound of 1
    // prevents a division by zero.
    const int point = v.nVisualCursorColumn / std::max<int>(1, v.nVisualPixelsPerChannel);
    // The count comes from shared state; the clamp keeps the loop within kViewRois entries.
    const int count = std::clamp<int>(v.nVisualRoiCount, 0, kViewRois);
    for (int r = 0; r < count; ++r) {
        if (view_.nRoiBeginColumn[static_cast<size_t>(r)] == point ||
            view_.nRoiEndColumn[static_cast<size_t>(r)] == point) {
            marks.boundaryMark = true;
        }
    }
    const keyboard::KeyboardVars& k = S().keyboard;
    marks.anchorMark = k.bRoiMarking && RoundedCursorChannel(v) == k.nRoiMarkChannels[0];
    return marks;
}

// Reports an error that BeginMarking found at the Shift press, and ends the marking with it.
// Callers stop their step when this returns true. With the flag cleared, a further step under the
// same held Shift moves the cursor as usual.
bool ViewCursorEditor::RefuseMarking() {
    keyboard::KeyboardVars& k = S().keyboard;
    if (!k.bRoiMarking) {
        return false;
    }
    const int reason = keyboard::FirstRefusal(k.bRoiMarkError);
    if (reason < 0) {
        return false;
    }
    const keyboard::Refusal refusal = keyboard::RefusalFor(reason);
    view_.SetPollEnabled(false);
    core::PlayWarningSound();
    (void)core::ShowMessage(
        {refusal.text, core::Buttons::Ok, core::Icon::Exclamation, 0, true, refusal.helpContext});
    k.bRoiMarking = false;
    k.bMouseDragging = false;
    view_.AfterCursorMove();
    // The message took the key or button release that would have restarted the poll the cursor key or the
    // mouse stopped.
    view_.ResumePoll();
    return true;
}

// Draws the cursor in its new cell without touching the old one, so the caller must have run
// RepairCell on the old cell first.
void ViewCursorEditor::MoveCursorTo(int16_t column, bool byKey) {
    S().visual.nVisualCursorColumn = column;
    DrawCursor(view_.Diagram->BackBuffer(), view_.Scene(), column);
    view_.Diagram->Present();
    // A key moves the cursor while the pointer rests, so whether the pointer stands over it must
    // be worked out anew. In a drag, Diagram_MouseMove has already done this.
    if (byKey) {
        const QPoint pointer = view_.Diagram->mapFromGlobal(QCursor::pos());
        dragPointer_ = PointerOverCursorColumn(pointer.x(), column);
        view_.Diagram->setCursor(dragPointer_ ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    view_.UpdateCursorInfo();
    view_.AfterCursorMove();
}

void ViewCursorEditor::CursorKey(bool right) {
    view_.SetPollEnabled(false);
    // Read before the column changes, because the marks belong to the cell being left.
    const CellMarks marks = view_.MarksOfCursorCell();
    keyboard::KeyboardVars& k = S().keyboard;
    if (view_.RefuseMarking()) {
        return;
    }
    RepairCell(view_.Diagram->BackBuffer(), view_.Scene(), S().visual.nVisualCursorColumn, marks);
    std::optional<keyboard::MarkLimits> limits;
    // Without a marking the step gets no limits; with one, they are those BeginMarking set around
    // the anchor.
    if (k.bRoiMarking) {
        limits = keyboard::MarkLimits{view_.nMarkLowLimit, view_.nMarkHighLimit};
    }
    const keyboard::ArrowStep step = StepCursor(RangeOf(S().visual), right, view_.nKeyRepeatCount, limits);
    if (step.shortSound) {
        core::PlayShortSound();
    }
    if (step.outOfRange) {
        view_.nKeyRepeatCount = 0;
    }
    // The scrolled range is stored before the redraw, which takes the place of MoveCursorTo
    // because all columns now show other channels.
    if (step.scrolled) {
        StoreRange(S().visual, step.view);
        RedrawAfterScroll();
        return;
    }
    MoveCursorTo(step.view.nCursorColumn, true);
}

// A live graph is read afresh for the new range; otherwise the points are converted again from
// memory. Scales are inscribed before the diagram is refreshed.
void ViewCursorEditor::RedrawAfterScroll() {
    if (view_.LiveGraph()) {
        core::SetBusyPointer(true);
        if (!view_.AcquireSpectrum()) {
            return;
        }
        core::SetBusyPointer(false);
    } else {
        view_.ConvertFromMemory();
    }
    view_.InscribeYScale();
    view_.InscribeXScale();
    view_.RefreshDiagram();
    view_.MarkYScale(1);
    view_.MarkXScale(1);
    view_.UpdateCursorInfo();
    view_.AfterCursorMove();
}

void ViewCursorEditor::ScaleKey(bool up) {
    view_.SetPollEnabled(false);
    VisualVars& v = S().visual;
    // On false nothing is redrawn, but the poll still waits for the key's release.
    if (!ScaleByHand(v.nVisualScaleMode, v.lVisualFullScale, up)) {
        return;
    }
    view_.ConvertShownGraph();
    view_.InscribeYScale();
    view_.RefreshDiagram();
    view_.MarkYScale(1);
}

void ViewCursorEditor::ShiftKeyDown() {
    keyboard::KeyboardVars& k = S().keyboard;
    // A held Shift key repeats its press; returning here keeps the first anchor.
    if (k.bRoiMarking) {
        return;
    }
    const VisualVars& v = S().visual;
    const int16_t anchor = RoundedCursorChannel(v);
    k.nRoiMarkChannels[0] = anchor;
    const keyboard::MarkingStart start = keyboard::BeginMarking(RoiTableOf(v), anchor, view_.MaxUld(), true,
                                                                view_.nMarkLowLimit, view_.nMarkHighLimit);
    view_.nMarkLowLimit = start.lowerLimit;
    view_.nMarkHighLimit = start.upperLimit;
    k.bRoiMarking = true;
    // Errors are kept, not shown: the message appears when the cursor first moves, through
    // RefuseMarking.
    k.bRoiMarkError = start.errors;
}

void ViewCursorEditor::StoreMarkedRoi() {
    keyboard::KeyboardVars& k = S().keyboard;
    VisualVars& v = S().visual;
    k.bRoiMarking = false;
    const int16_t release = RoundedCursorChannel(v);
    k.nRoiMarkChannels[1] = release;
    const int16_t anchor = k.nRoiMarkChannels[0];
    // Pressing and releasing Shift on one channel makes no ROI. Otherwise the channels are stored
    // in ascending order: anchor 120 and release 100 give 100 and 120.
    if (release != anchor) {
        k.nRoiMarkChannels = {std::min(anchor, release), std::max(anchor, release)};
        // An empty result leaves the table as it was.
        if (const auto table =
                TableAfterMarking(RoiTableOf(v), k.bRoiMarkError, anchor, release, view_.MaxUld())) {
            StoreRoiTable(v, *table);
        }
    }
    // Runs even when no ROI was stored, since the marking has ended in any case.
    view_.RefreshDiagram();
    view_.UpdateCursorInfo();
}

void ViewCursorEditor::DeleteKeyDown() {
    VisualVars& v = S().visual;
    if (v.nVisualRoiCount <= 0) {
        return;
    }
    const int16_t channel = RoundedCursorChannel(v);
    const keyboard::RoiTable table = RoiTableOf(v);
    bool allowed = false;
    // The view decides, with the poll stopped, whether the ROI in the slot at the cursor may go.
    view_.WithPollStopped([&] { allowed = view_.MayDeleteRoi(keyboard::RoiSlotAt(table, channel)); });
    if (!allowed) {
        return;
    }
    if (const auto after = TableAfterDelete(table, channel)) {
        StoreRoiTable(v, *after);
        view_.RefreshDiagram();
        view_.UpdateCursorInfo();
    }
}

void ViewCursorEditor::WindowDeactivated() {
    if (S().keyboard.bRoiMarking) {
        S().keyboard.bRoiMarking = false;
        view_.RefreshDiagram();
    }
}

void ViewCursorEditor::Diagram_MouseDown() {
    view_.HideTip();
    // The last mouse move decided whether the pointer was over the cursor; a press elsewhere stops
    // the poll without starting a drag.
    if (dragPointer_) {
        S().keyboard.bMouseDragging = true;
    }
    view_.SetPollEnabled(false);
}

void ViewCursorEditor::Diagram_MouseMove(double x) {
    keyboard::KeyboardVars& k = S().keyboard;
    const VisualVars& v = S().visual;
    // During a drag the split pointer stays, even where the mouse has run ahead of the cursor.
    dragPointer_ =
        k.bMouseDragging || PointerOverCursorCell(x, v.nVisualCursorColumn, v.nVisualHalfPixelsPerChannel);
    view_.Diagram->setCursor(dragPointer_ ? Qt::SplitHCursor : Qt::ArrowCursor);
    const int ppc = std::max<int>(1, v.nVisualPixelsPerChannel);
    // Moves of less than one channel are ignored: with the cursor at column 40 and 4 pixels per
    // channel, x = 43 does nothing and x = 44 goes on.
    if (!k.bMouseDragging || std::fabs(x - v.nVisualCursorColumn) < ppc) {
        return;
    }
    const CellMarks marks = view_.MarksOfCursorCell();
    if (view_.RefuseMarking()) {
        return;
    }
    RepairCell(view_.Diagram->BackBuffer(), view_.Scene(), v.nVisualCursorColumn, marks);
    std::optional<keyboard::MarkLimits> limits;
    if (k.bRoiMarking) {
        limits = keyboard::MarkLimits{view_.nMarkLowLimit, view_.nMarkHighLimit};
    }
    const auto step = keyboard::StepCursorByDrag(RangeOf(v), static_cast<float>(x), limits);
    if (!step) {
        return;
    }
    if (step->shortSound) {
        core::PlayShortSound();
    }
    MoveCursorTo(step->column, false);
}

void ViewCursorEditor::Diagram_MouseUp() {
    S().keyboard.bMouseDragging = false;
    view_.ResumePoll();
}

} // namespace visual_view
