/*
 * Packs short names, floats and repeat settings into signed 32-bit words and unpacks them again.
 * Names and repeat settings are shifted as unsigned values; floats keep their exact bit pattern.
 */
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>
#include <bit>

namespace qornfncs {

int32_t AppNameToUserData(QStringView tag) {
    uint32_t word = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(tag.size(), 4); ++i) {
        const char16_t c = tag[i].unicode();
        const uint32_t byte = c <= 0xFF ? c : uint32_t{'?'};
        // The first character takes the lowest byte, so "AB" becomes 0x4241.
        word |= byte << (8 * i);
    }
    return static_cast<int32_t>(word);
}

QString UserDataToAppName(int32_t word) {
    QString tag;
    // Unsigned shifts bring in zeros, so this ends after four bytes at most; a zero byte ends the
    // name earlier.
    for (auto bits = static_cast<uint32_t>(word); bits & 0xFF; bits >>= 8)
        tag += QLatin1Char(static_cast<char>(bits & 0xFF));
    return tag;
}

int32_t FloatToUserData(float value) {
    return std::bit_cast<int32_t>(value);
}

float UserDataToFloat(int32_t word) {
    return std::bit_cast<float>(word);
}

std::array<int32_t, 2> ECalToUserData(ECalPoint point) {
    return {FloatToUserData(point.fChannel), FloatToUserData(point.fEnergy)};
}

ECalPoint UserDataToECal(int32_t firstWord, int32_t secondWord) {
    return {UserDataToFloat(firstWord), UserDataToFloat(secondWord)};
}

namespace {
constexpr int kRunningBit = 24;
constexpr int kKindShift = 25;
constexpr uint32_t kKindMask = 0x7F;
} // namespace

int32_t RepeatDataToUserData(int32_t count, bool running, int16_t kind) {
    const auto cycles = static_cast<uint32_t>(std::clamp(count, 0, kMaxRepeatCount));
    // Only the low seven bits of the kind are kept: -1 reads back as 127.
    const uint32_t bits =
        cycles | uint32_t{running} << kRunningBit | (static_cast<uint32_t>(kind) & kKindMask) << kKindShift;
    return static_cast<int32_t>(bits);
}

int16_t UserDataToRepeatData(int32_t word, int32_t& count, bool& running) {
    const auto bits = static_cast<uint32_t>(word);
    // The clamp limit doubles as the mask, so it must be an unbroken run of low one bits below the
    // running bit.
    count = static_cast<int32_t>(bits & static_cast<uint32_t>(kMaxRepeatCount));
    running = (bits >> kRunningBit & 1) != 0;
    return static_cast<int16_t>(bits >> kKindShift & kKindMask);
}

} // namespace qornfncs
