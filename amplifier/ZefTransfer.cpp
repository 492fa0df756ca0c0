/*
 * Works out what has to be sent to bring an analyser from its recorded state to the dialog's
 * settings, or back to the settings held from before. Nothing is transmitted here: SendSequence
 * and RestoreSequence return ordered command lists for a caller to carry out, while ConfirmOffline
 * and RestoreOffline write straight into the record. HeldOf has to take its copy before settings
 * change, because the later comparisons and both restores depend on it. Most commands are queued
 * just for values that differ from the live record, and each carries a flag telling whether it
 * invalidates the spectra.
 */
#include "amplifier/ZefTransfer.h"

#include "amplifier/ZefRules.h"

#include <functional>
#include <initializer_list>

namespace amplifier {

namespace {

// The switch has no default, so a compiler that checks enumerations can report an operation added
// without a name. "?" is left for values outside the cases.
const char* NameOf(ZefOp op) {
    switch (op) {
    case ZefOp::Mark:
        return "mark";
    case ZefOp::SetGain:
        return "QORN_SET_GAIN";
    case ZefOp::ShapingLow:
        return "QORN_SET_SHAPING_TIME_LOW";
    case ZefOp::ShapingHigh:
        return "QORN_SET_SHAPING_TIME_HIGH";
    case ZefOp::ShapingPair:
        return "QORN_SET_SHAPING_TIME_PAIR";
    case ZefOp::TriggerFilter:
        return "QORN_SET_TRIGGER_FILTER";
    case ZefOp::Baseline:
        return "QORN_SET_BASELINE_RESTORING";
    case ZefOp::PolarityPos:
        return "QORN_SET_INPUT_POLARITY_POS";
    case ZefOp::PolarityNeg:
        return "QORN_SET_INPUT_POLARITY_NEG";
    case ZefOp::AmplifierPos:
        return "QORN_SET_MCA_INPUT_AMPLIFIER_POS";
    case ZefOp::AmplifierNeg:
        return "QORN_SET_MCA_INPUT_AMPLIFIER_NEG";
    case ZefOp::PileUp:
        return "QORN_SET_PILE_UP_REJECTION";
    case ZefOp::PzcManual:
        return "QORN_SET_PZC_MANUAL";
    case ZefOp::Stabilisation:
        return "QORN_SET_STABILISATION";
    case ZefOp::OffsetDac:
        return "QORN_SET_OFFSET_DAC";
    case ZefOp::FlatTop:
        return "QORN_SET_FLAT_TOP_TIME";
    case ZefOp::FlatTop2:
        return "QORN_SET_FLAT_TOP_TIME2";
    case ZefOp::Jitter:
        return "QORN_SET_JITTER_CORRECTION";
    case ZefOp::EvalFilter:
        return "QORN_SET_EVAL_FILTER_TYPE";
    case ZefOp::TriggerParam:
        return "QORN_SET_TRIGGER_PARAM";
    case ZefOp::CoreClock:
        return "QORN_SET_CORE_CLOCK";
    case ZefOp::SamplingRate:
        return "QORN_SET_SAMPLING_RATE";
    case ZefOp::MinEventDistance:
        return "QORN_SET_MINIMUM_EVENT_DISTANCE";
    case ZefOp::QueryEx2:
        return "QORN_QUERY_STATEZEF_EX2";
    case ZefOp::QueryEx3:
        return "QORN_QUERY_STATEZEF_EX3";
    }
    return "?";
}

// Tells Text how many of a command's three values to print. It must match what the builders fill
// in, since a value beyond the count is left out of the text without notice. An operation not
// listed counts as having one argument.
int ArgCount(ZefOp op) {
    switch (op) {
    case ZefOp::Mark:
    case ZefOp::ShapingLow:
    case ZefOp::ShapingHigh:
    case ZefOp::PolarityPos:
    case ZefOp::PolarityNeg:
    case ZefOp::AmplifierPos:
    case ZefOp::AmplifierNeg:
    case ZefOp::QueryEx2:
    case ZefOp::QueryEx3:
        return 0;
    case ZefOp::SetGain:
    case ZefOp::ShapingPair:
    case ZefOp::TriggerFilter:
    case ZefOp::FlatTop2:
    case ZefOp::TriggerParam:
        return 2;
    case ZefOp::Stabilisation:
        return 3;
    default:
        return 1;
    }
}

using Step = std::function<void()>;

// Collects commands in the order they are to be carried out. Call marks the spectra as affected
// unless told otherwise, Plain never does, and Mark adds an entry that carries the mark without
// any setting.
struct Builder {
    ZefCommands out;
    void Call(ZefOp op, int64_t a = 0, int64_t b = 0, int64_t c = 0, bool marks = true) {
        out.push_back({op, a, b, c, marks});
    }
    void Plain(ZefOp op, int64_t a = 0, int64_t b = 0, int64_t c = 0) { Call(op, a, b, c, false); }
    void Mark() { out.push_back({ZefOp::Mark, 0, 0, 0, true}); }
};

// Read from the live record and not from the context, unlike the clock, whose availability the
// caller passes in.
bool SamplingChoosable(const core::SpectrumRecord& live) {
    return (uint32_t(live.tMcaStateZefEx2.lFeatureFlags2) & zefbit::SamplingRate) != 0;
}

} // namespace

// Gives a shaping pair of 10 and 20 as "QORN_SET_SHAPING_TIME_PAIR(10, 20)" and a command without
// arguments with empty brackets; a mark has no brackets. The marks flag does not show, so two
// commands that differ in it alone have the same text.
std::string Text(const ZefCommand& command) {
    std::string text = NameOf(command.op);
    if (command.op == ZefOp::Mark)
        return text;
    text += '(';
    const int n = ArgCount(command.op);
    const int64_t args[3] = {command.a, command.b, command.c};
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ", ";
        text += std::to_string(args[i]);
    }
    return text + ')';
}

