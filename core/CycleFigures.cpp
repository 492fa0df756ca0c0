/*
 * Collects the figures of a measuring cycle from the analyser's records and carries them into and
 * out of the spectrum's own fields. FiguresOfCycle reads the device records, TakeCycleFigures
 * stores the figures and FiguresInMemory reads them back. The whole real time is not stored, so it
 * does not survive that round trip.
 */
#include "core/CycleFigures.h"

namespace core {
namespace {

// The first firmware whose ZEF keeps the pile-up counter of the finished cycle.
constexpr int16_t kKeptPurCounterFirmware = 0x1202;

} // namespace

CycleFigures FiguresOfCycle(const SpectrumRecord& spectrum) {
    const devlink::McaSystemData& system = spectrum.tMcaSystemData;
    const bool zef = spectrum.nMcaModel == devlink::model::Zef;
    CycleFigures figures;
    figures.lStartTime = system.lCycleStartTime;
    figures.lWholeRealTime = system.lCycleRealTime;
    if (zef) {
        const double channels = spectrum.tMcaState.nMcsChannels;
        // The time per channel counts units of 100 µs: 1000 channels of 50 units give 1000 * 50 *
        // 0.0001 = 5 seconds.
        figures.dRealTime = channels * static_cast<double>(spectrum.tMcaStateZef.lTimePerChannel) * 0.0001;
    } else {
        // The KIB keeps no time per channel in 100 µs: its cycle's own real time.
        figures.dRealTime = static_cast<double>(system.lCycleRealTime);
    }
    figures.lDeadTime = system.lCycleDeadTime;
    figures.cyCounts = Counts48(system.lCycleCountsHigh, system.nCycleCountsLow);
    figures.pdCounts = Counts48(system.lCyclePdCountsHigh, system.nCyclePdCountsLow);
    figures.lBt = system.lCycleBt;
    if (zef && spectrum.tMcaStateZef.nFirmwareVersion >= kKeptPurCounterFirmware)
        figures.purCounter = static_cast<uint32_t>(spectrum.tMcaStateZefEx.lPurCounterKept);
    return figures;
}

void TakeCycleFigures(SpectrumRecord& spectrum, const CycleFigures& figures) {
    spectrum.lStartTime = figures.lStartTime;
    spectrum.dRealTime = figures.dRealTime;
    spectrum.lDeadTime = figures.lDeadTime;
    spectrum.cyCounts = figures.cyCounts;
    spectrum.cyPdCounts = figures.pdCounts;
    spectrum.lBt = figures.lBt;
    // -1 marks a missing counter, and FiguresInMemory tests for the same value. The casts keep the
    // bits, so 3000000000 is stored as a negative number and read back unchanged.
    spectrum.lPurCounter = figures.purCounter ? static_cast<int32_t>(*figures.purCounter) : -1;
}

CycleFigures FiguresInMemory(const SpectrumRecord& spectrum) {
    CycleFigures figures;
    figures.lStartTime = spectrum.lStartTime;
    figures.dRealTime = spectrum.dRealTime;
    figures.lDeadTime = spectrum.lDeadTime;
    figures.cyCounts = spectrum.cyCounts;
    figures.pdCounts = spectrum.cyPdCounts;
    figures.lBt = spectrum.lBt;
    if (spectrum.lPurCounter != -1)
        figures.purCounter = static_cast<uint32_t>(spectrum.lPurCounter);
    return figures;
}

// The high part passes through uint32_t so that a set top bit is not extended as a sign. High 1
// and low 2 give 65538.
int64_t Counts48(int32_t high, uint16_t low) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) * 65536u + low);
}

// Fills the same count fields as TakeCycleFigures, but from the counters that are not per cycle,
// so the later call wins. Times and the pile-up counter stay as they are.
void TakeMeasurementCounts(SpectrumRecord& spectrum) {
    const devlink::McaSystemData& system = spectrum.tMcaSystemData;
    spectrum.cyCounts = Counts48(system.lCountsHigh, system.nCountsLow);
    spectrum.cyPdCounts = Counts48(system.lPdCountsHigh, system.nPdCountsLow);
    spectrum.lBt = spectrum.tMcaState.lBt;
}

} // namespace core
