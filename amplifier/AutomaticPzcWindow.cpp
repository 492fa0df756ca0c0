/*
 * Steers a search for the PZC value that measures one peak again and again and picks the next
 * value from its width. A reference spectrum comes first and locks most keys; once it ends, the
 * user puts the cursor into a ROI and StartSearch measures there with an area preset. PollWork
 * notices the end of each measurement, fetches the spectrum and hands it to EvaluateTest, which
 * starts another test, finishes, or falls back to NewReference. The flags bAcquiring and
 * bReferencePhase together decide which keys work, which texts show and whether the window may
 * close.
 */
#include "amplifier/AutomaticPzcWindow.h"

#include "amplifier/AmplifierMessages.h"
#include "amplifier/AmplifierTools.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "display/BufferedCanvas.h"
#include "platform/qornfncs/QornFncs.h"
#include "visual_view/DiscriminatorRules.h"
#include "visual_view/ViewMath.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace amplifier {

namespace {

using visual_view::VisualVars;
namespace fkey = visual_view::fkey;

// Key indices count from zero, so index 2 is the F3 key and index 3 the F4 key.
constexpr int kPresetKey = 2;
constexpr int kStartStopKey = 3;
constexpr int kReferenceSeconds = 10;
// The text shows for 750 ms and is hidden for 250 ms, one blink per second.
constexpr int kBlinkOnMs = 750;
constexpr int kBlinkOffMs = 250;
constexpr int16_t kAreaPresetMode = 4;

core::ProgramState& S() {
    return core::State();
}
devlink::McaState& Mca() {
    return S().main.tSpectrum.tMcaState;
}

// The first ROI of the view's table that holds the rounded cursor channel, -1 for none.
int CursorRoiIndex(const VisualVars& v) {
    // Both limits belong to the ROI, so a ROI from 400 to 440 holds channels 400 and 440. Where
    // ROIs overlap, the lowest table index wins.
    const int16_t c = visual_view::RoundedCursorChannel(v);
    const int count = std::clamp<int>(v.nVisualRoiCount, 0, visual_view::kViewRois);
    for (int r = 0; r < count; ++r) {
        const core::RoiLimits& roi = v.tVisualRoiTable[size_t(r)];
        if (roi.nBegin <= c && c <= roi.nEnd) {
            return r;
        }
    }
    return -1;
}

// The peak figures of a ROI of the amplitude spectrum in memory, the ROI kept inside the row and the view's
// channel count.
qornfncs::PeakFigures PeakOf(int begin, int end) {
    const auto row = S().main.tSpectrum.lData[core::row::Mca];
    const int channels = std::min<int>(S().visual.nVisualChannels, int(row.size()));
    if (channels <= 0) {
        return {};
    }
    // Both ends are clamped because callers may pass a window that runs past the spectrum: with
    // 1024 channels, a window of 1010 to 1030 is evaluated as 1010 to 1023.
    begin = std::clamp(begin, 0, channels - 1);
    end = std::clamp(end, 0, channels - 1);
    return qornfncs::ComputePeakInfo(row, int16_t(begin), int16_t(end), int16_t(channels));
}

} // namespace

AutomaticPzcWindow::AutomaticPzcWindow(int16_t startValue, QWidget* parent)
    : SetupSpectrumView(visual_view::ViewKind::AutomaticPzc, parent), startValue_(startValue) {
    QWidget* area = Diagram->parentWidget();
    const auto make = [area](const QString& name, const QString& text) {
        auto* label = new QLabel(text, area);
        label->setObjectName(name);
        label->setAlignment(visual_view::kReadoutAlignment);
        return label;
    };
    // The value text is only a placeholder until ShowPzcValue writes the current value.
    LabelPzc = {make(QStringLiteral("LabelPzc0"), QStringLiteral("PZC value =")),
                make(QStringLiteral("LabelPzc1"), QStringLiteral("2499 mV"))};
    LabelROI = make(QStringLiteral("LabelROI"), QStringLiteral("Please wait."));
    LabelRequest =
        make(QStringLiteral("LabelRequest"), QStringLiteral("A reference spectrum is being measured."));
    TimerBlink = new QTimer(this);
    TimerBlink->setObjectName(QStringLiteral("TimerBlink"));
    TimerBlink->setInterval(kBlinkOnMs);
    connect(TimerBlink, &QTimer::timeout, this, &AutomaticPzcWindow::TimerBlink_Timer);
    TimerBlink->start();
    nOldPzcValue = startValue;
    nCurrentPzcValue = startValue;
}