std::vector<std::string> Texts(const ZefCommands& commands) {
    std::vector<std::string> texts;
    for (const ZefCommand& c : commands)
        texts.push_back(Text(c));
    return texts;
}

// Gathers the five trigger values from three structures of the record. HeldOf and ConfirmOffline
// both use it, so the held and the current values are always compared field for field.
TriggerParams TriggerParamsOf(const core::SpectrumRecord& live) {
    return {live.tMcaStateZef.nTriggerThresholdCoefficient,
            live.tMcaStateZefEx.nTriggerThresholdCoefficientDirect, live.tMcaStateZef.lFixedTriggerThreshold,
            live.tMcaStateZefEx3.nFixedThresholdDirectInput, live.tMcaStateZefEx3.nFixedBaselineDirectInput};
}

// Copies the settings out of the record by value, so later changes to the record leave the copy
// alone. A setting added here also needs its place in RestoreSequence and, if it can change
// offline, in RestoreOffline. stabCentroid is not among the copied fields; RestoreSequence reads
// it, so it has to be set separately.
ZefHeld HeldOf(const core::SpectrumRecord& live) {
    const auto& mca = live.tMcaState;
    const auto& sys = live.tMcaSystemData;
    const auto& zef = live.tMcaStateZef;
    const auto& ex2 = live.tMcaStateZefEx2;
    ZefHeld h;
    h.coarseGain = mca.nCoarseGain;
    h.fineGain = mca.nFineGain;
    h.pzcValue = mca.nPzcValue;
    h.shapingSelect = mca.nShapingTimeSelect;
    h.inputPolarity = mca.nInputPolarity;
    h.pileUp = mca.nPileUpRejection;
    h.shapingLow = sys.byShapingTimeLow;
    h.shapingHigh = sys.byShapingTimeHigh;
    h.triggerFilterLow = zef.byTriggerFilterLow;
    h.triggerFilterHigh = zef.byTriggerFilterHigh;
    h.offsetDac = zef.nOffsetDac;
    h.flatTop = zef.nFlatTopTime;
    h.flatTopMax = ex2.nFlatTopMax;
    h.evalFilter = zef.nEvalFilterType;
    h.jitter = zef.byJitterCorrection;
    h.baseline = zef.byBaselineRestoring;
    h.minEventDistance = ex2.nMinEventDistance;
    h.coreClock = zef.nCoreClock;
    h.samplingRate = sys.bySamplingRate;
    h.trigger = TriggerParamsOf(live);
    return h;
}

