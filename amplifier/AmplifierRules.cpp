/*
 * Pure conversions between gains, list positions, 16-bit codes and dialog text; nothing here keeps
 * state, so calls may come in any order.
 */
#include "amplifier/AmplifierRules.h"

#include "core/Rounding.h"
#include "core/TextHelpers.h"

#include <algorithm>

namespace amplifier {

QString CoarseGainEntry(int16_t gain) {
    // Two blanks per missing digit line the numbers up on the right in the dialog's font.
    const QString digits = QString::number(gain);
    // Gain 50 gets four blanks; a five-digit gain would give a negative count, which max holds at
    // 0.
    return QString(std::max<qsizetype>(0, 2 * (4 - digits.size())), QLatin1Char(' ')) + digits;
}

int CoarseGainIndex(int16_t gain) {
    const auto* found = std::find(kCoarseGains.begin(), kCoarseGains.end(), gain);
    return found == kCoarseGains.end() ? -1 : int(found - kCoarseGains.begin());
}

float MaxFineGainFor(int16_t coarseGain) {
    return coarseGain == 1000 ? 1.0f : 1.5f;
}

QString FineGainLabel(float maxFineGain) {
    return maxFineGain == 1.0f ? QStringLiteral("Fine Gain [ 0.5 - 1.0 ]:")
                               : QStringLiteral("Fine Gain [ 0.5 - 1.5 ]:");
}

uint16_t FineGainCode(double fineGain) {
    // 1.5 becomes 15000; even 6.5 gives 65000, below the mask's limit of 65535.
    const int64_t code = core::RoundHalfEven(fineGain * 10000.0);
    return static_cast<uint16_t>(static_cast<uint64_t>(code) & 0xFFFFu);
}

QString FineGainText(uint16_t code) {
    return core::FormatWithPoint(double(code) / 10000.0, QStringLiteral("0.0000"));
}

bool IsValidFineGain(double fineGain, float maxFineGain) {
    // Compared as float, the limit's type, so narrowing treats both sides alike.
    return fineGain >= 0.5 && static_cast<float>(fineGain) <= maxFineGain;
}

} // namespace amplifier
