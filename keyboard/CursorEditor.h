#pragma once
// The cursor and ROI editing of the main window: Left and Right move the cursor (and, with Shift held, mark
// a new ROI), Up and Down set the vertical scale, Delete removes the ROI under the cursor, the mouse drags
// the cursor in the diagram, and UpdateCursorInfo shows where the cursor stands and what the ROI under it
// holds. The cursor is drawn incrementally on the diagram's back buffer while it stays in the shown range.
#include "keyboard/RoiRules.h"

#include <QObject>
#include <cstdint>

class QWidget;

namespace display {
class MainDisplay;
}

namespace keyboard {

class KeyDispatcher;

// What the editing needs of the main window.
class CursorEditorHost {
public:
    virtual ~CursorEditorHost() = default;
    virtual void QORNOffline() = 0;
    // TimerComm.
    virtual void SetPollEnabled(bool enabled) = 0;
    // The hourglass over the main window while the analyser is read.
    virtual void SetBusyPointer(bool busy) = 0;
};

class CursorEditor : public QObject {
    Q_OBJECT
public:
    // Watches the diagram's mouse and the window's activation.
    CursorEditor(display::MainDisplay& display, KeyDispatcher& keys, CursorEditorHost& host, QWidget& window);
    ~CursorEditor() override;

    // Shift, the arrow keys and Delete as the key dispatcher hands them on.
    void NavigationKeyDown(int16_t keyCode, int16_t shift);
    void NavigationKeyUp(int16_t keyCode, int16_t shift);

    void UpdateCursorInfo();
    // The anchor line's channel while a marking of the presented view is in progress.
    [[nodiscard]] std::optional<int16_t> RoiMarkAnchor();

    // The diagram's mouse handlers; x is the event's position in pixels.
    void Diagram_MouseDown();
    void Diagram_MouseMove(double x);
    void Diagram_MouseUp();
    // The main window lost the activation: keys held count as released.
    void WindowDeactivated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShiftKeyDown();
    void CursorKeyDown(bool right);
    void ScaleKeyDown(bool up, int16_t shift);
    void DeleteKeyDown();
    void StoreMarkedRoi();
    // Ends a marking whose view or table changed under it; true while the marking goes on.
    bool MarkingStillValid();
    // The refusal of a marking begun where no ROI may be, shown at its first step; true when refused.
    bool RefuseMarking();
    [[nodiscard]] bool WriteWords(const std::vector<UserDataWrite>& writes);
    bool DiagramVisible() const;

    display::MainDisplay& display_;
    KeyDispatcher& keys_;
    CursorEditorHost& host_;
    QWidget& window_;
    RoiTable markedTable_; // the view's table when the marking began
    bool cursorKeyHeld_ = false;
};

// The presented view's ROI table in the spectrum record, and back.
[[nodiscard]] RoiTable RoiTableOf(int view);
void StoreRoiTable(int view, const RoiTable& table);

} // namespace keyboard
