#pragma once
// The figures of a finished cycle of the analyser's own repeat: its start, times, counts, PD counts, BT and
// pile-up counter as the analyser reports them for the cycle. The cycle's file writes them and the spectrum
// in memory takes them over from this one place, so that the two cannot name different figures for one cycle.
#include "core/SpectrumRecord.h"

#include <cstdint>
#include <optional>

namespace core {

struct CycleFigures {
    int32_t lStartTime = 0;             // the cycle's start stamp
    double dRealTime = 0;               // s, as "$RT:": on a ZEF the sweep's channels x time per channel
    int32_t lWholeRealTime = 0;         // whole s, as "$MEAS_TIM:"
    int32_t lDeadTime = 0;              // ms
    int64_t cyCounts = 0;               // 48 significant bits
    int64_t pdCounts = 0;               // 48 significant bits
    int32_t lBt = 0;                    // as "$BT:"
    std::optional<uint32_t> purCounter; // none where the analyser keeps none for the cycle
};

// From the live device records of `spectrum` right after the cycle's end was seen.
[[nodiscard]] CycleFigures FiguresOfCycle(const SpectrumRecord& spectrum);

// The spectrum in memory becomes the cycle as its file names it.
void TakeCycleFigures(SpectrumRecord& spectrum, const CycleFigures& figures);
// The figures the spectrum in memory carries, so that they can be put back (the whole real time is not kept).
[[nodiscard]] CycleFigures FiguresInMemory(const SpectrumRecord& spectrum);

// One of the analyser's 48-bit counters, its high word read unsigned.
[[nodiscard]] int64_t Counts48(int32_t high, uint16_t low);

// The spectrum read from the analyser keeps the counts, PD counts and BT of the live records, which the
// analyser goes on changing.
void TakeMeasurementCounts(SpectrumRecord& spectrum);

} // namespace core
