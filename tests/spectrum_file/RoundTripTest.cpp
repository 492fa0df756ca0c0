// A spectrum written by the full writer and read back by the full reader comes back field by field.
#include "core/Progress.h"
#include "platform/qornfncs/QornFncs.h"
#include "spectrum_file/FileIdentity.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "spectrum_file/SpectrumFileVars.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/spectrum_file/GoldenSpectra.h"
#include "tests/support/Fixtures.h"
#include "tests/support/QtPrinting.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <utility>

using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// Fills the shared S() state with a golden spectrum, writes it to a file in a temporary directory,
// parses that file and compares the parsed content with the state still held in S(). Since most
// expected values are taken from S() after the read, a test must make its changes before the write
// and leave the spectrum alone until the comparisons are done. The device-dependent fields are
// compared in the tests themselves, and the shared ones in ExpectCommonFields. Further tests cover
// the identity taken from a file, the progress window and the hand-over to the read continuation.
class RoundTripTest : public testing_support::VeltraTest {
protected:
    // Writes the spectrum in memory and reads the file back with every open option on.
    SpectrumFileContent WriteAndRead() {
        // The name is fixed, so a second call in the same test replaces the first file. The
        // time-per-channel test relies on this name when it opens the file for a look at its raw
        // bytes.
        const QString path = dir_.filePath(QStringLiteral("round.spe"));
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(WriteSpectrumFile(path));
        auto content = ReadSpectrumFileContent(path, false);
        EXPECT_TRUE(content.has_value());
        // After a failed read the caller gets a default content. Its comparisons then fail one by
        // one instead of dereferencing an empty optional.
        return content ? std::move(*content) : SpectrumFileContent{};
    }

    void ExpectCleanRead(const SpectrumFileContent& c) {
        // The four masks are joined with OR, so one bit left in any of them makes the result
        // non-zero. A ToRead bit stands for a block that was not met, an Incomplete bit for one
        // that was met but did not pass.
        EXPECT_EQ(c.lDataToRead | c.lDataIncomplete | c.lSetupToRead | c.lSetupIncomplete, 0u);
        EXPECT_EQ(c.sMissingBlocks, "");
        EXPECT_EQ(c.sFaultyBlocks, "");
    }

