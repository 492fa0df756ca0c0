#pragma once
// The ZEF amplifier dialog's two transfer steps as sequences of device commands: the dialog's settings to
// the analyser (whole for OK, a subset before a tool opens) and the settings found at load back. The
// sequences are worked out from the live records as they stand, which is what the analyser compares against:
// the two record queries inside a sequence refresh records that nothing later in it reads. Pure; the dialog
// runs the commands and stops at the first failure.
#include "core/SpectrumRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace amplifier {

enum class ZefOp {
    Mark, // no call: the spectra count as invalid
    SetGain,
    ShapingLow,
    ShapingHigh,
    ShapingPair,
    TriggerFilter,
    Baseline,
    PolarityPos,
    PolarityNeg,
    AmplifierPos,
    AmplifierNeg,
    PileUp,
    PzcManual,
    Stabilisation,
    OffsetDac,
    FlatTop,
    FlatTop2,
    Jitter,
    EvalFilter,
    TriggerParam,
    CoreClock,
    SamplingRate,
    MinEventDistance,
    QueryEx2,
    QueryEx3,
};

struct ZefCommand {
    ZefOp op = ZefOp::Mark;
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
    bool marks = false; // the spectra count as invalid once it succeeded
    bool operator==(const ZefCommand&) const = default;
};
using ZefCommands = std::vector<ZefCommand>;

// The call as the device log writes it ("QORN_SET_GAIN(10, 5000)"); a mark reads "mark".
[[nodiscard]] std::string Text(const ZefCommand& command);
[[nodiscard]] std::vector<std::string> Texts(const ZefCommands& commands);

// The five trigger parameters: 0 and 1 coefficients in sixteenths, 2 the fixed threshold x 16384, 3 and 4 the
// direct input's fixed threshold and baseline.
struct TriggerParams {
    int16_t coefficient = 0;
    int16_t coefficientDirect = 0;
    int32_t fixedThreshold = 0;
    int16_t fixedThresholdDirect = 0;
    int16_t fixedBaselineDirect = 0;
    bool operator==(const TriggerParams&) const = default;
};
[[nodiscard]] TriggerParams TriggerParamsOf(const core::SpectrumRecord& live);

// The values the dialog copies at load.
struct ZefHeld {
    int16_t coarseGain = 0;
    uint16_t fineGain = 0;
    int16_t pzcValue = 0;
    int16_t shapingSelect = 0;
    int16_t inputPolarity = 0;
    int16_t pileUp = 0;
    int16_t stabCentroid = 0;
    uint8_t shapingLow = 0;
    uint8_t shapingHigh = 0;
    uint8_t triggerFilterLow = 0;
    uint8_t triggerFilterHigh = 0;
    int16_t offsetDac = 0;
    int16_t flatTop = 0;
    int16_t flatTopMax = 0;
    int16_t evalFilter = 0;
    uint8_t jitter = 0;
    uint8_t baseline = 0;
    int16_t minEventDistance = 0;
    int16_t coreClock = 0;
    uint8_t samplingRate = 0;
    TriggerParams trigger;
};
// Everything but the stabilisation, which is taken only online when the dialog switches it off.
[[nodiscard]] ZefHeld HeldOf(const core::SpectrumRecord& live);

// The dialog's controls as they stand. A list index of -1 means nothing is selected.
struct ZefControls {
    int coarseIndex = -1;
    uint16_t fineGain = 0; // x 10000
    double shapingUs = 0;
    double flatTopUs = 0;
    double minEventUs = 0;
    int triggerFilterIndex = -1;
    int baselineIndex = -1;
    int polarityIndex = -1;
    bool pileUp = false;
    bool jitter = false;
    int evalIndex = -1;
    int clockIndex = -1;
    int samplingIndex = -1;
    TriggerParams trigger;
};

// Which steps a run takes (the numbers of the send sequence) and the differences of the tools.
enum class SendRun { Ok, Amplifier, Pzc, Oscilloscope, DacOffset };

struct ZefContext {
    uint32_t triggerFilterMask = 0;
    int16_t clockBase = 0; // code of clock entry 0; clockIndex -1 or no clock offered sends none
    bool clockOffered = false;
};

// The send sequence of a run against the live records.
[[nodiscard]] ZefCommands SendSequence(SendRun run, const ZefControls& controls, const ZefHeld& held,
                                       const ZefContext& context, const core::SpectrumRecord& live);
// The restore sequence online.
[[nodiscard]] ZefCommands RestoreSequence(const ZefHeld& held, const core::SpectrumRecord& live);
// Offline: the values held at load written into the live records.
void RestoreOffline(const ZefHeld& held, core::SpectrumRecord& live);
// OK offline: the controls written into the live records; true when a written value differs from its value
// held at load.
[[nodiscard]] bool ConfirmOffline(const ZefControls& controls, const ZefHeld& held, const ZefContext& context,
                                  core::SpectrumRecord& live);
// Whether OK finds the settings that shift the peaks unchanged (the live records as they stand).
[[nodiscard]] bool PeakSettingsUnchanged(int16_t coarseGain, uint16_t fineGain, const ZefHeld& held,
                                         const core::SpectrumRecord& live);
// The coarse gain a run sends: the entry's value, or the analyser's own when nothing is selected.
[[nodiscard]] int16_t CoarseGainOf(int coarseIndex, const core::SpectrumRecord& live);

} // namespace amplifier
