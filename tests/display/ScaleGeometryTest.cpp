/*
 * Pins down the pixel positions and texts of the scales around the spectrum diagram. Small
 * builders fill an axis or scale input, the geometry functions turn it into tick positions, label
 * positions and captions, and the tests compare these with values worked out by hand. The
 * functions get all they need through their input, so no window is created. Many cases sit on a
 * limit, such as an empty range, a clamped decade count or a diagram only a few pixels high, where
 * a careless change would divide by zero or loop without end.
 */
#include "display/ScaleGeometry.h"

#include <gtest/gtest.h>

using namespace display;

namespace {

// Builds a plain channel axis. The caller must keep first, last and cpp consistent with the width:
// 512 columns at 2 channels each cover channels 0 to 1023.
XAxisInput ChannelAxis(int first, int last, float cpp, double width = 512) {
    XAxisInput in;
    in.width = width;
    in.firstChannel = first;
    in.lastChannel = last;
    in.firstMcaChannel = first;
    in.channelsPerColumn = cpp;
    return in;
}

// A calibration of `kevPerChannel` keV per channel through 0.
XAxisInput EnergyAxis(int first, int last, float cpp, double kevPerChannel) {
    XAxisInput in = ChannelAxis(first, last, cpp);
    in.energyAxis = true;
    // The two conversions must stay inverses of each other, because ticks are chosen at round
    // energies and then placed by channel. At 0.5 keV per channel, channel 100 is 50 keV and 50
    // keV leads back to channel 100.
    in.channelToEnergy = [kevPerChannel](double c) { return c * kevPerChannel; };
    in.energyToChannel = [kevPerChannel](double e) { return e / kevPerChannel; };
    return in;
}

} // namespace

TEST(XScale, ChannelTicks) {
    struct Case {
        const char* what;
        XAxisInput in;
        std::vector<int> ticks;
    };
    // A tick lies at 91 plus its distance from the first channel in pixels. From channel 250 at
    // one channel per column, channel 300 is 50 pixels in, hence 141. At 8 channels per column the
    // ticks are 1000 channels or 125 pixels apart, hence 91, 216, 341. On the double-width diagram
    // each channel takes two pixels, so channel 100 moves to 291.
    const Case cases[] = {
        {"every 100 channels from channel 300", ChannelAxis(250, 761, 1), {141, 241, 341, 441, 541}},
        {"4096 channels at the full view", ChannelAxis(0, 4095, 8), {91, 216, 341, 466, 591}},
        {"8192 channels: end ticks only", ChannelAxis(0, 8191, 16), {}},
        {"two channels per column",
         ChannelAxis(0, 1023, 2),
         {141, 191, 241, 291, 341, 391, 441, 491, 541, 591}},
        {"zoomed to 0.25", ChannelAxis(0, 127, 0.25f), {491}},
        {"a diagram twice as wide", ChannelAxis(0, 511, 1, 1024), {291, 491, 691, 891, 1091}},
        {"other channels per column: none", ChannelAxis(0, 1999, 3.90625f), {}},
        {"no channels per column: none", ChannelAxis(0, 0, 0), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XIntermediateTicks(c.in), c.ticks) << c.what;
    }
    // The end ticks mark the diagram's edges: the left one is fixed at 91 and the right one is 91
    // + 512 = 603.
    EXPECT_EQ(XEndTicks(512), (std::array<int, 2>{91, 603}));
}

