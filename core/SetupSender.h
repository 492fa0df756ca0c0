#pragma once
// Programming a whole setup into the connected analyser from the live device records, and switching its high
// voltage off.
#include "platform/devlink/McaRecords.h"

#include <cstdint>

namespace core {

// True when the whole setup was sent, and at once when the program is offline; false after a failed call,
// when the main window's QORNOffline has run.
[[nodiscard]] bool SendSetupToDevice();
// True once the measured high voltage reads 0.
[[nodiscard]] bool SwitchHighVoltageOff();

// The core clock the analyser accepts for a setting, by firmware, edition and the analyser's own limits.
int16_t CorrectedCoreClock(int16_t coreClock, int16_t zefFirmware, bool dalv, uint8_t minimum,
                           uint8_t maximum);
// Whether the RS232 line of the extension port is programmed.
bool SendsExtensionRs232(uint8_t extPortCaps, bool dalv);
// Whether the evaluation filter type is sent, and may be.
bool SendsEvalFilter(int16_t filterType, uint32_t featureFlags, uint32_t featureFlags2);
// A KIB takes no TDF below 100; such a value becomes 800.
int16_t CorrectedTdf(int16_t tdf);

// Limits of the waits on the analyser.
inline constexpr int kHighVoltageTolerance = 10; // V
inline constexpr int kCountdownSeconds = 30;
inline constexpr int kHighVoltagePollMs = 200;
// Longest wait for the high voltage: what its ramp needs plus a margin, at least a minute.
int64_t HighVoltageWaitLimitMs(int fromVolts, int toVolts);

} // namespace core
