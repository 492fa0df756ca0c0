/*
 * Shows a small window with a text and a progress bar that stays on top during long tasks. The
 * service registers itself as the progress window and passes the calls on to a window that Load
 * creates; text, range and value calls made before that are ignored. The window keeps minimum,
 * maximum and value as floats and works out the bar anew from all three at each change.
 */
#include "core/WaitWindow.h"

#include "core/WindowPlacement.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace core {
namespace {
constexpr int kWidthTwips = 4800;
constexpr int kHeightTwips = 840;

int BarInt(float v) {
    // Clamped as double because a float cannot hold the largest int: it would round up to
    // 2147483648, which overflows the cast.
    const double limit = double(std::numeric_limits<int>::max());
    return static_cast<int>(std::nearbyint(std::clamp(double(v), -limit, limit)));
}
} // namespace

WaitWindow::WaitWindow(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("WaitWindow"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    Label = new QLabel(this);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setAlignment(Qt::AlignCenter);
    Label->setFont(DialogFont(9.75));
    Label->setAttribute(Qt::WA_TranslucentBackground);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(Label);
    layout->addWidget(ProgressBar);
    setFixedSize(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips));
    // Needs the progress bar, so it comes after the children are created.
    ShowValues();
}

void WaitWindow::SetMin(float min) {
    min_ = min;
    ShowValues();
}

void WaitWindow::SetMax(float max) {
    max_ = max;
    ShowValues();
}

void WaitWindow::SetValue(float value) {
    value_ = value;
    ShowValues();
}

void WaitWindow::Increment() {
    // A fractional value may step past the maximum, 9.5 to 10.5 with a maximum of 10; ShowValues
    // then holds the bar at its end.
    if (value_ < max_)
        SetValue(value_ + 1.0f);
}

void WaitWindow::ShowValues() {
    // A maximum below the minimum gives an empty range: 5 and 3 become 5 to 5. The value is
    // clamped because QProgressBar ignores one outside its range.
    ProgressBar->setRange(BarInt(min_), std::max(BarInt(min_), BarInt(max_)));
    ProgressBar->setValue(std::clamp(BarInt(value_), ProgressBar->minimum(), ProgressBar->maximum()));
}

WaitWindowService::WaitWindowService(QWidget* mainWindow) : mainWindow_(mainWindow) {
    InstallProgressWindow(this);
}

WaitWindowService::~WaitWindowService() {
    // Unregistered first, so that no progress call reaches the service while it goes away.
    InstallProgressWindow(nullptr);
    delete window_;
}

void WaitWindowService::Load() {
    if (!window_)
        window_ = new WaitWindow; // modeless without owner, as the tasks show it
    CentreWindow(*window_, mainWindow_);
    window_->show();
}

void WaitWindowService::SetLabel(const QString& text) {
    if (!window_)
        return;
    window_->Label->setText(text);
    // The task keeps the event loop busy: paint now so the text is seen.
    window_->repaint();
}

void WaitWindowService::SetRange(float min, float max) {
    if (!window_)
        return;
    // Between the two calls the range may be empty: going from 0..100 to 200..300 passes through
    // 200..200. The old value stays until SetValue.
    window_->SetMin(min);
    window_->SetMax(max);
}

void WaitWindowService::SetValue(float value) {
    if (window_) {
        window_->SetValue(value);
        window_->repaint();
    }
}

void WaitWindowService::Increment() {
    if (window_) {
        window_->Increment();
        window_->repaint();
    }
}

void WaitWindowService::Unload() {
    delete window_;
}

} // namespace core
