/*
 * Forwards the library's routines to the current simulated detector. Each call goes through Reach,
 * which looks the detector up afresh and logs the call before it acts, so calls that the detector
 * then ignores are logged too. With no detector, commands do nothing and queries answer zero.
 */
#include "platform/tarso/Tarso.h"

#include "platform/tarso/SimTarso.h"

#include <algorithm>
#include <string>

namespace tarso {
namespace {

// Joins the values as they appear in the log: 7 and -1 become "7, -1".
std::string Args(std::initializer_list<int64_t> values) {
    std::string out;
    for (const int64_t v : values)
        out += (out.empty() ? "" : ", ") + std::to_string(v);
    return out;
}

// The detector the call reaches, with the call written to its log.
SimTarso* Reach(const char* routine, const std::string& args) {
    SimTarso* d = CurrentDetector();
    if (d)
        d->Record(std::string(routine) + "(" + args + ")");
    return d;
}

} // namespace

int32_t InitTarso(QString& port) {
    // The log gets the caller's spelling of the port, since Open may overwrite it.
    SimTarso* d = Reach("InitTarso", port.toStdString());
    return d && d->Open(port) ? 1 : 0;
}

void CloseTarso() {
    if (SimTarso* d = Reach("CloseTarso", {}))
        d->Close();
}

void SetTarsoChannels(int16_t channels) {
    if (SimTarso* d = Reach("SetTarsoChannels", Args({channels})))
        d->SetChannels(channels);
}

void SetTarsoDwellTime(int32_t seconds) {
    if (SimTarso* d = Reach("SetTarsoDwellTime", Args({seconds})))
        d->SetDwellSeconds(seconds);
}

void StartTarso(int32_t startStamp, int32_t sweeps) {
    if (SimTarso* d = Reach("StartTarso", Args({startStamp, sweeps})))
        d->Start(startStamp, sweeps);
}

void StopTarso(int32_t zero) {
    if (SimTarso* d = Reach("StopTarso", Args({zero})))
        d->Stop();
}

int32_t GetTarsoState() {
    SimTarso* d = Reach("GetTarsoState", {});
    return d ? d->State() : 0;
}

int32_t GetTarsoStartTime() {
    SimTarso* d = Reach("GetTarsoStartTime", {});
    // A closed detector answers 0 here, although it still holds its last stamp.
    return d && d->IsOpen() ? d->StartStamp() : 0;
}

void GetTarsoData(uint32_t* buffer, int32_t channelsPerPoint, int32_t points, int32_t mode) {
    if (SimTarso* d = Reach("GetTarsoData", Args({channelsPerPoint, points, mode})))
        d->Data(buffer, channelsPerPoint, points, mode);
    else if (buffer)
        std::fill_n(buffer, std::max(0, points), 0u);
}

} // namespace tarso
