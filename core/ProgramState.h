#pragma once
// All state that more than one window uses: one data struct per subsystem, gathered here and reached through
// State(). main() and every test install a fresh one with ScopedProgramState.
#include "core/CoreVars.h"
#include "core/MainVars.h"
#include "display/DisplayVars.h"
#include "extension_port/ExtPortVars.h"
#include "keyboard/KeyboardVars.h"
#include "printing/PrintVars.h"
#include "setup_dialogs/SetupDialogVars.h"
#include "spectrum_file/SpectrumFileVars.h"
#include "visual_view/VisualVars.h"

#include <memory>

namespace core {

struct ProgramState {
    CoreVars core;
    core::MainVars main;
    display::DisplayVars display;
    keyboard::KeyboardVars keyboard;
    spectrum_file::SpectrumFileVars spectrumFile;
    printing::PrintVars print;
    visual_view::VisualVars visual;
    extension_port::ExtPortVars extPort;
    setup_dialogs::SetupDialogVars setup;
};

// The installed state; there is always one while the program or a test runs.
ProgramState& State();

// Installs a fresh state with every start-up default for its lifetime and restores the previous one after.
class ScopedProgramState {
public:
    ScopedProgramState();
    ~ScopedProgramState();
    ScopedProgramState(const ScopedProgramState&) = delete;
    ScopedProgramState& operator=(const ScopedProgramState&) = delete;
    ProgramState& get() { return *state_; }

private:
    std::unique_ptr<ProgramState> state_;
    ProgramState* previous_;
};

} // namespace core
