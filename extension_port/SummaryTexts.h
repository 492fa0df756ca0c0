#pragma once
// The value texts of the two setup summaries (KIB and ZEF), from the live device records and the spectrum in
// memory. Pure: the windows hand in the records and show the texts.
#include "platform/devlink/McaRecords.h"

#include <QString>

#include <array>

namespace extension_port {

struct SummaryRecords {
    devlink::McaState state{};
    devlink::McaPower power{};
    devlink::McaSystemData system{};
    devlink::McaStateZef zef{};
    bool online = false;
    bool rejectedSpectrumOn = false; // tSpectrum.bRejectedSpectrumOn
    int16_t stabUserSetting = 0;     // tSpectrum.nStabUserSetting
};

// "+ 1200", "- 800".
[[nodiscard]] QString HighVoltageText(const devlink::McaState& s);
[[nodiscard]] QString InhibitModeText(int16_t mode);
[[nodiscard]] QString McsInputText(int16_t type);
[[nodiscard]] QString SwitchText(int value);

struct KibSummary {
    std::array<QString, 5> mca;       // channels, energy threshold, LLD, ULD, ADC input
    std::array<QString, 6> amplifier; // coarse, fine, shaping time, polarity, pile-up, PZC
    std::array<QString, 2> hv;
    std::array<QString, 4> preampPower; // +12, -12, +24, -24
    QString stabilization;
    std::array<QString, 3> mcs; // channels, time per channel, input type
    // Greyed until enabled: the MCA frame with channels, threshold and ADC input; LLD and ULD; the amplifier.
    bool mcaEnabled = false;
    bool windowEnabled = false;
    bool amplifierEnabled = false;
};
[[nodiscard]] KibSummary BuildKibSummary(const SummaryRecords& r);
[[nodiscard]] QString KibShapingTime(const SummaryRecords& r);
[[nodiscard]] QString KibStabilization(const devlink::McaState& s);

struct ZefSummary {
    bool hvTab = false, amplitudeTabs = false, gatingTab = false; // available tabs
    std::array<QString, 2> hv;
    std::array<QString, 4> mcs;
    std::array<QString, 5> mca;
    std::array<QString, 11> amplifier;
    std::array<QString, 4> gating;
    std::array<QString, 7> stabilization; // indices as the labels: 0 on/off ... 6 spectrum
};
[[nodiscard]] ZefSummary BuildZefSummary(const SummaryRecords& r);
[[nodiscard]] QString TriggerFilterText(int code);
[[nodiscard]] QString BaselineRestoringText(int n);

} // namespace extension_port
