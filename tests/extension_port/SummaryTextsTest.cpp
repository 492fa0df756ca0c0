// The setup summaries of a KIB and a ZEF.
#include "extension_port/SummaryTexts.h"

#include <gtest/gtest.h>

using namespace extension_port;
using namespace devlink;

TEST(SetupSummary, SharedTexts) {
    McaState s{};
    // Value-initialising zeroes the polarity too, so the first expectation checks polarity 0 as
    // "+", and the later 1 gives "-".
    s.nHighVoltage = 1200;
    EXPECT_EQ(HighVoltageText(s), "+ 1200");
    s.nHighVoltage = 800;
    s.nHvPolarity = 1;
    EXPECT_EQ(HighVoltageText(s), "- 800");
    const struct {
        int16_t mode;
        const char* text;
    } inhibit[] = {{0, "unused"},
                   {1, "Canberra HPGe"},
                   {2, "DSG HPGe"},
                   {3, "EG&G Ortec HPGe"},
                   {-1, "EG&G Ortec HPGe"}};
    // The -1 row pins the fallback: a mode outside 0 to 2 reads like mode 3 and is not reported as
    // unknown. Streaming the mode names the failing row.
    for (const auto& c : inhibit)
        EXPECT_EQ(InhibitModeText(c.mode), QString::fromLatin1(c.text)) << c.mode;
    EXPECT_EQ(TriggerFilterText(0), "-1; +1");
    EXPECT_EQ(TriggerFilterText(5), "4*[+1;0;-2;0;+1]");
    EXPECT_EQ(TriggerFilterText(7), "unknown");
    EXPECT_EQ(BaselineRestoringText(0), "off");
    EXPECT_EQ(BaselineRestoringText(1), "1/1");
    // Codes from 1 up stand for 1/2^(code-1), so 6 gives 1/32, while 0 means off.
    EXPECT_EQ(BaselineRestoringText(6), "1/32");
}

TEST(SetupSummary, Kib) {
    SummaryRecords r;
    // An alias into the record, so later writes through s reach the next build; a summary already
    // built has to be built again.
    McaState& s = r.state;
    s.nAdcChannels = 4096;
    s.nThreshold = 3;
    s.nAdcLowerLevel = 20;
    s.nAdcUpperLevel = 4095;
    s.nCoarseGain = 10;
    // The fine gain is held in ten-thousandths: 12345 is shown as 1.2345.
    s.nFineGain = 12345;
    s.nShapingTimeSelect = 1;
    s.nInputPolarity = 1;
    s.nPileUpRejection = 1;
    s.nPzcValue = 1240;
    s.nHighVoltage = 700;
    // A centroid of 1 selects the automatic target channel, 0 turns stabilization off, and a value
    // such as 3456 is shown as the channel itself.
    s.nStabCentroid = 1;
    s.nStabRoiBegin = 4;
    s.nStabRoiEnd = 120;
    s.nMcsChannels = 1024;
    s.nTimePerChannel = 100;
    s.nMcsInputType = 1;
    // 0x50 sets bits 4 and 6, which gives two supplies on and two off.
    r.power.lPreampPower = 0x50;
    KibSummary k = BuildKibSummary(r);
    EXPECT_EQ(k.amplifier, (std::array<QString, 6>{"10", "1.2345", "low", "neg", "on", "1240"}));
    EXPECT_EQ(k.hv, (std::array<QString, 2>{"+ 700", "unused"}));
    EXPECT_EQ(k.preampPower, (std::array<QString, 4>{"on", "off", "on", "off"}));
    EXPECT_EQ(k.stabilization, "ROI: 4 - 120  Targ. ch.: auto");
    EXPECT_EQ(k.mca, (std::array<QString, 5>{"4096", "3", "20", "4095", "Amplifier"}));
    EXPECT_EQ(k.mcs, (std::array<QString, 3>{"1024", "1000", "Input Rate"}));
    EXPECT_TRUE(k.mcaEnabled);
    EXPECT_FALSE(k.windowEnabled) << "LLD and ULD stay greyed with the input-rate MCS";
    EXPECT_TRUE(k.amplifierEnabled);

    s.nStabCentroid = 3456;
    s.nMcsInputType = 0;
    s.nAdcInputMode = 4;
    k = BuildKibSummary(r);
    EXPECT_EQ(k.stabilization, "ROI: 4 - 120  Targ. ch.: 3456");
    EXPECT_FALSE(k.mcaEnabled);
    EXPECT_EQ(k.mca[0], "4096") << "greyed, yet filled";
    EXPECT_EQ(k.mca[4], "-3V direct");
    EXPECT_FALSE(k.amplifierEnabled);
    s.nStabCentroid = 0;
    EXPECT_EQ(BuildKibSummary(r).stabilization, "Stabilization off");

    // The shaping time: offline the setting's name, online the time.
    s.nShapingTimeSelect = 0;
    r.system.byShapingTimeLow = 10;
    r.system.byShapingTimeHigh = 20;
    EXPECT_EQ(KibShapingTime(r), "high");
    r.online = true;
    EXPECT_EQ(KibShapingTime(r), "2.0");
    r.system.byShapingTimeLow = 200;
    // The high time is one byte and can wrap. 44 is below the low time of 200, so 256 is added:
    // 300 tenths, shown as 30.0.
    r.system.byShapingTimeHigh = 44;
    EXPECT_EQ(KibShapingTime(r), "30.0");
}

