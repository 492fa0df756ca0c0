/*
 * Turns the analyser's integer threshold and dead-time rate into window texts, with MaxThreshold
 * deciding which keys the hint offers.
 */
#include "visual_view/ThresholdRules.h"

#include "core/TextHelpers.h"

namespace visual_view {

int16_t MaxThreshold(bool zef) {
    return zef ? 600 : 60;
}

QString ThresholdHint(int16_t threshold, bool zef) {
    if (threshold > 0 && threshold < MaxThreshold(zef)) {
        // Tenths become per cent on a ZEF, so 125 is formatted from 12.5.
        const QString value =
            zef ? core::FormatWithPoint(threshold / 10.0, QStringLiteral("0.0")) : QString::number(threshold);
        return QStringLiteral("Change threshold ") + value + QStringLiteral(" % with F4 (-) or F5 (+)");
    }
    // A threshold above the maximum taken over from the analyser shows the maximum's text.
    if (threshold == 0) {
        return zef ? QStringLiteral("Change threshold 0.0 % with F5 (+)")
                   : QStringLiteral("Change threshold 0 % with F5 (+)");
    }
    return zef ? QStringLiteral("Change threshold 60.0 % with F4 (-)")
               : QStringLiteral("Change threshold 60 % with F4 (-)");
}

// A rate of 250 ms per second becomes the fraction 0.25 before the pattern is applied.
QString DeadTimeText(int16_t deadTimeRate) {
    return core::FormatWithPoint(deadTimeRate / 1000.0, QStringLiteral("0.0 %"));
}

} // namespace visual_view
