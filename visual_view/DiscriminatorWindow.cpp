/*
 * Takes the lower and upper limit from the cursor, draws them as a band and runs a measurement
 * inside the dialog. The base view drives the class: it routes its own keys to OwnFunctionKey,
 * asks BaseKeyBits what is allowed, and calls back after cursor and axis changes. Pending limits
 * live in nNewLld and nNewUld, so a change must be followed by new labels, key bar and diagram.
 * Start launches the acquisition; Stop ends it, copies the spectrum into memory and redraws. A
 * device call that fails takes the program offline and ends the step at once.
 */
#include "visual_view/DiscriminatorWindow.h"

#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/HighVoltageQuestion.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "display/BufferedCanvas.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "visual_view/DiscriminatorRules.h"
#include "visual_view/ViewMath.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace visual_view {

namespace {

// Key indices count from 0, so index 3 is the key that BaseKeyBits switches on with fkey::F4.
constexpr int kStartStopKey = 3;

core::ProgramState& S() {
    return core::State();
}
devlink::McaState& Mca() {
    return S().main.tSpectrum.tMcaState;
}

} // namespace

DiscriminatorWindow::DiscriminatorWindow(QWidget* parent)
    : SetupSpectrumView(ViewKind::Discriminator, parent) {
    // The readouts share the diagram's parent and therefore its coordinates. They are created
    // after the base constructor has installed its event filters, which is why InitWindowLayout
    // installs them again.
    QWidget* area = Diagram->parentWidget();
    const auto make = [area](const QString& name, const QString& text) {
        auto* label = new QLabel(text, area);
        label->setObjectName(name);
        label->setAlignment(kReadoutAlignment);
        return label;
    };
    LabelLld = {make(QStringLiteral("LabelLld0"), QStringLiteral("LLD = ")),
                make(QStringLiteral("LabelLld1"), QStringLiteral("1234"))};
    LabelUld = {make(QStringLiteral("LabelUld0"), QStringLiteral("ULD = ")),
                make(QStringLiteral("LabelUld1"), QStringLiteral("1234"))};
    LabelRoi = make(QStringLiteral("LabelRoi"), QStringLiteral("LabelRoi"));
}

QString DiscriminatorWindow::KeyLabel(int index) const {
    switch (index) {
    case 1:
        return QStringLiteral("LLD");
    case 2:
        return QStringLiteral("ULD");
    case kStartStopKey:
        // Start and Stop also write this text straight into the label, because the base asks for
        // the key texts in OrganizeSpectrumDisplay and not after a key press.
        return S().main.bAcquiring ? QStringLiteral("Stop") : QStringLiteral("Start");
    case 4:
        return QStringLiteral("F5");
    case 9:
        return QStringLiteral("F10");
    default:
        return SetupSpectrumView::KeyLabel(index);
    }
}

void DiscriminatorWindow::LayoutReadouts(double fontFactor) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75 * fontFactor);
    font.setBold(true);
    // A divisor of 12 leaves the size alone; 9 gives 12 / 9, so the value box of 111 x 21 becomes
    // 148 x 28.
    const double grow = 12.0 / ScaleDivisor();
    const auto place = [&](std::array<QLabel*, 2>& pair, int x, int y) {
        for (QLabel* label : pair) {
            label->setFont(font);
        }
        pair[0]->move(x, y);
        // The caption must have its font and final width before the value label is placed at its
        // right edge.
        pair[0]->adjustSize();
        pair[1]->setGeometry(x + pair[0]->width(), y, qRound(111 * grow), qRound(21 * grow));
    };
    place(LabelLld, 10, 240);
    place(LabelUld, 250, 240);
    LabelRoi->setFont(font);
    LabelRoi->move(250, 260);
    LabelRoi->adjustSize();
    // These are the colours of the colour look. MakeReadoutsGrey replaces them with black, so a
    // layout run after MakeGrey would bring them back.
    for (QLabel* label : {LabelLld[0], LabelLld[1], LabelUld[0], LabelUld[1]}) {
        SetReadoutColor(label, Qt::magenta);
    }
    SetReadoutColor(LabelRoi, Qt::cyan);
}

