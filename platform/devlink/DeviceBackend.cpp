/*
 * Keeps the installed backend and the port selection handler, and sends each Call to the backend
 * in force at that moment. The routine names come from the same list as the enum, so a name's
 * index is the routine's value.
 */
#include "platform/devlink/DeviceBackend.h"

#include "platform/devlink/SimBackend.h"

#include <memory>

namespace devlink {
namespace {

constexpr const char* kNames[] = {
#define DEVLINK_NAME(name, text) text,
    DEVLINK_ROUTINES(DEVLINK_NAME)
#undef DEVLINK_NAME
};
// Stops the build when the last enumerator no longer matches the end of the list.
static_assert(std::size(kNames) == size_t(kRoutineCount));

Backend* gInstalled = nullptr;
PortSelectionHandler gPortSelection;

Backend& DefaultBackend() {
    // Made on first use so that VELTRA_SIM is read when the program first talks to an analyser.
    static std::unique_ptr<sim::SimBackend> backend = sim::SimBackend::FromEnvironment();
    return *backend;
}

} // namespace

const char* RoutineName(Routine routine) {
    return kNames[size_t(routine)];
}

std::optional<Routine> RoutineByName(std::string_view name) {
    for (int i = 0; i < kRoutineCount; ++i)
        if (name == kNames[i])
            return Routine(i);
    return std::nullopt;
}

std::string Call::Text() const {
    std::string text = RoutineName(routine);
    text += '(';
    for (int i = 0; i < argCount; ++i) {
        if (i)
            text += ", ";
        text += std::to_string(args[size_t(i)]);
    }
    text += ')';
    return text;
}

Backend& CurrentBackend() {
    return gInstalled ? *gInstalled : DefaultBackend();
}
void InstallBackend(Backend* backend) {
    gInstalled = backend;
}

// The raw pointer is remembered rather than CurrentBackend(), so a null stays null and the default
// simulator isn't created merely to be saved.
ScopedBackend::ScopedBackend(Backend& backend) : previous_(gInstalled) {
    gInstalled = &backend;
}
ScopedBackend::~ScopedBackend() {
    gInstalled = previous_;
}

int32_t Execute(Call& call) {
    return CurrentBackend().Execute(call);
}

void InstallPortSelectionHandler(PortSelectionHandler handler) {
    gPortSelection = std::move(handler);
}

std::optional<int> SelectPort(const std::vector<PortChoice>& choices, uintptr_t ownerWindow) {
    if (gPortSelection)
        return gPortSelection(choices, ownerWindow);
    // An empty list has no first entry, so nothing is returned instead of index 0.
    if (choices.empty())
        return std::nullopt;
    return 0;
}

} // namespace devlink
