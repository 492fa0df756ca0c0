#pragma once
// Energy calibration: a quadratic in the channel, E(c) = quadratic x c^2 + slope x c + offset, fitted exactly
// through two or three channel/energy points or typed in by hand. Coefficient arrays are ordered slope,
// offset, quadratic.
#include "core/SpectrumRecord.h"

#include <array>
#include <span>

namespace core {

class OfflineHandler;

using ECalCoefficients = std::array<float, 3>;

// Fills `coefficients` (two or three elements) from the points; true when the result is a usable calibration.
// Three points must be non-negative, distinct in channel and energy and rise together; the gradient must
// exceed 0.001 keV per channel at channel 0 and at the last channel. One or two points give a straight line
// (one point is paired with channel 0, energy 0) usable from a slope of 0.001. A straight line that is too
// flat is still written; points that cannot give a line leave the coefficients untouched.
[[nodiscard]] bool ComputeEnergyCalibration(std::span<float> coefficients, std::span<const float> channels,
                                            std::span<const float> energies, int points, int channelCount);

float ChannelToEnergyWith(float channel, const ECalCoefficients& k);
// The channel of an energy; 0 below the offset and where no channel has that energy.
float EnergyToChannelWith(float energy, const ECalCoefficients& k);
float ChannelSpanToEnergyWith(float channel1, float channel2, const ECalCoefficients& k);

// The same with the calibration in force in tSpectrum.
float ChannelToEnergy(float channel);
float EnergyToChannel(float energy);
float ChannelSpanToEnergy(float channel1, float channel2);

// Two points at zero, no coefficients, the channel axis; written into the analyser when online (a failed
// write ends in window.QORNOffline). The two-point fit is kept.
[[nodiscard]] bool ResetEnergyCalibration(OfflineHandler& window);
// The same without the analyser.
void ResetEnergyCalibrationInMemory(core::SpectrumRecord& spectrum);

} // namespace core
