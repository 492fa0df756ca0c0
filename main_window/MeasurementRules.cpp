#include "core/TextHelpers.h"
#include "main_window/Acquisition.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"

namespace main_window {

uint16_t StartFlags(int16_t model, const devlink::McaStateZefEx& zefEx) {
    if (model != devlink::model::Zef)
        return 0;
    const auto feature = [&](int part) { return zefEx.byExtPortFeature[static_cast<size_t>(part)]; };
    constexpr int kPartC = 2;
    constexpr int kPartE = 4;
    constexpr int kPartF = 5;
    uint16_t flags = 0;
    if (feature(kPartE) == 2 || feature(kPartE) == 3)
        flags |= devlink::startcode::TriggerE;
    if (feature(kPartC) == 2 || feature(kPartC) == 3)
        flags |= devlink::startcode::TriggerC;
    if (feature(kPartF) == 10 || feature(kPartF) == 11)
        flags |= devlink::startcode::TriggerF;
    return flags;
}

int16_t StartCode(int16_t activeRepeatMode, uint16_t startFlags) {
    const auto code = static_cast<uint16_t>(activeRepeatMode % 100 + 1) | startFlags;
    return static_cast<int16_t>(code);
}

QString MeasurementTitle(int32_t startTime, const QString& facilityCode, bool promptInspectionInfo,
                         double now) {
    if (startTime == 0)
        return QStringLiteral(" [Unstarted measurement]");
    if (!facilityCode.isEmpty() && promptInspectionInfo)
        return QStringLiteral(" [Facility code: ") + facilityCode + QLatin1Char(']');
    const double started = qornfncs::SecondsToDouble2(static_cast<uint32_t>(startTime), now);
    return QStringLiteral(" [Measurement #") + core::FormatDateEnglish(started, QStringLiteral("hhnnss")) +
           QLatin1Char(']');
}

} // namespace main_window
