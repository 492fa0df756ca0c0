/*
 * Holds the single LaterParts object, created with empty entries on first use.
 */
#include "main_window/LaterParts.h"

namespace main_window {

LaterParts& Later() {
    static LaterParts parts;
    return parts;
}

} // namespace main_window
