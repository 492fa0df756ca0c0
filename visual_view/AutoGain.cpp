/*
 * Picks a target channel within a ROI and steers the fine gain until the centroid reaches it.
 * Start seeds the settling test; each Reading adds one change to the ring and, once settled, works
 * out a gain and seeds the next round.
 */
#include "visual_view/AutoGain.h"

#include "core/Rounding.h"
#include "visual_view/AmplifierRules.h"

#include <algorithm>
#include <cmath>

namespace visual_view {

TargetRange TargetRangeFor(float cursor, int16_t roiBegin, int16_t roiEnd) {
    // A width of 20 from 100 gives 105 to 115; a width of 19 gives 104.75 to 114.25. The end must
    // not lie before the beginning, or the clamp gets crossed bounds.
    const int width = roiEnd - roiBegin;
    TargetRange range;
    if (width >= 20) {
        range.lowerBound = static_cast<float>(roiBegin + 5);
        range.upperBound = static_cast<float>(roiEnd - 5);
    } else {
        range.lowerBound = static_cast<float>(roiBegin) + static_cast<float>(width) / 4;
        range.upperBound = static_cast<float>(roiEnd) - static_cast<float>(width) / 4;
    }
    range.target = std::clamp(cursor, range.lowerBound, range.upperBound);
    return range;
}

void AutoGainController::Seed(float centroid) {
    settleLimit_ = 5 * std::abs(target_ - centroid);
    // Element 4 is overwritten by the fifth reading: no reading before it can count as settled.
    changes_[kRing - 1] = std::max(settleLimit_, kSettleFloor);
    readings_ = 0;
}

void AutoGainController::Start(float targetChannels, float centroid) {
    target_ = targetChannels;
    Seed(centroid);
    lastCentroid_ = centroid;
}

AutoGainController::Step AutoGainController::Reading(float centroid, int32_t fineGain, int32_t maxFineGain) {
    changes_[static_cast<size_t>(readings_ % kRing)] = std::abs(centroid - lastCentroid_);
    lastCentroid_ = centroid;
    ++readings_;
    float sum = 0;
    for (const float change : changes_) {
        sum += change;
    }
    if (sum >= std::max(settleLimit_, kSettleFloor)) {
        return {Outcome::Moving, fineGain};
    }

    const int32_t g0 = fineGain;
    // Renews the settling limit from this centroid, so the tests below judge the present distance.
    Seed(centroid);
    double g = g0;
    if (centroid != 0) {
        const double ratio = static_cast<double>(target_ / centroid);
        // At 10000, target 500 and centroid 480 give 10417.
        g = settleLimit_ > kSettleFloor ? g0 * ratio : g0 * std::sqrt(ratio);
    }
    const int64_t rounded = std::clamp<int64_t>(core::RoundHalfEven(g), kMinFineGain, maxFineGain);
    const auto next = static_cast<int32_t>(rounded);
    if (settleLimit_ < kSettleFloor || next == g0) {
        return {Outcome::Finished, next};
    }
    return {Outcome::Change, next};
}

} // namespace visual_view
