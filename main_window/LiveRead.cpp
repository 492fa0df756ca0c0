/*
 * Turns the view's channels per point and first channel into a list of device calls, then runs
 * that list into the 512 display points. Planning touches no device, so a failure is reported by
 * ReadLivePoints alone.
 */
#include "main_window/LiveRead.h"

#include "core/Rounding.h"
#include "platform/devlink/Devlink.h"

#include <algorithm>

namespace main_window {

// Bit 0 of view chooses amplitude (1, 3) or MCS (0, 2). An MCS of the input rate keeps the plain
// selector even when rejected pulses are shown.
int16_t LiveSelector(int view, bool zef, bool showRejected, int16_t mcsInputType) {
    const bool rejected = zef && showRejected;
    if ((view & 1) != 0)
        return rejected ? devlink::selector::Amplitude + devlink::selector::Rejected
                        : devlink::selector::Amplitude;
    return rejected && mcsInputType != devlink::mcsinput::InputRate
               ? devlink::selector::Mcs + devlink::selector::Rejected
               : devlink::selector::Mcs;
}

LiveReadPlan PlanLiveRead(float channelsPerPoint, int16_t firstChannel, int16_t selector) {
    LiveReadPlan plan;
    const float c = channelsPerPoint;
    if (c >= 1.0f) {
        // Each start is computed from the unrounded c, so the rounding of perValue does not add up
        // from call to call. With c = 4 and first channel 0 the 16 calls start at 0, 128, 256 and
        // so on to 1920.
        const int16_t perValue = core::RoundToInt16(c);
        for (int p = 0; p < kLivePoints; p += kValuesPerRead) {
            // Channel positions are single precision, as the view keeps them.
            const float first = static_cast<float>(p) * c + static_cast<float>(firstChannel);
            plan.reads.push_back({core::RoundToInt16(first), perValue, selector, static_cast<int16_t>(p)});
        }
        return plan;
    }
    // Zoomed in: one channel a value, as many as the points show; a channel count that is not positive reads
    // nothing.
    const float spread = std::max(c, 0.0f) * static_cast<float>(kLivePoints);
    // With c = 0.25 spread is 128 and last is 127, so k takes 0, 32, 64 and 96. With c = 0 last is
    // -1 and the loop never runs.
    const int64_t last = core::RoundHalfEven(spread - 1.0f);
    for (int64_t k = 0; k <= last && k < kLivePoints; k += kValuesPerRead) {
        plan.reads.push_back({core::RoundToInt16(static_cast<double>(firstChannel) + static_cast<double>(k)),
                              1, selector, static_cast<int16_t>(k)});
    }
    plan.firstEmptyPoint =
        static_cast<int16_t>(std::clamp<int64_t>(core::RoundHalfEven(spread), 0, kLivePoints));
    return plan;
}

bool ReadLivePoints(const LiveReadPlan& plan, std::span<uint32_t, kLivePoints> points) {
    for (const SpectrumRead& read : plan.reads) {
        // Every planned call fills 32 points inside the 512.
        if (read.point < 0 || read.point + kValuesPerRead > kLivePoints)
            return false;
        if (devlink::QORN_QUERY_SPECTRA_EX(read.firstChannel, read.channelsPerValue, read.selector,
                                           points.data() + read.point) != 0)
            return false;
    }
    // Calls come in blocks of 32 and can overshoot: a spread of 51.2 reads 64 points, and points
    // 51 to 511 are zeroed here.
    std::fill(points.begin() + plan.firstEmptyPoint, points.end(), 0u);
    return true;
}

} // namespace main_window
