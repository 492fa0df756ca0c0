#pragma once
// The link to the analyser: opening it, the port it runs over, the model of the analyser, the shared status
// query and the query of the extended ZEF records.
#include "platform/devlink/McaRecords.h"

#include <QString>
#include <cstdint>

namespace core {

class OfflineHandler;

// Opens the link while it is closed: silently to the analyser `deviceNumber` when ownerWindow is 0, else with
// the library's port selection. The three fixed values are handed on unchanged. The caller reads bMcaOnline.
void OpenDeviceConnection(uintptr_t ownerWindow, int16_t deviceNumber, int16_t portCodeField = -1,
                          int16_t fixedValue14 = -1, int32_t fixedValue284 = 1050);
// Refreshes the live records; false after a failed query, when window.QORNOffline has run.
[[nodiscard]] bool QueryDeviceStatus(OfflineHandler& window);
// Refreshes the extended ZEF records (true at once for a KIB); false after a failure, with the link closed.
[[nodiscard]] bool QueryExtendedState();

// The port as the status bar shows it: "Ethernet", "COM3", "USB", "COM42 (RS485)", "USB (RS485)",
// "USB (MCA array)" or "?".
QString PortNameOf(int16_t portCode);
// A connected analyser is a ZEF when its state record's firmware word reads 0xFFFF; the MCS time base
// follows. The extended ZEF records (and on a KIB the ZEF record) start empty until they are read.
void AdoptModelOf(const devlink::McaState& state);
// The time base of the MCS time per channel (units of 100 us): whole seconds while the neutron detector is
// connected, 10 ms on a KIB or with the trend analysis on, else 100 us.
int32_t DwellTimeFactorFor(bool detectorConnected, bool kib, bool trendOn);
// Channel counts an analyser may report; anything else is a device failure.
bool ChannelCountsValid(const devlink::McaState& state);

} // namespace core
