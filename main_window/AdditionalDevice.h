#pragma once
// The additional neutron detector: File > Connect additional device connects it (the dialog, the question
// that fits the MCS time per channel to whole seconds, the detector's channels and dwell time) and, while
// it is connected, disconnects it. The fit arithmetic is apart so that it can be checked on its own.
#include <cstdint>
#include <optional>

namespace main_window {

class MainWindow;

// Connects the handler of CmdFileConnect2.
void InstallAdditionalDevice(MainWindow& window);
void CmdFileConnect2_Click(MainWindow& window);

// A time per channel in units of 100 us fitted to whole seconds: at least 1 s, halves rounding up.
int64_t FitToWholeSeconds(int64_t time);

// The detector leaves: flag cleared, the analyser's own MCS time base back, the detector closed, the command
// captioned for connecting again. No message.
void DisconnectNeutronDetector(MainWindow& window);

} // namespace main_window
