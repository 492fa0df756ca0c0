/*
 * Checks the storage of a spectrum record: channel rows laid end to end in one block, counts held
 * as unsigned 32-bit numbers, and assignment that copies the whole content.
 */
#include "core/SpectrumRecord.h"
#include "tests/support/Fixtures.h"

using core::kMaxChannels;
using testing_support::VeltraTest;

TEST_F(VeltraTest, ChannelRowsAreContiguousZeroAndSeparate) {
    core::ChannelData& data = S().main.tSpectrum.lData;
    for (int r = 0; r < core::kSpectrumRows; ++r) {
        const auto row = data[r];
        ASSERT_EQ(row.size(), std::size_t(kMaxChannels));
        // Row r must begin r times kMaxChannels counts after row 0, with no gap between rows.
        EXPECT_EQ(row.data(), data[0].data() + std::size_t(r) * kMaxChannels);
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint32_t c) { return c == 0; }));
    }
    data[core::row::Mca][kMaxChannels - 1] = 5;
    EXPECT_EQ(data[core::row::RejectedMcs][0], 0u);
    data.Clear();
    EXPECT_EQ(data[core::row::Mca][kMaxChannels - 1], 0u);
}

TEST_F(VeltraTest, CountsAboveTwoToTheThirtyFirstStayPositive) {
    auto row = S().main.tSpectrum.lData[core::row::Mcs];
    row[0] = 0xFFFFFFF0u;
    row[1] = 2147483647u;
    EXPECT_GT(row[0], row[1]);
    // Widened before adding: 4294967280 + 2147483647 is 6442450927, which in 32 bits would wrap to
    // 2147483631.
    const uint64_t sum = uint64_t(row[0]) + row[1];
    EXPECT_EQ(sum, 6442450927ull);
}

TEST_F(VeltraTest, SecondarySpectrumIsACopyThatLeavesTheSpectrumInMemoryAlone) {
    auto& main = S().main;
    main.tSpectrum.lData[core::row::Mcs][3] = 7;
    // The copy must own its channels; shared storage would let the 9 written below replace the 7.
    main.tSecondarySpectrum = main.tSpectrum;
    main.tSecondarySpectrum.lData[core::row::Mcs][3] = 9;
    main.tSecondarySpectrum.tMcaState.nAdcChannels = 512;
    main.tSecondarySpectrum.sTitle = " [other.spe]";
    EXPECT_EQ(main.tSpectrum.lData[core::row::Mcs][3], 7u);
    EXPECT_EQ(main.tSpectrum.tMcaState.nAdcChannels, 4096);
    EXPECT_EQ(main.tSpectrum.sTitle, " [Empty spectrum]");
}
