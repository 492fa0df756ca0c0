/*
 * Turns a row of channel counts into the y values of a graph, one per column. FillColumns reduces
 * the row to the largest count of each column, Extend gathers the lowest and highest of these,
 * ChooseScale picks the scale from them or from the caller's value, MapColumns turns counts into y
 * values, and ReturnScale hands the scale back. The public functions differ in height, column
 * count and the start of the automatic ladder; the comparing one puts two rows on one scale. The
 * steps must run in this order, as scaleTop is both read and overwritten. The logarithm table is
 * the only state kept between calls.
 */
#include "platform/qornfncs/QornFncs.h"
#include "platform/qornfncs/Rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace qornfncs {
namespace {

using detail::RoundHalfEven;

constexpr uint32_t kLargestFullScale = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kSpectrumLadderStart = 64;
constexpr uint32_t kTraceLadderStart = 2;
constexpr int32_t kMaxDecades = 10;

// Column values of one row: the largest count of each column's channels. `shown` graph columns exist.
struct Columns {
    // Not initialised: only the first `shown` entries hold values, so readers must stop there.
    std::array<uint32_t, kGraphColumns> value;
    int shown = 0;
};

// The common case, whole channels per column inside the row: one plain pass. Before SSE4.1 there is no
// unsigned 32-bit vector max and the compiler's stand-in is several times slower, so the pass is also built
// for the processors that have it and the loader picks the best one.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target_clones("avx2", "sse4.1", "default")]]
#endif
void StridedMaxima(const uint32_t* p, std::size_t n, std::size_t columns, uint32_t* out) {
    for (std::size_t k = 0; k < columns; ++k, p += n) {
        uint32_t m = 0;
        for (std::size_t j = 0; j < n; ++j)
            m = p[j] > m ? p[j] : m;
        out[k] = m;
    }
}

uint32_t MaxOfRange(std::span<const uint32_t> counts, std::size_t begin, std::size_t end) {
    // Channels past the end of the row are dropped, and a range wholly outside it gives 0.
    end = std::min(end, counts.size());
    uint32_t m = 0;
    if (begin < end)
        StridedMaxima(counts.data() + begin, end - begin, 1, &m);
    return m;
}

// No row is longer than this, so more channels per column change nothing but could overflow the arithmetic.
constexpr float kMaxChannelsPerColumn = 65536;

float SaneChannelsPerColumn(float cpp) {
    // Zero, negative, NaN and infinite widths all become one channel per column; NaN fails the
    // first comparison.
    return cpp > 0 && std::isfinite(cpp) ? std::min(cpp, kMaxChannelsPerColumn) : 1.0f;
}

void FillColumns(std::span<const uint32_t> counts, int16_t firstChannel, float channelsPerColumn, int columns,
                 Columns& out) {
    const float cpp = SaneChannelsPerColumn(channelsPerColumn);
    const std::size_t first = firstChannel > 0 ? static_cast<std::size_t>(firstChannel) : 0;
    if (cpp < 1) {
        // Below one channel per column each channel still gets one column, and fewer columns are
        // filled: 300 columns at 0.25 show 75 channels. The clamp keeps at least one.
        out.shown =
            std::clamp(static_cast<int>(RoundHalfEven(columns * static_cast<double>(cpp))), 1, columns);
        for (int k = 0; k < out.shown; ++k) {
            const std::size_t channel = first + static_cast<std::size_t>(k);
            out.value[static_cast<std::size_t>(k)] = channel < counts.size() ? counts[channel] : 0;
        }
        return;
    }
    out.shown = columns;
    const auto ncolumns = static_cast<std::size_t>(columns);
    if (cpp == std::floor(cpp) && cpp <= static_cast<float>(counts.size())) {
        const auto n = static_cast<std::size_t>(cpp);
        // The first test keeps the subtraction from wrapping below zero. StridedMaxima checks no
        // bounds, so a row that ends before the last column must take the slower loop below, which
        // clips.
        if (first <= counts.size() && n * ncolumns <= counts.size() - first) {
            StridedMaxima(counts.data() + first, n, ncolumns, out.value.data());
            return;
        }
    }
    for (std::size_t k = 0; k < ncolumns; ++k) {
        // Both edges are rounded from the exact position, so errors do not add up and neighbours
        // meet: at 1.3 from channel 0 the columns cover channel 0, then 1 to 2, then 3. The max
        // with begin + 1 keeps a range from being empty.
        const double start = static_cast<double>(first) + static_cast<double>(k) * cpp;
        const auto begin = static_cast<std::size_t>(RoundHalfEven(start));
        const auto end = std::max(begin + 1, static_cast<std::size_t>(RoundHalfEven(start + cpp)));
        out.value[k] = MaxOfRange(counts, begin, end);
    }
}

struct Range {
    // The limits start crossed, so the first value sets both.
    uint32_t low = std::numeric_limits<uint32_t>::max();
    uint32_t high = 0;
};

// Widens the range without resetting it, so two rows can be gathered by two calls.
void Extend(Range& range, const Columns& columns) {
    for (int k = 0; k < columns.shown; ++k) {
        const uint32_t v = columns.value[static_cast<std::size_t>(k)];
        range.low = std::min(range.low, v);
        range.high = std::max(range.high, v);
    }
}

// Doubles from start until the largest count fits: 1000 from 64 gives 1024. Doubling stops at
// 2^31, and a count above that gets the full 32-bit range. The 64-bit type leaves room for the
// shift.
uint32_t LadderTop(uint32_t largest, uint32_t start) {
    uint64_t top = start;
    while (top < largest && top < (uint64_t{1} << 31))
        top <<= 1;
    return top < largest ? kLargestFullScale : static_cast<uint32_t>(top);
}

// The smallest number of decades whose power of ten reaches the count: 1000 needs 3, 1001 needs 4,
// and 0 still gets 1. Ten are enough for any 32-bit count.
int32_t DecadesFor(uint32_t largest) {
    int32_t decades = 1;
    for (uint64_t power = 10; power < largest && decades < kMaxDecades; power *= 10)
        ++decades;
    return decades;
}

enum class Kind { Linear, Log, Offset };

// The pair the graph stands on, as the caller gets it back.
struct Scale {
    Kind kind = Kind::Linear;
    uint32_t bottom = 0;
    uint32_t top = 1; // counts, or decades for Log
};

// Whatever the mode, the scale must have a height above zero, because MapColumns divides by it. A
// mode without a case of its own gets the automatic linear ladder.
Scale ChooseScale(int16_t mode, int32_t givenTop, const Range& range, uint32_t ladderStart) {
    Scale s;
    switch (mode) {
    case kScaleLinearManual:
        // The cast undoes the one in ReturnScale: a top of 2^31 or more reaches the caller as a
        // negative number and is restored here.
        s.top = std::max(static_cast<uint32_t>(givenTop), 1u);
        break;
    case kScaleLogAuto:
        s.kind = Kind::Log;
        s.top = static_cast<uint32_t>(DecadesFor(range.high));
        break;
    case kScaleLogManual:
        s.kind = Kind::Log;
        s.top = static_cast<uint32_t>(std::clamp(givenTop, 1, kMaxDecades));
        break;
    case kScaleOffset:
        s.kind = Kind::Offset;
        s.bottom = std::min(range.low, range.high);
        s.top = range.high;
        // A flat row would give a span of zero. Counts of 500 throughout give 500 to 501; at the
        // largest 32-bit value the bottom moves down instead, since the top would wrap.
        if (s.top == s.bottom) {
            if (s.top == kLargestFullScale)
                --s.bottom;
            else
                ++s.top;
        }
        break;
    default:
        s.top = LadderTop(range.high, ladderStart);
        break;
    }
    return s;
}

// log10 of a count of at least 1, from tables over the ten mantissa bits after the leading one and a short
// series for the bits below them (|error| < 1e-12): the logarithmic scale needs one per column on every
// redraw, and the library call would cost more than the whole pass over the row.
class Log10Table {
public:
    Log10Table() {
        for (std::size_t i = 0; i < kSize; ++i) {
            const double m = 1.0 + static_cast<double>(i) / kSize;
            log2_[i] = std::log2(m);
            reciprocal_[i] = 1.0 / m;
        }
    }

