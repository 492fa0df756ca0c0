/*
 * Lets the user mark one stabilisation ROI and a target channel on the analyser's spectrum.
 * ReadLabels takes the starting choices from the captions of the owner window and ConfirmAccept
 * writes them back. Form_Load saves the preset and the discriminators before it opens them wide,
 * and Form_Unload sends the saved values again, so the two belong together. In between, the key
 * handlers change the mode flags and the ROI, which UpdateCursorInfo, Scene and BaseKeyBits read.
 * Status codes of device calls go through Sent, and a false result makes the caller stop at once.
 */
#include "stabilisation/VisualStabWindow.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/HighVoltageQuestion.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "display/BufferedCanvas.h"
#include "display/Palette.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/HighVoltageWindow.h"
#include "stabilisation/StabRules.h"
#include "stabilisation/StabWindow.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace stabilisation {

namespace {

// The key's index in LabelFunctionButtons; it has to match case 3 in KeyLabel and OwnFunctionKey.
constexpr int kStartStopKey = 3;

core::ProgramState& S() {
    return core::State();
}
devlink::McaState& Mca() {
    return S().main.tSpectrum.tMcaState;
}
bool Zef() {
    return S().main.tSpectrum.nMcaModel == devlink::model::Zef;
}
int16_t GatingMode() {
    return S().main.tSpectrum.tMcaStateZef.byGatingMode;
}

// A number as the readouts write it: a blank in front unless negative.
template <class T> QString N(T value) {
    // 5 becomes " 5" and -5 stays "-5", so a caption ending in "=" or ":" can be joined to the
    // number directly.
    const QString text = QString::number(value);
    return value < 0 ? text : QStringLiteral(" ") + text;
}

// The new label belongs to parent, which deletes it; callers keep only a plain pointer.
QLabel* Readout(QWidget* parent, const QString& name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(visual_view::kReadoutAlignment);
    return label;
}

float Energy(double channel) {
    return core::ChannelToEnergy(static_cast<float>(channel));
}

} // namespace

VisualStabWindow::VisualStabWindow(StabWindow& owner)
    : SetupSpectrumView(visual_view::ViewKind::Stabilisation, &owner), owner_(owner) {
    // Index 0 holds the fixed caption and index 1 the changing value. The labels are siblings of
    // Diagram, not its children, and get their places later in LayoutReadouts.
    for (size_t i = 0; i < 2; ++i) {
        LabelCounts[i] = Readout(Diagram->parentWidget(), QStringLiteral("LabelCounts%1").arg(i));
        LabelRt[i] = Readout(Diagram->parentWidget(), QStringLiteral("LabelRt%1").arg(i));
    }
    LabelCounts[0]->setText(QStringLiteral("Counts ="));
    LabelRt[0]->setText(QStringLiteral("Elapsed RT[sec] ="));
    LabelRoi = Readout(Diagram->parentWidget(), QStringLiteral("LabelRoi"));
    LabelCentroid = Readout(Diagram->parentWidget(), QStringLiteral("LabelCentroid"));
    LabelArea = Readout(Diagram->parentWidget(), QStringLiteral("LabelArea"));
    LabelTargetChannel = Readout(Diagram->parentWidget(), QStringLiteral("LabelTargetChannel"));
    CommandFunctionButton[2]->setToolTip(QStringLiteral("Info"));
    // Kept as a replaceable function: StartStopStabMeasurement hands it to HighVoltageReady. The
    // dialog's own answer is dropped here.
    showHighVoltageWindow = [](QWidget& parent) {
        setup_dialogs::HighVoltageWindow dialog(&parent);
        (void)core::RunModal(dialog);
    };
}

// ---- Identity, layout, keys

QString VisualStabWindow::Caption() const {
    const QString caption = QStringLiteral("Visual stabilization setup");
    // Only a ZEF that sorts by state has two spectra to tell apart, so elsewhere the caption
    // carries no suffix.
    if (!Zef() || GatingMode() != kGatingSortByState)
        return caption;
    return caption +
           (bRejected ? QStringLiteral(" (Rejected spectrum)") : QStringLiteral(" (Accepted spectrum)"));
}

