/*
 * Checks how rows of channel counts become graph column heights, and which scale limits are
 * reported back with them. Heights are measured downward, so 0 is the top edge and the graph's
 * height is the base line. The top argument goes both ways: modes set by hand read it, and the
 * value used is written back. Most tests go through Convert, which prepares the arguments and
 * gathers the results, and compare columns with LinearY or with numbers worked out by hand. Counts
 * are unsigned 32-bit values while the limits are signed fields, so a large limit appears as a
 * negative number.
 */
#include "platform/qornfncs/QornFncs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace qornfncs;

namespace {

constexpr int16_t kHeight = 200;
constexpr uint32_t kMaxCount = 0xFFFFFFFF;

using Row = std::vector<uint32_t>;
using Graph = std::array<int16_t, kGraphColumns>;

Row RowWith(std::size_t channels, uint32_t fill = 0) {
    return Row(channels, fill);
}

struct Converted {
    Graph graph{};
    int32_t bottom = 0;
    int32_t top = 0;
};

// The graph starts at -1, a height that no test expects, so a column left unwritten cannot pass
// for a drawn one.
Converted Convert(const Row& row, int16_t mode, int16_t first, float cpp, int32_t givenTop = 0,
                  int16_t height = kHeight) {
    Converted c;
    c.graph.fill(-1);
    c.top = givenTop;
    c.bottom = 12345; // never used as input: every mode writes the bottom it draws on
    SpecToGraphExt(row, c.graph, c.bottom, c.top, mode, first, cpp, height);
    return c;
}

// The expected height on a linear scale that starts at 0: 512 of 2048 on 200 units is 50 units up,
// so y is 150. There is no clamp here, so a count above the top would come out negative; tests of
// such counts expect a plain 0 instead.
int16_t LinearY(uint32_t count, uint32_t top, int16_t height = kHeight) {
    return static_cast<int16_t>(height - std::nearbyint(static_cast<double>(count) * height / top));
}

} // namespace

TEST(DisplayColumns, AutomaticLinearTopIsTheLadderStepAboveTheHighestColumn) {
    struct Case {
        uint32_t highest;
        int32_t spectrumTop; // SpecToGraphExt, ladder from 64
        int32_t traceTop;    // SpecToGraphExt2, ladder from 2
    };
    // The steps are powers of two, and a count equal to a step keeps it: 64 stays at 64 while 65
    // needs 128. Past 2^31 the next power would not fit in 32 bits, so the last step is 2^32 - 1,
    // which reads as -1 in the signed field.
    const Case cases[] = {
        {0, 64, 2},
        {1, 64, 2},
        {3, 64, 4},
        {64, 64, 64},
        {65, 128, 128},
        {1000, 1024, 1024},
        {1u << 30, 1 << 30, 1 << 30},
        {(1u << 30) + 1, INT32_MIN, INT32_MIN}, // 2^31, held as its bit pattern
        {1u << 31, INT32_MIN, INT32_MIN},
        {(1u << 31) + 1, -1, -1}, // 2^32 - 1
        {kMaxCount, -1, -1},
    };
    for (const Case& c : cases) {
        Row row = RowWith(4096);
        // At 8 channels per column, channel 700 falls in column 87, within the 4096 channels the
        // graph covers.
        row[700] = c.highest;
        const Converted spectrum = Convert(row, kScaleLinearAuto, 0, 8.0f);
        EXPECT_EQ(spectrum.top, c.spectrumTop) << c.highest;
        EXPECT_EQ(spectrum.bottom, 0) << c.highest;

        Graph trace{};
        // Starts away from 0, so the check below proves that the call wrote it.
        int32_t bottom = 7;
        int32_t top = 0;
        SpecToGraphExt2(row, trace, bottom, top, kScaleLinearAuto, 0, 8.0f, kHeight);
        EXPECT_EQ(top, c.traceTop) << c.highest;
        EXPECT_EQ(bottom, 0) << c.highest;
    }
}

