/*
 * Adjusts the coarse and fine gain while the spectrum is watched, by hand or through an automatic
 * fine gain run. SaveOwnSettings must load the gains before a step edits them; it keeps one copy
 * to send back and one to edit. Key and button handlers change the edited gains, SendSetting
 * passes them to the analyser, and the acquisition is restarted. On a poll, PollWork measures the
 * centroid of the ROI under the cursor into fCentroid and, during a run, lets AutoGainStep derive
 * the next fine gain from it. While bAutoGainRunning is set, the window takes no key but F10 and
 * refuses to close.
 */
#include "visual_view/VisualAmplifierWindow.h"

#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "display/BufferedCanvas.h"
#include "keyboard/FunctionKeys.h"
#include "keyboard/KeyEvents.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "visual_view/AmplifierRules.h"
#include "visual_view/TargetCentroidWindow.h"
#include "visual_view/ViewMath.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace visual_view {

namespace {

// The analyser needs a moment after a coarse-gain change before it measures again.
constexpr int64_t kCoarseSettleMs = 2000;
// These are indexes into the key bar and count from 0, so 1 is F2 and 9 is F10.
constexpr int kCoarseDownKey = 1;
constexpr int kCoarseUpKey = 2;
constexpr int kFineDownKey = 3;
constexpr int kFineUpKey = 4;
constexpr int kAutoKey = 9;

core::ProgramState& S() {
    return core::State();
}
devlink::McaState& Mca() {
    return S().main.tSpectrum.tMcaState;
}
// Matters only on a ZEF: its coarse gain keys are offered when this bit is set, while other models
// have them without it.
bool CoarseGainFeature() {
    return (static_cast<uint32_t>(S().main.tSpectrum.tMcaStateZef.lFeatureFlags) & devlink::feature::Bit14) !=
           0;
}

} // namespace

// The base constructor has to have made Diagram by now, since the readouts become children of its
// parent, which also deletes them.
VisualAmplifierWindow::VisualAmplifierWindow(QWidget* parent)
    : SetupSpectrumView(ViewKind::Amplifier, parent) {
    QWidget* area = Diagram->parentWidget();
    const auto make = [area](const QString& name, const QString& text) {
        auto* label = new QLabel(text, area);
        label->setObjectName(name);
        label->setAlignment(kReadoutAlignment);
        return label;
    };
    LabelCentroid = {make(QStringLiteral("LabelCentroid0"), QStringLiteral("Centroid =")),
                     make(QStringLiteral("LabelCentroid1"), QString())};
    LabelCoarseGain = make(QStringLiteral("LabelCoarseGain"), QString());
    LabelFineGain = make(QStringLiteral("LabelFineGain"), QString());
    UseStepButtons();
}

// Read afresh from the analyser's state at each call, so captions, keys and hints follow a change
// of input mode. A ZEF never counts as having an external amplifier.
bool VisualAmplifierWindow::ExternalAmplifier() {
    return !ZefModel() && Mca().nAdcInputMode != 0;
}

QString VisualAmplifierWindow::Caption() const {
    return ExternalAmplifier() ? QStringLiteral("Visual amplifier adjustment (for external amplifier)")
                               : QStringLiteral("Visual amplifier adjustment");
}

QString VisualAmplifierWindow::KeyLabel(int index) const {
    switch (index) {
    case kCoarseDownKey:
        return QStringLiteral("Coar-");
    case kCoarseUpKey:
        return QStringLiteral("Coar+");
    case kFineDownKey:
        // With an external amplifier there is no fine gain to step, and FineStep uses F4 to
        // restart the acquisition instead.
        return ExternalAmplifier() ? QStringLiteral("Clear") : QStringLiteral("Fine-");
    case kFineUpKey:
        return QStringLiteral("Fine+");
    case kAutoKey:
        return bAutoGainRunning ? QStringLiteral("Stop") : QStringLiteral("Auto");
    case 11:
        return ExternalAmplifier() ? QStringLiteral("Close") : QStringLiteral("Esc");
    default:
        return SetupSpectrumView::KeyLabel(index);
    }
}

