#pragma once
// The cursor and ROI information beside and inside the main diagram: the cursor label (channel or energy),
// the ROI label, the counts label and the figures of the ROI information box with its place. Pure: the
// window gathers the inputs and shows the texts.
#include "keyboard/RoiRules.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace keyboard {

// A number as the general text form shows it: a blank before a value that is not negative, at most seven
// significant digits, no trailing zeros, no point for a whole number (" 1023", " 511.5", "-3").
[[nodiscard]] QString GeneralNumberText(double value);

struct CursorInfoInput {
    int view = 0;            // bit 0 of the presentation
    float cursorChannel = 0; // column * channels per column + first channel, unrounded
    bool energyAxis = false; // the keV axis (amplitude view only)
    std::function<float(float)> channelToEnergy;
    std::function<float(float, float)> channelSpanToEnergy;
    RoiTable rois; // of the shown view
};

// LabelCursor(1).
[[nodiscard]] QString CursorLabelText(const CursorInfoInput& in);
// LabelRoi for the ROI in slot `slot`.
[[nodiscard]] QString RoiLabelText(const CursorInfoInput& in, int slot);
// LabelCounts(1): the count under the cursor, and the additional trace's after a "/".
[[nodiscard]] QString CountsText(uint32_t counts, std::optional<uint32_t> traceCounts);

// The ROI information box's value texts.
struct RoiInfoTexts {
    QString centroid, integral, area, areaError, rate, rateError, fwhm, fwtm;
    bool allRows = true; // the amplitude view's six rows; else rows 1 to 3 with the centroid emptied
    bool operator==(const RoiInfoTexts&) const = default;
};

struct RoiFiguresInput {
    std::span<const uint32_t> counts; // the row the figures come from
    RoiLimits roi;
    int16_t channels = 0;
    bool amplitudeView = true;
    bool energyAxis = false;
    double realTime = 0;   // s
    uint32_t deadTime = 0; // ms
    std::function<float(float)> channelToEnergy;
    std::function<float(float, float)> channelSpanToEnergy;
};
[[nodiscard]] RoiInfoTexts RoiFiguresTexts(const RoiFiguresInput& in);

// The box's height in pixels: all six rows on the amplitude view, three on the MCS view, scaled by the
// screen's twips per pixel as the main window's layout is.
[[nodiscard]] int RoiInfoHeight(bool allRows, double twipsPerPixelY);

// The box's left edge: at the left edge of the diagram when it fits left of the ROI, else at the right edge
// when it fits right of it, else on the side away from the cursor.
[[nodiscard]] int RoiInfoLeft(int diagramWidth, int boxWidth, int roiFirstPoint, int roiLastPoint,
                              int cursorColumn);

} // namespace keyboard
