#pragma once
// The texts that name the program's version and a measurement, shown by the main window and by the
// connection dialog alike.
#include <QString>

#include <cstdint>

namespace core {

// The spectrum's title: the facility code when one is set and inspection prompting is on, else the start
// time as "hhnnss", else (no start stamp) an unstarted measurement. `now` is the present date value.
[[nodiscard]] QString MeasurementTitle(int32_t startTime, const QString& facilityCode,
                                       bool promptInspectionInfo, double now);

// The title after the inspection information was edited: the facility code when one is set and inspection
// prompting is on, else as MeasurementTitle.
[[nodiscard]] QString InspectionTitle(int32_t startTime, const QString& facilityCode,
                                      bool promptInspectionInfo, double now);

// "Version " + major ("0") + "." + minor ("00") + "." + revision ("0000"): 3, 5, 12 give "Version 3.05.0012".
[[nodiscard]] QString VersionText(int major, int minor, int revision);

} // namespace core
