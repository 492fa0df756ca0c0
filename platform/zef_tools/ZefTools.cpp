/*
 * Sends each device request as a devlink::Call that names a routine and, where data comes back,
 * lends it a buffer as raw bytes; the oscilloscope window is instead a callable installed at run
 * time and kept in one function-local static.
 */
#include "platform/zef_tools/ZefTools.h"

#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"

namespace zef_tools {

int16_t ResetMcaZefOscilloscope() {
    devlink::Call call;
    call.routine = devlink::Routine::OscilloscopeReset;
    return devlink::Execute(call) != 0 ? 1 : 0;
}

int32_t GetMcaZefDebugInfo(char* buffer, int32_t size) {
    if (!buffer || size <= 0)
        return devlink::reply::BadArgument;
    // Set before the call, so the caller holds an empty string even if nothing is written.
    buffer[0] = '\0';
    devlink::Call call;
    call.routine = devlink::Routine::DebugInfo;
    call.args[0] = size;
    call.argCount = 1;
    call.data = std::as_writable_bytes(std::span<char>(buffer, size_t(size)));
    return devlink::Execute(call);
}

} // namespace zef_tools

namespace zef_tools {

namespace {

OscilloscopeViewer& Viewer() {
    static OscilloscopeViewer viewer;
    return viewer;
}

} // namespace

int16_t RunMcaZefOscilloscope(int32_t ownerWindow) {
    // Calling an empty std::function throws, so it is tested first.
    return Viewer() ? Viewer()(ownerWindow) : int16_t(-1);
}

void InstallOscilloscopeViewer(OscilloscopeViewer viewer) {
    Viewer() = std::move(viewer);
}

bool OscilloscopeAvailable() {
    return bool(Viewer());
}

int16_t ReadOscilloscopeTrace(OscilloscopeTrace& trace) {
    // Samples, then the baseline and the trigger level.
    std::vector<int16_t> buffer(size_t(kTraceSamples) + 2, 0);
    devlink::Call call;
    call.routine = devlink::Routine::OscilloscopeTrace;
    call.data = std::as_writable_bytes(std::span<int16_t>(buffer));
    const auto status = int16_t(devlink::Execute(call));
    if (status != 0)
        return status;
    // Reached only on status 0, so a failed read leaves the caller's trace as it was. Items 0 to
    // 511 are samples, 512 the baseline, 513 the trigger level.
    trace.samples.assign(buffer.begin(), buffer.begin() + kTraceSamples);
    trace.baseline = buffer[size_t(kTraceSamples)];
    trace.triggerLevel = buffer[size_t(kTraceSamples) + 1];
    return 0;
}

} // namespace zef_tools
