#pragma once
// How the device routines end after a failed call, in one place for all of them.
#include "platform/devlink/McaRecords.h"

#include <cstdint>

namespace core {

class OfflineHandler;

// The link is given up: bMcaOnline cleared and the link closed.
void CloseLinkOffline();
// The main window's QORNOffline; without a main window the link is given up as above.
void MainWindowOffline();

// True for a done call; otherwise the failure is handed on and the result is false.
[[nodiscard]] bool Done(int16_t status, OfflineHandler& window);
[[nodiscard]] bool DoneOrClose(int16_t status);
[[nodiscard]] bool DoneForMain(int16_t status);

// QORN_QUERY_STATE, with channel counts beyond the spectrum table answered as a failed call; the record is
// only changed by a usable answer.
int16_t QueryStateChecked(devlink::McaState& record);
// 16 user-data words from `firstWord` into lUserDataBuffer.
int16_t QueryUserWords(int16_t firstWord);

} // namespace core
