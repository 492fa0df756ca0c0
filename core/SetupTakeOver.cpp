#include "core/SetupTakeOver.h"

#include "core/ProgramState.h"
#include "core/Rounding.h"

#include <limits>

namespace core {

int64_t TimePerChannel100us(const main_window::SpectrumRecord& spectrum) {
    if (spectrum.nMcaModel == devlink::model::Zef) {
        return int64_t(spectrum.tMcaStateZef.lTimePerChannel);
    }
    return int64_t(spectrum.tMcaState.nTimePerChannel) * 100;
}

SweepTiming ComputeSweepTiming(int64_t timePerChannel100us, int mcsChannels, int32_t baudRate) {
    const double sweepMs = double(mcsChannels) * double(timePerChannel100us) / 10.0;
    SweepTiming t;
    t.watch = RoundToInt32(sweepMs - 2500.0);
    t.wait = RoundToInt32(sweepMs - (baudRate == 38400 ? 53.0 : 17.0));
    t.pollInterval = t.watch <= 0 ? 1 : 1500;
    return t;
}

bool KibRepeatTooFast(int adcChannels, int mcsChannels, uint16_t timePerChannel10ms) {
    const double readOut = (double(adcChannels) + double(mcsChannels)) / 512.0;
    const double sweep = double(mcsChannels) * double(timePerChannel10ms) / 100.0;
    return readOut > sweep;
}

} // namespace core