    // The table alone: at most kShortfall below the exact value, never above it (but for rounding).
    double Coarse(uint32_t c) const {
        // A 32-bit count fits a double exactly, so its exponent and leading mantissa bits can be
        // read from the bit pattern: 1000 is 1.953125 x 2^9, giving exponent 9 and index 976. A
        // count of 0 has no such form, so callers must pass at least 1.
        const auto bits = std::bit_cast<uint64_t>(static_cast<double>(c));
        const int exponent = static_cast<int>(bits >> kMantissaBits) - 1023;
        const auto i = static_cast<std::size_t>((bits >> (kMantissaBits - kBits)) & (kSize - 1));
        return (exponent + log2_[i]) * kLog10Of2;
    }
    static constexpr double kShortfall = 4.24e-4; // log10(1 + 2^-10), and a little

    double operator()(uint32_t c) const {
        const auto bits = std::bit_cast<uint64_t>(static_cast<double>(c));
        const int exponent = static_cast<int>(bits >> kMantissaBits) - 1023;
        const uint64_t mantissa = bits & ((uint64_t{1} << kMantissaBits) - 1);
        const auto i = static_cast<std::size_t>(mantissa >> (kMantissaBits - kBits));
        const uint64_t below = mantissa & ((uint64_t{1} << (kMantissaBits - kBits)) - 1);
        const double x = static_cast<double>(below) * 0x1p-52 * reciprocal_[i]; // under 2^-10
        // The count is 2^exponent x m x (1 + x), with m the table's mantissa. The bracket is the
        // series x - x^2/2 + x^3/3 for ln(1 + x), turned into a base 2 logarithm by the last
        // factor.
        const double log2Below = x * (1 - x * (0.5 - x * kThird)) * kLog2OfE;
        return (exponent + log2_[i] + log2Below) * kLog10Of2;
    }

private:
    static constexpr int kMantissaBits = 52;
    static constexpr int kBits = 10;
    static constexpr std::size_t kSize = std::size_t{1} << kBits;
    static constexpr double kLog10Of2 = 0.30102999566398119521;
    static constexpr double kLog2OfE = std::numbers::log2e;
    static constexpr double kThird = 1.0 / 3;
    std::array<double, kSize> log2_;
    std::array<double, kSize> reciprocal_;
};

const Log10Table& Log10() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // thread-safe.
    static const Log10Table table;
    return table;
}

