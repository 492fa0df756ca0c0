/*
 * Adjusts the analyser's pole-zero value, by hand or by two automatic searches, while a gauge
 * shows the resulting zero offset. The slider is the centre: loading, buttons and searches write
 * to it, and SetPzcAndReadOffset sends its value and takes the offset back in one call. TimerComm
 * repeats that call, so a moved slider reaches the analyser at a later tick and the gauge stays
 * current. Both searches hold the timer while they change the value and start it again only if the
 * link held. The value found at load is kept for a close without OK.
 */
#include "amplifier/PZCWindow.h"

#include "amplifier/AmplifierMessages.h"
#include "amplifier/AutomaticPzcWindow.h"
#include "amplifier/PzcRules.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>

namespace amplifier {

namespace {

// At 96 dots per inch a pixel is 1440 / 96 = 15 twips. Px truncates: 372 becomes 24 and 252
// becomes 16.
constexpr int kTwipsPerPixel = 15;
constexpr int kTestAcquisitionMs = 3000;
constexpr int32_t kRequiredCounts = 30000;
constexpr uint16_t kFineStageFirmware = 0x1205;

int Px(int twips) {
    return twips / kTwipsPerPixel;
}

core::ProgramState& S() {
    return core::State();
}

bool Zef() {
    return S().main.tSpectrum.nMcaModel == devlink::model::Zef;
}

// The search window transfers each spectrum it measures and marks it unsaved; its closing clears the spectra,
// and an empty spectrum is nothing to save.
void ForgetEmptySpectrum() {
    auto& state = S();
    const auto& data = state.main.tSpectrum.lData;
    for (int r = 0; r < core::kSpectrumRows; ++r) {
        const auto row = data[r];
        if (std::any_of(row.begin(), row.end(), [](uint32_t c) { return c != 0; }))
            return;
    }
    // Reached only when every row is zero; a single count anywhere leaves the mark as it is.
    state.main.bUnsavedSpectrum = false;
}

// Marks of the gauge scale, twips on the window: y, and the left and right end.
struct ScaleMark {
    int y;
    int left;
    int right;
};

} // namespace

// amplifierClear is the caller's flag, kept as a pointer and set by SliderPzcValue_Change. It may
// be null; otherwise it has to stay valid as long as the dialog.
PZCWindow::PZCWindow(QWidget* parent, bool* amplifierClear)
    : SetupDialog(parent, QStringLiteral("PZCWindow"), QStringLiteral("Pole zero cancelation adjustment"),
                  kHelpContext),
      amplifierClear_(amplifierClear) {
    UnloadByTimer(true);
    TimerUnload->setInterval(10);
    // The outer size less the frame and the title bar of the window system that the twips were measured on.
    setFixedSize(Px(5640) - 6, Px(4425) - 8);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    setFont(font);

    PicturePzc = new QFrame(this);
    PicturePzc->setObjectName(QStringLiteral("PicturePzc"));
    PicturePzc->setGeometry(Px(360), Px(120), Px(372), Px(4092));
    PicturePzc->setAutoFillBackground(true);
    // A child of the gauge, so its y counts from the gauge's top. ShowOffset replaces this first
    // position.
    ShapeZeroOffset = new QFrame(PicturePzc);
    ShapeZeroOffset->setObjectName(QStringLiteral("ShapeZeroOffset"));
    ShapeZeroOffset->setAutoFillBackground(true);
    ShapeZeroOffset->setGeometry(0, Px(1560), Px(372), Px(252));

    const auto label = [this](const QString& name, const QString& text, int x, int y, int w, bool right) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(Px(x), Px(y), Px(w), Px(252));
        if (right)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    // The scale's figures end at 1200 as designed, reaching further left: "+50" needs more than 300 twips.
    label(QStringLiteral("Label1"), QStringLiteral("+50"), 840, 840, 360, true);
    label(QStringLiteral("Label0"), QStringLiteral("0"), 840, 2040, 360, true);
    label(QStringLiteral("Label2"), QStringLiteral("-50"), 840, 3240, 360, true);
    label(QStringLiteral("Label3"), QStringLiteral("Zero offset:"), 1560, 240, 1212, false);
    LabelZeroOffset = label(QStringLiteral("LabelZeroOffset"), QStringLiteral("0"), 3000, 240, 1812, true);
    label(QStringLiteral("Label4"), QStringLiteral("PZC value:"), 1560, 840, 1212, false);
    LabelPzcValue = label(QStringLiteral("LabelPzcValue"), QStringLiteral("0"), 3960, 840, 852, true);
    label(QStringLiteral("Label5"), QStringLiteral("mV"), 4920, 840, 372, true);

    const auto button = [this](const QString& name, const QString& text, int x, int y, int w, int h) {
        QPushButton* b = NamedButton(name, text);
        b->setGeometry(Px(x), Px(y), Px(w), Px(h));
        return b;
    };
    CommandMinusPzcValue =
        button(QStringLiteral("CommandMinusPzcValue"), QStringLiteral("<"), 1560, 1440, 252, 372);
    CommandPlusPzcValue =
        button(QStringLiteral("CommandPlusPzcValue"), QStringLiteral(">"), 5040, 1440, 252, 372);
    for (QPushButton* b : {CommandMinusPzcValue, CommandPlusPzcValue})
        b->setFont(QFont(QStringLiteral("Arial"), 8));
    SliderPzcValue = new QSlider(Qt::Horizontal, this);
    SliderPzcValue->setObjectName(QStringLiteral("SliderPzcValue"));
    SliderPzcValue->setGeometry(Px(1800), Px(1440), Px(3252), Px(372));
    SliderPzcValue->setRange(0, kMaxPzcValue);
    SliderPzcValue->setSingleStep(1);
    SliderPzcValue->setPageStep(100);
    CommandHWAutoPZC = button(QStringLiteral("CommandHWAutoPZC"),
                              QStringLiteral("Automatic PZC by offset minimization"), 1560, 2160, 3732, 372);
    CommandSWAutoPZC = button(QStringLiteral("CommandSWAutoPZC"),
                              QStringLiteral("Automatic PZC by peak shape ..."), 1560, 3000, 3732, 372);
    CommandOk = button(QStringLiteral("CommandOk"), QStringLiteral("OK"), 1560, 3840, 1092, 336);
    CommandCancel = button(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"), 2880, 3840, 1092, 336);
    CommandHelp = button(QStringLiteral("CommandHelp"), QStringLiteral("Help"), 4200, 3840, 1092, 336);
    UseButtons(CommandOk, CommandCancel, CommandHelp);

    TimerComm = new QTimer(this);
    TimerComm->setObjectName(QStringLiteral("TimerComm"));
    TimerComm->setInterval(200);
    connect(TimerComm, &QTimer::timeout, this, [this] { (void)SetPzcAndReadOffset(); });

    // While the handle is held no tick can send a half-way value. The start without argument keeps
    // the interval, so the first send follows 200 ms after the release.
    connect(SliderPzcValue, &QSlider::sliderPressed, TimerComm, qOverload<>(&QTimer::stop));
    connect(SliderPzcValue, &QSlider::sliderReleased, TimerComm, qOverload<>(&QTimer::start));
    connect(SliderPzcValue, &QSlider::sliderMoved, this,
            [this](int value) { LabelPzcValue->setText(QString::number(value)); });
    connect(SliderPzcValue, &QSlider::valueChanged, this, &PZCWindow::SliderPzcValue_Change);
    connect(CommandMinusPzcValue, &QPushButton::clicked, this, [this] {
        if (SliderPzcValue->value() > 0)
            SliderPzcValue->setValue(SliderPzcValue->value() - 1);
    });
    connect(CommandPlusPzcValue, &QPushButton::clicked, this, [this] {
        if (SliderPzcValue->value() < kMaxPzcValue)
            SliderPzcValue->setValue(SliderPzcValue->value() + 1);
    });
    // Gives the focus back to the slider, so the arrow keys go on moving it after a click.
    for (QPushButton* b : {CommandMinusPzcValue, CommandPlusPzcValue})
        connect(b, &QPushButton::released, SliderPzcValue, [this] { SliderPzcValue->setFocus(); });
    connect(CommandHWAutoPZC, &QPushButton::clicked, this, &PZCWindow::HardwareAutoPzc);
    connect(CommandSWAutoPZC, &QPushButton::clicked, this, &PZCWindow::SoftwareAutoPzc);
    connect(CommandOk, &QPushButton::clicked, this, [this] {
        // Form_Unload reads this flag, so it has to be set before the dialog closes.
        bAccepted = true;
        accept();
    });

    // Runs the search window modally. SoftwareAutoPzc relies on this returning only after that
    // window has closed, since it then reads the analyser's state.
    showAutomaticPzcWindow = [](QWidget& owner, int16_t startValue) {
        AutomaticPzcWindow window(startValue, &owner);
        (void)window.ShowModal();
    };
}

int PZCWindow::ShowModal() {
    if (!Form_Load()) {
        if (!Unloaded())
            done(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return core::RunModal(*this);
}

bool PZCWindow::Form_Load() {
    bAccepted = false;
    bSliderLoaded = false;
    const bool grey = S().display.lGraphColor[0] != 255;
    QPalette gauge = PicturePzc->palette();
    gauge.setColor(QPalette::Window, grey ? Qt::black : QColor(128, 128, 128));
    PicturePzc->setPalette(gauge);
    QPalette bar = ShapeZeroOffset->palette();
    bar.setColor(QPalette::Window, grey ? Qt::white : Qt::red);
    ShapeZeroOffset->setPalette(bar);
    if (!core::QueryDeviceStatus(*this))
        return false;
    // The order matters: the query comes first so that the state is current, the slider is set
    // before the first send because that send takes the slider's value, and the timer starts only
    // after one good exchange.
    nOldPzcValue = S().main.tSpectrum.tMcaState.nPzcValue;
    SliderPzcValue->setValue(nOldPzcValue);
    if (!SetPzcAndReadOffset())
        return false;
    TimerComm->start();
    return true;
}

void PZCWindow::QORNOffline() {
    TimerComm->stop();
    SetupDialog::QORNOffline();
}

// The first change after Form_Load only sets bSliderLoaded. Each later one, by hand or by a
// search, also sets the caller's flag if there is one.
void PZCWindow::SliderPzcValue_Change(int value) {
    LabelPzcValue->setText(QString::number(value));
    if (bSliderLoaded && amplifierClear_)
        *amplifierClear_ = true;
    bSliderLoaded = true;
}

bool PZCWindow::SetPzcAndReadOffset() {
    if (devlink::QORN_SET_PZC_MANUAL(int16_t(SliderPzcValue->value()), tPzcResult) != 0) {
        QORNOffline();
        return false;
    }
    ShowOffset();
    return true;
}

void PZCWindow::ShowOffset() {
    if (tPzcResult.nOffsetValid == 0) {
        LabelZeroOffset->setText(QStringLiteral("n. a."));
        ShapeZeroOffset->hide();
    } else {
        LabelZeroOffset->setText(OffsetText(tPzcResult.nZeroOffset));
        const OffsetBar bar = OffsetBarOf(tPzcResult.nZeroOffset);
        // A bar of 10 twips would come out as 0 pixels and vanish, so at least one pixel is kept
        // for a small offset.
        ShapeZeroOffset->setGeometry(0, Px(bar.top), PicturePzc->width(), std::max(1, Px(bar.height)));
        ShapeZeroOffset->show();
    }
    // Draws at once instead of waiting for the event loop, which the offset search lets run only
    // in letRun.
    LabelZeroOffset->repaint();
    PicturePzc->repaint();
}

// Runs the whole search inside this call, from the slider's present value. The timer stops so that
// only the search sends values, and the dialog is disabled because letRun handles waiting events
// and would let clicks through. The timer stays off when the search reports failure or the link is
// down.
void PZCWindow::HardwareAutoPzc() {
    TimerComm->stop();
    setEnabled(false);
    core::SetBusyPointer(true);
    const auto& spectrum = S().main.tSpectrum;
    const bool fine = Zef() && int16_t(spectrum.tMcaStateZef.nFirmwareVersion) >= int16_t(kFineStageFirmware);
    int16_t slider = int16_t(SliderPzcValue->value());
    OffsetSearchIo io;
    io.send = [this](int16_t value) {
        // The slider has to move first, since SetPzcAndReadOffset takes the value to send from
        // there.
        SliderPzcValue->setValue(value);
        return SetPzcAndReadOffset();
    };
    io.letRun = [] { QApplication::processEvents(); };
    const bool done = RunOffsetSearch(slider, tPzcResult, Zef(), fine, io);
    setEnabled(true);
    core::SetBusyPointer(false);
    if (done && S().core.bMcaOnline)
        TimerComm->start();
}

void PZCWindow::SoftwareAutoPzc() {
    core::SetBusyPointer(true);
    if (!core::QueryDeviceStatus(*this))
        return;
    // A reference into the program's state, not a copy: the later queries refresh what it shows,
    // so the count check below sees the trial measurement and the last lines see the value left by
    // the search window.
    const devlink::McaState& state = S().main.tSpectrum.tMcaState;
    if (!IsSearchStartInRange(state.nPzcValue)) {
        core::SetBusyPointer(false);
        // The double blank is the message's own.
        Warn(QStringLiteral(
                 "At the start the PZC value  must be between 650 and 1850 mV.\r\rCannot start automatic "
                 "PZC by peak shape."),
             10204);
        return;
    }
    if (devlink::QORN_START_ACQUIRE(devlink::startcode::Single, int32_t(qornfncs::GetGTSeconds2())) != 0) {
        QORNOffline();
        return;
    }
    platform::GetClock().Sleep(kTestAcquisitionMs);
    // Asked before the stop, so the counts checked below belong to the measurement while it was
    // running.
    if (!core::QueryDeviceStatus(*this))
        return;
    if (devlink::QORN_STOP_ACQUIRE() != 0) {
        QORNOffline();
        return;
    }
    core::SetBusyPointer(false);
    if (state.lLastChannelCounts < kRequiredCounts) {
        Warn(QStringLiteral("This procedure requires at least 30000 cps."), 10202);
        return;
    }
    // A modal window still lets timers of its owner fire. Left running, this one would keep
    // sending the slider's old value into the search.
    TimerComm->stop();
    showAutomaticPzcWindow(*this, int16_t(SliderPzcValue->value()));
    ForgetEmptySpectrum();
    if (!S().core.bMcaOnline) {
        QORNOffline();
        return;
    }
    if (!core::QueryDeviceStatus(*this))
        return;
    // Takes over the value now in the analyser; otherwise the next send would write the old slider
    // value over the search result.
    SliderPzcValue->setValue(state.nPzcValue);
    if (SetPzcAndReadOffset())
        TimerComm->start();
}

void PZCWindow::Form_Unload() {
    // Restores the value of the opening whenever it was not accepted and the link still stands, also when
    // the dialog closes while its timer is held.
    const bool restore = !bAccepted && S().core.bMcaOnline && !WentOffline();
    TimerComm->stop();
    if (restore && devlink::QORN_SET_PZC_MANUAL(nOldPzcValue, tPzcResult) != 0)
        QORNOffline();
}

void PZCWindow::paintEvent(QPaintEvent* event) {
    SetupDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    // The 17 marks stand 240 twips apart, which is 10 units: 2160 is zero, and 960 and 3360, each
    // 1200 away, are +50 and -50 and get longer lines. The gauge covers x 360 to 732, so each mark
    // shows on both sides of it.
    for (int y = 240; y <= 4080; y += 240) {
        const ScaleMark mark = y == 2160               ? ScaleMark{y, 180, 900}
                               : y == 960 || y == 3360 ? ScaleMark{y, 240, 840}
                                                       : ScaleMark{y, 300, 780};
        painter.drawLine(Px(mark.left), Px(mark.y), Px(mark.right), Px(mark.y));
    }
}

} // namespace amplifier
