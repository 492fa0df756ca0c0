#pragma once
// QornFncs: the spectrum arithmetic that every window shares. Display columns, peak figures of a ROI, the
// packing of values into the analyser's user-data words, unsigned 16/32-bit helpers, the analyser's seconds
// count and the stopwatch, smoothing, the drive check and the byte-field string copy.
//
// Everything here is pure except the time routines, which read platform::GetClock() (a manual clock in
// tests), and CheckDrive, which looks at the file system. Rows are spans of unsigned 32-bit counts; a channel
// beyond the end of a span reads as 0, so no routine reads outside the row it is given.
//
// Display columns (SpecToGraph, SpecToGraphExt, SpecToGraphExt2, SpecToGraphCompareExt, SpecToSmallGraph)
//   Column k covers the channels from round(first + k * cpp) to round(first + (k + 1) * cpp) - 1 (at least
//   one); its value is the LARGEST count among them, so a narrow peak keeps its height when zoomed out and
//   the cursor's count (GetMaxValue) is the height drawn. Below one channel per column, graph column k is
//   channel first + k and only round(columns * cpp) graph columns exist; the rest are set to the base line.
//   A column's y runs from 0 (scale top) to `height` (scale bottom), rounded halves to even, clamped:
//     mode 0 linear, automatic: bottom 0; top = the smallest of 64, 128, ... 2^31, 2^32 - 1 (held as -1)
//            that holds the largest column (SpecToGraphExt2 walks the same ladder from 2, for the small
//            neutron counts).
//     mode 1 linear, by hand: bottom 0; the top given (read unsigned; 0 is taken as 1).
//            y = height - round(min(c, top) * height / top)
//     mode 2 logarithmic, automatic: bottom 0; top = decades d = the smallest d with 10^d >= the largest
//            column, clamped to 1..10.
//     mode 3 logarithmic, by hand: the decades given, clamped to 1..10.
//            y = height - round(height * log10(c) / d), c = 0 at the base line
//     mode 4 linear between an offset and a top, automatic: bottom = the smallest column, top = the largest
//            column (top = bottom + 1 when the columns are all equal).
//            y = height - round((c - bottom) * height / (top - bottom))
//   Any other mode is taken as mode 0, and channels per column that are not a positive number as 1. The
//   bottom and top written back are always the pair the graph stands on. SpecToGraphCompareExt puts two rows
//   on one pair, chosen over the columns of both.
//
// Peak figures (ComputePeakInfo, ComputePeakInfoEx) over the ROI b..e (e at most channels - 1), n = e-b+1:
//   integral I   = sum of c(i), i = b..e
//   background   = the straight line through the two edge channels,
//                  B(i) = c(b) + (c(e) - c(b)) (i - b) / (n - 1), in all n (c(b) + c(e)) / 2
//   area A       = I - n (c(b) + c(e)) / 2, rounded; negative when the background is above the counts
//   area error   = sqrt(I - c(b) - c(e) + (1 - n/2)^2 (c(b) + c(e))), rounded: the Poisson error of A, about
//                  sqrt(I + B n / 2); 0 for a ROI of one channel
//   net counts   N(i) = c(i) - B(i)
//   centroid     = sum i N+(i) / sum N+(i), N+ the positive net counts
//   peak height  H: a Gaussian fitted to the top of the peak, ln N(i) = a + b i + c i^2 by least squares
//                  weighted by N(i), over the highest net channel p and its neighbours down to N(p) / 2 (at
//                  least p - 1 .. p + 1). Exact for a Gaussian; on Poisson counts it averages the noise of
//                  the top. N(p) when the fit has no maximum inside its channels or is off N(p) by over 1.5x.
//   FWHM, FWTM   = right - left position where the net counts, walking outward from p, first fall below H / 2
//                  and H / 10. Between the last channel above and the first below, the position follows the
//                  Gaussian through those two and the next channel inward (a parabola through their
//                  logarithms, exact even for a line a few channels wide), or a straight line where a count
//                  is not positive. A side that never falls below stops at the ROI edge.
//   There are no peak figures (centroid, widths and positions 0) when the ROI has fewer than three channels,
//   the net area is not positive or no net count is positive; integral, area and area error are always given.
//   Area and area error saturate at the 32-bit limits.
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qornfncs {

// ---- Display columns
// -----------------------------------------------------------------------------------------

constexpr int kGraphColumns = 512;
constexpr int kSmallGraphColumns = 256;
constexpr int16_t kGraphHeight = 200;      // SpecToGraph: the device-style view's diagram
constexpr int16_t kSmallGraphHeight = 100; // SpecToSmallGraph: the DAC offset histogram

constexpr int16_t kScaleLinearAuto = 0;
constexpr int16_t kScaleLinearManual = 1;
constexpr int16_t kScaleLogAuto = 2;
constexpr int16_t kScaleLogManual = 3;
constexpr int16_t kScaleOffset = 4;

// 512 columns of `height` units from `firstChannel` on at `channelsPerColumn`; fills graph[0..511].
void SpecToGraphExt(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                    int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn,
                    int16_t height);
// The same for the additional detector's trace, whose automatic linear scale starts at 2.
void SpecToGraphExt2(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                     int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn,
                     int16_t height);
// Two rows on one common scale.
void SpecToGraphCompareExt(std::span<const uint32_t> counts, std::span<const uint32_t> traceCounts,
                           std::span<int16_t> graph, std::span<int16_t> traceGraph, int32_t& scaleBottom,
                           int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel,
                           float channelsPerColumn, int16_t height);
// 512 columns, 200 units high.
void SpecToGraph(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                 int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn);
// 256 columns, 100 units high.
void SpecToSmallGraph(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                      int32_t& scaleTop, int16_t scaleMode, int16_t firstBin, float binsPerColumn);
// The largest count among the channels of the column that starts at `firstChannel`.
[[nodiscard]] uint32_t GetMaxValue(std::span<const uint32_t> counts, int16_t firstChannel,
                                   float channelsPerColumn);

// ---- Peak figures
// --------------------------------------------------------------------------------------------

struct PeakFigures {
    int32_t lArea = 0;
    int32_t lAreaError = 0;
    double dCentroid = 0; // channels; 0: no peak figures
    double dFwhm = 0;     // channels
    double dFwtm = 0;     // channels
    double dIntegral = 0; // counts
};

struct PeakFiguresEx : PeakFigures {
    double dFwhmLeft = 0; // channel positions where the peak falls to half its height
    double dFwhmRight = 0;
    double dFwtmLeft = 0; // ... and to a tenth
    double dFwtmRight = 0;
};

[[nodiscard]] PeakFigures ComputePeakInfo(std::span<const uint32_t> counts, int16_t roiBegin, int16_t roiEnd,
                                          int16_t channels);
[[nodiscard]] PeakFiguresEx ComputePeakInfoEx(std::span<const uint32_t> counts, int16_t roiBegin,
                                              int16_t roiEnd, int16_t channels);

// ---- User-data packing: every packing is undone exactly
// ------------------------------------------------------

// Up to four Latin-1 characters, the first in the low byte; a shorter tag is padded with NUL bytes.
[[nodiscard]] int32_t AppNameToUserData(QStringView tag);
// The tag up to its first NUL byte ("" for the 0 word).
[[nodiscard]] QString UserDataToAppName(int32_t word);

// Two 16-bit values. The first is kept plus one in the high half, so that (0, 0), a one-channel ROI at
// channel 0, is not the 0 word that ends a ROI table; the 0 word unpacks to (-1, 0).
[[nodiscard]] constexpr int32_t IntegersToUserData(int16_t first, int16_t second) {
    const auto high = static_cast<uint32_t>(static_cast<uint16_t>(first + 1));
    return static_cast<int32_t>(high << 16 | static_cast<uint16_t>(second));
}
// Returns the second value and writes the first into `first`.
[[nodiscard]] constexpr int16_t UserDataToIntegers(int16_t& first, int32_t word) {
    const auto bits = static_cast<uint32_t>(word);
    first = static_cast<int16_t>(static_cast<uint16_t>((bits >> 16) - 1));
    return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
}

// The single's bit pattern: 0.0 packs to 0.
[[nodiscard]] int32_t FloatToUserData(float value);
[[nodiscard]] float UserDataToFloat(int32_t word);

// The third point of an energy calibration in two words (channel, energy), both 0 for 0.0.
struct ECalPoint {
    float fChannel = 0;
    float fEnergy = 0;
};
[[nodiscard]] std::array<int32_t, 2> ECalToUserData(ECalPoint point);
[[nodiscard]] ECalPoint UserDataToECal(int32_t firstWord, int32_t secondWord);

// Repeat state: cycles done in bits 0-23 (saturating at 16777215), running in bit 24, the repeat kind
// (0, 1, 4, 100; 0..127) in bits 25-31. (0, false, 0) packs to 0.
constexpr int32_t kMaxRepeatCount = 0xFFFFFF;
[[nodiscard]] int32_t RepeatDataToUserData(int32_t count, bool running, int16_t kind);
// Returns the repeat kind and writes the count and the running flag.
[[nodiscard]] int16_t UserDataToRepeatData(int32_t word, int32_t& count, bool& running);

// ---- Unsigned numbers held in signed fields
// ------------------------------------------------------------------

[[nodiscard]] constexpr int32_t UIntToLng(int16_t value) {
    return static_cast<uint16_t>(value);
}
[[nodiscard]] constexpr double UIntToDbl(int16_t value) {
    return static_cast<uint16_t>(value);
}
[[nodiscard]] constexpr double ULngToDbl(int32_t value) {
    return static_cast<uint32_t>(value);
}
[[nodiscard]] constexpr int16_t LngToUInt(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF));
}
[[nodiscard]] constexpr bool IsALargerEqualB(int32_t a, int32_t b) {
    return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b);
}
// Leading blanks and a "+" are skipped; the digits up to the first other character are read; a value too
// large saturates (65535, 4294967295); a text without digits reads as 0.
[[nodiscard]] int16_t StringToUInt(QStringView text);
[[nodiscard]] int32_t StringToULng(QStringView text);
// The decimal digits of the unsigned value, then NUL bytes to the end of the buffer; returns the digit count.
// A buffer too short for digits and NUL (6 and 11 bytes always suffice) gets only a NUL and 0 is returned.
std::size_t WriteUInt(std::span<char> buffer, int16_t value);
std::size_t WriteULng(std::span<char> buffer, int32_t value);

