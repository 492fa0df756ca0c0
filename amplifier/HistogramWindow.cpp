/*
 * Moves the input offset DAC while a logarithmic histogram of the analyser's values shows the
 * effect. Mouse clicks and function keys both end in RunButton, whose handlers change the offset
 * or the view, fetch bins through Read and redraw through ShowHistogram. The current offset lives
 * in the program-wide Live() state, shared by the manual steps, the timer-driven search and the
 * closing code. Form_Load must succeed before the window is shown, and done is the one gate
 * through which it closes. A failed histogram read or offset setting marks the link as down and
 * closes the window.
 */
#include "amplifier/HistogramWindow.h"

#include "core/DeviceCalls.h"
#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "display/Palette.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/SetupRules.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace amplifier {

namespace {

using setup_dialogs::Live;

// One pixel column per bin, so an x inside the plot is also a bin index.
constexpr int kDiagramX = 71, kDiagramY = 6, kDiagramW = 256, kDiagramH = 100;

class Painted : public QWidget {
public:
    Painted(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter);
    }

private:
    std::function<void(QPainter&)> paint_;
};

QColor Bgr(int32_t bgr) {
    return QColor(display::BgrToRgb(bgr));
}

void SetColors(QWidget* w, const QColor& text, const QColor& back) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, back);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

