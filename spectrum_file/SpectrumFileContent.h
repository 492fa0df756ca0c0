#pragma once
// Everything the full reader collects from one spectrum file before any of it is taken over: the block masks,
// the two report texts and the holders of every block. Nothing of the spectrum in memory or of the device
// records changes while a file is read; the verification and take-over work from this alone.
#include "core/SpectrumRecord.h"
#include "platform/devlink/McaRecords.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace spectrum_file {

// The five rows of counts a file can hold, indexed like SpectrumRecord::lData, every count 0 until a block
// fills it. Each row is a block of its own: one block of all five (320 KB) would come as fresh pages from the
// system on every read, which under the sanitizers costs more than reading a short file.
class ReadRows {
public:
    using Row = std::span<uint32_t, core::kMaxChannels>;
    using ConstRow = std::span<const uint32_t, core::kMaxChannels>;

    ReadRows() {
        for (auto& row : rows_)
            row.resize(core::kMaxChannels);
    }
    Row operator[](int r) { return Row(rows_[static_cast<std::size_t>(r)].data(), core::kMaxChannels); }
    ConstRow operator[](int r) const {
        return ConstRow(rows_[static_cast<std::size_t>(r)].data(), core::kMaxChannels);
    }

private:
    std::array<std::vector<uint32_t>, core::kSpectrumRows> rows_;
};

// Bits of the data masks.
enum DataBit : uint32_t {
    kDataApplicationId = 1u << 0, // "$APPLICATION_ID:" or "$MCA_KIB_ID:"
    kDataRemark = 1u << 1,
    kDataDate = 1u << 2,
    kDataMeasTime = 1u << 3,
    kDataMcs = 1u << 4,
    kDataMcsRejected = 1u << 5,
    kDataAmp = 1u << 6,
    kDataAmpRejected = 1u << 7,
    kDataAdditional = 1u << 8,
    kDataRoi = 1u << 9,
    kDataAmpRoi = 1u << 10,
    kDataEnerFit = 1u << 11,
    kDataEnerData = 1u << 12,
    kDataEnerDataX = 1u << 13,
    kDataCounts = 1u << 14,
    kDataRealTime = 1u << 15,
    kDataDeadTime = 1u << 16,
    kDataInspection = 1u << 17,
    kDataTrend = 1u << 18,
    kDataRs232Input = 1u << 19,
    kDataPortCounters = 1u << 20,
};

// Bits of the setup masks.
enum SetupBit : uint32_t {
    kSetupAdc = 1u << 0,
    kSetupPzc = 1u << 1,
    kSetupFastDiscr = 1u << 2,
    kSetupSlowDiscr = 1u << 3,
    kSetupThreshold = 1u << 4,
    kSetupGain = 1u << 5,
    kSetupDtc = 1u << 6,
    kSetupInput = 1u << 7,
    kSetupPur = 1u << 8,
    kSetupPower = 1u << 9,
    kSetupHv = 1u << 10,
    kSetupMcsChannels = 1u << 11,
    kSetupMcsInput = 1u << 12,
    kSetupMcsTime = 1u << 13,
    kSetupMcsSweeps = 1u << 14,
    kSetupMode = 1u << 15,
    kSetupTdf = 1u << 16,
    kSetupOffsetDac = 1u << 18,
    kSetupTriggerFilter = 1u << 19,
    kSetupFlatTop = 1u << 20,
    kSetupTriggerParam = 1u << 21,
    kSetupBaselineRestoring = 1u << 22,
    kSetupLfRejection = 1u << 23,
    kSetupEvaluationFilter = 1u << 24,
    kSetupJitter = 1u << 25,
    kSetupGating = 1u << 26,
    kSetupCoreClock = 1u << 27,
    kSetupStab = 1u << 28,
    kSetupStabParam = 1u << 29,
    kSetupExtPort = 1u << 30,
    kSetupRs232Setup = 1u << 31,
};

