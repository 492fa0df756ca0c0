#include "platform/devlink/sim/Physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace devlink::sim {

namespace {

constexpr double kCs137KeV = 661.657;
constexpr double kElectronKeV = 510.999;
constexpr double kFwhmPerSigma = 2.3548200450309493;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr int kMaxChannels = 16384;
// Photons per second reaching a 3" x 3" NaI from a check source of activity 1, per photon per decay.
constexpr double kCheckSourcePhotons = 5500;

struct DetectorTraits {
    double fwhm662; // relative FWHM at 662 keV (scintillators)
    double resA;    // FWHM^2 = resA + resB E in keV^2 (semiconductors)
    double resB;
    bool photomultiplier;
    double optimumShapingUs;
    double size;            // share of a source's photons reaching the crystal, relative to a 3" x 3" NaI
    double thickness;       // attenuation lengths at 662 keV along a typical path through the crystal
    double peakToTotal662;  // share of interactions at 662 keV that deposit the full energy
    double windowKeV;       // entrance window and dead layer: transmission exp(-(windowKeV / E)^3)
    double escapeKeV;       // K X-ray of the heaviest element; escapes show this far below a low-energy peak
    double edgeKeV;         // its K edge: no escape below
    double escapeShare;     // share of a full-energy peak just above the edge that escapes
    double multipleScatter; // share of Compton events that scatter again and fill the valley below the peak
};

constexpr std::array<DetectorTraits, 5> kTraits{{
    // NaI(Tl) 3" x 3"
    {0.070, 0, 0, true, 1.0, 1.00, 1.5, 0.45, 12, 28.6, 33.2, 0.20, 0.12},
    // LaBr3(Ce) 1.5" x 1.5"
    {0.030, 0, 0, true, 0.5, 0.45, 1.1, 0.35, 12, 33.4, 38.9, 0.15, 0.10},
    // CsI(Tl), small hand-held crystal
    {0.068, 0, 0, true, 2.0, 0.50, 0.9, 0.35, 10, 29.8, 36.0, 0.20, 0.10},
    // CdZnTe, 1 cm^3
    {0, 5.0, 0.256, false, 1.0, 0.03, 0.5, 0.15, 8, 24.5, 26.7, 0.15, 0.05},
    // HPGe coaxial, about 40 % relative efficiency behind its cryostat window
    {0, 0.565, 0.002008, false, 4.0, 0.60, 1.6, 0.25, 18, 9.9, 11.1, 0.05, 0.15},
}};

const DetectorTraits& Traits(DetectorType detector) {
    return kTraits[std::min<size_t>(static_cast<size_t>(detector), kTraits.size() - 1)];
}

double Phi(double z) {
    return 0.5 * std::erfc(-z / kSqrt2);
}

// A step from 1 to 0 at `at`, blurred by a Gaussian of `sigma`; exact 0 and 1 far from it keep the grids
// cheap.
double StepDown(double x, double at, double sigma) {
    const double z = (x - at) / (kSqrt2 * sigma);
    return z > 6 ? 0.0 : z < -6 ? 1.0 : 0.5 * std::erfc(z);
}

// Share of photons entering the crystal that interact at all.
double TotalEfficiency(const DetectorTraits& t, double e) {
    e = std::max(e, 1.0);
    const double attenuation = std::pow(kCs137KeV / e, 0.55) + std::pow(120.0 / e, 2.8);
    return (1 - std::exp(-t.thickness * attenuation)) * std::exp(-std::pow(t.windowKeV / e, 3));
}

double PeakToTotal(const DetectorTraits& t, double e) {
    const double c = 1 / t.peakToTotal662 - 1;
    return 1 / (1 + c * std::pow(std::max(e, 1.0) / kCs137KeV, 1.1));
}

double ComptonEdge(double e) {
    const double eps = e / kElectronKeV;
    return e * 2 * eps / (1 + 2 * eps);
}

// Pole-zero mismatch as a signed share of the setting's range: negative leaves the preamplifier's tail
// under-compensated (undershoot, low-side tail), positive over-compensated (overshoot, high-side tail).
double PzMismatch(const AnalogSetup& s) {
    return (s.pzcValue - s.pzcOptimum) / 2500.0;
}

double PzShift(const AnalogSetup& s) {
    const double d = PzMismatch(s);
    return std::copysign(std::min(0.01, 0.04 * std::abs(d)), d);
}

// A mismatched pole-zero leaves an undershoot or overshoot under which the next pulses ride: they come out
// lower under an undershoot, higher under an overshoot, so the line widens on its tail's side only. It widens
// from the first millivolts off the optimum, saturating where the shift itself saturates, so that the optimum
// is a sharp minimum at any distance. From a few thousand pulses a second on most pulses follow another
// within its tail, so above that it hardly depends on the rate: a search by peak shape finds the optimum
// with a quarter of the reference rate as well as with all of it.
// Some 300 to 500 mV off the baseline restorer no longer holds the swing and the lines widen steeply, so
// that far off never looks as good as near. That needs pulses close together, so it grows faster than the
// root of the rate and spares a weak source; the shaper's clamp bounds it from the reference rate on and far
// off, which keeps a line inside a window that held it at the optimum, where its width can still be measured.
constexpr double kPzBaselineWidening = 0.2;
constexpr double kPzBaselineRatePower = 0.1;
constexpr double kPzRidingRate = 2000; // pulses a second from which most pulses ride on another's shift
constexpr double kPzBaselineMv = 40;
constexpr double kPzRestorerWidening = 0.6;
constexpr double kPzRestorerMv = 390;
constexpr double kPzReferenceRate = 30000;
double PzBaselineWidening(const AnalogSetup& s, double pulsesPerSecond) {
    const double off = std::abs(s.pzcValue - s.pzcOptimum);
    const double rate = std::clamp(pulsesPerSecond / kPzReferenceRate, 0.0, 4.0);
    const double riding =
        (1 - std::exp(-pulsesPerSecond / kPzRidingRate)) * std::pow(rate, kPzBaselineRatePower);
    return kPzBaselineWidening * riding * (1 - std::exp(-off / kPzBaselineMv));
}

double PzRestorerWidening(const AnalogSetup& s, double pulsesPerSecond) {
    const double off = std::abs(s.pzcValue - s.pzcOptimum);
    const double rate = std::clamp(pulsesPerSecond / kPzReferenceRate, 0.0, 1.0);
    const double beyond = std::pow(off / kPzRestorerMv, 8);
    return kPzRestorerWidening * std::pow(rate, 0.75) * beyond / (1 + beyond);
}

double ShapingWidening(const AnalogSetup& s) {
    const double opt = OptimumShapingTimeUs(s.detector);
    const double tau = std::max(s.shapingTimeUs, 0.05);
    return std::sqrt(tau < opt ? 1 + 0.2 * (opt / tau - 1) : 1 + 0.02 * (tau / opt - 1));
}

// The pole-zero setting's widening of a line at this rate of pulses, 1 at the optimum: the mean of its two
// sides' widths.
double PzWidening(const AnalogSetup& s, double pulsesPerSecond) {
    return 1 + std::abs(PzMismatch(s)) + PzBaselineWidening(s, pulsesPerSecond) +
           PzRestorerWidening(s, pulsesPerSecond);
}

// Widening of every line by the shaping time and the pole-zero setting at this rate of pulses.
double Broadening(const AnalogSetup& s, double pulsesPerSecond) {
    return ShapingWidening(s) * PzWidening(s, pulsesPerSecond);
}

// How much wider than that mean the tail's side of a line is, and the other side narrower, as a share: the
// pulses riding on the shift widen one side, a restorer out of its hold both.
double PzSideShare(const AnalogSetup& s, double pulsesPerSecond) {
    return PzBaselineWidening(s, pulsesPerSecond) / PzWidening(s, pulsesPerSecond);
}

struct Tail {
    double share = 0; // of the peak's area
    double lengthPerSigma = 1;
    int side = 0; // -1 low, +1 high
    // The core's width on the tail's side is (1 + coreSkew) times its mean, (1 - coreSkew) on the other.
    double coreSkew = 0;
};

// Builds the detector's pulse-height distribution in channels, before pile-up and the cuts.
class Builder {
public:
    // With `pulsesPerSecond` negative it only adds up `total`, which the widening needs first.
    Builder(const AnalogSetup& setup, int channels, double channelsPerKeV, double pulsesPerSecond)
        : raw(static_cast<size_t>(pulsesPerSecond < 0 ? 0 : channels), 0.0), setup_(setup),
          traits_(Traits(setup.detector)), n_(channels), g_(channelsPerKeV),
          broadening_(Broadening(setup, std::max(pulsesPerSecond, 0.0))), countOnly_(pulsesPerSecond < 0) {
        adcSetup_.adcChannels = channels;
        adcSetup_.adcZeroOffset = setup.adcZeroOffset;
        adcSetup_.adcNonLinearity = setup.adcNonLinearity;
        // The tail stays shorter than three standard deviations and under half the peak, so that a ROI
        // around a mismatched peak still holds it.
        const double d = PzMismatch(setup);
        if (d != 0) {
            tail_.share = std::min(0.45, 3 * std::abs(d));
            tail_.lengthPerSigma = std::min(2.0, 0.8 + 8 * std::abs(d));
            tail_.side = d < 0 ? -1 : 1;
            tail_.coreSkew = PzSideShare(setup, std::max(pulsesPerSecond, 0.0));
        }
    }