TEST(SetupSummary, Zef) {
    SummaryRecords r;
    McaState& s = r.state;
    McaStateZef& z = r.zef;
    z.lFeatureFlags = int32_t(feature::PowerModule | feature::GatingInput);
    s.nHighVoltage = 750;
    s.nMcsChannels = 1024;
    z.lTimePerChannel = 100;
    s.nMcsInputType = 2;
    s.nAdcChannels = 4096;
    // The ZEF threshold is in tenths, so 35 reads 3.5, whereas the KIB shows its 3 unscaled.
    z.nThreshold = 35;
    s.nAdcLowerLevel = 20;
    s.nAdcUpperLevel = 4000;
    s.nCoarseGain = 20;
    s.nFineGain = 10000;
    // Selecting 0 picks the high shaping time, and with it the high trigger filter: 20 tenths give
    // 2.0, and filter 7 gives "unknown".
    s.nShapingTimeSelect = 0;
    r.system.byShapingTimeLow = 10;
    r.system.byShapingTimeHigh = 20;
    z.nFlatTopTime = 8;
    z.byTriggerFilterLow = 1;
    z.byTriggerFilterHigh = 7;
    z.byBaselineRestoring = 6;
    z.byJitterCorrection = 1;
    z.nEvalFilterType = 1;
    s.nPzcValue = 1180;
    z.byGatingMode = 2;
    z.byGatingPolarity = 1;
    // The expected 5.2 comes from the low byte: 0x34 is 52 tenths.
    z.lGatingShift = 0x1234;
    r.rejectedSpectrumOn = true;
    // The top bit is a flag and not part of the channel, so the summary must mask it off to show
    // 3000.
    s.nStabCentroid = int16_t(0x8000 + 3000);
    s.nStabRoiBegin = 2900;
    s.nStabRoiEnd = 3100;
    r.stabUserSetting = int16_t(0x8000);
    r.system.lStabArea = 5000;
    r.system.nStabTime = 30;
    ZefSummary t = BuildZefSummary(r);
    EXPECT_TRUE(t.hvTab && t.amplitudeTabs && t.gatingTab);
    EXPECT_EQ(t.hv, (std::array<QString, 2>{"+ 750", "unused"}));
    // 1024 channels of 100 units make 102400 units of 0.1 ms, hence 10.24 s.
    EXPECT_EQ(t.mcs, (std::array<QString, 4>{"1024", "10000", "00:00:10.24", "LLD/ULD"}));
    EXPECT_EQ(t.mca, (std::array<QString, 5>{"4096", "3.5", "20", "4000", "shaping"}));
    EXPECT_EQ(t.amplifier, (std::array<QString, 11>{"20", "1.0000", "2.0", "0.8", "pos", "unknown", "1/32",
                                                    "off", "on", "on", "1180"}));
    EXPECT_EQ(t.gating, (std::array<QString, 4>{"Sort", "high", "5.2", "yes"}));
    EXPECT_EQ(t.stabilization,
              (std::array<QString, 7>{"on", "2900", "3100", "3000", "5000", "30", "rejected"}));

    // A long series: the measurement time is computed in 64 bits.
    z.lTimePerChannel = 4000000000u;
    // The product is 65536000000000 units, or 6553600000 s, far beyond 32 bits: 75851 days leave
    // 73600 s, which is 20:26:40.
    s.nMcsChannels = 16384;
    EXPECT_EQ(BuildZefSummary(r).mcs[2], "75851 days, 20:26:40.00");

    // The gating mode is still 2 here, so "None" shows that the missing feature overrides the
    // stored mode.
    z.lFeatureFlags = 0;
    s.nMcsInputType = 0;
    s.nStabCentroid = 2;
    t = BuildZefSummary(r);
    EXPECT_FALSE(t.hvTab || t.amplitudeTabs || t.gatingTab);
    EXPECT_EQ(t.hv[0], "...");
    EXPECT_EQ(t.mca[0], "...");
    EXPECT_EQ(t.gating, (std::array<QString, 4>{"None", "...", "...", "..."}));

    z.lFeatureFlags = int32_t(feature::GatingInput);
    s.nMcsInputType = 1;
    // Shift and rejected spectrum are still set from above, yet mode 1 shows dots for both, as
    // they apply to sorting.
    z.byGatingMode = 1;
    t = BuildZefSummary(r);
    EXPECT_EQ(t.gating, (std::array<QString, 4>{"Discard", "high", "...", "..."}));
    EXPECT_EQ(t.stabilization[1], "auto");
    EXPECT_EQ(t.stabilization[3], "auto");
    EXPECT_EQ(t.stabilization[6], "accepted") << "rejected only with sorting";
}
