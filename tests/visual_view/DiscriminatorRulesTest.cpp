// The visual LLD/ULD window's rules without a window: F2 and F3 by the cursor, the readouts, and the
// channels a transfer reads.
#include "visual_view/DiscriminatorRules.h"
#include "visual_view/ViewMath.h"

#include "platform/devlink/Devlink.h"

#include <gtest/gtest.h>

using namespace visual_view;

TEST(DiscriminatorRules, TheCursorDecidesWhichLimitMayMove) {
    struct Case {
        int16_t c, lld, uld, maxUld;
        int32_t bits;
    };
    const int32_t both = fkey::F2 | fkey::F3;
    const Case cases[] = {
        {500, 20, 4095, 4095, both},      // between the limits
        {10, 20, 4095, 4095, fkey::F2},   // below the LLD: only the LLD may come down
        {20, 20, 4095, 4095, 0},          // on the LLD
        {4095, 20, 4095, 4095, 0},        // on the ULD
        {3000, 20, 2000, 4095, fkey::F3}, // above the ULD: only the ULD may go up
        {3967, 20, 3000, 3967, fkey::F3}, // a KIB's maximum ULD of 4096 channels
        {3968, 20, 3000, 3967, 0},        // above it: neither
        {3968, 20, 3967, 3967, 0},        {2000, 2000, 2001, 4095, 0}, {2001, 2000, 2002, 4095, both},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DiscriminatorKeyBits(k.c, k.lld, k.uld, k.maxUld), k.bits)
            << "c " << k.c << " LLD " << k.lld << " ULD " << k.uld << " max " << k.maxUld;
    }
    EXPECT_EQ(MaximumUld(4096, devlink::model::Kib), 3967);
    EXPECT_EQ(MaximumUld(1024, devlink::model::Kib), 991);
}

TEST(DiscriminatorRules, ReadoutsOnTheChannelAxis) {
    EXPECT_EQ(LimitText(1234, false).toStdString(), "1234");
    VisualVars v;
    ShowWholeSpectrum(v, 4096);
    v.nVisualRoiCount = 2;
    v.tVisualRoiTable[0] = {100, 200};
    v.tVisualRoiTable[1] = {1000, 1100};
    const float cpc = v.fVisualChannelsPerColumn;
    for (const auto& [channel, text] : std::initializer_list<std::pair<int, const char*>>{
             {104, "ROI 1: 100 - 200"}, {1096, "ROI 2: 1000 - 1100"}, {504, ""}}) {
        v.nVisualCursorColumn = static_cast<int16_t>(channel / cpc);
        EXPECT_EQ(RoiUnderCursorText(v).toStdString(), text) << channel;
    }
}

TEST(DiscriminatorRules, ATransferReadsWholeBlocksWithinOneSpectrum) {
    const std::pair<int16_t, int> cases[] = {{4096, 4096},   {1024, 1024}, {1000, 1024}, {16384, 16384},
                                             {20000, 16384}, {0, 0},       {-5, 0}};
    for (const auto& [channels, read] : cases) {
        EXPECT_EQ(TransferChannels(channels), read) << channels;
    }
}
