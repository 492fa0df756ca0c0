// The text report: two reports byte for byte as written by hand from its layout, its progress in the progress
// window and in the trend window's line, and a failed write that leaves the old file and the spectrum
// unsaved.
#include "printing/ReportFile.h"
#include "core/Progress.h"
#include "platform/trend99/TrendCredit.h"
#include "printing/ToolkitFile.h"
#include "tests/printing/ExportTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserFileRights.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using printing_test::ReadAll;

// Pads the minor number to two digits and the patch number to four, so 1, 2 and 3 give
// "1.02.0003". Both expected reports below call this while they are being initialised, so their
// "AP#" line follows the build's version macros and needs no editing when the version changes.
std::string Version() {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d.%04d", VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR,
                  VELTRA_VERSION_PATCH);
    return text;
}

// A KIB measurement with TREND99 on, a three-point calibration with a negative offset, ROIs on both views (an
// amplitude ROI of two channels has no centroid) and the supply figures the analyser kept.
void FillKib(core::ProgramState& s) {
    auto& sp = s.main.tSpectrum;
    sp.nMcaModel = devlink::model::Kib;
    sp.sRemark1 = QStringLiteral("Seal 0815 intact");
    sp.sRemark2.clear();
    auto& in = sp.Inspection;
    in.sInspectionNumber1 = "2026";
    in.sInspectionNumber2 = "17";
    // Free text that the report copies as it stands. It is independent of lStartTime, which
    // supplies the "Start Time" line, so the two dates agree here only because both are set to the
    // same day.
    in.sDate = "03/02/2026";
    in.sInspector1 = "Ann Lee";
    in.sInspector2 = "Bo Kim";
    in.sSection1 = "SG";
    in.sSection2 = "OA";
    in.sFacilityName = "Reactor North";
    in.sFacilityCode = "RN-1";
    in.sMba = "MB01";
    in.sStratum = "S2";
    in.sItemDescription = "Fuel pond";
    in.sReactorType = "PWR";
    in.sInstrumentCode = "HM-5";
    in.sDeviceId = "1234";
    in.sComputerId1 = "PC1";
    in.sDetectorType = "NaI 2x2";
    in.sDetectorId1 = "D1";
    in.sDetectorId2 = "D2";
    in.sPreamplifierType = "PA-3";
    in.sPreamplifierId2 = "P9";
    // 2026-03-02 09:00:00 UTC in the analyser's count (Unix time + 28800).
    sp.lStartTime = 1772442000 + 28800;
    sp.dRealTime = 1024.5;
    sp.bTrendAnalysisOn = true;
    s.main.sTrendVersion = "1.3";
    // The expected "Parameters:" block (50000 cps, 4096 ch, 0.100 % and so on) is written from the
    // default values of this struct. Changing a default therefore means changing kKibReport too.
    sp.Trend99 = trend99::TrendParameters{};
    sp.sTrendResult = "No trend found.";
    // An empty error text still takes a line: the report prints "  " under "Errors:" instead of
    // dropping the heading.
    sp.sTrendErrors.clear();

    auto& st = sp.tMcaState;
    st.nMcsChannels = 1024;
    st.nMcsInputType = 2;
    st.nAdcChannels = 1024;
    st.nAdcLowerLevel = 20;
    st.nAdcUpperLevel = 1000;
    s.display.nChannels = {1024, 1024};
    // The three coefficients are exact in binary, so the keV columns can be worked out by hand.
    // Channel 10 gives 0.5 * 10 - 2.5 + 0.0009765625 * 100 = 2.598, printed as 2.60.
    sp.fECalActSlope = 0.5f;
    sp.fECalActOffset = -2.5f;
    sp.fECalActSquare = 0.0009765625f;
    sp.nECalMethod = 1;
    sp.nECalPoints = 3;
    sp.fECalManCh = {10.0f, 100.0f, 500.0f};
    // The points lie slightly off the curve on purpose of the check: at channel 100 the formula
    // gives 57.27 keV while the entered value is 57.50. The report has to list what was entered,
    // not energies recomputed from the coefficients.
    sp.fECalManKev = {2.6f, 57.5f, 491.25f};

    // The four channels sum to 24. A straight baseline between the end channels, 4 counts in each
    // of four channels, takes away 16 and leaves the area of 8 that the MCS table expects.
    auto mcs = sp.lData[core::row::Mcs];
    mcs[0] = 4;
    mcs[1] = 8;
    mcs[2] = 8;
    mcs[3] = 4;
    sp.nRoiCount[0] = 1;
    sp.Roi[0][0] = {0, 3};
    // A symmetric peak with empty ROI ends, so the baseline is zero and area equals integral, 200.
    // The centroid is 12. Half height, 50, is met at channels 11 and 13, a width of 2.00; a tenth,
    // 10, is met by interpolation at 10.2 and 13.8, a width of 3.60.
    auto mca = sp.lData[core::row::Mca];
    mca[11] = 50;
    mca[12] = 100;
    mca[13] = 50;
    // With two channels the whole ROI is baseline: (5 + 7) / 2 * 2 = 12 equals the integral, so
    // the area is 0. Centroid and widths are then printed as 0.00 in keV as well, not as the
    // energy of channel 0, which would be -2.50.
    mca[20] = 5;
    mca[21] = 7;
    sp.nRoiCount[1] = 2;
    sp.Roi[1][0] = {10, 14};
    sp.Roi[1][1] = {20, 21};

    st.nSerialNumber = 1234;
    // Versions are printed as hexadecimal digits without a leading zero, so 0x0203 appears as
    // "203" and 0x0415 as "415".
    st.nHardwareVersion = 0x0203;
    st.nFirmwareVersion = 0x0415;
    st.nHighVoltage = 750;
    st.nHvPolarity = 0;
    st.nHvInhibitMode = 1;
    st.nHvInhibitSignal = 0;
    // Minutes, printed as hours and minutes: 125 becomes "2 : 05  h". FillTtl covers 0, which is
    // printed as "n.a.".
    st.nExpectedAutonomy = 125;
    st.nCoarseGain = 20;
    // Printed divided by 10000, so 40000 reads "4.0000".
    st.nFineGain = 40000;
    st.nShapingTimeSelect = 1;
    st.nInputPolarity = 1;
    st.nPileUpRejection = 1;
    st.nThreshold = 3;
    st.nFastDiscriminator = 120;
    st.nSlowDiscriminator = 80;
    st.nPzcValue = 1200;
    auto& p = sp.tMcaPower;
    // The kept monitor value is scaled before printing. The factor seen in the TTL report, 2400960
    // / 2000000 = 1.20048, turns 625 into 750.3, which is printed as 750.
    p.lHvMonitorKept = 625;
    p.lHvCurrentKept = 12;
    // Bits 4 and 6 are set here and the report shows both positive supplies on; FillTtl sets bits
    // 5 and 7 instead and gets both negative ones. Between them the two reports see each of the
    // four supplies on and off.
    p.lPreampPower = 0x50;
    p.lPreampCurrentP12Kept = 35;
    p.lPreampCurrentP24Kept = -3;
    p.lPreampCurrentN12Kept = 20;
    p.lPreampCurrentN24Kept = 0;
    p.lBatteryVoltageKept = 7215;
    p.lBatteryCurrentKept = -410;
    p.lChargeCurrentKept = 150;
    // What the report must not take: the live supply values.
    p.lHvMonitor = 1;
    p.lBatteryVoltage = 1;
}

