/*
 * Clears spectra and ROI tables in memory and in the analyser, and estimates whether a sweep
 * leaves time to read its data out. A new channel count goes into the view first and then through
 * ClearSpectra to the calibration or the MCS ROIs, each step running only when the one before
 * succeeded. The routines work on the live record and display variables of State(); the estimate
 * itself depends on its arguments alone.
 */
#include "core/SpectrumReset.h"

#include "core/DeviceCalls.h"
#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/SpectrumViews.h"
#include "core/UserData.h"
#include "platform/devlink/Devlink.h"

namespace core {

double ReadBlockSeconds(const ReadoutLink& link) {
    double g = 0.0;
    if (!link.online) {
        // Without a link the model alone decides the figure; the zef flag is not looked at when
        // online.
        g = link.zef ? 0.001 : 0.007;
    } else if (link.interfaceId == 0) {
        g = 0.001;
    } else if (link.usb) {
        g = link.baudRate == 3000000 ? 0.009 : 0.015;
    } else {
        switch (link.baudRate) {
        case 38400:
            g = 0.042;
            break;
        case 115200:
            g = 0.033;
            break;
        case 307200:
            g = 0.007;
            break;
        default:
            g = 0.0;
            break;
        }
    }
    return g + 0.0015;
}

// Example: USB at 3000000 Bd, 4096 channels in both spectra, input type 2, nothing rejected: 128 +
// 5 + 128 = 261 blocks of 10.5 ms plus 0.15 s need about 2.89 s. A dwell time of 8 gives a sweep
// of 3.28 s and passes; 7 gives 2.87 s and fails.
bool IsDwellTimeSufficientOn(const ReadoutLink& link, int32_t dwellTime, int16_t adcChannels,
                             int16_t mcsChannels, int16_t mcsInputType, bool rejected) {
    const double a = adcChannels, m = mcsChannels;
    const double sweepSeconds = m * double(dwellTime) / 10000.0;
    double blocks = 0.0;
    if (rejected) {
        // A spectrum of m channels takes m / 32 blocks, so a divisor of 16 counts it twice; input
        // type 1 doubles the amplitude spectrum but not the MCS one.
        blocks = mcsInputType == 0   ? m / 16 + 5
                 : mcsInputType == 1 ? a / 16 + 5 + m / 32
                                     : a / 16 + 5 + m / 16;
    } else {
        blocks = mcsInputType == 0 ? m / 32 + 5 : a / 32 + 5 + m / 32;
    }
    const double needed = blocks * ReadBlockSeconds(link) + 0.15;
    return sweepSeconds >= needed;
}

} // namespace core

namespace core {

// Memory is emptied before the analyser is addressed, so a false result leaves the record cleared
// already while bSpectrumSmoothed keeps its old value.
bool ClearSpectra(OfflineHandler& window) {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    sp.lData.Clear();
    sp.lStartTime = 0;
    sp.dRealTime = 0;
    sp.lDeadTime = 0;
    sp.cyCounts = 0;
    sp.cyPdCounts = -1;
    sp.lPurCounter = -1;
    sp.sRemark1.clear();
    sp.sRemark2.clear();
    sp.sTitle = QStringLiteral(" [Unstarted measurement]");
    if (st.core.bMcaOnline) {
        if (sp.nMcaModel == devlink::model::Kib && !Done(devlink::QORN_START_ACQUIRE(1, 0), window)) {
            return false;
        }
        if (!Done(devlink::QORN_CLEAR_MEMORY(), window) || !Done(devlink::QORN_CLEAR_TIME(), window)) {
            return false;
        }
    }
    st.main.bSpectrumSmoothed = false;
    return true;
}

bool ClearAllRois(OfflineHandler& window) {
    ProgramState& st = State();
    // Zeroing the counts is enough to empty the tables; the old limits stay in Roi.
    st.main.tSpectrum.nRoiCount = {0, 0};
    return st.core.bMcaOnline ? WriteRoisToDevice(window) : true;
}

bool ClearMcsRois(OfflineHandler& window) {
    ProgramState& st = State();
    st.main.tSpectrum.nRoiCount[core::view::Mcs] = 0;
    return st.core.bMcaOnline ? WriteRoisToDevice(window) : true;
}

void ResetDisplayRanges() {
    ProgramState& st = State();
    const devlink::McaState& state = st.main.tSpectrum.tMcaState;
    st.display.nScaleMode[core::view::Mcs] = 0;
    st.display.nScaleMode[core::view::Mca] = 0;
    core::StoreView(st.display, core::view::Mca, core::WholeSpectrumView(state.nAdcChannels));
    core::StoreView(st.display, core::view::Mcs, core::WholeSpectrumView(state.nMcsChannels));
}

namespace {
// Shows the whole new channel count in the view; false when the view shows that count already.
bool TakeChannelCount(int view, int16_t channels) {
    display::DisplayVars& d = State().display;
    // The comparison is with the count the view shows, not with the one in tMcaState.
    if (d.nChannels[size_t(view)] == channels) {
        return false;
    }
    core::StoreView(d, view, core::WholeSpectrumView(channels));
    return true;
}
} // namespace

bool SetMcaChannelCount(OfflineHandler& window, int16_t channels) {
    if (!TakeChannelCount(core::view::Mca, channels)) {
        return true;
    }
    return ClearSpectra(window) && ResetEnergyCalibration(window);
}

bool SetMcsChannelCount(OfflineHandler& window, int16_t channels) {
    if (!TakeChannelCount(core::view::Mcs, channels)) {
        return true;
    }
    return ClearSpectra(window) && ClearMcsRois(window);
}

bool IsDwellTimeSufficient(int32_t dwellTime, int16_t adcChannels, int16_t mcsChannels, int16_t mcsInputType,
                           bool rejected) {
    const ProgramState& st = State();
    ReadoutLink link;
    link.online = st.core.bMcaOnline;
    link.interfaceId = st.core.nInterfaceId;
    link.baudRate = st.core.lBaudRate;
    link.zef = st.main.tSpectrum.nMcaModel == devlink::model::Zef;
    // The port is asked about only for an online link with a non-zero interface; -1 is its answer
    // for yes.
    link.usb = link.online && link.interfaceId != 0 && devlink::IS_CURRENT_USB_PORT() == -1;
    return IsDwellTimeSufficientOn(link, dwellTime, adcChannels, mcsChannels, mcsInputType, rejected);
}

} // namespace core
