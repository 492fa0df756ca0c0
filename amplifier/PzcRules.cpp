/*
 * Turns zero offsets and peak widths into the next pole-zero value to try. The offset search runs
 * its own loop, sending through a callback that refreshes the result it reads next. The peak-shape
 * search is driven by the caller: after BeginPzcSearch it passes one FWHM per measurement to
 * TakeTestFwhm until the answer is no longer Measure, with the state kept in PzcSearch.
 */
#include "amplifier/PzcRules.h"

#include "core/Rounding.h"

#include <algorithm>

namespace amplifier {

namespace {
constexpr int kZeroLevel = 2016;
constexpr int kTwipsPerUnit = 24;
constexpr int kBarClamp = 85;
constexpr int kFullBar = 2040;
constexpr int kSearchIterations = 100;
constexpr int kFineIterations = 10;
constexpr int kBoundAllowance = 10;
constexpr int16_t kFirstHalfRange = 640;
constexpr int16_t kFirstStep = 320;
constexpr int16_t kFinalStep = 10;
} // namespace

// Negative values end at level 2016 and positive ones start there: -10 gives top 1776 and height
// 240, while 10 gives top 2016 and height 240.
OffsetBar OffsetBarOf(int16_t reported) {
    const int v = reported;
    if (v > 0) {
        return {kZeroLevel, v > kBarClamp ? kFullBar : kTwipsPerUnit * v};
    }
    if (v < -kBarClamp) {
        return {-kTwipsPerUnit, kFullBar};
    }
    return {kZeroLevel + kTwipsPerUnit * v, -kTwipsPerUnit * v};
}

QString OffsetText(int16_t reported) {
    const int shown = -int(reported);
    return shown < 0 ? QString::number(shown) : QStringLiteral(" ") + QString::number(shown);
}

float OffsetGainFactor(bool zef) {
    return zef ? 32.0f : 5.0f;
}

// True means that no send failed, not that the offset reached zero: running out of iterations also
// returns true. The slider keeps the last value tried, even one whose send failed.
bool RunOffsetSearch(int16_t& slider, const devlink::McaPzcResult& last, bool zef, bool fineStage,
                     const OffsetSearchIo& io) {
    const auto send = [&](int16_t value) {
        slider = value;
        if (!io.send(value)) {
            return false;
        }
        if (io.letRun) {
            io.letRun();
        }
        return true;
    };
    if (last.nOffsetValid == 0 && !send(kMaxPzcValue)) {
        return false;
    }
    float k = OffsetGainFactor(zef);
    int previous = 0;
    int lowAllowance = kBoundAllowance;
    int highAllowance = kBoundAllowance;
    for (int i = 0; i < kSearchIterations; ++i) {
        // A valid offset gives a proportional step: offset 8, factor 5 and slider 1000 lead to
        // 1040. Without one the search walks down by 100, from 2499 to 2399 and on.
        int64_t t = last.nOffsetValid != 0
                        ? core::RoundHalfEven(double(float(last.nZeroOffset) * k + float(slider)))
                        : int64_t(slider) - 100;
        if (t <= 0) {
            t = 0;
            if (--lowAllowance == 0) {
                break;
            }
        }
        if (t >= kMaxPzcValue) {
            t = kMaxPzcValue;
            if (--highAllowance == 0) {
                break;
            }
        }
        if (t == slider) {
            break;
        }
        if (!send(int16_t(t))) {
            return false;
        }
        const int o = last.nZeroOffset;
        // A sign change shows that the step overshot, so the factor shrinks, for example from 5 to
        // about 3.33; an offset within one unit shrinks it too.
        if (o * previous < 0 || (o >= -1 && o <= 1)) {
            k /= 1.5f;
        }
        previous = o;
    }
    if (!fineStage) {
        return true;
    }
    for (int i = 0; i < kFineIterations; ++i) {
        const int f = last.nFineOffset;
        if (f >= -1 && f <= 1) {
            break;
        }
        // The stage stays inside the range and ends at its bound.
        if ((f >= 2 && slider >= kMaxPzcValue) || (f <= -2 && slider <= 0)) {
            break;
        }
        if (!send(int16_t(slider + (f >= 2 ? 1 : -1)))) {
            return false;
        }
    }
    return true;
}

bool IsSearchStartInRange(int16_t value) {
    return value >= kMinSearchStart && value <= kMaxSearchStart;
}

void BeginPzcSearch(PzcSearch& s, int16_t current) {
    s.nStartPzcValue = current;
    s.nTestIndex = 0;
    // A current value of 1234 gives centre 1230 and tests 1230, 590 and 1870. Starts from 650 to
    // 1850 keep these three between 10 and 2490.
    s.nRangeCentre = int16_t(current - current % 10);
    s.nTestPzc = {s.nRangeCentre, int16_t(s.nRangeCentre - kFirstHalfRange),
                  int16_t(s.nRangeCentre + kFirstHalfRange)};
    s.dTestFwhm = {};
    s.nPzcStep = kFirstStep;
    s.nCurrentPzcValue = s.nRangeCentre;
}

int BestTestIndex(const std::array<double, 3>& f) {
    if (f[0] <= f[1] && f[0] <= f[2]) {
        return 0;
    }
    if (f[1] <= f[0] && f[1] <= f[2]) {
        return 1;
    }
    return 2;
}

// The first pass measures centre, left and right; later ones keep the best as centre and measure
// only its neighbours. Their distance runs 640, 320, 160, 80, 40, 20, 10, and the step of 5 then
// left ends the search.
SearchNext TakeTestFwhm(PzcSearch& s, double fwhm) {
    const int i = s.nTestIndex;
    s.dTestFwhm[size_t(i)] = fwhm;
    if (i == 1 && s.nTestPzc[2] > kMaxPzcValue) {
        // The right value lies beyond the range: not measured, the pass is complete.
        s.dTestFwhm[2] = kUnmeasuredFwhm;
    } else if (i < 2) {
        s.nTestIndex = int16_t(i + 1);
        s.nCurrentPzcValue = s.nTestPzc[size_t(s.nTestIndex)];
        return SearchNext::Measure;
    }
    const int best = BestTestIndex(s.dTestFwhm);
    if (s.nPzcStep < kFinalStep) {
        s.nCurrentPzcValue = s.nTestPzc[size_t(best)];
        return s.nCurrentPzcValue < 10 || s.nCurrentPzcValue > 2489 ? SearchNext::NotFound
                                                                    : SearchNext::Complete;
    }
    if (best != 0) {
        s.dTestFwhm[0] = s.dTestFwhm[size_t(best)];
        s.nTestPzc[0] = s.nTestPzc[size_t(best)];
        s.nCurrentPzcValue = s.nTestPzc[0];
    }
    s.nTestPzc[1] = int16_t(s.nTestPzc[0] - s.nPzcStep);
    s.nTestPzc[2] = int16_t(s.nTestPzc[0] + s.nPzcStep);
    // The new centre may lie at most 640 from the original one. From 1230, a best of 1870 leads to
    // tests at 1550 and 2190; if 2190 then wins, the search gives up.
    if (s.nTestPzc[2] > s.nRangeCentre + kFirstHalfRange + s.nPzcStep ||
        s.nTestPzc[1] < s.nRangeCentre - kFirstHalfRange - s.nPzcStep) {
        return SearchNext::NotFound;
    }
    if (s.nTestPzc[1] < 0) {
        s.dTestFwhm[1] = kUnmeasuredFwhm;
        s.nTestIndex = 2;
    } else {
        s.nTestIndex = 1;
    }
    s.nCurrentPzcValue = s.nTestPzc[size_t(s.nTestIndex)];
    s.nPzcStep = int16_t(core::RoundHalfEven(s.nPzcStep / 2.0));
    return SearchNext::Measure;
}

} // namespace amplifier