int16_t CoarseGainOf(int coarseIndex, const core::SpectrumRecord& live) {
    // Without a valid selection, such as index -1, the record's own gain is returned, so the
    // comparison with the record finds no change of coarse gain.
    if (coarseIndex < 0 || coarseIndex >= int(kCoarseGains.size()))
        return live.tMcaState.nCoarseGain;
    return kCoarseGains[size_t(coarseIndex)];
}

// Builds the commands for one kind of run. The live record is not updated while the list grows, so
// each step compares with the state before the run and not with what earlier commands will have
// set. The steps capture local variables by reference and must not outlive this call.
ZefCommands SendSequence(SendRun run, const ZefControls& ctl, const ZefHeld& held, const ZefContext& context,
                         const core::SpectrumRecord& live) {
    const auto& mca = live.tMcaState;
    const auto& sys = live.tMcaSystemData;
    const auto& zef = live.tMcaStateZef;
    const auto& ex = live.tMcaStateZefEx;
    const auto& ex2 = live.tMcaStateZefEx2;
    const auto& ex3 = live.tMcaStateZefEx3;
    const bool ok = run == SendRun::Ok;
    const uint32_t mask = context.triggerFilterMask;
    const int16_t firmware = zef.nFirmwareVersion;
    Builder b;

    const int16_t coarse = CoarseGainOf(ctl.coarseIndex, live);
    auto gain = [&] {
        // The mark is decided against the held gain and the command against the live one. A gain
        // that was already sent by an earlier run therefore still marks the spectra on Ok, though
        // SetGain itself is not repeated.
        if (ok && (coarse != held.coarseGain || ctl.fineGain != held.fineGain))
            b.Mark();
        // The DAC offset run ignores a difference in fine gain alone; when the coarse gain
        // differs, the fine gain goes along with it.
        const bool differs = run == SendRun::DacOffset
                                 ? coarse != mca.nCoarseGain
                                 : coarse != mca.nCoarseGain || ctl.fineGain != mca.nFineGain;
        if (differs)
            b.Call(ZefOp::SetGain, coarse, ctl.fineGain, 0, false);
    };
    auto shaping = [&] {
        const int16_t t = Tenths(ctl.shapingUs);
        // With nothing selected the conversion below returns 0, which is also a real code, so this
        // flag has to keep it from being sent.
        const bool hasCode = ctl.triggerFilterIndex >= 0;
        const uint8_t code = ListIndexToTriggerFilter(mask, ctl.triggerFilterIndex);
        // Times above 1.0 µs belong to the high range, 1.0 µs itself to the low one. For 2.0 µs t
        // is 20: the range is switched if low was selected, and the pair (10, 20) is sent if the
        // stored high time is not 20.
        if (t > 10) {
            if (mca.nShapingTimeSelect == 1)
                b.Call(ZefOp::ShapingHigh);
            if (t != sys.byShapingTimeHigh)
                b.Call(ZefOp::ShapingPair, 10, t);
            // The command sets both slots at once. The unused low slot gets code 2 if the mask
            // offers it and otherwise keeps its present code. With mask 15 and entry 3 the command
            // is (2, 3).
            if (hasCode && code != zef.byTriggerFilterHigh)
                b.Call(ZefOp::TriggerFilter, (mask >> 2 & 1) ? 2 : zef.byTriggerFilterLow, code);
        } else {
            if (mca.nShapingTimeSelect != 1)
                b.Call(ZefOp::ShapingLow);
            if (t != sys.byShapingTimeLow)
                b.Call(ZefOp::ShapingPair, t, 20);
            // The same for the low range, where the unused high slot gets code 1 if offered.
            if (hasCode && code != zef.byTriggerFilterLow)
                b.Call(ZefOp::TriggerFilter, code, (mask >> 1 & 1) ? 1 : zef.byTriggerFilterHigh);
        }
    };
    auto baseline = [&] {
        // The list position is itself the code sent; -1 means no selection and sends nothing.
        if (ctl.baselineIndex >= 0 && ctl.baselineIndex != zef.byBaselineRestoring)
            b.Call(ZefOp::Baseline, ctl.baselineIndex);
    };
    auto polarity = [&] {
        // Index 0 stands for positive and 1 for negative. No selection, or a stored polarity other
        // than 0 and 1, sends nothing.
        if (mca.nInputPolarity == 1 && ctl.polarityIndex == 0)
            b.Call(ZefOp::PolarityPos);
        else if (mca.nInputPolarity == 0 && ctl.polarityIndex == 1)
            b.Call(ZefOp::PolarityNeg);
    };
    auto pileUp = [&] {
        if (mca.nPileUpRejection == 0 && ctl.pileUp)
            b.Call(ZefOp::PileUp, 1);
        else if (mca.nPileUpRejection == 1 && !ctl.pileUp)
            b.Call(ZefOp::PileUp, 0);
    };
    // Catches settings that already reached the live record since the held copy was taken. They
    // need no command any more, yet the spectra have to be marked for them.
    auto toolChanges = [&] {
        if (zef.byTriggerFilterLow != held.triggerFilterLow ||
            zef.byTriggerFilterHigh != held.triggerFilterHigh || zef.nOffsetDac != held.offsetDac ||
            zef.nFlatTopTime != held.flatTop)
            b.Mark();
    };
    auto flatTop = [&] {
        const int16_t f = Tenths(ctl.flatTopUs);
        if (f == zef.nFlatTopTime)
            return;
        // The newer command also takes an upper value, the smaller of the new time and the stored
        // maximum: 30 with a maximum of 20 gives (30, 20), and 12 gives (12, 12).
        if (firmware >= zefgate::FlatTop2 && (uint32_t(zef.lFeatureFlags) & zefbit::FlatTopSecond))
            b.Call(ZefOp::FlatTop2, f, f >= ex2.nFlatTopMax ? ex2.nFlatTopMax : f);
        else
            b.Call(ZefOp::FlatTop, f);
    };
    auto jitter = [&] {
        const int state = ctl.jitter ? 1 : 0;
        if (state != zef.byJitterCorrection)
            b.Call(ZefOp::Jitter, state);
    };
    auto eval = [&] {
        if (ctl.evalIndex < 0)
            return;
        // The same entry can mean different types depending on LF rejection, so the position is
        // converted with the live feature word before it is compared.
        const uint8_t type = ListIndexToEvalFilter(ctl.evalIndex, uint32_t(zef.lFeatureFlags));
        if (type != zef.nEvalFilterType)
            b.Call(ZefOp::EvalFilter, type);
    };
    auto trigger = [&] {
        const TriggerParams& t = ctl.trigger;
        if (t.coefficient != zef.nTriggerThresholdCoefficient)
            b.Call(ZefOp::TriggerParam, 0, t.coefficient);
        // Parameter 1 belongs to the direct input and is left out of the pole-zero run, as are
        // parameters 3 and 4 below.
        if (run != SendRun::Pzc && t.coefficientDirect != ex.nTriggerThresholdCoefficientDirect)
            b.Call(ZefOp::TriggerParam, 1, t.coefficientDirect);
        if (t.fixedThreshold != zef.lFixedTriggerThreshold)
            b.Call(ZefOp::TriggerParam, 2, t.fixedThreshold);
        // Parameters 3 and 4 exist from firmware 0x2001 on. Returning here also skips the query at
        // the end, so older firmware is not asked for this state.
        if (run == SendRun::Pzc || firmware < zefgate::DirectThresholds)
            return;
        if (t.fixedThresholdDirect != ex3.nFixedThresholdDirectInput)
            b.Call(ZefOp::TriggerParam, 3, t.fixedThresholdDirect);
        if (t.fixedBaselineDirect != ex3.nFixedBaselineDirectInput)
            b.Call(ZefOp::TriggerParam, 4, t.fixedBaselineDirect);
        // Queued on Ok even when neither parameter changed, and without a mark, since a query
        // alters no setting.
        if (ok)
            b.Plain(ZefOp::QueryEx3);
    };
    auto clock = [&] {
        if (!context.clockOffered || ctl.clockIndex < 0)
            return;
        // Entry k stands for base + k, so the base must come from the same list the index refers
        // to: base 4 and entry 2 give code 6.
        const int16_t code = int16_t(context.clockBase + ctl.clockIndex);
        if (code != zef.nCoreClock)
            b.Call(ZefOp::CoreClock, code);
    };
    auto sampling = [&] {
        if (!SamplingChoosable(live) || ctl.samplingIndex < 0)
            return;
        // Sent every time; it invalidates the spectra only when it differs from what the dialog found.
        b.Call(ZefOp::SamplingRate, ctl.samplingIndex, 0, 0, ctl.samplingIndex != held.samplingRate);
    };
    auto minEvent = [&] {
        const int16_t m = Tenths(ctl.minEventUs);
        if (m == ex2.nMinEventDistance)
            return;
        // The setting goes out unmarked and the query after it carries the mark. The query must
        // come second to read back the new distance.
        b.Call(ZefOp::MinEventDistance, m, 0, 0, false);
        b.Call(ZefOp::QueryEx2);
    };

    switch (run) {
    case SendRun::Ok:
        // The order in the list is the order of the commands. Each lambda has its own type, so
        // they are wrapped as Step to fit in one list. This is the one run that includes
        // toolChanges.
        for (const Step& step :
             std::initializer_list<Step>{gain, shaping, baseline, polarity, pileUp, toolChanges, flatTop,
                                         jitter, eval, trigger, clock, sampling, minEvent})
            step();
        break;
    case SendRun::Amplifier:
        // Has no sampling rate step, and sets the minimum event distance before the clock where Ok
        // does it last.
        for (const Step& step : std::initializer_list<Step>{gain, shaping, baseline, polarity, pileUp,
                                                            flatTop, jitter, eval, trigger, minEvent, clock})
            step();
        break;
    case SendRun::Pzc:
        // Leaves baseline and minimum event distance alone; the oscilloscope run below leaves out
        // pile-up rejection too.
        for (const Step& step : std::initializer_list<Step>{gain, shaping, polarity, pileUp, flatTop, jitter,
                                                            eval, trigger, clock, sampling})
            step();
        break;
    case SendRun::Oscilloscope:
        for (const Step& step : std::initializer_list<Step>{gain, shaping, polarity, flatTop, jitter, eval,
                                                            trigger, clock, sampling})
            step();
        break;
    case SendRun::DacOffset:
        gain();
        polarity();
        break;
    }
    return b.out;
}