// ---- Time: the analyser's seconds count and the stopwatch
// ----------------------------------------------------

// The analyser counts seconds from 1969-12-31 16:00:00 UTC (Unix time + 28800), unsigned: good until 2106.
constexpr int64_t kDeviceEpochOffsetSeconds = 28800;
// Date values are days since 1899-12-30 00:00 with the time of day as fraction, local time.
constexpr double kUnixEpochDateValue = 25569.0;

[[nodiscard]] uint32_t GetGTSeconds2();
// `now` is the present local date and time; the difference between it and the clock's UTC time (to the
// quarter hour) is the local offset of the present. A `now` more than 14 hours off the clock falls back to
// the system zone. The offset applied is the one in force at the counted second: the present one, changed by
// as much as the system zone's offset then differs from its offset now (summer time).
[[nodiscard]] double SecondsToDouble2(uint32_t seconds, double now);
// The inverse for the same `now`; dates outside the count's range give 0 or 4294967295.
[[nodiscard]] uint32_t DoubleToSeconds2(double date, double now);
// The present local date and time as a date value, from the clock: what callers pass as `now`.
[[nodiscard]] double NowAsDateValue();

void InitStopWatch();
void StartStopWatch();
// Milliseconds since the last start (or the initialisation); 0 before either.
[[nodiscard]] int32_t GetStopWatchTime();
// The stopwatch reads `ms` now, as if it had been started that long ago.
void SetStopWatchTime(int32_t ms);
// Sleeps on the clock, without running window messages, until the stopwatch reaches `ms`.
void WaitUntil(int32_t ms);

// ---- Other
// ---------------------------------------------------------------------------------------------------

// Binomial smoothing in place: 3 points (1 2 1)/4, 5 points (1 4 6 4 1)/16, the kernel cut and renormalised
// at the ends of the row, rounded halves to even; it keeps the total counts and never goes negative. Any
// other number of points leaves the row as it is. Pass the channels of the spectrum, not the whole table row.
void SmoothSpectrum(std::span<uint32_t> counts, int16_t points);
// True when the storage that holds `path` (or its nearest existing ancestor; the path must be absolute) can
// be read.
[[nodiscard]] bool CheckDrive(const QString& path);
// Copies the single-byte text and a terminating NUL into the field, cut to fit.
void StringCopy(std::span<char> field, std::string_view text);

} // namespace qornfncs
