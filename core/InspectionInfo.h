#pragma once
// The inspection information of a measurement: 23 texts in a fixed order, which is the order in which the
// settings, spectrum files and reports carry them.
#include <QString>

#include <array>

namespace core {

struct InspectionInfo {
    QString sInspectionNumber1;
    QString sInspectionNumber2;
    QString sDate;
    QString sInspector1;
    QString sInspector2;
    QString sSection1;
    QString sSection2;
    QString sFacilityName;
    QString sFacilityCode;
    QString sMba;
    QString sStratum;
    QString sItemDescription;
    QString sReactorType;
    QString sInstrumentCode;
    QString sDeviceId;
    QString sComputerId1;
    QString sComputerId2;
    QString sDetectorType;
    QString sDetectorId1;
    QString sDetectorId2;
    QString sPreamplifierType;
    QString sPreamplifierId1;
    QString sPreamplifierId2;

    friend bool operator==(const InspectionInfo&, const InspectionInfo&) = default;
};

// The texts in their fixed order, for the readers and writers that walk them one by one.
inline constexpr std::array<QString InspectionInfo::*, 23> kInspectionTexts = {
    &InspectionInfo::sInspectionNumber1,
    &InspectionInfo::sInspectionNumber2,
    &InspectionInfo::sDate,
    &InspectionInfo::sInspector1,
    &InspectionInfo::sInspector2,
    &InspectionInfo::sSection1,
    &InspectionInfo::sSection2,
    &InspectionInfo::sFacilityName,
    &InspectionInfo::sFacilityCode,
    &InspectionInfo::sMba,
    &InspectionInfo::sStratum,
    &InspectionInfo::sItemDescription,
    &InspectionInfo::sReactorType,
    &InspectionInfo::sInstrumentCode,
    &InspectionInfo::sDeviceId,
    &InspectionInfo::sComputerId1,
    &InspectionInfo::sComputerId2,
    &InspectionInfo::sDetectorType,
    &InspectionInfo::sDetectorId1,
    &InspectionInfo::sDetectorId2,
    &InspectionInfo::sPreamplifierType,
    &InspectionInfo::sPreamplifierId1,
    &InspectionInfo::sPreamplifierId2,
};
static_assert(sizeof(InspectionInfo) == kInspectionTexts.size() * sizeof(QString));

} // namespace core