// The label of a toggle names what the next press brings, not the present state: while measuring
// key 3 reads "Stop", and while the rejected spectrum is shown key 4 reads "Acc". Handlers that
// change a flag must therefore set the label again.
QString VisualStabWindow::KeyLabel(int index) const {
    switch (index) {
    case 1:
        return Zef() ? (bAutoRoi ? QStringLiteral("m.ROI") : QStringLiteral("a.ROI")) : QStringLiteral("All");
    case 2:
        return bAutoTarget ? QStringLiteral("m.T.") : QStringLiteral("a.T.");
    case 3:
        return S().main.bAcquiring ? QStringLiteral("Stop") : QStringLiteral("Start");
    case 4:
        return Zef() ? (bRejected ? QStringLiteral("Acc") : QStringLiteral("Rej")) : QStringLiteral("Gated");
    case 9:
        return QStringLiteral("F10");
    default:
        return SetupSpectrumView::KeyLabel(index);
    }
}

void VisualStabWindow::LayoutReadouts(double) {
    // Twips per pixel, 15 at 96 dpi. The font then gets 8.25 * 15 / 12 = 10.3 points, and at 120
    // dpi 8.25 points; both are 13.75 pixels high, which suits the fixed pixel boxes below. The
    // max keeps a reported 0 dpi from dividing by zero.
    const double tpp = 1440.0 / std::max(1, logicalDpiX());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25 * tpp / 12);
    font.setBold(true);
    struct Place {
        QLabel* label;
        int x, y, w;
        Qt::GlobalColor color;
    };
    // Three rows of readouts in fixed pixels, 15 apart. The widths are not scaled, so longer texts
    // need a check against the neighbour on the right.
    const Place places[] = {
        {LabelCursor[0], 10, 235, 81, Qt::cyan},  {LabelCursor[1], 80, 235, 141, Qt::cyan},
        {LabelRoi, 240, 235, 341, Qt::cyan},      {LabelCounts[0], 10, 250, 61, Qt::green},
        {LabelCounts[1], 80, 250, 91, Qt::green}, {LabelCentroid, 240, 250, 161, Qt::green},
        {LabelArea, 410, 250, 191, Qt::green},    {LabelRt[0], 10, 265, 131, Qt::cyan},
        {LabelRt[1], 150, 265, 81, Qt::cyan},     {LabelTargetChannel, 240, 265, 341, Qt::cyan},
    };
    for (const Place& p : places) {
        p.label->setGeometry(p.x, p.y, p.w, 16);
        p.label->setFont(font);
        SetReadoutColor(p.label, p.color);
    }
}

// Takes in the same ten labels as LayoutReadouts, which gives them their colours back; a new
// readout has to be added in both places.
void VisualStabWindow::MakeReadoutsGrey() {
    for (QLabel* label : {LabelCursor[0], LabelCursor[1], LabelRoi, LabelCounts[0], LabelCounts[1],
                          LabelCentroid, LabelArea, LabelRt[0], LabelRt[1], LabelTargetChannel}) {
        SetReadoutColor(label, Qt::black);
    }
}

// Gathers the state that decides which keys are usable. The target check runs on the cursor
// channel even without a ROI, so nRoiState goes along as a separate condition. As the cursor takes
// part, the mask has to be worked out again after each move.
int32_t VisualStabWindow::BaseKeyBits() const {
    const visual_view::VisualVars& v = S().visual;
    const int16_t c = visual_view::RoundedCursorChannel(v);
    return StabKeyMask({Zef(), GatingMode(), S().core.bMcaOnline, v.nVisualChannels,
                        v.fVisualChannelsPerColumn, S().main.tSpectrum.fECalActSlope != 0, bAutoRoi,
                        bAutoTarget, nRoiState == 1, ValidTarget(c, nRoiBegin, nRoiEnd)});
}

void VisualStabWindow::OwnFunctionKey(int index) {
    switch (index) {
    case 1:
        RoiModeKeyPressed();
        break;
    case 2:
        TargetChannelKeyPressed();
        break;
    case 3:
        StartStopStabMeasurement();
        break;
    case 4:
        GatedKeyPressed();
        break;
    default:
        break;
    }
}