void VisualAmplifierWindow::LayoutReadouts(double fontFactor) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75 * fontFactor);
    font.setBold(true);
    for (QLabel* label : {LabelCentroid[0], LabelCentroid[1], LabelCoarseGain, LabelFineGain}) {
        label->setFont(font);
    }
    LabelCentroid[0]->setGeometry(10, 240, 91, 21);
    LabelCentroid[1]->setGeometry(100, 240, 111, 21);
    LabelCoarseGain->setGeometry(220, 240, 381, 21);
    LabelFineGain->setGeometry(220, 260, 381, 21);
    for (QLabel* label : LabelCentroid) {
        SetReadoutColor(label, Qt::magenta);
    }
    SetReadoutColor(LabelCoarseGain, Qt::green);
    lGainLabelColor = Qt::cyan;
    SetReadoutColor(LabelFineGain, lGainLabelColor);
}

void VisualAmplifierWindow::MakeReadoutsGrey() {
    for (QLabel* label : {LabelCentroid[0], LabelCentroid[1], LabelCoarseGain, LabelFineGain}) {
        SetReadoutColor(label, Qt::black);
    }
    // The colour must be remembered too: UpdateGainLabels colours LabelFineGain from this field
    // and would otherwise bring the cyan back.
    lGainLabelColor = Qt::black;
}

void VisualAmplifierWindow::UpdateOwnLabels() {
    UpdateGainLabels();
}

void VisualAmplifierWindow::UpdateGainLabels() {
    GainHintInput in;
    in.externalAmplifier = ExternalAmplifier();
    in.autoGainRunning = bAutoGainRunning;
    // The same condition as in BaseKeyBits, so the hint names the coarse gain keys just when they
    // are offered.
    in.coarseGainFeature = !ZefModel() || CoarseGainFeature();
    in.coarseGain = nNewCoarseGain;
    in.fineGain = lNewFineGain;
    in.maxFineGain = lMaxFineGain;
    const auto [coarse, fine] = GainHints(in);
    LabelCoarseGain->setText(coarse);
    LabelFineGain->setText(fine);
    // With an external amplifier both lines are one instruction in the first line's colour.
    SetReadoutColor(LabelFineGain, in.externalAmplifier
                                       ? LabelCoarseGain->palette().color(QPalette::WindowText)
                                       : lGainLabelColor);
    // repaint() draws at once instead of waiting for the event loop. AfterStep updates the labels
    // before it sends, so the new gain is visible even while the device call blocks.
    LabelCoarseGain->repaint();
    LabelFineGain->repaint();
}

// F10 is not part of this mask; OfferAutoGain switches it separately, according to the centroid.
// During a run the mask is empty, which leaves F10 as the one key to be offered.
int32_t VisualAmplifierWindow::BaseKeyBits() const {
    if (bAutoGainRunning) {
        return 0;
    }
    if (ExternalAmplifier()) {
        return fkey::F1 | fkey::F4 | fkey::F6 | fkey::F12;
    }
    int32_t bits = SetupSpectrumView::BaseKeyBits();
    if (!ZefModel() || CoarseGainFeature()) {
        bits |= fkey::F2 | fkey::F3;
    }
    // At a limit only the key leading away from it is offered: at kMinFineGain that is F5 (up), at
    // lMaxFineGain F4 (down). The lower limit is tested first, so F5 wins if the two coincide.
    if (lNewFineGain <= kMinFineGain) {
        bits |= fkey::F5;
    } else if (lNewFineGain >= lMaxFineGain) {
        bits |= fkey::F4;
    } else {
        bits |= fkey::F4 | fkey::F5;
    }
    return bits;
}

bool VisualAmplifierWindow::AcceptsKey(int16_t keyCode, int16_t shift) const {
    // While the automatic fine gain runs only F10 (Stop) is taken.
    return !bAutoGainRunning || (keyCode == keyboard::vk::F1 + kAutoKey && shift == 0);
}

void VisualAmplifierWindow::OwnFunctionKey(int index) {
    switch (index) {
    case kCoarseDownKey:
        CoarseGainDown();
        break;
    case kCoarseUpKey:
        CoarseGainUp();
        break;
    case kFineDownKey:
        FineGainDown();
        break;
    case kFineUpKey:
        FineGainUp();
        break;
    case kAutoKey:
        ToggleAutoGain();
        break;
    default:
        break;
    }
}

void VisualAmplifierWindow::PlusMinusKey(bool plus) {
    if (plus) {
        FineGainUp();
    } else {
        FineGainDown();
    }
}

