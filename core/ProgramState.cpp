/*
 * Holds a pointer to the current state that each scope replaces and later puts back, so nested
 * scopes must end in reverse order.
 */
#include "core/ProgramState.h"

#include "core/StartUpDefaults.h"

#include <cassert>

namespace core {
namespace {
ProgramState* gState = nullptr;
}

ProgramState& State() {
    assert(gState && "no ScopedProgramState installed");
    return *gState;
}

ScopedProgramState::ScopedProgramState() : state_(std::make_unique<ProgramState>()), previous_(gState) {
    // Runs before the pointer moves: State() does not yet give the new state here.
    ApplyStartUpDefaults(*state_);
    gState = state_.get();
}

ScopedProgramState::~ScopedProgramState() {
    gState = previous_;
}

} // namespace core
