#pragma once
// The texts, visibility and battery picture of the main window's six status-bar panels, formatted from the
// live device records as the last status query left them.
#include "core/MainVars.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace main_window {

inline constexpr int kStatusbarPanels = 6;

struct StatusbarInputs {
    const SpectrumRecord* spectrum = nullptr; // the live device records and nMcaModel
    QString sPortName;
    bool bUsbLink = false;
    bool bUsbChargerOn = false;
    bool bAdditionalDeviceConnected = false;
    QString sAdditionalDevicePort;
    int16_t nRepeatMode = 0;
    bool bAutosaveOn = false;
    int32_t lSweepsDone = 0;
};

// Panel n (1..6) is index n - 1. A panel that is hidden keeps its old text: its text is left out then.
struct StatusbarContent {
    std::array<std::optional<QString>, kStatusbarPanels> text;
    std::array<bool, kStatusbarPanels> visible{};
    int picture = 0; // picture 1..7 of the status-bar image list for panel 4 while it is shown
};

StatusbarContent ComposeStatusbar(const StatusbarInputs& in);

inline constexpr const char* kNoMcaConnected = "No MCA connected";

// Panel 1 of a ZEF or KIB: model, edition, serial number and link, and the neutron detector's port.
QString AnalyserPanelText(const StatusbarInputs& in);
// Panel 5.
QString StabilisationPanelText(const devlink::McaState& state, const devlink::McaSystemData& system);
// Panel 6.
QString RepeatPanelText(const StatusbarInputs& in);
// Panel 4's picture.
int BatteryPicture(const StatusbarInputs& in);

} // namespace main_window