void VisualAmplifierWindow::SpaceKey(bool shift) {
    const int index = shift ? kCoarseDownKey : kCoarseUpKey;
    // The space bar does not pass through the button, so the button's state is checked here.
    // Otherwise it could step the coarse gain where F2 and F3 are not offered, as with an external
    // amplifier.
    if (!CommandFunctionButton[static_cast<size_t>(index)]->isEnabled()) {
        return;
    }
    if (shift) {
        CoarseGainDown();
    } else {
        CoarseGainUp();
    }
}

void VisualAmplifierWindow::StepKeyReleased() {
    // The guard that ignores keys during the automatic fine gain holds for their releases too: a release
    // must not send a gain in the midst of a run.
    if (!bAutoGainRunning) {
        SetupSpectrumView::StepKeyReleased();
    }
}

// The next press starts again with a step of 1. StepButtonReleased does the same for the mouse,
// where no key release comes.
void VisualAmplifierWindow::AnyKeyReleased() {
    nFineGainStep = 1;
}

// The old values are what SendOwnSettingBack restores; the new ones are edited. lMaxFineGain comes
// last because it depends on the coarse gain set just above.
void VisualAmplifierWindow::SaveOwnSettings() {
    const devlink::McaState& state = Mca();
    nOldCoarseGain = state.nCoarseGain;
    nOldFineGain = state.nFineGain;
    nOldOffsetDac = S().main.tSpectrum.tMcaStateZef.nOffsetDac;
    nNewCoarseGain = state.nCoarseGain;
    lNewFineGain = state.nFineGain;
    nFineGainStep = 1;
    lMaxFineGain = MaxFineGain(nNewCoarseGain, ZefModel());
}

// The gain is left alone with an external amplifier; the condition is the exact opposite of
// ExternalAmplifier. The offset DAC is sent only if the state no longer holds the saved value.
// False means that a call failed and QORNOffline has already run.
bool VisualAmplifierWindow::SendOwnSettingBack() {
    if (Mca().nAdcInputMode == 0 || ZefModel()) {
        if (devlink::QORN_SET_GAIN(nOldCoarseGain, nOldFineGain) != 0) {
            QORNOffline();
            return false;
        }
    }
    if (nOldOffsetDac != S().main.tSpectrum.tMcaStateZef.nOffsetDac) {
        if (devlink::QORN_SET_OFFSET_DAC(nOldOffsetDac) != 0) {
            QORNOffline();
            return false;
        }
    }
    return true;
}

// A run has to be stopped with F10 before the window can close.
bool VisualAmplifierWindow::RefusesClose() {
    if (bAutoGainRunning) {
        core::PlayWarningSound();
        return true;
    }
    return false;
}

// The centroid must be measured first, since AutoGainStep works on fCentroid. False means the
// device failed, and the gain step is then skipped.
bool VisualAmplifierWindow::PollWork() {
    if (!UpdateCentroid()) {
        return false;
    }
    return !bAutoGainRunning || AutoGainStep();
}

// Both gains go out in one call even if only one changed. On failure QORNOffline has run before
// the return, so callers only need to stop.
bool VisualAmplifierWindow::SendSetting() {
    if (devlink::QORN_SET_GAIN(nNewCoarseGain, static_cast<uint16_t>(lNewFineGain)) != 0) {
        QORNOffline();
        return false;
    }
    return true;
}

void VisualAmplifierWindow::RedrawAfterRestart() {
    RefreshDiagram();
    MarkYScale(1);
    InscribeYScale();
}

// ---- Coarse gain

void VisualAmplifierWindow::CoarseGainDown() {
    CoarseStep(false);
}

void VisualAmplifierWindow::CoarseGainUp() {
    CoarseStep(true);
}

// A coarse gain that is not in the list stays as it is, but the rest of the sequence still runs
// and sends it again.
void VisualAmplifierWindow::CoarseStep(bool up) {
    if (IsListedCoarseGain(nNewCoarseGain)) {
        nNewCoarseGain = NextCoarseGain(nNewCoarseGain, up);
        lMaxFineGain = MaxFineGain(nNewCoarseGain, false);
    }
    // On a ZEF this replaces the limit computed above for the other models.
    if (ZefModel()) {
        lMaxFineGain = MaxFineGain(nNewCoarseGain, true);
    }
    // The new coarse gain may allow less fine gain than the old one, so the fine gain is lowered
    // to the limit before both are sent.
    lNewFineGain = std::min(lNewFineGain, lMaxFineGain);
    core::SetBusyPointer(true);
    if (!SendSetting()) {
        return;
    }
    // The gain is already sent; now poll and acquisition rest while it settles. Only then is the
    // acquisition restarted and read, so the spectrum shown next was measured after the change.
    TimerComm->stop();
    if (devlink::QORN_STOP_ACQUIRE() != 0) {
        QORNOffline();
        return;
    }
    platform::GetClock().Sleep(kCoarseSettleMs);
    TimerComm->start();
    if (!RestartAcquisition() || !AcquireSpectrum()) {
        return;
    }
    core::SetBusyPointer(false);
    SetFunctionKeyBar();
    RefreshDiagram();
    MarkYScale(1);
    InscribeYScale();
    UpdateGainLabels();
    (void)UpdateCentroid();
}

