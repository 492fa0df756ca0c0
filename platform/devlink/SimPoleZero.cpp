// The simulated analyser's pole-zero answers and the count word that the pole-zero dialog reads in MCA mode.
#include "platform/devlink/SimAnalyser.h"

#include <algorithm>
#include <cmath>

namespace devlink::sim {

namespace {
// Above the optimum by more than this the analyser finds no zero offset to report.
constexpr int kOffsetBlindAbove = 700;
constexpr double kFineUnitsPerMv = 4;
constexpr int64_t kTicksPerSecond = 10000;
} // namespace

double SimAnalyser::PzcOffsetGain() const {
    // Each analyser's offset circuit has its own gain around the one the program assumes (32 on a ZEF, 5 on a
    // KIB): from 0.6 to 1.5 times it, fixed by the serial number, so that some analysers make the program's
    // search overshoot and others approach the optimum from one side.
    const double assumed = profile_.IsZef() ? 32.0 : 5.0;
    const uint32_t hash = uint32_t(profile_.serialNumber) * 2654435761u;
    const double share = double((hash >> 8) % 1000u) / 999.0;
    return assumed * (0.6 + 0.9 * share);
}

McaPzcResult SimAnalyser::PzcResultFor(int value) const {
    McaPzcResult result{};
    const bool pulses = CurrentSetup().highVoltage > 0.5 * profile_.operatingVoltage;
    const int off = profile_.pzcOptimum - value;
    if (!pulses)
        return result;
    if (-off > kOffsetBlindAbove) {
        // The offset lies beyond what the circuit measures: it reads saturated, not zero, and says so.
        result.nZeroOffset = -127;
        result.nFineOffset = -32768;
        return result;
    }
    result.nOffsetValid = 1;
    result.nZeroOffset = int16_t(std::clamp(std::lround(double(off) / PzcOffsetGain()), -127L, 127L));
    result.nFineOffset = int16_t(std::clamp(std::lround(double(off) * kFineUnitsPerMv), -32768L, 32767L));
    return result;
}

void SimAnalyser::NoteMcaSecondCounts(double countsPerSecond) {
    // In MCA mode the word holds the counts of the last whole second of the running acquisition.
    if (acq_.elapsedTicks >= kTicksPerSecond)
        acq_.lastChannelCounts = int32_t(std::min(countsPerSecond, 2147483647.0));
}

} // namespace devlink::sim
