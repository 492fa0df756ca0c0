/*
 * Turns arrow, Shift and Delete keys and diagram mouse events into changes of the cursor column,
 * the vertical scale and the ROI table, then redraws what changed. State lives in the global
 * core::State(), so handlers read the presented view afresh and store the result back there. The
 * stepping, marking and scaling rules come from free functions; the editor applies their results
 * to the record, the display and the analyser. A marking runs from Shift down, through cursor
 * steps bounded by its limits, to Shift up, which stores the ROI. Polling is off while an arrow
 * key or mouse button is held, and returns on release only if the analyser is online.
 */
#include "keyboard/CursorEditor.h"

#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "display/LayoutGeometry.h"
#include "display/MainDisplay.h"
#include "display/Palette.h"
#include "keyboard/CursorInfo.h"
#include "keyboard/CursorSteps.h"
#include "keyboard/KeyDispatcher.h"
#include "keyboard/ScaleKeys.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace keyboard {

namespace {

// The low bit of the presentation picks the view: presentations 0 and 2 give view 0, 1 and 3 give
// view 1. The result therefore fits the two-entry per-view arrays.
int PresentedView() {
    return core::State().display.nPresentation & 1;
}

display::ViewRange PresentedRange() {
    return display::LoadView(core::State().display, PresentedView());
}

int16_t MaxUldOf(int view) {
    const core::ProgramState& state = core::State();
    return MaxUld(view, state.display.nChannels[static_cast<size_t>(view)],
                  state.main.tSpectrum.nMcaModel == devlink::model::Kib);
}

MarkLimits LimitsOfMarking() {
    const KeyboardVars& k = core::State().keyboard;
    return {k.nRoiMarkLowerLimit, k.nRoiMarkUpperLimit};
}

} // namespace

// Hands out a copy, so a caller can work out an edit without touching the record until
// StoreRoiTable. The mask keeps the index at 0 or 1 for whatever view is passed.
RoiTable RoiTableOf(int view) {
    const auto& spectrum = core::State().main.tSpectrum;
    const auto v = static_cast<size_t>(view & 1);
    RoiTable table;
    table.limits = spectrum.Roi[v];
    table.count = spectrum.nRoiCount[v];
    return table;
}

void StoreRoiTable(int view, const RoiTable& table) {
    auto& spectrum = core::State().main.tSpectrum;
    const auto v = static_cast<size_t>(view & 1);
    spectrum.Roi[v] = table.limits;
    spectrum.nRoiCount[v] = table.count;
}

// The window becomes the QObject parent and so deletes the editor. The other references are only
// held, and must outlive it.
CursorEditor::CursorEditor(display::MainDisplay& display, KeyDispatcher& keys, CursorEditorHost& host,
                           QWidget& window)
    : QObject(&window), display_(display), keys_(keys), host_(host), window_(window) {
    // Without tracking, Qt sends move events only while a button is down, and the pointer could
    // not change as it passes over the cursor.
    display_.Diagram()->setMouseTracking(true);
    display_.Diagram()->installEventFilter(this);
    window_.installEventFilter(this);
}

CursorEditor::~CursorEditor() = default;

bool CursorEditor::DiagramVisible() const {
    return display_.Diagram()->isVisible();
}

// ---- Keys
// ---------------------------------------------------------------------------------------------------

void CursorEditor::NavigationKeyDown(int16_t keyCode, int16_t shift) {
    switch (keyCode) {
    case vk::Shift:
        ShiftKeyDown();
        break;
    case vk::Left:
    case vk::Right:
        CursorKeyDown(keyCode == vk::Right);
        break;
    case vk::Up:
    case vk::Down:
        ScaleKeyDown(keyCode == vk::Up, shift);
        break;
    case vk::Delete:
        DeleteKeyDown();
        break;
    default:
        break;
    }
}