HistogramWindow::HistogramWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HistogramWindow"));
    setWindowTitle(QStringLiteral("DAC offset adjustment"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    core::SetHelpContext(*this, kHelpContext);
    // The outer 366 x 332 less the frame leaves 350 pixels inside, and the fifth column of function keys
    // ends at 355: the inside is as wide as the keys with their margin of 5 on either side.
    setFixedSize(5 + 5 * 70 + 5, 332 - 38);
    Display = new Painted(this, [this](QPainter& p) {
        (void)p;
        MarkXScale();
        MarkYScale(0);
    });
    Display->setObjectName(QStringLiteral("Display"));
    Display->setGeometry(0, 0, width(), 167);
    DiagramFrame = new QFrame(Display);
    DiagramFrame->setObjectName(QStringLiteral("DiagramFrame"));
    DiagramFrame->setGeometry(kDiagramX - 1, kDiagramY - 1, 259, 103);
    DiagramFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    DiagramFrame->setLineWidth(2);
    Diagram = new Painted(Display, [this](QPainter& p) {
        const auto& palette = core::State().display;
        p.setPen(QPen(Bgr(palette.lGraphColor[0]), 1));
        // Entries of nGraph are y positions from the top, not heights: 0 fills the column, while
        // 100 leaves nothing visible, as the widget's last row is 99.
        for (int x = 0; x < kHistogramBins; ++x)
            p.drawLine(x, kDiagramH, x, nGraph[size_t(x)]);
        QPen marker(Bgr(palette.lScaleColor), 1, Qt::DotLine);
        p.setPen(marker);
        const int t = TargetOf(Positive()).bin;
        p.drawLine(t, kDiagramH, t, 0);
    });
    Diagram->setObjectName(QStringLiteral("Diagram"));
    Diagram->setGeometry(kDiagramX, kDiagramY, kDiagramW, kDiagramH);
    for (size_t i = 0; i < 2; ++i) {
        LabelXScale[i] = new QLabel(Display);
        LabelXScale[i]->setObjectName(QStringLiteral("LabelXScale(%1)").arg(i));
        LabelYScale[i] = new QLabel(Display);
        LabelYScale[i]->setObjectName(QStringLiteral("LabelYScale(%1)").arg(i));
        LabelOffset[i] = new QLabel(Display);
        LabelOffset[i]->setObjectName(QStringLiteral("LabelOffset(%1)").arg(i));
        SetColors(LabelOffset[i], Qt::cyan, Qt::transparent);
        // SetColors has just switched autofill on; with it off again, Display's background stays
        // behind the text.
        LabelOffset[i]->setAutoFillBackground(false);
    }
    LabelXScale[0]->setGeometry(65, 115, 100, 16);
    LabelXScale[1]->setGeometry(kDiagramW - 27 - 100 + 100, 115, 100, 16);
    LabelXScale[1]->setAlignment(Qt::AlignRight);
    LabelYScale[0]->setGeometry(20, 98, 42, 16);
    LabelYScale[1]->setGeometry(20, 0, 42, 16);
    LabelOffset[0]->setText(QStringLiteral("DAC offset ="));
    LabelOffset[0]->setGeometry(90, 140, 100, 20);
    LabelOffset[1]->setGeometry(195, 140, 80, 20);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    for (QLabel* l : LabelOffset)
        l->setFont(bold);

    // Captions, key names, the bits of the key mask and the cases in RunButton share one index, so
    // an entry cannot be moved in one of them alone.
    const std::array<const char*, 10> captions = {"Help", "<<",   "<",    ">",  ">>",
                                                  "Exp",  "Unex", "Auto", "Ok", "Esc"};
    for (size_t i = 0; i < CommandFunctionButton.size(); ++i) {
        const int x = 5 + 70 * int(i % 5);
        const int row = int(i / 5);
        LabelFunctionButtons[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        LabelFunctionButtons[i]->setObjectName(QStringLiteral("LabelFunctionButtons(%1)").arg(i));
        LabelFunctionButtons[i]->setAlignment(Qt::AlignCenter);
        LabelFunctionButtons[i]->setGeometry(x, 200 + 50 * row - 30, 70, 21);
        static const std::array<const char*, 10> keys = {"F1", "F2", "F3",  "F4",  "F5",
                                                         "F7", "F8", "F10", "F11", "F12"};
        CommandFunctionButton[i] = new QPushButton(QString::fromLatin1(keys[i]), this);
        CommandFunctionButton[i]->setObjectName(QStringLiteral("CommandFunctionButton(%1)").arg(i));
        CommandFunctionButton[i]->setGeometry(x, 223 + 50 * row - 30, 70, 25);
        CommandFunctionButton[i]->setFocusPolicy(Qt::NoFocus);
        connect(CommandFunctionButton[i], &QPushButton::clicked, this, [this, i] { RunButton(int(i)); });
    }
    TimerComm = new QTimer(this);
    TimerComm->setObjectName(QStringLiteral("TimerComm"));
    TimerComm->setInterval(50);
    connect(TimerComm, &QTimer::timeout, this, &HistogramWindow::TimerComm_Timer);
    TimerUnload = new QTimer(this);
    TimerUnload->setObjectName(QStringLiteral("TimerUnload"));
    TimerUnload->setSingleShot(true);
    TimerUnload->setInterval(1);
    // Closes from the event loop, a millisecond after QORNOffline asked for it, so the handler
    // that met the failure returns before done runs.
    connect(TimerUnload, &QTimer::timeout, this, [this] { done(QDialog::Rejected); });
}

bool HistogramWindow::Positive() const {
    return Live().tMcaState.nInputPolarity == 0;
}

bool HistogramWindow::Searching() const {
    return TimerComm->isActive();
}

int HistogramWindow::ShowModal() {
    if (!Form_Load()) {
        done(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return core::RunModal(*this);
}

bool HistogramWindow::Form_Load() {
    nHistogramBinWidth = kFullViewWidth;
    nHistogramFirst = 0;
    bAccepted = false;
    // The library answers -1 for yes in both tests. On a USB link the latency timer goes to 64 and
    // its earlier value is kept; if that cannot be read, the timer is left alone and 0 tells
    // Form_Unload that there is nothing to put back.
    if (devlink::IS_CURRENT_USB_PORT() == -1) {
        if (devlink::GET_CURRENT_LATENCY_TIMER(lOldLatencyTimer) == -1)
            (void)devlink::SET_CURRENT_LATENCY_TIMER(64);
        else
            lOldLatencyTimer = 0;
    }
    if (!Read(0, kFullViewWidth))
        return false;
    // Taken from the program's state before a key can change it; Form_Unload sends this value back
    // when OK was not pressed.
    nOldOffsetDac = Live().tMcaStateZef.nOffsetDac;
    ShowHistogram(false);
    ShowOffset();
    if (core::State().display.lGraphColor[0] == 255)
        MakeColor();
    else
        MakeGrey();
    InscribeXScale();
    InscribeYScale();
    SetFunctionKeyBar();
    return true;
}

// Replaces lHistogram with bins that start at first and cover width values each. On failure it has
// itself gone offline, which also clears the busy pointer, so callers only need to return.
bool HistogramWindow::Read(int16_t first, int16_t width) {
    if (devlink::QORN_QUERY_HISTOGRAM(first, width, lHistogram.data()) != devlink::reply::Done) {
        QORNOffline();
        return false;
    }
    return true;
}

// Redraws from lHistogram without asking the analyser. The scaling comes first, because the labels
// and ticks read lScaleTop.
void HistogramWindow::ShowHistogram(bool withXScale) {
    std::array<uint32_t, kHistogramBins> counts{};
    // A negative count becomes 0: cast directly, -1 would turn into 4294967295 and dominate the
    // scale.
    for (size_t k = 0; k < counts.size(); ++k)
        counts[k] = uint32_t(std::max(0, lHistogram[k]));
    qornfncs::SpecToSmallGraph(counts, nGraph, lScaleBottom, lScaleTop, qornfncs::kScaleLogAuto, 0, 1.0f);
    Diagram->update();
    InscribeYScale();
    MarkYScale(1);
    if (withXScale)
        InscribeXScale();
}

void HistogramWindow::ShowOffset() {
    LabelOffset[1]->setText(QString::number(uint16_t(Live().tMcaStateZef.nOffsetDac)));
    LabelOffset[1]->repaint();
}

void HistogramWindow::MarkXScale() {
    QPainter p(Display);
    p.setPen(QPen(Bgr(core::State().display.lScaleColor), 2));
    p.drawLine(kDiagramX, kDiagramH + 7, kDiagramX, kDiagramH + 12);
    p.drawLine(kDiagramX + kDiagramW, kDiagramH + 7, kDiagramX + kDiagramW, kDiagramH + 12);
}

void HistogramWindow::MarkYScale(int16_t erase) {
    if (erase) {
        // Painting happens in Display's paint event; an erase only asks for it.
        Display->update(QRect(63, 6, 6, 102));
        return;
    }
    QPainter p(Display);
    p.setPen(QPen(Bgr(core::State().display.lScaleColor), 2));
    // A top of 0 decades has only the base tick.
    const int32_t top = lScaleTop;
    for (int32_t i = 0; i <= top; ++i) {
        // One tick per decade over 100 pixels: a top of 4 puts them at y 106, 81, 56, 31 and 6.
        // Integer division gives 106, 73, 40 and 6 for a top of 3.
        const int y = top > 0 ? 106 - int(i * 100 / top) : 106;
        p.drawLine(63, y, 68, y);
    }
}

void HistogramWindow::InscribeXScale() {
    LabelXScale[0]->setText(QString::number(nHistogramFirst));
    // The right label names the last value covered, not the first beyond it: from 0 with 2 values
    // per bin it reads 0 + 256 * 2 - 1 = 511.
    LabelXScale[1]->setText(QString::number(int(nHistogramFirst) + kHistogramBins * nHistogramBinWidth - 1));
}

void HistogramWindow::InscribeYScale() {
    LabelYScale[0]->setText(QStringLiteral("10e0"));
    LabelYScale[1]->setText(QStringLiteral("10e") + QString::number(lScaleTop));
}

void HistogramWindow::MakeGrey() {
    grey_ = true;
    SetColors(Display, Qt::black, Qt::white);
    SetColors(Diagram, Qt::black, Qt::white);
    for (QLabel* l : {LabelXScale[0], LabelXScale[1], LabelYScale[0], LabelYScale[1]})
        SetColors(l, Qt::black, Qt::white);
    QPalette p = DiagramFrame->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    DiagramFrame->setPalette(p);
}

void HistogramWindow::MakeColor() {
    grey_ = false;
    SetColors(Display, Qt::white, Qt::black);
    SetColors(Diagram, Qt::white, Qt::black);
    for (QLabel* l : {LabelXScale[0], LabelXScale[1], LabelYScale[0], LabelYScale[1]})
        SetColors(l, Qt::white, Qt::black);
    QPalette p = DiagramFrame->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    DiagramFrame->setPalette(p);
}

// Closing is only requested here, as callers are still in the middle of their work. Once done has
// begun, unloaded_ keeps the timer from being started again.
void HistogramWindow::QORNOffline() {
    core::SetBusyPointer(false);
    core::State().core.bMcaOnline = false;
    offline_ = true;
    TimerComm->stop();
    if (!unloaded_)
        TimerUnload->start();
}

// Bit i of the mask decides over button i, and disabling it blocks the key as well as the mouse.
// Must run after a change of the search state or the bin width, since the mask is built from these
// two.
void HistogramWindow::SetFunctionKeyBar() {
    const int32_t mask = HistogramKeyMask(Searching(), nHistogramBinWidth);
    for (size_t i = 0; i < CommandFunctionButton.size(); ++i) {
        const bool on = (mask >> i) & 1;
        CommandFunctionButton[i]->setEnabled(on);
        LabelFunctionButtons[i]->setVisible(on);
    }
}

void HistogramWindow::StepKeyPressed(int16_t step) {
    core::SetBusyPointer(true);
    auto& zef = Live().tMcaStateZef;
    // Limits the sum, not the step: an offset of 5 with a step of -8 would give -3 and becomes 0.
    // The sum is formed as int, so it cannot overflow before the clamp.
    zef.nOffsetDac = int16_t(std::clamp(zef.nOffsetDac + step, 0, int(kMaxOffsetDac)));
    if (devlink::QORN_SET_OFFSET_DAC(zef.nOffsetDac) != devlink::reply::Done) {
        QORNOffline();
        return;
    }
    // Gives the analyser time with the new offset before the histogram is read. The view stays the
    // one on screen, whereas Apply returns to the full one.
    platform::GetClock().Sleep(50);
    if (!Read(nHistogramFirst, nHistogramBinWidth))
        return;
    ShowHistogram(false);
    ShowOffset();
    core::SetBusyPointer(false);
}

void HistogramWindow::ExpandKeyPressed() {
    ShowView(ExpandedView({nHistogramFirst, nHistogramBinWidth}, Positive()));
}

void HistogramWindow::UnexpandKeyPressed() {
    ShowView(UnexpandedView({nHistogramFirst, nHistogramBinWidth}, Positive()));
}

void HistogramWindow::ShowView(HistogramView view) {
    if (view.width == nHistogramBinWidth)
        return;
    core::SetBusyPointer(true);
    nHistogramFirst = view.first;
    nHistogramBinWidth = view.width;
    if (!Read(nHistogramFirst, nHistogramBinWidth))
        return;
    ShowHistogram(true);
    ShowOffset();
    SetFunctionKeyBar();
    core::SetBusyPointer(false);
}

// The same key starts and stops. A stop keeps the offset reached so far; a start returns to the
// full view, which is also what Apply reads for the later ticks.
void HistogramWindow::AutoKeyPressed() {
    if (Searching()) {
        EndSearch();
        return;
    }
    nAutoStepsLeft = kSearchSteps;
    nSearchTicks = 0;
    nHistogramFirst = 0;
    nHistogramBinWidth = kFullViewWidth;
    if (!Read(0, kFullViewWidth))
        return;
    ShowHistogram(true);
    // Started only after a good read, because the first tick judges these bins without fetching
    // new ones.
    TimerComm->start();
    LabelFunctionButtons[7]->setText(QStringLiteral("Stop"));
    SetFunctionKeyBar();
}

// Sets an offset for the search and leaves the full view in lHistogram for the next tick. False
// means the window is already offline with the timer stopped, so the caller only returns.
bool HistogramWindow::Apply(int16_t offset) {
    Live().tMcaStateZef.nOffsetDac = offset;
    ShowOffset();
    if (devlink::QORN_SET_OFFSET_DAC(offset) != devlink::reply::Done) {
        QORNOffline();
        return false;
    }
    platform::GetClock().Sleep(50);
    if (!Read(0, kFullViewWidth))
        return false;
    ShowHistogram(true);
    return true;
}

void HistogramWindow::EndSearch() {
    TimerComm->stop();
    LabelFunctionButtons[7]->setText(QStringLiteral("Auto"));
    SetFunctionKeyBar();
}

// Each tick judges the histogram left by the one before. SearchStep proposes an offset and the
// steps left; while steps remain and the offset changes, Apply prepares the bins for the next
// tick. If it proposes no change, a fine correction ends the search. If the steps are used up or
// it reports the last one, its proposal is set and the search ends.
void HistogramWindow::TimerComm_Timer() {
    if (!Searching() || offline_)
        return;
    ++nSearchTicks;
    const auto& live = Live();
    const bool positive = Positive();
    const int16_t o = live.tMcaStateZef.nOffsetDac;
    const int32_t a =
        DacStepFactor(live.tMcaStateZef.nHardwareVersion, live.tMcaState.nCoarseGain, nAutoStepsLeft);
    const DacSearchStep step = SearchStep(lHistogram, o, positive, a, nAutoStepsLeft);
    nAutoStepsLeft = int16_t(step.stepsLeft);
    if (!step.last && nAutoStepsLeft > 0) {
        if (step.offset != o) {
            (void)Apply(step.offset);
            return;
        }
        const DacTarget target = TargetOf(positive);
        // Reads one value per bin, which overwrites the coarse bins. The graph is not redrawn from
        // them: if the fine correction changes the offset, Apply brings back the full view,
        // otherwise the earlier picture stays.
        if (!Read(target.fineFirst, 1))
            return;
        const int16_t fine = FineCorrection(lHistogram, o, a);
        if (fine != o && !Apply(fine))
            return;
        EndSearch();
        return;
    }
    if (!Apply(step.offset))
        return;
    EndSearch();
}

void HistogramWindow::OkKeyPressed() {
    // Has to be set before done, because Form_Unload reads it to decide about the old offset.
    bAccepted = true;
    done(QDialog::Accepted);
}

void HistogramWindow::EscKeyPressed() {
    done(QDialog::Rejected);
}

void HistogramWindow::reject() {
    // Esc is the F12 button's: it does nothing while that button is disabled.
    if (!offline_ && !CommandFunctionButton[9]->isEnabled())
        return;
    EscKeyPressed();
}

// The flag is set before the clean-up, which therefore runs once even if done is called again.
// Both timers stop first, so no search step can follow the restored offset.
void HistogramWindow::done(int result) {
    if (!unloaded_) {
        unloaded_ = true;
        TimerComm->stop();
        TimerUnload->stop();
        Form_Unload();
    }
    QDialog::done(result);
}

void HistogramWindow::Form_Unload() {
    if (offline_)
        return;
    auto& zef = Live().tMcaStateZef;
    if (!bAccepted && zef.nOffsetDac != nOldOffsetDac) {
        zef.nOffsetDac = nOldOffsetDac;
        if (devlink::QORN_SET_OFFSET_DAC(nOldOffsetDac) != devlink::reply::Done) {
            // Sets the same marks as QORNOffline but starts no timer, as the window is already
            // closing. The latency timer is then not put back.
            core::SetBusyPointer(false);
            core::State().core.bMcaOnline = false;
            offline_ = true;
            return;
        }
    }
    if (lOldLatencyTimer > 0)
        (void)devlink::SET_CURRENT_LATENCY_TIMER(lOldLatencyTimer);
}

void HistogramWindow::RunButton(int index) {
    // Function keys arrive here without passing the button, so its enabled state has to be tested
    // again.
    if (!CommandFunctionButton[size_t(index)]->isEnabled())
        return;
    switch (index) {
    case 0:
        core::SendHelpKey(*this);
        break;
    case 1:
        StepKeyPressed(-8);
        break;
    case 2:
        StepKeyPressed(-1);
        break;
    case 3:
        StepKeyPressed(1);
        break;
    case 4:
        StepKeyPressed(8);
        break;
    case 5:
        ExpandKeyPressed();
        break;
    case 6:
        UnexpandKeyPressed();
        break;
    case 7:
        AutoKeyPressed();
        break;
    case 8:
        OkKeyPressed();
        break;
    case 9:
        EscKeyPressed();
        break;
    default:
        break;
    }
}

void HistogramWindow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    // F1 is not in the list and goes on to QDialog, as does Escape, which QDialog turns into a
    // call of reject.
    static const std::array<std::pair<int, int>, 9> keys = {{{Qt::Key_F2, 1},
                                                             {Qt::Key_F3, 2},
                                                             {Qt::Key_F4, 3},
                                                             {Qt::Key_F5, 4},
                                                             {Qt::Key_F7, 5},
                                                             {Qt::Key_F8, 6},
                                                             {Qt::Key_F10, 7},
                                                             {Qt::Key_F11, 8},
                                                             {Qt::Key_F12, 9}}};
    for (const auto& [key, index] : keys) {
        if (event->key() == key) {
            RunButton(index);
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace amplifier
