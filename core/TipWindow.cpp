/*
 * Shows the operator's current prompt in a small frameless window that fits itself to its text,
 * and passes the keys typed there to one installed handler. ShowText takes the prompt from the
 * shared program state and either changes the open window's text or builds a new window. The
 * window's constructor and destructor keep the TipShown flag in that state in step. The service is
 * registered as prompt host from its construction to its destruction.
 */
#include "core/TipWindow.h"

#include "core/ProgramState.h"
#include "core/WindowPlacement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

namespace core {
namespace {

KeyHandler gKeyHandler;

constexpr int kDesignWidthTwips = 6090;
constexpr int kDesignHeightTwips = 1530;
constexpr int kHandLeftTwips = 240;
constexpr int kLabelLeftTwips = 840;
constexpr int kLabelTopTwips = 540;
constexpr int kExtraWidthTwips = 1320;
constexpr int kMinWidthTwips = 2052;
constexpr int kExtraHeightTwips = 1100;
constexpr int kMinHeightTwips = 1300;

// A white hand pointing right, 32 x 32 pixels.
QPixmap HandPicture() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(3, 9, 14, 17), 3, 3);     // palm
    hand.addRoundedRect(QRectF(12, 9, 18, 5), 2.5, 2.5); // pointing finger
    hand.addRoundedRect(QRectF(13, 14, 8, 4), 2, 2);     // folded fingers
    hand.addRoundedRect(QRectF(13, 18, 7, 4), 2, 2);
    hand.addRoundedRect(QRectF(12, 22, 6, 4), 2, 2);
    hand.addRoundedRect(QRectF(7, 4, 4, 8), 2, 2); // thumb
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand.simplified());
    return pixmap;
}

} // namespace

void InstallTipKeyHandler(KeyHandler handler) {
    gKeyHandler = std::move(handler);
}

TipWindow::TipWindow(QWidget* mainWindow)
    : QFrame(mainWindow, Qt::Tool | Qt::FramelessWindowHint), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("TipWindow"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    PictureHand = new QLabel(this);
    PictureHand->setObjectName(QStringLiteral("PictureHand"));
    PictureHand->setPixmap(HandPicture());
    PictureHand->adjustSize();
    PictureHand->move(TwipsToPixels(kHandLeftTwips), 0);
    LabelTip = new QLabel(this);
    LabelTip->setObjectName(QStringLiteral("LabelTip"));
    LabelTip->setFont(DialogFont(9.75));
    LabelTip->move(TwipsToPixels(kLabelLeftTwips), TwipsToPixels(kLabelTopTwips));
    resize(TwipsToPixels(kDesignWidthTwips), TwipsToPixels(kDesignHeightTwips));

    // The first prompt comes while the main window loads, before it is shown: shown again once the main
    // window is, it lies above it, as a prompt shown over the shown main window does.
    if (mainWindow_ && !mainWindow_->isVisible())
        mainWindow_->installEventFilter(this);

    // Load
    CentreWindow(*this, mainWindow_);
    State().core.TipShown = true;
    LabelTip->setText(State().core.sTipText);
    // Setting the label's text does not size the window, so this call has to follow each setText.
    LabelTip_Change();
}

TipWindow::~TipWindow() {
    State().core.TipShown = false;
}

void TipWindow::SetCaption(const QString& text) {
    // Repeating the prompt already shown neither resizes nor recentres the window.
    if (text == LabelTip->text())
        return;
    LabelTip->setText(text);
    LabelTip_Change();
}

void TipWindow::LabelTip_Change() {
    const QSizeF size = SizeAroundLabel(*LabelTip, QSizeF(kExtraWidthTwips, kExtraHeightTwips),
                                        QSizeF(kMinWidthTwips, kMinHeightTwips));
    const int h = TwipsToPixels(size.height());
    resize(TwipsToPixels(size.width()), h);
    // Centring uses the window's size, so it comes after the resize. Hand and label keep their x
    // and move to half the height: with h = 100 the 32 pixel hand goes to y = 50 - 16 = 34.
    CentreWindow(*this, mainWindow_);
    PictureHand->move(PictureHand->x(), h / 2 - PictureHand->height() / 2);
    LabelTip->move(LabelTip->x(), h / 2 - LabelTip->height() / 2);
}

bool TipWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Show) {
        // Removed at the first show, so later shows of the main window do not hide and show the
        // prompt again.
        mainWindow_->removeEventFilter(this);
        // After the main window is on the screen: its show event comes before.
        QTimer::singleShot(0, this, [this] {
            // The prompt may have been hidden before the timer fires. If it was destroyed, Qt
            // drops the call, because the prompt is the timer's context object.
            if (!isVisible())
                return;
            hide();
            CentreWindow(*this, mainWindow_);
            show();
        });
    }
    return QFrame::eventFilter(watched, event);
}

void TipWindow::keyPressEvent(QKeyEvent* event) {
    // The base class is not called, so without a handler the key has no effect here.
    if (gKeyHandler)
        gKeyHandler(*event);
}

void TipWindow::keyReleaseEvent(QKeyEvent* event) {
    if (gKeyHandler)
        gKeyHandler(*event);
}

TipWindowService::TipWindowService(QWidget* mainWindow) : mainWindow_(mainWindow) {
    InstallTipHost(this);
}

TipWindowService::~TipWindowService() {
    InstallTipHost(nullptr);
    delete window_;
}

void TipWindowService::ShowText() {
    // Both are needed: the flag comes from the shared state, while the pointer turns null when the
    // window is deleted, also by its parent.
    if (State().core.TipShown && window_) {
        window_->SetCaption(State().core.sTipText);
    } else {
        window_ = new TipWindow(mainWindow_);
        window_->show();
    }
    // Paints at once, so the text appears even if the caller works on without returning to the
    // event loop.
    window_->repaint();
}

void TipWindowService::Unload() {
    // The window's destructor clears TipShown and the QPointer turns null, so the next ShowText
    // builds a new window. With none open, the delete does nothing.
    delete window_;
}

} // namespace core
