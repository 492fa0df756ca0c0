#include "platform/qornfncs/QornFncs.h"
#include "platform/qornfncs/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qornfncs {
namespace {

using detail::RoundHalfEven;

constexpr uint32_t kLargestFullScale = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kSpectrumLadderStart = 64;
constexpr uint32_t kTraceLadderStart = 2;
constexpr int32_t kMaxDecades = 10;

// Column values of one row: the largest count of each column's channels. `shown` graph columns exist.
struct Columns {
    std::array<uint32_t, kGraphColumns> value;
    int shown = 0;
};

uint32_t MaxOf(const uint32_t* p, std::size_t n) {
    uint32_t m = 0;
    for (std::size_t j = 0; j < n; ++j)
        m = p[j] > m ? p[j] : m;
    return m;
}

uint32_t MaxOfRange(std::span<const uint32_t> counts, std::size_t begin, std::size_t end) {
    end = std::min(end, counts.size());
    return begin < end ? MaxOf(counts.data() + begin, end - begin) : 0;
}

float SaneChannelsPerColumn(float cpp) {
    return cpp > 0 && std::isfinite(cpp) ? cpp : 1.0f;
}

void FillColumns(std::span<const uint32_t> counts, int16_t firstChannel, float channelsPerColumn, int columns,
                 Columns& out) {
    const float cpp = SaneChannelsPerColumn(channelsPerColumn);
    const std::size_t first = firstChannel > 0 ? static_cast<std::size_t>(firstChannel) : 0;
    if (cpp < 1) {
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
    // Whole channels per column over a range inside the row: the common case, a plain strided pass.
    if (cpp == std::floor(cpp) && cpp <= static_cast<float>(counts.size())) {
        const auto n = static_cast<std::size_t>(cpp);
        if (first <= counts.size() && n * ncolumns <= counts.size() - first) {
            const uint32_t* p = counts.data() + first;
            for (std::size_t k = 0; k < ncolumns; ++k, p += n)
                out.value[k] = MaxOf(p, n);
            return;
        }
    }
    for (std::size_t k = 0; k < ncolumns; ++k) {
        const double start = static_cast<double>(first) + static_cast<double>(k) * cpp;
        const auto begin = static_cast<std::size_t>(RoundHalfEven(start));
        const auto end = std::max(begin + 1, static_cast<std::size_t>(RoundHalfEven(start + cpp)));
        out.value[k] = MaxOfRange(counts, begin, end);
    }
}

struct Range {
    uint32_t low = std::numeric_limits<uint32_t>::max();
    uint32_t high = 0;
};

void Extend(Range& range, const Columns& columns) {
    for (int k = 0; k < columns.shown; ++k) {
        const uint32_t v = columns.value[static_cast<std::size_t>(k)];
        range.low = std::min(range.low, v);
        range.high = std::max(range.high, v);
    }
}

uint32_t LadderTop(uint32_t largest, uint32_t start) {
    uint64_t top = start;
    while (top < largest && top < (uint64_t{1} << 31))
        top <<= 1;
    return top < largest ? kLargestFullScale : static_cast<uint32_t>(top);
}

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

Scale ChooseScale(int16_t mode, int32_t givenTop, const Range& range, uint32_t ladderStart) {
    Scale s;
    switch (mode) {
    case kScaleLinearManual:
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

void MapColumns(const Columns& columns, const Scale& scale, int16_t heightIn, std::span<int16_t> graph) {
    const int16_t height = std::max<int16_t>(heightIn, 0);
    const double h = height;
    const std::size_t shown = std::min(graph.size(), static_cast<std::size_t>(columns.shown));
    const auto y = [h](double units) {
        return static_cast<int16_t>(h - std::clamp(RoundHalfEven(units), 0.0, h));
    };
    switch (scale.kind) {
    case Kind::Linear: {
        const double factor = h / scale.top;
        for (std::size_t k = 0; k < shown; ++k)
            graph[k] = y(std::min(columns.value[k], scale.top) * factor);
        break;
    }
    case Kind::Log: {
        const double factor = h / scale.top;
        for (std::size_t k = 0; k < shown; ++k) {
            const uint32_t c = columns.value[k];
            graph[k] = c > 1 ? y(std::log10(static_cast<double>(c)) * factor) : height;
        }
        break;
    }
    case Kind::Offset: {
        const double factor = h / (scale.top - scale.bottom);
        for (std::size_t k = 0; k < shown; ++k) {
            const uint32_t c = std::clamp(columns.value[k], scale.bottom, scale.top);
            graph[k] = y((c - scale.bottom) * factor);
        }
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
    const std::size_t n = cpp < 1 ? 1 : static_cast<std::size_t>(RoundHalfEven(cpp));
    return MaxOfRange(counts, first, first + n);
}

} // namespace qornfncs
