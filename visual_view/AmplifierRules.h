#pragma once
// The rules of the visual amplifier window that need no window: the coarse-gain ring, the fine-gain bounds
// and its adaptive step, the two hint lines and the centroid readout with the offer of the automatic fine
// gain.
#include <QString>
#include <cstdint>
#include <utility>

namespace visual_view {

inline constexpr int32_t kMinFineGain = 5000; // ten-thousandths: a factor of 0.5
// Widest ROI (difference of its limits) whose centroid is queried, and the narrowest that offers F10.
inline constexpr int kMaxCentroidWidth = 249;
inline constexpr int kMinAutoGainWidth = 10;

// The next coarse gain along 2, 5, 10 ... 1000 in a ring; a gain outside the list stays.
[[nodiscard]] int16_t NextCoarseGain(int16_t gain, bool up);
[[nodiscard]] bool IsListedCoarseGain(int16_t gain);
// The highest fine gain: 65000 on a ZEF, else 10000 at coarse gain 1000 and 15000 below.
[[nodiscard]] int32_t MaxFineGain(int16_t coarseGain, bool zef);

// One fine-gain step. A step that would pass a bound does nothing (false) and is not shortened. After a
// step the step size adapts: 1 off a multiple of 10, 10 off a multiple of 100, 100 from 10 off a multiple
// of 1000, else it stays.
[[nodiscard]] bool StepFineGain(int32_t& fineGain, int16_t& step, bool up, int32_t maxFineGain);

struct GainHintInput {
    bool externalAmplifier = false;
    bool autoGainRunning = false;
    bool coarseGainFeature = true;
    int16_t coarseGain = 0;
    int32_t fineGain = 0;
    int32_t maxFineGain = 0;
};
// The first and second hint line.
[[nodiscard]] std::pair<QString, QString> GainHints(const GainHintInput& in);

// The centroid readout of a ROI `width` channels wide (difference of its limits): the ROI is too wide to
// ask for one, or the analyser's answer (0: none found) in channels or keV.
[[nodiscard]] QString TooWideText();
[[nodiscard]] QString NoRoiText();
[[nodiscard]] QString CentroidText(float centroid, bool energyAxis);
// Whether F10 is offered for a found centroid of a ROI that wide.
[[nodiscard]] bool OffersAutoGain(int width, bool externalAmplifier);

} // namespace visual_view