TEST(XScale, EnergyTicks) {
    // 0.1 keV per channel over 1024 channels (102.3 keV): a tick every 10 keV, every 100 channels = 50
    // pixels.
    EXPECT_EQ(XIntermediateTicks(EnergyAxis(0, 1023, 2, 0.1)),
              (std::vector<int>{91, 141, 191, 241, 291, 341, 391, 441, 491, 541, 591}));
    // 2 keV per channel over 1024 channels (2046 keV): every 1000 keV; over 1000 channels (1998 keV) none at
    // or beyond the last energy.
    EXPECT_EQ(XIntermediateTicks(EnergyAxis(0, 1023, 2, 2.0)), (std::vector<int>{91, 341, 591}));
    // The last energy is 999 * 2 = 1998 keV, so the 2000 keV tick at pixel 591 drops out and only
    // 0 and 1000 keV remain.
    EXPECT_EQ(XIntermediateTicks(EnergyAxis(0, 999, 2, 2.0)), (std::vector<int>{91, 341}));
    // A falling calibration has no range: no ticks, and no endless loop.
    EXPECT_TRUE(XIntermediateTicks(EnergyAxis(0, 1023, 2, -1.0)).empty());
    // A flat calibration gives both ends the energy 0, and turning an energy back into a channel
    // would divide by zero, so the empty range has to be caught first.
    EXPECT_TRUE(XIntermediateTicks(EnergyAxis(0, 1023, 2, 0.0)).empty());
}

