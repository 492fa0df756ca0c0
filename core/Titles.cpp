/*
 * Builds the bracketed title texts of a measurement and the zero-padded version text from the
 * values passed in.
 */
#include "core/Titles.h"

#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"

namespace core {

QString MeasurementTitle(int32_t startTime, const QString& facilityCode, bool promptInspectionInfo,
                         double now) {
    // Tested before the facility code, so a measurement without a start stamp is called unstarted
    // even when a code is set.
    if (startTime == 0)
        return QStringLiteral(" [Unstarted measurement]");
    if (!facilityCode.isEmpty() && promptInspectionInfo)
        return QStringLiteral(" [Facility code: ") + facilityCode + QLatin1Char(']');
    const double started = qornfncs::SecondsToDouble2(static_cast<uint32_t>(startTime), now);
    // The mask has no separators: a start at 09:05:07 gives "090507".
    return QStringLiteral(" [Measurement #") + FormatDateEnglish(started, QStringLiteral("hhnnss")) +
           QLatin1Char(']');
}

QString InspectionTitle(int32_t startTime, const QString& facilityCode, bool promptInspectionInfo,
                        double now) {
    // Tested before the start stamp, unlike in MeasurementTitle: here the code also names an
    // unstarted measurement.
    if (!facilityCode.isEmpty() && promptInspectionInfo)
        return QStringLiteral(" [Facility code: ") + facilityCode + QLatin1Char(']');
    return MeasurementTitle(startTime, facilityCode, promptInspectionInfo, now);
}

QString VersionText(int major, int minor, int revision) {
    // The widths are minimums: a minor number of 123 is shown in full.
    return QStringLiteral("Version %1.%2.%3")
        .arg(major)
        .arg(minor, 2, 10, QLatin1Char('0'))
        .arg(revision, 4, 10, QLatin1Char('0'));
}

} // namespace core
