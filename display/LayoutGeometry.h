#pragma once
// The main window's layout for the screen: where the spectrum display, its diagram frame and diagram, the
// labels under the diagram and the function-key bar go for a client size, and how the display's fonts and
// sizes are scaled so that they keep the pixel size they were designed with at 12 twips per pixel. Pure.
#include <QRect>
#include <array>

namespace display {

inline constexpr int kFunctionKeys = 12;

// Design sizes are twips at 12 twips per pixel: a scaled length is its design value divided by 12.
int ScaledLength(int designTwips);
// Font size in points that keeps the designed pixel height at this many twips per pixel.
double ScaledFontPoints(double designPoints, double twipsPerPixelX);
// The measurement and cursor labels get 10 points at 12 twips per pixel whatever their design size.
double MeasurementFontPoints(double twipsPerPixelX);
// The screen's twips per pixel (1440 divided by its dots per inch).
double TwipsPerPixel(double dotsPerInch);

// Geometry of the controls that the layout places, in pixels: the spectrum display in the window's client
// area, the frame, diagram and labels inside the spectrum display, the function-key bar in the client area.
struct DisplayLayout {
    QRect spectrumDisplay;
    QRect diagramFrame;
    QRect diagram;
    std::array<QRect, 2> labelXScale;
    std::array<QRect, 2> labelCursor;
    QRect labelRoi;
    std::array<QRect, 2> labelCounts;
    QRect labelWaiting;
    QRect labelPresetIntegral;
    QRect labelCps;
    std::array<QRect, 2> labelDt;
    QRect labelElapsed;
    std::array<QRect, kFunctionKeys> labelFunctionButtons; // both rows lie here
    std::array<QRect, kFunctionKeys> commandFunctionButton;
};

// Start geometry: every control at its design place and size (scaled where the start-up scaling scales it).
DisplayLayout DesignLayout(double twipsPerPixelX, double twipsPerPixelY);

// Who lays out decides what is placed: the window's resize handler places everything, the deferred layout
// below a visible toolbar keeps the left edges set before, and ArrangeControls changes no width and leaves
// the function-key bar alone.
enum class LayoutCaller { Resize, SpecialActionTimer, ArrangeControls };

// clientWidth and clientHeight are the main window's client size SW and SH; displayTop is 2, or the toolbar's
// height + 2 below a visible toolbar.
void LayOut(DisplayLayout& layout, LayoutCaller caller, int clientWidth, int clientHeight, int displayTop);

} // namespace display