void MapColumns(const Columns& columns, const Scale& scale, int16_t heightIn, std::span<int16_t> graph) {
    // A negative height counts as 0, which puts all columns at y 0.
    const int16_t height = std::max<int16_t>(heightIn, 0);
    const double h = height;
    const std::size_t shown = std::min(graph.size(), static_cast<std::size_t>(columns.shown));
    // Units above the base line (never negative here), at most the height: min rather than a branch.
    const auto y = [h](double units) { return static_cast<int16_t>(h - RoundHalfEven(std::min(units, h))); };
    const uint32_t* value = columns.value.data();
    switch (scale.kind) {
    case Kind::Linear: {
        const double factor = h / scale.top;
        for (std::size_t k = 0; k < shown; ++k)
            graph[k] = y(std::min(value[k], scale.top) * factor);
        break;
    }
    case Kind::Log: {
        const double factor = h / scale.top;
        const Log10Table& log10Of = Log10();
        // Most columns are settled by the table alone: the exact value lies within a small span above it, and
        // when the whole span rounds to one unit, that is the answer.
        const double margin = 1e-9;
        const double span = Log10Table::kShortfall * factor + 2 * margin;
        for (std::size_t k = 0; k < shown; ++k) {
            // An empty column counts as 1, whose logarithm 0 lies on the base line.
            const uint32_t c = std::max(value[k], 1u);
            // The margin widens the span on both sides to absorb floating-point error. With 100
            // units for 4 decades the factor is 25 and the span about 0.0106 units, so few columns
            // need the full logarithm.
            const double low = log10Of.Coarse(c) * factor - margin;
            const double units = RoundHalfEven(std::min(low, h));
            graph[k] = units == RoundHalfEven(std::min(low + span, h)) ? static_cast<int16_t>(h - units)
                                                                       : y(log10Of(c) * factor);
        }
        break;
    }
    case Kind::Offset: {
        const double factor = h / (scale.top - scale.bottom);
        // Clamping comes before the unsigned subtraction, which would wrap for a count below the
        // bottom.
        for (std::size_t k = 0; k < shown; ++k)
            graph[k] = y((std::clamp(value[k], scale.bottom, scale.top) - scale.bottom) * factor);
        break;
    }
    }
    // Graph columns past the shown channels stand on the base line.
    std::fill(graph.begin() + static_cast<std::ptrdiff_t>(shown), graph.end(), height);
}

