/*
 * Keeps one shared set of hooks, built empty on first use.
 */
#include "trend/TrendHooks.h"

namespace trend {

TrendHooks& Hooks() {
    static TrendHooks hooks;
    return hooks;
}

} // namespace trend
