/*
 * Shows the spectrum view with centroid and ROI readouts and a panel of calibration points, and
 * lets a step sequence drive it. The sequence holds the points and decides which keys are live; it
 * reaches the window through callbacks for questions, prompts, sound, cursor position and closing.
 * Key presses go the other way, into the sequence, and the key bar is then set again.
 * UpdateCursorInfo keeps the centroid under the cursor ready for the sequence, and a timer started
 * after the layout takes the first step.
 */
#include "calibration/VisualEcalWindow.h"

#include "calibration/PointDialogs.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "display/BufferedCanvas.h"
#include "display/Palette.h"
#include "platform/qornfncs/QornFncs.h"
#include "visual_view/ViewMath.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace calibration {

namespace {

using visual_view::fkey::F1;
using visual_view::fkey::F11;
using visual_view::fkey::F12;
using visual_view::fkey::F4;
using visual_view::fkey::F5;
using visual_view::fkey::F6;

core::ProgramState& S() {
    return core::State();
}

QColor Bgr(int32_t bgr) {
    return QColor::fromRgb(display::BgrToRgb(bgr));
}

// Disabled labels get a fixed grey, so setEnabled(false) is enough to dim the third point's row in
// ShowCalibrationInfo.
void SetColors(QLabel* label, const QColor& text) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(palette);
}

// A child widget does not paint its Window colour by itself; without the auto fill the palette
// change would not show.
void SetBackground(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QFont PanelFont(double points, double factor) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points * factor);
    font.setBold(true);
    return font;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// The callbacks capture `this`, so the sequence must not outlive the window; as a member it
