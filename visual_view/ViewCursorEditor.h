#pragma once
// The cursor and ROI marking of the setup spectrum view: Left and Right move the cursor (scrolling the view
// at its ends, and with Shift held marking a new ROI), Up and Down set the vertical scale, Delete removes the
// ROI under the cursor, and the mouse drags the cursor in the diagram. The cursor is drawn incrementally on
// the diagram's back buffer; a step that scrolls has the view redraw in full.
#include "visual_view/ViewDrawing.h"

#include <cstdint>

namespace visual_view {

class SetupSpectrumView;

class ViewCursorEditor {
public:
    explicit ViewCursorEditor(SetupSpectrumView& view);

    // Shift, the arrow keys and Delete as the view's key handler hands them on; Up and Down set the vertical
    // scale. Other keys pass.
    void NavigationKeyDown(int16_t keyCode);
    void NavigationKeyUp(int16_t keyCode);
    void MoveCursorTo(int16_t column, bool byKey);

    // The view's own ROI table: marking with Shift, storing at its release, Delete, the refusal of a marking
    // whose Shift press found an error (true when refused), and the marks of the cell the cursor leaves.
    // The view's hooks of the same names run these unless the carrying window keeps a ROI of its own.
    void ShiftKeyDown();
    void StoreMarkedRoi();
    void DeleteKeyDown();
    bool RefuseMarking();
    [[nodiscard]] CellMarks MarksOfCursorCell() const;
    // A window that takes the keyboard takes the Shift release too: the marking ends without storing.
    void WindowDeactivated();

    // The diagram's mouse handlers; x is the event's position in pixels.
    void Diagram_MouseDown();
    void Diagram_MouseMove(double x);
    void Diagram_MouseUp();

private:
    void CursorKey(bool right);
    void ScaleKey(bool up);
    // The full redraw after a cursor step scrolled the view.
    void RedrawAfterScroll();

    SetupSpectrumView& view_;
    // The pointer stands over the cursor, where a press starts dragging it.
    bool dragPointer_ = false;
};

} // namespace visual_view
