#pragma once
// The live read of the shown presentation: 512 display points, 32 per device call, each point covering the
// view's channels per point (one channel per point when zoomed in).
#include <cstdint>
#include <span>
#include <vector>

namespace main_window {

inline constexpr int kLivePoints = 512;
inline constexpr int kValuesPerRead = 32;

// One QORN_QUERY_SPECTRA_EX call and where its 32 values go.
struct SpectrumRead {
    int16_t firstChannel = 0;
    int16_t channelsPerValue = 0;
    int16_t selector = 0;
    int16_t point = 0; // first display point filled

    friend bool operator==(const SpectrumRead&, const SpectrumRead&) = default;
};

struct LiveReadPlan {
    std::vector<SpectrumRead> reads;
    int16_t firstEmptyPoint = kLivePoints; // points from here on are 0 (zoomed in)
};

// Selector of the shown presentation: the rejected counterpart only on a ZEF that records it.
[[nodiscard]] int16_t LiveSelector(int view, bool zef, bool showRejected, int16_t mcsInputType);

// channelsPerPoint is the view's fChannelsPerColumn, firstChannel its nFirstChannel.
[[nodiscard]] LiveReadPlan PlanLiveRead(float channelsPerPoint, int16_t firstChannel, int16_t selector);

// Runs the plan into the points; false at the first failed call (the rest is not read).
[[nodiscard]] bool ReadLivePoints(const LiveReadPlan& plan, std::span<uint32_t, kLivePoints> points);

} // namespace main_window