// External TTL input on the MCS (no amplitude spectrum), TREND99 off, nothing entered, no ROIs, a negative
// high voltage without inhibit, a monitor value whose volts pass 32 bits on the way.
void FillTtl(core::ProgramState& s) {
    // In the byte-for-byte test this runs on the state FillKib has just filled, so whatever the
    // TTL report prints must be set or cleared here. The spectrum rows, the gain settings and the
    // calibration points keep their KIB values, and the expected report shows that none of them
    // gets through.
    auto& sp = s.main.tSpectrum;
    sp.nMcaModel = devlink::model::Zef;
    sp.sRemark1.clear();
    sp.sRemark2.clear();
    sp.Inspection = {};
    // Zero is not treated as "no time". Taking off the 28800 seconds lands eight hours before the
    // Unix epoch, hence "12/31/1969 16:00:00" in the expected report.
    sp.lStartTime = 0;
    sp.dRealTime = 0;
    sp.bTrendAnalysisOn = false;
    sp.nRoiCount = {0, 0};
    auto& st = sp.tMcaState;
    st.nMcsChannels = 1024;
    // This input type removes the MCA channel count, LLD and ULD, the energy calibration, the MCA
    // ROI table and the amplifier section.
    st.nMcsInputType = 0;
    // A usable slope, set so that the missing calibration section can only come from the input
    // type and not from an undetermined calibration.
    sp.fECalActSlope = 0.5f;
    st.nSerialNumber = 3120;
    // A ZEF's common record holds no versions (and marks the model in the firmware word); its own does.
    st.nHardwareVersion = 0;
    st.nFirmwareVersion = -1;
    sp.tMcaStateZef.nHardwareVersion = 0x1001;
    sp.tMcaStateZef.nFirmwareVersion = 0x2003;
    st.nHighVoltage = 1500;
    st.nHvPolarity = 1;
    st.nHvInhibitMode = 0;
    // The signal is set while the inhibit mode is 0. The report then says "unused" for the signal
    // too, so the mode takes precedence over the signal's own state.
    st.nHvInhibitSignal = 1;
    st.nExpectedAutonomy = 0;
    // Clears the KIB supply figures first; the two values below have to be set after it.
    sp.tMcaPower = {};
    sp.tMcaPower.lHvMonitorKept = 2000000;
    sp.tMcaPower.lPreampPower = 0xA0;
}

