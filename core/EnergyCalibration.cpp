/*
 * Fits a line or a parabola through calibration points and converts between channel and energy
 * with the result. The arithmetic runs in double and only the results are narrowed to float. The
 * functions ending in "With" take their coefficients from the caller; their shorter namesakes
 * fetch those in force from tSpectrum at each call, so a new calibration counts from the next
 * conversion on. A reset clears the calibration in memory first and then, when online, in the
 * analyser.
 */
#include "core/EnergyCalibration.h"

#include "core/ProgramState.h"
#include "core/UserData.h"

#include <cmath>

namespace core {

namespace {

constexpr double kMinGradient = 0.001; // keV per channel

// The caller must have checked that the span holds at least `count` values.
bool AllFinite(std::span<const float> values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[size_t(i)])) {
            return false;
        }
    }
    return true;
}

bool ComputeQuadratic(std::span<float> k, std::span<const float> ch, std::span<const float> en,
                      int channelCount) {
    if (ch.size() < 3 || en.size() < 3 || !AllFinite(ch, 3) || !AllFinite(en, 3)) {
        return false;
    }
    const double c0 = ch[0], c1 = ch[1], c2 = ch[2];
    const double e0 = en[0], e1 = en[1], e2 = en[2];
    if (c0 < 0 || c1 < 0 || c2 < 0) {
        return false;
    }
    // Two equal channels would make a divisor below zero.
    if (c0 == c1 || c0 == c2 || c1 == c2 || e0 == e1 || e0 == e2 || e1 == e2) {
        return false;
    }
    const double c[3] = {c0, c1, c2};
    const double e[3] = {e0, e1, e2};
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            // Each pair must be ordered alike in channel and energy: channel 100 at 300 keV with
            // channel 200 at 250 keV is refused.
            if ((e[i] > e[j]) != (c[i] > c[j])) {
                return false;
            }
        }
    }
    // Subtracting the point equations in pairs removes the offset, and combining the differences
    // removes the slope, which leaves the quadratic term. The points (0, 0), (1, 3) and (2, 8)
    // give q = -2 / -2 = 1, then s = 2 and o = 0.
    const double q = ((e0 - e1) * (c0 - c2) - (e0 - e2) * (c0 - c1)) /
                     ((c0 * c0 - c1 * c1) * (c0 - c2) - (c0 * c0 - c2 * c2) * (c0 - c1));
    const double s = ((e0 - e1) - (c0 * c0 - c1 * c1) * q) / (c0 - c1);
    const double o = e0 - s * c0 - q * c0 * c0;
    // Written before the gradient is judged, so a false result does not mean that the coefficients
    // are unchanged.
    k[0] = float(s);
    k[1] = float(o);
    if (k.size() >= 3) {
        k[2] = float(q);
    }
    // The gradient 2qc + s changes evenly with the channel, so testing both ends covers all
    // channels between. With 1024 channels, s = 0.5 and q = -0.0003 it ends at about -0.11, and
    // the fit is refused.
    const double gradientAtEnd = 2.0 * q * (double(channelCount) - 1.0) + s;
    return gradientAtEnd > kMinGradient && s > kMinGradient && std::isfinite(o);
}

} // namespace

bool ComputeEnergyCalibration(std::span<float> coefficients, std::span<const float> channels,
                              std::span<const float> energies, int points, int channelCount) {
    if (coefficients.size() < 2 || points < 1 || channels.empty() || energies.empty()) {
        return false;
    }
    if (points == 3) {
        return ComputeQuadratic(coefficients, channels, energies, channelCount);
    }
    // A single point makes a line through the origin.
    const float c0 = channels[0], e0 = energies[0];
    // A single point at channel 200 and 100 keV gives slope 0.5 and offset 0; one at channel 0
    // coincides with the origin's channel and is refused below.
    const float c1 = points >= 2 && channels.size() >= 2 ? channels[1] : 0.0f;
    const float e1 = points >= 2 && energies.size() >= 2 ? energies[1] : 0.0f;
    if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(e0) || !std::isfinite(e1) || c0 == c1) {
        return false;
    }
    const float slope = float((double(e0) - double(e1)) / (double(c0) - double(c1)));
    if (!std::isfinite(slope)) {
        return false;
    }
    // Clears the bend of an earlier three-point fit, which would otherwise be added to the new
    // line.
    if (coefficients.size() >= 3) {
        coefficients[2] = 0.0f;
    }
    coefficients[0] = slope;
    coefficients[1] = float(double(e0) - double(c0) * double(slope));
    return double(slope) >= kMinGradient;
}

float ChannelToEnergyWith(float channel, const ECalCoefficients& k) {
    const double c = channel;
    return float(double(k[2]) * c * c + c * double(k[0]) + double(k[1]));
}

float EnergyToChannelWith(float energy, const ECalCoefficients& k) {
    const double e = energy, s = k[0], o = k[1], q = k[2];
    // Written as a negation so that a NaN in the energy or the offset also ends here.
    if (!(e >= o)) {
        return 0.0f;
    }
    double channel = 0.0;
    if (q == 0.0) {
        // Cleared coefficients, as a reset leaves them, end here instead of dividing by zero.
        if (s == 0.0) {
            return 0.0f;
        }
        channel = (e - o) / s;
    } else {
        const double radicand = s * s - 4.0 * o * q + 4.0 * q * e;
        if (radicand < 0.0) {
            return 0.0f;
        }
        // With a positive slope this root lies on the rising branch. For s = 2, o = 0, q = 1 and 8
        // keV the radicand is 36 and the channel (6 - 2) / 2 = 2.
        channel = (std::sqrt(radicand) - s) / (2.0 * q);
    }
    return std::isfinite(channel) ? float(channel) : 0.0f;
}

float ChannelSpanToEnergyWith(float channel1, float channel2, const ECalCoefficients& k) {
    const double a = channel1, b = channel2;
    // The offset cancels out in a difference, and the order of the two channels does not matter.
    // With q = 1 and s = 2, channels 1 and 2 give 3 + 2 = 5 keV.
    return float(std::fabs(b * b - a * a) * double(k[2]) + std::fabs(b - a) * double(k[0]));
}

} // namespace core

namespace core {

namespace {
ECalCoefficients ActiveCalibration() {
    const core::SpectrumRecord& s = State().main.tSpectrum;
    return {s.fECalActSlope, s.fECalActOffset, s.fECalActSquare};
}
} // namespace

float ChannelToEnergy(float channel) {
    return ChannelToEnergyWith(channel, ActiveCalibration());
}
float EnergyToChannel(float energy) {
    return EnergyToChannelWith(energy, ActiveCalibration());
}
float ChannelSpanToEnergy(float channel1, float channel2) {
    return ChannelSpanToEnergyWith(channel1, channel2, ActiveCalibration());
}

void ResetEnergyCalibrationInMemory(core::SpectrumRecord& s) {
    s.nECalPoints = 2;
    s.fECalManCh = {0, 0, 0};
    s.fECalManKev = {0, 0, 0};
    s.fECalInpSlope = 0;
    s.fECalInpOffset = 0;
    s.fECalActSlope = 0;
    s.fECalActOffset = 0;
    s.fECalActSquare = 0;
    s.bEnergyAxis = false;
    s.nECalMethod = 1;
}

bool ResetEnergyCalibration(OfflineHandler& window) {
    ResetEnergyCalibrationInMemory(State().main.tSpectrum);
    // Offline the reset ends in memory and counts as done; online the result is that of the write.
    if (State().core.bMcaOnline) {
        return WriteEnergyCalibrationToDevice(window);
    }
    return true;
}

} // namespace core
