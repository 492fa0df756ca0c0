#include "display/Palette.h"

namespace display {

QRgb BgrToRgb(int32_t bgr) {
    const auto v = static_cast<uint32_t>(bgr);
    return qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

void SetColorLook(DisplayVars& vars) {
    vars.lGraphColor = {0x0000FF, 0xFF0000, 0xFFFF00};
    vars.lBandColor = 0x008000;
    vars.lRoiColor = {0x00FF00, 0x00FFFF};
    vars.lCursorColor = 0xC0C0C0;
    vars.lScaleColor = 0xFFFFFF;
}

void SetGreyLook(DisplayVars& vars) {
    vars.lGraphColor = {0xC0C0C0, 0xA0A0A0, 0x707070};
    vars.lBandColor = 0xE0E0E0;
    vars.lRoiColor = {0x707070, 0x707070};
    vars.lCursorColor = 0x000000;
    vars.lScaleColor = 0x000000;
}

bool IsColorLook(const DisplayVars& vars) {
    return vars.lGraphColor[0] == kBgrRed;
}

ControlColors ControlColorsOf(const DisplayVars& vars) {
    if (IsColorLook(vars)) {
        return {kBgrBlack, kBgrWhite, kBgrWhite, 0xFFFF00, 0x00FF00};
    }
    return {kBgrWhite, kBgrBlack, kBgrBlack, kBgrBlack, kBgrBlack};
}

int32_t TextColorOf(LabelColor color, const DisplayVars& vars) {
    // Pure blue on black and pure red on white are too faint for figures (2.4 and 4.0 to 1): a lighter
    // blue and a darker red keep at least 4.5 to 1, while the graphs keep the look's own colours.
    switch (color) {
    case LabelColor::Spectrum:
        return IsColorLook(vars) ? kBgrRed : 0x0000C0;
    case LabelColor::Trace:
        return IsColorLook(vars) ? 0xFF7070 : kBgrBlue;
    case LabelColor::Look:
        break;
    }
    return ControlColorsOf(vars).label;
}

} // namespace display
