#include "platform/tarso/Tarso.h"

#include "platform/tarso/SimTarso.h"

#include <algorithm>

namespace tarso {

int32_t InitTarso(QString& port) {
    SimTarso* d = CurrentDetector();
    return d && d->Open(port) ? 1 : 0;
}

void CloseTarso() {
    if (SimTarso* d = CurrentDetector())
        d->Close();
}

void SetTarsoChannels(int16_t channels) {
    if (SimTarso* d = CurrentDetector())
        d->SetChannels(channels);
}

void SetTarsoDwellTime(int32_t seconds) {
    if (SimTarso* d = CurrentDetector())
        d->SetDwellSeconds(seconds);
}

void StartTarso(int32_t startStamp, int32_t sweeps) {
    if (SimTarso* d = CurrentDetector())
        d->Start(startStamp, sweeps);
}

void StopTarso(int32_t) {
    if (SimTarso* d = CurrentDetector())
        d->Stop();
}

int32_t GetTarsoState() {
    SimTarso* d = CurrentDetector();
    return d ? d->State() : 0;
}

int32_t GetTarsoStartTime() {
    SimTarso* d = CurrentDetector();
    return d && d->IsOpen() ? d->StartStamp() : 0;
}

void GetTarsoData(uint32_t* buffer, int32_t channelsPerPoint, int32_t points, int32_t mode) {
    if (SimTarso* d = CurrentDetector())
        d->Data(buffer, channelsPerPoint, points, mode);
    else if (buffer)
        std::fill_n(buffer, std::max(0, points), 0u);
}

} // namespace tarso
