#include "main_window/InfoWindow.h"

#include "core/HelpWindow.h"
#include "core/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#ifndef VELTRA_VERSION_MAJOR
#define VELTRA_VERSION_MAJOR 0
#endif
#ifndef VELTRA_VERSION_MINOR
#define VELTRA_VERSION_MINOR 0
#endif
#ifndef VELTRA_VERSION_PATCH
#define VELTRA_VERSION_PATCH 0
#endif

namespace main_window {
namespace {

constexpr int kWidth = 482;
constexpr int kHeight = 185;

// Text keeps the pixel height it has on the designed screen (points at 120 dpi).
QFont FixedPixelFont(double designedPoints, bool bold) {
    QFont font = core::DialogFont(designedPoints, bold);
    font.setPixelSize(static_cast<int>(std::nearbyint(designedPoints * 120.0 / 72.0)));
    return font;
}

// The maker's logo: a swept mark and the name.
QPixmap LogoPicture() {
    QPixmap pixmap(160, 54);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 70, 140));
    p.drawEllipse(QRectF(2, 7, 40, 40));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12, 13, 28, 28));
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(26);
    p.setFont(font);
    p.setPen(QColor(0, 70, 140));
    p.drawText(QRect(48, 0, 112, 54), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Korvel"));
    return pixmap;
}

} // namespace

InfoWindow::InfoWindow(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("InfoWindow"));
    setWindowTitle(QStringLiteral("About"));
    core::SetHelpContext(*this, kInfoWindowHelpContext);

    LabelAppName = new QLabel(this);
    LabelAppName->setObjectName(QStringLiteral("LabelAppName"));
    LabelAppName->setFont(FixedPixelFont(9.75, true));
    LabelAppName->setGeometry(80, 20, 221, 21);
    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    LabelVersion->setFont(FixedPixelFont(8.25, true));
    LabelVersion->setGeometry(80, 60, 221, 21);
    PictureIcon = new QLabel(this);
    PictureIcon->setObjectName(QStringLiteral("PictureIcon"));
    PictureIcon->setGeometry(20, 30, 32, 32);
    PictureKorvel = new QLabel(this);
    PictureKorvel->setObjectName(QStringLiteral("PictureKorvel"));
    PictureKorvel->setPixmap(LogoPicture());
    PictureKorvel->move(310, 25);
    PictureKorvel->adjustSize();
    CommandOk = new QPushButton(QStringLiteral("OK"), this);
    CommandOk->setObjectName(QStringLiteral("CommandOk"));
    CommandOk->setFont(FixedPixelFont(8.25, true));
    CommandOk->setGeometry(180, 110, 111, 31);
    CommandOk->setDefault(true);
    connect(CommandOk, &QPushButton::clicked, this, &InfoWindow::CommandOk_Click);

    // Load: the outer size is the designed one; the inside lacks border and caption bar.
    setFixedSize(kWidth - core::TwipsToPixels(core::kBorderTwips),
                 kHeight - core::TwipsToPixels(core::kBorderTwips + core::kCaptionTwips));
    core::CentreWindow(*this, nullptr);
    LabelAppName->setText(QStringLiteral("Veltra for Inspectors"));
    LabelVersion->setText(VersionText(VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR, VELTRA_VERSION_PATCH));
    const QIcon icon = mainWindow ? mainWindow->windowIcon() : QApplication::windowIcon();
    PictureIcon->setPixmap(icon.pixmap(32, 32));
}

// Esc closes the box as well: OK is its default and its cancel button.
void InfoWindow::CommandOk_Click() {
    accept();
}

} // namespace main_window