    double SigmaKeV(double e) const {
        return ResolutionFwhmKeV(setup_.detector, e) / kFwhmPerSigma * broadening_;
    }

    // A full-energy peak: Gaussian, with the pole-zero tail when mismatched.
    void Peak(double e, double area, double sigmaKeV) {
        if (area <= 0)
            return;
        total += area;
        if (countOnly_)
            return;
        const double linear = g_ * e;
        const double mu = AdcChannel(adcSetup_, linear);
        // The non-linearity stretches a peak by the local slope of the ADC's transfer.
        const double slope = 1 + 2 * adcSetup_.adcNonLinearity * linear / n_;
        const double sigma = std::max(0.3, g_ * sigmaKeV * slope);
        const double lambda = tail_.lengthPerSigma * sigma;
        const double tailShare = tail_.share;
        const int side = tail_.side;
        // Exponentially modified Gaussian with the tail above mu.
        auto highTailCdf = [&](double x) {
            const double z = (x - mu) / sigma;
            if (z < -12)
                return 0.0;
            const double r = sigma / lambda;
            return Phi(z) - std::exp(-(x - mu) / lambda + 0.5 * r * r) * Phi(z - r);
        };
        // The core's two halves meet at mu with one height; its FWHM is that of a normal line of sigma.
        const double sigmaLow = sigma * (1 - side * tail_.coreSkew);
        const double sigmaHigh = sigma * (1 + side * tail_.coreSkew);
        auto coreCdf = [&](double x) {
            return x < mu ? sigmaLow / sigma * Phi((x - mu) / sigmaLow)
                          : 1 - sigmaHigh / sigma * (1 - Phi((x - mu) / sigmaHigh));
        };
        auto cdf = [&](double x) {
            const double core = coreCdf(x);
            if (side == 0)
                return core;
            const double tail = side > 0 ? highTailCdf(x) : 1 - highTailCdf(2 * mu - x);
            return (1 - tailShare) * core + tailShare * tail;
        };
        const double lo = mu - 8 * sigmaLow - (side < 0 ? 30 * lambda : 0);
        const double hi = mu + 8 * sigmaHigh + (side > 0 ? 30 * lambda : 0);
        const double top = n_ - 0.5;
        if (hi > top)
            overflow += area * (1 - cdf(std::max(top, lo)));
        if (hi < -0.5 || lo > top)
            return;
        const int first = std::max(0, static_cast<int>(std::floor(lo + 0.5)));
        const int last = std::min(n_ - 1, static_cast<int>(std::floor(hi + 0.5)));
        double below = cdf(first - 0.5);
        for (int c = first; c <= last; ++c) {
            const double above = cdf(c + 0.5);
            raw[static_cast<size_t>(c)] += area * (above - below);
            below = above;
        }
    }