// Builds the way back to the held settings. The commands are all plain, so undoing marks no
// spectra. Most go out on a difference from the live record, but stabilisation is always queued,
// and the queries, event distance, clock and sampling rate follow from firmware or feature bits
// alone.
ZefCommands RestoreSequence(const ZefHeld& held, const core::SpectrumRecord& live) {
    const auto& mca = live.tMcaState;
    const auto& sys = live.tMcaSystemData;
    const auto& zef = live.tMcaStateZef;
    const auto& ex = live.tMcaStateZefEx;
    const auto& ex3 = live.tMcaStateZefEx3;
    const int16_t firmware = zef.nFirmwareVersion;
    const uint32_t f2 = uint32_t(live.tMcaStateZefEx2.lFeatureFlags2);
    Builder b;
    if (held.coarseGain != mca.nCoarseGain || held.fineGain != mca.nFineGain)
        b.Plain(ZefOp::SetGain, held.coarseGain, held.fineGain);
    // Select value 1 is the low range, and any other held value goes back to the high one.
    if (held.shapingSelect != mca.nShapingTimeSelect)
        b.Plain(held.shapingSelect == 1 ? ZefOp::ShapingLow : ZefOp::ShapingHigh);
    if (held.baseline != zef.byBaselineRestoring)
        b.Plain(ZefOp::Baseline, held.baseline);
    if (held.inputPolarity != mca.nInputPolarity) {
        // On a direct input the amplifier routines would switch the input over as well.
        const bool direct = mca.nAdcInputMode != 0;
        if (held.inputPolarity == 0)
            b.Plain(direct ? ZefOp::PolarityPos : ZefOp::AmplifierPos);
        else
            b.Plain(direct ? ZefOp::PolarityNeg : ZefOp::AmplifierNeg);
    }
    if (held.pileUp != mca.nPileUpRejection)
        b.Plain(ZefOp::PileUp, held.pileUp);
    if (held.pzcValue != mca.nPzcValue)
        b.Plain(ZefOp::PzcManual, held.pzcValue);
    // The centroid comes from the held copy, the region limits from the live record.
    b.Plain(ZefOp::Stabilisation, held.stabCentroid, mca.nStabRoiBegin, mca.nStabRoiEnd);
    // One command sets both times, so a difference in either sends the pair; the trigger filters
    // below work the same way.
    if (held.shapingLow != sys.byShapingTimeLow || held.shapingHigh != sys.byShapingTimeHigh)
        b.Plain(ZefOp::ShapingPair, held.shapingLow, held.shapingHigh);
    if (held.triggerFilterLow != zef.byTriggerFilterLow || held.triggerFilterHigh != zef.byTriggerFilterHigh)
        b.Plain(ZefOp::TriggerFilter, held.triggerFilterLow, held.triggerFilterHigh);
    if (held.offsetDac != zef.nOffsetDac)
        b.Plain(ZefOp::OffsetDac, held.offsetDac);
    if (held.flatTop != zef.nFlatTopTime) {
        // The same gate as in SendSequence, but the upper value is the held maximum and is not
        // recomputed from the time. A changed maximum alone sends nothing, as the test above looks
        // at the time.
        if (firmware >= zefgate::FlatTop2 && (uint32_t(zef.lFeatureFlags) & zefbit::FlatTopSecond))
            b.Plain(ZefOp::FlatTop2, held.flatTop, held.flatTopMax);
        else
            b.Plain(ZefOp::FlatTop, held.flatTop);
    }
    if (held.jitter != zef.byJitterCorrection)
        b.Plain(ZefOp::Jitter, held.jitter);
    if (held.evalFilter != zef.nEvalFilterType)
        b.Plain(ZefOp::EvalFilter, held.evalFilter);
    const TriggerParams& t = held.trigger;
    if (t.coefficient != zef.nTriggerThresholdCoefficient)
        b.Plain(ZefOp::TriggerParam, 0, t.coefficient);
    if (t.coefficientDirect != ex.nTriggerThresholdCoefficientDirect)
        b.Plain(ZefOp::TriggerParam, 1, t.coefficientDirect);
    if (t.fixedThreshold != zef.lFixedTriggerThreshold)
        b.Plain(ZefOp::TriggerParam, 2, t.fixedThreshold);
    // Older firmware gets neither the two direct-input parameters nor the query that reads them
    // back.
    if (firmware >= zefgate::DirectThresholds) {
        if (t.fixedThresholdDirect != ex3.nFixedThresholdDirectInput)
            b.Plain(ZefOp::TriggerParam, 3, t.fixedThresholdDirect);
        if (t.fixedBaselineDirect != ex3.nFixedBaselineDirectInput)
            b.Plain(ZefOp::TriggerParam, 4, t.fixedBaselineDirect);
        b.Plain(ZefOp::QueryEx3);
    }
    // Sent without a comparison wherever the feature exists, and followed by the query so that the
    // record can pick up the restored value.
    if (f2 & zefbit::MinEventDistance) {
        b.Plain(ZefOp::MinEventDistance, held.minEventDistance);
        b.Plain(ZefOp::QueryEx2);
    }
    if (firmware >= zefgate::ClockChoice)
        b.Plain(ZefOp::CoreClock, held.coreClock);
    if (f2 & zefbit::SamplingRate)
        b.Plain(ZefOp::SamplingRate, held.samplingRate);
    return b.out;
}