// ---- The shown spectrum

bool VisualStabWindow::ShowsRejected() const {
    // bRejected comes from a caption and alone does not prove that there is a rejected spectrum,
    // so the model is checked too. Other models stay on the accepted one.
    return Zef() && bRejected;
}

// Must agree with LiveSelector: this picks the row in memory, the other the matching spectrum in
// the analyser.
int VisualStabWindow::ShownRow() const {
    return ShowsRejected() ? core::row::RejectedMca : core::row::Mca;
}

int16_t VisualStabWindow::LiveSelector() const {
    return ShowsRejected() ? devlink::selector::Rejected : devlink::selector::Mcs;
}

// Fills nGraph from the shown row at the present scale and scroll position. Nothing is drawn here;
// callers follow up with a redraw when they need one.
void VisualStabWindow::ConvertFromMemory() {
    visual_view::VisualVars& v = S().visual;
    qornfncs::SpecToGraph(S().main.tSpectrum.lData[ShownRow()], nGraph, v.lVisualScaleOffset,
                          v.lVisualFullScale, v.nVisualScaleMode, v.nVisualFirstChannel,
                          v.fVisualChannelsPerColumn);
}

// Translates the ROI bounds from channels to points of the present view. The result is stale after
// a scroll or zoom, so it is computed anew for each use. Callers check nRoiState first.
std::pair<int, int> VisualStabWindow::RoiPoints() const {
    const visual_view::VisualVars& v = S().visual;
    const int ppc = std::max<int>(1, v.nVisualPixelsPerChannel);
    return {visual_view::PointOfChannel(nRoiBegin, v.nVisualFirstChannel, v.fVisualChannelsPerColumn, ppc),
            visual_view::PointOfChannel(nRoiEnd, v.nVisualFirstChannel, v.fVisualChannelsPerColumn, ppc)};
}

// Starts from the base class's scene and replaces its ROIs by at most one, the stabilisation ROI.
visual_view::ViewScene VisualStabWindow::Scene() const {
    visual_view::ViewScene scene = SetupSpectrumView::Scene();
    const visual_view::VisualVars& v = S().visual;
    scene.colors.roi = display::BgrToRgb(S().display.lRoiColor[1]);
    scene.rois.clear();
    if (nRoiState == 1)
        scene.rois.push_back(RoiPoints());
    // The band shows the live discriminators, as the analyser's state query last reported them.
    const int lld = visual_view::PointOfChannel(Mca().nAdcLowerLevel, v.nVisualFirstChannel,
                                                v.fVisualChannelsPerColumn, scene.ppc);
    const int uld = visual_view::PointOfChannel(Mca().nAdcUpperLevel, v.nVisualFirstChannel,
                                                v.fVisualChannelsPerColumn, scene.ppc);
    // Cut to the visible points, since either level may lie outside the part of the spectrum on
    // show.
    scene.band = visual_view::ClippedBand(lld, uld, scene.last);
    scene.dottedMarkingInFullRedraw = false;
    return scene;
}

// Tells what lies under the cursor, in the same units as RoiPoints, so that both can be compared.
visual_view::CellMarks VisualStabWindow::MarksOfCursorCell() const {
    const visual_view::VisualVars& v = S().visual;
    const keyboard::KeyboardVars& k = S().keyboard;
    visual_view::CellMarks marks;
    // Several pixel columns may belong to one point: with 4 pixels per channel, column 9 gives
    // 2.25 and so point 2.
    const int point =
        core::RoundToInt32(double(v.nVisualCursorColumn) / std::max<int>(1, v.nVisualPixelsPerChannel));
    // During a marking the stored ROI is left out and only the anchor channel counts.
    if (!k.bRoiMarking && nRoiState == 1) {
        const auto [begin, end] = RoiPoints();
        marks.insideRoi = begin <= point && point <= end;
        marks.boundaryMark = point == begin || point == end;
    }
    marks.anchorMark = k.bRoiMarking && visual_view::RoundedCursorChannel(v) == k.nRoiMarkChannels[0];
    return marks;
}

