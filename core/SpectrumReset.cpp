#include "core/SpectrumReset.h"

#include "core/Rounding.h"

namespace core {

ViewRange WholeSpectrumView(int channels) {
    ViewRange v;
    v.nChannels = int16_t(channels);
    v.nLastChannel = int16_t(channels - 1);
    v.fChannelsPerColumn = float(channels) / float(kDiagramColumns);
    if (v.fChannelsPerColumn < 1.0f && v.fChannelsPerColumn > 0.0f) {
        v.nPixelsPerChannel = RoundToInt16(1.0 / double(v.fChannelsPerColumn));
        v.nHalfPixelsPerChannel = RoundToInt16(v.nPixelsPerChannel / 2.0);
        v.nLastColumn = int16_t(RoundToInt16(double(kDiagramColumns) / v.nPixelsPerChannel) - 1);
    }
    return v;
}

double ReadBlockSeconds(const ReadoutLink& link) {
    double g = 0.0;
    if (!link.online) {
        g = link.zef ? 0.001 : 0.007;
    } else if (link.interfaceId == 0) {
        g = 0.001;
    } else if (link.usb) {
        g = link.baudRate == 3000000 ? 0.009 : 0.015;
    } else {
        switch (link.baudRate) {
        case 38400:
            g = 0.042;
            break;
        case 115200:
            g = 0.033;
            break;
        case 307200:
            g = 0.007;
            break;
        default:
            g = 0.0;
            break;
        }
    }
    return g + 0.0015;
}

bool IsDwellTimeSufficientOn(const ReadoutLink& link, int32_t dwellTime, int16_t adcChannels,
                             int16_t mcsChannels, int16_t mcsInputType, bool rejected) {
    const double a = adcChannels, m = mcsChannels;
    const double sweepSeconds = m * double(dwellTime) / 10000.0;
    double blocks = 0.0;
    if (rejected) {
        blocks = mcsInputType == 0   ? m / 16 + 5
                 : mcsInputType == 1 ? a / 16 + 5 + m / 32
                                     : a / 16 + 5 + m / 16;
    } else {
        blocks = mcsInputType == 0 ? m / 32 + 5 : a / 32 + 5 + m / 32;
    }
    const double needed = blocks * ReadBlockSeconds(link) + 0.15;
    return sweepSeconds >= needed;
}

} // namespace core