void CursorEditor::NavigationKeyUp(int16_t keyCode, int16_t /*shift*/) {
    core::ProgramState& state = core::State();
    // The range test covers all four arrow keys, as their codes run without a gap from Left to
    // Down.
    if (keyCode >= vk::Left && keyCode <= vk::Down) {
        cursorKeyHeld_ = false;
        if (state.core.bMcaOnline)
            host_.SetPollEnabled(true);
    }
    // Only a marking in progress is stored; after a refusal or a lost activation the flag is
    // already clear, and releasing Shift does nothing here.
    if (keyCode == vk::Shift && state.keyboard.bRoiMarking)
        StoreMarkedRoi();
}

// Starts a marking at the cursor's channel. A held Shift key repeats its key-down, so a marking
// already under way returns at once; otherwise the anchor would follow the cursor.
void CursorEditor::ShiftKeyDown() {
    core::ProgramState& state = core::State();
    KeyboardVars& k = state.keyboard;
    if (!DiagramVisible() || k.bRoiMarking)
        return;
    const int v = PresentedView();
    const int16_t anchor = RoundedCursorChannel(PresentedRange());
    // This snapshot serves twice: MarkingStillValid compares the live table with it, and
    // StoreMarkedRoi inserts the new ROI into it.
    markedTable_ = RoiTableOf(v);
    const MarkingStart start =
        BeginMarking(markedTable_, anchor, MaxUldOf(v), v == 1, k.nRoiMarkLowerLimit, k.nRoiMarkUpperLimit);
    k.nRoiMarkChannels[0] = anchor;
    k.nRoiMarkLowerLimit = start.lowerLimit;
    k.nRoiMarkUpperLimit = start.upperLimit;
    k.bRoiMarking = true;
    // Errors are only noted here. RefuseMarking reports them at the first cursor step, so pressing
    // Shift alone brings up no message.
    k.bRoiMarkError = start.errors;
    k.nRoiMarkPresentation = state.display.nPresentation;
}

bool CursorEditor::MarkingStillValid() {
    core::ProgramState& state = core::State();
    KeyboardVars& k = state.keyboard;
    if (!k.bRoiMarking)
        return false;
    // The whole presentation is compared, not just its view bit: going from presentation 0 to 2
    // stays in view 0 but still ends the marking.
    if (state.display.nPresentation != k.nRoiMarkPresentation || RoiTableOf(PresentedView()) != markedTable_)
        k.bRoiMarking = false;
    return k.bRoiMarking;
}

// Not a plain getter: asking for the anchor can itself end a marking whose presentation or table
// has changed.
std::optional<int16_t> CursorEditor::RoiMarkAnchor() {
    if (!MarkingStillValid())
        return std::nullopt;
    return core::State().keyboard.nRoiMarkChannels[0];
}

bool CursorEditor::RefuseMarking() {
    core::ProgramState& state = core::State();
    KeyboardVars& k = state.keyboard;
    // A negative result means no refusal is pending, and the marking goes on.
    const int error = FirstRefusal(k.bRoiMarkError);
    if (error < 0)
        return false;
    host_.SetPollEnabled(false);
    // The message box takes the activation: the marking and the held key are over before it, so that the
    // poll stays off while it is shown.
    k.bRoiMarking = false;
    cursorKeyHeld_ = false;
    core::PlayWarningSound();
    const Refusal refusal = RefusalFor(error);
    core::Message message;
    message.text = refusal.text;
    message.icon = core::Icon::Exclamation;
    message.helpButton = true;
    message.helpContext = refusal.helpContext;
    (void)core::ShowMessage(message);
    // The online flag is read after the box closes, so polling follows the state at that moment.
    host_.SetPollEnabled(state.core.bMcaOnline);
    return true;
}

