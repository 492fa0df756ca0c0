#include "platform/devlink/sim/ZefSignal.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace devlink::sim {

namespace {

constexpr double kAdcValues = 16384;
// Relative noise of each trigger filter (codes 0 to 5) and the time over which it sums, in µs.
constexpr std::array<double, 6> kFilterNoise = {1.0, 0.85, 0.9, 0.75, 0.55, 0.5};
constexpr std::array<double, 6> kFilterUs = {0.1, 0.2, 0.3, 0.4, 0.8, 1.2};

double FilterNoise(int code) {
    return code >= 0 && code < 6 ? kFilterNoise[size_t(code)] : 1.0;
}
double FilterUs(int code) {
    return code >= 0 && code < 6 ? kFilterUs[size_t(code)] : 0.2;
}

// How long the charge of a slow detector takes to arrive, µs: a flat top shorter than this loses part of
// each pulse, and the loss varies from pulse to pulse.
double CollectionUs(DetectorType detector) {
    switch (detector) {
    case DetectorType::CsI:
        return 1.0;
    case DetectorType::CdZnTe:
        return 1.2;
    case DetectorType::HPGe:
        return 0.6;
    default:
        return 0;
    }
}

// Moves every channel's rate to c x scale, blurred by a Gaussian of relSigma x c, area kept.
void Remap(std::vector<double>& rate, double scale, double relSigma) {
    const int n = int(rate.size());
    std::vector<double> out(rate.size(), 0.0);
    for (int c = 0; c < n; ++c) {
        const double r = rate[size_t(c)];
        if (r <= 0)
            continue;
        const double mu = c * scale;
        const double sigma = relSigma * c;
        if (sigma < 0.3) {
            const int k = int(std::lround(mu));
            if (k >= 0 && k < n)
                out[size_t(k)] += r;
            continue;
        }
        const int lo = std::max(0, int(std::floor(mu - 4 * sigma))),
                  hi = std::min(n - 1, int(std::ceil(mu + 4 * sigma)));
        double below = 0.5 * std::erfc(-((lo - 0.5) - mu) / (sigma * std::sqrt(2.0)));
        for (int k = lo; k <= hi; ++k) {
            const double above = 0.5 * std::erfc(-((k + 0.5) - mu) / (sigma * std::sqrt(2.0)));
            out[size_t(k)] += r * (above - below);
            below = above;
        }
    }
    rate.swap(out);
}

} // namespace

double TriggerNoiseAdc(const ZefSignalSetup& s) {
    // The ADC's own noise, and the preamplifier's, which the amplifier raises with the signal: at gain 10
    // a coefficient of 7 cuts near 13 keV on NaI, one of 100 near 190 keV.
    constexpr double kAdcNoise = 4;
    constexpr double kNoisePerGain = 1.48;
    const double gain = s.direct ? 0 : s.coarseGain * s.fineGain;
    return (kAdcNoise + gain * kNoisePerGain) * FilterNoise(s.triggerFilter);
}

double TriggerLevelAdc(const ZefSignalSetup& s) {
    if (s.fixedThreshold > 0)
        return s.direct ? double(s.fixedThreshold) : s.fixedThreshold / kAdcValues;
    return s.coefficient / 16.0 * TriggerNoiseAdc(s) * s.measuredNoise;
}

double MeasuredTriggerNoise(uint64_t seed) {
    // The noise is measured on a few thousand samples: an estimate within about 2 % (one standard deviation).
    Rng rng(seed ^ 0x7A16E5ull);
    const double u = rng.Uniform() + rng.Uniform() + rng.Uniform() - 1.5;
    return 1 + 0.04 * u;
}

double TriggerCutChannel(const ZefSignalSetup& s) {
    return TriggerLevelAdc(s) * s.adcChannels / kAdcValues;
}

double TriggerNoiseChannels(const ZefSignalSetup& s) {
    return TriggerNoiseAdc(s) * s.adcChannels / kAdcValues;
}

