#include "core/ProgramState.h"
#include "main_window/MeasurementLabels.h"
#include "main_window/SpecialMessage.h"

namespace main_window {
namespace {

enum : int32_t {
    kPowerFail = 10006,
    kHvInhibit = 10007,
    kBattery = 10008,
    kSlowClock = 10012,
    kAdcOverflow = 10013,
};

bool FirmwareAtLeast(const devlink::McaStateZef& zef, uint16_t version) {
    return static_cast<uint16_t>(zef.nFirmwareVersion) >= version;
}

} // namespace

void ShowDeviceWarnings() {
    MainVars& m = core::State().main;
    const SpectrumRecord& s = m.tSpectrum;
    const devlink::McaState& st = s.tMcaState;
    const bool zef = s.nMcaModel == devlink::model::Zef;
    bool free = true;

    if (HasPowerModule(s.nMcaModel, s.tMcaStateZef)) {
        const bool powerFail = (st.byStatusFlags & devlink::status::PowerFail) != 0;
        if (!m.bReportHvShutdown && !powerFail && st.nAcquisitionState != devlink::acqstate::PowerFailure &&
            st.nHvInhibitSignal == 0)
            m.bReportHvShutdown = true;
        if (m.bReportHvShutdown && st.nHvInhibitSignal == 1) {
            SpecialMsgBox(QStringLiteral("HV inhibit! Check detector.\r\rHV is turned off."), kHvInhibit);
            free = false;
        } else if (m.bReportHvShutdown && powerFail) {
            SpecialMsgBox(QStringLiteral("MCA power fail! Charge battery.\r\rHV is turned off."), kPowerFail);
            free = false;
        }

        if (!zef || s.tMcaStateZef.nEdition != devlink::edition::Dalv) {
            const int16_t capacity = st.nBatteryCapacity;
            if (free && capacity < m.nBatteryReportLevel && capacity <= 10 && capacity != 0) {
                SpecialMsgBox(QStringLiteral("Battery capacity is only ") + QString::number(capacity) +
                                  QStringLiteral("%!\r\rCharge Battery."),
                              kBattery);
                m.nBatteryReportLevel = capacity;
                free = false;
            }
            if (capacity > m.nBatteryReportLevel + 3) {
                if (capacity > 10 && MessageWindowHelpContext() == kBattery)
                    UnloadMessageWindow();
                m.nBatteryReportLevel = capacity;
            }
        }
    }

    // The two checks below read the ZEF's own counters: a KIB has none.
    if (!zef || !m.bAcquiring || !FirmwareAtLeast(s.tMcaStateZef, 0x1304))
        return;
    if (free && m.bReportSlowClock && !m.bSlowClockSuppressed && s.tMcaStateZef.nEdition < 3 &&
        s.tMcaStateZef.nCoreClock < 6 && st.lRealTime != 0) {
        const double perSecond = static_cast<uint32_t>(s.tMcaStateZef.lDiscardedCycles) /
                                 static_cast<double>(static_cast<uint32_t>(st.lRealTime));
        if (perSecond > 50) {
            SpecialMsgBox(QStringLiteral("The MCA-ZEF runs too slow to analyze all ADC samples!\r\r"
                                         "Increase the processor clock."),
                          kSlowClock, false, 0, true);
            free = false;
        }
    }
    // An overflow time of 0 has no rate to judge: no warning.
    if (free && m.bReportAdcOverflow && !m.bAdcOverflowSuppressed && st.nCoarseGain > 2 &&
        s.tMcaStateZefEx.nAdcOverflowTime != 0) {
        const double rate = static_cast<uint32_t>(s.tMcaStateZefEx.lAdcOverflows) /
                            static_cast<double>(static_cast<uint16_t>(s.tMcaStateZefEx.nAdcOverflowTime));
        if (rate > 10)
            SpecialMsgBox(QStringLiteral("The ADC overflow rate is very high!\r\rReduce the coarse gain."),
                          kAdcOverflow, false, 0, true);
    }
}

} // namespace main_window