// One entry per line of the file, without line ends. Long table rows are split into adjacent
// literals that the compiler joins, so the missing comma after "Area " is intended; adding one
// would make two lines. "\xB2" and "\xB5" are single bytes in the file, not UTF-8 sequences. The
// two empty entries before "MCA INFO:" are the one closing the last ROI and the one closing the
// calibrated table.
const std::vector<std::string> kKibReport = {
    "QORN - Veltra Report",
    "========================",
    "",
    "REMARKS:",
    "",
    " Seal 0815 intact",
    "",
    " ",
    "",
    "INSPECTION INFORMATION:",
    "",
    " Inspection number:    2026/17",
    " Date:                 03/02/2026",
    " Inspector:            Ann Lee/Bo Kim",
    " Division/Section:     SG/OA",
    " Facility name:        Reactor North",
    " Facility code:        RN-1",
    " MBA:                  MB01",
    " Stratum:              S2",
    " Item description:     Fuel pond",
    " Reactor type:         PWR",
    " Instrument code:      HM-5",
    " QORN ID:              1234",
    " Computer ID:          PC1/",
    " Detector type:        NaI 2x2",
    " Detector ID:          D1/D2",
    " Preamplifier type:    PA-3",
    " Preamplifier ID:      /P9",
    "",
    "MEASUREMENT TIMES:",
    "",
    " Start Time = 03/02/2026 09:00:00",
    " Real Time  =1024.5000 sec",
    "",
    "TREND99 - Version 1.3",
    std::string(" ") + trend99::kCreditLines[0],
    std::string(" ") + trend99::kCreditLines[1],
    std::string(" ") + trend99::kCreditLines[2],
    "",
    " Result:",
    "  No trend found.",
    " Errors:",
    "  ",
    " Parameters:",
    "  Minimum counting rate =  50000 cps",
    "  Maximum counting rate = 500000 cps",
    "  Width of Interval     =   4096 ch",
    "  Minimum period        =     30 sec",
    "  Maximum period        =     40 sec",
    "  Error probability     =  0.100 %",
    "",
    "SPECTRUM RESOLUTION:",
    "",
    " MCS Channels = 1024",
    " MCA Channels = 1024",
    " LLD =            20",
    " ULD =          1000",
    "",
    "ENERGY CALIBRATION:",
    "",
    " Energy = 0.500 keV/Ch * Channel - 2.500 keV 0.001 keV/Ch\xB2 * Channel\xB2",
    "",
    " Manual Channel 1 =   10.00   Manual Energy 1 =    2.60 keV",
    " Manual Channel 2 =  100.00   Manual Energy 2 =   57.50 keV",
    " Manual Channel 3 =  500.00   Manual Energy 3 =  491.25 keV",
    "",
    "ROI INFO (MCS Spectrum):",
    "",
    " No. Begin  End   Integral        Area  Area error",
    "",
    "  1     0     3         24           8           5",
    "",
    "ROI INFO (MCA Spectrum):",
    "",
    " No.       Begin          End     Centroid         FWHM         FWTM    Integral        Area  Area "
    "error",
    "",
    "  1    10.00  Ch    14.00  Ch    12.00  Ch     2.00  Ch     3.60  Ch         200         200          "
    "14",
    "        2.60 keV     4.69 keV     3.64 keV     1.05 keV     1.88 keV",
    "",
    "  2    20.00  Ch    21.00  Ch     0.00  Ch     0.00  Ch     0.00  Ch          12           0           "
    "0",
    "        7.89 keV     8.43 keV     0.00 keV     0.00 keV     0.00 keV",
    "",
    "",
    "MCA INFO:",
    "",
    " SN# 1234",
    " HW#  203",
    " FW#  415",
    " AP# VLTR (Veltra for Inspectors) Version " + Version(),
    "",
    "DETECTOR:",
    "",
    " High Voltage (Volt) =           + 750",
    " HV Inhibit Mode =       Canberra HPGe",
    "",
    "HIGH VOLTAGE:",
    "",
    " Voltage =           750  V",
    " Current =            12 mA",
    " Inhibit Signal =   idle",
    "",
    "PREAMPLIFIER POWER SUPPLY:",
    "",
    " +12V =  on   +24V =  on",
    " -12V = off   -24V = off",
    "",
    "PREAMPLIFIER CURRENT:",
    "",
    " I+12V =    35 mA   I+24V =    -3 mA",
    " I-12V =    20 mA   I-24V =     0 mA",
    "",
    "BATTERY:",
    "",
    " Voltage =                    7.215  V",
    " Current =                     -410 mA",
    " Expected autonomy =      2 : 05  h",
    "",
    "CHARGER:",
    "",
    " Current =                      150 mA",
    "",
    "AMPLIFIER:",
    "",
    " Coarse Gain =                   20",
    " Fine Gain =                 4.0000",
    " Shaping Time (\xB5sec) =            1",
    " Input Polarity =               neg",
    " Pile Up Rejection =             on",
    " Energy Threshold (%) =           3",
    " Fast Threshold =               120",
    " Slow Threshold =                80",
    " PZC =                         1200",
    "",
};
// Empty fields keep their label, and paired ones keep the slash, as in " Inspection number:    /".
// The "Reactor type" line is the exception and is absent here. With TREND99 off its whole section
// is gone, while an MCS view without ROIs keeps its heading and says "No ROIs set."
const std::vector<std::string> kTtlReport = {
    "QORN - Veltra Report",
    "========================",
    "",
    "REMARKS:",
    "",
    " ",
    "",
    " ",
    "",
    "INSPECTION INFORMATION:",
    "",
    " Inspection number:    /",
    " Date:                 ",
    " Inspector:            /",
    " Division/Section:     /",
    " Facility name:        ",
    " Facility code:        ",
    " MBA:                  ",
    " Stratum:              ",
    " Item description:     ",
    " Instrument code:      ",
    " QORN ID:              ",
    " Computer ID:          /",
    " Detector type:        ",
    " Detector ID:          /",
    " Preamplifier type:    ",
    " Preamplifier ID:      /",
    "",
    "MEASUREMENT TIMES:",
    "",
    " Start Time = 12/31/1969 16:00:00",
    " Real Time  =0.0000 sec",
    "",
    "SPECTRUM RESOLUTION:",
    "",
    " MCS Channels = 1024",
    "",
    "ROI INFO (MCS Spectrum):",
    "",
    " No ROIs set.",
    "",
    "MCA INFO:",
    "",
    " SN# 3120",
    " HW# 1001",
    " FW# 2003",
    " AP# VLTR (Veltra for Inspectors) Version " + Version(),
    "",
    "DETECTOR:",
    "",
    " High Voltage (Volt) =          - 1500",
    " HV Inhibit Mode =              unused",
    "",
    "HIGH VOLTAGE:",
    "",
    " Voltage =       2400960  V",
    " Current =             0 mA",
    " Inhibit Signal = unused",
    "",
    "PREAMPLIFIER POWER SUPPLY:",
    "",
    " +12V = off   +24V = off",
    " -12V =  on   -24V =  on",
    "",
    "PREAMPLIFIER CURRENT:",
    "",
    " I+12V =     0 mA   I+24V =     0 mA",
    " I-12V =     0 mA   I-24V =     0 mA",
    "",
    "BATTERY:",
    "",
    " Voltage =                    0.000  V",
    " Current =                        0 mA",
    " Expected autonomy =           n.a.",
    "",
    "CHARGER:",
    "",
    " Current =                        0 mA",
    "",
};