void DiscriminatorWindow::MakeReadoutsGrey() {
    for (QLabel* label : {LabelLld[0], LabelLld[1], LabelUld[0], LabelUld[1], LabelRoi}) {
        SetReadoutColor(label, Qt::black);
    }
}

void DiscriminatorWindow::UpdateOwnLabels() {
    UpdateLldUldLabels();
}

void DiscriminatorWindow::UpdateLldUldLabels() {
    const bool energy = S().visual.bVisualEnergyAxis;
    LabelLld[1]->setText(LimitText(nNewLld, energy));
    LabelUld[1]->setText(LimitText(nNewUld, energy));
}

void DiscriminatorWindow::UpdateCursorInfo() {
    const VisualVars& v = S().visual;
    // The cursor channel keeps its fraction here, unlike in the base version, which rounds it
    // first.
    const float c = CursorChannel(v);
    if (v.bVisualEnergyAxis) {
        LabelCursor[1]->setText(
            core::FormatWithPoint(static_cast<double>(core::ChannelToEnergy(c)), QStringLiteral("0.00")) +
            QStringLiteral(" keV"));
    } else {
        // Nine significant digits without trailing zeros: 512 reads "512" and 512.5 reads "512.5".
        LabelCursor[1]->setText(QString::number(static_cast<double>(c), 'g', 9));
    }
    const QString roi = RoiUnderCursorText(v);
    LabelRoi->setVisible(!roi.isEmpty());
    if (!roi.isEmpty()) {
        LabelRoi->setText(roi);
        LabelRoi->adjustSize();
    }
}

// The bits depend on the cursor and on both pending limits, so SetFunctionKeyBar has to run after
// a change of either. F4 also needs the analyser online.
int32_t DiscriminatorWindow::BaseKeyBits() const {
    int32_t bits = SetupSpectrumView::BaseKeyBits() |
                   DiscriminatorKeyBits(RoundedCursorChannel(S().visual), nNewLld, nNewUld, nMaxUld);
    if (S().core.bMcaOnline) {
        bits |= fkey::F4;
    }
    return bits;
}

void DiscriminatorWindow::OwnFunctionKey(int index) {
    switch (index) {
    case 1:
        SetLldAtCursor();
        break;
    case 2:
        SetUldAtCursor();
        break;
    case kStartStopKey:
        StartStopDiscriminatorMeasurement();
        break;
    default:
        break;
    }
}

void DiscriminatorWindow::AfterCursorMove() {
    SetFunctionKeyBar();
}

void DiscriminatorWindow::AfterAxisChange() {
    UpdateLldUldLabels();
}

void DiscriminatorWindow::SaveOwnSettings() {
    // Starts the pending limits from the state record. The highest ULD follows from the channel
    // count and the model.
    const devlink::McaState& state = Mca();
    nNewLld = state.nAdcLowerLevel;
    nNewUld = state.nAdcUpperLevel;
    nMaxUld = MaximumUld(state.nAdcChannels, S().main.tSpectrum.nMcaModel);
}

std::pair<int16_t, int16_t> DiscriminatorWindow::ClosingDiscriminators() const {
    return bAccepted ? std::pair{nNewLld, nNewUld} : std::pair{nOldLld, nOldUld};
}

std::optional<std::pair<int16_t, int16_t>> DiscriminatorWindow::BandChannels() const {
    return std::pair{nNewLld, nNewUld};
}

// The channel is not checked here: F2 and F3 are enabled through DiscriminatorKeyBits, and a
// direct caller has to keep to the same range.
void DiscriminatorWindow::SetLldAtCursor() {
    nNewLld = RoundedCursorChannel(S().visual);
    UpdateLldUldLabels();
    SetFunctionKeyBar();
    RefreshDiagram();
}

void DiscriminatorWindow::SetUldAtCursor() {
    nNewUld = RoundedCursorChannel(S().visual);
    UpdateLldUldLabels();
    SetFunctionKeyBar();
    RefreshDiagram();
}

