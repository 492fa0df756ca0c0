#pragma once
// The text of the debug window's first page: the link's baud rate, the features the ZEF reports, its power
// module and its counters, in columns of blanks for a monospaced font. Pure.
#include "platform/devlink/Devlink.h"
#include "platform/devlink/McaRecords.h"

#include <QString>

namespace extension_port {

struct DebugRecords {
    devlink::CommParameter commParam{};
    devlink::McaState state{};
    devlink::McaPower power{};
    devlink::McaSystemData system{};
    devlink::McaStateZef zef{};
    devlink::McaStateZefEx zefEx{};
    devlink::McaStateZefEx2 zefEx2{};
};

// Every line ends with CR LF.
[[nodiscard]] QString DebugInfo1Text(const DebugRecords& r);
// A power module's version byte: high nibble "." low nibble, both decimal (0x1A: "1.10").
[[nodiscard]] QString NibbleVersion(uint8_t version);
// The text right-aligned in `width` characters; a longer text stays whole.
[[nodiscard]] QString RightAligned(const QString& text, int width);

} // namespace extension_port