    // A smooth distribution given by its density in keV on [eLo, eHi], integrated on a grid fine enough for
    // its sharpest feature (stepKeV) and spread over the channels with its area kept.
    template <class Density>
    void Continuum(double area, double eLo, double eHi, double stepKeV, Density density) {
        if (area <= 0 || eHi <= eLo)
            return;
        total += area;
        if (countOnly_)
            return;
        const int steps = std::clamp(static_cast<int>((eHi - eLo) / std::max(stepKeV, 1e-3)), 64, 8192);
        const double h = (eHi - eLo) / steps;
        cumulative_.assign(static_cast<size_t>(steps) + 1, 0.0);
        double previous = density(eLo);
        for (int i = 1; i <= steps; ++i) {
            const double value = density(eLo + i * h);
            cumulative_[static_cast<size_t>(i)] =
                cumulative_[static_cast<size_t>(i) - 1] + 0.5 * h * (previous + value);
            previous = value;
        }
        const double norm = cumulative_.back();
        if (norm <= 0)
            return;
        auto cdf = [&](double x) { // x in channels
            const double u = (AdcLinearChannel(adcSetup_, x) / g_ - eLo) / h;
            if (u <= 0)
                return 0.0;
            if (u >= steps)
                return norm;
            const auto i = static_cast<size_t>(u);
            const double f = u - static_cast<double>(i);
            return cumulative_[i] + f * (cumulative_[i + 1] - cumulative_[i]);
        };
        const double scale = area / norm;
        const double top = n_ - 0.5;
        const double adcLo = AdcChannel(adcSetup_, g_ * eLo);
        const double adcHi = AdcChannel(adcSetup_, g_ * eHi);
        if (adcHi > top)
            overflow += scale * (norm - cdf(top));
        if (adcHi < -0.5 || adcLo > top)
            return;
        const int first = std::max(0, static_cast<int>(std::floor(adcLo + 0.5)));
        const int last = std::min(n_ - 1, static_cast<int>(std::floor(adcHi + 0.5)));
        double below = cdf(first - 0.5);
        for (int c = first; c <= last; ++c) {
            const double above = cdf(c + 0.5);
            raw[static_cast<size_t>(c)] += scale * (above - below);
            below = above;
        }
    }

