#pragma once
// The ZEF extension port's six parts A to F: which feature codes each part offers on this analyser, the texts
// of their list entries, the conflicts between the RS232 features, the order in which a pulser's period and
// width reach the analyser, the pulser dialog's checks and the RS232 settings. Pure: the windows hand in the
// records.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace extension_port {

constexpr int kParts = 6; // A to F; a part's index is also its line number for the device routines
enum Part { A = 0, B = 1, C = 2, D = 3, E = 4, F = 5 };
constexpr uint8_t kFastTriggerCode = 15;

// The default masks before they are narrowed (bit n: code n offered).
constexpr std::array<uint16_t, kParts> kDefaultMasks = {0x0031, 0x00F3, 0x003F, 0x0073, 0x000F, 0x8E47};

// The list text of a code on a part; empty where the part has no such feature. Part B, code 4, reads
// "Signal passing" on the Dalv and Fesk editions.
[[nodiscard]] QString FeatureText(int part, int code, int16_t edition);

// What the loading of the window narrows the masks by.
struct MaskInputs {
    int16_t firmwareVersion = 0; // McaStateZef.nFirmwareVersion, compared signed
    int16_t edition = 0;
    uint8_t extPortCaps = 0;                     // McaStateZefEx.byExtPortCaps
    uint32_t featureFlags2 = 0;                  // McaStateZefEx2.lFeatureFlags2
    std::array<int16_t, kParts> analyserMasks{}; // McaStateZefEx3.nExtPortPartMask, used from firmware 0x2003
};
[[nodiscard]] std::array<uint16_t, kParts> PartMasks(const MaskInputs& in);

// The number of set bits of the mask below bit `code`.
[[nodiscard]] int16_t FeatureToListIndex(uint16_t mask, int code);
// The bit number of the (index + 1)-th set bit; 0 below index 0, 15 at or beyond the number of set bits.
[[nodiscard]] uint8_t ListIndexToFeature(uint16_t mask, int index);

// A part's list: "off" and the offered codes in ascending order, each entry with its code.
struct PartList {
    QStringList texts;
    std::vector<uint8_t> codes;
    int selected = 0;
    bool enabled = false;
};
// The current code selects its entry. A current code the mask does not offer keeps an entry of its own, so
// that OK sends it back unchanged instead of reprogramming the part; a mask of 1 leaves the list disabled on
// that entry.
[[nodiscard]] PartList BuildPartList(int part, uint16_t mask, uint8_t currentCode, int16_t edition);

// What a choice in a part's list does: the "Configure ..." button's state (nothing: left as it is) and, for a
// conflicting RS232 choice, the message, after which the last accepted entry is selected again.
struct ChoiceOutcome {
    std::optional<bool> configureEnabled;
    bool undo = false;
    QString message;
};
[[nodiscard]] ChoiceOutcome Choose(int part, uint8_t code, int16_t edition, int16_t firmwareVersion,
                                   const QString& textA, const QString& textB, const QString& textC);

// The pulsers: the part each sits on, its line, polarity bit and unit.
struct PulserRef {
    int part;
    int16_t line;
    uint8_t polarityBit;
    int16_t nPulser; // 2: the dialog counts in 10 us
};
[[nodiscard]] PulserRef PulserOf(int part, int16_t edition);

// The calls that bring the analyser from (oldPeriod, oldWidth) to (period, width) so that its period stays
// above its width at every step; values equal to the old ones are not sent.
struct PulserStep {
    bool period; // else the width
    uint32_t value;
    bool operator==(const PulserStep&) const = default;
};
[[nodiscard]] std::vector<PulserStep> PulserSendOrder(uint32_t oldPeriod, uint32_t oldWidth, uint32_t period,
                                                      uint32_t width);

// The pulser dialog's entries, checked as numbers: a text of digits whose value lies in the entry's range.
[[nodiscard]] std::optional<uint64_t> DecimalValue(const QString& text);
[[nodiscard]] bool PeriodValid(const QString& text, bool tenMicroseconds);
[[nodiscard]] bool WidthValid(const QString& text, bool tenMicroseconds);
// The note under the entries: nothing while either is empty; "Note!" / "Period > Width" (OK when both are
// valid) while the width is below the period; else "Error!" / "Period <= Width".
struct PulserNote {
    bool shown = false;
    bool error = false;
    bool okEnabled = false;
};
[[nodiscard]] PulserNote CheckPulser(const QString& period, const QString& width, bool periodValid,
                                     bool widthValid);

// The RS232 dialog lists core::kRs232BaudRates; the entry of a divisor, that of "4800" for an unknown one.
[[nodiscard]] int BaudIndexOfDivisor(uint16_t divisor);
struct Rs232Choices {
    int wordLength = 3; // entry: 0 "5" ... 3 "8"
    int parity = 0;     // 0 "None", 1 "Odd", 2 "Even"
    int stopBits = 0;   // 0 "1", 1 "1.5", 2 "2"
};
[[nodiscard]] Rs232Choices ChoicesOfFormat(int16_t format);
[[nodiscard]] uint8_t FormatOfChoices(const Rs232Choices& choices);

// Part A or C works as RS232 (code 4 or 5).
[[nodiscard]] bool Rs232Receiving(const uint8_t* codes);
[[nodiscard]] bool Rs232Buffering(const uint8_t* codes);

} // namespace extension_port
