// The toolkit file: exactly one line per amplitude channel, a count in eight characters (wider when it does
// not fit, never negative), its progress in the progress window and in the trend window's line.
#include "printing/ToolkitFile.h"
#include "tests/printing/ExportTestSupport.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>

#include <array>
#include <string>

namespace {

using printing_test::ReadAll;

// Counts and their lines as the format gives them; channel k holds entry k mod 5.
struct CountLine {
    uint32_t count;
    const char* line;
};
// Up to seven digits are padded to eight characters. An eight-digit count still gets a leading
// blank, so 10000000 makes a line of nine. 2147483653 lies above the signed 32-bit range and would
// come out negative if it were read as signed.
constexpr std::array<CountLine, 5> kCountLines = {{
    {0, "       0"},
    {9999999, " 9999999"},
    {10000000, " 10000000"},
    {2147483648u + 5u, " 2147483653"},
    {42, "      42"},
}};

class ToolkitFileTest : public testing_support::VeltraTest {
protected:
    void Fill(int16_t channels) {
        auto& sp = S().main.tSpectrum;
        sp.tMcaState.nAdcChannels = channels;
        sp.tMcaState.nMcsInputType = 1;
        auto mca = sp.lData[core::row::Mca];
        // The whole row is filled, not just the first `channels` entries, so a writer that runs
        // past the channel count adds lines the comparison catches.
        for (std::size_t k = 0; k < mca.size(); ++k)
            mca[k] = kCountLines[k % kCountLines.size()].count;
        // Rows a toolkit file never holds.
        sp.lData[core::row::Mcs][0] = 77;
        // Neither 77 nor 88 occurs in kCountLines, so a value taken from these rows cannot pass
        // for a channel count.
        sp.lData[core::row::RejectedMca][0] = 88;
    }
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Each test has its own fixture, so its files go into a fresh folder that is deleted with it.
    QTemporaryDir dir;
    printing_test::RecordingProgressWindow window;
};

} // namespace

TEST_F(ToolkitFileTest, OneLinePerChannelAndNothingElse) {
    for (const int16_t channels : {int16_t{128}, int16_t{4096}}) {
        SCOPED_TRACE(channels);
        Fill(channels);
        // Set again in each pass, because the write is expected to clear it.
        S().main.bUnsavedSpectrum = true;
        std::string expected;
        // Every line ends in CR LF, the last one too. With 128 channels the last is channel 127,
        // entry 127 mod 5 = 2.
        for (int k = 0; k < channels; ++k)
            expected +=
                std::string(kCountLines[static_cast<std::size_t>(k) % kCountLines.size()].line) + "\r\n";
        const QString path = PathOf("x.tka");
        ASSERT_TRUE(printing::WriteToolkitFile(path));
        EXPECT_EQ(ReadAll(path).toStdString(), expected);
        EXPECT_FALSE(S().main.bUnsavedSpectrum) << "the toolkit file keeps the spectrum";
    }
}

TEST_F(ToolkitFileTest, ProgressRisesOncePerBlockOf32Channels) {
    Fill(128);
    ASSERT_TRUE(printing::WriteToolkitFile(PathOf("a.tka")));
    EXPECT_EQ(window.labels, QStringList{"Writing toolkit file."});
    // 128 channels / 32 per block = 4 steps.
    EXPECT_EQ(window.max, 4.0f);
    EXPECT_EQ(window.increments, 4);
    EXPECT_FALSE(window.loaded);
    EXPECT_EQ(clock.SleptMs(), 0) << "no pause";

    printing_test::RecordingLine line;
    ASSERT_TRUE(printing::WriteTrendToolkitFile(PathOf("b.tka"), line));
    // One text comes before the first block and one after each of the four, hence five in steps of
    // 25 %.
    EXPECT_EQ(line.texts,
              (QStringList{"Writing spectrum file:   0 % done", "Writing spectrum file:  25 % done",
                           "Writing spectrum file:  50 % done", "Writing spectrum file:  75 % done",
                           "Writing spectrum file: 100 % done"}));
    EXPECT_EQ(ReadAll(PathOf("b.tka")), ReadAll(PathOf("a.tka")));
}

TEST(ToolkitChannels, OnlyPowersOfTwoFrom128To4096WithTheirRoom) {
    const std::array<std::pair<int, int32_t>, 10> cases = {{{64, 0},
                                                            {128, 16384},
                                                            {256, 16384},
                                                            {512, 16384},
                                                            {1024, 16384},
                                                            {2048, 32768},
                                                            {4096, 65536},
                                                            {8192, 0},
                                                            {16384, 0},
                                                            {1000, 0}}};
    // Room is 16 bytes per channel, but at least 16384: 2048 * 16 = 32768. The longest line, a
    // blank, ten digits and CR LF, needs 13. A room of 0 marks a refused count.
    for (const auto& [channels, room] : cases) {
        EXPECT_EQ(printing::ToolkitFileEstimate(channels), room) << channels;
        EXPECT_EQ(printing::IsToolkitChannelCount(channels), room != 0) << channels;
    }
}
