/*
 * Translates between the setting word and the dialog's captions, and works out ROI limits, target
 * limits and function keys. LoadCaptions goes from word to captions and SettingToSend back again,
 * so both must agree on the fixed captions such as "auto". Results depend on the arguments alone:
 * no device, program state or widget is touched.
 */
#include "stabilisation/StabRules.h"

#include "core/Rounding.h"

#include <cmath>

namespace stabilisation {

// scale stays 0 in the whole part and becomes 0.1 at the first point; a second point ends the
// reading. "12.5" gives 12, "auto" gives 0, and 70000 wraps to 4464.
uint16_t CaptionNumber(const QString& caption) {
    double value = 0;
    double scale = 0;
    for (const QChar ch : caption) {
        if (ch == QLatin1Char('.') && scale == 0) {
            scale = 0.1;
            continue;
        }
        // isDigit also accepts digits of other scripts; the second test keeps to ASCII, which the
        // subtraction of '0' needs.
        if (!ch.isDigit() || ch.unicode() > '9') {
            break;
        }
        const int digit = ch.unicode() - '0';
        if (scale == 0) {
            value = value * 10 + digit;
        } else {
            value += digit * scale;
            scale /= 10;
        }
    }
    return uint16_t(core::RoundHalfEven(value) & 0xFFFF);
}

StabLoaded LoadCaptions(const StabLoadInput& in) {
    StabLoaded out;
    out.userSetting = in.userSetting;
    const QString begin = QString::number(in.roiBegin);
    const QString end = QString::number(in.roiEnd);
    const bool on = in.stabCentroid != 0;
    if (in.zef) {
        // The setting in force wins; only when stabilisation is off does the user's last choice
        // fill the captions.
        const uint16_t word = on ? in.stabCentroid : in.userSetting;
        const uint16_t mode = DecodeStabWord(word).mode;
        if (mode == kAutoTargetAndRoi || (!on && mode == 0)) {
            out.captions = {kAuto, kAuto, kAuto, {}};
        } else if (mode == kAutoTarget) {
            out.captions = {begin, end, kAuto, {}};
        } else {
            out.captions = {begin, end, QString::number(mode), {}};
        }
        out.captions.gating =
            DecodeStabWord(word).rejected && in.gatingMode == kGatingSortByState ? kRejected : kAccepted;
        if (on) {
            out.userSetting = in.stabCentroid;
        }
        return out;
    }
    out.captions.roiBegin = begin;
    out.captions.roiEnd = end;
    if (on) {
        out.captions.centroid = in.stabCentroid == kAutoTarget ? kAuto : QString::number(in.stabCentroid);
        out.userSetting = in.stabCentroid;
    } else {
        // On a KIB that is switched off, no choice (0) and automatic target (1) both show as
        // "auto".
        out.captions.centroid = in.userSetting <= kAutoTarget ? kAuto : QString::number(in.userSetting);
    }
    return out;
}

std::optional<StabSend> SettingToSend(const StabOkInput& in) {
    if ((!in.ticked && !in.wasOn) || in.centroid.isEmpty()) {
        return std::nullopt;
    }
    const uint16_t r =
        in.zef && in.gating == kRejected && in.gatingMode == kGatingSortByState ? kRejectedBit : 0;
    StabSend out;
    out.roiBegin = AsStored(CaptionNumber(in.roiBegin));
    out.roiEnd = AsStored(CaptionNumber(in.roiEnd));
    if (in.centroid != kAuto) {
        // The target fills the low 15 bits, so adding sets bit 15: 500 on the rejected spectrum
        // becomes 33268.
        out.userSetting = uint16_t(CaptionNumber(in.centroid) + r);
    } else if (in.zef && in.roiBegin == kAuto) {
        out.userSetting = uint16_t(kAutoTargetAndRoi + r);
        // Switched on, the automatic ROI spans the whole spectrum, 0 to 4095 for 4096 channels.
        out.roiBegin = in.ticked ? 0 : kOffAutoRoiBegin;
        out.roiEnd = in.ticked ? int16_t(in.channels - 1) : kOffAutoRoiEnd;
    } else {
        out.userSetting = uint16_t(kAutoTarget + r);
    }
    // Switching off sends 0 as the setting, while the user word keeps the choice with bit 16
    // clear, so it can be shown again at the next loading.
    out.setting = in.ticked ? out.userSetting : 0;
    out.userWord = UserWordOf(out.userSetting, in.ticked);
    return out;
}

double StabRoiEndLimit(int channels, bool zef) {
    return zef ? channels - 4.0 : double(channels) / 32 * 31 - 4;
}

bool ValidStabRoi(int begin, int end, int channels, bool zef) {
    const int width = end - begin;
    return width >= 9 && width <= 249 && begin >= 4 && end <= StabRoiEndLimit(channels, zef);
}

bool ValidTarget(int target, int begin, int end) {
    return begin + 4 <= target && target <= end - 4;
}

// For 4096 channels this gives 4095 on a ZEF and 3967 on a KIB, 3 above the ROI end limits of 4092
// and 3964.
int16_t OpenUld(int channels, bool zef) {
    return zef ? int16_t(channels - 1) : core::RoundToInt16(double(channels) / 32 * 31 - 1);
}

int32_t StabKeyMask(const StabKeyInput& in) {
    // The base sets F1, F3, F6 and F12; a ZEF adds F2, and F5 too when gating sorts by state.
    int32_t mask = in.zef ? (in.gatingMode == kGatingSortByState ? 0x837 : 0x827) : 0x825;
    if (in.online) {
        mask |= 0x8;
    }
    if (in.channels > 128) {
        // The widest view puts the spectrum on 512 columns, 8 channels each for 4096. There only
        // F7 is set, at 0.25 only F8, and in between both.
        const float widest = float(in.channels) / 512;
        if (in.channelsPerColumn != widest) {
            mask |= 0x80;
            if (in.channelsPerColumn != 0.25f) {
                mask |= 0x40;
            }
        } else {
            mask |= 0x40;
        }
    }
    if (in.energyCalibration) {
        mask |= 0x100;
    }
    // F11 needs an automatic ROI, or a set ROI whose target is automatic or valid.
    if (in.autoRoi || (in.roiSet && (in.autoTarget || in.targetValid))) {
        mask |= 0x400;
    }
    return mask;
}

} // namespace stabilisation
