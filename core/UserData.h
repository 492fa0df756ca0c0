#pragma once
// The analyser's user-data words: the part of the setup that this program keeps in the analyser between runs,
// under its application tag. Layout, tag rules and the shared writers.
#include "platform/devlink/McaRecords.h"
#include "platform/trend99/TrendParameters.h"

#include <QString>
#include <array>
#include <cstdint>

namespace core {

class OfflineHandler;

// Word numbers.
inline constexpr int16_t UserDataTrendOn = 0;
inline constexpr int16_t UserDataAppTag = 4;
inline constexpr int16_t UserDataHighVoltage = 5;
inline constexpr int16_t UserDataPreampPower = 6;
inline constexpr int16_t UserDataStabilisation = 7;
inline constexpr int16_t UserDataRepeat = 8;
inline constexpr int16_t UserDataLastHighVoltage = 9;
inline constexpr int16_t UserDataECal = 10; // 10, 11: third point; 12 to 15: channels 1, 2, energies 1, 2
inline constexpr int16_t UserDataMcsRois = 16;
inline constexpr int16_t UserDataMcaRois = 32;
inline constexpr int16_t UserDataTrendParameters = 48;
inline constexpr int16_t UserDataOptionFlags = 64;

// Bits of the option word.
inline constexpr int32_t kOptionWordValid = 1;
inline constexpr int32_t kOptionRejectedSpectrum = 2;

// Application tags.
inline const QString kTagVeltra = QStringLiteral("VLTR");
inline const QString kTagOldVeltra = QStringLiteral("MCS ");
inline const QString kTagSibling = QStringLiteral("VLTA");
inline const QString kTagOscilloscope = QStringLiteral("OSCI");

// Whether a setup under `tag` is taken over (a sibling's only when its state may be reused).
bool TagAllowsTakeOver(const QString& tag, bool siblingStateReusable);
// Whether the connection-time state of a sibling program's analyser may be reused: idle in MCA mode with MCS
// channels set, and not a busy ZEF.
bool IsDeviceStateReusableFor(const devlink::McaState& state, const devlink::McaStateZef& zef);

// Word 7: the user's stabilisation setting sign-extended, plus 0x10000 while stabilisation runs.
int32_t StabilisationWord(int16_t userSetting, bool stabilisationOn);
// Word 64 after setting or clearing `bits`; always marked valid.
int32_t OptionFlagsWord(int32_t oldWord, int32_t bits, bool set);

// The shared writers; a failed write ends in window.QORNOffline.
// Both ROI tables into words 16 and 32 on, each ended by a 0 word when it holds fewer than 16 ROIs.
[[nodiscard]] bool WriteRoisToDevice(OfflineHandler& window);
// The calibration into words 10 to 15.
[[nodiscard]] bool WriteEnergyCalibrationToDevice(OfflineHandler& window);
// Words 48 to 52 of trend parameters: the rates, both periods packed, the width, the error probability.
[[nodiscard]] std::array<int32_t, 5> TrendParameterWords(const trend99::TrendParameters& t);
// The trend parameters into words 48 to 52: the rates, both periods packed, the width, the error probability.
[[nodiscard]] bool WriteTrendParametersToDevice(OfflineHandler& window);
// Sets or clears bits of the option word 64 (ZEF only). A failed read closes the link without the window.
[[nodiscard]] bool SetDeviceOptionBit(OfflineHandler& window, int32_t bits, bool set);

} // namespace core