// The offline counterpart of RestoreSequence: there is no device to command, so the held values go
// straight into the record. Baseline, flat-top maximum, core clock and sampling rate are not
// written; ConfirmOffline does not change them either.
void RestoreOffline(const ZefHeld& held, core::SpectrumRecord& live) {
    auto& mca = live.tMcaState;
    auto& sys = live.tMcaSystemData;
    auto& zef = live.tMcaStateZef;
    mca.nCoarseGain = held.coarseGain;
    mca.nFineGain = held.fineGain;
    mca.nShapingTimeSelect = held.shapingSelect;
    mca.nInputPolarity = held.inputPolarity;
    mca.nPileUpRejection = held.pileUp;
    mca.nPzcValue = held.pzcValue;
    sys.byShapingTimeLow = held.shapingLow;
    sys.byShapingTimeHigh = held.shapingHigh;
    zef.byTriggerFilterLow = held.triggerFilterLow;
    zef.byTriggerFilterHigh = held.triggerFilterHigh;
    zef.nOffsetDac = held.offsetDac;
    zef.nFlatTopTime = held.flatTop;
    zef.byJitterCorrection = held.jitter;
    zef.nEvalFilterType = held.evalFilter;
    zef.nTriggerThresholdCoefficient = held.trigger.coefficient;
    zef.lFixedTriggerThreshold = held.trigger.fixedThreshold;
    live.tMcaStateZefEx.nTriggerThresholdCoefficientDirect = held.trigger.coefficientDirect;
    live.tMcaStateZefEx3.nFixedThresholdDirectInput = held.trigger.fixedThresholdDirect;
    live.tMcaStateZefEx3.nFixedBaselineDirectInput = held.trigger.fixedBaselineDirect;
    live.tMcaStateZefEx2.nMinEventDistance = held.minEventDistance;
}

