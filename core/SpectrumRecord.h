#pragma once
// Everything one spectrum carries: the channel data of all rows, times and counters, ROIs, remarks, title,
// trend and inspection data, the energy calibration and the analyser's setup as it was when the spectrum was
// taken. It lives only in memory; the spectrum files have their own text form.
#include "core/InspectionInfo.h"
#include "platform/devlink/McaRecords.h"
#include "platform/trend99/TrendParameters.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace core {

constexpr int kMaxChannels = 16384;
constexpr int kSpectrumRows = 5;
constexpr int kMaxRois = 16;
constexpr int kViews = 2;

// Rows of the channel data.
namespace row {
constexpr int Mcs = 0;
constexpr int Mca = 1;
constexpr int RejectedMcs = 2;
constexpr int RejectedMca = 3;
constexpr int Additional = 4; // trace of the additional neutron detector
} // namespace row

// Views of the ROI tables and the display: bit 0 of a row number selects the view.
namespace view {
constexpr int Mcs = 0;
constexpr int Mca = 1;
} // namespace view

struct RoiLimits {
    int16_t nBegin = 0; // first channel
    int16_t nEnd = 0;   // last channel, not below nBegin

    friend bool operator==(const RoiLimits&, const RoiLimits&) = default;
};

// The counts of all rows, 16384 channels each, every row contiguous so that it can be handed on as the
// address of its first count. Counts are unsigned: above 2147483647 they still compare and sum as positive
// numbers.
class ChannelData {
public:
    using Row = std::span<uint32_t, kMaxChannels>;
    using ConstRow = std::span<const uint32_t, kMaxChannels>;

    ChannelData() : counts_(std::size_t{kSpectrumRows} * kMaxChannels, 0u) {}

    Row operator[](int r) { return Row(counts_.data() + Offset(r), kMaxChannels); }
    ConstRow operator[](int r) const { return ConstRow(counts_.data() + Offset(r), kMaxChannels); }
    void Clear() { std::fill(counts_.begin(), counts_.end(), 0u); }

    friend bool operator==(const ChannelData&, const ChannelData&) = default;

private:
    static std::size_t Offset(int r) { return static_cast<std::size_t>(r) * kMaxChannels; }
    std::vector<uint32_t> counts_;
};

struct SpectrumRecord {
    ChannelData lData;
    int32_t lStartTime = 0;    // start stamp in the analyser's seconds count; 0 = none
    double dRealTime = 0;      // real time in s
    int32_t lDeadTime = 0;     // dead time in ms (live time = real time - dead time / 1000)
    int32_t lFastDeadTime = 0; // fast dead time of a ZEF in ms; -1 = none
    int64_t cyCounts = 0;      // integral counts of the analyser, 48 significant bits; -1 = none
    int32_t lPurCounter = 0;   // pile-up rejection counter of a ZEF; -1 = none
    int16_t nTdf = 0;          // copy of McaState.nTdf; -1 = none
    // The analyser's PD counts (48 significant bits) and "$BT:" figure taken with the spectrum, which the
    // live records no longer hold once the analyser has gone on; -1 = none taken: the writers take the live
    // records'.
    int64_t cyPdCounts = -1;
    int32_t lBt = 0;
    std::array<std::array<RoiLimits, kMaxRois>, kViews> Roi{};
    std::array<int16_t, kViews> nRoiCount{}; // ROIs in use per view, 0..16
    QString sRemark1;
    QString sRemark2;
    QString sTitle;       // the window caption's part after "Veltra (I)"
    QString sRejectTitle; // " (Rejected spectrum)", " (Accepted spectrum)" or empty
    bool bRejectedSpectrumOn = false;
    bool bTrendAnalysisOn = false;
    trend99::TrendParameters Trend99;
    QString sTrendResult;
    QString sTrendErrors;
    // Low 15 bits: 0 off, 1 automatic centroid, 2 automatic centroid and ROI, else the target channel;
    // bit 15: stabilise on the rejected spectrum.
    int16_t nStabUserSetting = 0;
    int16_t nShapingTime = 0; // 0.1 us, entered while no analyser is connected
    InspectionInfo Inspection;
    bool bEnergyAxis = false;
    int16_t nECalPoints = 0; // 2 or 3
    int16_t nECalMethod = 0; // 0 channel/energy pairs, 1 graphical, 2 coefficients typed in
    std::array<float, 3> fECalManCh{};
    std::array<float, 3> fECalManKev{};
    float fECalFitSlope = 0;
    float fECalFitOffset = 0;
    float fECalInpSlope = 0;
    float fECalInpOffset = 0;
    float fECalActSlope = 0; // the calibration in force; slope 0 = not calibrated
    float fECalActOffset = 0;
    float fECalActSquare = 0;
    // The analyser's setup belonging to this spectrum. In tSpectrum these are the live device records.
    devlink::McaState tMcaState{};
    devlink::McaPower tMcaPower{};
    devlink::McaSystemData tMcaSystemData{};
    devlink::McaStateZef tMcaStateZef{};
    devlink::McaStateZefEx tMcaStateZefEx{};
    devlink::McaStateZefEx2 tMcaStateZefEx2{};
    devlink::McaStateZefEx3 tMcaStateZefEx3{};
    int16_t nMcaModel = devlink::model::Kib;
    std::array<uint8_t, 1024> byExtRs232Data{};
    std::array<uint32_t, 3> lExtPortCounter{};
};

} // namespace core
