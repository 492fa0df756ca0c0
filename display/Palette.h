#pragma once
// The two looks of the spectrum diagrams: colour (coloured graph on black) and grey (grey graph on white).
// The colours are kept as the program's 0x00BBGGRR values; BgrToRgb is the one place that turns them into
// Qt's.
#include "display/DisplayVars.h"

#include <QRgb>
#include <cstdint>

namespace display {

inline constexpr int32_t kBgrRed = 0x0000FF;
inline constexpr int32_t kBgrBlue = 0xFF0000;
inline constexpr int32_t kBgrBlack = 0x000000;
inline constexpr int32_t kBgrWhite = 0xFFFFFF;

QRgb BgrToRgb(int32_t bgr);

void SetColorLook(DisplayVars& vars);
void SetGreyLook(DisplayVars& vars);
bool IsColorLook(const DisplayVars& vars);

// Colours of the display's controls in the look in force.
struct ControlColors {
    int32_t back;        // Diagram, SpectrumDisplay, RoiInfo
    int32_t border;      // DiagramFrame, RectRoiData, LineSeparator
    int32_t label;       // scale labels, LabelVfs, the ROI information box's labels
    int32_t cursorLabel; // LabelCursor, LabelRoi, LabelCps, LabelDt, LabelElapsed
    int32_t countsLabel; // LabelPresetIntegral, LabelCounts, LabelWaiting
};
ControlColors ControlColorsOf(const DisplayVars& vars);

// The colour of a label that can show the spectrum's or the neutron trace's own figures: the look's label
// colour, or red and blue, the colours of spectrum and trace in the colour look, in either look, each shaded
// where its pure colour is too faint to read on the look's back.
enum class LabelColor { Look, Spectrum, Trace };
int32_t TextColorOf(LabelColor color, const DisplayVars& vars);

} // namespace display
