/*
 * Repeats a step while a step button is held down and decides when the stepped value goes to the
 * analyser. A press arms TimerButtons, its timeouts make the steps through the view, and the
 * release stops it and has the view send. AfterStep follows a step that changed the value;
 * bStepButtonHeld, shared through the view, tells it whether to send now or leave that to the
 * release.
 */
#include "visual_view/ViewStepButtons.h"

#include "core/ProgramState.h"
#include "visual_view/SetupSpectrumView.h"

#include <QPushButton>
#include <QTimer>

namespace visual_view {

namespace {
constexpr int kFirstRepeatMs = 200;
constexpr int kRepeatMs = 50;
constexpr int kStepDownButton = 3;
constexpr int kStepUpButton = 4;
} // namespace

ViewStepButtons::ViewStepButtons(SetupSpectrumView& view) : view_(view) {
    view_.TimerButtons = new QTimer(&view_);
    view_.TimerButtons->setObjectName(QStringLiteral("TimerButtons"));
    view_.TimerButtons->setInterval(kFirstRepeatMs);
    QObject::connect(view_.TimerButtons, &QTimer::timeout, &view_, &SetupSpectrumView::TimerButtons_Timer);
}

void ViewStepButtons::TimerButtons_Timer() {
    // The first timeout switches to the fast rate, so a new press has to set kFirstRepeatMs again.
    view_.TimerButtons->setInterval(kRepeatMs);
    view_.StepButton(view_.nStepButtonIndex == kStepUpButton);
}

void ViewStepButtons::ButtonEvent(const QObject* watched, QEvent::Type type) {
    int index = -1;
    for (const int button : {kStepDownButton, kStepUpButton}) {
        if (watched == view_.CommandFunctionButton[static_cast<size_t>(button)]) {
            index = button;
        }
    }
    if (index < 0) {
        return;
    }
    // The press itself makes no step. A tap shorter than kFirstRepeatMs is stepped by the click
    // alone.
    if (type == QEvent::MouseButtonPress) {
        if (view_.StepButtonsRepeat() &&
            view_.CommandFunctionButton[static_cast<size_t>(index)]->isEnabled()) {
            view_.nStepButtonIndex = static_cast<int16_t>(index);
            view_.TimerButtons->setInterval(kFirstRepeatMs);
            view_.TimerButtons->start();
            view_.bStepButtonHeld = true;
        }
    } else if (type == QEvent::MouseButtonRelease) {
        // The release sends what the holding reached; the button's click that follows adds one sent step.
        if (view_.bStepButtonHeld && index == view_.nStepButtonIndex) {
            view_.TimerButtons->stop();
            view_.StepButtonReleased();
            view_.bStepButtonHeld = false;
        }
    }
}

// A held step short of the bound leaves TimerComm stopped, so no poll redraws the erased graph;
// SendReached enables the poll again.
void ViewStepButtons::AfterStep(bool atBound) {
    QTimer* poll = view_.TimerComm;
    poll->stop();
    if (atBound) {
        view_.TimerButtons->stop();
        poll->start();
    }
    view_.SetFunctionKeyBar();
    view_.nGraph.fill(static_cast<int16_t>(kViewHeight));
    view_.RefreshDiagram();
    view_.UpdateOwnLabels();
    if (!view_.bStepButtonHeld) {
        poll->start();
        if (!view_.SendSetting() || !view_.RestartAcquisition()) {
            return;
        }
    }
    if (atBound) {
        view_.F4F5Released();
    }
}

// The calls are chained, so a failure skips the ones after it.
bool ViewStepButtons::SendReached() {
    view_.SetPollEnabled(core::State().core.bMcaOnline);
    return view_.SendSetting() && view_.RestartAcquisition() && view_.AcquireSpectrum();
}

} // namespace visual_view