    // Everything a gamma line of `incident` photons per second reaching the crystal leaves in the spectrum.
    void Line(double e0, double incident) {
        if (incident <= 0)
            return;
        const DetectorTraits& t = traits_;
        const double interacting = incident * TotalEfficiency(t, e0);
        const double pt = PeakToTotal(t, e0);
        double peak = interacting * pt;
        if (e0 > t.edgeKeV && t.escapeShare > 0) {
            const double escape = peak * t.escapeShare * std::exp(-(e0 - t.edgeKeV) / 60);
            peak -= escape;
            Peak(e0 - t.escapeKeV, escape, SigmaKeV(e0 - t.escapeKeV));
        }
        Peak(e0, peak, SigmaKeV(e0));

        const double compton = interacting * (1 - pt);
        const double edge = ComptonEdge(e0);
        const double eps = e0 / kElectronKeV;
        const double edgeSigma = SigmaKeV(edge);
        // Klein-Nishina energy distribution of the recoil electron, its edge blurred by the resolution.
        auto kleinNishina = [=](double energy) {
            const double s = std::min(energy, edge) / e0;
            const double shape = 2 + s * s / (eps * eps * (1 - s) * (1 - s)) + s / (1 - s) * (s - 2 / eps);
            return std::max(shape, 0.0) * StepDown(energy, edge, edgeSigma);
        };
        Continuum(compton * (1 - t.multipleScatter), 0, edge + 6 * edgeSigma, edgeSigma / 3, kleinNishina);
        // Electrons that scatter twice fill the valley between edge and peak.
        const double peakSigma = SigmaKeV(e0);
        auto valley = [=](double energy) {
            const double rise = std::clamp((energy - 0.4 * edge) / (0.6 * edge), 0.0, 1.0);
            return rise * StepDown(energy, e0, peakSigma);
        };
        Continuum(compton * t.multipleScatter, 0.4 * edge, e0 + 6 * peakSigma, peakSigma / 3, valley);

        if (e0 < 100)
            return;
        // Photons scattered back into the crystal by the surroundings form a broad bump; photons scattered
        // forward by small angles on their way fill the range between it and the peak.
        const double backscatter = e0 - edge;
        const double bsSigma = std::hypot(SigmaKeV(backscatter), 0.05 * backscatter);
        Peak(backscatter, 0.05 * incident * TotalEfficiency(t, backscatter) * PeakToTotal(t, backscatter),
             bsSigma);
        const double mid = 0.5 * (backscatter + e0);
        auto forward = [=](double energy) {
            return (1 - StepDown(energy, backscatter, bsSigma)) * StepDown(energy, e0, peakSigma);
        };
        Continuum(0.05 * incident * TotalEfficiency(t, mid) * PeakToTotal(t, mid), backscatter - 6 * bsSigma,
                  e0 + 6 * peakSigma, peakSigma / 3, forward);
        // Lead K X-rays fluoresced by the shielding.
        if (e0 > 88) {
            PeakOnly(74.97, 0.005 * incident);
            PeakOnly(84.9, 0.0013 * incident);
        }
    }

