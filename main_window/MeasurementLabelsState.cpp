/*
 * Gathers the label inputs from the global program state into one value, so that the label texts
 * can be computed without reaching into that state.
 */
#include "core/ProgramState.h"
#include "main_window/MeasurementLabels.h"

namespace main_window {

MeasurementLabelInputs MeasurementLabelInputsFromState() {
    const core::ProgramState& state = core::State();
    const MainVars& m = state.main;
    const SpectrumRecord& s = m.tSpectrum;
    MeasurementLabelInputs in;
    in.state = s.tMcaState;
    in.zef = s.tMcaStateZef;
    in.model = s.nMcaModel;
    in.online = state.core.bMcaOnline;
    in.acquiring = m.bAcquiring;
    in.evaluationScreen = m.bEvaluationScreen;
    in.presentation = state.display.nPresentation;
    in.additionalSpectrum = m.bAdditionalSpectrum;
    in.additionalDataLabel = m.sAdditionalDataLabel;
    in.realTime = s.dRealTime;
    in.deadTime = s.lDeadTime;
    if (in.evaluationScreen) {
        // The sums are needed on the evaluation screen only and stay 0 elsewhere. Clamping keeps
        // the row index valid, and its lowest bit picks the view's channel count.
        const int row = std::clamp<int>(in.presentation, 0, kSpectrumRows - 1);
        const int channels = state.display.nChannels[static_cast<size_t>(row & 1)];
        in.integral = SumCounts(s.lData[row], channels);
        in.traceIntegral = SumCounts(s.lData[row::Additional], channels);
    }
    return in;
}

} // namespace main_window
