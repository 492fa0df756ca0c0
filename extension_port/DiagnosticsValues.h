#pragma once
// The diagnostics window's choices and texts: which frames a model shows and where they stand, and how each
// reading of the device records is written. Pure: the window hands in the records and shows the results.
#include "platform/devlink/Devlink.h"
#include "platform/devlink/McaRecords.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace extension_port {

// "MCA-ZEF Tolv" and the other editions' captions of frame 0; nothing for an edition word outside the table.
[[nodiscard]] std::optional<QString> ZefCaption(int16_t edition, uint16_t serialNumber);
// 0x0102 as "01.02" (ZEF) and 0x0412 as "0412" (KIB).
[[nodiscard]] QString ZefVersionText(int16_t version);
[[nodiscard]] QString KibVersionText(int16_t version);
// A whole number preceded by a blank when it is not negative.
[[nodiscard]] QString BlankSigned(int64_t value);

// What the loading chooses, frames 1 to 8, with the changes to the controls.
struct DiagnosticsLayout {
    std::array<bool, 9> frameShown{};    // index 1 to 8
    bool preampVoltagesVisible = false;  // the four voltages and their "V"
    bool preamp24CurrentsHidden = false; // edition 1 and Ristel with a power module: "n.a." for the units
    bool frame4CaptionCurrents = false;  // "Voltages / Currents"
    bool frame4PowerSupply = false;      // "Power supply:" with the wider value
    bool externalTemperatures = false;   // second row of frame 6, 360 twips more
    bool analogInputs = false;           // frame 7
    std::array<int, 9> top{};            // twips
    int height = 0;                      // the window's height in twips
};
struct DiagnosticsRecords {
    int16_t model = 0;
    devlink::McaState state{};
    devlink::McaPower power{};
    devlink::McaStateZef zef{};
    devlink::McaStateZefEx2 zefEx2{};
    devlink::McaVoltageCurrentEx voltageCurrentEx{};
};
[[nodiscard]] DiagnosticsLayout ChooseFrames(const DiagnosticsRecords& r);

// The detector's type name (up to its first NUL, at most 32 characters) with its material.
[[nodiscard]] QString DetectorTypeText(const char (&typeName)[32], int16_t material);

// High voltage in volts from the monitor reading: x 3000 / 2499, truncated.
[[nodiscard]] int64_t HighVoltageVolts(int32_t monitor);
// "+12.06" from 193 sixteenths.
[[nodiscard]] QString SupplyVoltageText(char sign, uint8_t raw, int perVolt);
[[nodiscard]] QString MilliText(int32_t milli); // 5012 -> "5.012"
// Condition P: the +-24 V currents and the supply voltages are filled.
[[nodiscard]] bool PreampFilled(const DiagnosticsRecords& r);
[[nodiscard]] QString InhibitText(int16_t mode, int16_t signal);

// Frame 4: the supply line and the high voltage of a power module.
struct PowerModuleTexts {
    QString supply;
    QString highVoltage;
};
[[nodiscard]] PowerModuleTexts PowerModuleLine(const DiagnosticsRecords& r);

// Pin voltages: (reading - offset) / scale / (1 + gain / 1000), at least 0. The scale of the records is used
// from firmware 0x2003 on, 3200 where it is 0 or the firmware older.
[[nodiscard]] double PinScale(uint16_t scale, int16_t firmwareVersion);
[[nodiscard]] double PinVolts(int16_t reading, int8_t offset, int8_t gain, double scale);
// The resistance on pin 5 with the current source on; nothing where a divisor is 0.
[[nodiscard]] std::optional<double> Pin5Resistance(uint16_t source, int16_t inputResistance, double volts);
// "> 8000", the ohms rounded halves away from zero, or "n.a." without a resistance.
[[nodiscard]] QString ResistanceText(std::optional<double> ohms);
// The detector's thermistor (B = 3530 K): "24.99 °C" for 1000 ohms, "n.a." outside 400 to 8000 ohms.
[[nodiscard]] QString ThermistorText(double ohms);
// A temperature in 1/128 °C, "n.a." for -32768.
[[nodiscard]] QString Temperature128Text(int16_t value);
// The KIB's detector temperature in 0.1 °C.
[[nodiscard]] QString KibTemperatureText(int32_t tenths);

} // namespace extension_port