// During the reference measurement the key reads Start although the device is acquiring, because
// there is no search to stop yet.
QString AutomaticPzcWindow::KeyLabel(int index) const {
    switch (index) {
    case kPresetKey:
        return QStringLiteral("Pres");
    case kStartStopKey:
        return S().main.bAcquiring && !bReferencePhase ? QStringLiteral("Stop") : QStringLiteral("Start");
    default:
        return SetupSpectrumView::KeyLabel(index);
    }
}

void AutomaticPzcWindow::LayoutReadouts(double fontFactor) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75 * fontFactor);
    font.setBold(true);
    for (QLabel* label : {LabelPzc[0], LabelPzc[1], LabelROI, LabelRequest}) {
        label->setFont(font);
    }
    LabelPzc[0]->setGeometry(10, 260, 101, 21);
    LabelPzc[1]->setGeometry(120, 260, 91, 21);
    LabelROI->setGeometry(210, 240, 391, 21);
    LabelRequest->setGeometry(210, 260, 391, 21);
    SetReadoutColor(LabelPzc[0], Qt::green);
    SetReadoutColor(LabelPzc[1], Qt::green);
    SetReadoutColor(LabelROI, Qt::cyan);
    SetReadoutColor(LabelRequest, Qt::magenta);
}

void AutomaticPzcWindow::MakeReadoutsGrey() {
    for (QLabel* label : {LabelPzc[0], LabelPzc[1], LabelROI, LabelRequest}) {
        SetReadoutColor(label, Qt::black);
    }
}

void AutomaticPzcWindow::UpdateOwnLabels() {
    ShowPzcValue();
}

void AutomaticPzcWindow::ShowPzcValue() {
    LabelPzc[1]->setText(QString::number(nCurrentPzcValue) + QStringLiteral(" mV"));
}

// F1 is offered in every state. The reference phase adds nothing, a running search adds F4 as the
// stop key, and the idle state adds F11, F12 and, if the preset tool is installed, F3. When idle,
// F4 also needs the cursor inside a ROI, so the bar has to be renewed whenever the cursor moves.
int32_t AutomaticPzcWindow::BaseKeyBits() const {
    const bool acquiring = S().main.bAcquiring;
    int32_t bits = fkey::F1;
    if (!bReferencePhase && (acquiring || CursorRoiIndex(S().visual) >= 0)) {
        bits |= fkey::F4;
    }
    if (!acquiring && !bReferencePhase) {
        bits |= fkey::F11 | fkey::F12;
        if (Tools().ShowPresetForPzcWindow) {
            bits |= fkey::F3;
        }
    }
    return bits;
}

void AutomaticPzcWindow::OwnFunctionKey(int index) {
    if (index == kPresetKey) {
        F3Pressed();
    } else if (index == kStartStopKey) {
        StartStopAutomaticPzc();
    }
}

void AutomaticPzcWindow::F3Pressed() {
    if (!Tools().ShowPresetForPzcWindow) {
        return;
    }
    // Polling rests while the preset dialog is open. The area chosen there reaches the device only
    // with the next StartSearch.
    WithPollStopped([this] { Tools().ShowPresetForPzcWindow(*this, lPzcPresetArea); });
}

// Protects the ROI that the running test measures in. It is recognised by its two limits in the
// device state, not by its table index, and only while an area preset is being acquired. A slot
// that is not negative must be a valid table index.
bool AutomaticPzcWindow::MayDeleteRoi(int slot) const {
    if (slot < 0) {
        return false;
    }
    const core::RoiLimits& roi = S().visual.tVisualRoiTable[size_t(slot)];
    const devlink::McaState& state = Mca();
    if (roi.nBegin == state.nPresetRoiBegin && roi.nEnd == state.nPresetRoiEnd && S().main.bAcquiring &&
        state.nPresetMode == kAreaPresetMode) {
        Warn(QStringLiteral("At present this ROI is used as preset ROI!\r\rCannot delete it."), 10209);
        // The message interrupts the mouse action, so the drag flag is cleared to keep a drag from
        // going on afterwards.
        S().keyboard.bMouseDragging = false;
        return false;
    }
    return true;
}