void CursorEditor::CursorKeyDown(bool right) {
    core::ProgramState& state = core::State();
    // Polling stays off until NavigationKeyUp or WindowDeactivated sees the key as released, even
    // if the diagram is hidden and nothing moves.
    host_.SetPollEnabled(false);
    cursorKeyHeld_ = true;
    if (!DiagramVisible())
        return;
    // The refusal comes before any drawing or storing, so a refused marking leaves the cursor
    // where it was.
    const bool marking = MarkingStillValid();
    if (marking && RefuseMarking())
        return;

    const int v = PresentedView();
    const display::ViewRange view = PresentedRange();
    // The old cursor is taken off the back buffer at its old column, which must happen before the
    // step replaces that column.
    display_.RestoreCursorColumns(view.nCursorColumn);
    const ArrowStep step = StepCursorByKey(view, right, keys_.nKeyRepeatCount,
                                           marking ? std::optional(LimitsOfMarking()) : std::nullopt);
    if (step.shortSound)
        core::PlayShortSound();
    // The repeat count is an input to StepCursorByKey, so a step out of range puts it back to
    // zero.
    if (step.outOfRange)
        keys_.nKeyRepeatCount = 0;
    // The new view is whole before the live read, so a failed read leaves nothing half done.
    display::StoreView(state.display, v, step.view);
    const int16_t column = step.view.nCursorColumn;
    // While the shown range stays put, only the cursor's columns need drawing. A scroll changes
    // every point and both scales, and takes the full path below.
    if (!step.scrolled) {
        display_.UpdateDiagramPointer(column);
        display_.DrawCursorColumns(column);
        display_.OrganizeRoiTableIfShown(1);
        UpdateCursorInfo();
        return;
    }
    if (display::IsLiveAcquireScreen()) {
        host_.SetBusyPointer(true);
        const auto& acquire = display_.Hooks().AcquireSpectrum;
        // An empty hook counts as a failed read. The busy pointer is taken down before the result
        // is tested, so the early return cannot leave it up.
        const bool read = acquire && acquire();
        host_.SetBusyPointer(false);
        if (!read || !state.core.bMcaOnline)
            return;
    } else {
        display_.ConvertGraph(display::GraphSource::SpectrumTable);
    }
    display_.OrganizeRoiTableIfShown(1);
    UpdateCursorInfo();
    display_.InscribeYScale();
    display_.InscribeXScale();
    display_.RefreshDiagram();
    display_.MarkYScale(1);
    display_.MarkXScale(1);
}

void CursorEditor::ScaleKeyDown(bool up, int16_t shift) {
    core::ProgramState& state = core::State();
    display::DisplayVars& d = state.display;
    host_.SetPollEnabled(false);
    cursorKeyHeld_ = true;
    if (!DiagramVisible())
        return;
    const int v = PresentedView();
    // The additional spectrum belongs to view 0 only. The equality test further down wants exactly
    // Ctrl in the shift state, and has no effect without that trace.
    const bool trace = v == 0 && state.main.bAdditionalSpectrum;
    // The scale rules work on copies of both arrays, which are written back whole even when no
    // redraw follows.
    ScaleArrays scales{d.nScaleMode, d.lFullScale};
    const ScaleKeyResult result = ApplyScaleKey(scales, up, v, trace, shift == modifier::Ctrl && trace);
    d.nScaleMode = scales.nScaleMode;
    d.lFullScale = scales.lFullScale;
    if (result.captionChanged)
        display_.SetVfsCaption(d.nScaleMode[static_cast<size_t>(v)]);
    if (!result.redraw)
        return;
    // A scale change needs no new data: on the live screen the points already read are converted
    // again, unlike a scroll, which reads the analyser.
    display_.ConvertGraph(display::IsLiveAcquireScreen() ? display::GraphSource::LivePoints
                                                         : display::GraphSource::SpectrumTable);
    display_.InscribeYScale();
    display_.RefreshDiagram();
    display_.MarkYScale(1);
}

bool CursorEditor::WriteWords(const std::vector<UserDataWrite>& writes) {
    // Offline there is no analyser to keep in step, so this counts as success and the edit goes on
    // in memory alone.
    if (!core::State().core.bMcaOnline)
        return true;
    // The first failed write reports the analyser offline and stops: if the second of three words
    // fails, the third is not sent.
    for (const UserDataWrite& w : writes) {
        if (devlink::QORN_SET_USER_DATA(w.word, w.value) != 0) {
            host_.QORNOffline();
            return false;
        }
    }
    return true;
}

