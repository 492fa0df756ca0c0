/*
 * Works on the shared program state. ConvertGraph picks the counts, first channel and scale of the
 * presented view and hands them to the qornfncs routines, which fill the caller's buffers.
 * NormalizePresentation corrects the presentation that ConvertGraph reads to choose its row and
 * view.
 */
#include "display/DisplayProcedures.h"

#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/SpectrumRecord.h"
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>

namespace display {

void ConvertGraph(GraphSource source, double diagramHeight, GraphBuffers& buffers) {
    core::ProgramState& state = core::State();
    DisplayVars& d = state.display;
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    const int presentation = std::clamp<int>(d.nPresentation, 0, 3);
    // Bit 0 selects the view: presentation 2 uses the MCS settings (0), presentation 3 the
    // amplitude settings (1).
    const auto v = static_cast<size_t>(presentation & 1);
    // The trace belongs to the MCS view; otherwise nAdditionalGraph is left untouched.
    const bool trace = v == 0 && state.main.bAdditionalSpectrum;
    const int16_t height = core::RoundToInt16(diagramHeight);
    const int16_t mode = d.nScaleMode[v];

    std::span<const uint32_t> counts;
    std::span<const uint32_t> traceCounts;
    int16_t first = 0;
    float cpp = d.fChannelsPerColumn[v];
    if (source == GraphSource::SpectrumTable) {
        // Channels beyond the spectrum's length are not part of it.
        const auto length = static_cast<size_t>(std::clamp<int>(d.nChannels[v], 0, core::kMaxChannels));
        // The clamp also keeps first() within the row, as a longer length would break its
        // precondition.
        counts = spectrum.lData[presentation].first(length);
        traceCounts = spectrum.lData[core::row::Additional].first(length);
        first = d.nFirstChannel[v];
    } else {
        // The analyser has already combined each display column's channels.
        counts = d.lLivePoints;
        traceCounts = d.lLiveAdditionalPoints;
        // Eight channels per column become 1, since one live point already stands for them. A
        // value below 1, such as 0.25, stays, because there one channel still spreads over several
        // columns. The first channel remains 0 here.
        cpp = cpp < 1 ? cpp : 1.0f;
    }
    // In modes 0 and 1 the trace has a scale and mode of its own, at index 2; in the higher modes
    // one call converts both graphs with the view's scale.
    if (mode <= 1) {
        qornfncs::SpecToGraphExt(counts, buffers.nGraph, d.lScaleOffset[v], d.lFullScale[v], mode, first, cpp,
                                 height);
        if (trace) {
            qornfncs::SpecToGraphExt2(traceCounts, buffers.nAdditionalGraph, d.lScaleOffset[2],
                                      d.lFullScale[2], d.nScaleMode[2], first, cpp, height);
        }
    } else if (trace) {
        qornfncs::SpecToGraphCompareExt(counts, traceCounts, buffers.nGraph, buffers.nAdditionalGraph,
                                        d.lScaleOffset[v], d.lFullScale[v], mode, first, cpp, height);
    } else {
        qornfncs::SpecToGraphExt(counts, buffers.nGraph, d.lScaleOffset[v], d.lFullScale[v], mode, first, cpp,
                                 height);
    }
}

bool IsLiveAcquireScreen() {
    const auto& main = core::State().main;
    return main.bAcquiring && !main.bEvaluationScreen;
}

void NormalizePresentation(bool rejectedStep, bool mcsInputStep) {
    core::ProgramState& state = core::State();
    // The steps work on a copy, and the second one sees the result of the first; the state is
    // written once both are done.
    Presentation p{state.display.nPresentation, state.display.bShowRejected};
    if (rejectedStep) {
        p = NormalizeForRejected(p, state.main.tSpectrum.bRejectedSpectrumOn);
    }
    if (mcsInputStep) {
        p = NormalizeForMcsInput(p, state.main.tSpectrum.tMcaState.nMcsInputType);
    }
    state.display.nPresentation = p.nPresentation;
    state.display.bShowRejected = p.bShowRejected;
}

} // namespace display
