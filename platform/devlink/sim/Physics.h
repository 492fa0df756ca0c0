#pragma once
// The physics of the simulated analyser: what a detector in front of a set of sources feeds into the ADC for a
// given analogue setup, as expected counts per second in each channel, and Poisson sampling of those rates.
// Everything here is pure and deterministic for a given seed, so measurements on the manual clock repeat exactly.
#include <cstdint>
#include <span>
#include <vector>

namespace devlink::sim {

enum class DetectorType { NaI, LaBr3, CsI, CdZnTe, HPGe };
enum class Source { Cs137, Co60, Am241, K40Background };

struct SourceStrength {
    Source source = Source::Cs137;
    // Relative strength: 1.0 is a typical check source close to the detector.
    double activity = 1.0;
};

// The analogue chain as the analyser is set up (the simulated device fills this from its state records).
struct AnalogSetup {
    DetectorType detector = DetectorType::NaI;
    std::vector<SourceStrength> sources;
    int adcChannels = 4096;          // 128 .. 16384, length of the amplitude spectrum
    double coarseGain = 2;           // McaState.nCoarseGain
    double fineGain = 1.0;           // McaState.nFineGain / 10000
    double highVoltage = 0;          // volts applied now; far below the operating voltage nothing reaches the ADC
    double operatingVoltage = 700;   // the detector's nominal voltage, where its gain is as designed
    int lowerLevel = 0;              // LLD channel
    int upperLevel = 4095;           // ULD channel
    double threshold = 0;            // channels below which pulses are not counted (noise threshold)
    double shapingTimeUs = 1.0;      // shaping time in microseconds
    int pzcValue = 1250;             // pole-zero setting 0 .. 2499
    int pzcOptimum = 1250;           // the setting that matches this detector's preamplifier
    bool pileUpRejection = false;
    double gainCorrection = 1.0;     // multiplicative gain drift times the stabilisation's correction
};

struct SpectrumModel {
    std::vector<double> rate;    // expected counts per second per ADC channel, after LLD, ULD and threshold
    double inputRate = 0;        // pulses per second at the input, before any cut ("input count rate")
    double windowRate = 0;       // pulses per second inside the LLD/ULD window
    double deadTimeFraction = 0; // share of real time the analyser cannot take pulses at this input rate
    double pileUpFraction = 0;   // share of pulses lost to or distorted by pile-up
};

// Full-energy peak position in channels (fractional) for the setup.
double PeakChannel(const AnalogSetup& setup, double energyKeV);
// Energy resolution of a detector type: FWHM in keV at an energy.
double ResolutionFwhmKeV(DetectorType detector, double energyKeV);
SpectrumModel ComputeModel(const AnalogSetup& setup);

// A small, fast, seeded generator; the same seed gives the same counts on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed = 1);
    double Uniform(); // [0, 1)
    uint32_t Poisson(double mean);

private:
    uint64_t state_;
};

// Adds Poisson counts for `liveSeconds` to each channel of `row` (row may be longer than the model);
// a channel saturates at 2^32 - 1 instead of wrapping.
void AccumulateCounts(const SpectrumModel& model, double liveSeconds, Rng& rng, std::span<uint32_t> row);

} // namespace devlink::sim