// ---- Entering and leaving

bool VisualStabWindow::Sent(int16_t status) {
    return core::Done(status, *this);
}

// Must run before the first use of the flags or the ROI. A caption equal to kAuto switches the
// automatic mode on; otherwise the two ROI captions are taken as numbers.
void VisualStabWindow::ReadLabels() {
    bAutoTarget = owner_.LabelStabCentroid->text() == kAuto;
    bAutoRoi = owner_.LabelStabRoiBegin->text() == kAuto;
    bRejected = owner_.LabelGating->text() == kRejected;
    nRoiState = 0;
    if (!bAutoRoi) {
        // The numbers are not validated here. UpdateCursorInfo therefore checks their order before
        // it computes figures from them.
        nRoiBegin = AsStored(CaptionNumber(owner_.LabelStabRoiBegin->text()));
        nRoiEnd = AsStored(CaptionNumber(owner_.LabelStabRoiEnd->text()));
        nRoiState = 1;
    }
}

bool VisualStabWindow::Form_Load() {
    InitWindowLayout();
    MakeGrey();
    ReadLabels();
    // This is a reference into the live record, which later state queries overwrite. The four
    // values have to be copied before the first device call.
    const devlink::McaState& state = Mca();
    nOldPresetMode = state.nPresetMode;
    lOldPresetValue = state.lPresetValue;
    nOldLld = state.nAdcLowerLevel;
    nOldUld = state.nAdcUpperLevel;
    // Raised only after the four saves, because QORNOffline and Form_Unload take it as proof that
    // the saved values are real.
    entered_ = true;
    if (S().core.bMcaOnline) {
        if (!Sent(devlink::QORN_SET_PRESET_NONE()))
            return false;
        // When no measurement runs, GatedKeyPressed shows the rejected row straight from memory,
        // so the row has to be filled beforehand.
        if (Zef() && GatingMode() == kGatingSortByState && !S().main.tSpectrum.bRejectedSpectrumOn &&
            !ReadRejectedSpectrum())
            return false;
        // Lower level 0 and the open upper level let the whole range be counted while the ROI is
        // chosen. The user's own limits stay in nOldLld and nOldUld.
        if (!Sent(devlink::QORN_SET_ADC_RES_DISCR(state.nAdcChannels, 0, OpenUld(state.nAdcChannels, Zef()))))
            return false;
        // Polling starts last, so no state query falls between the set-up calls above.
        TimerComm->start();
    }
    OrganizeSpectrumDisplay();
    return true;
}

void VisualStabWindow::QORNOffline() {
    SetupSpectrumView::QORNOffline();
    // The program keeps the inspector's preset, not the open-ended one the window set.
    if (entered_) {
        // Before Form_Load has run, the saved values were not read from the record and would spoil
        // it.
        Mca().nPresetMode = nOldPresetMode;
        Mca().lPresetValue = lOldPresetValue;
    }
}

// Undoes Form_Load: ends a running measurement, sends the saved preset and discriminators, then
// corrects the live record.
void VisualStabWindow::Form_Unload() {
    // Stopped first, so that no poll comes between the restoring calls.
    TimerComm->stop();
    core::SetBusyPointer(true);
    if (S().main.bAcquiring) {
        S().main.bAcquiring = false;
        // Offline no call follows the failed one.
        if (S().core.bMcaOnline && (!Sent(devlink::QORN_STOP_ACQUIRE()) || !ReadAcceptedSpectrum()))
            return;
    }
    if (S().core.bMcaOnline && entered_) {
        const int32_t value = lOldPresetValue;
        // Modes outside 1 to 5 send no call. Status 0 then counts as success, and the open preset
        // set on entering simply remains.
        int16_t status = 0;
        switch (nOldPresetMode) {
        case 1:
            status = devlink::QORN_SET_PRESET_REAL_TIME(value);
            break;
        case 2:
            status = devlink::QORN_SET_PRESET_LIVE_TIME(value);
            break;
        case 3:
            status = devlink::QORN_SET_PRESET_INTEGRAL(value);
            break;
        case 4:
            status = devlink::QORN_SET_PRESET_AREA(value);
            break;
        case 5:
            status = devlink::QORN_SET_PRESET_REAL_TIME_MILLISECONDS(value);
            break;
        default:
            break;
        }
        // The first Sent judges whichever preset call was made above; the discriminators are sent
        // only if it succeeded.
        if (!Sent(status) || !Sent(devlink::QORN_SET_ADC_RES_DISCR(Mca().nAdcChannels, nOldLld, nOldUld)))
            return;
        // The live record says again what the analyser holds: a later opening saves these, not the window's
        // open-ended ones that its own state queries brought in.
        devlink::McaState& mca = Mca();
        mca.nPresetMode = nOldPresetMode;
        mca.lPresetValue = value;
        mca.nAdcLowerLevel = nOldLld;
        mca.nAdcUpperLevel = nOldUld;
    }
    core::SetBusyPointer(false);
}

