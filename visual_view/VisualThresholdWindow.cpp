/*
 * Steps a threshold value held in the window and sends it to the analyser through the device link,
 * with readouts for the threshold and the dead time. Function keys, plus/minus keys and the step
 * buttons all end in Step, which changes only nNewThreshold and leaves the rest to the base
 * class's AfterStep. SaveOwnSettings must run before stepping, because it loads both the working
 * value and the old value that SendOwnSettingBack restores. The ZEF model has its own status
 * record, set call and upper limit, so each of these is chosen by ZefModel().
 */
#include "visual_view/VisualThresholdWindow.h"

#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "display/BufferedCanvas.h"
#include "keyboard/FunctionKeys.h"
#include "platform/devlink/Devlink.h"
#include "visual_view/ThresholdRules.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace visual_view {

namespace {

// Key indices count from zero, so 3 is F4 and 4 is F5, matching the bits set in BaseKeyBits.
constexpr int kMinusButton = 3;
constexpr int kPlusButton = 4;

core::ProgramState& S() {
    return core::State();
}

} // namespace

VisualThresholdWindow::VisualThresholdWindow(QWidget* parent)
    : SetupSpectrumView(ViewKind::Threshold, parent) {
    // The labels are siblings of Diagram, whose parent owns and deletes them; the base constructor
    // must therefore have created Diagram already.
    LabelThreshold = new QLabel(Diagram->parentWidget());
    LabelThreshold->setObjectName(QStringLiteral("LabelThreshold"));
    LabelThreshold->setAlignment(kReadoutAlignment);
    for (size_t i = 0; i < LabelDeadTime.size(); ++i) {
        LabelDeadTime[i] = new QLabel(Diagram->parentWidget());
        LabelDeadTime[i]->setObjectName(QStringLiteral("LabelDeadTime%1").arg(i));
        LabelDeadTime[i]->setAlignment(kReadoutAlignment);
    }
    LabelDeadTime[0]->setText(QStringLiteral("dt = "));
    UseStepButtons();
}

QString VisualThresholdWindow::KeyLabel(int index) const {
    if (index == kMinusButton) {
        return QStringLiteral("Minus");
    }
    if (index == kPlusButton) {
        return QStringLiteral("Plus");
    }
    return SetupSpectrumView::KeyLabel(index);
}

void VisualThresholdWindow::LayoutReadouts(double fontFactor) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75 * fontFactor);
    font.setBold(true);
    LabelThreshold->setFont(font);
    LabelThreshold->move(10, 240);
    for (QLabel* label : LabelDeadTime) {
        label->setFont(font);
    }
    LabelDeadTime[0]->move(470, 260);
    // The caption must be fitted to its text first, since its width gives the x position of the
    // value beside it.
    LabelDeadTime[0]->adjustSize();
    const double grow = 12.0 / ScaleDivisor();
    LabelDeadTime[1]->setGeometry(470 + LabelDeadTime[0]->width(), 260, qRound(71 * grow), qRound(21 * grow));
    SetReadoutColor(LabelThreshold, Qt::green);
    for (QLabel* label : LabelDeadTime) {
        SetReadoutColor(label, Qt::cyan);
    }
}

void VisualThresholdWindow::MakeReadoutsGrey() {
    SetReadoutColor(LabelThreshold, Qt::black);
    for (QLabel* label : LabelDeadTime) {
        SetReadoutColor(label, Qt::black);
    }
}

void VisualThresholdWindow::UpdateOwnLabels() {
    UpdateThresholdLabel();
}

void VisualThresholdWindow::UpdateThresholdLabel() {
    LabelThreshold->setText(ThresholdHint(nNewThreshold, ZefModel()));
    LabelThreshold->adjustSize();
    LabelThreshold->repaint();
}

void VisualThresholdWindow::UpdateDeadTimeLabel() {
    LabelDeadTime[1]->setText(DeadTimeText(S().main.tSpectrum.tMcaState.nDeadTimeRate));
}

// A key is offered only while a step in its direction is possible: at threshold 0 F4 is missing,
// at the maximum F5 is.
int32_t VisualThresholdWindow::BaseKeyBits() const {
    int32_t bits = SetupSpectrumView::BaseKeyBits();
    if (nNewThreshold > 0) {
        bits |= fkey::F4;
    }
    if (nNewThreshold < MaxThreshold(ZefModel())) {
        bits |= fkey::F5;
    }
    return bits;
}

void VisualThresholdWindow::OwnFunctionKey(int index) {
    if (index == kMinusButton) {
        ThresholdDown();
    } else if (index == kPlusButton) {
        ThresholdUp();
    }
}

void VisualThresholdWindow::PlusMinusKey(bool plus) {
    if (plus) {
        ThresholdUp();
    } else {
        ThresholdDown();
    }
}

void VisualThresholdWindow::SaveOwnSettings() {
    nOldThreshold =
        ZefModel() ? S().main.tSpectrum.tMcaStateZef.nThreshold : S().main.tSpectrum.tMcaState.nThreshold;
    nNewThreshold = nOldThreshold;
}

// A nonzero status runs QORNOffline before false is returned, so callers only need to stop.
bool VisualThresholdWindow::SendThreshold(int16_t threshold) {
    const int16_t status =
        ZefModel() ? devlink::QORN_SET_THRESHOLD_TENTHS(threshold) : devlink::QORN_SET_THRESHOLD(threshold);
    if (status != 0) {
        QORNOffline();
        return false;
    }
    return true;
}

bool VisualThresholdWindow::SendOwnSettingBack() {
    return SendThreshold(nOldThreshold);
}

bool VisualThresholdWindow::PollWork() {
    // The query comes first so that the label shows the dead time of the current poll.
    if (!core::QueryDeviceStatus(*this)) {
        return false;
    }
    UpdateDeadTimeLabel();
    return true;
}

void VisualThresholdWindow::ThresholdDown() {
    Step(false);
}

void VisualThresholdWindow::ThresholdUp() {
    Step(true);
}

void VisualThresholdWindow::Step(bool up) {
    const int16_t bound = up ? MaxThreshold(ZefModel()) : int16_t{0};
    // At the limit nothing happens, not even AfterStep. From 1, a step down gives 0 and reports
    // the bound reached; the next one returns here.
    if (up ? nNewThreshold >= bound : nNewThreshold <= bound) {
        return;
    }
    nNewThreshold = static_cast<int16_t>(nNewThreshold + (up ? 1 : -1));
    AfterStep(nNewThreshold == bound);
}

void VisualThresholdWindow::F4F5Released() {
    // After a failed send the diagram and scale are left untouched.
    if (!SendReached()) {
        return;
    }
    UpdateDeadTimeLabel();
    RefreshDiagram();
    MarkYScale(1);
    InscribeYScale();
}

} // namespace visual_view
