#pragma once
// The Tarso library of the additional neutron detector on a serial port: open it, give it the MCS channels
// and the dwell time, start and stop its count-rate trace with the analyser's start stamp, read the trace.
// Behind the routines stands a simulated detector (SimTarso.h) on the serial port that VELTRA_TARSO names.
#include <QString>
#include <cstdint>

namespace tarso {

// Bits of GetTarsoState.
namespace state {
constexpr int32_t Counting = 0x02;
constexpr int32_t Armed = 0x04;
constexpr int32_t Running = Counting | Armed; // value AND Running not 0: the trace runs
constexpr int32_t SweepComplete = 0x08;
} // namespace state

// Data modes of GetTarsoData.
constexpr int32_t kTraceNow = 0;       // the trace up to now
constexpr int32_t kCompletedSweep = 2; // the sweep just completed in a repeat series

// Opens the detector on `port` ("COM2"); the name comes back as the detector's driver spells it. Not 0:
// connected.
int32_t InitTarso(QString& port);
void CloseTarso();
void SetTarsoChannels(int16_t channels);
void SetTarsoDwellTime(int32_t seconds);
// sweeps: 0 one sweep, -1 endless, n sweeps.
void StartTarso(int32_t startStamp, int32_t sweeps);
void StopTarso(int32_t zero);
int32_t GetTarsoState();
int32_t GetTarsoStartTime();
// Fills `points` values, each summing `channelsPerPoint` channels of the trace from its first channel on.
void GetTarsoData(uint32_t* buffer, int32_t channelsPerPoint, int32_t points, int32_t mode);

} // namespace tarso