// Bits of the identity and status-text mask.
enum StatusBit : uint32_t {
    kStatusDeviceId = 1u << 0,
    kStatusPowerState = 1u << 1,
    kStatusPdCounts = 1u << 2,
    kStatusBt = 1u << 3,
    kStatusStabOffset = 1u << 4,
    kStatusStabOffsetMin = 1u << 5,
    kStatusStabOffsetMax = 1u << 6,
    kStatusStabCounter = 1u << 7,
    kStatusRecCounter = 1u << 8,
    kStatusRecErrorCounter = 1u << 9,
    kStatusTemperature = 1u << 10,
    kStatusPurCounter = 1u << 11,
};

// Bits of the mask of the blocks a KIB's file keeps as text: the stabilisation a KIB does not have.
enum KeptBit : uint32_t {
    kKeptStab = 1u << 0,
    kKeptStabParam = 1u << 1,
};

// The longest result or errors text kept from a file: the trend library's buffer less its terminator.
inline constexpr qsizetype kTrendTextLength = 99;

// The calibration blocks usable for the take-over (values of lECalSources).
inline constexpr uint32_t kECalFromFit = kDataEnerFit;
inline constexpr uint32_t kECalFromData = kDataEnerData;
inline constexpr uint32_t kECalFromDataX = kDataEnerDataX;

using RoiTables = decltype(core::SpectrumRecord::Roi);

// A file whose identity names no model (devlink::model counts from 0).
inline constexpr int16_t kNoModelNamed = -1;

struct SpectrumFileContent {
    // A bit set in a to-read mask: the block is still expected (at the end: missing). A bit set in an
    // incomplete mask: the block has not been read and accepted (at the end, with the report built: faulty).
    uint32_t lDataRequested = 0;
    uint32_t lDataToRead = 0;
    uint32_t lDataIncomplete = 0;
    uint32_t lSetupRequested = 0;
    uint32_t lSetupToRead = 0;
    uint32_t lSetupIncomplete = 0;
    uint32_t lStatusToRead = 0;
    uint32_t lKeptToRead = 0;
    // Whether any line held a key the reader knows, requested or not: a file without one is no spectrum file.
    bool bAnyKeyMet = false;
    uint32_t lECalSources = kECalFromData | kECalFromFit;
    QString sMissingBlocks;
    QString sFaultyBlocks;

    // The model the file's identity names (devlink::model), kNoModelNamed when it names none. Found before
    // the blocks are read, whatever the open options say.
    int16_t nIdentityModel = kNoModelNamed;
    // The model the file is read and taken as offline: its identity's, or a ZEF's where the identity names
    // none but the file holds blocks only a ZEF has; kNoModelNamed: the model in force.
    int16_t nFileModel = kNoModelNamed;

    // Identity, remark and inspection information.
    QString sApplicationLine;
    QString sReadDeviceType;
    QString sReadSerialLine;
    QString sReadHardwareLine;
    QString sReadFirmwareLine;
    // (0) the remark as read, (1) and (2) its two parts without line breaks at their ends.
    std::array<QString, 3> sReadRemark;
    bool bReadTrendOn = false;
    std::array<QString, 2> sReadInspectionNumber;
    QString sReadInspectionDate;
    std::array<QString, 2> sReadInspector;
    std::array<QString, 2> sReadSection;
    QString sReadFacilityName;
    QString sReadFacilityCode;
    QString sReadMba;
    QString sReadStratum;
    QString sReadItemDescription;
    QString sReadReactorType;
    QString sReadInstrumentCode;
    QString sReadDeviceId;
    std::array<QString, 2> sReadComputerId;
    QString sReadDetectorType;
    std::array<QString, 2> sReadDetectorId;
    QString sReadPreamplifierType;
    std::array<QString, 2> sReadPreamplifierId;

    // Date and times.
    QString sReadDateText;
    double dReadDate = 0;
    int32_t lReadRealTimeS = 0;
    int32_t lReadDeadTimeMs = 0;

    // Spectra, rows as in SpectrumRecord::lData; a row is filled only once its block header was accepted.
    ReadRows lReadData;
    std::array<int16_t, 5> nReadLastChannel{};
    int16_t nReadFirstChannel = 0;
    bool bReadRejectedMcs = false;
    bool bReadAmpData = false;
    bool bReadRejectedAmp = false;
    bool bReadAdditional = false;
    QString sReadAdditionalLabel;

