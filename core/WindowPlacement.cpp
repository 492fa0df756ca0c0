/*
 * Converts between twips and pixels and uses the pixel geometry of window frames to size, centre
 * and confine windows. Label sizes go through twips, while positions are worked out in pixels of
 * the screen. A separate event filter turns Return into a click on the focused button.
 */
#include "core/WindowPlacement.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace core {

int TwipsToPixels(double twips) {
    // In the default rounding mode 37.5 twips (2.5 pixels) give 2 and 52.5 twips (3.5 pixels) give
    // 4.
    return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel));
}
double PixelsToTwips(int pixels) {
    return double(pixels) * kTwipsPerPixel;
}

QFont DialogFont(double pointSize, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QSizeF SizeAroundLabel(QLabel& label, QSizeF extra, QSizeF minimum) {
    label.adjustSize();
    // A label 100 pixels wide counts 1500 twips; with 600 extra the window gets 2100, unless the
    // minimum is larger.
    const double w = std::max(PixelsToTwips(label.width()) + extra.width(), minimum.width());
    const double h = std::max(PixelsToTwips(label.height()) + extra.height(), minimum.height());
    return {std::nearbyint(w), std::nearbyint(h)};
}

void CentreWindow(QWidget& window, const QWidget* over) {
    QRect area;
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else {
        // A hidden `over` still decides which screen is used.
        const QScreen* screen = over ? over->screen() : window.screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->geometry();
    }
    // A window larger than the area gets a negative offset and overhangs on both sides.
    const QSize size = window.frameGeometry().size();
    window.move(area.left() + (area.width() - size.width()) / 2,
                area.top() + (area.height() - size.height()) / 2);
}

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    // QRect's right() and bottom() are the last pixel inside, for both rectangles alike, so their
    // differences need no correction by 1.
    const QMargins known(inside.left() - frame.left(), inside.top() - frame.top(),
                         frame.right() - inside.right(), frame.bottom() - inside.bottom());
    // The offscreen platform's frame is known at once, also when it has none.
    if (!known.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return known;
    constexpr int kBorder = 4;
    return {kBorder, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + kBorder, kBorder, kBorder};
}

void KeepWithinScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize outer = window.size().grownBy(FrameMargins(window));
    // pos() is the frame's corner.
    const QPoint corner = window.pos();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With room 0 to 1919 and a frame 400 wide, x may reach 1520; a frame wider than the
    // room is put at its left edge.
    const QPoint kept(
        std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
        std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    if (kept != corner)
        window.move(kept);
}

namespace {

class PressOnReturn final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries KeypadModifier, so that one is masked out; with Ctrl, Shift
        // or Alt the key passes on.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The cast holds because the filter is installed on QPushButtons alone.
        static_cast<QPushButton*>(watched)->click();
        return true;
    }
};

} // namespace

void ReturnPressesFocusedButton(std::initializer_list<QPushButton*> buttons) {
    for (QPushButton* button : buttons) {
        button->setAutoDefault(false);
        button->setDefault(false);
        // The button is the filter's parent and deletes it with itself.
        button->installEventFilter(new PressOnReturn(button));
    }
}

} // namespace core