// Two channels share a column, so channels 0, 2, 4 and 6 land in columns 0 to 3, and column 4
// stays empty.
TEST(DisplayColumns, LinearColumnsStandAtTheirShareOfTheScale) {
    Row row = RowWith(1024);
    row[0] = 1024;
    row[2] = 512;
    row[4] = 4;    // 0.78 units: rounds to 1
    row[6] = 2000; // above the top set by hand
    // The 2000 in channel 6 sets this scale: the step above it is 2048, so 1024 stands at half the
    // height.
    const Converted automatic = Convert(row, kScaleLinearAuto, 0, 2.0f);
    EXPECT_EQ(automatic.top, 2048);
    EXPECT_EQ(automatic.graph[0], LinearY(1024, 2048));
    EXPECT_EQ(automatic.graph[0], 100);

    const Converted manual = Convert(row, kScaleLinearManual, 0, 2.0f, 1024);
    EXPECT_EQ(manual.top, 1024);
    EXPECT_EQ(manual.bottom, 0);
    EXPECT_EQ(manual.graph[0], 0);
    EXPECT_EQ(manual.graph[1], 100);
    EXPECT_EQ(manual.graph[2], 199);
    EXPECT_EQ(manual.graph[3], 0) << "counts above the top stay at the top edge";
    EXPECT_EQ(manual.graph[4], kHeight);

    // A hand-set top off the ladder is used as it is; 0 cannot be a top and is taken as 1.
    EXPECT_EQ(Convert(row, kScaleLinearManual, 0, 2.0f, 100).graph[1], 0);
    // The reported top is the 1 actually used, and empty columns still stand on the base line
    // instead of suffering a division by 0.
    const Converted zeroTop = Convert(row, kScaleLinearManual, 0, 2.0f, 0);
    EXPECT_EQ(zeroTop.top, 1);
    EXPECT_EQ(zeroTop.graph[4], kHeight);
}

TEST(DisplayColumns, ManualLinearTopReadsTheFieldAsUnsigned) {
    Row row = RowWith(512);
    row[0] = 3u << 30; // three quarters of 2^32 - 1
    // The bits of -1 are 2^32 - 1 when read as unsigned. Three quarters of that is 150 of 200
    // units, so y is 50; a signed reading would give a negative scale.
    const Converted c = Convert(row, kScaleLinearManual, 0, 1.0f, -1);
    EXPECT_EQ(c.top, -1);
    EXPECT_EQ(c.graph[0], 50);
}

TEST(DisplayColumns, LogarithmicDecadesAreClampedToOneToTen) {
    struct Case {
        uint32_t highest;
        int32_t decades;
    };
    // The decades are the smallest number whose power of ten reaches the highest count: 1000 fits
    // in 3, 1001 needs 4. The largest count, about 4.29e9, needs 10, and an empty spectrum still
    // gets 1.
    const Case automatic[] = {{0, 1}, {9, 1}, {10, 1}, {11, 2}, {1000, 3}, {1001, 4}, {kMaxCount, 10}};
    for (const Case& c : automatic) {
        Row row = RowWith(16384);
        // At 32 channels per column this is column 500, near the right end of the graph, so the
        // search for the highest column has to go that far.
        row[16000] = c.highest;
        const Converted g = Convert(row, kScaleLogAuto, 0, 32.0f);
        EXPECT_EQ(g.top, c.decades) << c.highest;
        EXPECT_EQ(g.bottom, 0);
    }
    const std::pair<int32_t, int32_t> manual[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {10, 10}, {15, 10}};
    for (const auto& [given, used] : manual) {
        const Converted g = Convert(RowWith(4096, 100), kScaleLogManual, 0, 8.0f, given);
        EXPECT_EQ(g.top, used) << given;
    }
}

