#pragma once
// The MCA dialog's visual adjustment: fitting the setup view to the dialog's channel count before a visual
// window opens, handing the energy axis over and taking the axis and the ROIs back afterwards, and the
// windows themselves, which live in a higher folder: the composition root installs them here.
#include "core/McaDialogReport.h"
#include "core/SpectrumRecord.h"

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace core {
class OfflineHandler;
}

namespace setup_dialogs {

// The windows of the two visual buttons, shown modally over the dialog. energyChannelFlags is the dialog's
// lTempEnergyChannelFlags (256 enables F9).
struct VisualWindows {
    std::function<void(QWidget& owner, int32_t energyChannelFlags, core::McaDialogReport& report)>
        ShowVisualThresholdWindow;
    std::function<void(QWidget& owner, int32_t energyChannelFlags, core::McaDialogReport& report)>
        ShowDiscriminatorWindow;
    // The visual amplifier window, shown modally without arguments by the amplifier dialogs and, on a KIB whose
    // ADC input is not its amplifier, by the main window's amplifier command.
    std::function<void(QWidget& owner)> ShowVisualAmplifierWindow;
};
VisualWindows& Visual();

// The MCA dialog's state that the visual buttons work on.
struct VisualHandover {
    int16_t nTempMcaChannels = 0; // the channel count chosen in the dialog
    int16_t nOldMcaChannels = 0;  // the one it opened with
    int16_t nSavedRoiCount = 0;
    std::array<core::RoiLimits, core::kMaxRois> tSavedRoiTable{};
    bool bTemp2EcalState = false; // the dialog's energy axis
    int32_t lTempEnergyChannelFlags = 0;
};

// Fits the view to the dialog's channel count: the whole new spectrum, and the dialog's saved ROIs when the
// count is the one it opened with, else none; the spectra are cleared. Nothing changes when the view has
// that count already. False when clearing the spectra failed online (the dialog's QORNOffline has run).
[[nodiscard]] bool PrepareVisualView(const VisualHandover& dialog, core::OfflineHandler& window);
// Before a visual window opens: the dialog's axis (channels after a changed count) and F9.
void HandOverEnergyAxis(VisualHandover& dialog);
// After it closed with the count unchanged: its axis and ROIs become the dialog's.
void TakeBackFromView(VisualHandover& dialog);

} // namespace setup_dialogs
