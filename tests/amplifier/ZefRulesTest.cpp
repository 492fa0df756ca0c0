// The ZEF amplifier dialog's capability rules, list conversions, trigger codecs, preset check and the DAC
// offset search arithmetic.
#include "amplifier/ZefRules.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace amplifier;

// The gates of the dialog just below and at each, with what opens there.
TEST(ZefRulesTest, CapabilitiesFollowTheFirmwareGates) {
    // Each row gives the firmware, edition and direct flag, then the capabilities expected from
    // them. A new capability has to go into the struct, into each row at the same position and
    // into the loop below, because the rows are filled by position.
    struct Case {
        int16_t firmware;
        int16_t edition;
        bool direct;
        bool triggerDialogOnline, pzcAnyFilter, flatTopFromAnalyser, flatTopSecond, directThresholds, clock,
            baselineEnabled;
    };
    // Both feature bits are set for the whole table, so where flatTopSecond or baseline is false,
    // the firmware or the direct input closed it and not a missing bit.
    const uint32_t all = zefbit::Baseline | zefbit::FlatTopSecond;
    // Neighbouring rows sit on either side of a gate: 0x1303 has no clock and 0x1304 has one,
    // 0x1306 does not take the flat top from the analyser and 0x1307 does. Baseline depends on the
    // input as well: at 0x1504 it is open without direct input and closed with it, and 0x1505
    // opens it on a direct input too.
    const Case cases[] = {
        {0x11FF, 1, false, false, false, false, false, false, false, true},
        {0x1200, 1, false, false, false, false, false, false, false, true},
        {0x12FF, 1, false, false, false, false, false, false, false, true},
        {0x1300, 1, false, true, false, false, false, false, false, true},
        {0x1303, 1, false, true, false, false, false, false, false, true},
        {0x1304, 1, false, true, false, false, false, false, true, true},
        {0x1304, kDalvEdition, false, true, false, false, false, false, true, true},
        {0x1306, 1, false, true, false, false, false, false, true, true},
        {0x1307, 1, false, true, false, true, false, false, true, true},
        {0x1406, 1, false, true, false, true, false, false, true, true},
        {0x1503, 1, false, true, false, true, false, false, true, true},
        {0x1504, 1, false, true, true, true, false, false, true, true},
        {0x1504, 1, true, true, true, true, false, false, true, false},
        {0x1505, 1, true, true, true, true, false, false, true, true},
        {0x15FF, 1, false, true, true, true, false, false, true, true},
        {0x1600, 1, false, true, true, true, true, false, true, true},
        {0x2000, 1, false, true, true, true, true, false, true, true},
        {0x2001, 1, true, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        const ZefCapabilities caps =
            CapabilitiesOf({c.firmware, c.edition, all, 0, c.direct, true, 0, false});
        // to_string prints decimal, so a failure at 0x1304 is reported as 4868.
        const std::string trace = std::to_string(c.firmware) + (c.direct ? " direct" : "");
        EXPECT_EQ(caps.triggerThreshold, c.triggerDialogOnline) << trace;
        EXPECT_EQ(caps.pzcAnyFilter, c.pzcAnyFilter) << trace;
        EXPECT_EQ(caps.flatTopFromAnalyser, c.flatTopFromAnalyser) << trace;
        EXPECT_EQ(caps.flatTopSecond, c.flatTopSecond) << trace;
        EXPECT_EQ(caps.directThresholds, c.directThresholds) << trace;
        EXPECT_EQ(caps.clockOffered, c.clock) << trace;
        EXPECT_EQ(caps.baseline, c.baselineEnabled) << trace;
        // These two need no column: they are expected to be the opposite of the direct flag in
        // every row.
        EXPECT_EQ(caps.shapingTime, !c.direct) << trace;
        EXPECT_EQ(caps.pileUp, !c.direct) << trace;
    }
    // Offline the trigger dialog opens on any firmware; the DAC tool never does.
    const ZefCapabilities offline = CapabilitiesOf({0x1100, 1, 0, 0, false, false, 0, false});
    EXPECT_TRUE(offline.triggerThreshold);
    EXPECT_FALSE(offline.dacOffset);
}

TEST(ZefRulesTest, FeatureBitsEnableTheirControls) {
    // f and f2 are separate feature words. SlowRise, MinEventDistance and SamplingRate belong in
    // the second and the other bits used here in the first, so a bit put into the wrong column
    // would not test its control.
    struct Case {
        uint32_t f, f2;
        bool direct;
        int16_t eval;
        bool pileUpOn;
        bool coarse, evalEnabled, baseline, jitter, med, dac, sampling;
    };
    // No row sets more than one bit, which ties each answer to that bit. Some bits need a second
    // condition: SlowRise and Jitter open nothing on a direct input, Baseline is closed while eval
    // is 1, and MinEventDistance needs pileUpOn. NoDacOffset works the other way round, so dac is
    // true in every row except the one that sets it.
    const Case cases[] = {
        {0, 0, false, 0, true, false, false, false, false, false, true, false},
        {zefbit::CoarseGain, 0, false, 0, false, true, false, false, false, false, true, false},
        {zefbit::LfRejection, 0, false, 0, false, false, true, false, false, false, true, false},
        {0, zefbit::SlowRise, false, 0, false, false, true, false, false, false, true, false},
        {0, zefbit::SlowRise, true, 0, false, false, false, false, false, false, true, false},
        {zefbit::Baseline, 0, false, 0, false, false, false, true, false, false, true, false},
        {zefbit::Baseline, 0, false, 1, false, false, false, false, false, false, true, false},
        {zefbit::Jitter, 0, false, 0, false, false, false, false, true, false, true, false},
        {zefbit::Jitter, 0, true, 0, false, false, false, false, false, false, true, false},
        {0, zefbit::MinEventDistance, false, 0, true, false, false, false, false, true, true, false},
        {0, zefbit::MinEventDistance, false, 0, false, false, false, false, false, false, true, false},
        {zefbit::NoDacOffset, 0, false, 0, false, false, false, false, false, false, false, false},
        {0, zefbit::SamplingRate, false, 0, false, false, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Firmware, edition and the online flag are fixed here, so no firmware gate can explain a
        // difference between two rows.
        const ZefCapabilities caps =
            CapabilitiesOf({0x1406, 1, c.f, c.f2, c.direct, true, c.eval, c.pileUpOn});
        // The trace holds only the feature words, so rows that differ in direct, eval or pileUpOn,
        // such as the two SlowRise rows, print the same text.
        const std::string trace = std::to_string(c.f) + "/" + std::to_string(c.f2);
        EXPECT_EQ(caps.coarseGain, c.coarse) << trace;
        EXPECT_EQ(caps.evalFilter, c.evalEnabled) << trace;
        EXPECT_EQ(caps.baseline, c.baseline) << trace;
        EXPECT_EQ(caps.jitter, c.jitter) << trace;
        EXPECT_EQ(caps.minEventDistance, c.med) << trace;
        EXPECT_EQ(caps.dacOffset, c.dac) << trace;
        EXPECT_EQ(caps.samplingRate, c.sampling) << trace;
    }
}

TEST(ZefRulesTest, ClockListsByFirmwareAndEdition) {
    // Before 0x1304 no clock; Dalv up to 0x1405 only 400 MHz; others 400 to 600; from 0x1406 the range.
    EXPECT_TRUE(ClockChoices(0x1303, 1, 2, 7, 6).entries.isEmpty());
    // The edition overrides the limits 2 to 7 and the current code 6: the one entry is selected
    // and locked. base is the clock code of entry 0, so adding it to a list index gives the code.
    const ClockList dalv = ClockChoices(0x1304, kDalvEdition, 2, 7, 6);
    EXPECT_EQ(dalv.entries, QStringList{"400 MHz"});
    EXPECT_EQ(dalv.selected, 0);
    EXPECT_FALSE(dalv.enabled);
    EXPECT_EQ(dalv.base, 4);
    // The limits 2 and 7 do not shape this fixed list, which starts at code 4, so code 5 lands on
    // index 5 - 4 = 1.
    const ClockList old = ClockChoices(0x1405, 1, 2, 7, 5);
    EXPECT_EQ(old.entries, (QStringList{"400 MHz", "500 MHz", "600 MHz"}));
    EXPECT_EQ(old.selected, 1);
    EXPECT_TRUE(old.enabled);
    // Code 2 would give 2 - 4 = -2; a clock below the list selects the first entry.
    EXPECT_EQ(ClockChoices(0x1405, 1, 2, 7, 2).selected, 0);
    // Now the limits set the first and last entry at 100 MHz per code, and code 5 is index 5 - 3 =
    // 2.
    const ClockList range = ClockChoices(0x1406, 1, 3, 6, 5);
    EXPECT_EQ(range.entries, (QStringList{"300 MHz", "400 MHz", "500 MHz", "600 MHz"}));
    EXPECT_EQ(range.selected, 2);
    EXPECT_EQ(range.base, 3);
    EXPECT_TRUE(range.enabled);
    // Equal limits leave a single entry and so nothing to choose.
    EXPECT_FALSE(ClockChoices(0x1406, 1, 4, 4, 4).enabled);
    EXPECT_EQ(ClockChoices(0x1406, 1, 3, 4, 6).selected, -1) << "a clock above the list selects nothing";

    // With the choice offered, the second argument is the list index, and an index past the two
    // entries selects nothing. Without it, the single entry is made from the third argument, a
    // rate in kHz: 20000 reads as 20 MHz.
    const SamplingList choosable = SamplingChoices(true, 1, 20000);
    EXPECT_EQ(choosable.entries, (QStringList{"10 MHz", "20 MHz"}));
    EXPECT_EQ(choosable.selected, 1);
    EXPECT_EQ(SamplingChoices(true, 2, 0).selected, -1);
    EXPECT_EQ(SamplingChoices(false, 0, 20000).entries, QStringList{"20 MHz"});
    EXPECT_EQ(SamplingChoices(false, 0, 12345).entries, QStringList{""});
}

TEST(ZefRulesTest, TriggerFilterMaskListAndConversions) {
    EXPECT_EQ(TriggerFilterMask(false, 0x2001, 0, 0x3, 0), 0x3Fu) << "offline: the six named filters";
    EXPECT_EQ(TriggerFilterMask(true, 0x1200, 0, 0x16, 0), 0x16u);
    // Below 0x1200 the analyser's mask 0x16 is ignored. With the feature bit the result is 15,
    // codes 0 to 3. Without it only the current code is left, 1 << 2 = 4, and a current code of 4
    // gives an empty mask instead of 16.
    EXPECT_EQ(TriggerFilterMask(true, 0x11FF, zefbit::TriggerFilters, 0x16, 0), 15u);
    EXPECT_EQ(TriggerFilterMask(true, 0x11FF, 0, 0x16, 2), 4u);
    EXPECT_EQ(TriggerFilterMask(true, 0x11FF, 0, 0x16, 4), 0u);

    EXPECT_EQ(TriggerFilterEntries(0x3F),
              (QStringList{"-1; +1", "-1; 0; +1", "+1; -2; +1", "+1; 0; -2; 0; +1", "4*[-1;0;0;0;+1]",
                           "4*[+1;0;-2;0;+1]"}));
    // Bits 0 and 6 are set. Bit 6 has no name but still takes an entry, so list positions keep
    // matching the set bits of the mask.
    EXPECT_EQ(TriggerFilterEntries(0x41), (QStringList{"-1; +1", "unknown"}));

    const uint32_t mask = 0b10110; // codes 1, 2, 4
    struct Case {
        uint8_t code;
        int index;   // TriggerFilterToListIndex
        int offered; // OfferedTriggerFilterIndex
    };
    // The index is the number of mask bits set below the code: for code 4 these are bits 1 and 2,
    // so 2. A code that is not offered gets the place it would have had, so 3 gives 2 as well, and
    // only OfferedTriggerFilterIndex tells them apart. Code 200 lies beyond the 32 bits of the
    // mask, where a plain shift would be undefined, and still has to count all three.
    for (const Case& c : std::vector<Case>{{0, 0, -1},
                                           {1, 0, 0},
                                           {2, 1, 1},
                                           {3, 2, -1},
                                           {4, 2, 2},
                                           {5, 3, -1},
                                           {31, 3, -1},
                                           {200, 3, -1}}) {
        EXPECT_EQ(TriggerFilterToListIndex(mask, c.code), c.index) << int(c.code);
        EXPECT_EQ(OfferedTriggerFilterIndex(mask, c.code), c.offered) << int(c.code);
    }
    // The way back finds the set bit at that position. Outside the list the answers are fixed, 0
    // before the start and 31 past the end, so a caller has to test for -1 itself, or no selection
    // would read as filter 0.
    for (const auto& [index, code] :
         std::vector<std::pair<int, int>>{{-1, 0}, {0, 1}, {1, 2}, {2, 4}, {3, 31}})
        EXPECT_EQ(ListIndexToTriggerFilter(mask, index), code) << index;
    EXPECT_EQ(ListIndexToTriggerFilter(0x80000000u, 0), 31) << "bit 31 takes no part";
}

TEST(ZefRulesTest, EvaluationFilterEntriesAndTypes) {
    EXPECT_EQ(EvalFilterEntries(0, zefbit::SlowRise), (QStringList{"Standard", "Slow rise"}));
    EXPECT_EQ(EvalFilterEntries(zefbit::LfRejection, zefbit::SlowRise),
              (QStringList{"Standard", "LF rejection", "Slow rise"}));
    // The type number is fixed but its position is not: slow rise is type 2, at index 1 without LF
    // rejection and at index 2 with it. An index must therefore be converted back with the same
    // feature bits that built the list.
    EXPECT_EQ(EvalFilterIndex(2, 0, zefbit::SlowRise), 1);
    EXPECT_EQ(EvalFilterIndex(2, zefbit::LfRejection, zefbit::SlowRise), 2);
    EXPECT_EQ(EvalFilterIndex(2, 0, 0), -1) << "a type the list has no entry for selects nothing";
    EXPECT_EQ(EvalFilterIndex(7, 0, 0), -1);
    EXPECT_EQ(ListIndexToEvalFilter(1, 0), 2);
    EXPECT_EQ(ListIndexToEvalFilter(1, zefbit::LfRejection), 1);
    EXPECT_EQ(ListIndexToEvalFilter(2, zefbit::LfRejection), 2);
    // An index past the list falls back to type 0, the standard filter.
    EXPECT_EQ(ListIndexToEvalFilter(5, 0), 0);
    EXPECT_EQ(CoarseGainIndex(1000), 8);
    EXPECT_EQ(CoarseGainIndex(3), -1);
}

TEST(ZefRulesTest, TriggerCodecs) {
    // The parameter is the threshold scaled by 16384: 16383 * 16384 = 268419072.
    EXPECT_EQ(FixedThresholdParameter(16383), 268419072);
    // Showing divides by 16384 and rounds, but never goes below 1, the lowest valid threshold; a
    // raw 1 would otherwise show as 0. An excess of 8191 is just under half a unit and stays at 3,
    // while 8193 is just over and gives 4.
    EXPECT_EQ(ShownFixedThreshold(1), 1);
    EXPECT_EQ(ShownFixedThreshold(16383), 1);
    EXPECT_EQ(ShownFixedThreshold(3 * 16384 + 8191), 3);
    EXPECT_EQ(ShownFixedThreshold(3 * 16384 + 8193), 4);
    EXPECT_EQ(ShownFixedThreshold(268419072), 16383);
    // The text is reduced to whole sixteenths and written back with two decimals: 7.2 * 16 = 115.2
    // becomes 115, and 115 / 16 = 7.1875.
    EXPECT_EQ(RepairedCoefficient("7.2"), "7.19");
    EXPECT_EQ(RepairedCoefficient("7"), "7.00");
    EXPECT_EQ(CoefficientSixteenths(7), 112);
    // 32767 is the largest int16_t value, and 32767 / 16 = 2047.9375 is the text expected on the
    // next line.
    EXPECT_EQ(CoefficientSixteenths(99999), 32767) << "oversized coefficients are clamped";
    EXPECT_EQ(RepairedCoefficient("99999"), "2047.94");
    EXPECT_EQ(CoefficientText(0), "0.00");
    EXPECT_TRUE(WholeThresholdValid("16383"));
    EXPECT_FALSE(WholeThresholdValid("16384"));
    EXPECT_FALSE(WholeThresholdValid("0"));
    EXPECT_FALSE(WholeThresholdValid(""));
    EXPECT_FALSE(WholeThresholdValid("1e3")) << "a pasted non-number is out of range";
}

TEST(ZefRulesTest, PresetAreaIsANumberFrom50000) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t value;
    };
    // The range has to be checked before the number is cut to 32 bits: 9999999999 would wrap to
    // 1410065407 and pass as large enough. Length proves nothing either, since ten characters with
    // leading zeros can mean 100. Rejected text has the value 0.
    const Case cases[] = {
        {"49999", false, 0},      {"50000", true, 50000},      {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"9999999999", false, 0},    {"1000000000", true, 1000000000},
        {"0000000100", false, 0}, {"0000050000", true, 50000}, {"", false, 0},
        {"5e5", false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PresetAreaValid(c.text), c.valid) << c.text;
        EXPECT_EQ(PresetAreaValue(c.text), c.value) << c.text;
    }
}