TEST(DisplayColumns, LogarithmicColumnsStandAtTheirDecade) {
    Row row = RowWith(512);
    row[0] = 0;
    row[1] = 1;
    row[2] = 10;
    row[3] = 100;
    row[4] = 1000;
    row[5] = 10000; // beyond three decades set by hand
    row[6] = 2;
    // The highest count, 10000, gives four decades of 50 units each. Counts 0 and 1 both stand on
    // the base line, since log10(1) is 0 and 0 has no logarithm.
    const Converted automatic = Convert(row, kScaleLogAuto, 0, 1.0f);
    EXPECT_EQ(automatic.top, 4);
    EXPECT_EQ(automatic.graph[0], kHeight);
    EXPECT_EQ(automatic.graph[1], kHeight);
    EXPECT_EQ(automatic.graph[2], 150);
    EXPECT_EQ(automatic.graph[3], 100);
    EXPECT_EQ(automatic.graph[4], 50);
    EXPECT_EQ(automatic.graph[5], 0);
    EXPECT_EQ(automatic.graph[6], static_cast<int16_t>(200 - std::nearbyint(50 * std::log10(2.0))));

    // With three decades 1000 already reaches the top edge, so 10000 has to be clamped there.
    const Converted manual = Convert(row, kScaleLogManual, 0, 1.0f, 3);
    EXPECT_EQ(manual.graph[4], 0);
    EXPECT_EQ(manual.graph[5], 0) << "a count above the top decade stays at the top edge";
}

TEST(DisplayColumns, LogarithmicPositionsHoldOnATallGraphOverTheWholeCountRange) {
    // 32767 units over ten decades: a position off by a thousandth of a decade would show.
    std::vector<uint32_t> counts;
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t p = 1u << bit;
        // Neighbours of powers of two and ten are where an approximated logarithm or an integer
        // digit count is likeliest to slip by one.
        counts.insert(counts.end(), {p - 1, p, p + 1});
    }
    // The counter is 64 bits wide because the step after 10^9 is 10^10, which ends the loop; in 32
    // bits it would wrap and the condition would hold for ever.
    for (uint64_t p = 10; p <= kMaxCount; p *= 10)
        counts.insert(counts.end(),
                      {static_cast<uint32_t>(p - 1), static_cast<uint32_t>(p), static_cast<uint32_t>(p + 1)});
    counts.push_back(kMaxCount);
    uint32_t seed = 7;
    // Fills the list up to whole graphs, since the loop below cuts slices of exactly kGraphColumns
    // counts and a shorter last one would run past the end. The fixed seed repeats the same counts
    // on each run, and the varying shift spreads them over small and large magnitudes.
    while (counts.size() % kGraphColumns != 0) {
        seed = seed * 1664525u + 1013904223u;
        counts.push_back(seed >> (seed % 31));
    }
    for (std::size_t start = 0; start < counts.size(); start += kGraphColumns) {
        const Row row(counts.begin() + static_cast<std::ptrdiff_t>(start),
                      counts.begin() + static_cast<std::ptrdiff_t>(start + kGraphColumns));
        const Converted c = Convert(row, kScaleLogManual, 0, 1.0f, 10, 32767);
        for (std::size_t k = 0; k < row.size(); ++k) {
            // Counts 0 and 1 are taken as height 0, which also keeps log10 away from 0.
            const double exact = row[k] > 1 ? 3276.7 * std::log10(static_cast<double>(row[k])) : 0.0;
            ASSERT_EQ(c.graph[k], static_cast<int16_t>(32767 - std::nearbyint(exact))) << row[k];
        }
    }
}

TEST(DisplayColumns, OffsetScaleRunsFromTheLowestToTheHighestColumn) {
    Row row = RowWith(1024, 1500);
    // Both channels of column 5 are lowered because a column shows its larger count: with only one
    // at 1200, the other's 1500 would hide it and the bottom would be 1500.
    row[10] = 1200;
    row[11] = 1200;
    row[20] = 2000;
    const Converted c = Convert(row, kScaleOffset, 0, 2.0f);
    EXPECT_EQ(c.bottom, 1200);
    EXPECT_EQ(c.top, 2000);
    EXPECT_EQ(c.graph[5], kHeight);
    EXPECT_EQ(c.graph[10], 0);
    EXPECT_EQ(c.graph[0], 125); // 300 of 800 counts above the bottom
}

