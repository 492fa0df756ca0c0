#pragma once
// Windows and routines of other parts that the main window's start-up and close handling call, for as long as
// those parts are not part of the program yet. Each part installs its own when it is built; until then the
// main window goes on as described at each.
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace main_window {

struct LaterParts {
    // Shows the connection, start and quit dialog modally, in the mode that nInOutMode holds, in place of the
    // real one (core/InOutWindow.h), for tests that answer it themselves.
    std::function<void(QWidget& owner)> ShowInOutWindow;
    // The end-of-measurement transfer; false after a failed device call (the program is offline then).
    // Without it a running measurement cannot be transferred, which counts as a failed transfer.
    std::function<bool()> TransferSpectrum;
    // The trend parameters dialog (modal), opened with its caller code after an MCS setup change made the
    // trend analysis stop; it may switch the analysis on again. Without it the analysis stays off.
    std::function<void(int16_t caller)> ShowTrendParameterWindow;
    // The trend library's version text; empty without it.
    std::function<QString()> TrendGetVersion;
};

LaterParts& Later();

} // namespace main_window