// ---- Fine gain

void VisualAmplifierWindow::FineGainDown() {
    FineStep(false);
}

void VisualAmplifierWindow::FineGainUp() {
    FineStep(true);
}

void VisualAmplifierWindow::FineStep(bool up) {
    if (ExternalAmplifier()) {
        // F4 "Clear": the acquisition starts afresh at the external amplifier's new setting.
        core::SetBusyPointer(true);
        if (!RestartAcquisition() || !AcquireSpectrum()) {
            return;
        }
        core::SetBusyPointer(false);
        RedrawAfterRestart();
        return;
    }
    // False means the fine gain did not move, so nothing is sent or redrawn.
    if (!StepFineGain(lNewFineGain, nFineGainStep, up, lMaxFineGain)) {
        return;
    }
    // The test for equality relies on StepFineGain stopping exactly on the limit. A true result
    // makes AfterStep end the repetition and finish the press at once.
    AfterStep(up ? lNewFineGain == lMaxFineGain : lNewFineGain == kMinFineGain);
}

// Ends a press, whether by release or at a limit: the value reached is sent, then diagram and
// centroid are renewed from the fresh spectrum. After a failure the window is left as it is.
void VisualAmplifierWindow::F4F5Released() {
    if (!SendReached()) {
        return;
    }
    RedrawAfterRestart();
    (void)UpdateCentroid();
}

void VisualAmplifierWindow::StepButtonReleased() {
    F4F5Released();
    nFineGainStep = 1;
}

// ---- Centroid and cursor

void VisualAmplifierWindow::OfferAutoGain(bool offered) {
    // Callers pass true whenever bAutoGainRunning is set, so F10 stays available as Stop even if
    // the cursor leaves the ROI during a run.
    CommandFunctionButton[kAutoKey]->setEnabled(offered);
    LabelFunctionButtons[kAutoKey]->setVisible(offered);
}

// Only a failed device call returns false; a ROI that is too wide is an ordinary result with its
// own text. The width is end minus begin, so the ROI 100 to 110 counts as 10.
bool VisualAmplifierWindow::ShowCentroidOf(int slot) {
    const core::RoiLimits roi = S().visual.tVisualRoiTable[static_cast<size_t>(slot)];
    const int width = roi.nEnd - roi.nBegin;
    if (width > kMaxCentroidWidth) {
        LabelCentroid[1]->setText(TooWideText());
        OfferAutoGain(bAutoGainRunning);
        return true;
    }
    if (devlink::QORN_QUERY_CENTROID(roi.nBegin, roi.nEnd, fCentroid) != 0) {
        QORNOffline();
        return false;
    }
    LabelCentroid[1]->setText(CentroidText(fCentroid, S().visual.bVisualEnergyAxis));
    // Outside a run, F10 is offered only for a centroid other than 0 in a ROI that OffersAutoGain
    // accepts.
    OfferAutoGain(bAutoGainRunning || (fCentroid != 0 && OffersAutoGain(width, ExternalAmplifier())));
    return true;
}

bool VisualAmplifierWindow::UpdateCentroid() {
    // The ROI is taken by the cursor's channel, as the cursor readout and the automatic fine gain take it, so
    // the centroid that drives a run is always that of the run's ROI.
    const int slot = RoiAt(S().visual, CursorChannel(S().visual));
    // No ROI under the cursor is not a failure: the text says so and the poll goes on.
    if (slot < 0) {
        LabelCentroid[1]->setText(NoRoiText());
        OfferAutoGain(bAutoGainRunning);
        return true;
    }
    return ShowCentroidOf(slot);
}

