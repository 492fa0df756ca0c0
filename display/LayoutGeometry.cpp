/*
 * Turns design sizes in twips into pixel rectangles and refits them to a client size. DesignLayout
 * makes the start rectangles, and LayOut then changes that same DisplayLayout in place, so one
 * object has to be carried from call to call: what a caller does not set keeps its earlier value.
 * LayOut works from the outside in, from the spectrum display to its frame, the diagram and last
 * the labels, because the later steps read sizes that the earlier ones have just written.
 */
#include "display/LayoutGeometry.h"

#include "core/Rounding.h"

#include <algorithm>

namespace display {

int ScaledLength(int designTwips) {
    return core::RoundToInt32(designTwips / 12.0);
}

double ScaledFontPoints(double designPoints, double twipsPerPixelX) {
    // Points are a physical size, so a screen with more twips per pixel needs more points for the
    // same pixels: 7.5 points at 15 twips per pixel become 9.375, and both 9.375 * 20 / 15 and 7.5
    // * 20 / 12 are 12.5 pixels.
    return designPoints * twipsPerPixelX / 12;
}

double MeasurementFontPoints(double twipsPerPixelX) {
    return 10 * twipsPerPixelX / 12;
}

double TwipsPerPixel(double dotsPerInch) {
    return dotsPerInch > 0 ? 1440 / dotsPerInch : 15;
}

namespace {

// A control placed at its design position in twips (not scaled) with a scaled design size.
QRect AtDesign(int leftTwips, int topTwips, int widthTwips, int heightTwips, double tppX, double tppY,
               bool scaledSize) {
    // Only the size can be scaled; the position always uses the screen's twips per pixel. At 15
    // twips per pixel a width of 1452 gives 121 pixels scaled and 97 unscaled.
    const int w = scaledSize ? ScaledLength(widthTwips) : core::RoundToInt32(widthTwips / tppX);
    const int h = scaledSize ? ScaledLength(heightTwips) : core::RoundToInt32(heightTwips / tppY);
    return QRect(core::RoundToInt32(leftTwips / tppX), core::RoundToInt32(topTwips / tppY), w, h);
}

void Place(QRect& r, int left, int top) {
    r.moveTo(left, top);
}
void SetTop(QRect& r, int top) {
    r.moveTop(top);
}
void SetLeft(QRect& r, int left) {
    r.moveLeft(left);
}
int Right(const QRect& r) {
    // The first column past the rectangle, one more than QRect::right() gives, so a label placed
    // here touches its neighbour without overlapping it.
    return r.left() + r.width();
}

} // namespace

DisplayLayout DesignLayout(double tppX, double tppY) {
    DisplayLayout l;
    l.spectrumDisplay = AtDesign(120, 600, 7356, 4092, tppX, tppY, false);
    l.diagramFrame = AtDesign(1080, 60, 6180, 2652, tppX, tppY, false);
    l.diagram = AtDesign(1080, 72, 6144, 2616, tppX, tppY, false);
    l.labelXScale = {AtDesign(1044, 2760, 1452, 252, tppX, tppY, true),
                     AtDesign(5928, 2760, 1368, 252, tppX, tppY, true)};
    l.labelCursor = {AtDesign(120, 3120, 972, 252, tppX, tppY, true),
                     AtDesign(1080, 3120, 1572, 252, tppX, tppY, true)};
    l.labelRoi = AtDesign(3120, 3120, 4092, 252, tppX, tppY, true);
    l.labelPresetIntegral = AtDesign(120, 3360, 3252, 252, tppX, tppY, true);
    l.labelCounts = {AtDesign(3360, 3360, 972, 252, tppX, tppY, true),
                     AtDesign(4440, 3360, 2892, 252, tppX, tppY, true)};
    l.labelWaiting = AtDesign(2160, 3360, 5052, 252, tppX, tppY, true);
    l.labelElapsed = AtDesign(120, 3600, 3252, 252, tppX, tppY, true);
    l.labelCps = AtDesign(2880, 3600, 1332, 252, tppX, tppY, true);
    l.labelDt = {AtDesign(5880, 3600, 492, 252, tppX, tppY, true),
                 AtDesign(6480, 3600, 852, 252, tppX, tppY, true)};
    for (int i = 0; i < kFunctionKeys; ++i) {
        const auto k = static_cast<size_t>(i);
        l.labelFunctionButtons[k] =
            QRect(core::RoundToInt32(i * 600 / tppX), 0, core::RoundToInt32(600 / tppX), 21);
        l.commandFunctionButton[k] =
            QRect(core::RoundToInt32(i * 600 / tppX), 21, core::RoundToInt32(456 / tppX), 25);
    }
    return l;
}

void LayOut(DisplayLayout& l, LayoutCaller caller, int sw, int sh, int displayTop) {
    const bool resize = caller == LayoutCaller::Resize;
    const bool arrange = caller == LayoutCaller::ArrangeControls;

    l.spectrumDisplay.moveTop(displayTop);
    // Ends the display at sh - 72, one pixel above the key labels at sh - 71. The clamp to 0 keeps
    // a very small window from giving a negative height.
    l.spectrumDisplay.setHeight(std::max(0, sh - displayTop - 72));
    if (!arrange) {
        l.spectrumDisplay.setWidth(std::max(0, sw - 19));
        // The integer division drops the remainder, and the offset below shares it between both
        // ends: for sw = 800, w is 780 / 12 = 65 and the keys start at 10, 75, 140 and so on.
        const int w = core::RoundToInt32(sw - 20) / kFunctionKeys;
        for (int i = 0; i < kFunctionKeys; ++i) {
            const auto k = static_cast<size_t>(i);
            const int left = core::RoundToInt32((sw - kFunctionKeys * w) / 2.0 + i * w);
            Place(l.labelFunctionButtons[k], left, sh - 71);
            Place(l.commandFunctionButton[k], left, sh - 50);
        }
    }
    const int sdw = l.spectrumDisplay.width();
    const int sdh = l.spectrumDisplay.height();

    if (resize) {
        Place(l.diagramFrame, 90, 5);
    }
    l.diagramFrame.setHeight(std::max(0, sdh - 90));
    if (!arrange) {
        l.diagramFrame.setWidth(std::max(0, sdw - 94));
    }
    if (resize) {
        Place(l.diagram, 91, 6);
    }
    l.diagram.setHeight(std::max(0, l.diagramFrame.height() - 3));
    if (!arrange) {
        l.diagram.setWidth(std::max(0, l.diagramFrame.width() - 3));
    }
    const int dw = l.diagram.width();
    const int dh = l.diagram.height();
    const auto share = [sdw](int of609) { return core::RoundToInt32(sdw / 609.0 * of609); };

    SetTop(l.labelXScale[0], dh + 12);
    if (resize) {
        SetLeft(l.labelXScale[0], 87);
    }
    SetTop(l.labelXScale[1], dh + 12);
    if (!arrange) {
        SetLeft(l.labelXScale[1], dw - 22);
    }
    Place(l.labelCursor[0], 10, dh + 30);
    Place(l.labelCursor[1], Right(l.labelCursor[0]), dh + 30);
    Place(l.labelRoi, share(300), dh + 30);
    Place(l.labelCounts[0], share(300), dh + 48);
    Place(l.labelCounts[1], Right(l.labelCounts[0]), dh + 48);
    if (!arrange) {
        l.labelCounts[1].setWidth(
            std::max(0, share(300) + l.labelCounts[0].left() - l.labelCounts[0].width()));
    }
    Place(l.labelWaiting, share(300), dh + 48);
    Place(l.labelPresetIntegral, 10, dh + 48);
    if (!arrange) {
        // Reads the counts label's new left edge, so that label has to be placed first; this one
        // then ends where it begins.
        l.labelPresetIntegral.setWidth(std::max(0, l.labelCounts[0].left() - 10));
    }
    Place(l.labelCps, share(300), dh + 66);
    if (!arrange) {
        l.labelCps.setWidth(std::max(0, share(300)));
    }
    Place(l.labelDt[0], share(arrange ? 490 : 470), dh + 66);
    Place(l.labelDt[1], Right(l.labelDt[0]), dh + 66);
    Place(l.labelElapsed, 10, dh + 66);
}

} // namespace display