void CursorEditor::StoreMarkedRoi() {
    core::ProgramState& state = core::State();
    KeyboardVars& k = state.keyboard;
    // This must be asked before the flag is cleared, because MarkingStillValid returns false once
    // no marking is on.
    const bool unchanged = MarkingStillValid();
    k.bRoiMarking = false;
    const int v = PresentedView();
    k.nRoiMarkChannels[1] = RoundedCursorChannel(PresentedRange());
    // Shift pressed and released without moving leaves both channels equal, and no ROI is made.
    if (unchanged && k.nRoiMarkChannels[1] != k.nRoiMarkChannels[0]) {
        // Marking may run leftwards: anchor 500 and cursor 420 become the limits 420 and 500.
        if (k.nRoiMarkChannels[1] < k.nRoiMarkChannels[0])
            std::swap(k.nRoiMarkChannels[0], k.nRoiMarkChannels[1]);
        const auto edit = InsertRoi(markedTable_, {k.nRoiMarkChannels[0], k.nRoiMarkChannels[1]},
                                    RoiWordBase(v), MaxUldOf(v));
        if (edit) {
            // The table changes only once the analyser holds it too.
            if (!WriteWords(edit->writes))
                return;
            StoreRoiTable(v, edit->table);
            display_.OrganizeRoiTableIfShown(0);
        }
    }
    // Also reached when nothing was stored, so that the anchor line of the ended marking
    // disappears.
    display_.RefreshDiagram();
    UpdateCursorInfo();
}

void CursorEditor::DeleteKeyDown() {
    if (!DiagramVisible())
        return;
    const int v = PresentedView();
    const RoiTable table = RoiTableOf(v);
    if (table.count < 1)
        return;
    const int slot = RoiSlotAt(table, RoundedCursorChannel(PresentedRange()));
    // The slot is not tested here; the way out is an empty result from DeleteRoi, which leaves
    // table and analyser untouched.
    const auto edit = DeleteRoi(table, slot, RoiWordBase(v));
    if (!edit)
        return;
    // The table is whole in memory before the analyser is written: a failed write leaves no half-moved table.
    StoreRoiTable(v, edit->table);
    if (!WriteWords(edit->writes))
        return;
    display_.OrganizeRoiTableIfShown(0);
    UpdateCursorInfo();
    display_.RefreshDiagram();
}

// ---- Mouse
// --------------------------------------------------------------------------------------------------

void CursorEditor::Diagram_MouseDown() {
    core::HideTip();
    // A drag starts only if the last mouse move had already given the diagram its own pointer,
    // that is, over the cursor. Polling stops for any press.
    if (display_.DiagramShowsOwnPointer())
        core::State().keyboard.bMouseDragging = true;
    host_.SetPollEnabled(false);
}

void CursorEditor::Diagram_MouseUp() {
    core::ProgramState& state = core::State();
    state.keyboard.bMouseDragging = false;
    host_.SetPollEnabled(state.core.bMcaOnline);
}

void CursorEditor::Diagram_MouseMove(double x) {
    core::ProgramState& state = core::State();
    KeyboardVars& k = state.keyboard;
    const int v = PresentedView();
    const display::ViewRange view = PresentedRange();
    const float xc = PointerColumn(x, display_.Diagram()->width());
    // During a drag the pointer keeps its shape even when the mouse runs ahead of the cursor.
    display_.SetDiagramPointer(k.bMouseDragging ||
                               PointerOverCursor(xc, view.nCursorColumn, view.nPixelsPerChannel));
    if (!k.bMouseDragging)
        return;
    const bool marking = MarkingStillValid();
    const auto step = StepCursorByDrag(view, xc, marking ? std::optional(LimitsOfMarking()) : std::nullopt);
    if (!step)
        return;
    // Tested only once there is a real step, so mouse movement that leaves the cursor in place
    // brings up no refusal. The drag ends with the marking.
    if (marking && RefuseMarking()) {
        k.bMouseDragging = false;
        return;
    }
    display_.RestoreCursorColumns(view.nCursorColumn);
    if (step->shortSound)
        core::PlayShortSound();
    // A drag changes the column alone and leaves the shown range as it is, so no conversion or
    // scale drawing is needed.
    state.display.nCursorColumn[static_cast<size_t>(v)] = step->column;
    display_.DrawCursorColumns(step->column);
    display_.OrganizeRoiTableIfShown(1);
    UpdateCursorInfo();
}