bool VisualStabWindow::ConfirmAccept() {
    const visual_view::VisualVars& v = S().visual;
    owner_.LabelStabRoiBegin->setText(bAutoRoi ? kAuto : QString::number(nRoiBegin));
    owner_.LabelStabRoiEnd->setText(bAutoRoi ? kAuto : QString::number(nRoiEnd));
    // There is no separate field for the target: a manual target is the cursor's position at the
    // moment of accepting.
    owner_.LabelStabCentroid->setText(bAutoTarget ? kAuto : QString::number(visual_view::CursorChannel(v)));
    owner_.LabelGating->setText(bRejected ? kRejected : kAccepted);
    return true;
}

// ---- Reading the spectra

bool VisualStabWindow::ReadWhole(int16_t selector, int row) {
    // A view of the row, not a copy, so writing through it fills the shared spectrum.
    auto counts = S().main.tSpectrum.lData[row];
    const int channels = Mca().nAdcChannels;
    std::array<uint32_t, devlink::kSpectrumBlock> block{};
    // Steps by whole blocks; the last one is fetched in full even if fewer channels remain.
    for (int k = 0; k <= channels - 1; k += devlink::kSpectrumBlock) {
        if (!Sent(devlink::QORN_QUERY_SPECTRA_EX(int16_t(k), 1, selector, block.data())))
            return false;
        // Whatever the analyser reports, nothing is written past the row.
        const int n = std::clamp<int>(int(counts.size()) - k, 0, devlink::kSpectrumBlock);
        std::copy_n(block.begin(), n, counts.begin() + k);
    }
    return true;
}

bool VisualStabWindow::ReadAcceptedSpectrum() {
    core::SetBusyPointer(true);
    // The order matters: ReadWhole takes the number of channels from the record that the state
    // query has just refreshed.
    if (!Sent(core::QueryStateChecked(Mca())) || !ReadWhole(devlink::selector::Mcs, core::row::Mca))
        return false;
    // nGraph belongs to the spectrum on show, so the accepted one must not replace it while the
    // rejected one is displayed.
    if (ShownRow() != core::row::RejectedMca)
        ConvertFromMemory();
    S().main.bUnsavedSpectrum = true;
    core::SetBusyPointer(false);
    return true;
}

// Makes no state query of its own and relies on the channel count already in the record. The mark
// for an unsaved spectrum is left to ReadAcceptedSpectrum.
bool VisualStabWindow::ReadRejectedSpectrum() {
    core::SetBusyPointer(true);
    if (!ReadWhole(devlink::selector::Rejected, core::row::RejectedMca))
        return false;
    if (ShownRow() == core::row::RejectedMca)
        ConvertFromMemory();
    core::SetBusyPointer(false);
    return true;
}

// ---- Measuring

