// The trend window's spectrum file: the full writer's file but for its own date, dead-time and supply blocks
// and the blocks it leaves out; its progress as a line of text whose per cent is taken of its own total.
#include "spectrum_file/TrendSpectrumFile.h"
#include "core/Progress.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "spectrum_file/SpectrumFileVars.h"
#include "tests/spectrum_file/GoldenSpectra.h"
#include "tests/spectrum_file/SpectrumFileTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/Fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// Keeps each text handed to Show in the order it came, so a test can look at the first, the last
// and the steps between. One instance serves the whole fixture, and a test that writes more than
// once has to clear it in between.
class Line : public core::ProgressLine {
public:
    void Show(const QString& text) override { texts << text; }
    QStringList texts;
};

// The progress window must stay as it is.
class UntouchedWindow : public core::ProgressWindow {
public:
    // The constructor registers the object as the installed progress window and the destructor
    // puts null in its place, so the check lasts exactly as long as the object lives.
    UntouchedWindow() { core::InstallProgressWindow(this); }
    ~UntouchedWindow() override { core::InstallProgressWindow(nullptr); }
    void Load() override { ADD_FAILURE() << "progress window shown"; }
    void SetLabel(const QString&) override { ADD_FAILURE(); }
    void SetRange(float, float) override { ADD_FAILURE(); }
    void SetValue(float) override { ADD_FAILURE(); }
    void Increment() override { ADD_FAILURE(); }
    void Unload() override { ADD_FAILURE(); }
};

class TrendSpectrumFileTest : public testing_support::VeltraTest {
protected:
    void SetUp() override {
        InstallDebugInfoSource([] { return QString::fromLatin1(kGoldenDebugText); });
    }
    void TearDown() override { InstallDebugInfoSource(nullptr); }

    // Returns the bytes of the file just written, or an empty string if it can't be opened, which
    // then fails the caller's comparison. The write is checked with EXPECT because a gtest ASSERT
    // can't be used in a function that returns a value.
    std::string Write() {
        const QString path = Path();
        EXPECT_TRUE(WriteTrendSpectrumFile(path, line));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // The same name on each call, so a later write replaces the earlier file, and the path
    // expected inside the file is the one written to.
    QString Path() const { return dir.filePath(QStringLiteral("trend.spe")); }

    QTemporaryDir dir;
    Line line;
    // Optional so that a test can take the window away before its end; in_place installs it as
    // soon as the fixture is constructed.
    std::optional<UntouchedWindow> window{std::in_place};
};

} // namespace

TEST_F(TrendSpectrumFileTest, IsTheFullFileWithoutFilterCoreClockDebugAndOfflineShapingTime) {
    FillGoldenZef(S());
    // Set beforehand so that the false at the end can only come from the write.
    S().main.bUnsavedSpectrum = true;
    // A precondition: with the debug window shown, a missing $DEBUG_INFO block is the trend
    // writer's doing and not the state's.
    ASSERT_TRUE(S().main.bDebugWindowShown);
    ASSERT_EQ(S().main.tSpectrum.nShapingTime, 24);
    BlockFile expected(Fixture("golden_zef.spe"));
    expected.Remove("$MCA_ZEF_EVALUATION_FILTER:").Remove("$MCA_ZEF_CORE_CLOCK:").Remove("$DEBUG_INFO");
    expected.Set("$DTC:", {"2"});
    // The last remark line is the path of the file itself, so the golden file's own is replaced by
    // the temporary one.
    std::vector<std::string> remark = expected.Lines("$SPEC_REM:");
    remark.back() = Path().toStdString();
    expected.Set("$SPEC_REM:", remark);

    // Compares the whole text, so the order of the blocks and their line ends count as well as
    // their contents.
    EXPECT_EQ(Write(), expected.Text());
    EXPECT_FALSE(S().main.bUnsavedSpectrum);
}

