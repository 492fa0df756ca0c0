// The simulated ZEF's pulse processing: the setup it works with, where the offset DAC puts the baseline and
// the oscilloscope's sweep.
#include "platform/devlink/SimAnalyser.h"

#include <algorithm>
#include <cstring>

namespace devlink::sim {
namespace {

// Samples of one oscilloscope sweep, as the oscilloscope library reads them.
constexpr int kTraceSamples = 512;

// Steps of the offset DAC per full ADC range, as the search of the histogram window assumes them.
double OffsetStepFactor(int16_t hardware, int16_t coarseGain) {
    if (hardware == 0x0900) {
        switch (coarseGain) {
        case 20:
        case 100:
        case 1000:
            return 435;
        case 200:
            return 164;
        default:
            return 707;
        }
    }
    return hardware == 0x1001 ? 16576 : 128;
}

} // namespace

double SimAnalyser::BaselineAdc() const {
    const bool positive = state_.nInputPolarity == 0;
    // Every DAC is a few per cent off its nominal slope, so a search on the nominal one has to iterate.
    const double deviation = (int(profile_.serialNumber * 7919u % 9) - 4) * 0.01;
    const double slope =
        16384.0 / OffsetStepFactor(zef_.nHardwareVersion, state_.nCoarseGain) * (1 + deviation);
    const double ideal = positive ? 5230 + profile_.serialNumber % 97 : 11410 - profile_.serialNumber % 89;
    return (positive ? 1638.0 : 14746.0) + (zef_.nOffsetDac - ideal) * slope;
}

ZefSignalSetup SimAnalyser::CurrentZefSignal() const {
    ZefSignalSetup s;
    s.detector = profile_.detector;
    s.adcChannels = AdcChannels();
    s.coarseGain = state_.nCoarseGain;
    s.fineGain = state_.nFineGain / 10000.0;
    s.shapingTimeUs = ShapingTimeMicroseconds();
    s.direct = state_.nAdcInputMode != 0;
    s.positive = state_.nInputPolarity == 0;
    s.triggerFilter = state_.nShapingTimeSelect == 1 ? zef_.byTriggerFilterLow : zef_.byTriggerFilterHigh;
    if (s.direct) {
        s.coefficient = zefEx_.nTriggerThresholdCoefficientDirect;
        s.fixedThreshold = profile_.FirmwareAtLeast(0x2001) ? zefEx3_.nFixedThresholdDirectInput : 0;
    } else {
        s.coefficient = zef_.nTriggerThresholdCoefficient;
        s.fixedThreshold = zef_.lFixedTriggerThreshold;
    }
    s.flatTopUs = zef_.nFlatTopTime / 10.0;
    s.baselineRestoring = profile_.Has(feature::BaselineRestoring) ? zef_.byBaselineRestoring : 1;
    s.minEventDistanceUs = state_.nPileUpRejection == 1 && profile_.Has2(feature2::MinEventDistance)
                               ? zefEx2_.nMinEventDistance / 10.0
                               : 0;
    s.baselineAdc = BaselineAdc();
    s.measuredNoise = MeasuredTriggerNoise(profile_.seed ? profile_.seed : profile_.serialNumber);
    return s;
}

int32_t SimAnalyser::FillTrace(Call& call) {
    const size_t need = (size_t(kTraceSamples) + 2) * sizeof(int16_t);
    if (call.data.size() < need)
        return reply::BadArgument;
    const ZefSignalSetup s = CurrentZefSignal();
    const bool pulses = SignalReachesAdc() && EffectiveVolts() > 0.5 * profile_.operatingVoltage;
    const double peak = pulses ? PeakChannel(CurrentSetup(), 661.657) : 0;
    std::vector<int16_t> samples =
        ZefTrace(s, peak, uint64_t(profile_.serialNumber) * 131 + uint64_t(requests_), kTraceSamples);
    samples.push_back(int16_t(std::clamp(s.baselineAdc, 0.0, 16383.0)));
    const double level = s.baselineAdc + (s.positive ? 1 : -1) * TriggerLevelAdc(s);
    samples.push_back(int16_t(std::clamp(level, 0.0, 16383.0)));
    std::memcpy(call.data.data(), samples.data(), need);
    return reply::Done;
}

} // namespace devlink::sim
