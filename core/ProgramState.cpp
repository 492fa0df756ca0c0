#include "core/ProgramState.h"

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
    gState = state_.get();
}

ScopedProgramState::~ScopedProgramState() { gState = previous_; }

} // namespace core
