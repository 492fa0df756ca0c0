// The setup spectrum view's work with the analyser: the poll, the opening and closing sequences and going
// offline.
#include "visual_view/SetupSpectrumView.h"

#include "core/DeviceLink.h"
#include "core/HighVoltageQuestion.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/SpectrumReset.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

namespace visual_view {

namespace {

core::ProgramState& S() {
    return core::State();
}
// The result is a reference into the program's state, so what QORNOffline and Form_Unload write
// through it is seen by the whole program.
devlink::McaState& Mca() {
    return S().main.tSpectrum.tMcaState;
}
bool Zef() {
    return S().main.tSpectrum.nMcaModel == devlink::model::Zef;
}

} // namespace

// ---- The poll

bool SetupSpectrumView::AcquireSpectrum() {
    // ConfirmAccept reads the overflow figures of this extended state, so the amplifier window
    // refreshes them at each read.
    if (kind_ == ViewKind::Amplifier && Zef()) {
        if (devlink::QORN_QUERY_STATEZEF_EX(S().main.tSpectrum.tMcaStateZefEx) != 0) {
            QORNOffline();
            return false;
        }
    }
    if (!BeforeRead()) {
        return false;
    }
    const VisualVars& v = S().visual;
    std::array<uint32_t, devlink::kSpectrumBlock> block{};
    for (const SpectrumRead& read : ReadsOfPoll(v.nVisualFirstChannel, v.fVisualChannelsPerColumn)) {
        if (devlink::QORN_QUERY_SPECTRA_EX(read.firstChannel, read.channelsPerValue, LiveSelector(),
                                           block.data()) != 0) {
            QORNOffline();
            return false;
        }
        // A block may reach past the right edge of the graph, so only the values that still fit
        // are copied: of a read placed at point 500 of 512, at most 12.
        const int n = std::min<int>(devlink::kSpectrumBlock, kViewColumns - read.point);
        std::copy_n(block.begin(), n, lPointCounts.begin() + read.point);
    }
    // Points beyond the polled range are zeroed, or counts of an earlier zoom would stay in the
    // graph.
    std::fill(lPointCounts.begin() + PointsOfPoll(v.fVisualChannelsPerColumn), lPointCounts.end(), 0u);
    ConvertLivePoints();
    return true;
}

void SetupSpectrumView::TimerComm_Timer() {
    // A tick runs to its end before the next; a message box inside it must not start another.
    if (pollRunning_ || closed_ || !LiveGraph()) {
        return;
    }
    pollRunning_ = true;
    // The read or the window's own poll work may change the full scale. If it did, points drawn
    // earlier no longer fit the axis, so the diagram and the y scale are drawn anew; otherwise the
    // new points suffice.
    const int32_t before = S().visual.lVisualFullScale;
    // closed_ is asked again because the window may have closed during the read or the poll work.
    if (AcquireSpectrum() && PollWork() && !closed_) {
        if (S().visual.lVisualFullScale == before) {
            DrawNewSpectrumPoints();
        } else {
            RefreshDiagram();
            InscribeYScale();
            MarkYScale(1);
        }
    }
    pollRunning_ = false;
}

void SetupSpectrumView::SetPollEnabled(bool enabled) {
    if (!TimerComm) {
        return;
    }
    if (enabled) {
        TimerComm->start();
    } else {
        TimerComm->stop();
    }
}

void SetupSpectrumView::ResumePoll() {
    // The action run meanwhile may have lost the analyser or closed the window; the timer then
    // stays stopped.
    if (TimerComm && S().core.bMcaOnline && !closed_) {
        TimerComm->start();
    }
}

void SetupSpectrumView::WithPollStopped(const std::function<void()>& action) {
    // Taken before the stop, so calls can nest: an inner call finds the timer idle and leaves it
    // so, and the outermost one resumes it.
    const bool running = TimerComm && TimerComm->isActive();
    if (TimerComm) {
        TimerComm->stop();
    }
    action();
    if (running) {
        ResumePoll();
    }
}

bool SetupSpectrumView::HighVoltageReady(const std::function<void(QWidget&)>& showHighVoltageWindow) {
    bool ready = true;
    WithPollStopped([&] {
        ready = core::OfferHighVoltage(S().main.tSpectrum.nMcaModel == devlink::model::Zef, *this,
                                       [&] { showHighVoltageWindow(*this); });
    });
    return ready;
}

// ---- Opening and closing

namespace {
// A device call of the opening or closing sequence: a failure takes the window offline.
bool Sent(int16_t status, core::OfflineHandler& window) {
    // Zero is success. Callers join these checks with ||, so the first failure keeps the later
    // device calls from being made.
    if (status != 0) {
        window.QORNOffline();
        return false;
    }
    return true;
}
} // namespace

bool SetupSpectrumView::RestartAcquisition() {
    return Sent(devlink::QORN_START_ACQUIRE(devlink::startcode::Single,
                                            static_cast<int32_t>(qornfncs::GetGTSeconds2())),
                *this);
}

int16_t SetupSpectrumView::MaxUld() const {
    // Works from the channel count of the view, whereas Form_Load passes the ADC's channel count
    // from the analyser state.
    return MaximumUld(S().visual.nVisualChannels, S().main.tSpectrum.nMcaModel);
}

bool SetupSpectrumView::Form_Load() {
    bAccepted = false;
    InitWindowLayout();
    MakeGrey();
    if (MemoryOnly()) {
        OrganizeSpectrumDisplay();
        RefreshDiagram();
        AfterOrganize();
        return true;
    }
    const bool discriminator = kind_ == ViewKind::Discriminator;
    // The LLD/ULD window can also open offline and then skips every device call; the other windows
    // must reach the analyser first.
    if (!discriminator || S().core.bMcaOnline) {
        if (!core::QueryDeviceStatus(*this)) {
            return false;
        }
    }
    // This refers to the program's state and is no copy, so the values to restore are taken before
    // the calls below change the settings.
    const devlink::McaState& state = Mca();
    nOldPresetMode = state.nPresetMode;
    lOldPresetValue = state.lPresetValue;
    nOldLld = state.nAdcLowerLevel;
    nOldUld = state.nAdcUpperLevel;
    // From here on the old values are valid. Without this mark, going offline earlier would write
    // their initial zeros into the state.
    settingsSaved_ = true;
    SaveOwnSettings();
    OrganizeSpectrumDisplay();
    if (!discriminator) {
        S().main.bAcquiring = true;
    }
    const int16_t maxUld = MaximumUld(state.nAdcChannels, S().main.tSpectrum.nMcaModel);
    if (kind_ == ViewKind::Threshold) {
        report.bClear = true;
        report.nUsedMcaChannels = state.nAdcChannels;
        report.nUsedLLD = 0;
        report.nUsedMcaInputAdc = state.nAdcInputMode;
        report.nUsedThreshold = Zef() ? S().main.tSpectrum.tMcaStateZef.nThreshold : state.nThreshold;
        report.nUsedULD = maxUld;
        report.reported = true;
    }
    AfterOrganize();
    if (!discriminator || S().core.bMcaOnline) {
        // The preset is sent right here; only its status is checked below. The pole-zero window
        // measures for a real time of 10, the others without limit.
        const int16_t preset = kind_ == ViewKind::AutomaticPzc ? devlink::QORN_SET_PRESET_REAL_TIME(10)
                                                               : devlink::QORN_SET_PRESET_NONE();
        if (!Sent(preset, *this) ||
            !Sent(devlink::QORN_SET_ADC_RES_DISCR(state.nAdcChannels, 0, maxUld), *this)) {
            return false;
        }
        if (!discriminator &&
            !Sent(devlink::QORN_START_ACQUIRE(devlink::startcode::Single,
                                              static_cast<int32_t>(qornfncs::GetGTSeconds2())),
                  *this)) {
            return false;
        }
    }
    if (!discriminator) {
        nGraph.fill(kViewHeight);
    }
    RefreshDiagram();
    if (!discriminator || S().core.bMcaOnline) {
        // Started last, so that no tick comes before the settings are sent and the diagram is
        // drawn.
        TimerComm->start();
    }
    return true;
}

int SetupSpectrumView::ShowModal() {
    // While this is set, QORNOffline neither starts TimerUnload nor requests a close; the failed
    // opening is wound up below instead.
    loading_ = true;
    const bool loaded = Form_Load();
    loading_ = false;
    if (!loaded || closed_) {
        // Gone offline while opening: the window closes once, without being shown.
        if (!closed_) {
            // Set before Form_Unload, so that a device failure during unloading cannot start a
            // second close through QORNOffline.
            closed_ = true;
            if (TimerUnload) {
                TimerUnload->stop();
            }
            Form_Unload();
        }
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return core::RunModal(*this);
}

void SetupSpectrumView::QORNOffline() {
    core::SetBusyPointer(false);
    S().core.bMcaOnline = false;
    if (settingsSaved_) {
        // Offline, Form_Unload returns before it restores the preset, so the old mode is put back
        // in the state here.
        Mca().nPresetMode = nOldPresetMode;
    }
    if (TimerComm) {
        TimerComm->stop();
    }
    if (loading_ || closed_) {
        return;
    }
    // With the timer, the close comes from a later event, after the failed call has returned. A
    // window without it closes within this call, so callers must stop their work when they get
    // false.
    if (TimerUnload) {
        TimerUnload->start();
    } else {
        RequestClose();
    }
}

void SetupSpectrumView::TimerUnload_Timer() {
    RequestClose();
}

bool SetupSpectrumView::Form_QueryUnload() {
    // A window that went offline closes whatever runs, silently.
    if (!S().core.bMcaOnline) {
        return true;
    }
    // A refusal may show a message: no poll meanwhile.
    bool refused = false;
    // The poll resumes even when the close is allowed; Form_Unload then stops it for good.
    WithPollStopped([&] { refused = RefusesClose(); });
    return !refused;
}

void SetupSpectrumView::RequestClose() {
    // Function keys, the title bar, reject and the unload timer all come through here, and closed_
    // lets the closing sequence run only once.
    if (closed_ || !Form_QueryUnload()) {
        return;
    }
    closed_ = true;
    if (TimerUnload) {
        TimerUnload->stop();
    }
    Form_Unload();
    done(bAccepted ? QDialog::Accepted : QDialog::Rejected);
}

void SetupSpectrumView::Form_Unload() {
    if (MemoryOnly()) {
        return;
    }
    TimerComm->stop();
    const bool discriminator = kind_ == ViewKind::Discriminator;
    devlink::McaState& state = Mca();
    if (!S().core.bMcaOnline) {
        // Nothing can be sent any more, so the LLD/ULD pair is only recorded in the program's
        // state.
        if (discriminator && settingsSaved_) {
            const auto [lld, uld] = ClosingDiscriminators();
            state.nAdcLowerLevel = lld;
            state.nAdcUpperLevel = uld;
        }
        return;
    }
    core::SetBusyPointer(true);
    if (S().main.bAcquiring) {
        S().main.bAcquiring = false;
        // The measurement is stopped before settings change. When Sent fails, QORNOffline has
        // already reset the busy pointer, so the plain return is enough.
        if (!Sent(devlink::QORN_STOP_ACQUIRE(), *this)) {
            return;
        }
    }
    // An accepted setting stays in the analyser; only a cancelled window sends the old one back.
    // AfterOwnSettingBack follows in both cases.
    if (!bAccepted && !SendOwnSettingBack()) {
        return;
    }
    if (!AfterOwnSettingBack()) {
        return;
    }
    const auto restorePreset = [&] {
        const int32_t value = lOldPresetValue;
        // The saved mode picks the call and the saved value goes with it: mode 1 with value 300
        // sends a real time preset of 300.
        switch (nOldPresetMode) {
        case 0:
            // Opening already cleared the preset, except in the pole-zero window, whose real time
            // of 10 must be removed here.
            return kind_ == ViewKind::AutomaticPzc ? Sent(devlink::QORN_SET_PRESET_NONE(), *this) : true;
        case 1:
            return Sent(devlink::QORN_SET_PRESET_REAL_TIME(value), *this);
        case 2:
            return Sent(devlink::QORN_SET_PRESET_LIVE_TIME(value), *this);
        case 3:
            return Sent(devlink::QORN_SET_PRESET_INTEGRAL(value), *this);
        case 4:
            return Sent(devlink::QORN_SET_PRESET_AREA(value), *this);
        case 5:
            return Sent(devlink::QORN_SET_PRESET_REAL_TIME_MILLISECONDS(value), *this);
        default:
            return true;
        }
    };
    const auto [lld, uld] = discriminator ? ClosingDiscriminators() : std::pair{nOldLld, nOldUld};
    if (discriminator) {
        // The LLD/ULD window took no measurement of its own, so unlike the others below it does
        // not call ClearSpectra.
        if (!Sent(devlink::QORN_SET_ADC_RES_DISCR(state.nAdcChannels, lld, uld), *this) || !restorePreset()) {
            return;
        }
        core::SetBusyPointer(false);
        return;
    }
    if (!restorePreset() || !Sent(devlink::QORN_SET_ADC_RES_DISCR(state.nAdcChannels, lld, uld), *this) ||
        !core::ClearSpectra(*this)) {
        return;
    }
    core::SetBusyPointer(false);
}

bool SetupSpectrumView::ConfirmAccept() {
    if (kind_ != ViewKind::Amplifier) {
        return true;
    }
    const auto& spectrum = S().main.tSpectrum;
    if (!OverflowQuestionDue(spectrum.tMcaStateZef.nFirmwareVersion, spectrum.tMcaStateZefEx.nAdcOverflowTime,
                             spectrum.tMcaStateZef.byGatingMode, spectrum.tMcaStateZefEx.lAdcOverflows)) {
        return true;
    }
    return core::ShowMessage({QStringLiteral("The ADC overflow rate is very high!\r\rContinue?"),
                              core::Buttons::YesNo, core::Icon::Exclamation, 0, true, 10210}) ==
           core::Answer::Yes;
}

void SetupSpectrumView::OkKeyPressed() {
    bool confirmed = false;
    WithPollStopped([&] { confirmed = ConfirmAccept(); });
    if (!confirmed) {
        return;
    }
    // Set before the request, because Form_Unload and the dialog result depend on it. If the close
    // is refused it is taken back, so that a later Esc still restores the old setting.
    bAccepted = true;
    RequestClose();
    if (!closed_) {
        bAccepted = false;
    }
}

void SetupSpectrumView::EscKeyPressed() {
    RequestClose();
}

void SetupSpectrumView::closeEvent(QCloseEvent* event) {
    // Qt must not close the window by itself; RequestClose decides, restores the settings and ends
    // the dialog through done.
    event->ignore();
    RequestClose();
}

void SetupSpectrumView::reject() {
    // QDialog's own reject would end the dialog without Form_Unload, leaving the analyser with the
    // window's settings.
    RequestClose();
}

} // namespace visual_view
