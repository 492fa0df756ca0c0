/*
 * Keeps one shared set of openers, empty until something installs them.
 */
#include "amplifier/AmplifierTools.h"

namespace amplifier {

ToolWindows& Tools() {
    static ToolWindows windows;
    return windows;
}

} // namespace amplifier