    // A low-energy line whose Compton part is negligible.
    void PeakOnly(double e, double incident) {
        Peak(e, incident * TotalEfficiency(traits_, e) * PeakToTotal(traits_, e), SigmaKeV(e));
    }

    void AddSource(const SourceStrength& source) {
        const double a = std::max(source.activity, 0.0) * traits_.size;
        const double photons = a * kCheckSourcePhotons;
        switch (source.source) {
        case Source::Cs137:
            Line(661.657, 0.851 * photons);
            PeakOnly(32.06, 0.056 * photons); // Ba K alpha
            PeakOnly(36.4, 0.013 * photons);  // Ba K beta
            break;
        case Source::Co60: {
            Line(1173.228, 0.9985 * photons);
            Line(1332.492, 0.9998 * photons);
            // Both photons of one decay absorbed fully: the sum peak of a source close to the crystal.
            const auto full = [&](double e) { return TotalEfficiency(traits_, e) * PeakToTotal(traits_, e); };
            const double sum = 0.9985 * photons * full(1173.228) * 0.15 * traits_.size * full(1332.492);
            Peak(2505.72, sum, SigmaKeV(2505.72));
            break;
        }
        case Source::Am241:
            Line(59.541, 0.359 * photons);
            PeakOnly(26.34, 0.024 * photons);
            PeakOnly(13.9, 0.13 * photons); // Np L X-rays
            PeakOnly(17.8, 0.19 * photons);
            PeakOnly(20.8, 0.05 * photons);
            break;
        case Source::K40Background: {
            Line(1460.82, 20 * a);
            Line(609.3, 9 * a);  // Bi-214
            Line(351.9, 6 * a);  // Pb-214
            Line(583.2, 5 * a);  // Tl-208
            Line(911.2, 4 * a);  // Ac-228
            Line(1764.5, 3 * a); // Bi-214
            Line(2614.5, 4 * a); // Tl-208
            // Radiation scattered in walls and floor: most of the background, falling steeply with energy.
            const DetectorTraits& t = traits_;
            auto scattered = [&t](double energy) {
                return (std::exp(-energy / 200) + 0.08 * std::exp(-energy / 1000)) *
                       (1 - std::exp(-(energy / 70) * (energy / 70))) * TotalEfficiency(t, energy);
            };
            Continuum(220 * a, 0, 3000, 0.5, scattered);
            break;
        }
        }
    }

    // LaBr3 carries its own La-138: a line near 1470 keV (1436 keV plus coincident Ba X-rays), the Ba X-rays
    // alone near 37 keV and the beta continuum above the 789 keV line.
    void Intrinsic() {
        if (setup_.detector != DetectorType::LaBr3)
            return;
        Peak(1468, 1.2, SigmaKeV(1468));
        Peak(37.4, 1.0, SigmaKeV(37.4));
        const double s789 = SigmaKeV(789);
        auto beta = [=](double energy) {
            return (1 - StepDown(energy, 789, s789)) * std::max(0.0, 1 - (energy - 789) / 255);
        };
        Continuum(0.8, 789 - 6 * s789, 1044, s789 / 3, beta);
    }