    // The fields that every model writes and reads alike.
    void ExpectCommonFields(const SpectrumFileContent& c) {
        // These are references into the live state, not copies made before the write, so whatever
        // a test assigned to the spectrum is what is expected here.
        const auto& sp = S().main.tSpectrum;
        const auto& st = sp.tMcaState;
        // Only the beginning is compared, because the version number that follows may change.
        EXPECT_TRUE(
            c.sApplicationLine.startsWith(QStringLiteral("AP# VLTR (Veltra for Inspectors) Version ")));
        // The expected remark goes through SafeBlockText as well, since the file holds the
        // converted text and not necessarily the one in memory.
        EXPECT_EQ(c.sReadRemark[1], SafeBlockText(sp.sRemark1));
        EXPECT_EQ(c.sReadRemark[2], SafeBlockText(sp.sRemark2));
        EXPECT_EQ(c.bReadTrendOn, sp.bTrendAnalysisOn);
        const auto& in = sp.Inspection;
        // Item texts can change on their way into the file: the KIB test stores "M,B" and gets
        // "M;B" back. Comparing with the raw text would fail for such input.
        const auto safe = [](const QString& text) { return SafeItemText(text); };
        EXPECT_EQ(c.sReadInspectionNumber,
                  (std::array{safe(in.sInspectionNumber1), safe(in.sInspectionNumber2)}));
        EXPECT_EQ(c.sReadInspectionDate, safe(in.sDate));
        EXPECT_EQ(c.sReadInspector, (std::array{safe(in.sInspector1), safe(in.sInspector2)}));
        EXPECT_EQ(c.sReadSection, (std::array{safe(in.sSection1), safe(in.sSection2)}));
        EXPECT_EQ(c.sReadFacilityName, safe(in.sFacilityName));
        EXPECT_EQ(c.sReadFacilityCode, safe(in.sFacilityCode));
        EXPECT_EQ(c.sReadMba, safe(in.sMba));
        EXPECT_EQ(c.sReadStratum, safe(in.sStratum));
        EXPECT_EQ(c.sReadItemDescription, safe(in.sItemDescription));
        // The reactor type is expected back only when trend analysis is on; otherwise the field
        // must be empty even if the inspection record holds a text.
        EXPECT_EQ(c.sReadReactorType, sp.bTrendAnalysisOn ? safe(in.sReactorType) : QString());
        EXPECT_EQ(c.sReadInstrumentCode, safe(in.sInstrumentCode));
        EXPECT_EQ(c.sReadDeviceId, safe(in.sDeviceId));
        EXPECT_EQ(c.sReadComputerId, (std::array{safe(in.sComputerId1), safe(in.sComputerId2)}));
        EXPECT_EQ(c.sReadDetectorType, safe(in.sDetectorType));
        EXPECT_EQ(c.sReadDetectorId, (std::array{safe(in.sDetectorId1), safe(in.sDetectorId2)}));
        EXPECT_EQ(c.sReadPreamplifierType, safe(in.sPreamplifierType));
        EXPECT_EQ(c.sReadPreamplifierId, (std::array{safe(in.sPreamplifierId1), safe(in.sPreamplifierId2)}));

        const double start =
            qornfncs::SecondsToDouble2(static_cast<uint32_t>(sp.lStartTime), qornfncs::NowAsDateValue());
        // Date values count days, so 0.5 / 86400 is half a second, about 0.0000058 of a day. The
        // start time has whole seconds, so this is enough to tell neighbouring seconds apart.
        EXPECT_NEAR(c.dReadDate, start, 0.5 / 86400);
        // The real time comes back twice, as whole seconds rounded down and with its fraction. The
        // 3600.5 s of the KIB test must give 3600 here and 3600.5 in the next check.
        EXPECT_EQ(c.lReadRealTimeS, static_cast<int32_t>(std::floor(sp.dRealTime)));
        // The tolerance is half a unit of the fourth decimal place.
        EXPECT_NEAR(c.dReadRealTime, sp.dRealTime, 0.00005);
        EXPECT_EQ(c.lReadDeadTime, static_cast<uint32_t>(sp.lDeadTime));

        const int mcs = st.nMcsChannels;
        // The content keeps the index of the last channel, not the number of channels: 256
        // channels give 255.
        EXPECT_EQ(c.nReadLastChannel[core::row::Mcs], mcs - 1);
        // ASSERT ends the comparison at the first wrong channel, so a shifted row does not report
        // every channel. It returns from this method only; the calling test carries on with its
        // own checks.
        for (int ch = 0; ch < mcs; ++ch)
            ASSERT_EQ(c.lReadData[core::row::Mcs][static_cast<std::size_t>(ch)],
                      sp.lData[core::row::Mcs][static_cast<std::size_t>(ch)])
                << ch;
        EXPECT_EQ(c.nReadRoiCount[0], sp.nRoiCount[0]);
        // The loop runs over the number of regions that were written. Entries beyond that count
        // are not compared and may hold anything.
        for (std::size_t k = 0; k < static_cast<std::size_t>(sp.nRoiCount[0]); ++k)
            EXPECT_EQ(c.tReadRoi[0][k], sp.Roi[0][k]);

        EXPECT_FLOAT_EQ(c.fReadECalFit[0], sp.fECalFitSlope);
        EXPECT_FLOAT_EQ(c.fReadECalFit[1], sp.fECalFitOffset);
        EXPECT_EQ(c.nReadECalXPoints, sp.nECalPoints);
        for (std::size_t k = 0; k < static_cast<std::size_t>(sp.nECalPoints); ++k) {
            EXPECT_NEAR(c.fReadECalXChannels[k], sp.fECalManCh[k], 1e-6);
            EXPECT_NEAR(c.fReadECalXEnergies[k], sp.fECalManKev[k], 1e-6);
        }
        EXPECT_EQ(c.cyReadCounts, sp.cyCounts);

        const auto& f = c.tFileMcaState;
        // The mode is compared with a fixed 1 and not with the state in memory. The block text
        // "MCA" reads as 0, so this check also tells the two modes apart.
        EXPECT_EQ(f.nMode, 1);
        EXPECT_EQ(f.nAdcChannels, st.nAdcChannels);
        EXPECT_EQ(f.nAdcLowerLevel, st.nAdcLowerLevel);
        EXPECT_EQ(f.nAdcUpperLevel, st.nAdcUpperLevel);
        EXPECT_EQ(f.nPzcValue, st.nPzcValue);
        EXPECT_EQ(f.nPzcValue2, st.nPzcValue2);
        EXPECT_EQ(f.nPzcValue3, st.nPzcValue3);
        EXPECT_EQ(f.nFastDiscriminator, st.nFastDiscriminator);
        EXPECT_EQ(f.nSlowDiscriminator, st.nSlowDiscriminator);
        EXPECT_EQ(f.nCoarseGain, st.nCoarseGain);
        EXPECT_EQ(f.nFineGain, st.nFineGain);
        EXPECT_EQ(f.nShapingTimeSelect, st.nShapingTimeSelect);
        EXPECT_EQ(f.nAdcInputMode, st.nAdcInputMode);
        EXPECT_EQ(f.nInputPolarity, st.nInputPolarity);
        EXPECT_EQ(f.nPileUpRejection, st.nPileUpRejection);
        EXPECT_EQ(f.nMcsChannels, st.nMcsChannels);
        EXPECT_EQ(f.nMcsInputType, st.nMcsInputType);
        EXPECT_EQ(f.nSweeps, st.nSweeps);
        // This value is kept in the spectrum itself, not in its tMcaState, although the reader
        // puts it into the state record of the file.
        EXPECT_EQ(f.nTdf, sp.nTdf);
        EXPECT_EQ(c.nReadRepeatMode, S().main.nRepeatMode);
        EXPECT_EQ(c.nReadHighVoltage, st.nHighVoltage);
        // The signed text is left in S().spectrumFile and not in the content, so this check has to
        // follow a read. Polarity 0 gives "+ " and any other value "- "; the sign and the number
        // are separated by a space.
        EXPECT_EQ(S().spectrumFile.FileHighVoltageText,
                  QString(st.nHvPolarity == 0 ? "+ " : "- ") + QString::number(st.nHighVoltage));
        // Only the upper four bits of the preamplifier power are expected back. The 0xA0 of the
        // KIB test passes the mask unchanged, while lower bits would be dropped from the expected
        // value.
        EXPECT_EQ(S().spectrumFile.FilePreampPower, sp.tMcaPower.lPreampPower & 0xF0);
    }

