#include "core/SetupSender.h"

#include <algorithm>
#include <cstdlib>

namespace core {

int16_t CorrectedCoreClock(int16_t coreClock, int16_t zefFirmware, bool dalv, uint8_t minimum,
                           uint8_t maximum) {
    int16_t value = coreClock;
    if (zefFirmware <= 0x1405) {
        value = std::max<int16_t>(value, 4);
        if (dalv) {
            value = std::min<int16_t>(value, 4);
        }
    } else {
        // An analyser that reports its limits reversed still gets a value inside the upper one.
        value = std::max<int16_t>(value, minimum);
        value = std::min<int16_t>(value, maximum);
    }
    return value;
}

bool SendsExtensionRs232(uint8_t extPortCaps, bool dalv) {
    const bool skip = (extPortCaps & 0x01) == 0 && ((extPortCaps & 0x07) == 0 || dalv);
    return !skip;
}

bool SendsEvalFilter(int16_t filterType, uint32_t featureFlags, uint32_t featureFlags2) {
    const bool lfRejection = (featureFlags & devlink::feature::LfRejectionFilter) != 0;
    const bool slowRise = (featureFlags2 & devlink::feature2::SlowRiseFilter) != 0;
    if (!lfRejection && !slowRise) {
        return false;
    }
    switch (filterType) {
    case 0:
        return true;
    case 1:
        return lfRejection;
    case 2:
        return slowRise;
    default:
        return false;
    }
}

int16_t CorrectedTdf(int16_t tdf) {
    return tdf < 100 ? int16_t(800) : tdf;
}

int64_t HighVoltageWaitLimitMs(int fromVolts, int toVolts) {
    // A detector supply ramps at some tens of volts per second; 25 V/s is slower than any we drive.
    constexpr int64_t kMsPerVolt = 40;
    constexpr int64_t kMarginMs = 30000;
    constexpr int64_t kMinimumMs = 60000;
    const int64_t span = std::llabs(int64_t(toVolts) - int64_t(fromVolts));
    return std::max(kMinimumMs, span * kMsPerVolt + kMarginMs);
}

} // namespace core
