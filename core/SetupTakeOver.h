#pragma once
// Taking over the setup that this program (or an older or sibling one) left in the analyser, right after the
// link has been opened: the application tag decides, then a fixed chain of readers restores the setup.
#include "core/SpectrumRecord.h"

#include <array>
#include <cstdint>
#include <span>

namespace core {

class OfflineHandler;

// Fills sDeviceAppTag from word 4; an analyser left in oscilloscope mode is reset first and asked again.
// A failed call ends in window.QORNOffline.
[[nodiscard]] bool ReadApplicationTag(OfflineHandler& window);
// Whether the connection-time state of an analyser tagged by the sibling program may be reused.
[[nodiscard]] bool IsDeviceStateReusable();

// The user's stabilisation setting from word 7 of the words in lUserDataBuffer, as F4 takes it.
void TakeStabilisationSetting();

// The readers of the chain: each closes the link itself after a failed call (bMcaOnline cleared).
[[nodiscard]] bool ReadOptionFlagsFromDevice();
[[nodiscard]] bool ReadRoisFromDevice();
[[nodiscard]] bool ReadEnergyCalibrationFromDevice();
[[nodiscard]] bool ReadRepeatModeFromDevice();
[[nodiscard]] bool RestorePreamplifierPower();
[[nodiscard]] bool ReadTrendParametersFromDevice();
[[nodiscard]] bool SwitchDeviceToMcsMode();

enum class TakeOverResult {
    LinkLost, // the tag could not be read or a reader failed: the link is closed
    Declined, // the analyser carries another program's setup (or a sibling's that may not be reused)
    TakenOver,
};
// The whole take-over as the start-up, the connect command and the reconnection run it: the tag, the
// connection copies into the live records with the model rule, the chain of readers, and the warnings armed.
[[nodiscard]] TakeOverResult TakeOverDeviceSetup(OfflineHandler& window);

// Adopts the connection-time records as the live ones and sets the model and the time base from them.
void AdoptConnectionRecords();

// MCS time per channel of the live setup in units of 100 us.
int64_t TimePerChannel100us(const core::SpectrumRecord& spectrum);

// Timing of the analyser's own repeat, in ms.
struct SweepTiming {
    int32_t watch = 0;        // until then the poll keeps its slow pace
    int32_t wait = 0;         // when the sweep's end is asked for
    int32_t pollInterval = 0; // between cycles
};
SweepTiming ComputeSweepTiming(int64_t timePerChannel100us, int mcsChannels, int32_t baudRate);
// The timing of the analyser's own repeat (modes 1 and 4) from the live MCS setup; other repeat modes leave
// it as it is.
void UpdateSweepTiming();
// A KIB on a 38400 Bd link cannot read a sweep out before the next one ends.
bool KibRepeatTooFast(int adcChannels, int mcsChannels, uint16_t timePerChannel10ms);

// Reads a ROI table from its words (a 0 word ends it): reversed, negative and out-of-spectrum pairs are
// dropped. Returns the number of ROIs kept.
int16_t DecodeRoiTable(std::span<const int32_t> words, int channels,
                       std::array<core::RoiLimits, core::kMaxRois>& table);

} // namespace core