TEST(ZefRulesTest, StepFactorByHardwareAndCoarseGain) {
    struct Case {
        int16_t hardware, gain;
        int32_t a;
    };
    // The table runs with 12 steps left. Only 0x0900 is shown to vary with the gain. Gain 7 is not
    // a coarse gain step and gives factor 0, with which SearchStep leaves the offset alone.
    const Case cases[] = {{0x0900, 2, 707},    {0x0900, 5, 707},   {0x0900, 10, 707},   {0x0900, 20, 435},
                          {0x0900, 50, 707},   {0x0900, 100, 435}, {0x0900, 200, 164},  {0x0900, 500, 707},
                          {0x0900, 1000, 435}, {0x0900, 7, 0},     {0x1001, 10, 16576}, {0x1002, 10, 128},
                          {0x0800, 200, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(DacStepFactor(c.hardware, c.gain, 12), c.a) << c.hardware << "/" << c.gain;
    EXPECT_EQ(DacStepFactor(0x1001, 10, 3), 16576);
    EXPECT_EQ(DacStepFactor(0x1001, 10, 2), 128) << "the last two counted steps use 128";
    // The rule for the last steps comes before the gain lookup: gain 7 gives 0 with 12 steps left,
    // but 128 here.
    EXPECT_EQ(DacStepFactor(0x0900, 7, 1), 128);
}

TEST(ZefRulesTest, ExpandAndUnexpandViews) {
    // The default view starts at 0 with width 64, and each step halves the width. The last one
    // starts at 1613, so bin 25, the target of a positive search step, stands for 1613 + 25 =
    // 1638.
    HistogramView v;
    std::vector<int> firsts;
    while (v.width > 1) {
        v = ExpandedView(v, true);
        firsts.push_back(v.first);
    }
    EXPECT_EQ(firsts, (std::vector<int>{832, 1232, 1440, 1540, 1588, 1613}));
    EXPECT_EQ(ExpandedView(v, true), v) << "F7 at width 1 does nothing";
    // The way back does not retrace the same views: width 4 starts at 1536 instead of 1540 and
    // width 8 at 1432 instead of 1440.
    firsts.clear();
    while (v.width < 64) {
        v = UnexpandedView(v, true);
        firsts.push_back(v.first);
    }
    EXPECT_EQ(firsts, (std::vector<int>{1588, 1536, 1432, 1232, 832, 0}));
    EXPECT_EQ(ExpandedView({0, 64}, false), (HistogramView{7392, 32}));
    // Bit 32 stands for expanding and bit 64 for the way back: width 64 offers only the first,
    // width 1 only the second, and width 8 both (96). With the first argument true neither is
    // offered.
    EXPECT_EQ(HistogramKeyMask(true, 64), 129);
    EXPECT_EQ(HistogramKeyMask(false, 64), 927 | 32);
    EXPECT_EQ(HistogramKeyMask(false, 1), 927 | 64);
    EXPECT_EQ(HistogramKeyMask(false, 8), 927 | 96);
}

// Builds a histogram from pairs of bin and count; bins not named stay 0. The index is not checked,
// so it must lie below kHistogramBins.
std::array<int32_t, kHistogramBins> Bins(std::initializer_list<std::pair<int, int32_t>> set) {
    std::array<int32_t, kHistogramBins> bins{};
    for (const auto& [k, n] : set)
        bins[size_t(k)] = n;
    return bins;
}

TEST(ZefRulesTest, OneSearchStep) {
    struct Case {
        const char* what;
        std::array<int32_t, kHistogramBins> bins;
        bool positive;
        int16_t offset;
        int32_t a;
        int16_t expected;
        bool last, counted;
    };
    // A bin is 64 ADC values and the factor counts in 1/16384. The target is bin 25 for positive
    // and 230 for negative. Peak 40 gives 15 * 64 * 128 / 16384 = 7.5, rounded to the even 8, so
    // 5000 becomes 4992. The low tail case would move by 75, but only 5 bins are free below bin 5,
    // so it moves by 5 and ends the search. An empty histogram moves 230 bins, which is 115.
    const Case cases[] = {
        {"peak right of target moves left", Bins({{40, 100}}), true, 5000, 128, 4992, false, true},
        {"peak left of target moves right", Bins({{10, 100}}), true, 5000, 128, 5008, false, true},
        {"at target stays", Bins({{25, 100}}), true, 5000, 128, 5000, false, true},
        {"a low tail stops part of the way", Bins({{5, 1}, {100, 50}}), true, 5000, 256, 4995, true, true},
        {"overfull edge bin", Bins({{0, 500}, {30, 10}}), true, 5000, 128, 5038, false, false},
        {"empty inside", Bins({}), true, 5000, 128, 4885, false, false},
        {"negative: peak left of target", Bins({{200, 100}}), false, 11000, 128, 11015, false, true},
        {"negative: overfull top bin", Bins({{255, 500}, {230, 10}}), false, 11000, 128, 10962, false, false},
        {"negative: empty inside", Bins({}), false, 11000, 128, 11115, false, false},
        {"negative: a high tail stops part of the way", Bins({{250, 1}, {100, 50}}), false, 11000, 256, 11005,
         true, true},
        {"no factor does nothing", Bins({{40, 100}}), true, 5000, 0, 5000, false, true},
        {"limited at 0", Bins({{200, 100}}), true, 10, 16576, 0, false, true},
        {"halves to even", Bins({{27, 100}}), true, 5000, 64, 5000, false, true},
    };
    for (const Case& c : cases) {
        const DacSearchStep step = SearchStep(c.bins, c.offset, c.positive, c.a, 12);
        EXPECT_EQ(step.offset, c.expected) << c.what;
        EXPECT_EQ(step.last, c.last) << c.what;
        EXPECT_EQ(step.counted, c.counted) << c.what;
        // Empty and overfull histograms do not use up a step, so the search keeps its full count
        // until it sees a usable peak.
        EXPECT_EQ(step.stepsLeft, c.counted ? 11 : 12) << c.what;
    }
    // Fine correction: the fine view's peak at 140 is 12 ADC values past 128.
    EXPECT_EQ(FineCorrection(Bins({{140, 9}}), 5000, 16576), 4988);
    // At factor 16576 the 12 values came to 12.14 and rounded to 12; at 128 they are only 0.09, so
    // nothing moves.
    EXPECT_EQ(FineCorrection(Bins({{140, 9}}), 5000, 128), 5000);
    // 128 * 16576 / 16384 = 129.5 rounds to the even 130.
    EXPECT_EQ(FineCorrection(Bins({{0, 9}}), 5000, 16576), 5130) << "an empty fine view reads as bin 0";
}

} // namespace