void VisualStabWindow::StartStopStabMeasurement() {
    auto& main = S().main;
    if (!main.bAcquiring) {
        owner_.bClear = true;
        // Asked before bAcquiring is set, so a refusal leaves the window idle with its key still
        // on "Start".
        if (!HighVoltageReady(showHighVoltageWindow))
            return;
        main.bAcquiring = true;
        LabelFunctionButtons[kStartStopKey]->setText(QStringLiteral("Stop"));
        // Hidden because UpdateCursorInfo blanks the count itself while measuring; a caption
        // without a value would remain.
        LabelCounts[0]->hide();
        if (!Sent(devlink::QORN_START_ACQUIRE(devlink::startcode::Single,
                                              static_cast<int32_t>(qornfncs::GetGTSeconds2()))))
            return;
        // All points take the view's height as their ordinate, as a new measurement begins without
        // counts; the old curve would otherwise stay in the redraw.
        nGraph.fill(static_cast<int16_t>(visual_view::kViewHeight));
        RefreshDiagram();
        UpdateCursorInfo();
        UpdateElapsedTime();
        return;
    }
    // Remembered before the reads below, which convert the spectrum anew and may leave another
    // full scale.
    const int32_t fullScale = S().visual.lVisualFullScale;
    main.bAcquiring = false;
    LabelFunctionButtons[kStartStopKey]->setText(QStringLiteral("Start"));
    LabelCounts[0]->show();
    // Stopping comes first, so that the counts are read at rest. The chain ends at the first call
    // that fails.
    if (!Sent(devlink::QORN_STOP_ACQUIRE()) || !Sent(core::QueryStateChecked(Mca())) ||
        !ReadAcceptedSpectrum() || !ReadRejectedSpectrum())
        return;
    // With the same full scale the axis is still right and redrawing the points is enough;
    // otherwise the diagram and its Y scale are renewed too.
    if (S().visual.lVisualFullScale == fullScale) {
        DrawNewSpectrumPoints();
    } else {
        RefreshDiagram();
        InscribeYScale();
        MarkYScale(1);
    }
    UpdateCursorInfo();
    UpdateElapsedTime();
}

// The work of one poll. The query has to precede the update, which only reads the record.
bool VisualStabWindow::PollWork() {
    if (!Sent(core::QueryStateChecked(Mca())))
        return false;
    UpdateElapsedTime();
    return true;
}

// Shows the time of the last state query and makes no call itself, so it also works offline. The
// cast reads the value as unsigned: a stored -1 would show as 4294967295.
void VisualStabWindow::UpdateElapsedTime() {
    LabelRt[1]->setText(QString::number(uint32_t(Mca().lRealTime)));
}

// ---- Modes

void VisualStabWindow::RoiModeKeyPressed() {
    bAutoRoi = !bAutoRoi;
    if (bAutoRoi)
        bAutoTarget = true;
    LabelFunctionButtons[1]->setText(KeyLabel(1));
    LabelFunctionButtons[2]->setText(KeyLabel(2));
    UpdateCursorInfo();
}

// The other half of the rule: a target picked by hand needs a ROI picked by hand, so the automatic
// ROI is dropped. Both key labels are renewed because either flag may have changed.
void VisualStabWindow::TargetChannelKeyPressed() {
    bAutoTarget = !bAutoTarget;
    if (!bAutoTarget)
        bAutoRoi = false;
    LabelFunctionButtons[1]->setText(KeyLabel(1));
    LabelFunctionButtons[2]->setText(KeyLabel(2));
    UpdateCursorInfo();
}

// The flag is flipped first, since ShownRow, LiveSelector and Caption all depend on it.
void VisualStabWindow::GatedKeyPressed() {
    bRejected = !bRejected;
    LabelFunctionButtons[4]->setText(KeyLabel(4));
    setWindowTitle(Caption());
    // While measuring, the row in memory lags behind the analyser, so the spectrum is fetched; at
    // rest the stored row will do.
    if (S().main.bAcquiring) {
        if (!AcquireSpectrum())
            return;
    } else {
        ConvertFromMemory();
    }
    RefreshDiagram();
    // The two spectra can have different heights, so the Y scale is written anew.
    InscribeYScale();
    MarkYScale(1);
    UpdateCursorInfo();
}

// ---- The stabilisation ROI

