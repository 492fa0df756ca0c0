/*
 * Shows the analyser's signal as a trace that is read anew while the window is open.
 * ShowOscilloscope takes a first sweep before opening, then lets TimerSweep call ReadSweep, which
 * stores the samples for paintEvent. A failed sweep stops the timer and closes the window, and
 * LinkLost carries that into the return value.
 */
#include "amplifier/OscilloscopeWindow.h"

#include "core/UiSeams.h"
#include "platform/zef_tools/ZefTools.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace amplifier {

OscilloscopeWindow::OscilloscopeWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OscilloscopeWindow"));
    setWindowTitle(QStringLiteral("Oscilloscope"));
    setModal(true);
    setFixedSize(532, 300);
    TimerSweep = new QTimer(this);
    TimerSweep->setObjectName(QStringLiteral("TimerSweep"));
    TimerSweep->setInterval(500);
    connect(TimerSweep, &QTimer::timeout, this, [this] {
        if (!ReadSweep())
            reject();
    });
}

bool OscilloscopeWindow::ReadSweep() {
    zef_tools::OscilloscopeTrace trace;
    if (zef_tools::ReadOscilloscopeTrace(trace) != 0) {
        lost_ = true;
        TimerSweep->stop();
        return false;
    }
    samples_ = std::move(trace.samples);
    baseline_ = trace.baseline;
    trigger_ = trace.triggerLevel;
    update();
    return true;
}

void OscilloscopeWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect plot = rect().adjusted(10, 10, -10, -10);
    // 16384 is full scale: the plot is 280 pixels high with its bottom row at 289, so 8192 lies at
    // 289 - 140 = 149. Baseline and trigger are absolute values on this scale.
    auto y = [&](int value) { return plot.bottom() - int(int64_t(value) * plot.height() / 16384); };
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.drawLine(plot.left(), y(baseline_), plot.right(), y(baseline_));
    p.setPen(QPen(Qt::red, 1, Qt::DotLine));
    p.drawLine(plot.left(), y(trigger_), plot.right(), y(trigger_));
    p.setPen(QPen(Qt::green, 1));
    for (size_t i = 1; i < samples_.size(); ++i) {
        const int x0 = plot.left() + int((i - 1) * size_t(plot.width()) / samples_.size());
        const int x1 = plot.left() + int(i * size_t(plot.width()) / samples_.size());
        p.drawLine(x0, y(samples_[i - 1]), x1, y(samples_[i]));
    }
}

int16_t ShowOscilloscope(int32_t ownerWindow) {
    // Going through uint32_t keeps a handle with its top bit set from being sign-extended to 64
    // bits. For a handle that is no Qt widget find gives null, and the dialog has no parent.
    QWidget* owner = QWidget::find(WId(uint32_t(ownerWindow)));
    OscilloscopeWindow window(owner);
    if (!window.ReadSweep())
        return 0;
    window.TimerSweep->start();
    (void)core::RunModal(window);
    window.TimerSweep->stop();
    return window.LinkLost() ? int16_t(0) : int16_t(-1);
}

} // namespace amplifier
