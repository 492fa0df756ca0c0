#pragma once
// The held F4 and F5 buttons of the amplifier and threshold windows: a held button repeats its step after
// 200 ms, then every 50 ms, without sending; its release sends what was reached. A step that is not held
// sends at once and restarts the acquisition.
#include <QEvent>

class QObject;

namespace visual_view {

class SetupSpectrumView;

class ViewStepButtons {
public:
    // Gives the view its TimerButtons.
    explicit ViewStepButtons(SetupSpectrumView& view);

    // A press or release of F4 or F5 as the view previews the buttons' events.
    void ButtonEvent(const QObject* watched, QEvent::Type type);
    void TimerButtons_Timer();
    // What follows a step that moved the value: the graph erased, the key bar and the label routine; the
    // value sent at once with a restart unless the button is held; at the bound the repetition stops and the
    // press ends there.
    void AfterStep(bool atBound);
    // The start of the end of a press: the poll as the link allows, the value sent, the acquisition
    // restarted and read; false after a failure, when QORNOffline has run.
    [[nodiscard]] bool SendReached();

private:
    SetupSpectrumView& view_;
};

} // namespace visual_view
