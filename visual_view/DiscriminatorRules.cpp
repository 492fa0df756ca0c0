/*
 * Tells which discriminator keys apply at the cursor, writes channel limits and the ROI under the
 * cursor as text, and sizes a spectrum transfer. The texts follow the axis, converting channels to
 * keV when it shows energy.
 */
#include "visual_view/DiscriminatorRules.h"

#include "core/EnergyCalibration.h"
#include "core/SpectrumRecord.h"
#include "core/TextHelpers.h"
#include "platform/devlink/Devlink.h"
#include "visual_view/ViewMath.h"

#include <algorithm>

namespace visual_view {

// With limits 100 and 900, channel 500 gives both keys, 50 only F2 and 950 only F3. On a limit or
// above the maximum there is none.
int32_t DiscriminatorKeyBits(int16_t c, int16_t lld, int16_t uld, int16_t maxUld) {
    if (c > maxUld || c == lld || c == uld) {
        return 0;
    }
    int32_t bits = 0;
    if (c < uld) {
        bits |= fkey::F2;
    }
    if (c > lld) {
        bits |= fkey::F3;
    }
    return bits;
}

QString LimitText(int16_t channel, bool energyAxis) {
    if (!energyAxis) {
        return QString::number(channel);
    }
    return core::FormatWithPoint(static_cast<double>(core::ChannelToEnergy(channel)),
                                 QStringLiteral(" 0.00")) +
           QStringLiteral(" keV");
}

QString RoiUnderCursorText(const VisualVars& v) {
    const int16_t c = RoundedCursorChannel(v);
    const int count = std::clamp<int>(v.nVisualRoiCount, 0, kViewRois);
    // Both ends belong to a ROI, and the first match wins where ROIs overlap.
    for (int r = 0; r < count; ++r) {
        const core::RoiLimits& roi = v.tVisualRoiTable[static_cast<size_t>(r)];
        if (roi.nBegin > c || c > roi.nEnd) {
            continue;
        }
        const auto limit = [&](int16_t channel) {
            if (!v.bVisualEnergyAxis) {
                return QStringLiteral(" ") + QString::number(channel);
            }
            return core::FormatWithPoint(static_cast<double>(core::ChannelToEnergy(channel)),
                                         QStringLiteral(" 0.000"));
        };
        // Numbered from 1; in channels the text reads like "ROI 2: 100 - 180".
        QString text = QStringLiteral("ROI ") + QString::number(r + 1) + QStringLiteral(":") +
                       limit(roi.nBegin) + QStringLiteral(" -") + limit(roi.nEnd);
        if (v.bVisualEnergyAxis) {
            text += QStringLiteral(" keV");
        }
        return text;
    }
    return QString();
}

int TransferChannels(int16_t adcChannels) {
    const int channels = std::clamp<int>(adcChannels, 0, core::kMaxChannels);
    const int block = devlink::kSpectrumBlock;
    // Rounds up to whole blocks: one channel more than a block takes two blocks, and 0 stays 0.
    return (channels + block - 1) / block * block;
}

} // namespace visual_view