// Writes the dialog's settings into the record as if an analyser had accepted them, and returns
// whether the compared settings now differ from the held ones. The comparison is with the held
// copy and not with the record before the call, so changes made earlier while the dialog was open
// count as well.
bool ConfirmOffline(const ZefControls& ctl, const ZefHeld& held, const ZefContext& context,
                    core::SpectrumRecord& live) {
    auto& mca = live.tMcaState;
    auto& sys = live.tMcaSystemData;
    auto& zef = live.tMcaStateZef;
    const int16_t t = Tenths(ctl.shapingUs);
    mca.nCoarseGain = CoarseGainOf(ctl.coarseIndex, live);
    mca.nFineGain = ctl.fineGain;
    // Kept in the record beside the range slots; it has no held counterpart and takes no part in
    // the comparison below.
    live.nShapingTime = t;
    // Has to be read before the slots are overwritten: with no filter selected, the code already
    // stored for the range in use is kept.
    const uint8_t code = ctl.triggerFilterIndex >= 0
                             ? ListIndexToTriggerFilter(context.triggerFilterMask, ctl.triggerFilterIndex)
                             : (t <= 10 ? zef.byTriggerFilterLow : zef.byTriggerFilterHigh);
    // The unused range gets fixed values, time 20 with filter 1 or time 10 with filter 2. No mask
    // test is needed for them, as the offline mask 0x3F offers both codes.
    if (t <= 10) {
        mca.nShapingTimeSelect = 1;
        sys.byShapingTimeLow = uint8_t(t);
        sys.byShapingTimeHigh = 20;
        zef.byTriggerFilterLow = code;
        zef.byTriggerFilterHigh = 1;
    } else {
        mca.nShapingTimeSelect = 2;
        sys.byShapingTimeLow = 10;
        sys.byShapingTimeHigh = uint8_t(t);
        zef.byTriggerFilterLow = 2;
        zef.byTriggerFilterHigh = code;
    }
    // No selection keeps the recorded polarity; a selected index is the stored value itself.
    if (ctl.polarityIndex >= 0)
        mca.nInputPolarity = int16_t(ctl.polarityIndex);
    mca.nPileUpRejection = ctl.pileUp ? 1 : 0;
    live.tMcaStateZefEx2.nMinEventDistance = Tenths(ctl.minEventUs);
    zef.byJitterCorrection = ctl.jitter ? 1 : 0;
    zef.lFixedTriggerThreshold = ctl.trigger.fixedThreshold;
    zef.nTriggerThresholdCoefficient = ctl.trigger.coefficient;
    live.tMcaStateZefEx.nTriggerThresholdCoefficientDirect = ctl.trigger.coefficientDirect;
    live.tMcaStateZefEx3.nFixedThresholdDirectInput = ctl.trigger.fixedThresholdDirect;
    live.tMcaStateZefEx3.nFixedBaselineDirectInput = ctl.trigger.fixedBaselineDirect;
    // The fixed values of the unused range count too. If the held high time was 30 and the shaping
    // time is 0.8 µs, the high time is now 20 and the result is true, even if the user touched
    // nothing.
    return mca.nCoarseGain != held.coarseGain || mca.nFineGain != held.fineGain ||
           mca.nShapingTimeSelect != held.shapingSelect || sys.byShapingTimeLow != held.shapingLow ||
           sys.byShapingTimeHigh != held.shapingHigh || zef.byTriggerFilterLow != held.triggerFilterLow ||
           zef.byTriggerFilterHigh != held.triggerFilterHigh || mca.nInputPolarity != held.inputPolarity ||
           mca.nPileUpRejection != held.pileUp ||
           live.tMcaStateZefEx2.nMinEventDistance != held.minEventDistance ||
           zef.byJitterCorrection != held.jitter || TriggerParamsOf(live) != held.trigger;
}

// True when the compared settings still equal the held ones. The two gains are passed in, so a
// caller can test values that are not in the record yet; the others are read from the live record.
// Unlike ConfirmOffline, it also compares the pole-zero value, the offset DAC and the flat top.
bool PeakSettingsUnchanged(int16_t coarseGain, uint16_t fineGain, const ZefHeld& held,
                           const core::SpectrumRecord& live) {
    const auto& mca = live.tMcaState;
    const auto& zef = live.tMcaStateZef;
    return coarseGain == held.coarseGain && fineGain == held.fineGain &&
           mca.nShapingTimeSelect == held.shapingSelect && mca.nInputPolarity == held.inputPolarity &&
           mca.nPileUpRejection == held.pileUp && mca.nPzcValue == held.pzcValue &&
           zef.byTriggerFilterLow == held.triggerFilterLow &&
           zef.byTriggerFilterHigh == held.triggerFilterHigh && zef.nOffsetDac == held.offsetDac &&
           zef.nFlatTopTime == held.flatTop && zef.byJitterCorrection == held.jitter &&
           live.tMcaStateZefEx2.nMinEventDistance == held.minEventDistance;
}

} // namespace amplifier
