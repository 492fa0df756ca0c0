#pragma once
// The automatic fine gain of the visual amplifier window without a window: the target range offered for a
// ROI, and the controller that, reading by reading, waits until the centroid has settled and scales the fine
// gain by the ratio of target to centroid until the centroid lies within 0.4 channel of the target or the
// gain stops changing.
#include <array>
#include <cstdint>
#include <optional>

namespace visual_view {

// The targets the dialog accepts for a ROI and the target it offers, in channels.
struct TargetRange {
    float target = 0;
    float lowerBound = 0;
    float upperBound = 0;
};

// For the cursor channel `cursor` inside the ROI nBegin .. nEnd: 5 channels off each end when the ROI is at
// least 20 channels wide (difference of its limits), else a quarter of its width; the target is the cursor
// channel moved into that range.
[[nodiscard]] TargetRange TargetRangeFor(float cursor, int16_t roiBegin, int16_t roiEnd);

class AutoGainController {
public:
    // A centroid moving by less than this in the sum of its last five changes would never count as settled
    // once it lies within 0.4 channel of the target (5 x 0.4): the settling test never goes below it.
    static constexpr float kSettleFloor = 2.0F;
    static constexpr int kRing = 5;

    enum class Outcome {
        Moving,  // the centroid has not settled yet; nothing to do
        Change,  // send the new fine gain and restart the acquisition
        Finished // the centroid is on target, or the gain no longer changes: the run ends, nothing is sent
    };
    struct Step {
        Outcome outcome = Outcome::Moving;
        int32_t fineGain = 0; // the new fine gain (Change), or the one worked out (Finished)
    };

    // A run towards `targetChannels` from the centroid read last.
    void Start(float targetChannels, float centroid);
    // One reading of the centroid (0: the analyser found no peak) at the fine gain in force.
    [[nodiscard]] Step Reading(float centroid, int32_t fineGain, int32_t maxFineGain);

    [[nodiscard]] float Target() const { return target_; }
    [[nodiscard]] float SettleLimit() const { return settleLimit_; }
    [[nodiscard]] int16_t Readings() const { return readings_; }
    [[nodiscard]] const std::array<float, kRing>& Changes() const { return changes_; }

private:
    void Seed(float centroid);

    float target_ = 0;
    float settleLimit_ = 0;
    float lastCentroid_ = 0;
    int16_t readings_ = 0;
    // The last absolute changes of the centroid; kept from one run to the next, as the window keeps them.
    std::array<float, kRing> changes_{};
};

} // namespace visual_view
