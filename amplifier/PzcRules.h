#pragma once
// The pole-zero rules that need no window: the offset gauge of the pole-zero dialog, its search by offset
// minimisation, and the search by peak shape of the automatic window as a state machine fed with the FWHM of
// each test measurement.
#include "platform/devlink/Devlink.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace amplifier {

inline constexpr int16_t kMaxPzcValue = 2499;
// The peak-shape search starts only from a value in this range.
inline constexpr int16_t kMinSearchStart = 650;
inline constexpr int16_t kMaxSearchStart = 1850;
// The FWHM that stands for a test value that was not measured.
inline constexpr double kUnmeasuredFwhm = 512;

// ---- The offset gauge, in twips inside the gauge picture.
struct OffsetBar {
    int top = 0;
    int height = 0;
};
// The bar of a reported zero offset v: the shown value -v grows up from the zero level when positive, down
// when negative, 24 twips a unit, clamped at 85 units.
[[nodiscard]] OffsetBar OffsetBarOf(int16_t reported);
// The shown offset: -v with a blank in place of a plus sign.
[[nodiscard]] QString OffsetText(int16_t reported);

// ---- The search by offset minimisation. `send` sets the slider to a value and sends it, filling `last`;
// false when the send failed (the search ends at once). The fine stage runs for a ZEF from firmware 0x1205
// and stops at the ends of the range. Returns false after a failed send.
struct OffsetSearchIo {
    std::function<bool(int16_t value)> send;
    // Lets pending window messages run after a send.
    std::function<void()> letRun;
};
[[nodiscard]] float OffsetGainFactor(bool zef);
[[nodiscard]] bool RunOffsetSearch(int16_t& slider, const devlink::McaPzcResult& last, bool zef,
                                   bool fineStage, const OffsetSearchIo& io);

// ---- The search by peak shape.
struct PzcSearch {
    int16_t nStartPzcValue = 0;
    int16_t nRangeCentre = 0;
    std::array<int16_t, 3> nTestPzc{};
    std::array<double, 3> dTestFwhm{};
    int16_t nTestIndex = 0;
    int16_t nPzcStep = 0;
    int16_t nCurrentPzcValue = 0;
};

// What the search asks for after a test measurement.
enum class SearchNext {
    Measure,  // start a test measurement with nCurrentPzcValue
    Complete, // found: nCurrentPzcValue
    NotFound, // the best value left the range or ended near a bound
};

[[nodiscard]] bool IsSearchStartInRange(int16_t value);
// Begins a search from `current` (which must be in range): the first test value is nCurrentPzcValue.
void BeginPzcSearch(PzcSearch& search, int16_t current);
// Takes the FWHM of the running test measurement and decides what follows.
[[nodiscard]] SearchNext TakeTestFwhm(PzcSearch& search, double fwhm);
// The best of the three: the centre on a tie, then the left value.
[[nodiscard]] int BestTestIndex(const std::array<double, 3>& fwhm);

} // namespace amplifier