TEST(XScale, DecimalStepsAreBounded) {
    // Steps are powers of ten, start at the first multiple not below the lower bound and stop
    // before the upper one. That is why 100 is missing here, and why the range 15 to 45 further
    // down starts at 20.
    EXPECT_EQ(DecimalSteps(0, 100), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(DecimalSteps(0, 200), (std::vector<double>{0, 100}));
    // 10^2.2 is about 158.5. A range of 158 therefore gives 0 to 150 in tens, 16 values, while 159
    // switches to hundreds and leaves just 0 and 100.
    EXPECT_EQ(DecimalSteps(0, 158).size(), 16u); // below 10^2.2 the step is still 10
    EXPECT_EQ(DecimalSteps(0, 159).size(), 2u);
    EXPECT_EQ(DecimalSteps(-25, 25), (std::vector<double>{-20, -10, 0, 10, 20}));
    EXPECT_EQ(DecimalSteps(15, 45), (std::vector<double>{20, 30, 40}));
    EXPECT_TRUE(DecimalSteps(5, 5).empty());
    EXPECT_TRUE(DecimalSteps(5, 1).empty());
    // Comparisons with NaN are false, so a plain check for upper <= lower would let it through;
    // infinity would pass as a valid range with no end.
    EXPECT_TRUE(DecimalSteps(0, std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_TRUE(DecimalSteps(0, std::numeric_limits<double>::infinity()).empty());
    // A step below the resolution of the values cannot make the loop hang.
    EXPECT_LE(DecimalSteps(1e20, 1e20 + 1e6).size(), static_cast<size_t>(kMaxTicks));
}

TEST(XScale, LabelTexts) {
    EXPECT_EQ(XLabels(ChannelAxis(250, 761, 1)), (std::array<QString, 2>{"250", "761"}));
    // Energies are the end channels put through the calibration and shown with three decimals: 100
    // * 0.5 = 50.000 and 1123 * 0.5 = 561.500.
    EXPECT_EQ(XLabels(EnergyAxis(100, 1123, 2, 0.5)), (std::array<QString, 2>{"50.000 keV", "561.500 keV"}));
}

TEST(YScale, Ticks) {
    struct Case {
        const char* what;
        int16_t mode;
        // In modes 2 and 3 the full scale is a number of decades, in the others a count. The
        // offset matters in mode 4, where it is the value at the bottom of the scale.
        int32_t full, offset;
        double height;
        std::vector<int> ticks;
    };
    // Ticks run from 6 at the top to 6 + height at the bottom. Linear scales split the height into
    // eighths, 25 pixels for 200. Six decades are 33.3 pixels apart and each position is rounded
    // on its own, so 172.67 becomes 173 and errors don't add up. Mode 4 lists the two end ticks
    // first and then every 100 counts, which is why 206 appears twice: once as the end and once as
    // the value 0.
    const Case cases[] = {
        {"linear", 0, 4096, 0, 200, {6, 31, 56, 81, 106, 131, 156, 181, 206}},
        {"linear by hand", 1, 64, 0, 200, {6, 31, 56, 81, 106, 131, 156, 181, 206}},
        {"6 decades", 2, 6, 0, 200, {206, 173, 139, 106, 73, 39, 6}},
        {"decades clamped to 10", 3, 50, 0, 100, {106, 96, 86, 76, 66, 56, 46, 36, 26, 16, 6}},
        {"no decades count as one", 2, 0, 0, 200, {206, 6}},
        {"offset 0 to 1000", 4, 1000, 0, 200, {6, 206, 206, 186, 166, 146, 126, 106, 86, 66, 46, 26}},
        {"offset without range", 4, 1000, 1000, 200, {6, 206}},
        {"a tiny diagram: no step of 0 pixels", 0, 64, 0, 3, {9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(YTicks(c.mode, c.full, c.offset, c.height), c.ticks) << c.what;
    }
}

TEST(YScale, LinearCaptionTable) {
    struct Row {
        // Unsigned because the table goes up to 4294967295. The cast to int32_t below hands the
        // function the same bits, with the sign bit set for the last two rows.
        uint32_t full;
        const char* half;
        const char* top;
    };
    // Only powers of two have captions, and the last row stands in for 2^32, which 32 bits can't
    // hold, so it reads "4 G". Halves change unit only below one: 1024 gives "0.5 K", but 2048
    // gives "1 K".
    const Row rows[] = {
        {64, "32", "64"},
        {128, "64", "128"},
        {256, "128", "256"},
        {512, "256", "512"},
        {1024, "0.5 K", "1 K"},
        {2048, "1 K", "2 K"},
        {4096, "2 K", "4 K"},
        {8192, "4 K", "8 K"},
        {16384, "8 K", "16 K"},
        {32768, "16 K", "32 K"},
        {65536, "32 K", "64 K"},
        {131072, "64 K", "128 K"},
        {262144, "128 K", "256 K"},
        {524288, "256 K", "512 K"},
        {1048576, "0.5 M", "1 M"},
        {2097152, "1 M", "2 M"},
        {4194304, "2 M", "4 M"},
        {8388608, "4 M", "8 M"},
        {16777216, "8 M", "16 M"},
        {33554432, "16 M", "32 M"},
        {67108864, "32 M", "64 M"},
        {134217728, "64 M", "128 M"},
        {268435456, "128 M", "256 M"},
        {536870912, "256 M", "512 M"},
        {1073741824, "0.5 G", "1 G"},
        {2147483648u, "1 G", "2 G"},
        {4294967295u, "2 G", "4 G"},
    };
    for (const Row& r : rows) {
        const auto captions = LinearScaleCaptions(static_cast<int32_t>(r.full), false);
        ASSERT_TRUE(captions) << r.full;
        EXPECT_EQ(captions->first, r.half) << r.full;
        EXPECT_EQ(captions->second, r.top) << r.full;
    }
    // Full scales below 64 get captions only when the second argument is true, so each one is
    // tried both ways.
    const std::pair<uint32_t, std::pair<const char*, const char*>> traceOnly[] = {
        {2, {"1", "2"}}, {4, {"2", "4"}}, {8, {"4", "8"}}, {16, {"8", "16"}}, {32, {"16", "32"}}};
    for (const auto& [full, texts] : traceOnly) {
        EXPECT_FALSE(LinearScaleCaptions(static_cast<int32_t>(full), false)) << full;
        const auto captions = LinearScaleCaptions(static_cast<int32_t>(full), true);
        ASSERT_TRUE(captions);
        EXPECT_EQ(captions->first, texts.first);
        EXPECT_EQ(captions->second, texts.second);
    }
    EXPECT_FALSE(LinearScaleCaptions(1000, false));
    EXPECT_FALSE(LinearScaleCaptions(0, true));
}

namespace {

// A flattened label for comparing whole scales at once. The index is kept so that a label
// appearing in the wrong slot fails even if its text and position are right.
struct Shown {
    int index;
    int top;
    QString caption;
    LabelColor color;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> ShownLabels(const YScaleInput& in) {
    std::vector<Shown> shown;
    const auto labels = YLabels(in);
    for (int i = 0; i < kYLabelCount; ++i) {
        const YLabel& l = labels[static_cast<size_t>(i)];
        if (l.shown) {
            // A shown label without a caption means that the text already on screen stays.
            // "<kept>" makes this differ from an empty caption.
            shown.push_back({i, l.top, l.caption.value_or("<kept>"), l.color});
        }
    }
    return shown;
}

YScaleInput Scale(int16_t mode, int32_t full, int32_t offset = 0) {
    YScaleInput in;
    in.scaleMode = mode;
    in.fullScale = full;
    in.scaleOffset = offset;
    // Both full scales get the same value, so the result doesn't depend on which of them a mode
    // reads.
    in.mcsFullScale = full;
    in.height = 200;
    return in;
}

} // namespace

TEST(YScale, LabelsInEveryMode) {
    using L = LabelColor;
    // Label tops run from the height at the bottom to 0 at the top, 6 less than the matching
    // ticks: the tick at 106 has its label at 100.
    EXPECT_EQ(ShownLabels(Scale(0, 4096)),
              (std::vector<Shown>{{0, 200, "0", L::Look}, {1, 100, "2 K", L::Look}, {2, 0, "4 K", L::Look}}));
    EXPECT_EQ(ShownLabels(Scale(1, static_cast<int32_t>(0xFFFFFFFFu))),
              (std::vector<Shown>{{0, 200, "0", L::Look}, {1, 100, "2 G", L::Look}, {2, 0, "4 G", L::Look}}));
    EXPECT_EQ(
        ShownLabels(Scale(0, 1000)),
        (std::vector<Shown>{{0, 200, "0", L::Look}, {1, 100, "<kept>", L::Look}, {2, 0, "<kept>", L::Look}}));
    EXPECT_EQ(ShownLabels(Scale(2, 6)), (std::vector<Shown>{{0, 200, "10e0", L::Look},
                                                            {1, 167, "10e1", L::Look},
                                                            {2, 133, "10e2", L::Look},
                                                            {3, 100, "10e3", L::Look},
                                                            {4, 67, "10e4", L::Look},
                                                            {5, 33, "10e5", L::Look},
                                                            {6, 0, "10e6", L::Look}}));
    // Ten decades need eleven labels, because 10e0 at the bottom counts as well.
    EXPECT_EQ(ShownLabels(Scale(3, 99)).size(), 11u); // ten decades at most
    // Mode 4 shows just the two ends, the offset and the full scale. Large counts switch to a
    // power of ten with three decimals, while 999999 is still written out.
    EXPECT_EQ(ShownLabels(Scale(4, 2000000000, 1500000000)),
              (std::vector<Shown>{{0, 200, "1.500*10e9", L::Look}, {1, 0, "2.000*10e9", L::Look}}));
    EXPECT_EQ(ShownLabels(Scale(4, 999999, 0)),
              (std::vector<Shown>{{0, 200, "0", L::Look}, {1, 0, "999999", L::Look}}));
    // Counts from 2^31 on are held with the sign bit set and still read as counts.
    EXPECT_EQ(ShownLabels(Scale(4, static_cast<int32_t>(3000000000u), 0))[1].caption, "3.000*10e9");
}

TEST(YScale, TraceScaleBesideTheSpectrumScale) {
    using L = LabelColor;
    // With two different full scales, each pair of captions takes the colour of its curve and the
    // trace pair sits 21 pixels lower, so 100 and 121 don't share a position. The zero belongs to
    // both and keeps the look's colour.
    YScaleInput in = Scale(0, 1024);
    in.traceScaleShown = true;
    in.traceFullScale = 16;
    EXPECT_EQ(ShownLabels(in), (std::vector<Shown>{{0, 200, "0", L::Look},
                                                   {1, 100, "0.5 K", L::Spectrum},
                                                   {2, 0, "1 K", L::Spectrum},
                                                   {3, 121, "8", L::Trace},
                                                   {4, 21, "16", L::Trace}}));
    // Equal full scales make the second pair redundant, so it disappears and the colours return to
    // the look's.
    in.traceFullScale = 1024;
    EXPECT_EQ(
        ShownLabels(in),
        (std::vector<Shown>{{0, 200, "0", L::Look}, {1, 100, "0.5 K", L::Look}, {2, 0, "1 K", L::Look}}));
}
