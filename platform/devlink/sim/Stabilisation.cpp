/*
 * Works out how a drifting gain moves over simulated time and runs the feedback loop that
 * counteracts it on a spectrum of expected rates. The drift side is stateless: period, temperature
 * and gain follow from the asked slope and the elapsed seconds. The loop keeps its state between
 * calls: Set or Restart begins a search, then repeated Feed calls gather expected events until a
 * cycle closes, draw random counts and compare their centroid with the target.
 */
#include "platform/devlink/sim/Stabilisation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace devlink::sim {

namespace {
constexpr double kTwoPi = 6.283185307179586;
} // namespace

// Each direction has its own scale: 1.05 gives 4552 units, 0.95 gives -5571.
int32_t StabOffsetUnits(double correction) {
    const double share = (correction - 1) / kCorrectionLimit;
    return int32_t(std::lround(share * (share < 0 ? 11142.0 : 9104.0)));
}

// Only the channel rates and windowRate are redone; input rate, dead time and pile-up stay those
// of base. The factor must be above zero.
SpectrumModel ScaledModel(const SpectrumModel& base, double factor, int lowerLevel, int upperLevel) {
    SpectrumModel scaled = base;
    const int n = int(base.rate.size());
    const int first = std::max(lowerLevel, 0);
    const int last = std::min(upperLevel, n - 1);
    std::fill(scaled.rate.begin(), scaled.rate.end(), 0.0);
    double sum = 0;
    for (int c = first; c <= last; ++c) {
        // Channel c spans c - 0.5 .. c + 0.5; its centre came from (c + 0.5) / factor - 0.5.
        const double from = (c + 0.5) / factor - 0.5;
        // Floor rather than truncation, because the position can be negative: channel 0 at factor
        // 1.004 comes from about -0.002, so lo is -1 and the blend takes nearly everything from
        // channel 0.
        const int lo = int(std::floor(from));
        const double t = from - lo;
        const double a = lo >= 0 && lo < n ? base.rate[size_t(lo)] : 0.0;
        const double b = lo + 1 >= 0 && lo + 1 < n ? base.rate[size_t(lo + 1)] : 0.0;
        // The stretched spectrum covers factor times as many channels, so each holds that much
        // less and the total is kept.
        const double rate = ((1 - t) * a + t * b) / factor;
        scaled.rate[size_t(c)] = rate;
        sum += rate;
    }
    scaled.windowRate = sum;
    return scaled;
}

// Every value is negative, and TemperatureOffset relies on that when it negates one to get a
// positive amplitude.
double GainPerDegree(DetectorType detector) {
    switch (detector) {
    case DetectorType::NaI:
        return -0.003;
    case DetectorType::CsI:
        return -0.004;
    case DetectorType::LaBr3:
        return -0.0015;
    case DetectorType::CdZnTe:
        return -0.0008;
    case DetectorType::HPGe:
        return -0.0002;
    }
    return -0.003;
}

// A sine's starting slope is amplitude x 2 pi / period. At 0.2 % a minute the full period swings
// 0.076 and is kept; at 1 % it would exceed 0.08, so the period shrinks to about 3016 s.
double GainDrift::PeriodSeconds() const {
    const double perSecond = std::abs(percentPerMinute) / 100 / 60;
    if (perSecond * kDriftPeriodSeconds / kTwoPi <= kMaxGainSwing)
        return kDriftPeriodSeconds;
    return kTwoPi * kMaxGainSwing / perSecond;
}

double GainDrift::TemperatureOffset(DetectorType detector, double seconds) const {
    if (Steady())
        return 0;
    const double period = PeriodSeconds();
    const double gainSwing = std::abs(percentPerMinute) / 100 / 60 * period / kTwoPi;
    // For NaI at 0.2 % a minute the three limits are about 25.5, 38.2 and 20 degrees, so the last
    // one holds.
    const double amplitude = std::min({gainSwing / -GainPerDegree(detector),
                                       kMaxDegreesPerMinute / 60 * period / kTwoPi, kMaxTemperatureSwing});
    return std::copysign(amplitude, percentPerMinute) * std::sin(kTwoPi * seconds / period);
}

double GainDrift::GainFactor(DetectorType detector, double seconds) const {
    (void)detector;
    if (Steady())
        return 1;
    // The slope of the sine at the start is the asked fall of the gain per minute; the temperature explains
    // part of it, the electronics the rest.
    const double period = PeriodSeconds();
    // The sign is kept here, so a negative drift makes the gain rise first.
    const double swing = percentPerMinute / 100 / 60 * period / kTwoPi;
    return 1 - swing * std::sin(kTwoPi * seconds / period);
}

void StabilisationLoop::Set(uint16_t setting, int roiBegin, int roiEnd) {
    // Compared with the requested ROI, not the one in use: mode 2 replaces the latter, and
    // repeating the same request would otherwise restart the search.
    const bool fresh = setting != setting_ || roiBegin != requestedBegin_ || roiEnd != requestedEnd_;
    setting_ = setting;
    requestedBegin_ = roiBegin;
    requestedEnd_ = roiEnd;
    if (Active() && fresh)
        StartSearch();
}