// cannot. Close names the frame's OkKeyPressed explicitly, since the override in this class would
// send the key back into the sequence instead of closing. The cursor channel is read from the
// program state at each call, but the number of ADC channels is taken once, here.
VisualEcalWindow::VisualEcalWindow(ECalWorkingCopy& copy, QWidget* parent)
    : SetupSpectrumView(visual_view::ViewKind::Calibration, parent), copy_(copy),
      sequence_({.AskEnergy = [this](int point, float current) { return AskEnergy(point, current); },
                 .AskCentroid = [this](int point) { return AskCentroid(point); },
                 .RoiCentroid = [this] { return fRoiCentroid; },
                 .CursorChannel = [] { return visual_view::CursorChannel(core::State().visual); },
                 .Sound = [] { core::PlayWarningSound(); },
                 .ShowTip = [this](const QString& text) { ShowPrompt(text); },
                 .ShowCalibrationInfo = [this] { ShowCalibrationInfo(); },
                 .Close = [this] { SetupSpectrumView::OkKeyPressed(); }},
                core::State().main.tSpectrum.tMcaState.nAdcChannels) {
    QWidget* display = Diagram->parentWidget();
    for (size_t i = 0; i < LabelCentroid.size(); ++i) {
        LabelCentroid[i] = NewLabel(display, QStringLiteral("LabelCentroid%1").arg(i));
    }
    LabelCentroid[0]->setText(QStringLiteral("Centroid = "));
    LabelRoi = NewLabel(display, QStringLiteral("LabelRoi"));
    for (QLabel* label : {LabelCentroid[0], LabelCentroid[1], LabelRoi}) {
        label->setAlignment(visual_view::kReadoutAlignment);
    }
    LabelRoi->hide();

    // A child of the diagram, so the panel lies over it and its positions count from the diagram's
    // corner. The centroid and ROI readouts are children of the diagram's parent instead and use
    // that widget's coordinates.
    ECalInfo = new QFrame(Diagram);
    ECalInfo->setObjectName(QStringLiteral("ECalInfo"));
    RectECalData = new QFrame(ECalInfo);
    RectECalData->setObjectName(QStringLiteral("RectECalData"));
    LineSeparator = new QFrame(ECalInfo);
    LineSeparator->setObjectName(QStringLiteral("LineSeparator"));
    for (size_t row = 0; row < 3; ++row) {
        const int n = static_cast<int>(row) + 1;
        for (size_t i = 0; i < 2; ++i) {
            LabelChannel[row][i] = NewLabel(ECalInfo, QStringLiteral("LabelChannel%1(%2)").arg(n).arg(i));
            LabelEnergy[row][i] = NewLabel(ECalInfo, QStringLiteral("LabelEnergy%1(%2)").arg(n).arg(i));
            LabelChannel[row][i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            LabelEnergy[row][i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        LabelChannel[row][0]->setText(QStringLiteral("Ch %1 =").arg(n));
        LabelEnergy[row][0]->setText(QStringLiteral("E ="));
    }
    LabelResult = NewLabel(ECalInfo, QStringLiteral("LabelResult"));
    LabelResult->setAlignment(Qt::AlignCenter);

    TimerSequence = new QTimer(this);
    TimerSequence->setObjectName(QStringLiteral("TimerSequence"));
    // A single shot of one millisecond lets the first step run from the event loop, after
    // AfterOrganize has returned, and not in the middle of the layout.
    TimerSequence->setInterval(1);
    TimerSequence->setSingleShot(true);
    connect(TimerSequence, &QTimer::timeout, this, &VisualEcalWindow::TimerSequence_Timer);

    // Loading: the stored points, two of them in use, the first channel awaited.
    sequence_.Load(copy_);
}

QString VisualEcalWindow::Caption() const {
    return QStringLiteral("Graphical energy calibration");
}

// The index is one less than the number of the key: 3 is F4 and shows "Redo", 4 is F5 and shows
// "3rd". These two are also the ones OwnFunctionKey answers, so both methods have to change
// together. An index without a case keeps the frame's caption.
QString VisualEcalWindow::KeyLabel(int index) const {
    switch (index) {
    case 1:
        return QStringLiteral("F2");
    case 2:
        return QStringLiteral("F3");
    case 3:
        return QStringLiteral("Redo");
    case 4:
        return QStringLiteral("3rd");
    case 8:
        return QStringLiteral("Chan");
    case 9:
        return QStringLiteral("F10");
    default:
        return SetupSpectrumView::KeyLabel(index);
    }
}

// ---- Layout and look

void VisualEcalWindow::LayoutReadouts(double fontFactor) {
    // The panel and the readouts grow by 4/3 with "-scale_up"; their tops and the ROI label's height stay.
    const double g = 12.0 / ScaleDivisor();
    // Scales a design size to pixels. A divisor of 12 gives the factor 1; a divisor of 9 gives
    // 4/3, so that px(111) becomes 148. Numbers written without px() keep their size in both
    // cases.
    const auto px = [g](double value) { return core::RoundToInt32(value * g); };
    const QFont readout = PanelFont(9.75, fontFactor);
    for (QLabel* label : LabelCentroid) {
        label->setFont(readout);
    }
    LabelRoi->setFont(readout);
    LabelCentroid[0]->move(10, 240);
    // Has to follow setFont and come before the next line, which places the value to the right of
    // the caption by the caption's fitted width.
    LabelCentroid[0]->adjustSize();
    LabelCentroid[1]->setGeometry(10 + LabelCentroid[0]->width(), 240, px(111), px(21));
    LabelRoi->setGeometry(px(220), 260, px(321), 21);

    // At 96 dpi this is 1440 / 96 = 15, and the panel's top becomes -24 / 15 = -1.6, rounded to
    // -2. The lower bound of 1 keeps the division defined if the dpi were reported as 0.
    const double tpp = 1440.0 / std::max(1, logicalDpiX());
    // One pixel higher than the design's 75, which cut the result line's lower edge.
    ECalInfo->setGeometry(-2, core::RoundToInt32(-24 / tpp), px(316), px(76));
    RectECalData->setGeometry(px(1), px(1), px(314), px(73));
    LineSeparator->setGeometry(0, px(51), px(314), 1);
    const QFont panel = PanelFont(8.25, fontFactor);
    // The tops are 16 apart but the labels are 21 high, so neighbouring rows overlap by 5. The
    // text is centred vertically, so another label height would also shift the text within its
    // row.
    const std::array<double, 3> rows{2, 18, 34};
    for (size_t row = 0; row < 3; ++row) {
        const int y = px(rows[row]);
        LabelChannel[row][0]->setGeometry(px(5), y, px(47), px(21));
        LabelChannel[row][1]->setGeometry(px(52), y, px(60), px(21));
        LabelEnergy[row][0]->setGeometry(px(160), y, px(25), px(21));
        LabelEnergy[row][1]->setGeometry(px(185), y, px(100), px(21));
        for (size_t i = 0; i < 2; ++i) {
            LabelChannel[row][i]->setFont(panel);
            LabelEnergy[row][i]->setFont(panel);
        }
    }
    LabelResult->setGeometry(0, px(55), px(314), px(21));
    LabelResult->setFont(panel);

    // Each layout puts the colour look back, so MakeReadoutsGrey has to run after it for the grey
    // look to stay.
    ColorReadouts(Qt::magenta, Qt::cyan, Qt::black, Qt::white);
    ECalInfo->raise();
}

void VisualEcalWindow::MakeReadoutsGrey() {
    ColorReadouts(Qt::black, Qt::black, Qt::white, Qt::black);
}

void VisualEcalWindow::ColorReadouts(const QColor& centroid, const QColor& roi, const QColor& panelBack,
                                     const QColor& panelText) {
    SetReadoutColor(LabelCentroid[0], centroid);
    SetReadoutColor(LabelCentroid[1], centroid);
    SetReadoutColor(LabelRoi, roi);
    SetBackground(ECalInfo, panelBack);
    // The selector holds the object name given in the constructor. It keeps the border to this one
    // frame, and renaming the frame in one place alone would lose the border.
    RectECalData->setStyleSheet(
        QStringLiteral("QFrame#RectECalData { border: 1px solid %1; }").arg(panelText.name()));
    // The separator is a frame one pixel high, so its background is the line.
    SetBackground(LineSeparator, panelText);
    for (size_t row = 0; row < 3; ++row) {
        for (size_t i = 0; i < 2; ++i) {
            SetColors(LabelChannel[row][i], panelText);
            SetColors(LabelEnergy[row][i], panelText);
        }
    }
    // A starting colour: ShowCalibrationInfo sets the result line's colour again from the outcome
    // of the calculation.
    SetColors(LabelResult, panelText);
}

// ---- The key bar

int32_t VisualEcalWindow::BaseKeyBits() const {
    // The live keys are asked from the sequence at each call and not kept, so the bits follow its
    // current step.
    const SequenceKeys keys = sequence_.Keys();
    int32_t bits = 0;
    bits |= keys.help ? F1 : 0;
    bits |= keys.redo ? F4 : 0;
    bits |= keys.third ? F5 : 0;
    bits |= keys.vfs ? F6 : 0;
    bits |= keys.ok ? F11 : 0;
    bits |= keys.esc ? F12 : 0;
    return bits;
}

void VisualEcalWindow::OwnFunctionKey(int index) {
    if (index == 3) {
        RedoKeyPressed();
    } else if (index == 4) {
        ThirdPointKeyPressed();
    }
}

// ---- The sequence

void VisualEcalWindow::AfterOrganize() {
    // Starting a running timer begins its interval again, so layouts in quick succession lead to
    // one timeout; sequenceStarted_ covers layouts that come later.
    TimerSequence->start();
}

void VisualEcalWindow::TimerSequence_Timer() {
    // The first step runs once, and not after the window has closed.
    TimerSequence->stop();
    if (sequenceStarted_ || !isVisible()) {
        return;
    }
    // Set before the step, because the sequence's callbacks can run a modal dialog. A timeout that
    // arrives in the dialog's event loop must find the flag already set, or the first step would
    // run a second time inside itself.
    sequenceStarted_ = true;
    sequence_.FirstStep();
    SetFunctionKeyBar();
}

void VisualEcalWindow::RedoKeyPressed() {
    sequence_.RedoKeyPressed();
    // The press may have moved the sequence to a step with other keys, so the bar is set again;
    // ThirdPointKeyPressed does the same.
    SetFunctionKeyBar();
}

void VisualEcalWindow::ThirdPointKeyPressed() {
    sequence_.ThirdPointKeyPressed();
    SetFunctionKeyBar();
}

void VisualEcalWindow::OkKeyPressed() {
    // Accepting writes the points into the working copy and closes the window through the frame's F11.
    if (!sequence_.OkKeyPressed(copy_)) {
        // Reached when the points were not accepted: the window stays open and its keys must match
        // the step the sequence is now in. After an acceptance the window is already closing and
        // the bar is left alone.
        SetFunctionKeyBar();
    }
}

// The result of the modal run is dropped because the dialog has no cancel; the answer is read from
// its field while the dialog still exists on the stack. If the run ended without OK, the field's
// initial 0 would be returned and not `current`.
float VisualEcalWindow::AskEnergy(int point, float current) {
    ECal4Window dialog(current, this);
    dialog.setWindowTitle(QStringLiteral("Calibration - Energy %1").arg(point));
    (void)core::RunModal(dialog);
    return dialog.fManKev;
}

// Works as AskEnergy does; a run that ended without OK would give false, which stands for the
// cursor.
bool VisualEcalWindow::AskCentroid(int point) {
    ECal5Window dialog(this);
    dialog.setWindowTitle(QStringLiteral("Calibration - Channel %1").arg(point));
    (void)core::RunModal(dialog);
    return dialog.bCentroid;
}

void VisualEcalWindow::ShowPrompt(const QString& text) {
    // The prompts break their lines with a carriage return; the label breaks at a line feed.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ShowTip(shown);
}

// Rewrites the whole panel from the sequence and keeps no state of its own, so it can be called
// after any change of points or step.
void VisualEcalWindow::ShowCalibrationInfo() {
    const auto& channels = sequence_.Channels();
    const auto& energies = sequence_.Energies();
    for (size_t row = 0; row < 3; ++row) {
        LabelChannel[row][1]->setText(
            core::FormatWithPoint(static_cast<double>(channels[row]), QStringLiteral("0.00")));
        LabelEnergy[row][1]->setText(
            core::FormatWithPoint(static_cast<double>(energies[row]), QStringLiteral("0.000")) +
            QStringLiteral(" keV"));
    }
    const bool third = sequence_.PointCount() == 3;
    // With two points in use the third row stays visible with its stored values, but disabled and
    // so in grey.
    for (QLabel* label : {LabelChannel[2][0], LabelChannel[2][1], LabelEnergy[2][0], LabelEnergy[2][1]}) {
        label->setEnabled(third);
    }
    bool failed = false;
    // ResultText also reports through `failed`, so it has to run before the colour is chosen
    // below.
    LabelResult->setText(sequence_.ResultText(failed));
    const display::DisplayVars& d = S().display;
    const bool colorLook = display::IsColorLook(d);
    const bool calculated = sequence_.State() == step::TwoPoints || sequence_.State() == step::ThreePoints;
    // The scale colour is the default and the one choice outside the colour look. In the colour
    // look a failure gives red, and that test comes first; a step without a calculated result
    // gives white.
    QColor color = Bgr(d.lScaleColor);
    if (colorLook && failed) {
        color = Qt::red;
    } else if (colorLook && !calculated) {
        color = Qt::white;
    }
    SetColors(LabelResult, color);
    SetFunctionKeyBar();
}

// ---- Cursor information

void VisualEcalWindow::UpdateCursorInfo() {
    const visual_view::VisualVars& v = S().visual;
    const float x = visual_view::CursorChannel(v);
    LabelCursor[1]->setText(QString::number(static_cast<double>(x)));
    // The cursor's channel can be fractional. The label above shows it as it is, while the search
    // for a ROI needs a whole channel.
    const int16_t n = core::RoundToInt16(x);
    const int slot = visual_view::RoiAt(v, n);
    if (slot < 0) {
        LabelCentroid[1]->setText(QStringLiteral("(ROI?)"));
        LabelRoi->hide();
        // Cleared so that the sequence's RoiCentroid callback does not hand out the centroid of a
        // ROI the cursor has left.
        fRoiCentroid = 0;
    } else {
        const core::RoiLimits roi = v.tVisualRoiTable[static_cast<size_t>(slot)];
        const double centroid = qornfncs::ComputePeakInfo(S().main.tSpectrum.lData[core::row::Mca],
                                                          roi.nBegin, roi.nEnd, v.nVisualChannels)
                                    .dCentroid;
        // A centroid of exactly 0 counts as none: the label shows question marks, and fRoiCentroid
        // gets the same 0 as without a ROI. The backslashes keep the question marks and the
        // bracket from being read as a trigraph.
        LabelCentroid[1]->setText(centroid != 0 ? core::FormatWithPoint(centroid, QStringLiteral(" 0.00"))
                                                : QStringLiteral("(?\?\?)"));
        // Slots count from 0 but are shown from 1, so slot 0 appears as "ROI 1".
        LabelRoi->setText(QStringLiteral("ROI %1: %2 - %3").arg(slot + 1).arg(roi.nBegin).arg(roi.nEnd));
        LabelRoi->show();
        fRoiCentroid = static_cast<float>(centroid);
    }
    PlaceInfoPanel();
}

void VisualEcalWindow::PlaceInfoPanel() {
    // The panel keeps to the half of the diagram the cursor is not in.
    const int16_t column = S().visual.nVisualCursorColumn;
    // The flag limits the move to the moment the cursor changes halves; within one half the panel
    // is left where it is. On the right it extends 3 pixels past the edge: a diagram 1000 wide and
    // a panel 316 wide give x = 687. On the left it starts 2 pixels outside.
    if (column < visual_view::kViewColumns / 2 && !bInfoPanelRight) {
        ECalInfo->move(Diagram->width() - ECalInfo->width() + 3, ECalInfo->y());
        bInfoPanelRight = true;
    } else if (column >= visual_view::kViewColumns / 2 && bInfoPanelRight) {
        ECalInfo->move(-2, ECalInfo->y());
        bInfoPanelRight = false;
    }
}

} // namespace calibration