void ReturnScale(const Scale& scale, int32_t& scaleBottom, int32_t& scaleTop) {
    scaleBottom = static_cast<int32_t>(scale.bottom);
    scaleTop = static_cast<int32_t>(scale.top);
}

// Limits the base line fill in MapColumns to the graph's own columns; entries of a longer buffer
// beyond them stay untouched.
std::span<int16_t> FirstColumns(std::span<int16_t> graph, int columns) {
    return graph.first(std::min(graph.size(), static_cast<std::size_t>(columns)));
}

void ConvertOne(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn,
                int16_t height, int columns, uint32_t ladderStart) {
    Columns values;
    FillColumns(counts, firstChannel, channelsPerColumn, columns, values);
    Range range;
    Extend(range, values);
    // scaleTop still holds the caller's value here, which the manual modes use; ReturnScale
    // replaces it only after the mapping.
    const Scale scale = ChooseScale(scaleMode, scaleTop, range, ladderStart);
    MapColumns(values, scale, height, FirstColumns(graph, columns));
    ReturnScale(scale, scaleBottom, scaleTop);
}

} // namespace

void SpecToGraphExt(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                    int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn,
                    int16_t height) {
    ConvertOne(counts, graph, scaleBottom, scaleTop, scaleMode, firstChannel, channelsPerColumn, height,
               kGraphColumns, kSpectrumLadderStart);
}

void SpecToGraphExt2(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                     int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn,
                     int16_t height) {
    // The ladder starting at 2 matters only for the automatic linear scale: a largest count of 3
    // gets a top of 4 here and 64 in SpecToGraphExt.
    ConvertOne(counts, graph, scaleBottom, scaleTop, scaleMode, firstChannel, channelsPerColumn, height,
               kGraphColumns, kTraceLadderStart);
}

void SpecToGraphCompareExt(std::span<const uint32_t> counts, std::span<const uint32_t> traceCounts,
                           std::span<int16_t> graph, std::span<int16_t> traceGraph, int32_t& scaleBottom,
                           int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel,
                           float channelsPerColumn, int16_t height) {
    Columns values;
    Columns traceValues;
    FillColumns(counts, firstChannel, channelsPerColumn, kGraphColumns, values);
    FillColumns(traceCounts, firstChannel, channelsPerColumn, kGraphColumns, traceValues);
    Range range;
    Extend(range, values);
    Extend(range, traceValues);
    // Both rows must be in the range by now, so that equal counts get equal heights in the two
    // graphs.
    const Scale scale = ChooseScale(scaleMode, scaleTop, range, kSpectrumLadderStart);
    MapColumns(values, scale, height, FirstColumns(graph, kGraphColumns));
    MapColumns(traceValues, scale, height, FirstColumns(traceGraph, kGraphColumns));
    ReturnScale(scale, scaleBottom, scaleTop);
}

void SpecToGraph(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                 int32_t& scaleTop, int16_t scaleMode, int16_t firstChannel, float channelsPerColumn) {
    ConvertOne(counts, graph, scaleBottom, scaleTop, scaleMode, firstChannel, channelsPerColumn, kGraphHeight,
               kGraphColumns, kSpectrumLadderStart);
}

void SpecToSmallGraph(std::span<const uint32_t> counts, std::span<int16_t> graph, int32_t& scaleBottom,
                      int32_t& scaleTop, int16_t scaleMode, int16_t firstBin, float binsPerColumn) {
    ConvertOne(counts, graph, scaleBottom, scaleTop, scaleMode, firstBin, binsPerColumn, kSmallGraphHeight,
               kSmallGraphColumns, kSpectrumLadderStart);
}

uint32_t GetMaxValue(std::span<const uint32_t> counts, int16_t firstChannel, float channelsPerColumn) {
    const float cpp = SaneChannelsPerColumn(channelsPerColumn);
    const std::size_t first = firstChannel > 0 ? static_cast<std::size_t>(firstChannel) : 0;
    // Covers a single column from firstChannel: 2.7 from channel 10 reads channels 10 to 12.
    const std::size_t n = cpp < 1 ? 1 : static_cast<std::size_t>(RoundHalfEven(cpp));
    return MaxOfRange(counts, first, first + n);
}

} // namespace qornfncs
