/*
 * Copies the fields that decide which function keys are enabled out of the global program state
 * into a plain snapshot. FunctionKeyMask can then work without touching that state.
 */
#include "core/ProgramState.h"
#include "keyboard/FunctionKeys.h"

namespace keyboard {

FunctionKeyBarInputs FunctionKeyBarInputsFromState(bool ctrlHeld) {
    const core::ProgramState& state = core::State();
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    // Bit 0 picks the entry of the per-view arrays, while the presentation is passed on whole
    // because the mask also compares its full value.
    const auto v = static_cast<size_t>(state.display.nPresentation & 1);
    FunctionKeyBarInputs in;
    in.ctrlHeld = ctrlHeld;
    in.online = state.core.bMcaOnline;
    in.acquiring = state.main.bAcquiring;
    in.evaluationScreen = state.main.bEvaluationScreen;
    in.activeRepeatMode = state.main.nActiveRepeatMode;
    in.repeatMode = state.main.nRepeatMode;
    in.presentation = state.display.nPresentation;
    in.additionalSpectrum = state.main.bAdditionalSpectrum;
    in.rejectedSpectrumOn = spectrum.bRejectedSpectrumOn;
    in.trendAnalysisOn = spectrum.bTrendAnalysisOn;
    in.energySlope = spectrum.fECalActSlope;
    in.mcsInputType = spectrum.tMcaState.nMcsInputType;
    in.channels = state.display.nChannels[v];
    in.channelsPerColumn = state.display.fChannelsPerColumn[v];
    return in;
}

} // namespace keyboard