    // Each test has its own fixture object and with it its own directory, which is deleted
    // together with its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

} // namespace

TEST_F(RoundTripTest, ZefSpectrumComesBackFieldByField) {
    FillGoldenZef(S());
    InstallDebugInfoSource(nullptr);
    S().main.bDebugWindowShown = false;
    auto& sp = S().main.tSpectrum;
    // Two regions are put into the second row so that the amplitude regions have something to
    // bring back. They must be set before WriteAndRead, as sp refers to the state that is written.
    sp.nRoiCount[1] = 2;
    sp.Roi[1][0] = {52, 68};
    sp.Roi[1][1] = {70, 90};
    const SpectrumFileContent c = WriteAndRead();
    // The masks are checked first: if a block was not read at all, this failure explains the field
    // mismatches that follow it.
    ExpectCleanRead(c);
    ExpectCommonFields(c);

    EXPECT_EQ(c.sReadDeviceType, "MCA-ZEF");
    // The number is set right in four places: 3012 fills them, while the KIB's 417 comes back with
    // an extra space in front.
    EXPECT_EQ(c.sReadSerialLine, "SN# 3012");
    EXPECT_EQ(c.sReadHardwareLine, "HW# 0203");
    EXPECT_EQ(c.sReadFirmwareLine, "FW# 2003");
    // The trace row is not in this list because ExpectCommonFields has already compared it over
    // all its channels.
    for (int row : {core::row::Mca, core::row::RejectedMcs, core::row::RejectedMca, core::row::Additional})
        for (std::size_t ch = 0; ch < 128; ++ch)
            ASSERT_EQ(c.lReadData[row][ch], sp.lData[row][ch]) << row << ":" << ch;
    // The rows and the regions each have a flag that says they were present in the file. Without
    // these checks, a row that was never read could pass for one that holds zeros.
    EXPECT_TRUE(c.bReadAmpData && c.bReadRejectedMcs && c.bReadRejectedAmp && c.bReadAdditional &&
                c.bReadAmpRois);
    EXPECT_EQ(c.sReadAdditionalLabel, "neutrons");
    EXPECT_EQ(c.nReadRoiCount[1], 2);
    EXPECT_EQ(c.tReadRoi[1][1], (core::RoiLimits{70, 90}));
    EXPECT_EQ(c.lReadPurCounter, sp.lPurCounter);
    EXPECT_EQ(c.lReadTrendMinRate, sp.Trend99.lMinCountingRate);
    EXPECT_EQ(c.lReadTrendMaxRate, sp.Trend99.lMaxCountingRate);
    EXPECT_EQ(c.nReadTrendWidth, sp.Trend99.nIntervalWidth);
    EXPECT_EQ(c.nReadTrendMinPeriod, sp.Trend99.nMinPeriod);
    EXPECT_EQ(c.nReadTrendMaxPeriod, sp.Trend99.nMaxPeriod);
    EXPECT_EQ(c.fReadTrendErrorProbability, sp.Trend99.fErrorProbability);
    EXPECT_EQ(c.sReadTrendResult, sp.sTrendResult);
    EXPECT_EQ(c.sReadTrendErrors, sp.sTrendErrors);
    EXPECT_EQ(c.byReadRs232Input, sp.byExtRs232Data);

    const auto& zef = sp.tMcaStateZef;
    const auto& ex = sp.tMcaStateZefEx;
    // The threshold has two holders. This one counts tenths, so a written 2.5 is 25 here, while
    // nThreshold of the file's state record keeps the whole part.
    EXPECT_EQ(c.nReadThresholdTenths, zef.nThreshold);
    EXPECT_EQ(c.nReadOffsetDac, zef.nOffsetDac);
    EXPECT_EQ(c.byReadTriggerFilter, zef.byTriggerFilterHigh);
    EXPECT_EQ(c.nReadFlatTop, zef.nFlatTopTime);
    // The five trigger parameters stand together in one block of the file but come from three
    // state records: 0 and 2 from the ZEF state, 1 from its Ex record, 3 and 4 from Ex3. A change
    // to one of these records has to keep that assignment.
    EXPECT_EQ(c.nReadTriggerParam0, zef.nTriggerThresholdCoefficient);
    EXPECT_EQ(c.nReadTriggerParam1, ex.nTriggerThresholdCoefficientDirect);
    EXPECT_EQ(c.lReadTriggerParam2, zef.lFixedTriggerThreshold);
    EXPECT_EQ(c.nReadTriggerParam3, sp.tMcaStateZefEx3.nFixedThresholdDirectInput);
    EXPECT_EQ(c.nReadTriggerParam4, sp.tMcaStateZefEx3.nFixedBaselineDirectInput);
    EXPECT_EQ(c.byReadBaselineRestoring, zef.byBaselineRestoring);
    EXPECT_EQ(c.nReadLfRejection, zef.nEvalFilterType);
    EXPECT_EQ(c.byReadJitter, zef.byJitterCorrection);
    EXPECT_EQ(c.byReadGatingMode, zef.byGatingMode);
    EXPECT_EQ(c.byReadGatingPolarity, zef.byGatingPolarity);
    // The shift comes back as one byte, so only the low eight bits of the wider field in memory
    // can be compared.
    EXPECT_EQ(c.byReadGatingShift, zef.lGatingShift & 0xFF);
    EXPECT_EQ(c.bReadRejectedOn, sp.bRejectedSpectrumOn);
    EXPECT_EQ(c.nReadCoreClock, zef.nCoreClock);
    // The index runs over the six parts A to F of the extension port, with A at 0.
    for (std::size_t part = 0; part < 6; ++part)
        EXPECT_EQ(c.byReadPortFeature[part], ex.byExtPortFeature[part]) << part;
    EXPECT_EQ(c.byReadPortPolarity, ex.byExtPolarity[0]);
    EXPECT_EQ(c.lReadPulserBPeriod, static_cast<uint32_t>(ex.lExtPulser1Period));
    EXPECT_EQ(c.lReadPulserBWidth, static_cast<uint32_t>(ex.lExtPulser1Width));
    // Pulser F is held in the Ex2 record, unlike pulser B above, which is in Ex.
    EXPECT_EQ(c.lReadPulserFPeriod, static_cast<uint32_t>(sp.tMcaStateZefEx2.lExtPulser3Period));
    EXPECT_EQ(c.lReadPulserFWidth, static_cast<uint32_t>(sp.tMcaStateZefEx2.lExtPulser3Width));
    EXPECT_EQ(c.nReadRs232Divisor, static_cast<uint16_t>(ex.nExtRs232Divisor));
    EXPECT_EQ(c.nReadRs232Format, ex.nExtRs232Format);
    EXPECT_EQ(c.nReadMinEventDistance, sp.tMcaStateZefEx2.nMinEventDistance);
    EXPECT_EQ(c.sReadStabSwitch, "on");
    EXPECT_EQ(c.nReadStabSetting, sp.nStabUserSetting);
    // The limits of the stabilisation region are in the common MCA state, while the time and the
    // area below come from the system data.
    EXPECT_EQ(c.tFileMcaState.nStabRoiBegin, sp.tMcaState.nStabRoiBegin);
    EXPECT_EQ(c.tFileMcaState.nStabRoiEnd, sp.tMcaState.nStabRoiEnd);
    EXPECT_EQ(c.nReadStabTime, sp.tMcaSystemData.nStabTime);
    EXPECT_EQ(c.lReadStabArea, sp.tMcaSystemData.lStabArea);
    // Both sides count tenths of a millisecond, so no conversion is needed for a ZEF. The KIB test
    // has to multiply by 100.
    EXPECT_EQ(c.lReadTimePerChannel, static_cast<int32_t>(zef.lTimePerChannel));
    EXPECT_EQ(S().spectrumFile.FileShapingTime, sp.nShapingTime);
    EXPECT_EQ(S().spectrumFile.FileInhibitModeText, "Canberra HPGe");

    // The status blocks come back as the texts that a later save carries over.
    EXPECT_EQ(c.sReadPdCountsBlock, "$PD_COUNTS:\r\n131073");
    EXPECT_EQ(c.sReadBtBlock, "$BT:\r\n123456");
    EXPECT_EQ(c.sReadStabOffsetBlock, "$STAB_OFFSET:\r\n-12");
    EXPECT_EQ(c.sReadRecErrorCounterBlock, "$REC_ERROR_COUNTER:\r\n1");
    // Only the first and the last reading are fixed here. The ending also shows that the text is
    // kept without a closing line break.
    EXPECT_TRUE(c.sReadPowerStateText.startsWith("$POWER_STATE:\r\nI+12=  35mA\r\n"));
    EXPECT_TRUE(c.sReadPowerStateText.endsWith("U-24=0.000V"));
    EXPECT_EQ(c.sReadTemperatureBlock, "$TEMPERATURE:\r\n-17.74\r\n37.50");
    EXPECT_EQ(c.sReadDateText, "03/02/2026 08:15:30\r\n03/02/2026 08:15:30 UTC");
}