void CursorEditor::WindowDeactivated() {
    core::ProgramState& state = core::State();
    // The key's release will go to another window, so the work of NavigationKeyUp is done here.
    // RefuseMarking clears this flag before its message box, which keeps this branch from
    // restarting the poll.
    if (cursorKeyHeld_) {
        cursorKeyHeld_ = false;
        keys_.nKeyRepeatCount = 0;
        if (state.core.bMcaOnline)
            host_.SetPollEnabled(true);
    }
    if (state.keyboard.bRoiMarking) {
        // The Shift release will not be seen: the marking ends without storing, and its anchor line goes.
        state.keyboard.bRoiMarking = false;
        display_.RefreshDiagram();
    }
    // A Ctrl+key that opens a dialog lets Ctrl go inside the dialog: the Ctrl row must not stay up.
    if (keys_.bCtrlHeld)
        keys_.KeyUp(vk::Control, 0);
}

bool CursorEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == display_.Diagram()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            Diagram_MouseDown();
            break;
        case QEvent::MouseMove:
            Diagram_MouseMove(static_cast<QMouseEvent*>(event)->position().x());
            break;
        case QEvent::MouseButtonRelease:
            Diagram_MouseUp();
            break;
        default:
            break;
        }
    } else if (watched == &window_ && event->type() == QEvent::WindowDeactivate) {
        WindowDeactivated();
    }
    // Events are only observed: returning false lets the diagram and the window go on to handle
    // them as usual.
    return false;
}

// ---- Cursor information
// -------------------------------------------------------------------------------------