TEST(DisplayColumns, OffsetScaleOfEqualColumnsStillHasATopAboveItsBottom) {
    const Converted flat = Convert(RowWith(512, 700), kScaleOffset, 0, 1.0f);
    EXPECT_EQ(flat.bottom, 700);
    EXPECT_EQ(flat.top, 701);
    EXPECT_EQ(flat.graph[300], kHeight);

    // Nothing fits above 2^32 - 1, so here the bottom moves down by one instead of the top moving
    // up. The columns then stand at the top edge, not on the base line as in the flat case above.
    const Converted full = Convert(RowWith(512, kMaxCount), kScaleOffset, 0, 1.0f);
    EXPECT_EQ(static_cast<uint32_t>(full.bottom), kMaxCount - 1);
    EXPECT_EQ(full.top, -1);
    EXPECT_EQ(full.graph[0], 0);
}

TEST(DisplayColumns, EmptyAndFullScaleSpectraInEveryMode) {
    struct Case {
        int16_t mode;
        uint32_t fill;
        int32_t givenTop;
        int32_t bottom;
        int32_t top;
        int16_t y;
    };
    // Each fill is uniform, so one y serves the whole graph. Full scale on the automatic
    // logarithmic scale stays short of the edge: 9.63 of 10 decades is 193 units, so y is 7.
    const Case cases[] = {
        {kScaleLinearAuto, 0, 0, 0, 64, kHeight},
        {kScaleLinearAuto, kMaxCount, 0, 0, -1, 0},
        {kScaleLinearManual, 0, 4096, 0, 4096, kHeight},
        {kScaleLinearManual, kMaxCount, 4096, 0, 4096, 0},
        {kScaleLogAuto, 0, 0, 0, 1, kHeight},
        {kScaleLogAuto, kMaxCount, 0, 0, 10,
         static_cast<int16_t>(200 - std::nearbyint(20 * std::log10(4294967295.0)))},
        {kScaleLogManual, 0, 4, 0, 4, kHeight},
        {kScaleLogManual, kMaxCount, 4, 0, 4, 0},
        {kScaleOffset, 0, 0, 0, 1, kHeight},
    };
    for (const Case& c : cases) {
        const Converted g = Convert(RowWith(16384, c.fill), c.mode, 0, 32.0f, c.givenTop);
        EXPECT_EQ(g.bottom, c.bottom) << c.mode << " " << c.fill;
        EXPECT_EQ(g.top, c.top) << c.mode << " " << c.fill;
        for (int k = 0; k < kGraphColumns; ++k)
            ASSERT_EQ(g.graph[static_cast<std::size_t>(k)], c.y)
                << c.mode << " " << c.fill << " column " << k;
    }
}

TEST(DisplayColumns, ColumnShowsTheLargestCountOfItsChannels) {
    // At 8 channels per column, column 100 covers channels 800 to 807.
    Row row = RowWith(4096, 5);
    // Channels 803 and 807 share column 100, so the 700 must not show; the neighbouring columns
    // prove that the 900 does not spill over.
    row[803] = 900;
    row[807] = 700;
    row[1600] = 64;
    const Converted c = Convert(row, kScaleLinearManual, 0, 8.0f, 1024);
    EXPECT_EQ(c.graph[100], LinearY(900, 1024));
    EXPECT_EQ(c.graph[99], LinearY(5, 1024));
    EXPECT_EQ(c.graph[101], LinearY(5, 1024));
    EXPECT_EQ(c.graph[200], LinearY(64, 1024));
    // The cursor's count is the height drawn in its column.
    EXPECT_EQ(GetMaxValue(row, 800, 8.0f), 900u);
    // The range starts at the given channel and is not aligned to a graph column: 804 to 811
    // misses the 900 at 803. Below one channel per column, the given channel alone is read.
    EXPECT_EQ(GetMaxValue(row, 804, 8.0f), 700u);
    EXPECT_EQ(GetMaxValue(row, 803, 0.5f), 900u);
    EXPECT_EQ(GetMaxValue(row, 804, 1.0f), 5u);
}

TEST(DisplayColumns, FirstChannelShiftsTheColumns) {
    Row row = RowWith(4096);
    row[1000] = 1000;
    // Channel 1000 becomes the left edge, so its count stands in column 0, and column 1 starts at
    // channel 1002.
    const Converted c = Convert(row, kScaleLinearManual, 1000, 2.0f, 1000);
    EXPECT_EQ(c.graph[0], 0);
    EXPECT_EQ(c.graph[1], kHeight);
}

