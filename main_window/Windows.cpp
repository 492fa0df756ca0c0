/*
 * Holds the one registry, built on the first call.
 */
#include "main_window/Windows.h"

namespace main_window {

WindowRegistry& Windows() {
    static WindowRegistry windows;
    return windows;
}

} // namespace main_window
