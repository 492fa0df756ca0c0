// The main window's status bar: analyser and link, high voltage, battery with its picture, stabilisation, and
// the repeat or automatic-saving note.
#include "core/ProgramState.h"
#include "main_window/MainWindow.h"
#include "main_window/StatusbarText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStatusBar>

namespace main_window {
namespace {

constexpr int kPictureWidth = 34;
constexpr int kPictureHeight = 16;

// level runs from 0 to 1 and scales the filled part inside the outline: at 0.5 it is (21 - 3) *
// 0.5 = 9 pixels wide.
void DrawBattery(QPainter& p, double level, const QColor& fill) {
    // The half-pixel offsets centre the one-pixel pen on whole pixels, which keeps the outline
    // sharp under antialiasing.
    const QRectF body(9.5, 2.5, 21, 11);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(body);
    p.fillRect(QRectF(30.5, 5.5, 2, 5), Qt::black);
    p.fillRect(QRectF(body.left() + 1.5, body.top() + 1.5, (body.width() - 3) * level, body.height() - 3),
               fill);
}

// The two prongs end at x = 9, just at the battery's left edge, so plug and battery look joined.
void DrawPlug(QPainter& p) {
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(1, 8), QPointF(4, 8));
    p.setBrush(Qt::darkGray);
    p.drawRect(QRectF(4, 5, 3, 6));
    p.drawLine(QPointF(7, 6), QPointF(9, 6));
    p.drawLine(QPointF(7, 10), QPointF(9, 10));
}

// Lies over the middle of the battery, so it must be drawn after DrawBattery, whose white body
// would cover it. The same holds for DrawDrain.
void DrawBolt(QPainter& p) {
    QPainterPath bolt;
    bolt.moveTo(22, 3);
    bolt.lineTo(16, 9);
    bolt.lineTo(20, 9);
    bolt.lineTo(17, 14);
    bolt.lineTo(24, 7);
    bolt.lineTo(20, 7);
    bolt.closeSubpath();
    p.setPen(QPen(Qt::black, 0.6));
    p.setBrush(QColor(255, 200, 0));
    p.drawPath(bolt);
}

void DrawDrain(QPainter& p) {
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(QPointF(16, 8), QPointF(24, 8));
}

} // namespace

// 1 USB charging, full; 2 USB charging, yet discharging; 3 USB charging; 4 not charging; 5 full; 6 charging,
// yet discharging; 7 charging.
QPixmap MainWindow::StatusbarPicture(int n) {
    QPixmap picture(kPictureWidth, kPictureHeight);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 170, 0);
    const QColor amber(230, 150, 0);
    // The fill is a symbol, not a measured charge: 1.0 for the full states and 0.5 for the others.
    switch (n) {
    case 1:
        DrawPlug(p);
        DrawBattery(p, 1.0, green);
        break;
    case 2:
        DrawPlug(p);
        DrawBattery(p, 0.5, amber);
        DrawDrain(p);
        break;
    case 3:
        DrawPlug(p);
        DrawBattery(p, 0.5, green);
        DrawBolt(p);
        break;
    case 4:
        DrawBattery(p, 0.5, green);
        break;
    case 5:
        DrawBattery(p, 1.0, green);
        break;
    case 6:
        DrawBattery(p, 0.5, amber);
        DrawDrain(p);
        break;
    case 7:
        DrawBattery(p, 0.5, green);
        DrawBolt(p);
        break;
    // Any other number leaves the picture fully transparent at its usual size.
    default:
        break;
    }
    return picture;
}

// Only the first panel stretches; the others are permanent widgets and keep to the right. Object
// names count from 1 and the array from 0, so StatusbarPanel[3] is "StatusBar.Panels(4)".
void MainWindow::BuildStatusbar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < kStatusbarPanels; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar.Panels(%1)").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
        StatusbarPanel[static_cast<size_t>(i)] = panel;
        if (i == 0)
            bar->addWidget(panel, 1);
        else
            bar->addPermanentWidget(panel);
    }
    StatusbarPanel[0]->setText(QString::fromLatin1(kNoMcaConnected));
    for (int i = 1; i < 5; ++i)
        StatusbarPanel[static_cast<size_t>(i)]->setVisible(false);
}

// Collects the program state, lets ComposeStatusbar decide what each panel shows, and applies the
// result. The spectrum is handed over as a pointer into the shared state, not as a copy.
void MainWindow::UpdateStatusbar() {
    const auto& state = core::State();
    StatusbarInputs in;
    in.spectrum = &state.main.tSpectrum;
    in.sPortName = state.core.sPortName;
    in.bUsbLink = state.core.bUsbLink;
    in.bUsbChargerOn = state.core.bUsbChargerOn;
    in.bAdditionalDeviceConnected = state.core.bAdditionalDeviceConnected;
    in.sAdditionalDevicePort = state.core.sAdditionalDevicePort;
    in.nRepeatMode = state.main.nRepeatMode;
    in.bAutosaveOn = state.core.bAutosaveOn;
    in.lSweepsDone = state.core.lSweepsDone;
    const StatusbarContent content = ComposeStatusbar(in);
    for (int i = 0; i < kStatusbarPanels; ++i) {
        QLabel* panel = StatusbarPanel[static_cast<size_t>(i)];
        panel->setVisible(content.visible[static_cast<size_t>(i)]);
        // Panel 3 holds the battery picture, and a QLabel drops its pixmap when it is given a
        // text.
        if (i == 3)
            continue;
        // A missing text leaves the panel's old text standing, unlike an empty string, which would
        // clear it.
        if (const std::optional<QString>& text = content.text[static_cast<size_t>(i)])
            panel->setText(*text);
    }
    if (content.visible[3]) {
        statusbarPicture_ = content.picture;
        StatusbarPanel[3]->setPixmap(StatusbarPicture(content.picture));
    }
    statusBar()->update();
}

void MainWindow::ShowStatusbarOffline() {
    for (int i = 1; i < 5; ++i)
        StatusbarPanel[static_cast<size_t>(i)]->setVisible(false);
    StatusbarPanel[0]->setText(QString::fromLatin1(kNoMcaConnected));
    // Hiding alone is not enough: UpdateStatusbar keeps the old text of a panel it gets no text
    // for, so values of the lost analyser could reappear.
    for (int i = 1; i < kStatusbarPanels; ++i)
        StatusbarPanel[static_cast<size_t>(i)]->clear();
    statusbarPicture_ = 0;
    statusBar()->update();
}

} // namespace main_window