// Times per channel whose 0.1 ms digit is a 5: rounding to whole milliseconds would make them 0 and 1234 ms.
TEST_F(RoundTripTest, ZefTimePerChannelKeepsItsTenthOfAMillisecond) {
    // The field counts tenths of a millisecond: 5 units are written as 0.5 and 12345 units as
    // 1234.5.
    for (const auto& [units, line] : {std::pair{5u, "0.5"}, std::pair{12345u, "1234.5"}}) {
        // The state is filled anew on each turn, so nothing from the previous write and read
        // reaches the next one except the file, which is overwritten.
        FillGoldenZef(S());
        InstallDebugInfoSource(nullptr);
        S().main.bDebugWindowShown = false;
        S().main.tSpectrum.tMcaStateZef.lTimePerChannel = units;
        const SpectrumFileContent c = WriteAndRead();
        ExpectCleanRead(c);
        EXPECT_EQ(c.lReadTimePerChannel, static_cast<int32_t>(units)) << line;
        QFile file(dir_.filePath(QStringLiteral("round.spe")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bytes are checked as well as the parsed value, since a matching error in writer and
        // reader would cancel out in a round trip. The header before and the line end after the
        // number fix the whole line, so "0.50" would not pass for "0.5".
        EXPECT_TRUE(file.readAll().contains(QByteArray("$MCS_TIME:\r\n") + line + "\r\n")) << line;
    }
}

TEST_F(RoundTripTest, KibSpectrumComesBackFieldByField) {
    FillGoldenKib(S());
    auto& sp = S().main.tSpectrum;
    sp.tMcaState.nMcsInputType = 1;
    // The amplitude row is enlarged to 1024 channels, and the upper level of 1000 stays inside it.
    // Both are needed for a $ADC block that the reader accepts.
    sp.tMcaState.nAdcChannels = 1024;
    sp.tMcaState.nAdcUpperLevel = 1000;
    sp.tMcaState.nHvPolarity = 1;
    sp.tMcaPower.lPreampPower = 0xA0;
    sp.lStartTime = 1000000000;
    // The half second makes the whole-second field and the exact field differ, so mixing them up
    // is noticed.
    sp.dRealTime = 3600.5;
    sp.lDeadTime = 2500000;
    // This count is larger than 4294967295, so it would be cut if it passed through a 32-bit
    // integer on either side.
    sp.cyCounts = 123456789012;
    // A remark of several lines has to stay one remark and must not be taken for further blocks.
    sp.sRemark1 = QStringLiteral("first\r\nsecond\r\nthird");
    sp.sRemark2 = QStringLiteral("other");
    sp.Inspection.sInspector1 = QStringLiteral("Anna");
    sp.Inspection.sInspector2 = QStringLiteral("Olsen");
    // The comma is there on purpose: the check at the end of the test expects a semicolon in its
    // place.
    sp.Inspection.sMba = QStringLiteral("M,B");
    sp.nRoiCount = {3, 1};
    // The third region ends at 255, the last of the 256 trace channels, so the upper edge of the
    // range is covered too.
    sp.Roi[0] = {core::RoiLimits{1, 5}, {10, 20}, {200, 255}};
    sp.Roi[1][0] = {100, 900};
    // With two points in use the third entry of both arrays is only filler, and ExpectCommonFields
    // does not look at it.
    sp.nECalPoints = 2;
    sp.fECalManCh = {100.0f, 900.0f, 0.0f};
    sp.fECalManKev = {122.0f, 1332.5f, 0.0f};
    // A straight line through the two points would have the slope 1210.5 / 800 = 1.513125. As
    // 1.5125 is expected back, the fit must come from the file and not be worked out again from
    // the points.
    sp.fECalFitSlope = 1.5125f;
    sp.fECalFitOffset = -29.25f;
    // The squares differ from channel to channel and reach 1046529 at channel 1023, so a row that
    // is shifted or cut to 16 bits does not compare equal.
    for (std::size_t ch = 0; ch < 1024; ++ch)
        sp.lData[core::row::Mca][ch] = static_cast<uint32_t>(ch * ch);
    const SpectrumFileContent c = WriteAndRead();
    ExpectCleanRead(c);
    ExpectCommonFields(c);
    EXPECT_EQ(c.sReadDeviceType, "MCA-KIB");
    EXPECT_EQ(c.sReadSerialLine, "SN#  417");
    EXPECT_EQ(c.sReadFirmwareLine, "FW# 0107");
    EXPECT_EQ(c.tFileMcaState.nThreshold, sp.tMcaState.nThreshold);
    // A KIB counts its time per channel in steps of 10 ms, the content in tenths of a millisecond.
    // One step is therefore 100 units.
    EXPECT_EQ(c.lReadTimePerChannel, sp.tMcaState.nTimePerChannel * 100);
    EXPECT_EQ(c.nReadLastChannel[core::row::Mca], 1023);
    for (std::size_t ch = 0; ch < 1024; ++ch)
        ASSERT_EQ(c.lReadData[core::row::Mca][ch], ch * ch) << ch;
    EXPECT_EQ(c.tReadRoi[1][0], (core::RoiLimits{100, 900}));
    EXPECT_EQ(c.sReadMba, "M;B");
    // A KIB file brings no temperature and no stabilisation switch, yet ExpectCleanRead passed
    // above. Blocks that belong to the ZEF must not be reported as missing here.
    EXPECT_EQ(c.sReadTemperatureBlock, "");
    EXPECT_EQ(c.sReadStabSwitch, "");
}

// A spectrum read from a KIB file is saved while the state holds a ZEF. The second file must still
// name the KIB, so the identity of the file takes precedence over that of the analyser.
TEST_F(RoundTripTest, ReadingAgainAndSavingWritesTheFilesIdentity) {
    FillGoldenKib(S());
    const QString kibPath = dir_.filePath(QStringLiteral("kib.spe"));
    ASSERT_TRUE(WriteSpectrumFile(kibPath));
    const auto content = ReadSpectrumFileContent(kibPath, false);
    ASSERT_TRUE(content);
    // What the take-over does with the identity: the spectrum now belongs to the KIB of the file.
    SpectrumFileVars file;
    // The texts below are accompanied by this flag, which marks the identity as valid.
    // ClearFileIdentity has to take back both.
    file.bFileIdentityInForce = true;
    file.FileDeviceType = content->sReadDeviceType;
    file.FileSerialLine = content->sReadSerialLine;
    file.FileHardwareLine = content->sReadHardwareLine;
    file.FileFirmwareLine = content->sReadFirmwareLine;
    file.FileDateText = content->sReadDateText;
    file.FilePowerStateText = content->sReadPowerStateText;
    file.FilePdCountsBlock = content->sReadPdCountsBlock;
    file.FileBtBlock = content->sReadBtBlock;
    FillGoldenZef(S());
    // The identity is put in place after FillGoldenZef, so that the write sees ZEF data together
    // with the KIB identity.
    S().spectrumFile = file;
    InstallDebugInfoSource(nullptr);
    const QString again = dir_.filePath(QStringLiteral("again.spe"));
    ASSERT_TRUE(WriteSpectrumFile(again));
    const auto reread = ReadSpectrumFileContent(again, false);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->sReadDeviceType, "MCA-KIB");
    EXPECT_EQ(reread->sReadSerialLine, "SN#  417");
    EXPECT_EQ(reread->sReadPowerStateText, content->sReadPowerStateText);
    // The golden ZEF writes this block and the next when no file identity is in force, as the
    // first test shows. Empty texts therefore prove that the choice of blocks follows the file's
    // device.
    EXPECT_EQ(reread->sReadTemperatureBlock, "");
    EXPECT_EQ(reread->sReadStabOffsetBlock, "");

    ClearFileIdentity();
    EXPECT_FALSE(S().spectrumFile.bFileIdentityInForce);
    EXPECT_EQ(S().spectrumFile.FilePowerStateText, "");
}

namespace {
// Records what the file routines show in the progress window.
class ProgressRecorder : public core::ProgressWindow {
public:
    // The recorder registers itself for its lifetime and the destructor removes it again, so it
    // must not outlive its scope. Two of them at once would not work: the first one destroyed
    // would remove the other.
    ProgressRecorder() { core::InstallProgressWindow(this); }
    ~ProgressRecorder() override { core::InstallProgressWindow(nullptr); }
    void Load() override { ++loads; }
    void SetLabel(const QString& text) override { labels << text; }
    void SetRange(float, float max) override { maximum = max; }
    void SetValue(float v) override { value = v; }
    void Increment() override {
        ++steps;
        // The value stops at the maximum, so reaching it shows that enough steps were made, not
        // that their number was exact. The unclamped number is in steps.
        value = std::min(value + 1, maximum);
    }
    void Unload() override { ++unloads; }

    int loads = 0;
    int unloads = 0;
    int steps = 0;
    float maximum = 0;
    float value = 0;
    QStringList labels;
};
} // namespace

TEST_F(RoundTripTest, WritingAndReadingShowTheirProgressAndCloseIt) {
    FillGoldenZef(S());
    InstallDebugInfoSource(nullptr);
    const QString path = dir_.filePath(QStringLiteral("p.spe"));
    {
        // The inner scopes give each operation a recorder with fresh counters.
        ProgressRecorder progress;
        ASSERT_TRUE(WriteSpectrumFile(path));
        EXPECT_EQ(progress.labels, QStringList{QStringLiteral("Writing spectrum file.")});
        // 128 / 128 + 50 + 14 for the ZEF, one more row of each for the amplitude, the trace and the rejected
        // rows.
        EXPECT_FLOAT_EQ(progress.maximum, 1 + 50 + 14 + 1 + 1 + 1 + 1);
        // The maximum is 69. More than 60 single steps show that the bar really advances and is
        // not just set to its end.
        EXPECT_GT(progress.steps, 60);
        EXPECT_FLOAT_EQ(progress.value, progress.maximum);
        EXPECT_EQ(progress.unloads, progress.loads);
    }
    {
        ProgressRecorder progress;
        // The directory "missing" does not exist, so the file cannot be created.
        EXPECT_FALSE(WriteSpectrumFile(dir_.filePath(QStringLiteral("missing/p.spe"))));
        EXPECT_EQ(progress.loads, 1);
        EXPECT_EQ(progress.unloads, 1) << "a failed write closes the window too";
    }
    {
        ProgressRecorder progress;
        ASSERT_TRUE(ReadSpectrumFileContent(path, false));
        EXPECT_EQ(progress.labels, QStringList{QStringLiteral("Reading spectrum file.")});
        // The maximum depends on the file size by integer division, which drops the remainder:
        // 16100 bytes give 100 + 74 = 174.
        EXPECT_FLOAT_EQ(progress.maximum, static_cast<float>(QFileInfo(path).size() / 160 + 74));
        EXPECT_FLOAT_EQ(progress.value, progress.maximum);
        EXPECT_EQ(progress.unloads, 1);
    }
}

TEST_F(RoundTripTest, ReadHandsTheContentToItsContinuation) {
    FillGoldenKib(S());
    const QString path = dir_.filePath(QStringLiteral("c.spe"));
    ASSERT_TRUE(WriteSpectrumFile(path));
    // Without the verification and take-over nothing of a file comes into force.
    EXPECT_FALSE(ReadSpectrumFile(path, false));

    QString seenPath;
    bool seenSetup = false;
    int16_t seenChannels = 0;
    // The continuation decides the outcome: ReadSpectrumFile was false without it and is true when
    // it returns true. It gets the path, the setup choice of the caller and the parsed content.
    InstallReadContinuation([&](const QString& p, bool setup, SpectrumFileContent& content) {
        seenPath = p;
        seenSetup = setup;
        seenChannels = content.tFileMcaState.nMcsChannels;
        return true;
    });
    EXPECT_TRUE(ReadSpectrumFile(path, true));
    EXPECT_EQ(seenPath, path);
    EXPECT_TRUE(seenSetup);
    EXPECT_EQ(seenChannels, 256);
    // The path is emptied so that the last check can tell whether the continuation was called
    // again.
    seenPath.clear();
    // The message has to be announced before the read that causes it. Its three parts, the
    // headline, the path and the system's reason, are separated by a bare carriage return.
    seams.ExpectMessage(QStringLiteral("Cannot read this spectrum file.\r") +
                        dir_.filePath(QStringLiteral("none.spe")) +
                        QStringLiteral("\rNo such file or directory"));
    EXPECT_FALSE(ReadSpectrumFile(dir_.filePath(QStringLiteral("none.spe")), false));
    EXPECT_EQ(seenPath, "") << "a file that cannot be opened is not handed on";
    // The lambda holds references to local variables of this test and must be removed before they
    // go out of scope.
    InstallReadContinuation(nullptr);
}
