#pragma once
// The quick, silent readers of spectrum files: the batch printout's (and, sharing the same rules, the report
// table's). They take only a few blocks, show nothing, ask nothing and change nothing of the spectrum in
// memory, the device records or the settings. Lenient about missing blocks (only "$DATA:" is required),
// strict about present ones: a taken block that is incomplete or out of range rejects the whole file.
#include "core/SpectrumRecord.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace spectrum_file {

// The blocks the quick readers know, in the order a key line is tested against them.
enum class QuickBlock {
    Remark,      // $SPEC_REM:
    Date,        // $DATE_MEA:
    MeasTime,    // $MEAS_TIM:
    Mcs,         // $DATA:
    Amplitude,   // $MCS_AMP_DATA:
    McsRoi,      // $ROI:
    AmpRoi,      // $MCS_AMP_ROI:
    EnerFit,     // $ENER_FIT:
    EnerData,    // $ENER_DATA:
    EnerDataX,   // $ENER_DATA_X:
    Adc,         // $ADC:
    McsChannels, // $MCS_CHANNELS:
    McsInput,    // $MCS_INPUT:
    McsTime,     // $MCS_TIME:
    Mode,        // $MODE:
};
inline constexpr int kQuickBlocks = 15;

// Which reader runs: the report table's passes over the remark, date, MCS input and dwell time blocks.
enum class QuickReadPurpose { Print, Report };

// Everything one pass over a file gathers; nothing of it survives the reader's call.
struct QuickFileContent {
    // 0 MCS, 1 amplitude: the counts from channel 0 to the block's last channel, the channels before its
    // first 0; empty while no block filled it. Only as long as the file's rows: a pass over a short file (the
    // report table reads whole directories) then costs no 128 KB of rows to clear.
    std::array<std::vector<uint32_t>, 2> lRows;
    std::array<int16_t, 2> nLastChannel{};
    std::array<int16_t, 2> nChannels{}; // MCS, amplitude; from "$MCS_CHANNELS:" and "$ADC:"
    std::array<int16_t, 2> nRoiCount{};
    std::array<std::array<core::RoiLimits, core::kMaxRois>, 2> Roi{};
    float fFitOffset = 0;
    float fFitSlope = 0;
    std::array<float, 2> fDataChannels{}; // the two "$ENER_DATA:" points
    std::array<float, 2> fDataEnergies{};
    std::array<float, 3> fDataXChannels{}; // the "$ENER_DATA_X:" points
    std::array<float, 3> fDataXEnergies{};
    int16_t nDataXPoints = 0;
    QString sRemark;
    double dStartDate = 0; // date value
    int32_t lLiveTime = 0; // s
    int32_t lRealTime = 0; // s
    int16_t nMcsInput = 0;
    double dDwellTime = 0; // ms per MCS channel
    int16_t nMode = 0;
    bool bAmpDataKeyMet = false;
    uint32_t lMet = 0;        // blocks whose key line was met
    uint32_t lUnfinished = 0; // blocks not read correctly (a block never met is not unfinished)

    [[nodiscard]] bool Met(QuickBlock b) const { return (lMet & Bit(b)) != 0; }
    static constexpr uint32_t Bit(QuickBlock b) { return 1u << static_cast<unsigned>(b); }
};

// One pass over the file's bytes by the shared rules of lines, items, numbers and blocks.
void QuickReadBlocks(std::string_view bytes, QuickReadPurpose purpose, QuickFileContent& content);

// The checks that both readers make at the end: no block unfinished, "$DATA:" there, mode "MCS" when given,
// the channel counts of "$ADC:" and "$MCS_CHANNELS:" holding their data.
[[nodiscard]] bool QuickContentUsable(const QuickFileContent& content);

// The channel count that a spectrum ending at `lastChannel` needs: 128, 256, ... doubling up to `largest`.
[[nodiscard]] int16_t ChannelCountForLastChannel(int16_t lastChannel, int16_t largest);

// Which calibration points a file's calibration blocks put in use: none, the two of "$ENER_DATA:" or those
// of "$ENER_DATA_X:"; and whose channels are to be checked against the amplitude channels.
struct QuickCalibrationPoints {
    bool bAny = false; // at least one calibration block was met
    bool bUseData = false;
    bool bUseDataX = false;
    bool bCheckData = false;
    bool bCheckDataX = false;
};
[[nodiscard]] QuickCalibrationPoints CalibrationPointsInUse(const QuickFileContent& content);

// What the batch printout reads of a file besides its spectrum record.
struct PrintFileValues {
    std::array<int16_t, 2> nPrintChannels{}; // MCS, amplitude
    int16_t nPrintMcsInput = 0;              // 0 extern TTL (no amplitude spectrum), 1 Input Rate, 2 LLD/ULD
    double dPrintDwellTime = 0;              // ms per MCS channel; 0 unknown
    std::array<float, 3> fPrintECalCoefficients{}; // slope, offset, quadratic; slope 0 = uncalibrated
};

// Reads the file at `path` for the batch printout. True when it was read and usable: then rows 0 and 1 of
// `target`'s data, its start and real time, ROIs and remarks, and `values` are written. False when it cannot
// be opened or read or is not usable; `target` and the values stay as they were (only the channel counts may
// have been written when the ROIs or the calibration points did not fit them).
[[nodiscard]] bool ReadSpectrumFileForPrint(const QString& path, core::SpectrumRecord& target,
                                            PrintFileValues& values);

// What the report table reads of a file besides its spectrum record.
struct ReportFileValues {
    std::array<int16_t, 2> nReportChannels{};   // MCS, amplitude
    std::array<float, 3> fReportECalChannels{}; // the calibration points in use
    std::array<float, 3> fReportECalEnergies{}; // keV
    std::array<float, 3> fReportECalFit{};      // the fit's slope and offset
    std::array<float, 3>
        fReportECalCoefficients{}; // slope, offset, quadratic; a slope to 0.001 = uncalibrated
};

// Reads the file at `path` for the report table. True when it was read and usable: then rows 0 and 1 of
// `target`'s data, its real time, the ROIs of each view whose ROI block the file has, the channel counts and,
// when the file has a calibration block, the calibration values are written; everything else stays as the
// caller set it. False when it cannot be opened or read or is not usable; nothing is written then.
[[nodiscard]] bool ReadSpectrumFileForReport(const QString& path, core::SpectrumRecord& target,
                                             ReportFileValues& values);

} // namespace spectrum_file
