/*
 * Packs parts of the setup into the 32-bit user words kept in the analyser and decides when a
 * stored setup may be taken over. The small functions at the top only compute; the writers below
 * take their values from State() and send word after word through Done with the caller's window. A
 * writer stops at its first failed word and returns false, so the words sent before it stay
 * changed.
 */
#include "core/UserData.h"

#include "core/DeviceCalls.h"
#include "core/ProgramState.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>

namespace core {

bool TagAllowsTakeOver(const QString& tag, bool siblingStateReusable) {
    return tag == kTagVeltra || tag == kTagOldVeltra || (tag == kTagSibling && siblingStateReusable);
}

bool IsDeviceStateReusableFor(const devlink::McaState& state, const devlink::McaStateZef& zef) {
    if (state.nMode != devlink::mode::Mca || state.nMcsChannels == 0) {
        return false;
    }
    // zef counts only when the state is that of a ZEF; otherwise its busy field is ignored.
    return !(devlink::IsZefState(state) && zef.nBusy != 0);
}

int32_t StabilisationWord(int16_t userSetting, bool stabilisationOn) {
    // The setting is signed, so bit 16 alone does not tell whether stabilisation runs: -1 gives
    // 0x0000FFFF when on and 0xFFFFFFFF when off, while 5 gives 0x00010005 and 0x00000005.
    const int64_t word = int64_t(userSetting) + (stabilisationOn ? 0x10000 : 0);
    return int32_t(uint32_t(uint64_t(word) & 0xFFFFFFFFu));
}

int32_t OptionFlagsWord(int32_t oldWord, int32_t bits, bool set) {
    const int32_t word = set ? (oldWord | bits) : (oldWord & ~bits);
    // Set last, so that a caller clearing bit 1 cannot drop the valid mark.
    return word | kOptionWordValid;
}

} // namespace core

namespace core {

bool WriteRoisToDevice(OfflineHandler& window) {
    const core::SpectrumRecord& sp = State().main.tSpectrum;
    constexpr std::array<int16_t, core::kViews> kFirstWord{UserDataMcsRois, UserDataMcaRois};
    for (size_t view = 0; view < kFirstWord.size(); ++view) {
        const int count = std::clamp<int>(sp.nRoiCount[view], 0, core::kMaxRois);
        for (int i = 0; i < count; ++i) {
            const core::RoiLimits& roi = sp.Roi[view][size_t(i)];
            const int32_t word = qornfncs::IntegersToUserData(roi.nEnd, roi.nBegin);
            if (!Done(devlink::QORN_SET_USER_DATA(int16_t(kFirstWord[view] + i), word), window)) {
                return false;
            }
        }
        // A full table gets no end word: after 16 MCS ROIs it would fall on word 16 + 16 = 32, the
        // first MCA ROI.
        if (count < core::kMaxRois &&
            !Done(devlink::QORN_SET_USER_DATA(int16_t(kFirstWord[view] + count), 0), window)) {
            return false;
        }
    }
    return true;
}

// The position in the array is the offset from word 48, so the order here is the layout in the
// analyser.
std::array<int32_t, 5> TrendParameterWords(const trend99::TrendParameters& t) {
    return {t.lMinCountingRate, t.lMaxCountingRate, qornfncs::IntegersToUserData(t.nMinPeriod, t.nMaxPeriod),
            int32_t(t.nIntervalWidth), qornfncs::FloatToUserData(t.fErrorProbability)};
}

bool WriteTrendParametersToDevice(OfflineHandler& window) {
    int16_t word = UserDataTrendParameters;
    for (const int32_t value : TrendParameterWords(State().main.tSpectrum.Trend99)) {
        if (!Done(devlink::QORN_SET_USER_DATA(word++, value), window))
            return false;
    }
    return true;
}

bool WriteEnergyCalibrationToDevice(OfflineHandler& window) {
    const core::SpectrumRecord& sp = State().main.tSpectrum;
    const auto write = [&window](int16_t word, int32_t value) {
        return Done(devlink::QORN_SET_USER_DATA(word, value), window);
    };
    using qornfncs::FloatToUserData;
    // A slope and offset calibration has no channels: words 12 and 13 become 0, and words 10 and
    // 11 keep what they held.
    if (sp.nECalMethod == 2) {
        return write(12, 0) && write(13, 0) && write(14, FloatToUserData(sp.fECalActSlope)) &&
               write(15, FloatToUserData(sp.fECalActOffset));
    }
    if (!write(12, FloatToUserData(sp.fECalManCh[0])) || !write(13, FloatToUserData(sp.fECalManCh[1])) ||
        !write(14, FloatToUserData(sp.fECalManKev[0])) || !write(15, FloatToUserData(sp.fECalManKev[1]))) {
        return false;
    }
    // Zeros are written when there is no third point, so that one from an earlier calibration does
    // not stay behind.
    std::array<int32_t, 2> third{0, 0};
    if (sp.nECalPoints == 3) {
        third = qornfncs::ECalToUserData({sp.fECalManCh[2], sp.fECalManKev[2]});
    }
    return write(UserDataECal, third[0]) && write(UserDataECal + 1, third[1]);
}

bool SetDeviceOptionBit(OfflineHandler& window, int32_t bits, bool set) {
    ProgramState& st = State();
    if (st.main.tSpectrum.nMcaModel != devlink::model::Zef) {
        return true;
    }
    // The word is written back whole, so it is read first to keep the option bits not named in
    // `bits`.
    if (!DoneOrClose(QueryUserWords(UserDataOptionFlags))) {
        return false;
    }
    const int32_t word = OptionFlagsWord(st.core.lUserDataBuffer[0], bits, set);
    st.core.lUserDataBuffer[0] = word;
    return Done(devlink::QORN_SET_USER_DATA(UserDataOptionFlags, word), window);
}

} // namespace core
