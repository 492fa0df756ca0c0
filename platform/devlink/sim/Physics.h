#pragma once
// The physics of the simulated analyser: what a detector in front of a set of sources feeds into the ADC for
// a given analogue setup, as expected counts per second in each channel, and Poisson sampling of those rates.
// Everything here is pure and deterministic for a given seed, so measurements on the manual clock repeat
// exactly.
#include <cstdint>
#include <span>
#include <vector>

namespace devlink::sim {

enum class DetectorType { NaI, LaBr3, CsI, CdZnTe, HPGe };
// K40Background stands for the natural background of a room: the K-40 line, weaker lines of the uranium and
// thorium chains and the scattered low-energy continuum.
enum class Source { Cs137, Co60, Am241, K40Background };

struct SourceStrength {
    Source source = Source::Cs137;
    // Relative strength: 1.0 is a typical check source close to the detector (about 5000 pulses per second
    // from Cs-137 in a 3" x 3" NaI), or for the background an ordinary room.
    double activity = 1.0;
};

// The analogue chain as the analyser is set up (the simulated device fills this from its state records).
struct AnalogSetup {
    DetectorType detector = DetectorType::NaI;
    std::vector<SourceStrength> sources;
    int adcChannels = 4096; // 128 .. 16384, length of the amplitude spectrum
    double coarseGain = 2;  // McaState.nCoarseGain
    double fineGain = 1.0;  // McaState.nFineGain / 10000
    double highVoltage = 0; // volts applied now; far below the operating voltage nothing reaches the ADC
    double operatingVoltage = 700; // the detector's nominal voltage, where its gain is as designed
    int lowerLevel = 0;            // LLD channel
    int upperLevel = 4095;         // ULD channel
    double threshold = 0;          // channels below which pulses are not counted (noise threshold)
    double shapingTimeUs = 1.0;    // shaping time in microseconds
    int pzcValue = 1250;           // pole-zero setting 0 .. 2499
    int pzcOptimum = 1250;         // the setting that matches this detector's preamplifier
    bool pileUpRejection = false;
    double gainCorrection = 1.0; // multiplicative gain drift times the stabilisation's correction
    // The ADC's own errors (see PeakChannel); 0 is an ideal ADC. The simulated analyser sets both.
    double adcZeroOffset = 0;   // channels of a 4096-channel spectrum where zero amplitude lands
    double adcNonLinearity = 0; // integral non-linearity: share of the range added at the top, quadratically
};

// Rates are per second of live time: a non-paralysable analyser records the true rate while it is live, so
// the caller converts real time to live time with deadTimeFraction and samples the rates for the live time.
struct SpectrumModel {
    std::vector<double> rate; // expected counts per second per ADC channel, after LLD, ULD and threshold
    double inputRate = 0;     // pulses per second at the input, before any cut ("input count rate"): every
                              // detector pulse, those above the last channel included, plus amplifier noise
                              // above the threshold
    double windowRate = 0;    // pulses per second inside the LLD/ULD window (the sum of rate)
    double deadTimeFraction = 0; // share of real time the analyser cannot take pulses at this input rate
    double pileUpFraction = 0;   // share of pulses lost to or distorted by pile-up
    double overflowRate = 0;     // pulses per second above the last channel (in inputRate, not in rate)
};

// Channels per keV at the reference setup: coarse gain 10, fine gain 1.0, gain correction 1, 4096 channels
// and the high voltage at the operating voltage. It puts Cs-137 (661.7 keV) at channel 1400 there, which
// leaves the K-40 line (1460.8 keV) near channel 3090 inside the spectrum.
inline constexpr double kReferenceChannelsPerKeV = 1400.0 / 661.657;

// Gain of the detector itself from its high voltage, 1 at the operating voltage. Photomultiplier detectors
// (NaI, CsI, LaBr3) follow (HV / operating)^7 and give no usable pulses below 35 % of the operating voltage;
// semiconductor detectors (CdZnTe, HPGe) only need to be biased: 1 from 50 % on, 0 below.
double HighVoltageGain(const AnalogSetup& setup);
// Channels per keV for the setup: kReferenceChannelsPerKeV x coarseGain / 10 x fineGain x gainCorrection x
// HighVoltageGain x adcChannels / 4096, shifted slightly by a pole-zero mismatch. 0 when no signal arrives.
double ChannelsPerKeV(const AnalogSetup& setup);
// The ADC's transfer: an amplitude of x channels of an ideal linear ADC with N channels (x = ChannelsPerKeV
// x energy) lands at
//     adcZeroOffset x N / 4096 + x + adcNonLinearity x x^2 / N,
// a zero offset independent of the amplifier gain and a quadratic integral non-linearity that reaches
// adcNonLinearity x N at the top of the range. Every pulse of the detector goes through it, peaks and
// continuum alike, so an energy calibration through two points misses the third by the bow of the quadratic
// term and one through three points does not.
double AdcChannel(const AnalogSetup& setup, double linearChannel);
// The inverse of AdcChannel: the ideal linear amplitude that lands at `channel`.
double AdcLinearChannel(const AnalogSetup& setup, double channel);
// Full-energy peak position in channels (fractional) for the setup, AdcChannel(ChannelsPerKeV x energy);
// channel c spans c - 0.5 .. c + 0.5, so this is where the centroid of the generated peak lies.
double PeakChannel(const AnalogSetup& setup, double energyKeV);
// What the simulated analyser carries: a zero offset of 1.5 .. 4.5 channels (at 4096 channels) fixed by its
// serial number, and an integral non-linearity of 0.3 % of the range at the top (12.3 channels at 4096).
double AdcZeroOffsetForSerial(uint32_t serialNumber);
inline constexpr double kSimulatedAdcNonLinearity = 0.003;
// Energy resolution of a detector type at the optimum shaping time and pole-zero: FWHM in keV at an energy.
// Scintillators scale as sqrt(E) (NaI 7 %, CsI 6.8 %, LaBr3 3 % at 662 keV); CdZnTe (2 %) and HPGe (0.2 %) as
// sqrt(a + b E).
double ResolutionFwhmKeV(DetectorType detector, double energyKeV);
// Shaping time that gives a detector its best resolution; shorter shaping widens peaks a little.
double OptimumShapingTimeUs(DetectorType detector);
// Non-paralysable dead time per processed pulse, which grows with the shaping time.
double DeadTimePerPulseUs(const AnalogSetup& setup);
// Expected rates for the setup. Allocates the rate vector only, reads nothing global: cheap enough to call on
// every change of the setup, the caller keeps the result.
SpectrumModel ComputeModel(const AnalogSetup& setup);

// A small, fast, seeded generator; the same seed gives the same counts on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed = 1);
    uint64_t Next();  // splitmix64
    double Uniform(); // [0, 1)
    // Inversion below a mean of 10, transformed rejection (exact) above; saturates at 2^32 - 1.
    uint32_t Poisson(double mean);

private:
    uint64_t state_;
};

// Adds Poisson counts for `liveSeconds` to each channel of `row` (row may be longer than the model);
// a channel saturates at 2^32 - 1 instead of wrapping. Returns the counts added.
uint64_t AccumulateCounts(const SpectrumModel& model, double liveSeconds, Rng& rng, std::span<uint32_t> row);

} // namespace devlink::sim