void VisualStabWindow::ShiftKeyDown() {
    keyboard::KeyboardVars& k = S().keyboard;
    // A held key repeats, and without this return each repeat would move the anchor along with the
    // cursor.
    if (k.bRoiMarking)
        return;
    const visual_view::VisualVars& v = S().visual;
    k.nRoiMarkChannels[0] = visual_view::RoundedCursorChannel(v);
    nRoiMarkLowerLimit = 0;
    // The last channel, such as 4095 for 4096 channels, so the marking may cover the whole
    // spectrum.
    nRoiMarkUpperLimit = int16_t(v.nVisualChannels - 1);
    nMarkLowLimit = nRoiMarkLowerLimit;
    nMarkHighLimit = nRoiMarkUpperLimit;
    k.bRoiMarking = true;
    // The first flag notes that a ROI already exists; RefuseMarking acts on it, as only one is
    // allowed.
    k.bRoiMarkError = {nRoiState == 1, false, false};
}

// Polling pauses while the message is open, so no device call runs behind it.
void VisualStabWindow::Warn(const QString& text, int helpContext) {
    WithPollStopped([&] {
        core::PlayWarningSound();
        (void)core::ShowMessage({text, core::Buttons::Ok, core::Icon::Exclamation, 0, true, helpContext});
    });
}

// Returns true when the marking was turned down. Both flags are then cleared, so that a fresh
// marking can start once the old ROI has been deleted.
bool VisualStabWindow::RefuseMarking() {
    keyboard::KeyboardVars& k = S().keyboard;
    if (!k.bRoiMarking || !k.bRoiMarkError[0])
        return false;
    Warn(QStringLiteral("Delete existing ROI first!"), 11201);
    k.bRoiMarking = false;
    k.bMouseDragging = false;
    return true;
}

void VisualStabWindow::StoreMarkedRoi() {
    keyboard::KeyboardVars& k = S().keyboard;
    k.bRoiMarking = false;
    const int16_t release = visual_view::RoundedCursorChannel(S().visual);
    k.nRoiMarkChannels[1] = release;
    const int16_t anchor = k.nRoiMarkChannels[0];
    // A marking that ends on its anchor channel spans nothing, so the ROI and its state remain as
    // they were.
    if (release != anchor) {
        // Marking may run either way: anchor 690 and release 640 give 640..690.
        nRoiBegin = std::min(anchor, release);
        nRoiEnd = std::max(anchor, release);
        k.nRoiMarkChannels = {nRoiBegin, nRoiEnd};
        if (ValidStabRoi(nRoiBegin, nRoiEnd, Mca().nAdcChannels, Zef())) {
            nRoiState = 1;
            // The window opened the discriminators itself: the limits in force are the ones found on
            // entering.
            if (RoiOutsideWindow(nRoiBegin, nRoiEnd, nOldLld, nOldUld)) {
                Warn(QStringLiteral("Warning!\n\r\rThe stabilization ROI is out of interval [LLD,ULD]."),
                     11203);
                k.bMouseDragging = false;
            }
        } else {
            // The bounds have already been overwritten, so the state has to say that they do not
            // count.
            nRoiState = 0;
            Warn(QStringLiteral("Invalid stabilization ROI."), 11202);
            k.bMouseDragging = false;
        }
    }
    RefreshDiagram();
    UpdateCursorInfo();
    SetFunctionKeyBar();
}

// Clears only the state, not the bounds; everything that uses the ROI has to ask nRoiState first.
void VisualStabWindow::DeleteKeyDown() {
    if (nRoiState != 1)
        return;
    nRoiState = 0;
    UpdateCursorInfo();
    RefreshDiagram();
    SetFunctionKeyBar();
}

// ---- Readouts