TEST(DisplayColumns, ExpandedViewsHaveOneGraphColumnPerChannel) {
    Row row = RowWith(4096);
    // A sawtooth makes neighbouring channels differ by about 3 units of height, so a shift by one
    // channel shows up. Its highest count, 63, stays below the top of 64.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint32_t>(i % 64);
    for (const float cpp : {0.5f, 0.25f, 0.125f}) {
        // At 0.5 this is 256 channels, at 0.125 it is 64. Channels are not widened to fill the
        // graph; the remaining columns stay on the base line.
        const int shown = static_cast<int>(kGraphColumns * cpp);
        const Converted c = Convert(row, kScaleLinearManual, 100, cpp, 64);
        for (int k = 0; k < kGraphColumns; ++k) {
            const auto y = c.graph[static_cast<std::size_t>(k)];
            if (k < shown)
                ASSERT_EQ(y, LinearY(static_cast<uint32_t>((100 + k) % 64), 64)) << cpp << " column " << k;
            else
                ASSERT_EQ(y, kHeight) << cpp << " column " << k << " lies past the shown channels";
        }
    }
}

TEST(DisplayColumns, ChannelsPastTheEndOfTheSourceReadAsZero) {
    // The 512 live points of an acquisition, one per column.
    std::array<uint32_t, kGraphColumns> live{};
    live.fill(100);
    Converted c;
    SpecToGraphExt(live, c.graph, c.bottom, c.top, kScaleLinearAuto, 0, 1.0f, kHeight);
    EXPECT_EQ(c.top, 128);
    EXPECT_EQ(c.graph[511], LinearY(100, 128));

    // A view that runs off the end of a short row.
    const Converted tail = Convert(RowWith(300, 50), kScaleLinearManual, 200, 1.0f, 64);
    EXPECT_EQ(tail.graph[99], LinearY(50, 64));
    EXPECT_EQ(tail.graph[100], kHeight);
    EXPECT_EQ(GetMaxValue(RowWith(300, 50), 299, 4.0f), 50u);
    EXPECT_EQ(GetMaxValue(RowWith(300, 50), 300, 4.0f), 0u);
}

TEST(DisplayColumns, FractionalChannelsPerColumnCoverEveryChannelOnce) {
    // 1000 MCS channels over 512 columns.
    const float cpp = 1000.0f / 512.0f;
    for (std::size_t spike = 0; spike < 1000; ++spike) {
        Row row = RowWith(1000);
        row[spike] = 64;
        const Converted c = Convert(row, kScaleLinearManual, 0, cpp, 64);
        // A spike as high as the scale puts its column at y 0. No hit would mean a channel skipped
        // between columns, two hits a channel counted in both neighbours.
        int hits = 0;
        for (const int16_t y : c.graph)
            hits += y == 0;
        ASSERT_EQ(hits, 1) << "channel " << spike;
    }
}

TEST(DisplayColumns, UnknownModeAndNonsenseChannelsPerColumnAreTakenSafely) {
    Row row = RowWith(512, 100);
    // Mode 7 behaves like the automatic linear scale: the given top of 5 is replaced by 128, the
    // step above 100.
    const Converted c = Convert(row, 7, 0, 1.0f, 5);
    EXPECT_EQ(c.top, 128);
    EXPECT_EQ(c.graph[0], LinearY(100, 128));
    // Zero, negative, not a number, huge and tiny: whatever ratio is used instead, the first
    // column and the cursor still have to show the count of channel 0.
    for (const float cpp : {0.0f, -2.0f, std::nanf(""), 1e30f, 1e-30f}) {
        const Converted odd = Convert(row, kScaleLinearManual, 0, cpp, 128);
        EXPECT_EQ(odd.graph[0], LinearY(100, 128)) << cpp;
        EXPECT_EQ(GetMaxValue(row, 0, cpp), 100u) << cpp;
    }
}