void VisualAmplifierWindow::UpdateCursorInfo() {
    SetupSpectrumView::UpdateCursorInfo();
    const int slot = RoiAt(S().visual, CursorChannel(S().visual));
    if (slot < 0) {
        LabelCentroid[1]->setText(NoRoiText());
        OfferAutoGain(bAutoGainRunning);
        return;
    }
    // The last ROI is noted below only when its centroid could be dealt with; after a device
    // failure the former limits stay.
    if (!ShowCentroidOf(slot)) {
        return;
    }
    const core::RoiLimits roi = S().visual.tVisualRoiTable[static_cast<size_t>(slot)];
    nLastRoiBegin = roi.nBegin;
    nLastRoiEnd = roi.nEnd;
}

// ---- Automatic fine gain

void VisualAmplifierWindow::ToggleAutoGain() {
    // The same key starts and stops, so a second press ends the run here.
    if (bAutoGainRunning) {
        EndAutoGain();
        return;
    }
    const VisualVars& v = S().visual;
    const float cursor = CursorChannel(v);
    const int slot = RoiAt(v, cursor);
    if (slot < 0) {
        return; // no ROI, no target: nothing starts
    }
    const core::RoiLimits roi = v.tVisualRoiTable[static_cast<size_t>(slot)];
    TargetRange range = TargetRangeFor(cursor, roi.nBegin, roi.nEnd);
    const bool energy = v.bVisualEnergyAxis;
    // The dialog works in the unit of the axis, so target and bounds are converted to energy here
    // and the accepted target is converted back below. The controller needs channels, as the
    // centroid it is compared with is in channels.
    if (energy) {
        range.target = core::ChannelToEnergy(range.target);
        range.lowerBound = core::ChannelToEnergy(range.lowerBound);
        range.upperBound = core::ChannelToEnergy(range.upperBound);
    }
    // A modal dialog runs its own event loop, in which the timer would go on firing; stopping it
    // keeps the poll from working behind the dialog.
    TimerComm->stop();
    TargetCentroidWindow dialog(this, range.target, range.lowerBound, range.upperBound, energy,
                                HelpContext());
    const bool accepted = core::RunModal(dialog) == QDialog::Accepted;
    // The link is checked again because it may have been lost while the dialog was open.
    if (accepted && S().core.bMcaOnline) {
        const float target = energy ? core::EnergyToChannel(dialog.Target()) : dialog.Target();
        // Set before the calls below, because the key mask, the F10 label and the gain hints
        // depend on it.
        bAutoGainRunning = true;
        Diagram->setEnabled(false);
        setCursor(Qt::WaitCursor);
        autoGain.Start(target, fCentroid);
        SetFunctionKeyBar();
        // Must follow SetFunctionKeyBar, whose mask from BaseKeyBits is empty during a run; F10 is
        // needed as Stop.
        OfferAutoGain(true);
        LabelFunctionButtons[kAutoKey]->setText(KeyLabel(kAutoKey));
        UpdateGainLabels();
    }
    // The poll resumes after a cancelled dialog too. A run advances only through PollWork, so
    // without the timer it would stand still.
    if (S().core.bMcaOnline) {
        TimerComm->start();
    }
}

// Undoes what ToggleAutoGain set up. The flag is cleared first, since the key bar, label and hints
// read it. No gain is sent or set back: the one reached stays in force.
void VisualAmplifierWindow::EndAutoGain() {
    bAutoGainRunning = false;
    Diagram->setEnabled(true);
    Diagram->setFocus();
    unsetCursor();
    SetFunctionKeyBar();
    LabelFunctionButtons[kAutoKey]->setText(KeyLabel(kAutoKey));
    UpdateGainLabels();
}

bool VisualAmplifierWindow::AutoGainStep() {
    const AutoGainController::Step step =
        autoGain.Reading(fCentroid, lNewFineGain, MaxFineGain(nNewCoarseGain, ZefModel()));
    switch (step.outcome) {
    case AutoGainController::Outcome::Moving:
        // No change is wanted yet, so the gain stays and the next poll brings another reading.
        return true;
    case AutoGainController::Outcome::Finished:
        // The analyser keeps the gain last sent, and so does the gain being edited.
        core::PlayWarningSound();
        EndAutoGain();
        return true;
    case AutoGainController::Outcome::Change:
        break;
    }
    lNewFineGain = step.fineGain;
    // The restart makes the next centroid come from counts taken at the new gain and not from a
    // mixture with the old ones.
    if (!SendSetting() || !RestartAcquisition()) {
        return false;
    }
    nGraph.fill(static_cast<int16_t>(kViewHeight));
    RefreshDiagram();
    UpdateGainLabels();
    return true;
}

} // namespace visual_view