void CursorEditor::UpdateCursorInfo() {
    core::ProgramState& state = core::State();
    const display::DisplayVars& d = state.display;
    const auto& spectrum = state.main.tSpectrum;
    const int v = PresentedView();
    const auto vi = static_cast<size_t>(v);
    const display::ViewRange view = PresentedRange();
    const display::MainWindowHooks& hooks = display_.Hooks();

    CursorInfoInput in;
    in.view = v;
    in.cursorChannel = CursorChannelOf(view.nCursorColumn, view);
    in.energyAxis = spectrum.bEnergyAxis;
    in.channelToEnergy = hooks.ChannelToEnergy;
    in.channelSpanToEnergy = hooks.ChannelSpanToEnergy;
    in.rois = RoiTableOf(v);
    display_.LabelCursor(1)->setText(CursorLabelText(in));

    // A negative slot means the cursor stands in no ROI; it hides the ROI label here and the
    // figures box further down.
    const int slot = RoiSlotAt(in.rois, static_cast<double>(in.cursorChannel));
    QLabel* labelRoi = display_.LabelRoi();
    if (slot >= 0)
        labelRoi->setText(RoiLabelText(in, slot));
    labelRoi->setVisible(slot >= 0);

    QWidget* box = display_.RoiInfo();
    // On the live screen only the cursor and ROI labels are updated; the counts and figures below
    // are not worked out.
    if (display::IsLiveAcquireScreen()) {
        box->hide();
        return;
    }
    const int presentation = std::clamp<int>(d.nPresentation, 0, 3);
    // The length is held to 0 to 16384 before it cuts the span: 20000 gives 16384, and -1 gives an
    // empty span rather than a huge unsigned size.
    const auto length = static_cast<size_t>(std::clamp<int>(d.nChannels[vi], 0, 16384));
    // Rows 0 to 3 go by presentation, and row 4 holds the additional spectrum. The span looks
    // straight into the record without copying.
    const auto row = [&](int r) { return std::span<const uint32_t>(spectrum.lData[r]).first(length); };
    const int16_t cursorChannel = core::RoundToInt16(static_cast<double>(in.cursorChannel));
    const uint32_t counts = qornfncs::GetMaxValue(row(presentation), cursorChannel, view.fChannelsPerColumn);
    const bool trace = v == 0 && state.main.bAdditionalSpectrum;
    std::optional<uint32_t> traceCounts;
    if (trace)
        traceCounts = qornfncs::GetMaxValue(row(4), cursorChannel, view.fChannelsPerColumn);
    display_.LabelCounts(1)->setText(CountsText(counts, traceCounts));

    if (slot < 0) {
        box->hide();
        return;
    }
    RoiFiguresInput figures;
    figures.roi = in.rois.limits[static_cast<size_t>(slot)];
    figures.channels = d.nChannels[vi];
    figures.amplitudeView = v == 1;
    figures.energyAxis = v == 1 && spectrum.bEnergyAxis;
    figures.realTime = spectrum.dRealTime;
    figures.deadTime = static_cast<uint32_t>(spectrum.lDeadTime);
    figures.channelToEnergy = hooks.ChannelToEnergy;
    figures.channelSpanToEnergy = hooks.ChannelSpanToEnergy;
    // White on the colour look's black box would vanish on the grey look's white one: the look's own label
    // colour, unless the figures are the spectrum's or the trace's beside the other.
    auto color = display::LabelColor::Look;
    // View 1 has no trace and keeps the look's colour. In view 0 with a trace, bSwapSpectra
    // decides whose counts are summed, and the colour tells the user which: row 4 in the trace's,
    // the presented row in the spectrum's.
    if (v == 1) {
        figures.counts = row(presentation);
    } else if (trace && d.bSwapSpectra) {
        figures.counts = row(4);
        color = display::LabelColor::Trace;
    } else {
        figures.counts = row(presentation);
        if (trace)
            color = display::LabelColor::Spectrum;
    }
    const RoiInfoTexts t = RoiFiguresTexts(figures);
    // Labels are found by object name and used without a test, so the box must contain a child
    // label under each name asked for here.
    const auto label = [box](const char* name) { return box->findChild<QLabel*>(QLatin1String(name)); };
    display_.SetRoiFiguresColor(color);
    label("LabelArea(1)")->setText(t.area);
    label("LabelArea(2)")->setText(t.areaError);
    label("LabelIntegral(1)")->setText(t.integral);
    if (t.allRows) {
        label("LabelArea(5)")->setText(t.rate);
        label("LabelArea(6)")->setText(t.rateError);
        label("LabelCentroid(0)")->setText(QStringLiteral("Centroid"));
        label("LabelCentroid(1)")->setText(t.centroid);
        label("LabelFwhm(1)")->setText(t.fwhm);
        label("LabelFwtm(1)")->setText(t.fwtm);
    } else {
        // The short form clears only the centroid pair; the other labels of the long form keep
        // their old text, and the box height below is chosen by the same flag.
        label("LabelCentroid(0)")->clear();
        label("LabelCentroid(1)")->clear();
    }
    display_.SetRoiInfoHeight(
        RoiInfoHeight(t.allRows, display::TwipsPerPixel(static_cast<double>(display_.logicalDpiY()))));
    // Placed from the ROI's edges and the cursor column, so the box is moved afresh at each
    // update; only its horizontal position changes.
    box->move(RoiInfoLeft(display_.Diagram()->width(), box->width(), display_.RoiBeginColumn(slot, v),
                          display_.RoiEndColumn(slot, v), view.nCursorColumn),
              box->y());
    if (box->isHidden())
        box->show();
}

} // namespace keyboard
