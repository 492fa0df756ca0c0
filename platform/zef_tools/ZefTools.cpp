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
    buffer[0] = '\0';
    devlink::Call call;
    call.routine = devlink::Routine::DebugInfo;
    call.args[0] = size;
    call.argCount = 1;
    call.data = std::as_writable_bytes(std::span<char>(buffer, size_t(size)));
    return devlink::Execute(call);
}

} // namespace zef_tools