    std::vector<double> raw; // pulses per second per channel
    double overflow = 0;     // pulses per second above the last channel
    double total = 0;        // all pulses per second

private:
    const AnalogSetup& setup_;
    const DetectorTraits& traits_;
    int n_;
    double g_;
    double broadening_;
    bool countOnly_;
    Tail tail_;
    AnalogSetup adcSetup_; // only the ADC's length and errors, for AdcChannel
    std::vector<double> cumulative_;
};

// Two pulses closer than about twice the shaping time merge: partly overlapping pulses (tail pile-up) give
// any amplitude between the larger one and the sum, fully overlapping ones the sum. Worked out on coarse
// bins, since the piled-up continuum is smooth, and spread back over the channels. `keep` is the share of
// pulses that stay single.
void PileUp(std::vector<double>& raw, double& overflow, double total, double keep, double piledRate) {
    const int n = static_cast<int>(raw.size());
    const int bins = std::min(n, 512);
    std::vector<double> coarse(static_cast<size_t>(bins), 0.0);
    for (int c = 0; c < n; ++c)
        coarse[static_cast<size_t>(static_cast<int64_t>(c) * bins / n)] +=
            raw[static_cast<size_t>(c)] / total;
    // Difference array for the uniform tail parts, plain array for the full sums; 2 * bins + 2 covers i + j
    // + 1.
    std::vector<double> diff(static_cast<size_t>(2 * bins + 3), 0.0);
    std::vector<double> sums(static_cast<size_t>(2 * bins + 2), 0.0);
    for (int i = 0; i < bins; ++i) {
        const double qi = coarse[static_cast<size_t>(i)];
        if (qi == 0)
            continue;
        for (int j = i; j < bins; ++j) {
            const double qj = coarse[static_cast<size_t>(j)];
            if (qj == 0)
                continue;
            const double w = qi * qj * (i == j ? 1 : 2);
            // The sum of two bin centres falls on the border of bins i + j and i + j + 1.
            sums[static_cast<size_t>(i + j)] += 0.25 * w;
            sums[static_cast<size_t>(i + j + 1)] += 0.25 * w;
            const double spread = 0.5 * w / (i + 2);
            diff[static_cast<size_t>(j)] += spread;
            diff[static_cast<size_t>(i + j + 2)] -= spread;
        }
    }
    // Pairs that involve a pulse beyond the last channel stay beyond it.
    double inRange = 0;
    double running = 0;
    std::vector<double> shape(static_cast<size_t>(2 * bins + 2), 0.0);
    for (size_t k = 0; k < shape.size(); ++k) {
        running += diff[k];
        shape[k] = running + sums[k];
        if (k < static_cast<size_t>(bins))
            inRange += shape[k];
    }
    for (double& r : raw)
        r *= keep;
    overflow *= keep;
    const double scale = piledRate;
    overflow += piledRate * (1 - inRange);
    for (int b = 0; b < bins; ++b) {
        const int first = static_cast<int>((static_cast<int64_t>(b) * n + bins - 1) / bins);
        const int end = static_cast<int>((static_cast<int64_t>(b + 1) * n + bins - 1) / bins);
        if (end <= first)
            continue;
        const double each = shape[static_cast<size_t>(b)] * scale / (end - first);
        for (int c = first; c < end; ++c)
            raw[static_cast<size_t>(c)] += each;
    }
}

} // namespace

double HighVoltageGain(const AnalogSetup& setup) {
    if (setup.operatingVoltage <= 0)
        return 0;
    const double v = setup.highVoltage / setup.operatingVoltage;
    if (Traits(setup.detector).photomultiplier)
        return v < 0.35 ? 0 : std::pow(v, 7);
    return v < 0.5 ? 0 : 1;
}

