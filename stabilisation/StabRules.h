#pragma once
// The stabilisation setting and its rules, pure. One 16-bit word carries a setting: the low 15 bits are the
// mode (0 off or no choice, 1 automatic target in the given ROI, 2 automatic target and ROI, from 3 the
// target channel), bit 15 picks the rejected spectrum. The word is unsigned throughout: a target with the
// rejected bit does not fit a signed 16-bit number.
#include <QString>

#include <cstdint>
#include <optional>

namespace stabilisation {

inline constexpr uint16_t kRejectedBit = 0x8000;
inline constexpr uint16_t kModeMask = 0x7FFF;
inline constexpr uint16_t kAutoTarget = 1;
inline constexpr uint16_t kAutoTargetAndRoi = 2;
// User-data word 7 holds the user's setting in its low 16 bits and, in bit 16, whether it is in force.
inline constexpr int16_t kUserWord = 7;
inline constexpr uint32_t kUserWordOn = 0x10000;
inline constexpr int16_t kGatingSortByState = 2;

struct StabWord {
    uint16_t mode = 0;
    bool rejected = false;
};

[[nodiscard]] constexpr StabWord DecodeStabWord(uint16_t word) {
    return {uint16_t(word & kModeMask), (word & kRejectedBit) != 0};
}
[[nodiscard]] constexpr uint16_t EncodeStabWord(StabWord w) {
    return uint16_t((w.mode & kModeMask) | (w.rejected ? kRejectedBit : 0));
}
// The same word as the records hold it (signed 16 bit) and back.
[[nodiscard]] constexpr uint16_t AsWord(int16_t stored) {
    return uint16_t(stored);
}
[[nodiscard]] constexpr int16_t AsStored(uint16_t word) {
    return int16_t(word);
}
[[nodiscard]] constexpr int32_t UserWordOf(uint16_t setting, bool on) {
    return int32_t(uint32_t(setting) | (on ? kUserWordOn : 0u));
}
[[nodiscard]] constexpr uint16_t SettingOfUserWord(int32_t word) {
    return uint16_t(uint32_t(word) & 0xFFFFu);
}

// The captions of the dialog's working copy.
inline const QString kAuto = QStringLiteral("auto");
inline const QString kAccepted = QStringLiteral("accepted");
inline const QString kRejected = QStringLiteral("rejected");
inline const QString kUngated = QStringLiteral("ungated");
inline const QString kNotAvailable = QStringLiteral("n.a.");

// A caption read as a number: its leading decimal number ("." separator, reading stops at any other
// character, none gives 0), rounded halves to even and kept to 16 bits.
[[nodiscard]] uint16_t CaptionNumber(const QString& caption);

// The four captions the dialog shows for the analyser's state at loading.
struct StabCaptions {
    QString roiBegin;
    QString roiEnd;
    QString centroid;
    std::optional<QString> gating; // none on a KIB: the label keeps its design caption
};

struct StabLoadInput {
    bool zef = true;
    uint16_t stabCentroid = 0; // McaState.nStabCentroid, the setting in force
    uint16_t userSetting = 0;  // nStabUserSetting
    int16_t roiBegin = 0;
    int16_t roiEnd = 0;
    int16_t gatingMode = 0;
};

struct StabLoaded {
    StabCaptions captions;
    uint16_t userSetting = 0; // nStabUserSetting after loading
};

[[nodiscard]] StabLoaded LoadCaptions(const StabLoadInput& in);

// What OK sends (online) or stores (offline): the user's setting S, the setting put in force and its ROI,
// and user-data word 7.
struct StabSend {
    uint16_t userSetting = 0;
    uint16_t setting = 0;
    int16_t roiBegin = 0;
    int16_t roiEnd = 0;
    int32_t userWord = 0;
};

struct StabOkInput {
    bool zef = true;
    bool ticked = false;
    bool wasOn = false; // the setting at loading was not 0
    QString centroid;
    QString roiBegin;
    QString roiEnd;
    QString gating;
    int16_t gatingMode = 0;
    int16_t channels = 0;
};

// Nothing when the box is cleared and stabilisation was off at loading, or when the target caption is empty.
[[nodiscard]] std::optional<StabSend> SettingToSend(const StabOkInput& in);

// The ROI of a switched-off automatic setting, which the analyser keeps.
inline constexpr int16_t kOffAutoRoiBegin = 4;
inline constexpr int16_t kOffAutoRoiEnd = 120;

// ---- The visual window's rules.
// The last channel a stabilisation ROI may reach: channels - 4 on a ZEF, 31/32 of the channels less 4 on a
// KIB (whose top 1/32 never counts).
[[nodiscard]] double StabRoiEndLimit(int channels, bool zef);
// A marked ROI: 9 to 249 channels between its limits, from channel 4, up to the end limit.
[[nodiscard]] bool ValidStabRoi(int begin, int end, int channels, bool zef);
// A manual target lies at least 4 channels inside the ROI at both ends.
[[nodiscard]] bool ValidTarget(int target, int begin, int end);
// The ULD the visual window opens the window to: channels - 1 on a ZEF, rounded(channels / 32 x 31 - 1) on a
// KIB.
[[nodiscard]] int16_t OpenUld(int channels, bool zef);
// The warning that a ROI lies outside the discriminator window.
[[nodiscard]] constexpr bool RoiOutsideWindow(int begin, int end, int lld, int uld) {
    return begin < lld || end > uld;
}

// The function keys of the visual window (bit i: F(i + 1)).
struct StabKeyInput {
    bool zef = true;
    int16_t gatingMode = 0;
    bool online = false;
    int channels = 0;
    float channelsPerColumn = 1;
    bool energyCalibration = false;
    bool autoRoi = false;
    bool autoTarget = false;
    bool roiSet = false;
    bool targetValid = false;
};
[[nodiscard]] int32_t StabKeyMask(const StabKeyInput& in);

} // namespace stabilisation
