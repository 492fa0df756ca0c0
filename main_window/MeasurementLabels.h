#pragma once
// The texts of the measurement labels under the main diagram (dead time, count rate, integral or preset real
// time, elapsed real time) and the device warnings that the poll shows in the program's message window.
#include "platform/devlink/McaRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace main_window {

// What the labels are made of.
struct MeasurementLabelInputs {
    devlink::McaState state{};
    devlink::McaStateZef zef{};
    int16_t model = devlink::model::Zef;
    bool online = false;
    bool acquiring = false;
    bool evaluationScreen = false;
    int16_t presentation = 0; // bit 0: the view
    bool additionalSpectrum = false;
    QString additionalDataLabel;
    double realTime = 0;        // s, of the spectrum in memory
    int32_t deadTime = 0;       // ms, of the spectrum in memory
    uint64_t integral = 0;      // of the presented row over the view's channels
    uint64_t traceIntegral = 0; // of the neutron trace over the MCS channels
};

struct MeasurementLabelTexts {
    bool countsShown = false;  // LabelCounts (0), (1)
    bool waitingShown = false; // LabelWaiting
    bool deadTimeShown = false;
    QString deadTimeCaption;          // LabelDt (0)
    QString deadTimeValue;            // LabelDt (1)
    std::optional<QString> countRate; // LabelCps; nullopt keeps the text it has
    QString presetIntegral;           // LabelPresetIntegral
    QString elapsed;                  // LabelElapsed

    friend bool operator==(const MeasurementLabelTexts&, const MeasurementLabelTexts&) = default;
};

[[nodiscard]] MeasurementLabelTexts ComputeMeasurementLabels(const MeasurementLabelInputs& in);

// A ZEF whose firmware gives times to 0.1 ms and the count rate (0x1300 on).
[[nodiscard]] bool IsRecentZef(int16_t model, const devlink::McaStateZef& zef);
// A KIB, or a ZEF with a power module: the analyser sets and watches the detector's high voltage.
[[nodiscard]] bool HasPowerModule(int16_t model, const devlink::McaStateZef& zef);
// Whole seconds of one MCS sweep: a ZEF's time per channel is in 100 us, a KIB's in 10 ms.
[[nodiscard]] uint64_t SweepSeconds(int16_t model, const devlink::McaState& state,
                                    const devlink::McaStateZef& zef);
// The sum of the first `channels` counts, each unsigned.
[[nodiscard]] uint64_t SumCounts(std::span<const uint32_t> row, int channels);

// The inputs from the program state.
[[nodiscard]] MeasurementLabelInputs MeasurementLabelInputsFromState();

// Shows at most one warning about the analyser's condition (high voltage off by inhibit or power failure, low
// battery, slow processor clock, ADC overflow) through the message window.
void ShowDeviceWarnings();

} // namespace main_window