double ChannelsPerKeV(const AnalogSetup& setup) {
    const double g = kReferenceChannelsPerKeV * setup.coarseGain / 10 * setup.fineGain *
                     setup.gainCorrection * HighVoltageGain(setup) *
                     std::clamp(setup.adcChannels, 0, kMaxChannels) / 4096.0 * (1 + PzShift(setup));
    return g > 0 ? g : 0;
}

double AdcChannel(const AnalogSetup& setup, double linearChannel) {
    const double n = std::clamp(setup.adcChannels, 1, kMaxChannels);
    return setup.adcZeroOffset * n / 4096 + linearChannel +
           setup.adcNonLinearity * linearChannel * linearChannel / n;
}

double AdcLinearChannel(const AnalogSetup& setup, double channel) {
    const double n = std::clamp(setup.adcChannels, 1, kMaxChannels);
    const double above = channel - setup.adcZeroOffset * n / 4096;
    const double k = setup.adcNonLinearity;
    if (k == 0)
        return above;
    // The root of k x^2 / n + x - above nearer zero, in the form that keeps its precision for small k.
    const double discriminant = 1 + 4 * k * above / n;
    if (discriminant <= 0)
        return -n / (2 * k);
    return 2 * above / (1 + std::sqrt(discriminant));
}

double PeakChannel(const AnalogSetup& setup, double energyKeV) {
    return AdcChannel(setup, ChannelsPerKeV(setup) * energyKeV);
}

double AdcZeroOffsetForSerial(uint32_t serialNumber) {
    return 1.5 + 0.5 * (serialNumber % 7);
}

double ResolutionFwhmKeV(DetectorType detector, double energyKeV) {
    const DetectorTraits& t = Traits(detector);
    const double e = std::max(energyKeV, 0.0);
    if (t.photomultiplier)
        return t.fwhm662 * std::sqrt(kCs137KeV * e);
    return std::sqrt(t.resA + t.resB * e);
}

double OptimumShapingTimeUs(DetectorType detector) {
    return Traits(detector).optimumShapingUs;
}

double DeadTimePerPulseUs(const AnalogSetup& setup) {
    return 1.0 + 2.5 * std::max(setup.shapingTimeUs, 0.0);
}

SpectrumModel ComputeModel(const AnalogSetup& setup) {
    SpectrumModel model;
    const int n = std::clamp(setup.adcChannels, 0, kMaxChannels);
    model.rate.assign(static_cast<size_t>(n), 0.0);
    if (n == 0)
        return model;

    const double g = ChannelsPerKeV(setup);
    double detectorRate = 0;
    if (g > 0) {
        Builder counter(setup, n, g, -1);
        for (const SourceStrength& source : setup.sources)
            counter.AddSource(source);
        counter.Intrinsic();
        Builder builder(setup, n, g, counter.total);
        for (const SourceStrength& source : setup.sources)
            builder.AddSource(source);
        builder.Intrinsic();
        detectorRate = builder.total;
        const double shapingSeconds = std::max(setup.shapingTimeUs, 0.0) * 1e-6;
        model.pileUpFraction = 1 - std::exp(-2 * detectorRate * shapingSeconds);
        const double p = model.pileUpFraction;
        // Two merged pulses leave one; a rejector throws it away.
        if (!setup.pileUpRejection && p > 1e-9) {
            PileUp(builder.raw, builder.overflow, detectorRate, 1 - p, 0.5 * detectorRate * p);
        } else if (p > 0) {
            for (double& r : builder.raw)
                r *= 1 - p;
            builder.overflow *= 1 - p;
        }
        model.rate = std::move(builder.raw);
        model.overflowRate = std::max(builder.overflow, 0.0);
    }

    // Pulses below the threshold are not triggered on, so they cost no dead time.
    double detectorBelowThreshold = 0;
    for (int c = 0; c < n && c < setup.threshold; ++c)
        detectorBelowThreshold += model.rate[static_cast<size_t>(c)];

    // Amplifier noise: a narrow half-Gaussian in the lowest channels whether or not the detector delivers
    // anything; its width follows the amplifier gain, not the detector's.
    const double noiseSigma = std::max(0.6, 2.5 * setup.coarseGain / 10 * setup.fineGain * n / 4096.0);
    constexpr double kNoiseRate = 500;
    double noiseAboveThreshold = 0;
    for (int c = 0; c < n; ++c) {
        const double lo = c == 0 ? 0.0 : (c - 0.5) / (kSqrt2 * noiseSigma);
        const double noise = kNoiseRate * (std::erfc(lo) - std::erfc((c + 0.5) / (kSqrt2 * noiseSigma)));
        if (noise < 1e-12)
            break;
        model.rate[static_cast<size_t>(c)] += noise;
        if (c >= setup.threshold)
            noiseAboveThreshold += noise;
    }

    double window = 0;
    for (int c = 0; c < n; ++c) {
        double& r = model.rate[static_cast<size_t>(c)];
        if (c < setup.threshold || c < setup.lowerLevel || c > setup.upperLevel)
            r = 0;
        window += r;
    }
    model.windowRate = window;
    model.inputRate = std::max(detectorRate - detectorBelowThreshold, 0.0) + noiseAboveThreshold;
    const double tau = DeadTimePerPulseUs(setup) * 1e-6;
    model.deadTimeFraction = model.inputRate * tau / (1 + model.inputRate * tau);
    return model;
}

