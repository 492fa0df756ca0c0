#pragma once
// The rules of the KIB amplifier dialog that need no window: the coarse-gain list, the fine-gain code and
// its text, and the range of a typed fine gain.
#include <QString>

#include <array>
#include <cstdint>

namespace amplifier {

inline constexpr std::array<int16_t, 9> kCoarseGains = {2, 5, 10, 20, 50, 100, 200, 500, 1000};

// The list entry of a gain, its number right-aligned by leading blanks.
[[nodiscard]] QString CoarseGainEntry(int16_t gain);
// The list index of a gain, -1 for a gain outside the list.
[[nodiscard]] int CoarseGainIndex(int16_t gain);
// The highest fine gain accepted with a coarse gain: 1.0 at 1000, else 1.5.
[[nodiscard]] float MaxFineGainFor(int16_t coarseGain);
[[nodiscard]] QString FineGainLabel(float maxFineGain);
// The fine gain as the analyser carries it: times 10000, rounded, as an unsigned 16-bit code.
[[nodiscard]] uint16_t FineGainCode(double fineGain);
// The code shown as a fine gain, "0.0000".
[[nodiscard]] QString FineGainText(uint16_t code);
// A typed fine gain is valid from 0.5 up to the highest, both included.
[[nodiscard]] bool IsValidFineGain(double fineGain, float maxFineGain);

} // namespace amplifier