TEST_F(TrendSpectrumFileTest, CarriedIdentityGivesComputedDateAndItsOwnSupplyBlock) {
    FillGoldenKib(S());
    auto& file = S().spectrumFile;
    file.bFileIdentityInForce = true;
    file.FileDeviceType = QStringLiteral("MCA-KIB");
    file.FileDateText = QStringLiteral("01/01/2020 10:00:00\n01/01/2020 10:00:00 UTC");
    // The date expected is the one in the golden KIB file; the carried text of 2020 differs from
    // it and would show up at once.
    const std::vector<std::string> computedDate = BlockFile(Fixture("golden_kib.spe")).Lines("$DATE_MEA:");

    struct Case {
        const char* carriedPowerState;
        std::vector<std::string> powerState; // empty: no block
    };
    const Case cases[] = {
        {"$POWER_STATE:\nI+12=   1mA", {"I+12=   1mA"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The carried text brings its own header line. An empty text stands for a file without the
        // block.
        file.FilePowerStateText = QString::fromLatin1(c.carriedPowerState);
        const std::string text = Write();
        const BlockFile written(text);
        EXPECT_EQ(written.Lines("$DATE_MEA:"), computedDate) << "never the carried date";
        EXPECT_EQ(written.Has("$POWER_STATE:"), !c.powerState.empty());
        if (!c.powerState.empty()) {
            EXPECT_EQ(written.Lines("$POWER_STATE:"), c.powerState);
            // First and last occurrence coincide only if the writer adds no second header above
            // the one in the carried text.
            EXPECT_EQ(text.find("$POWER_STATE:"), text.rfind("$POWER_STATE:")) << "one header line";
        }
    }
}

TEST_F(TrendSpectrumFileTest, ProgressLineTakesItsPerCentOfItsOwnTotal) {
    struct Case {
        const char* what;
        int16_t model, mcs, adc, input;
        bool rejected;
        int16_t total;
        const char* last;
    };
    const Case cases[] = {
        // 1 + 5 + 32 data steps + 11 + 10 + sweeps + mode + 17 places + TREND99 = 79 of 81.
        {"KIB, 4096 MCS channels, extern TTL", devlink::model::Kib, 4096, 1024, 0, false, 81,
         "Writing spectrum file:  97 % done"},
        // 1 + 5 + 4 x 128 data steps + 11 + 8 ZEF blocks + 10 + 2 + 17 + temperature + TREND99 = 568 of 574.
        {"ZEF, 16384 + 16384 channels, LLD/ULD, rejected", devlink::model::Zef, 16384, 16384, 2, true, 574,
         "Writing spectrum file:  98 % done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled for each case, so nothing changed for the KIB case is left when the ZEF case
        // begins.
        c.model == devlink::model::Zef ? FillGoldenZef(S()) : FillGoldenKib(S());
        auto& sp = S().main.tSpectrum;
        sp.nMcaModel = c.model;
        sp.tMcaState.nMcsChannels = c.mcs;
        sp.tMcaState.nAdcChannels = c.adc;
        sp.tMcaState.nMcsInputType = c.input;
        sp.bRejectedSpectrumOn = c.rejected;
        // The sums above count no additional spectrum, and the temperature text is emptied so that
        // each case starts from the same state.
        S().main.bAdditionalSpectrum = false;
        S().spectrumFile.FileTemperatureBlock.clear();
        EXPECT_EQ(TrendProgressTotal(S()), c.total);
        line.texts.clear();
        (void)Write();
        ASSERT_FALSE(line.texts.isEmpty());
        // The number is padded to a fixed width, and a blank sorts before a digit; that is why
        // comparing the texts as strings below gives the order of the numbers.
        EXPECT_EQ(line.texts.front(), "Writing spectrum file:   0 % done");
        // The per cent is cut, not rounded: 79 x 100 / 81 = 97.5 gives 97, and 568 x 100 / 574 =
        // 98.95 gives 98. In 16 signed bits the product would overflow from step 328 on (32800).
        EXPECT_EQ(line.texts.back(), c.last);
        // The per cent never falls, although n x 100 passes 16 bits.
        for (qsizetype k = 1; k < line.texts.size(); ++k)
            ASSERT_LE(line.texts[k - 1], line.texts[k]) << k;
    }
}

TEST_F(TrendSpectrumFileTest, ReadsBackAsTheSameSpectrum) {
    FillGoldenZef(S());
    (void)Write();
    // Takes the failing window away first: from here on the reader runs, and its progress is not
    // under test.
    window.reset();
    const auto& sp = S().main.tSpectrum;
    const auto content = ReadSpectrumFileContent(Path(), false);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->sFaultyBlocks, "");
    for (int row : {core::row::Mcs, core::row::Mca, core::row::RejectedMcs,
                    core::row::RejectedMca, core::row::Additional})
        for (std::size_t ch = 0; ch < 128; ++ch)
            ASSERT_EQ(content->lReadData[row][ch], sp.lData[row][ch]) << row << ":" << ch;
    EXPECT_EQ(content->nReadRoiCount, sp.nRoiCount);
    EXPECT_EQ(content->tReadRoi[0][0], sp.Roi[0][0]);
    EXPECT_EQ(content->sReadRemark[1], sp.sRemark1);
    EXPECT_EQ(content->bReadTrendOn, sp.bTrendAnalysisOn);
    EXPECT_EQ(content->lReadTrendMaxRate, sp.Trend99.lMaxCountingRate);
    EXPECT_EQ(content->tFileMcaState.nAdcChannels, sp.tMcaState.nAdcChannels);
    EXPECT_EQ(content->tFileMcaState.nMcsChannels, sp.tMcaState.nMcsChannels);
}

// The writer may not touch the existing file until the new one is complete, and may mark the
// spectrum as saved only after that.
TEST_F(TrendSpectrumFileTest, AFailedWriteKeepsTheOldFileAndTheSpectrumUnsaved) {
    FillGoldenZef(S());
    {
        QFile old(Path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    S().main.bUnsavedSpectrum = true;
    // The path is that of the old file, so the write that runs out of space is one that would have
    // replaced it.
    const bool written =
        testing_support::WithDiskFillingUp([&] { return WriteTrendSpectrumFile(Path(), line); }, 1000);
    EXPECT_FALSE(written);
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
}
