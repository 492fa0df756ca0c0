/*
 * Turns the analyser's state records into decisions about a repeat series: which block reads fetch
 * a finished cycle, which sweep and start time the data belong to, whether the cycle is saved and
 * under what name, and what its labels show. The free functions work from their arguments alone,
 * while SweepRuns gathers sweep numbers from call to call. EndedWhole settles for both sweep
 * functions whether the analyser's counter names the finished sweep or the one after it.
 */
#include "main_window/RepeatRules.h"

#include "core/Rounding.h"
#include "core/SpectrumRecord.h"
#include "core/TextHelpers.h"
#include "main_window/MeasurementLabels.h"
#include "platform/devlink/Devlink.h"

#include <algorithm>
#include <array>

namespace main_window {
namespace {

constexpr int kBlock = devlink::kSpectrumBlock;
constexpr int32_t kFileNumbers = 1000000;

// A stopped analyser that ran its sweep to the last channel: the sweep it counts is the one in its memory.
bool EndedWhole(const devlink::McaState& state) {
    const bool runs = state.nAcquisitionState == devlink::acqstate::Running ||
                      state.nAcquisitionState == devlink::acqstate::WaitingForTrigger;
    // Without the test for a positive channel count a state with no channels would pass as
    // complete, since position 0 is not below 0.
    return !runs && state.nMcsChannels > 0 && state.lCurrentChannel >= state.nMcsChannels;
}

} // namespace

std::vector<CycleRead> PlanCycleRead(int16_t activeRepeatMode, int16_t mcsInputType, bool rejectedSpectrumOn,
                                     int adcChannels, int mcsChannels) {
    std::vector<CycleRead> reads;
    const auto rowReads = [&](int channels, int16_t selector, int row) {
        for (int first = 0; first < channels; first += kBlock)
            reads.push_back({first, selector, row});
    };
    const bool modeOne = activeRepeatMode == 1;
    if (mcsInputType != devlink::mcsinput::ExternalTtl) {
        if (rejectedSpectrumOn)
            rowReads(adcChannels, modeOne ? int16_t{15} : int16_t{9}, core::row::RejectedMca);
        rowReads(adcChannels, modeOne ? int16_t{7} : int16_t{1}, core::row::Mca);
    }
    if (rejectedSpectrumOn)
        rowReads(mcsChannels, 11, core::row::RejectedMcs);
    // For 100 channels the last read starts at 68 and the loop gives 0, 32 and 64, so channels 68
    // to 95 are read twice and none is missed. For 20 channels the loop adds nothing.
    const int last = std::max(0, mcsChannels - kBlock);
    for (int first = 0; first < last; first += kBlock)
        reads.push_back({first, devlink::selector::CycleMcs, core::row::Mcs});
    // Added for any count, even 0, and after all other rows, because this read gives up the cycle
    // they are taken from.
    reads.push_back({last, devlink::selector::CycleMcsLast, core::row::Mcs});
    return reads;
}

QString RepeatFileName(const QString& begin, int32_t number) {
    return begin + core::FormatWithPoint(number, QStringLiteral("000000")) + QStringLiteral(".spe");
}

QString RepeatFilePath(const QString& directory, const QString& begin, int32_t number) {
    return directory + QLatin1Char('/') + RepeatFileName(begin, number);
}

int32_t NextRepeatFileNumber(int32_t number) {
    const int32_t next = number + 1;
    return next >= kFileNumbers || next < 0 ? 0 : next;
}

QString NewRepeatDirectoryPath(const QString& favourite, uint16_t serialNumber, double now) {
    QString path = favourite;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + core::FormatWithPoint(serialNumber, QStringLiteral("0000")) +
           core::FormatDateEnglish(now, QStringLiteral("yymmddhhnn"));
}

int32_t FilesPerRepeatDirectory(int16_t automation) {
    constexpr std::array<int32_t, 6> kFiles{100, 200, 500, 1000, 2000, 5000};
    if (automation < 4 || automation > 9)
        return 0;
    // Automation 4 is index 0, so 6 gives 500 files; the check above keeps the index inside the
    // table.
    return kFiles[static_cast<std::size_t>(automation - 4)];
}

bool CycleIsSaved(uint32_t minCountsToSave, uint16_t sweeps, uint32_t highestCount, int16_t saveCountdown) {
    if (minCountsToSave == 0 || sweeps != 0)
        return true;
    return highestCount >= minCountsToSave || saveCountdown == 0;
}

double SweepLength(int16_t model, const devlink::McaState& state, const devlink::McaStateZef& zef) {
    const double channels = std::max<int16_t>(state.nMcsChannels, 0);
    // A ZEF with 200 channels of 5000 units gives 5000 * 200 / 10000 = 100 seconds; another model
    // reaches the same with 50 units, 50 * 200 / 100.
    if (model == devlink::model::Zef)
        return static_cast<double>(zef.lTimePerChannel) * channels / 10000.0;
    return static_cast<double>(state.nTimePerChannel) * channels / 100.0;
}

int32_t StartOfSweepInMemory(int16_t model, const devlink::McaState& state, const devlink::McaStateZef& zef,
                             const devlink::McaSystemData& system) {
    const auto series = static_cast<uint32_t>(state.lStartTime);
    const auto lastFinished = static_cast<uint32_t>(system.lCycleStartTime);
    // Until a sweep of this series has finished the analyser still names an earlier measurement's cycle.
    if (series == 0 || lastFinished < series)
        return state.lStartTime;
    // The running state is not tested here, so the result holds only for a series that has already
    // stopped.
    if (state.nMcsChannels > 0 && state.lCurrentChannel >= state.nMcsChannels)
        return system.lCycleStartTime;
    // With the last finished sweep started at 1200 and a length of 100.4 seconds, the broken-off
    // one began at 1300.
    const auto sweep = static_cast<uint64_t>(core::RoundHalfEven(SweepLength(model, state, zef)));
    return static_cast<int32_t>(static_cast<uint32_t>(lastFinished + sweep));
}

int32_t SweepOfCycleRead(int32_t expected, const devlink::McaState& state) {
    // The 16-bit difference carries over the counter's wrap: expected 65535 and a running analyser
    // at 1 give 2 ahead, less the sweep in progress, so sweep 65536 was read.
    const auto ahead =
        static_cast<uint16_t>(static_cast<uint16_t>(state.nCurrentSweep) - static_cast<uint16_t>(expected));
    return expected + std::max(0, int{ahead} - (EndedWhole(state) ? 0 : 1));
}

uint16_t SweepInCycleMemory(const devlink::McaState& state) {
    return static_cast<uint16_t>(static_cast<uint16_t>(state.nCurrentSweep) - (EndedWhole(state) ? 0 : 1));
}

void SweepRuns::Add(int32_t first, int32_t last) {
    // Widened to 64 bits so that the sum cannot overflow at the largest sweep number. Sweeps that
    // overlap the latest run are joined as well as those that touch it.
    if (!runs_.empty() && int64_t{runs_.back().last} + 1 >= first) {
        runs_.back().last = std::max(runs_.back().last, last);
        return;
    }
    // The eleventh slot holds the latest run, which the next call must compare with. The eleventh
    // run is appended and makes more_ 1; the twelfth overwrites it and makes more_ 2.
    if (runs_.size() > kNamed)
        runs_.back() = {first, last};
    else
        runs_.push_back({first, last});
    if (runs_.size() > kNamed)
        ++more_;
}

bool SweepRuns::OneSweep() const {
    return runs_.size() == 1 && runs_.front().first == runs_.front().last;
}

QString SweepRuns::Text() const {
    const std::size_t named = std::min(runs_.size(), kNamed);
    QString text = QLatin1String(OneSweep() ? "sweep " : "sweeps ");
    for (std::size_t i = 0; i < named; ++i) {
        if (i != 0)
            text += QLatin1String(i + 1 == named && more_ == 0 ? " and " : ", ");
        text += QString::number(runs_[i].first);
        if (runs_[i].last != runs_[i].first)
            text += QStringLiteral(" to ") + QString::number(runs_[i].last);
    }
    if (more_ != 0)
        text += QStringLiteral(" and %1 more").arg(more_);
    return text;
}

CycleLabelTexts ComputeCycleLabels(int16_t model, const devlink::McaState& state,
                                   const devlink::McaStateZef& zef, const devlink::McaSystemData& system) {
    CycleLabelTexts texts;
    const double sweepSeconds =
        static_cast<double>(state.nMcsChannels) * static_cast<double>(zef.lTimePerChannel) * 0.0001;
    const bool recent = IsRecentZef(model, zef);
    if (recent) {
        texts.deadTimeShown = true;
        texts.deadTimeCaption = QStringLiteral("DT =");
        // The share stays 0 when no real time was reported or the sweep has no length, which also
        // avoids a division by zero. A dead time of 500 in a 10 second sweep gives 0.05.
        double share = 0;
        if (system.lCycleRealTime != 0 && sweepSeconds > 0)
            share = static_cast<double>(system.lCycleDeadTime) * 0.001 / sweepSeconds;
        texts.deadTimeValue = core::FormatWithPoint(share, QStringLiteral("0.0 %"));
    }
    texts.elapsed = QStringLiteral("Elapsed RT[sec] = ") +
                    (recent ? core::FormatWithPoint(sweepSeconds, QStringLiteral("0.000"))
                            : QString::number(static_cast<uint32_t>(system.lCycleRealTime)));
    return texts;
}

} // namespace main_window