Rng::Rng(uint64_t seed) : state_(seed) {}

uint64_t Rng::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::Uniform() {
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

namespace {

double LogFactorial(double k) {
    static constexpr std::array<double, 10> kSmall{0.0,
                                                   0.0,
                                                   0.69314718055994529,
                                                   1.791759469228055,
                                                   3.1780538303479458,
                                                   4.7874917427820458,
                                                   6.5792512120101012,
                                                   8.5251613610654147,
                                                   10.604602902745251,
                                                   12.801827480081469};
    if (k < 10)
        return kSmall[static_cast<size_t>(k)];
    // Stirling's series; ample for k >= 10.
    const double r = 1 / k;
    return (k + 0.5) * std::log(k) - k + 0.91893853320467274 +
           r * (1.0 / 12 - r * r * (1.0 / 360 - r * r / 1260));
}

} // namespace

uint32_t Rng::Poisson(double mean) {
    constexpr double kMax = std::numeric_limits<uint32_t>::max();
    if (!(mean > 0))
        return 0;
    if (mean >= kMax)
        return std::numeric_limits<uint32_t>::max();
    if (mean < 10) {
        // Inversion: walk up the cumulative distribution.
        const double u = Uniform();
        double p = std::exp(-mean);
        double cumulative = p;
        uint32_t k = 0;
        while (u > cumulative && k < 1000) {
            ++k;
            p *= mean / k;
            cumulative += p;
        }
        return k;
    }
    // Transformed rejection with squeeze (Hoermann's PTRS).
    const double slam = std::sqrt(mean);
    const double logMean = std::log(mean);
    const double b = 0.931 + 2.53 * slam;
    const double a = -0.059 + 0.02483 * b;
    const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2);
    for (;;) {
        const double u = Uniform() - 0.5;
        const double v = Uniform();
        const double us = 0.5 - std::abs(u);
        const double k = std::floor((2 * a / us + b) * u + mean + 0.43);
        if (us >= 0.07 && v <= vr)
            return k >= kMax ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(k);
        if (k < 0 || (us < 0.013 && v > us))
            continue;
        if (std::log(v) + std::log(invAlpha) - std::log(a / (us * us) + b) <=
            -mean + k * logMean - LogFactorial(k))
            return k >= kMax ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(k);
    }
}

uint64_t AccumulateCounts(const SpectrumModel& model, double liveSeconds, Rng& rng, std::span<uint32_t> row) {
    uint64_t added = 0;
    if (!(liveSeconds > 0))
        return added;
    const size_t n = std::min(model.rate.size(), row.size());
    const double* rate = model.rate.data();
    uint32_t* out = row.data();
    for (size_t c = 0; c < n; ++c) {
        if (rate[c] <= 0)
            continue;
        const uint32_t k = rng.Poisson(rate[c] * liveSeconds);
        const uint32_t room = std::numeric_limits<uint32_t>::max() - out[c];
        out[c] += std::min(k, room);
        added += std::min(k, room);
    }
    return added;
}

} // namespace devlink::sim
