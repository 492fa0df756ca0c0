/*
 * Carries the channel count, energy axis and ROIs between the MCA dialog and the shared visual
 * view. PrepareVisualView and HandOverEnergyAxis belong before a visual window opens,
 * TakeBackFromView after it closes. Axis and ROIs cross over only while the chosen channel count
 * equals the one the dialog opened with, since they refer to its channels.
 */
#include "setup_dialogs/VisualAdjustment.h"

#include "core/ProgramState.h"
#include "core/SpectrumReset.h"
#include "core/SpectrumViews.h"

namespace setup_dialogs {

VisualWindows& Visual() {
    static VisualWindows windows;
    return windows;
}

bool PrepareVisualView(const VisualHandover& dialog, core::OfflineHandler& window) {
    core::ProgramState& st = core::State();
    auto& v = st.visual;
    const int16_t n = dialog.nTempMcaChannels;
    if (n == v.nVisualChannels) {
        return true;
    }
    const core::ViewRange whole = core::WholeSpectrumView(n);
    v.nVisualChannels = n;
    v.nVisualFirstChannel = 0;
    v.nVisualCursorColumn = 0;
    v.fVisualChannelsPerColumn = whole.fChannelsPerColumn;
    v.nVisualLastChannel = whole.nLastChannel;
    v.nVisualPixelsPerChannel = whole.nPixelsPerChannel;
    v.nVisualHalfPixelsPerChannel = whole.nHalfPixelsPerChannel;
    v.nVisualLastColumn = whole.nLastColumn;
    if (n == dialog.nOldMcaChannels) {
        v.nVisualRoiCount = dialog.nSavedRoiCount;
        v.tVisualRoiTable = dialog.tSavedRoiTable;
    } else {
        v.nVisualRoiCount = 0;
    }
    // Read before ClearSpectra, because a failed call goes through QORNOffline, which clears
    // bMcaOnline; read afterwards, the failure would look like working offline and return true.
    const bool online = st.core.bMcaOnline;
    const bool cleared = core::ClearSpectra(window);
    return cleared || !online;
}

void HandOverEnergyAxis(VisualHandover& dialog) {
    core::ProgramState& st = core::State();
    if (dialog.nTempMcaChannels == dialog.nOldMcaChannels) {
        st.visual.bVisualEnergyAxis = dialog.bTemp2EcalState;
        // Even with the count unchanged, F9 needs an energy calibration, that is a slope other
        // than 0.
        dialog.lTempEnergyChannelFlags = st.main.tSpectrum.fECalActSlope != 0 ? 256 : 0;
    } else {
        dialog.lTempEnergyChannelFlags = 0;
        st.visual.bVisualEnergyAxis = false;
    }
}

void TakeBackFromView(VisualHandover& dialog) {
    if (dialog.nTempMcaChannels != dialog.nOldMcaChannels) {
        return;
    }
    const auto& v = core::State().visual;
    dialog.bTemp2EcalState = v.bVisualEnergyAxis;
    dialog.nSavedRoiCount = v.nVisualRoiCount;
    dialog.tSavedRoiTable = v.tVisualRoiTable;
}

} // namespace setup_dialogs
