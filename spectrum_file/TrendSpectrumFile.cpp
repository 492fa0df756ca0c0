/*
 * Composes the spectrum file block by block in memory while one text line shows the per cent done.
 * WriteTrendSpectrumFile takes the step total from the state, then calls the composer's blocks in
 * file order; the composer reports its steps to TrendSteps, which counts them and redraws the
 * line. Where steps do not count one for one, a queue of step kinds is loaded just before the
 * blocks it describes, so moving a block means moving its queue too. The bytes go to the path in
 * the final save.
 */
#include "spectrum_file/TrendSpectrumFile.h"

#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Rounding.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <deque>
#include <initializer_list>

namespace spectrum_file {
namespace {

// How one step of the composer counts on the trend window's line.
enum class StepKind {
    Count,      // one more, shown
    CountQuiet, // one more, not shown yet
    Show,       // shown again, no more
    Skip,       // not counted at all
};

class TrendSteps final : public ComposerSteps {
public:
    TrendSteps(core::ProgressLine& line, int16_t total) : line_(line), total_(total) {}

    // Takes the front kind off the queue, or Count when the queue is empty. CountQuiet raises n_
    // without drawing, so the next shown step jumps by two.
    void Step() override {
        StepKind kind = StepKind::Count;
        if (!next_.empty()) {
            kind = next_.front();
            next_.pop_front();
        }
        if (kind == StepKind::Skip)
            return;
        if (kind != StepKind::Show)
            ++n_;
        if (kind != StepKind::CountQuiet)
            Show();
    }
    void Show() { line_.Show(TrendProgressText(n_, total_)); }
    // The kinds of the composer's next steps, in order; later steps count and show.
    void Next(std::initializer_list<StepKind> kinds) { next_.assign(kinds); }
    // Drops kinds the block did not use up, which would otherwise fall on the steps of later
    // blocks.
    void ClearNext() { next_.clear(); }

private:
    core::ProgressLine& line_;
    int16_t total_;
    int32_t n_ = 0;
    std::deque<StepKind> next_;
};

} // namespace

int16_t TrendProgressTotal(const core::ProgramState& state) {
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    const auto& mca = spectrum.tMcaState;
    const double mcs = mca.nMcsChannels / 128.0;
    const double adc = mca.nAdcChannels / 128.0;
    // Each partial sum is rounded before the next part is added: 64 MCS channels give 0.5 + 49 =
    // 49.5, so 50.
    double total = static_cast<double>(core::RoundHalfEven(mcs + 49));
    const auto add = [&total](double part) {
        total = static_cast<double>(core::RoundHalfEven(total + part));
    };
    if (mca.nMcsInputType != 0)
        add(adc);
    if (state.main.bAdditionalSpectrum)
        add(mcs);
    if (spectrum.nMcaModel == devlink::model::Zef)
        add(13);
    // The rejected spectrum adds only the ADC part for input type 1, only the MCS part for type 0,
    // and both for other types.
    if (spectrum.bRejectedSpectrumOn) {
        if (mca.nMcsInputType != 1)
            add(mcs);
        if (mca.nMcsInputType != 0)
            add(adc);
    }
    // The lower bound is the fixed share of the steps; the upper one keeps the cast within 16
    // bits.
    return static_cast<int16_t>(std::clamp(total, 49.0, 32767.0));
}

QString TrendProgressText(int32_t steps, int16_t total) {
    // Integer division cuts the fraction off: 25 of 49 steps is 2500 / 49, shown as 51. More steps
    // than the total show more than 100.
    const int32_t percent = steps * 100 / std::max<int32_t>(total, 1);
    return QStringLiteral("Writing spectrum file: %1 % done").arg(percent, 3);
}

bool WriteTrendSpectrumFile(const QString& path, core::ProgressLine& progress, QString* reason) {
    core::ProgramState& state = core::State();
    TrendSteps steps(progress, TrendProgressTotal(state));
    steps.Show();
    LineWriter out;
    SpectrumFileComposer c(state, out, steps);
    steps.Next({StepKind::Skip});
    c.ApplicationId();
    c.DeviceId();
    c.KibId();
    c.Remark(path);
    c.Inspection();
    c.Date(false);
    c.MeasTime();
    c.DataBlocks();
    c.Rois();
    c.EnergyCalibration();
    c.AmplifierSettings();
    if (c.WritesZefGroup()) {
        // Offset DAC to LF rejection, the evaluation filter's place, gating, the core clock's place, then the
        // extension port's four blocks, which only show the line again.
        using enum StepKind;
        steps.Next(
            {Count, Count, Count, Count, Count, Count, Count, Skip, Count, Skip, Show, Show, Show, Show});
        c.ZefGroup(false, false);
        steps.ClearNext();
    }
    c.Dtc(false);
    c.InputAndStabilisation();
    c.PowerAndHighVoltage();
    // The fourth step counts silently and the fifth shows both: from 30 the line is drawn for 31,
    // 32, 33 and then 35.
    steps.Next({StepKind::Count, StepKind::Count, StepKind::Count, StepKind::CountQuiet, StepKind::Count});
    c.McsSettings();
    c.Tdf();
    c.PowerState(false);
    c.Counts();
    c.StatusFigures(true);
    c.PurCounter();
    c.SpecIntegral();
    c.RoiInfo();
    if (!c.WritesAnalyserTemperature())
        steps.Next({StepKind::Skip});
    c.Temperature();
    c.Trend();
    // A failed save returns before the flag is cleared, so the spectrum still counts as unsaved.
    if (!SaveFileBytes(path, out.Bytes(), reason))
        return false;
    state.main.bUnsavedSpectrum = false;
    return true;
}

} // namespace spectrum_file
