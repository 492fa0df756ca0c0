#pragma once
// What the main display calls of the main window's other parts: the keyboard's cursor information and
// function-key bar, the measurement labels, menus and toolbar, the live read, the toolbar visibility and the
// ROI being marked. The main window fills them as those parts land; an empty hook does nothing (and the live
// read then counts as failed, so no key ever draws a read that did not happen).
#include <cstdint>
#include <functional>
#include <optional>

namespace display {

struct MainWindowHooks {
    std::function<void()> UpdateCursorInfo;
    std::function<void()> SetFunctionKeyBar;
    std::function<void()> UpdateMeasurementLabels;
    std::function<void()> SetToolbarAndMenu;
    // Reads the presented view's live points and converts them; false after a failed device call (the main
    // window has gone offline by then).
    std::function<bool()> AcquireSpectrum;
    std::function<void()> ApplyToolbarVisibility;
    // While a new ROI is being marked: the channel where the marking began.
    std::function<std::optional<int16_t>()> RoiMarkAnchor;
    // The energy calibration in force: channel to keV, keV to channel, and the keV between two channels.
    // Without them the keV axis and the ROI table's keV figures stay in channels.
    std::function<float(float)> ChannelToEnergy;
    std::function<float(float)> EnergyToChannel;
    std::function<float(float, float)> ChannelSpanToEnergy;
};

} // namespace display
