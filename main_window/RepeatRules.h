#pragma once
// The arithmetic of repeat series, free of the program state: which reads bring a finished cycle of the
// analyser's repeat into the spectrum table, the names of cycle files and generated directories, which cycles
// are saved, and the labels of a finished cycle.
#include "platform/devlink/McaRecords.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace main_window {

// One read of 32 channels, one channel a value, into a row of the spectrum table.
struct CycleRead {
    int first = 0;
    int16_t selector = 0;
    int row = 0;
    friend bool operator==(const CycleRead&, const CycleRead&) = default;
};

// The reads of a finished cycle, in order: with the amplitude spectrum recorded beside the MCS data, its
// rejected and accepted rows (the analyser's mode 1 keeps a cycle copy of it, mode 4 gathers it over the
// series); the rejected MCS row; the MCS row, whose last read hands the cycle back to the analyser. The last
// MCS read starts at max(0, channels - 32) and the reads before it cover everything below, so every channel
// is read for any count and nothing lands below channel 0.
[[nodiscard]] std::vector<CycleRead> PlanCycleRead(int16_t activeRepeatMode, int16_t mcsInputType,
                                                   bool rejectedSpectrumOn, int adcChannels, int mcsChannels);

// "PPP000017.spe": the prefix and the number with six digits.
[[nodiscard]] QString RepeatFileName(const QString& begin, int32_t number);
[[nodiscard]] QString RepeatFilePath(const QString& directory, const QString& begin, int32_t number);
// The number after `number`; after 999999 comes 0.
[[nodiscard]] int32_t NextRepeatFileNumber(int32_t number);
// A generated directory below the favourite one: the serial number as "0000" and the date "yymmddhhnn".
[[nodiscard]] QString NewRepeatDirectoryPath(const QString& favourite, uint16_t serialNumber, double now);
// Files a generated directory takes under automation 4 to 9; 0 for the others.
[[nodiscard]] int32_t FilesPerRepeatDirectory(int16_t automation);

// Whether a finished cycle is saved: always in a finite series or without a threshold; in an endless one
// with a threshold when its highest count reaches it (unsigned) or when the countdown has run out.
[[nodiscard]] bool CycleIsSaved(uint32_t minCountsToSave, uint16_t sweeps, uint32_t highestCount,
                                int16_t saveCountdown);

// One sweep of the analyser's repeat in seconds, to the fraction: its channels by the time per channel in the
// model's own unit (a ZEF's 100 µs, a KIB's 10 ms).
[[nodiscard]] double SweepLength(int16_t model, const devlink::McaState& state,
                                 const devlink::McaStateZef& zef);

// The start stamp of the sweep that the analyser's memory holds once its own repeat series has stopped. A
// sweep that ran to its last channel is the last finished one; an unfinished one began a sweep length
// (rounded to whole seconds) after the start of the last finished one, or at the series' start while no sweep
// of the series has finished. Stamps count as unsigned seconds.
[[nodiscard]] int32_t StartOfSweepInMemory(int16_t model, const devlink::McaState& state,
                                           const devlink::McaStateZef& zef,
                                           const devlink::McaSystemData& system);

// The analyser's sweep whose finished cycle has just been read, `expected` being the first sweep of the
// series not read before, from the state queried after the read. A running (or waiting) analyser has begun
// the sweep after it; a stopped one still counts the sweep it ended with, which is the one read when it ran
// to its last channel and the one after it when it was broken off. Never below `expected`; the analyser's
// count is 16 bits and wraps in an endless series.
[[nodiscard]] int32_t SweepOfCycleRead(int32_t expected, const devlink::McaState& state);
// The sweep whose cycle the analyser's memory holds, in its own 16-bit count: the one before the sweep it
// runs (or broke off), or its last sweep where it ran that to its last channel and stopped.
[[nodiscard]] uint16_t SweepInCycleMemory(const devlink::McaState& state);

// Sweeps of the analyser's repeat, in runs of sweeps that follow each other: the first ten runs and, once
// more have come, the latest, so that a long series keeps no more than these.
class SweepRuns {
public:
    // The sweeps `first` to `last`, which follow those added before, joined to the latest run where they
    // touch it.
    void Add(int32_t first, int32_t last);
    // One run of one sweep.
    [[nodiscard]] bool OneSweep() const;
    // "sweep 5", "sweeps 2 to 8", "sweeps 2 to 8 and 10 to 11", "sweeps 2, 4 to 6 and 9"; past ten runs the
    // first ten and "and n more".
    [[nodiscard]] QString Text() const;

private:
    struct Run {
        int32_t first = 0;
        int32_t last = 0;
    };
    static constexpr std::size_t kNamed = 10;
    std::vector<Run> runs_;
    int32_t more_ = 0; // runs after the first ten, the latest of them the one past them in runs_
};

struct CycleLabelTexts {
    bool deadTimeShown = false; // the dead-time labels are written; else they keep what they show
    QString deadTimeCaption;
    QString deadTimeValue;
    QString elapsed;
    friend bool operator==(const CycleLabelTexts&, const CycleLabelTexts&) = default;
};
// A ZEF from firmware 0x1300 gives the cycle's length and dead-time share from its own timing; other
// analysers the cycle's real time in whole seconds.
[[nodiscard]] CycleLabelTexts ComputeCycleLabels(int16_t model, const devlink::McaState& state,
                                                 const devlink::McaStateZef& zef,
                                                 const devlink::McaSystemData& system);

} // namespace main_window