// Ends every line with CR LF, the last one included. As both lists finish with an empty entry, the
// expected file ends in a blank line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// GoogleTest builds a new fixture for each test, so the recorded labels and values start empty and
// the directory is fresh. The report writer is given only a path, yet its progress is read back
// from the window member, which therefore has to exist before the write.
class ReportFileTest : public testing_support::VeltraTest {
protected:
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    printing_test::RecordingProgressWindow window;
};

} // namespace

TEST_F(ReportFileTest, ReportsAreWrittenByteForByte) {
    struct Case {
        const char* what;
        void (*fill)(core::ProgramState&);
        const std::vector<std::string>& lines;
    };
    const Case cases[] = {
        {"KIB, TREND99, calibrated amplitude ROIs", FillKib, kKibReport},
        {"ZEF, external TTL input: no amplitude sections, the ZEF's versions", FillTtl, kTtlReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fill(S());
        // Set again for each case because a successful write clears it; without this the check at
        // the end of the loop would prove nothing the second time.
        S().main.bUnsavedSpectrum = true;
        // Both cases use the same name, so the second write also has to replace an existing file
        // completely, and the shorter TTL report must leave no tail of the KIB one.
        const QString path = PathOf("r.rep");
        ASSERT_TRUE(printing::WriteReportFile(path));
        EXPECT_EQ(ReadAll(path).toStdString(), Joined(c.lines));
        EXPECT_FALSE(S().main.bUnsavedSpectrum) << "the report keeps the spectrum";
    }
}

TEST_F(ReportFileTest, UncalibratedAmplitudeRoisGetTheChannelTable) {
    FillKib(S());
    // Slopes that are zero, just too small or negative all count as no calibration. 0.0009 is
    // refused here while the next test accepts 0.001, which pins the limit between the two.
    // FillKib's three calibration points remain set, and must still not be listed.
    for (const float slope : {0.0f, 0.0009f, -1.0f}) {
        S().main.tSpectrum.fECalActSlope = slope;
        const QStringList lines = printing::ReportLines(S());
        const auto at = lines.indexOf("ENERGY CALIBRATION:");
        // indexOf gives -1 for a missing heading, and value() answers an out-of-range index with
        // an empty string, so the comparisons with "" below could pass on nothing without this
        // check.
        ASSERT_GT(at, 0);
        EXPECT_EQ(lines.value(at + 2), " Energy Calibration is not determinate.") << slope;
        EXPECT_EQ(lines.value(at + 3), "") << "no formula, no calibration points";
        const auto table = lines.indexOf("ROI INFO (MCA Spectrum):");
        EXPECT_EQ(lines.value(table + 2),
                  " No. Begin  End  Centroid    FWHM    FWTM   Integral       Area  Area error");
        EXPECT_EQ(lines.value(table + 4),
                  "  1    10    14     12.00    2.00    3.60        200        200          14");
        // The second ROI follows directly on the first: this table has one row per ROI and no keV
        // row or blank line between them.
        EXPECT_EQ(lines.value(table + 5),
                  "  2    20    21      0.00    0.00    0.00         12          0           0");
        EXPECT_EQ(lines.value(table + 6), "");
        EXPECT_EQ(lines.value(table + 7), "MCA INFO:");
    }
}

TEST_F(ReportFileTest, CalibrationLinesFollowTheMethodAndTheOffsetsSign) {
    FillKib(S());
    auto& sp = S().main.tSpectrum;
    struct Case {
        float slope, offset;
        int16_t method, points;
        std::vector<QString> lines; // from the formula line on, up to the empty line before the MCS ROIs
    };
    // The first case has three points but method 2, so only the formula appears; the second has
    // method 1 and lists just its two points, though three are stored. A zero offset takes the
    // plus sign, and a negative one is printed as a minus and its absolute value. The square term
    // stays as FillKib set it, rounded to 0.001.
    const Case cases[] = {
        {0.001f,
         0.0f,
         2,
         3,
         {" Energy = 0.001 keV/Ch * Channel + 0.000 keV 0.001 keV/Ch\u00B2 * Channel\u00B2"}},
        {1.25f,
         -0.125f,
         1,
         2,
         {" Energy = 1.250 keV/Ch * Channel - 0.125 keV 0.001 keV/Ch\u00B2 * Channel\u00B2", "",
          " Manual Channel 1 =   10.00   Manual Energy 1 =    2.60 keV",
          " Manual Channel 2 =  100.00   Manual Energy 2 =   57.50 keV"}},
    };
    for (const Case& c : cases) {
        sp.fECalActSlope = c.slope;
        sp.fECalActOffset = c.offset;
        sp.nECalMethod = c.method;
        sp.nECalPoints = c.points;
        const QStringList lines = printing::ReportLines(S());
        // Skips the heading and the blank line under it; the end below stops before the blank line
        // that precedes the MCS heading. Comparing the whole slice also catches surplus lines.
        const auto at = lines.indexOf("ENERGY CALIBRATION:") + 2;
        const auto end = lines.indexOf("ROI INFO (MCS Spectrum):") - 1;
        EXPECT_EQ(lines.mid(at, end - at), QStringList(c.lines.begin(), c.lines.end())) << c.slope;
    }
}

TEST_F(ReportFileTest, ProgressRunsForASecondAfterTheFileIsComplete) {
    FillTtl(S());
    ASSERT_TRUE(printing::WriteReportFile(PathOf("p.rep")));
    EXPECT_EQ(window.labels, QStringList{"Writing report file."});
    EXPECT_EQ(window.max, 100.0f);
    // Both ends are reported, 0 and 100, which makes 101 values for 100 steps. The one-second wait
    // is read from the test clock.
    ASSERT_EQ(window.values.size(), 101u);
    EXPECT_EQ(window.values.front(), 0.0f);
    EXPECT_EQ(window.values.back(), 100.0f);
    EXPECT_EQ(clock.SleptMs(), 1000);
    EXPECT_FALSE(window.loaded) << "closed at the end";

    printing_test::RecordingLine line;
    clock.Set(platform::ManualClock::kDefaultStartMs);
    ASSERT_TRUE(printing::WriteTrendReportFile(PathOf("t.rep"), line));
    ASSERT_EQ(line.texts.size(), 101u);
    EXPECT_EQ(line.texts.front(), "Writing report file:   0 % done");
    EXPECT_EQ(line.texts[1], "Writing report file:   1 % done");
    EXPECT_EQ(line.texts.back(), "Writing report file: 100 % done");
    // The trend window's writer differs only in where its progress goes; the file must be
    // identical.
    EXPECT_EQ(ReadAll(PathOf("t.rep")), ReadAll(PathOf("p.rep")));
}

TEST_F(ReportFileTest, AFailedWriteOfAnyExportLeavesTheOldFileAndTheSpectrumUnsaved) {
    FillKib(S());
    printing_test::RecordingLine line;
    struct Writer {
        const char* what;
        std::function<bool(const QString&)> write;
    };
    // The trend writers capture the line by reference, so it has to be declared before this table
    // and outlive it.
    const Writer writers[] = {
        {"report", [](const QString& p) { return printing::WriteReportFile(p); }},
        {"trend report", [&line](const QString& p) { return printing::WriteTrendReportFile(p, line); }},
        {"toolkit", [](const QString& p) { return printing::WriteToolkitFile(p); }},
        {"trend toolkit", [&line](const QString& p) { return printing::WriteTrendToolkitFile(p, line); }},
    };
    for (const Writer& w : writers) {
        // Each writer meets both failures: one where space runs out and one where the directory
        // refuses new files. Every pass gets its own directory, so a leftover from one cannot hide
        // in the next.
        for (const bool fillsUp : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (fillsUp ? ", disk filling up" : ", read-only directory"));
            QTemporaryDir target;
            const QString path = target.filePath("old.x");
            printing_test::WriteOld(path);
            S().main.bUnsavedSpectrum = true;
            // Starts as true so that a write that was never carried out fails the check below.
            bool written = true;
            if (fillsUp) {
                written = testing_support::WithDiskFillingUp([&] { return w.write(path); }, 100);
            } else {
                printing_test::MakeReadOnlyDirectory(target.path());
                written = testing_support::WithUserFileRights([&] { return w.write(path); });
                // Write access has to come back before the end of the pass, since QTemporaryDir
                // deletes the directory and its contents when it goes out of scope.
                printing_test::MakeWritableDirectory(target.path());
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(ReadAll(path), "the old file\r\n");
            EXPECT_EQ(printing_test::FilesIn(target.path()), QStringList{"old.x"})
                << "no temporary file is left";
            EXPECT_TRUE(S().main.bUnsavedSpectrum);
            EXPECT_FALSE(window.loaded);
        }
    }
}