void VisualStabWindow::UpdateCursorInfo() {
    const visual_view::VisualVars& v = S().visual;
    const bool keV = v.bVisualEnergyAxis;
    const float position = visual_view::CursorChannel(v);
    const int16_t c = visual_view::RoundedCursorChannel(v);
    LabelCursor[1]->setText(keV ? core::FormatWithPoint(double(Energy(position)), QStringLiteral(" 0.00")) +
                                      QStringLiteral(" keV")
                                : N(position));
    // The automatic mode is tested first, as bounds marked earlier may still be set behind it.
    if (bAutoRoi) {
        LabelRoi->setText(QStringLiteral("Stabilization ROI: auto"));
    } else if (nRoiState != 1) {
        LabelRoi->setText(QStringLiteral("Stabilization ROI is not set."));
    } else if (!keV) {
        LabelRoi->setText(QStringLiteral("Stabilization ROI:") + N(nRoiBegin) + QStringLiteral(" -") +
                          N(nRoiEnd));
    } else {
        LabelRoi->setText(QStringLiteral("Stabilization ROI:") +
                          core::FormatWithPoint(double(Energy(nRoiBegin)), QStringLiteral(" 0.000")) +
                          QStringLiteral(" -") +
                          core::FormatWithPoint(double(Energy(nRoiEnd)), QStringLiteral(" 0.000")) +
                          QStringLiteral(" keV"));
    }
    // The channel count is clamped before the view is cut: -1 gives an empty view, and a count
    // above the row's size gives the whole row.
    const auto row = S().main.tSpectrum.lData[ShownRow()];
    // Figures read only the channels of the spectrum, whatever ROI the captions brought.
    const auto shown =
        row.first(std::clamp<size_t>(size_t(std::max<int>(v.nVisualChannels, 0)), 0, row.size()));
    // No figures during a measurement; they come back when stopping has read the spectra and calls
    // this method again.
    if (S().main.bAcquiring) {
        LabelCounts[1]->setText(QString());
        LabelCentroid->setText(QString());
        LabelArea->setText(QString());
    } else {
        LabelCounts[1]->setText(QStringLiteral(" ") +
                                QString::number(qornfncs::GetMaxValue(shown, c, v.fVisualChannelsPerColumn)));
        // Bounds from the captions may be in reverse order, and no figures are computed for such a
        // ROI.
        if (nRoiState == 1 && !bAutoRoi && nRoiBegin <= nRoiEnd) {
            const qornfncs::PeakFigures f =
                qornfncs::ComputePeakInfo(shown, nRoiBegin, nRoiEnd, int16_t(shown.size()));
            // A centroid of exactly 0.0 is taken as none found, so question marks stand in its
            // place.
            if (f.dCentroid == 0.0) {
                LabelCentroid->setText(keV ? QStringLiteral("Centroid = ?.??? keV")
                                           : QStringLiteral("Centroid = ?.??"));
            } else {
                LabelCentroid->setText(QStringLiteral("Centroid = ") +
                                       (keV ? core::FormatWithPoint(double(Energy(float(f.dCentroid))),
                                                                    QStringLiteral("0.000")) +
                                                  QStringLiteral(" keV")
                                            : core::FormatWithPoint(f.dCentroid, QStringLiteral("0.000"))));
            }
            LabelArea->setText(QStringLiteral("Area =") + N(f.lArea) + QStringLiteral(" \u00b1") +
                               N(f.lAreaError));
        } else {
            LabelCentroid->setText(QString());
            LabelArea->setText(QString());
        }
    }
    // Tested before the automatic target: if the window opens with an automatic ROI, nRoiState is
    // 0 and this readout stays blank.
    if (nRoiState != 1) {
        LabelTargetChannel->setText(QString());
    } else if (bAutoTarget) {
        // The cursor serves as the manual target, so merely moving it can turn the readout to
        // "invalid" and back.
        LabelTargetChannel->setText(QStringLiteral("Target channel: auto"));
    } else if (!ValidTarget(c, nRoiBegin, nRoiEnd)) {
        LabelTargetChannel->setText(QStringLiteral("Target channel: invalid"));
    } else if (!keV) {
        LabelTargetChannel->setText(QStringLiteral("Target channel:") + N(c));
    } else {
        LabelTargetChannel->setText(QStringLiteral("Target channel:") +
                                    core::FormatWithPoint(double(Energy(c)), QStringLiteral(" 0.000")) +
                                    QStringLiteral(" keV"));
    }
    // The cursor's move may have changed whether the target is valid, and with it the usable keys.
    SetFunctionKeyBar();
}

} // namespace stabilisation