// Keeps what SendOwnSettingBack and AfterOwnSettingBack later return to the device, so it has to
// run before StartSearch replaces the preset ROI. The old PZC value is the one given to the
// constructor, not one read from the device.
void AutomaticPzcWindow::SaveOwnSettings() {
    nOldPresetRoiBegin = Mca().nPresetRoiBegin;
    nOldPresetRoiEnd = Mca().nPresetRoiEnd;
    nOldPzcValue = startValue_;
    nCurrentPzcValue = nOldPzcValue;
    lPzcPresetArea = kDefaultPresetArea;
    bReferencePhase = true;
}

// Turns a device status into a bool and goes offline on failure. Callers chain it with || so that
// the first failed command ends the sequence and none of the later ones is sent.
bool AutomaticPzcWindow::Done(int16_t status) {
    if (status != 0) {
        QORNOffline();
        return false;
    }
    return true;
}

bool AutomaticPzcWindow::SendOwnSettingBack() {
    return Done(devlink::QORN_SET_PZC_MANUAL(nOldPzcValue, tPzcResult));
}

bool AutomaticPzcWindow::AfterOwnSettingBack() {
    return Done(devlink::QORN_SET_ROI(nOldPresetRoiBegin, nOldPresetRoiEnd));
}

// Returning true keeps the window open. The reference phase blocks closing as well, since
// bAcquiring is set during it too.
bool AutomaticPzcWindow::RefusesClose() {
    if (!S().main.bAcquiring) {
        return false;
    }
    if (bReferencePhase) {
        Warn(QStringLiteral("A reference spectrum is measured.\r\rCannot close the window."), 10205);
    } else {
        Warn(QStringLiteral("The PZC adjustment procedure is running!\r\rCannot close the window."), 10206);
    }
    return true;
}