TEST(DisplayColumns, CompareStandsBothRowsOnOneScale) {
    Row spectrum = RowWith(1024, 10);
    Row trace = RowWith(1024, 3);
    // The peaks stand in columns 50 and 150, and the higher one belongs to the trace, so a scale
    // taken from the spectrum alone would fail.
    spectrum[100] = 1000;
    trace[300] = 5000;
    Graph graph{};
    Graph traceGraph{};
    for (const int16_t mode : {kScaleLogAuto, kScaleOffset, kScaleLinearAuto}) {
        int32_t bottom = 0;
        int32_t top = 0;
        SpecToGraphCompareExt(spectrum, trace, graph, traceGraph, bottom, top, mode, 0, 2.0f, kHeight);
        if (mode == kScaleLogAuto) {
            EXPECT_EQ(top, 4);
            EXPECT_EQ(traceGraph[150], 15) << "5000 counts: 3.7 of 4 decades";
            EXPECT_EQ(graph[50], 50);
        } else if (mode == kScaleOffset) {
            // The bottom comes from the trace's level of 3 and the top from its peak. The
            // spectrum's level of 10 is only 0.28 units above that, which rounds to the base line.
            EXPECT_EQ(bottom, 3);
            EXPECT_EQ(top, 5000);
            EXPECT_EQ(traceGraph[150], 0);
            EXPECT_EQ(traceGraph[0], kHeight);
            EXPECT_EQ(graph[0], static_cast<int16_t>(200 - std::nearbyint(7 * 200.0 / 4997)));
        } else {
            EXPECT_EQ(top, 8192);
            EXPECT_EQ(traceGraph[150], LinearY(5000, 8192));
        }
    }
    // Set by hand: the given decades serve both.
    int32_t bottom = 0;
    int32_t top = 2;
    // Two decades end at 100, so the peaks of 1000 and 5000 are both held at the top edge.
    SpecToGraphCompareExt(spectrum, trace, graph, traceGraph, bottom, top, kScaleLogManual, 0, 2.0f, kHeight);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(graph[50], 0);
    EXPECT_EQ(traceGraph[150], 0);
}

TEST(DisplayColumns, FixedSizeGraphsOfTheSetupWindowsAndTheHistogram) {
    Row row = RowWith(4096);
    row[2048] = 100;
    Graph graph{};
    int32_t bottom = 0;
    int32_t top = 0;
    SpecToGraph(row, graph, bottom, top, kScaleLinearAuto, 0, 8.0f);
    EXPECT_EQ(top, 128);
    EXPECT_EQ(graph[256], LinearY(100, 128, kGraphHeight));
    EXPECT_EQ(graph[0], kGraphHeight);

    // The histogram: 256 bins into 256 columns of 100 units, logarithmic; nothing is written past them.
    std::array<uint32_t, kSmallGraphColumns> histogram{};
    histogram[25] = 100000;
    histogram[26] = 10;
    // One element more than the graph needs: its marker value must survive, which shows that the
    // call stops at the last column.
    std::array<int16_t, kSmallGraphColumns + 1> small{};
    small.back() = 4711;
    // The limits still hold the values of the call before; the automatic mode must replace them.
    // 100000 gives five decades of 20 units, so a count of 10 stands at 80.
    SpecToSmallGraph(histogram, std::span(small).first(kSmallGraphColumns), bottom, top, kScaleLogAuto, 0,
                     1.0f);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(small[25], 0);
    EXPECT_EQ(small[26], 80);
    EXPECT_EQ(small[0], kSmallGraphHeight);
    EXPECT_EQ(small[255], kSmallGraphHeight);
    EXPECT_EQ(small.back(), 4711);
}

TEST(DisplayColumns, HeightSetsTheBaseLine) {
    Row row = RowWith(512);
    row[1] = 64;
    // The same half of the scale that gives 100 on a graph of 200 units gives 125 here, so the
    // height passed in is used and not a fixed one.
    const Converted c = Convert(row, kScaleLinearManual, 0, 1.0f, 128, 250);
    EXPECT_EQ(c.graph[0], 250);
    EXPECT_EQ(c.graph[1], 125);
}