void StabilisationLoop::StartSearch() {
    roiBegin_ = requestedBegin_;
    roiEnd_ = requestedEnd_;
    targetFound_ = false;
    // The mask drops bit 15, which selects the spectrum and not the mode.
    roiFound_ = (setting_ & 0x7FFF) != 2;
    if ((setting_ & 0x7FFF) >= 3) {
        target_ = setting_ & 0x7FFF;
        targetFound_ = true;
    }
    counts_.clear();
    gathered_ = 0;
    elapsed_ = 0;
}

void StabilisationLoop::SetCycle(double area, double seconds) {
    area_ = area;
    seconds_ = seconds;
}

void StabilisationLoop::Restart() {
    correction_ = 1.0;
    if (Active())
        StartSearch();
}

double StabilisationLoop::RoiRate(std::span<const double> rates) const {
    double sum = 0;
    const int last = std::min<int>(roiEnd_, int(rates.size()) - 1);
    for (int c = std::max(roiBegin_, 0); c <= last; ++c)
        sum += rates[size_t(c)];
    return sum;
}

void StabilisationLoop::FindRoi(std::span<const double> rates) {
    const PeakRoi roi = FindLargestPeakRoi(rates);
    if (!roi.found)
        return;
    roiBegin_ = roi.begin;
    roiEnd_ = roi.end;
    roiFound_ = true;
}

double StabilisationLoop::SecondsToCycleEnd(std::span<const double> rates, double liveShare) const {
    double left = std::max(0.0, seconds_ - elapsed_);
    // Rates are per live second, so liveShare turns them into real time: 5000 events at 1000 per
    // second and a share of 0.8 take 6.25 s.
    const double rate = roiFound_ ? RoiRate(rates) * liveShare : 0;
    if (rate > 0)
        left = std::min(left, std::max(0.0, area_ - gathered_) / rate);
    return left;
}

bool StabilisationLoop::Feed(std::span<const double> rates, double liveSeconds, double realSeconds,
                             Rng& rng) {
    if (!Active())
        return false;
    if (!roiFound_) {
        FindRoi(rates);
        // No time elapses for the cycle until a ROI is found; the next call searches again.
        if (!roiFound_)
            return false;
    }
    // The expected events are gathered and drawn once at the end of the cycle: a sum of Poisson counts is
    // a Poisson count of the summed means.
    const int width = std::max(0, roiEnd_ - roiBegin_ + 1);
    counts_.resize(size_t(width), 0.0);
    for (int i = 0; i < width; ++i) {
        const size_t c = size_t(roiBegin_ + i);
        // A negative channel wraps to a huge size_t and fails this test too.
        if (c < rates.size()) {
            const double mean = rates[c] * liveSeconds;
            counts_[size_t(i)] += mean;
            gathered_ += mean;
        }
    }
    elapsed_ += realSeconds;
    if (gathered_ < area_ && elapsed_ < seconds_)
        return false;
    // One cycle is over.
    double sum = 0;
    double moment = 0;
    for (int i = 0; i < width; ++i) {
        const double n = rng.Poisson(counts_[size_t(i)]);
        sum += n;
        moment += n * (roiBegin_ + i);
    }
    // Cleared before the empty check, so a cycle without counts still starts a new one.
    std::fill(counts_.begin(), counts_.end(), 0.0);
    gathered_ = 0;
    elapsed_ = 0;
    if (sum <= 0)
        return false;
    const double centroid = moment / sum;
    ++cycles_;
    lastCentroid_ = centroid;
    if (!targetFound_) {
        target_ = centroid;
        targetFound_ = true;
        return false;
    }
    // With target 1400 and centroid 1410, a correction of 1 becomes about 0.9943.
    const double next = correction_ * (1 + kDamping * (target_ / centroid - 1));
    correction_ = std::clamp(next, 1 - kCorrectionLimit, 1 + kCorrectionLimit);
    return true;
}

PeakRoi FindLargestPeakRoi(std::span<const double> rates) {
    const int n = int(rates.size());
    if (n < 64)
        return {};
    // Smoothed over a few channels, from above the X-ray and backscatter region.
    const int from = std::max(8, n / 16);
    // 4096 channels give a 17-channel window and a search from channel 256.
    const int half = std::max(2, n / 512);
    std::vector<double> smooth(size_t(n), 0.0);
    for (int c = half; c < n - half; ++c) {
        double s = 0;
        for (int k = -half; k <= half; ++k)
            s += rates[size_t(c + k)];
        smooth[size_t(c)] = s;
    }
    const auto top = std::max_element(smooth.begin() + from, smooth.end() - half);
    if (top == smooth.end() - half || *top <= 0)
        return {};
    const int peak = int(top - smooth.begin());
    int left = peak;
    while (left > 0 && smooth[size_t(left)] > *top / 2)
        --left;
    int right = peak;
    while (right < n - 1 && smooth[size_t(right)] > *top / 2)
        ++right;
    const int fwhm = std::max(1, right - left);
    // A width of 100 gives a reach of 120 channels either side.
    const int reach = std::clamp(fwhm * 6 / 5, 5, 124);
    PeakRoi roi;
    roi.begin = std::max(4, peak - reach);
    roi.end = std::min(n - 5, peak + reach);
    // Clipping at the spectrum's ends can leave fewer than ten channels, which counts as no ROI.
    roi.found = roi.end - roi.begin >= 9;
    return roi;
}

} // namespace devlink::sim