// Turns a device status into a condition: 0 is success, anything else goes offline. Joined with
// ||, the first failure skips the calls after it.
bool DiscriminatorWindow::Done(int16_t status) {
    if (status != 0) {
        QORNOffline();
        return false;
    }
    return true;
}

void DiscriminatorWindow::StartStopDiscriminatorMeasurement() {
    if (S().main.bAcquiring) {
        Stop();
    } else {
        Start();
    }
}

void DiscriminatorWindow::Start() {
    report.bClear = true;
    if (!HighVoltageReady(showHighVoltageWindow)) {
        return;
    }
    S().main.bAcquiring = true;
    LabelFunctionButtons[kStartStopKey]->setText(QStringLiteral("Stop"));
    // The preset is removed before the start, so that the run does not begin under an earlier one.
    if (!Done(devlink::QORN_SET_PRESET_NONE()) ||
        !Done(devlink::QORN_START_ACQUIRE(devlink::startcode::Single,
                                          static_cast<int32_t>(qornfncs::GetGTSeconds2())))) {
        return;
    }
    // Canvas rows run from 0 to kViewHeight - 1, so this value puts the points one row below the
    // picture and the diagram starts empty.
    nGraph.fill(static_cast<int16_t>(kViewHeight));
    RefreshDiagram();
}

void DiscriminatorWindow::Stop() {
    // Kept from before the transfer, which converts the counts and can leave another full scale.
    // With the same scale the new points suffice; with another one the whole picture, the Y labels
    // and the ticks are redrawn.
    const int32_t fullScale = S().visual.lVisualFullScale;
    S().main.bAcquiring = false;
    LabelFunctionButtons[kStartStopKey]->setText(QStringLiteral("Start"));
    if (!Done(devlink::QORN_STOP_ACQUIRE()) || !TransferDiscriminatorSpectrum()) {
        return;
    }
    if (S().visual.lVisualFullScale == fullScale) {
        DrawNewSpectrumPoints();
    } else {
        RefreshDiagram();
        InscribeYScale();
        MarkYScale(1);
    }
}

bool DiscriminatorWindow::TransferDiscriminatorSpectrum() {
    core::SetBusyPointer(true);
    auto& spectrum = S().main.tSpectrum;
    // The state comes first because it supplies the channel count for the loop and the start time
    // for the title.
    if (!Done(devlink::QORN_QUERY_STATE(spectrum.tMcaState))) {
        return false;
    }
    auto row = spectrum.lData[core::row::Mca];
    const int channels = std::min<int>(TransferChannels(spectrum.tMcaState.nAdcChannels), row.size());
    std::array<uint32_t, devlink::kSpectrumBlock> block{};
    for (int b = 0; b < channels; b += devlink::kSpectrumBlock) {
        if (!Done(devlink::QORN_QUERY_SPECTRA_EX(static_cast<int16_t>(b), 1, devlink::selector::Mcs,
                                                 block.data()))) {
            return false;
        }
        // Keeps the last block inside the row. Since b is below channels, and channels is at most
        // the row size, n is at least 1.
        const int n = std::min<int>(devlink::kSpectrumBlock, static_cast<int>(row.size()) - b);
        std::copy_n(block.begin(), n, row.begin() + b);
    }
    ConvertFromMemory();
    spectrum.lStartTime = spectrum.tMcaState.lStartTime;
    const double started =
        qornfncs::SecondsToDouble2(static_cast<uint32_t>(spectrum.lStartTime), qornfncs::NowAsDateValue());
    spectrum.sTitle = QStringLiteral(" [Measurement #") +
                      core::FormatDateEnglish(started, QStringLiteral("hhnnss")) + QStringLiteral("]");
    // Reached after the last block has arrived, so a transfer that broke off does not mark the
    // spectrum as new.
    S().main.bSpectrumSmoothed = false;
    S().main.bUnsavedSpectrum = true;
    core::SetBusyPointer(false);
    return true;
}

} // namespace visual_view
