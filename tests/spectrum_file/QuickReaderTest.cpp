// The batch printout's quick reader: lenient about missing blocks, strict about present ones, silent, and
// leaving the record it reads into untouched when it rejects a file.
#include "spectrum_file/QuickReader.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/fuzz/ReaderAgreement.h"
#include "tests/spectrum_file/SpectrumFileTestSupport.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using spectrum_file::PrintFileValues;
using spectrum_file::ReadSpectrumFileForPrint;
using spectrum_file_test::BlockFile;
using spectrum_file_test::Fixture;

struct ReadResult {
    bool accepted = false;
    std::unique_ptr<core::SpectrumRecord> record = std::make_unique<core::SpectrumRecord>();
    PrintFileValues values;
};

class QuickReaderTest : public testing_support::VeltraTest {
protected:
    QTemporaryDir dir;

    QString WriteFile(const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("file.spe"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }
    ReadResult Read(const std::string& text) {
        const QString path = WriteFile(text);
        ReadResult r;
        r.accepted = ReadSpectrumFileForPrint(path, *r.record, r.values);
        return r;
    }
    static std::string Zef() { return Fixture("golden_zef.spe"); }
    static std::string Kib() { return Fixture("golden_kib.spe"); }
    static std::string OnlyData(const std::vector<std::string>& lines) {
        return BlockFile("").Set("$DATA:", lines).Text();
    }
    // The golden ZEF file up to and including `count` value lines of the block `key`, then its end.
    static std::string ZefCutAfter(const std::string& key, std::size_t count) {
        const std::string text = Zef();
        std::size_t pos = text.find(key + "\r\n");
        EXPECT_NE(pos, std::string::npos) << key;
        pos += key.size() + 2;
        for (std::size_t k = 0; k < count; ++k)
            pos = text.find("\r\n", pos) + 2;
        return text.substr(0, pos);
    }
    static QString StartText(const core::SpectrumRecord& r) {
        return core::FormatDateEnglish(
            qornfncs::SecondsToDouble2(static_cast<uint32_t>(r.lStartTime), qornfncs::NowAsDateValue()),
            QStringLiteral("mm/dd/yyyy hh:nn:ss"));
    }
};

TEST_F(QuickReaderTest, TheGoldenZefFileGivesItsSpectraTimesRoisRemarksAndTwoPointCalibration) {
    const ReadResult r = Read(Zef());
    ASSERT_TRUE(r.accepted);
    const auto& rec = *r.record;
    EXPECT_EQ(r.values.nPrintChannels, (std::array<int16_t, 2>{128, 128}));
    EXPECT_EQ(r.values.nPrintMcsInput, 2); // LLD/ULD
    EXPECT_DOUBLE_EQ(r.values.dPrintDwellTime, 1000.0);
    EXPECT_EQ(rec.dRealTime, 600.0);
    EXPECT_EQ(StartText(rec), QStringLiteral("03/02/2026 08:15:30"));
    EXPECT_EQ(rec.lData[0][0], 5u);
    EXPECT_EQ(rec.lData[0][2], 79u);
    EXPECT_EQ(rec.lData[1][0], 3u);
    EXPECT_EQ(rec.nRoiCount[0], 2);
    EXPECT_EQ(rec.Roi[0][0], (core::RoiLimits{10, 20}));
    EXPECT_EQ(rec.Roi[0][1], (core::RoiLimits{30, 45}));
    EXPECT_EQ(rec.nRoiCount[1], 0);
    EXPECT_EQ(rec.sRemark1, QStringLiteral("Drum 17, north store\r\nsecond line"));
    EXPECT_EQ(rec.sRemark2, QStringLiteral("Cost 5¤"));
    // All three calibration blocks: the two points of "$ENER_DATA:" stand, not the three of the extended
    // block.
    const float slope = (661.656982f - 32.099998f) / (50.0f - 10.5f);
    EXPECT_NEAR(r.values.fPrintECalCoefficients[0], slope, 1e-4);
    EXPECT_NEAR(r.values.fPrintECalCoefficients[1], 32.099998f - 10.5f * slope, 1e-3);
    EXPECT_EQ(r.values.fPrintECalCoefficients[2], 0.0f);
}

TEST_F(QuickReaderTest, TheGoldenKibFileHasNoAmplitudeSpectrumAndNoUsableCalibration) {
    const ReadResult r = Read(Kib());
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.values.nPrintChannels, (std::array<int16_t, 2>{256, 4096}));
    EXPECT_EQ(r.values.nPrintMcsInput, 0);
    EXPECT_EQ(r.values.fPrintECalCoefficients, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(r.record->lData[0][255], 255u);
    EXPECT_TRUE(r.record->sRemark1.isEmpty());
    EXPECT_TRUE(r.record->sRemark2.isEmpty());
}

TEST_F(QuickReaderTest, AFileOfOnlyFourMcsCountsIsAcceptedWithEveryDefault) {
    const ReadResult r = Read(OnlyData({"0 3", "1", "2", "3", "4"}));
    ASSERT_TRUE(r.accepted);
    const auto& rec = *r.record;
    EXPECT_EQ(r.values.nPrintChannels, (std::array<int16_t, 2>{128, 128}));
    EXPECT_EQ(r.values.nPrintMcsInput, 0);
    EXPECT_EQ(r.values.dPrintDwellTime, 0.0);
    EXPECT_EQ(r.values.fPrintECalCoefficients, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(rec.lStartTime, 0);
    EXPECT_EQ(rec.dRealTime, 0.0);
    EXPECT_EQ(rec.nRoiCount, (std::array<int16_t, 2>{0, 0}));
    EXPECT_EQ(rec.lData[0][3], 4u);
    EXPECT_EQ(rec.lData[1][0], 0u);
    EXPECT_TRUE(rec.sRemark1.isEmpty() && rec.sRemark2.isEmpty());
}

// Every block but "$DATA:" may be missing; each then takes its default.
TEST_F(QuickReaderTest, EachMissingBlockTakesItsDefault) {
    struct Case {
        const char* key;
        std::function<void(const ReadResult&)> check;
    };
    const std::vector<Case> cases = {
        {"$SPEC_REM:", [](const ReadResult& r) { EXPECT_TRUE(r.record->sRemark1.isEmpty()); }},
        {"$DATE_MEA:", [](const ReadResult& r) { EXPECT_EQ(r.record->lStartTime, 0); }},
        {"$MEAS_TIM:", [](const ReadResult& r) { EXPECT_EQ(r.record->dRealTime, 0.0); }},
        {"$MCS_AMP_DATA:", [](const ReadResult& r) { EXPECT_EQ(r.record->lData[1][0], 0u); }},
        {"$ROI:", [](const ReadResult& r) { EXPECT_EQ(r.record->nRoiCount[0], 0); }},
        {"$MCS_AMP_ROI:", [](const ReadResult& r) { EXPECT_EQ(r.record->nRoiCount[1], 0); }},
        {"$ENER_FIT:", // without a fit beside them the extended points stand
         [](const ReadResult& r) { EXPECT_NE(r.values.fPrintECalCoefficients[2], 0.0f); }},
        {"$ENER_DATA:", // the extended points take over: a quadratic through three points
         [](const ReadResult& r) { EXPECT_NE(r.values.fPrintECalCoefficients[2], 0.0f); }},
        {"$ENER_DATA_X:", [](const ReadResult& r) { EXPECT_EQ(r.values.fPrintECalCoefficients[2], 0.0f); }},
        {"$ADC:", [](const ReadResult& r) { EXPECT_EQ(r.values.nPrintChannels[1], 128); }},
        {"$MCS_CHANNELS:", [](const ReadResult& r) { EXPECT_EQ(r.values.nPrintChannels[0], 128); }},
        {"$MCS_INPUT:", [](const ReadResult& r) { EXPECT_EQ(r.values.nPrintMcsInput, 1); }},
        {"$MCS_TIME:", [](const ReadResult& r) { EXPECT_EQ(r.values.dPrintDwellTime, 0.0); }},
        {"$MODE:", [](const ReadResult& r) { EXPECT_EQ(r.values.nPrintChannels[0], 128); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const ReadResult r = Read(BlockFile(Zef()).Remove(c.key).Text());
        ASSERT_TRUE(r.accepted);
        c.check(r);
    }
    EXPECT_FALSE(Read(BlockFile(Zef()).Remove("$DATA:").Text()).accepted);
    // All calibration blocks gone: no calibration at all.
    const ReadResult none =
        Read(BlockFile(Zef()).Remove("$ENER_FIT:").Remove("$ENER_DATA:").Remove("$ENER_DATA_X:").Text());
    ASSERT_TRUE(none.accepted);
    EXPECT_EQ(none.values.fPrintECalCoefficients, (std::array<float, 3>{0, 0, 0}));
}

// A file that ends inside a block: complete only where the block's last needed line was read, and for the
// first value lines of the multi-line blocks not even then.
TEST_F(QuickReaderTest, AFileEndingInsideABlockIsAcceptedOnlyWhereTheBlockIsComplete) {
    struct Case {
        const char* key;
        std::size_t lines;
        bool accepted;
    };
    const Case cases[] = {
        {"$SPEC_REM:", 0, false},    {"$DATE_MEA:", 0, false},

        {"$MEAS_TIM:", 0, false},

        {"$DATA:", 0, false},        {"$DATA:", 1, false},         {"$DATA:", 127, false},
        {"$DATA:", 129, true},       {"$MCS_AMP_DATA:", 1, false}, {"$MCS_AMP_DATA:", 129, true},
        {"$ROI:", 1, false},         {"$ROI:", 2, false},          {"$ROI:", 3, true},
        {"$MCS_AMP_ROI:", 1, false}, {"$ENER_FIT:", 1, true},      {"$ENER_DATA:", 1, false},
        {"$ENER_DATA:", 2, false},   {"$ENER_DATA:", 3, true},     {"$ENER_DATA_X:", 1, false},
        {"$ENER_DATA_X:", 2, false}, {"$ENER_DATA_X:", 3, false},  {"$ENER_DATA_X:", 4, true},
        {"$ADC:", 1, false},         {"$ADC:", 2, true},           {"$MCS_CHANNELS:", 1, true},
        {"$MCS_INPUT:", 1, true},    {"$MCS_TIME:", 1, true},      {"$MODE:", 0, false},
        {"$MODE:", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.lines));
        EXPECT_EQ(Read(ZefCutAfter(c.key, c.lines)).accepted, c.accepted);
    }
    // The blocks before the data, at the end of a file.
    const std::string data = OnlyData({"0 0", "1"});
    EXPECT_TRUE(Read(data + "$DATE_MEA:\r\n03/02/2026\r\n").accepted);
    EXPECT_TRUE(Read(data + "$MEAS_TIM:\r\n5 6").accepted);
    EXPECT_TRUE(Read(data + "$SPEC_REM:\r\nA\r\n").accepted);
    // The same for a one-point extended calibration: its only point line is its first.
    EXPECT_FALSE(Read(OnlyData({"0 1", "5", "6"}) + "$ENER_DATA_X:\r\n1\r\n1 100\r\n").accepted);
}

TEST_F(QuickReaderTest, AValueOutOfRangeOrMalformedRejectsTheFile) {
    struct Case {
        const char* key;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"$DATA:", {"0 16384"}},
        {"$DATA:", {"5 3"}},
        {"$DATA:", {"0 32767"}},
        {"$DATA:", {"0 40000"}},
        {"$DATA:", {"0127"}}, // two numbers without a blank
        {"$ROI:", {"17"}},
        {"$ROI:", {"-1"}},
        {"$ROI:", {"2", "10 20", "20 30"}}, // touching ROIs share channel 20
        {"$ROI:", {"1", "15 15"}},
        {"$ROI:", {"1", "10 16384"}},
        {"$ROI:", {"1", "10 128"}}, // beyond the 128 MCS channels
        {"$ADC:", {"100", "3", "120"}},
        {"$ADC:", {"16385", "3", "120"}},
        {"$MCS_CHANNELS:", {"100"}},
        {"$MCS_CHANNELS:", {"-1"}},
        {"$MCS_INPUT:", {"Input rate"}},
        {"$MCS_TIME:", {"0.05"}},
        {"$MCS_TIME:", {"4294967.3"}},
        {"$MEAS_TIM:", {"601 600"}},
        {"$MEAS_TIM:", {"600"}},
        {"$MEAS_TIM:", {"1 3000000000"}},
        {"$MODE:", {"MCA"}},
        {"$MODE:", {"mcs"}},
        {"$ENER_DATA:", {"3", "1 10", "2 20"}},
        {"$ENER_DATA:", {"2", "10.5 32.1", "200 661.6"}}, // a point beyond the 128 amplitude channels
        {"$ENER_DATA_X:", {"4", "1 1", "2 2", "3 3", "4 4"}},
        {"$ENER_DATA_X:", {"0"}},
        {"$ENER_FIT:", {"15.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.lines.front());
        EXPECT_FALSE(Read(BlockFile(Zef()).Set(c.key, c.lines).Text()).accepted);
    }
}

TEST_F(QuickReaderTest, ValuesAtTheEdgesOfTheirRangesAreTakenAsTheFileGivesThem) {
    // ROIs reversed and out of order come sorted; real times round halves to even.
    const ReadResult r = Read(BlockFile(Zef())
                                  .Set("$ROI:", {"3", "60 50", "30 40", "10 20"})
                                  .Set("$MCS_TIME:", {"0.1"})
                                  .Set("$MCS_INPUT:", {"extern TTL"})
                                  .Set("$MEAS_TIM:", {"100.4 100.5"})
                                  .Text());
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.record->Roi[0][0], (core::RoiLimits{10, 20}));
    EXPECT_EQ(r.record->Roi[0][1], (core::RoiLimits{30, 40}));
    EXPECT_EQ(r.record->Roi[0][2], (core::RoiLimits{50, 60}));
    EXPECT_DOUBLE_EQ(r.values.dPrintDwellTime, 0.1);
    EXPECT_EQ(r.values.nPrintMcsInput, 0);
    EXPECT_EQ(r.record->dRealTime, 100.0);
    EXPECT_EQ(Read(BlockFile(Zef()).Set("$MEAS_TIM:", {"1 101.5"}).Text()).record->dRealTime, 102.0);

    // A count beyond the signed 32-bit range is the unsigned value.
    EXPECT_EQ(Read(OnlyData({"0 0", "3000000000"})).record->lData[0][0], 3000000000u);
    // Without "$ADC:" the amplitude channels follow the data, 4096 at most.
    const std::string amp8191 =
        OnlyData({"0 0", "1"}) + BlockFile("").Set("$MCS_AMP_DATA:", {"8191 8191", "7"}).Text();
    EXPECT_EQ(Read(amp8191).values.nPrintChannels[1], 4096);
    const std::string adcShort = amp8191 + BlockFile("").Set("$ADC:", {"1024", "0", "1023"}).Text();
    EXPECT_FALSE(Read(adcShort).accepted);
    // An MCS ROI ending at channel 128 where the data end at channel 100 (128 channels).
    std::vector<std::string> data = {"0 100"};
    data.resize(102, "1");
    EXPECT_FALSE(Read(OnlyData(data) + "$ROI:\r\n1\r\n5 128\r\n").accepted);
    EXPECT_TRUE(Read(OnlyData(data) + "$ROI:\r\n1\r\n5 127\r\n").accepted);
}

TEST_F(QuickReaderTest, KeysEndingAndRepeatingBlocksFollowTheKeyLineRules) {
    // "$END:" ends the reading before "$DATA:"; an empty file has no data at all.
    EXPECT_FALSE(Read("$END:\r\n" + OnlyData({"0 0", "1"})).accepted);
    EXPECT_FALSE(Read("").accepted);
    // A second "$DATA:" block is passed over.
    const ReadResult twice = Read(OnlyData({"0 0", "7"}) + "$DATA:\r\n0 0\r\n9\r\n");
    ASSERT_TRUE(twice.accepted);
    EXPECT_EQ(twice.record->lData[0][0], 7u);
    // A data block cut short by a key: the file is rejected, yet that key still starts its block (a broken
    // "$ROI:" that follows is read as a block, not skipped over).
    EXPECT_FALSE(Read(OnlyData({"0 3", "1", "2"}) + "$ROI:\r\n0\r\n").accepted);
    // A remark line holding "$" ends the remark there; the path line is never part of it.
    const ReadResult remark =
        Read("$SPEC_REM:\r\nA\r\n----------\r\nB\r\n/data/x.spe\r\n" + OnlyData({"0 0", "1"}));
    ASSERT_TRUE(remark.accepted);
    EXPECT_EQ(remark.record->sRemark1, QStringLiteral("A"));
    EXPECT_EQ(remark.record->sRemark2, QStringLiteral("B"));
    // A key inside a block the reader does not take selects its block.
    const ReadResult inside = Read("$VELTRA_INFO:\r\n$MCS_TIME:\r\n250\r\n" + OnlyData({"0 0", "1"}));
    ASSERT_TRUE(inside.accepted);
    EXPECT_EQ(inside.values.dPrintDwellTime, 250.0);
}

TEST_F(QuickReaderTest, ARejectedOrMissingFileLeavesTheRecordAndTheValuesAsTheyWere) {
    core::SpectrumRecord record;
    record.lData[0][5] = 1234;
    record.sRemark1 = QStringLiteral("kept");
    record.nRoiCount = {3, 4};
    PrintFileValues values;
    values.nPrintMcsInput = 2;
    values.dPrintDwellTime = 55;
    const QString path = dir.filePath(QStringLiteral("bad.spe"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BlockFile(Zef()).Set("$MODE:", {"MCA"}).Text().c_str());
    file.close();
    EXPECT_FALSE(ReadSpectrumFileForPrint(path, record, values));
    EXPECT_FALSE(ReadSpectrumFileForPrint(dir.filePath(QStringLiteral("none.spe")), record, values));
    EXPECT_EQ(record.lData[0][5], 1234u);
    EXPECT_EQ(record.sRemark1, QStringLiteral("kept"));
    EXPECT_EQ(record.nRoiCount, (std::array<int16_t, 2>{3, 4}));
    EXPECT_EQ(values.nPrintMcsInput, 2);
    EXPECT_EQ(values.dPrintDwellTime, 55.0);
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_EQ(seams.WarningSounds(), 0);
}

// ---- The report table's reader: the same rules, its own blocks, channel rule and calibration.

struct ReportRead {
    bool accepted = false;
    std::unique_ptr<core::SpectrumRecord> record = std::make_unique<core::SpectrumRecord>();
    spectrum_file::ReportFileValues values;
};

class ReportReaderTest : public QuickReaderTest {
protected:
    // Read as the report run does: after its reset, with marks in what the reader must leave alone.
    ReportRead ReadForReport(const std::string& text) {
        const QString path = WriteFile(text);
        ReportRead r;
        r.record->nRoiCount = {-1, -1};
        r.record->dRealTime = -1;
        r.record->lStartTime = 77;
        r.record->sRemark1 = QStringLiteral("kept");
        r.record->lData[2][0] = 9;
        r.values.fReportECalCoefficients = {7, 7, 7}; // marks: the reset clears them in the run
        r.values.fReportECalFit = {7, 7, 7};
        r.accepted = spectrum_file::ReadSpectrumFileForReport(path, *r.record, r.values);
        return r;
    }
    static std::string Counts(int first, int last) {
        std::string text = std::to_string(first) + " " + std::to_string(last) + "\r\n";
        for (int c = first; c <= last; ++c)
            text += "1\r\n";
        return text;
    }
};

TEST_F(ReportReaderTest, TheGoldenZefFileGivesItsRowsRoisRealTimeAndTheTwoPointCalibration) {
    const ReportRead r = ReadForReport(Zef());
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.values.nReportChannels, (std::array<int16_t, 2>{128, 128}));
    EXPECT_EQ(r.record->dRealTime, 600.0);
    EXPECT_EQ(r.record->lData[0][2], 79u);
    EXPECT_EQ(r.record->lData[1][0], 3u);
    EXPECT_EQ(r.record->nRoiCount, (std::array<int16_t, 2>{2, 0}));
    EXPECT_EQ(r.record->Roi[0][1], (core::RoiLimits{30, 45}));
    const float slope = (661.656982f - 32.099998f) / (50.0f - 10.5f);
    EXPECT_NEAR(r.values.fReportECalCoefficients[0], slope, 1e-4);
    EXPECT_NEAR(r.values.fReportECalCoefficients[1], 32.099998f - 10.5f * slope, 1e-3);
    EXPECT_EQ(r.values.fReportECalCoefficients[2], 0.0f);
    EXPECT_EQ(r.values.fReportECalChannels, (std::array<float, 3>{10.5f, 50.0f, 0.0f}));
    EXPECT_EQ(r.values.fReportECalEnergies, (std::array<float, 3>{32.099998f, 661.656982f, 0.0f}));
    EXPECT_EQ(r.values.fReportECalFit, (std::array<float, 3>{15.0f, -125.25f, 7.0f}));
    // Nothing else of the record changes.
    EXPECT_EQ(r.record->lStartTime, 77);
    EXPECT_EQ(r.record->sRemark1, QStringLiteral("kept"));
    EXPECT_EQ(r.record->lData[2][0], 9u);
}

TEST_F(ReportReaderTest, OnlyFourMcsCountsLeaveRoisAndCalibrationAsTheCallerSetThem) {
    const ReportRead r = ReadForReport(OnlyData({"0 3", "1", "2", "3", "4"}));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.values.nReportChannels, (std::array<int16_t, 2>{128, 128}));
    EXPECT_EQ(r.record->dRealTime, 0.0);
    EXPECT_EQ(r.record->lData[1][0], 0u);
    EXPECT_EQ(r.record->nRoiCount, (std::array<int16_t, 2>{-1, -1}));
    EXPECT_EQ(r.values.fReportECalCoefficients, (std::array<float, 3>{7, 7, 7}));
}

TEST_F(ReportReaderTest, ChannelCountsGoUpTo16384) {
    struct Case {
        std::string text;
        std::array<int16_t, 2> channels;
    };
    const Case cases[] = {
        {"$DATA:\r\n" + Counts(4990, 5000), {8192, 128}},
        {"$DATA:\r\n" + Counts(0, 1) + "$MCS_AMP_DATA:\r\n" + Counts(8180, 8191), {128, 8192}},
        {"$DATA:\r\n" + Counts(0, 1) + "$MCS_AMP_DATA:\r\n" + Counts(8190, 8192), {128, 16384}},
        {"$DATA:\r\n" + Counts(16364, 16383), {16384, 128}},
        {"$DATA:\r\n" + Counts(0, 1) + "$MCS_CHANNELS:\r\n512\r\n$ADC:\r\n1024\r\n0\r\n1023\r\n",
         {512, 1024}},
    };
    for (const Case& c : cases) {
        const ReportRead r = ReadForReport(c.text);
        ASSERT_TRUE(r.accepted) << c.text.substr(0, 40);
        EXPECT_EQ(r.values.nReportChannels, c.channels) << c.text.substr(0, 40);
    }
    const ReportRead last = ReadForReport("$DATA:\r\n" + Counts(16364, 16383));
    EXPECT_EQ(last.record->lData[0][16383], 1u);
}

TEST_F(ReportReaderTest, TheCalibrationFallsBackToAFitOfUsableSlopeOnly) {
    const std::string data = OnlyData({"0 1", "1", "2"});
    struct Case {
        const char* what;
        std::string blocks;
        std::array<float, 3> coefficients;
    };
    const Case cases[] = {
        {"fit alone, slope 0.5", "$ENER_FIT:\r\n3.0 0.5\r\n", {0.5f, 3.0f, 0.0f}},
        {"fit alone, slope below 0.001", "$ENER_FIT:\r\n3.0 0.0005\r\n", {0, 0, 0}},
        {"unusable points beside a fit",
         "$ENER_FIT:\r\n3.0 0.5\r\n$ENER_DATA:\r\n2\r\n5 100\r\n5 100\r\n",
         {0.5f, 3.0f, 0.0f}},
        {"unusable points, flat fit",
         "$ENER_FIT:\r\n3.0 0.0001\r\n$ENER_DATA:\r\n2\r\n5 100\r\n5 100\r\n",
         {0, 0, 0}},
        // Point channels beyond the 128 amplitude channels do not reject the file here.
        {"points beyond the channels", "$ENER_DATA:\r\n2\r\n100 100\r\n1000 1000\r\n", {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportRead r = ReadForReport(data + c.blocks);
        ASSERT_TRUE(r.accepted);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(r.values.fReportECalCoefficients[k], c.coefficients[k], 1e-5) << k;
    }
}

TEST_F(ReportReaderTest, BlocksOnlyThePrintoutTakesAreSkippedAndARejectionChangesNothing) {
    const std::string data = OnlyData({"0 1", "1", "2"});
    EXPECT_TRUE(ReadForReport("$MCS_TIME:\r\nsoon\r\n$MCS_INPUT:\r\nnone\r\n" + data).accepted)
        << "malformed dwell time and MCS input";
    EXPECT_TRUE(ReadForReport("$SPEC_REM:\r\nx\r\n$MEAS_TIM:\r\n5 9\r\n" + data).record->dRealTime == 9.0)
        << "a key line within the remark selects its block";

    const std::string bad[] = {BlockFile(Zef()).Set("$MODE:", {"MCA"}).Text(),
                               BlockFile(Zef()).Set("$ROI:", {"1", "10 200"}).Text(), "nothing"};
    for (const std::string& text : bad) {
        const ReportRead r = ReadForReport(text);
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(r.record->dRealTime, -1.0);
        EXPECT_EQ(r.record->nRoiCount, (std::array<int16_t, 2>{-1, -1}));
        EXPECT_EQ(r.values.nReportChannels, (std::array<int16_t, 2>{0, 0}));
        EXPECT_EQ(r.values.fReportECalCoefficients, (std::array<float, 3>{7, 7, 7}));
    }
    core::SpectrumRecord record;
    spectrum_file::ReportFileValues values;
    EXPECT_FALSE(
        spectrum_file::ReadSpectrumFileForReport(dir.filePath(QStringLiteral("none.spe")), record, values));
    EXPECT_TRUE(seams.messages.empty());
}

// Counts are read as File > Open reads them: the "-" of older files is the two's complement, and a count that
// is no plain 32-bit number (a blank line, too many digits, a fraction, a letter) leaves its block
// unfinished, so both quick readers reject the file instead of printing a wrong number or shifting later
// channels.
TEST_F(ReportReaderTest, CountsAreReadByTheFullReadersRule) {
    struct Case {
        const char* text;
        std::optional<uint32_t> count; // nothing: the file is rejected
    };
    const Case cases[] = {
        {"-294967296", 4000000000u}, {"4294967295", 4294967295u},   {"  12  ", 12u},
        {"", std::nullopt},          {"99999999999", std::nullopt}, {"4294967296", std::nullopt},
        {"12.5", std::nullopt},      {"12x", std::nullopt},         {"-4294967296", std::nullopt},
    };
    for (const char* key : {"$DATA:", "$MCS_AMP_DATA:"}) {
        const std::size_t row = std::string(key) == "$DATA:" ? 0 : 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + " \"" + c.text + "\"");
            BlockFile file(Zef());
            std::vector<std::string> lines = file.Lines(key);
            lines[6] = c.text; // channel 5
            const std::string text = file.Set(key, lines).Text();
            const ReadResult print = Read(text);
            const ReportRead report = ReadForReport(text);
            EXPECT_EQ(print.accepted, c.count.has_value());
            EXPECT_EQ(report.accepted, c.count.has_value());
            if (!c.count)
                continue;
            EXPECT_EQ(print.record->lData[row][5], *c.count);
            EXPECT_EQ(report.record->lData[row][5], *c.count);
            EXPECT_EQ(report.record->lData[row][6], std::stoul(lines[7]))
                << "later channels keep their place";
        }
    }
}

// A file cut inside the last count of a data block ("     704" cut to "     7", no line end) is rejected;
// with its line end the same count is read.
TEST_F(ReportReaderTest, ALastCountWithoutItsLineEndRejectsTheFile) {
    const std::string golden = Zef();
    const std::size_t last = golden.find("     704\r\n$");
    ASSERT_NE(last, std::string::npos);
    const std::string cut = golden.substr(0, last + 6);
    EXPECT_FALSE(Read(cut).accepted);
    EXPECT_FALSE(ReadForReport(cut).accepted);
    const std::string whole = golden.substr(0, last + 10);
    const ReadResult print = Read(whole);
    ASSERT_TRUE(print.accepted);
    EXPECT_EQ(print.record->lData[0][127], 704u);
    EXPECT_TRUE(ReadForReport(whole).accepted);
    EXPECT_FALSE(Read(OnlyData({"0 1", "5"}) + "7").accepted) << "a file of only a data block";
}

// The invariant behind both: over every file of the fuzz corpora and of the test data, wherever the quick
// readers and the full reader both take a data block, they hold the same counts.
TEST(QuickAndFullReaders, HoldTheSameCountsWhereverBothTakeADataBlock) {
    const QDir data(QStringLiteral(VELTRA_TEST_DATA));
    QStringList directories{data.path()};
    for (const QString& corpus :
         QDir(data.filePath(QStringLiteral("../fuzz/corpus"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        directories << data.filePath(QStringLiteral("../fuzz/corpus/") + corpus);
    int files = 0;
    for (const QString& directory : directories) {
        for (const QFileInfo& info : QDir(directory).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
            const QByteArray bytes = file.readAll();
            const auto disagreement = reader_agreement::FirstDisagreement(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            EXPECT_FALSE(disagreement) << info.filePath().toStdString() << ": " << *disagreement;
            ++files;
        }
    }
    EXPECT_GT(files, 900) << "the corpora were found";
}

} // namespace