void AutomaticPzcWindow::SetStartStopLabel(bool stop) {
    LabelFunctionButtons[kStartStopKey]->setText(stop ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void AutomaticPzcWindow::ClearGraph() {
    // Canvas rows count downward, so the view height puts every point at the bottom edge and the
    // old curve disappears.
    nGraph.fill(int16_t(visual_view::kViewHeight));
    RefreshDiagram();
}

// Starts the next test of a running search. The PZC value goes out before the start so that the
// whole spectrum is taken with it; the ROI and area preset sent by StartSearch stay in force.
bool AutomaticPzcWindow::StartMeasurement(int16_t value) {
    if (!Done(devlink::QORN_SET_PZC_MANUAL(value, tPzcResult))) {
        return false;
    }
    S().main.bAcquiring = true;
    return Done(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, int32_t(qornfncs::GetGTSeconds2())));
}

void AutomaticPzcWindow::UpdateCursorInfo() {
    const VisualVars& v = S().visual;
    SetupSpectrumView::UpdateCursorInfo();
    // Returning here keeps the waiting texts in place while the cursor moves during the reference
    // measurement.
    if (bReferencePhase) {
        return;
    }
    nCursorRoi = int16_t(CursorRoiIndex(v));
    const bool acquiring = S().main.bAcquiring;
    const QString busy = QStringLiteral("The PZC adjustment will take a few minutes.");
    if (nCursorRoi >= 0) {
        LabelROI->setText(visual_view::RoiUnderCursorText(v));
        LabelRequest->setText(acquiring ? busy : QString());
    } else if (acquiring) {
        LabelRequest->setText(busy);
    } else {
        LabelROI->setText(QStringLiteral("No ROI selected."));
        LabelRequest->setText(QStringLiteral("Move the cursor into the ROI used for PZC."));
    }
    SetFunctionKeyBar();
}

void AutomaticPzcWindow::TimerBlink_Timer() {
    // The interval set in each branch is the length of the state just entered, not of the one that
    // ended.
    if (LabelROI->isVisible()) {
        LabelROI->hide();
        TimerBlink->setInterval(kBlinkOffMs);
    } else {
        LabelROI->show();
        TimerBlink->setInterval(kBlinkOnMs);
    }
}

void AutomaticPzcWindow::StartStopAutomaticPzc() {
    if (S().main.bAcquiring) {
        NewReference(true);
    } else {
        StartSearch();
    }
}

void AutomaticPzcWindow::StartSearch() {
    const VisualVars& v = S().visual;
    const int r = CursorRoiIndex(v);
    if (r < 0) {
        // The key bar offers no start outside a ROI; a start without one only renews the readouts.
        UpdateCursorInfo();
        return;
    }
    const core::RoiLimits roi = v.tVisualRoiTable[size_t(r)];
    const qornfncs::PeakFigures peak = PeakOf(roi.nBegin, roi.nEnd);
    const auto m = int16_t(core::RoundHalfEven(peak.dCentroid));
    // The distances from the rounded peak centre to the ROI limits are kept for the whole search.
    // For a ROI of 400 to 440 and a centroid of 418.6, the centre is 419 and the margins are 19
    // and 21. EvaluateTest uses them to move the window along with the peak.
    nRoiMargin = {int16_t(m - roi.nBegin), int16_t(roi.nEnd - m)};
    // A centroid of zero means that no peak was found, and the margins computed above are then not
    // used.
    if (peak.dCentroid == 0) {
        Warn(QStringLiteral(
                 "The ROI is not suitable for automatic PZC.\r\rCannot start automatic PZC by peak shape."),
             10203);
    } else if (!IsSearchStartInRange(nCurrentPzcValue)) {
        Warn(QStringLiteral(
                 "At the start the PZC value must be between 650 and 1850 mV.\r\rCannot start automatic "
                 "PZC by peak shape."),
             10204);
    } else {
        BeginPzcSearch(search, nCurrentPzcValue);
        // The search may choose a first test value of its own, so the value is read back before it
        // is sent and shown.
        nCurrentPzcValue = search.nCurrentPzcValue;
        S().main.bAcquiring = true;
        SetStartStopLabel(true);
        // ROI, area preset and PZC value must all be on the device before the acquisition starts,
        // as the measurement ends by the area counted in that ROI.
        if (!Done(devlink::QORN_SET_ROI(roi.nBegin, roi.nEnd)) ||
            !Done(devlink::QORN_SET_PRESET_AREA(int32_t(lPzcPresetArea))) ||
            !Done(devlink::QORN_SET_PZC_MANUAL(nCurrentPzcValue, tPzcResult)) ||
            !Done(devlink::QORN_START_ACQUIRE(devlink::startcode::Single,
                                              int32_t(qornfncs::GetGTSeconds2())))) {
            return;
        }
        ClearGraph();
    }
    UpdateCursorInfo();
    ShowPzcValue();
    SetFunctionKeyBar();
}

// Abandons the search and measures a new reference at the value the search started from, not at
// the last one tried. byStop tells a user's stop from a search that found nothing; only the latter
// brings a warning.
void AutomaticPzcWindow::NewReference(bool byStop) {
    if (!byStop) {
        Warn(QStringLiteral("Could not find PZC value."), 10208);
    }
    nCurrentPzcValue = search.nStartPzcValue;
    // After a failed search PollWork has already cleared the flag, so it is set again for the new
    // measurement. After a stop by the user it is still set.
    if (!byStop) {
        S().main.bAcquiring = true;
    }
    bReferencePhase = true;
    TimerBlink->start(kBlinkOnMs);
    LabelROI->setText(QStringLiteral("Please wait."));
    LabelRequest->setText(QStringLiteral("A new reference spectrum is being measured."));
    if (byStop) {
        SetStartStopLabel(false);
    }
    // The running measurement is stopped before its settings change, and the real-time preset
    // replaces the area preset, so the reference ends after 10 seconds whatever the count rate.
    if (!Done(devlink::QORN_STOP_ACQUIRE()) ||
        !Done(devlink::QORN_SET_PZC_MANUAL(nCurrentPzcValue, tPzcResult)) ||
        !Done(devlink::QORN_SET_PRESET_REAL_TIME(kReferenceSeconds)) ||
        !Done(devlink::QORN_START_ACQUIRE(devlink::startcode::Single, int32_t(qornfncs::GetGTSeconds2())))) {
        return;
    }
    ClearGraph();
    if (byStop) {
        UpdateCursorInfo();
    }
    ShowPzcValue();
    if (!byStop) {
        SetStartStopLabel(false);
    }
    SetFunctionKeyBar();
}

bool AutomaticPzcWindow::BeforeRead() {
    return core::QueryDeviceStatus(*this);
}

// Returns true only while the device is still measuring. The end of a measurement is handled once:
// bAcquiring is cleared first, and whichever step starts another measurement sets it again.
bool AutomaticPzcWindow::PollWork() {
    if (Mca().nAcquisitionState == 2) {
        return true;
    }
    // The measurement has ended: draw its last points, take the whole spectrum, and go on.
    S().main.bAcquiring = false;
    if (!TransferPzcSpectrum()) {
        return false;
    }
    RefreshDiagram();
    InscribeYScale();
    MarkYScale(1);
    if (bReferencePhase) {
        // The flag must be cleared before the two calls below, because UpdateCursorInfo returns
        // early and the key bar stays locked while it is set.
        bReferencePhase = false;
        SetFunctionKeyBar();
        UpdateCursorInfo();
        TimerBlink->stop();
        // The blink may have been stopped in its hidden part, so the label is shown explicitly.
        LabelROI->show();
        return false;
    }
    EvaluateTest();
    return false;
}

// Reads the spectrum block by block through a buffer, because the last block may reach past the
// wanted channels. With blocks of 128 and 300 channels, for instance, the reads would begin at 0,
// 128 and 256, and the last would copy only 44 values. A failed read leaves the flags below
// unchanged.
bool AutomaticPzcWindow::TransferPzcSpectrum() {
    auto row = S().main.tSpectrum.lData[core::row::Mca];
    const int channels =
        std::min<int>(Mca().nAdcChannels, std::min<int>(devlink::kMaxChannels, int(row.size())));
    std::array<uint32_t, devlink::kSpectrumBlock> block{};
    for (int first = 0; first < channels; first += devlink::kSpectrumBlock) {
        if (!Done(devlink::QORN_QUERY_SPECTRA_EX(int16_t(first), 1, devlink::selector::Mcs, block.data()))) {
            return false;
        }
        const int n = std::min<int>(devlink::kSpectrumBlock, channels - first);
        std::copy_n(block.begin(), n, row.begin() + first);
    }
    ConvertFromMemory();
    S().main.bSpectrumSmoothed = false;
    S().main.bUnsavedSpectrum = true;
    return true;
}

void AutomaticPzcWindow::EvaluateTest() {
    const devlink::McaState& state = Mca();
    const qornfncs::PeakFigures first = PeakOf(state.nPresetRoiBegin, state.nPresetRoiEnd);
    // Without a peak the search cannot go on. The value from before the search is restored and no
    // measurement is started, so the window is left idle.
    if (first.dCentroid == 0) {
        nCurrentPzcValue = nOldPzcValue;
        if (!Done(devlink::QORN_SET_PZC_MANUAL(nCurrentPzcValue, tPzcResult))) {
            return;
        }
        Warn(QStringLiteral("The FWHM could not be calculated!\r\rChange settings."), 10207);
        ShowPzcValue();
        SetStartStopLabel(false);
        SetFunctionKeyBar();
        return;
    }
    // The FWHM over a window of the reference peak's shape, centred on the peak as this measurement shows it.
    const auto m = int(core::RoundHalfEven(first.dCentroid));
    // The peak moves with the PZC value, so the window follows it and the widths stay comparable.
    // With margins of 19 and 21, a centroid now at 423.2 gives a window of 404 to 444. The lower
    // end is held at zero here, the upper end inside PeakOf.
    const qornfncs::PeakFigures moved = PeakOf(std::max(0, m - nRoiMargin[0]), m + nRoiMargin[1]);
    switch (TakeTestFwhm(search, moved.dFwhm)) {
    case SearchNext::Measure:
        nCurrentPzcValue = search.nCurrentPzcValue;
        if (!StartMeasurement(nCurrentPzcValue)) {
            return;
        }
        ClearGraph();
        ShowPzcValue();
        return;
    case SearchNext::Complete:
        nCurrentPzcValue = search.nCurrentPzcValue;
        core::PlayWarningSound();
        core::PlayWarningSound();
        (void)core::ShowMessage({QStringLiteral("The automatic PZC adjustment is complete."),
                                 core::Buttons::Ok, core::Icon::Information});
        // The value the search settles on may differ from the one just measured, so it is sent
        // explicitly. No new measurement follows, and closing is possible again.
        if (!Done(devlink::QORN_SET_PZC_MANUAL(nCurrentPzcValue, tPzcResult))) {
            return;
        }
        ShowPzcValue();
        SetStartStopLabel(false);
        SetFunctionKeyBar();
        return;
    case SearchNext::NotFound:
        if (search.nPzcStep < 10) {
            nCurrentPzcValue = search.nCurrentPzcValue;
            core::PlayWarningSound();
        }
        NewReference(false);
        return;
    }
}

} // namespace amplifier
