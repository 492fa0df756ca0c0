#pragma once
// Variables of the extension-port, diagnostics and debug windows that outlive the windows: what the data
// window showed last and where it stood (kept while the program runs, not in the settings), and the detector
// information the diagnostics command reads.
#include "platform/devlink/Devlink.h"

#include <cstdint>

namespace extension_port {

struct ExtPortVars {
    int16_t ExtInputSource = 0;         // 0 current data, 1 buffered data
    int16_t ExtInputInterpretation = 0; // 0 raw text, 1 GPS position
    int16_t ExtInputLastTab = 0;        // 0 chosen by the port set-up, 1 "Counters", 2 "RS232 (RX)"
    int32_t ExtInputWindowLeft = 0;     // twips
    int32_t ExtInputWindowTop = 0;
    bool ExtInputWindowPlaced = false;
};

} // namespace extension_port