    // ROIs of the MCS view (0) and the amplitude view (1), sorted and disjoint.
    std::array<int16_t, 2> nReadRoiCount{};
    RoiTables tReadRoi{};
    bool bReadAmpRois = false;

    // Energy calibration: (0) slope and (1) offset of "$ENER_FIT:"; the points of the other two blocks.
    std::array<float, 2> fReadECalFit{};
    std::array<float, 2> fReadECalChannels{};
    std::array<float, 2> fReadECalEnergies{};
    int16_t nReadECalXPoints = 0;
    std::array<float, 3> fReadECalXChannels{};
    std::array<float, 3> fReadECalXEnergies{};

    int64_t cyReadCounts = 0;
    double dReadRealTime = 0;
    uint32_t lReadDeadTime = 0;
    int32_t lReadPurCounter = -1; // the counter's 32 bits; -1: none

    // Status blocks kept as text, key line included, lines joined by CR LF.
    QString sReadPowerStateText;
    QString sReadPdCountsBlock;
    QString sReadBtBlock;
    QString sReadStabOffsetBlock;
    QString sReadStabOffsetMinBlock;
    QString sReadStabOffsetMaxBlock;
    QString sReadStabCounterBlock;
    QString sReadRecCounterBlock;
    QString sReadRecErrorCounterBlock;
    QString sReadTemperatureBlock;
    // A KIB's "$STAB:" and "$STAB_PARAM:" as they stand, key line included.
    QString sReadStabBlock;
    QString sReadStabParamBlock;

    // TREND99 parameters.
    int32_t lReadTrendMinRate = 0;
    int32_t lReadTrendMaxRate = 0;
    int16_t nReadTrendWidth = 0;
    int16_t nReadTrendMinPeriod = 0;
    int16_t nReadTrendMaxPeriod = 0;
    float fReadTrendErrorProbability = 0;
    // The result and the errors of the last analysis: the two lines after the parameters.
    QString sReadTrendResult;
    QString sReadTrendErrors;

    std::array<uint8_t, 1024> byReadRs232Input{};
    std::array<uint32_t, 3> lReadPortCounters{}; // a missing third counter reads 0

    // Setting blocks: the analyser settings in a state record of their own, the rest in holders.
    devlink::McaState tFileMcaState{};
    int16_t nReadThresholdTenths = 0;
    bool bReadShapingTime = false; // "$DTC:" names the shaping time, not only the selector
    int16_t nReadMinEventDistance = 0;
    QString sReadStabSwitch;
    int16_t nReadStabSetting = 0;
    int16_t nReadStabTime = 0;
    int32_t lReadStabArea = 0;
    int16_t nReadHighVoltage = 0;
    int32_t lReadTimePerChannel = 0;
    int16_t nReadRepeatMode = 0;
    int16_t nReadUsbCharger = 0; // 1 on, -1 off, 0 not given
    int16_t nReadOffsetDac = 0;
    uint8_t byReadTriggerFilter = 0;
    int16_t nReadFlatTop = 0;
    int16_t nReadTriggerParam0 = 0;
    int16_t nReadTriggerParam1 = 0;
    int32_t lReadTriggerParam2 = 0;
    int16_t nReadTriggerParam3 = -1; // -1: not given
    int16_t nReadTriggerParam4 = -1;
    uint8_t byReadBaselineRestoring = 0;
    int16_t nReadLfRejection = 0;
    int16_t nReadEvalFilter = -1;
    uint8_t byReadJitter = 0;
    uint8_t byReadGatingMode = 0;
    uint8_t byReadGatingPolarity = 0;
    uint8_t byReadGatingShift = 0;
    bool bReadRejectedOn = false;
    int16_t nReadCoreClock = 0;
    std::array<uint8_t, 6> byReadPortFeature{}; // parts A to F
    uint8_t byReadPortPolarity = 0;
    uint32_t lReadPulserBPeriod = 0;
    uint32_t lReadPulserBWidth = 0;
    uint32_t lReadPulserDPeriod = 0;
    uint32_t lReadPulserDWidth = 0;
    uint32_t lReadPulserFPeriod = 0;
    uint32_t lReadPulserFWidth = 0;
    uint16_t nReadRs232Divisor = 0;
    int16_t nReadRs232Format = 0;
};

} // namespace spectrum_file
