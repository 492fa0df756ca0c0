#pragma once
// Sizes given in twips (1/15 pixel at 96 dpi), the "MS Sans Serif" look of the small windows, centring a
// window over the main window or the screen, and Return on the focused button of a window without a default
// button.
#include <QFont>
#include <QMargins>
#include <QSizeF>

#include <initializer_list>

class QLabel;
class QPushButton;

class QWidget;

namespace core {

inline constexpr int kTwipsPerPixel = 15;
// What a fixed dialog border adds to the inside of a window, with and without a caption bar.
inline constexpr int kBorderTwips = 90;
inline constexpr int kCaptionTwips = 285;

// Whole pixels of a twip size, halves to the even neighbour.
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

// The dialog font of the small windows at the given point size.
QFont DialogFont(double pointSize, bool bold = false);

// Sizes the label to its text and gives, in whole twips, the window size around it: the label's size plus
// `extra`, at least `minimum`.
QSizeF SizeAroundLabel(QLabel& label, QSizeF extra, QSizeF minimum);

// Centres the window over `over` when that is visible, else on the screen.
void CentreWindow(QWidget& window, const QWidget* over);

// The frame the desktop puts around a top-level window: as it stands once the window has one, before that
// what a title bar and a border commonly take.
QMargins FrameMargins(const QWidget& window);

// Moves a top-level window so that it lies with its frame on its screen's room, as far as its size allows.
void KeepWithinScreen(QWidget& window);

// Return, and Enter of the keypad, press whichever of these buttons has the focus, in a window that has no
// default button (elsewhere Return presses nothing). Auto-default buttons would not do: a dialog makes the
// first of them its default button when it opens.
void ReturnPressesFocusedButton(std::initializer_list<QPushButton*> buttons);

} // namespace core
