#include "main_window/MainWindow.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "display/MainDisplay.h"

#include <QEvent>
#include <QScreen>

namespace main_window {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    display_ = new display::MainDisplay(this);
    setCentralWidget(display_);
    core::InstallPaletteHandler(
        [this](core::Palette look) { look == core::Palette::Grey ? MakeGrey() : MakeColor(); });
    // The colour look until the settings choose.
    MakeColor();
    InitWindowLayout();
    OrganizeSpectrumDisplay();
}

MainWindow::~MainWindow() {
    core::InstallPaletteHandler(nullptr);
}

void MainWindow::InitWindowLayout() {
    setMinimumSize(640, 480);
    resize(640, 480);
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    setWindowState(Qt::WindowMaximized);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        nLastWindowState = windowState();
    }
}

void MainWindow::OrganizeSpectrumDisplay() {
    display_->OrganizeSpectrumDisplay();
}
void MainWindow::ArrangeControls() {
    display_->ArrangeControls();
}
void MainWindow::MakeColor() {
    display_->MakeColor();
}
void MainWindow::MakeGrey() {
    display_->MakeGrey();
}
void MainWindow::PresentationKeyPressed() {
    display_->PresentationKeyPressed();
}
void MainWindow::VerticalScaleKeyPressed() {
    display_->VerticalScaleKeyPressed();
}
void MainWindow::ExpandKeyPressed() {
    display_->ExpandKeyPressed();
}
void MainWindow::UnexpandKeyPressed() {
    display_->UnexpandKeyPressed();
}
void MainWindow::ChannelEnergyKeyPressed() {
    display_->ChannelEnergyKeyPressed();
}
void MainWindow::SwapKeyPressed() {
    display_->SwapKeyPressed();
}
void MainWindow::RejectedKeyPressed() {
    display_->RejectedKeyPressed();
}

} // namespace main_window
