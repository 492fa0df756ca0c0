#pragma once
// The ZEF's digital pulse processing as it shows in the spectrum: the trigger threshold cuts the low end, the
// trigger filter trades noise for pile-up, the flat top trades the resolution of slow detectors for dead
// time, baseline restoring keeps peaks in place at high rates, the minimum event distance adds dead time,
// and a baseline the offset DAC puts outside the ADC range leaves nothing to count. Also the pulse trace of
// the oscilloscope. Pure and deterministic.
#include "platform/devlink/sim/Physics.h"

#include <cstdint>
#include <vector>

namespace devlink::sim {

struct ZefSignalSetup {
    DetectorType detector = DetectorType::NaI;
    int adcChannels = 4096;
    double coarseGain = 10;
    double fineGain = 1;
    double shapingTimeUs = 1;
    bool direct = false;
    bool positive = true; // input polarity
    int triggerFilter = 1;
    int16_t coefficient = 112;  // trigger parameter 0 (or 1 on a direct input), sixteenths
    int32_t fixedThreshold = 0; // trigger parameter 2 x 16384 (or 3 on a direct input, whole), 0 = none
    double flatTopUs = 0.8;
    int baselineRestoring = 3;     // 0 off
    double minEventDistanceUs = 0; // 0 = none (only with pile-up rejection)
    double baselineAdc = 1638;     // where the offset DAC puts the baseline, ADC values 0 .. 16383
    // The trigger filter's noise as the analyser measured it for this run, relative to the true noise: the
    // coefficient multiplies the measured noise, so the cut moves a little from run to run.
    double measuredNoise = 1;
};

// The measured noise of a run (see ZefSignalSetup::measuredNoise) for the analyser's seed: within a few per
// cent of 1.
double MeasuredTriggerNoise(uint64_t seed);

// The noise of the trigger filter at the ADC, in ADC values (of 16384): longer filters average more.
double TriggerNoiseAdc(const ZefSignalSetup& s);
// The trigger level above the baseline in ADC values.
double TriggerLevelAdc(const ZefSignalSetup& s);
// The channel of the trigger level: a pulse there is triggered on half the time, since the filter's noise
// rides on it; the share triggered rises from none to all over a few noise widths around it.
double TriggerCutChannel(const ZefSignalSetup& s);
// The noise of the trigger filter in channels, the width of that rise.
double TriggerNoiseChannels(const ZefSignalSetup& s);
// Extra resolving time of the processing per pulse (flat top, minimum event distance), µs.
double ExtraDeadTimeUs(const ZefSignalSetup& s);

// Applies the processing to a model the analogue chain produced.
void ApplyZefSignal(SpectrumModel& model, const ZefSignalSetup& s);

// The oscilloscope's sweep: kTraceSamples samples 0.1 µs apart, shaped pulses of the peaks the sources give
// on the baseline, seeded so that a sweep repeats.
std::vector<int16_t> ZefTrace(const ZefSignalSetup& s, double peakChannel, uint64_t seed, int samples);

} // namespace devlink::sim