double ExtraDeadTimeUs(const ZefSignalSetup& s) {
    return std::max(0.0, s.flatTopUs) + std::max(0.0, s.minEventDistanceUs);
}

void ApplyZefSignal(SpectrumModel& model, const ZefSignalSetup& s) {
    auto& rate = model.rate;
    if (s.baselineAdc < 0 || s.baselineAdc > kAdcValues - 1) {
        // The pulses ride on a baseline the ADC cannot see.
        std::fill(rate.begin(), rate.end(), 0.0);
        model.windowRate = 0;
        model.inputRate = 0;
        model.deadTimeFraction = 0;
        return;
    }
    // Ballistic deficit of a short flat top, and the drift of an unrestored baseline at high rates.
    const double collection = CollectionUs(s.detector);
    double relSigma = collection > 0 ? 0.012 * std::max(0.0, collection - s.flatTopUs) / collection : 0;
    double scale = 1;
    if (s.baselineRestoring == 0 && !s.direct) {
        const double drift = std::min(0.03, model.inputRate * 2e-6);
        scale -= drift;
        relSigma = std::hypot(relSigma, 0.5 * drift);
    }
    if (relSigma > 0 || scale != 1)
        Remap(rate, scale, relSigma);
    // Longer trigger filters see two close pulses as one more often.
    const double merged = std::min(0.5, model.inputRate * FilterUs(s.triggerFilter) * 1e-6 * 2);
    for (double& r : rate)
        r *= 1 - merged;
    model.pileUpFraction = std::min(1.0, model.pileUpFraction + merged);
    // A pulse is triggered on when it and the filter's noise on it reach the level.
    const double cut = TriggerCutChannel(s);
    const double sigma = std::max(TriggerNoiseChannels(s), 0.1);
    for (size_t c = 0; c < rate.size(); ++c) {
        const double z = (double(c) - cut) / sigma;
        if (z > 6)
            break;
        rate[c] *= z < -6 ? 0.0 : 0.5 * std::erfc(-z / std::sqrt(2.0));
    }
    double window = 0;
    for (double r : rate)
        window += r;
    model.windowRate = window;
    const double d = std::clamp(model.deadTimeFraction, 0.0, 0.999999);
    const double x = d / (1 - d) + model.inputRate * ExtraDeadTimeUs(s) * 1e-6;
    model.deadTimeFraction = x / (1 + x);
}

std::vector<int16_t> ZefTrace(const ZefSignalSetup& s, double peakChannel, uint64_t seed, int samples) {
    Rng rng(seed);
    std::vector<double> signal(size_t(std::max(samples, 0)), s.baselineAdc);
    const double sign = s.positive ? 1 : -1;
    const double rise = std::max(0.1, s.shapingTimeUs) * 10, flat = std::max(0.0, s.flatTopUs) * 10;
    const double full = peakChannel * kAdcValues / std::max(1, s.adcChannels);
    // Three pulses of the strongest line and the continuum below it, at random places of the sweep.
    for (int p = 0; p < 3; ++p) {
        const double start = rng.Uniform() * samples * 0.8;
        const double amplitude = full * (p == 0 ? 1.0 : 0.2 + 0.6 * rng.Uniform());
        for (int i = 0; i < samples; ++i) {
            const double t = i - start;
            double shape = 0;
            if (t >= 0 && t < rise)
                shape = t / rise;
            else if (t >= rise && t < rise + flat)
                shape = 1;
            else if (t >= rise + flat && t < 2 * rise + flat)
                shape = 1 - (t - rise - flat) / rise;
            signal[size_t(i)] += sign * amplitude * shape;
        }
    }
    std::vector<int16_t> out(signal.size());
    const double noise = TriggerNoiseAdc(s);
    for (size_t i = 0; i < signal.size(); ++i) {
        const double n = (rng.Uniform() + rng.Uniform() + rng.Uniform() - 1.5) * 2 * noise;
        out[i] = int16_t(std::clamp(std::lround(signal[i] + n), 0L, 16383L));
    }
    return out;
}

} // namespace devlink::sim
