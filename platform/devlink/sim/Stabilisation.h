#pragma once
// Gain drift and the analyser's peak stabilisation, on the simulated clock.
//
// Drift: a scintillator's light output, and so the gain, falls as the detector warms. The gain swings as a
// sine of kDriftPeriodSeconds with the amplitude that makes it fall by the given per cent a minute at the
// start; a fast drift swings within kMaxGainSwing over a shorter period instead, so that the whole swing
// stays within the stabilisation's reach. The detector's temperature takes as much of it as its gain per
// degree explains, within kMaxTemperatureSwing and kMaxDegreesPerMinute; the rest comes from the
// electronics (photomultiplier or preamplifier gain) and shows in no temperature.
//
// Stabilisation: while the setting is not 0 the analyser gathers the events of the stabilisation ROI in the
// spectrum it stabilises on (accepted, or rejected with bit 15 while it sorts by state) until the area or the
// time of one cycle is reached, takes their centroid and pulls its gain correction towards the target:
// correction x (1 + kDamping x (target / centroid - 1)), held within 1 +- kCorrectionLimit. The target is the
// given channel (mode 3 and up) or the centroid of the first cycle (modes 1 and 2); mode 2 first finds a ROI
// around the largest peak and keeps it, apart from the requested one, until the request, the setting or the
// gain changes. An empty ROI corrects nothing; switching off freezes the correction.
#include "platform/devlink/sim/Physics.h"

#include <cstdint>
#include <span>
#include <vector>

namespace devlink::sim {

inline constexpr double kDriftPeriodSeconds = 4 * 3600.0;
inline constexpr double kMaxGainSwing = 0.08;
inline constexpr double kMaxTemperatureSwing = 20.0;
inline constexpr double kMaxDegreesPerMinute = 1.0;
inline constexpr double kDamping = 0.8;
inline constexpr double kCorrectionLimit = 0.10;
// A KIB has no area and time of its own.
inline constexpr double kKibCycleArea = 3000;
inline constexpr double kKibCycleSeconds = 20;
// The gain may move this much (relative) before the rates follow it, by stretching the spectrum; beyond
// kModelRebuild they are computed again.
inline constexpr double kGainTolerance = 2e-4;
inline constexpr double kModelRebuild = 5e-3;

// The rates of `base` for a gain `factor` times its own: channel c takes what lay at c / factor, the total
// kept, and nothing outside the LLD..ULD window.
SpectrumModel ScaledModel(const SpectrumModel& base, double factor, int lowerLevel, int upperLevel);

// The correction as the analyser reports it: +-kCorrectionLimit is 9104 units up and 11142 down.
int32_t StabOffsetUnits(double correction);

// Relative gain change per degree of the detector type.
double GainPerDegree(DetectorType detector);

struct GainDrift {
    double percentPerMinute = 0; // the fall of the gain at the start; 0: a steady gain

    [[nodiscard]] bool Steady() const { return percentPerMinute == 0; }
    // Seconds of one swing: kDriftPeriodSeconds, shorter for a drift that would swing beyond kMaxGainSwing.
    [[nodiscard]] double PeriodSeconds() const;
    // Degrees above the detector's warm temperature after `seconds`.
    [[nodiscard]] double TemperatureOffset(DetectorType detector, double seconds) const;
    // The gain relative to the warm detector's.
    [[nodiscard]] double GainFactor(DetectorType detector, double seconds) const;
};

class StabilisationLoop {
public:
    // QORN_SET_STABILISATION: a new setting and ROI. A new non-zero setting or requested ROI starts the
    // search afresh; 0 freezes the correction.
    void Set(uint16_t setting, int roiBegin, int roiEnd);
    // The area and time of one cycle.
    void SetCycle(double area, double seconds);
    // Gain, high voltage or shaping changed: the correction is dropped and the search starts again.
    void Restart();

    [[nodiscard]] bool Active() const { return (setting_ & 0x7FFF) != 0; }
    [[nodiscard]] bool OnRejected() const { return (setting_ & 0x8000) != 0; }
    [[nodiscard]] double Correction() const { return correction_; }

    // Events of `liveSeconds` at the given rates (already the share of the stabilised spectrum) over
    // `realSeconds`; true when a cycle ended and the correction changed.
    bool Feed(std::span<const double> rates, double liveSeconds, double realSeconds, Rng& rng);
    // Real seconds until the running cycle ends at these rates (the time limit when the ROI is empty).
    [[nodiscard]] double SecondsToCycleEnd(std::span<const double> rates, double liveShare) const;

    // Read-outs.
    [[nodiscard]] int Cycles() const { return cycles_; }
    [[nodiscard]] double LastCentroid() const { return lastCentroid_; }
    [[nodiscard]] double Target() const { return target_; }
    // The ROI in use: the requested one, or in mode 2 the one found.
    [[nodiscard]] int RoiBegin() const { return roiBegin_; }
    [[nodiscard]] int RoiEnd() const { return roiEnd_; }

private:
    void StartSearch();
    void FindRoi(std::span<const double> rates);
    [[nodiscard]] double RoiRate(std::span<const double> rates) const;

    uint16_t setting_ = 0;
    int requestedBegin_ = 0;
    int requestedEnd_ = 0;
    int roiBegin_ = 0;
    int roiEnd_ = 0;
    double area_ = 5000;
    double seconds_ = 30;
    double correction_ = 1.0;
    double target_ = 0;
    bool targetFound_ = false;
    bool roiFound_ = false;
    std::vector<double> counts_; // expected events gathered per ROI channel
    double gathered_ = 0;
    double elapsed_ = 0;
    int cycles_ = 0;
    double lastCentroid_ = 0;
};

// The largest peak above the low-energy region: a ROI of about +-1.2 FWHM around it, 10 to 250 channels
// wide, from channel 4; nothing when the spectrum is empty.
struct PeakRoi {
    int begin = 0;
    int end = 0;
    bool found = false;
};
PeakRoi FindLargestPeakRoi(std::span<const double> rates);

} // namespace devlink::sim
