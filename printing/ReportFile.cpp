/*
 * Builds the text report of the spectrum in memory and writes it to disk. Report appends its lines
 * to one list in the order they are printed, reading the program state through references, and its
 * sections line up because values are padded to fixed widths. ReportLines hands out that list, and
 * ReportBytes joins it into the bytes of the file. The two writing functions take the global
 * state, save the bytes first, then run a progress display of about a second, and clear the
 * unsaved mark last, so a failed save leaves the mark as it was.
 */
#include "printing/ReportFile.h"

#include "core/Cp1252.h"
#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Seams.h"
#include "core/TextHelpers.h"
#include "core/Titles.h"
#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/trend99/TrendCredit.h"
#include "spectrum_file/FileIdentity.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <algorithm>

namespace printing {
namespace {

using core::kMaxRois;

// Pads on the left, so "123" at width 5 becomes two blanks and "123". A text that is already too
// long comes back uncut: the columns after it shift to the right, but no digit is lost.
QString RightAligned(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}
QString Plain(int64_t value) {
    return QString::number(value);
}
// One blank stands where a minus sign would.
QString Signed(int64_t value) {
    // Zero takes the blank as well. The blank is part of the text and uses up one place of the
    // width when the result goes through RightAligned: 12 becomes three characters, not two.
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}
QString Point(double value, const char* mask) {
    return core::FormatWithPoint(value, QString::fromLatin1(mask));
}
QString Whole(double value) {
    return core::FormatWithPoint(value, QStringLiteral("0"));
}
// The step through uint16_t prints the bare 16 bits, so -1 comes out as FFFF rather than as a
// negative number. There are no leading zeros: 0x0105 prints as 105.
QString Hex(int16_t word) {
    return QString::number(static_cast<uint16_t>(word), 16).toUpper();
}
// Line breaks inside a text keep the file's CR LF.
QString KeepLineBreaks(const QString& text) {
    QString out = text;
    // The pair CR LF must be folded first. If the lone CR were replaced before it, one CR LF would
    // become two line feeds and print an extra blank line. With this order "a CR LF b CR c" ends
    // up with exactly two CR LF breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out;
}

// Collects the report for one call of Lines(). The list is a member and is not cleared, so a
// second call on the same object would append the whole report again. The object holds references,
// so the state must outlive it.
class Report {
public:
    explicit Report(const core::ProgramState& state)
        : s_(state), sp_(state.main.tSpectrum), mca_(state.main.tSpectrum.tMcaState),
          power_(state.main.tSpectrum.tMcaPower) {}

    // The order of the calls is the layout of the report. Inspection, Identity and the ROI
    // sections add no closing blank line, so it is added here after them; Trend and Devices close
    // themselves.
    QStringList Lines() {
        Add("QORN - Veltra Report");
        Add(QString(24, QLatin1Char('=')));
        Empty();
        Add("REMARKS:");
        Empty();
        // A remark of several lines stays one entry of the list with the breaks inside it, so only
        // its first line gets the leading blank.
        Add(QLatin1Char(' ') + KeepLineBreaks(sp_.sRemark1));
        Empty();
        Add(QLatin1Char(' ') + KeepLineBreaks(sp_.sRemark2));
        Empty();
        Add("INSPECTION INFORMATION:");
        Empty();
        Inspection();
        Empty();
        Add("MEASUREMENT TIMES:");
        Empty();
        const double start =
            qornfncs::SecondsToDouble2(static_cast<uint32_t>(sp_.lStartTime), qornfncs::NowAsDateValue());
        Add(QStringLiteral(" Start Time = ") +
            core::FormatDateEnglish(start, QStringLiteral("mm/dd/yyyy hh:nn:ss")));
        Add(QStringLiteral(" Real Time  =") + Point(sp_.dRealTime, "0.0000") + QStringLiteral(" sec"));
        Empty();
        // The same flag also decides whether Inspection prints the reactor type, so the trend
        // block and that line appear together.
        if (sp_.bTrendAnalysisOn)
            Trend();
        Add("SPECTRUM RESOLUTION:");
        Empty();
        Add(QStringLiteral(" MCS Channels =") + RightAligned(Plain(mca_.nMcsChannels), 5));
        // An MCS input type other than 0 brings in all that concerns the MCA spectrum: the
        // calibration, its ROI table and the amplifier settings. With 0 the report holds the MCS
        // part and the general device sections.
        const bool amplitude = mca_.nMcsInputType != 0;
        if (amplitude)
            Calibration();
        Empty();
        Add("ROI INFO (MCS Spectrum):");
        Empty();
        McsRois();
        Empty();
        if (amplitude) {
            Add("ROI INFO (MCA Spectrum):");
            Empty();
            AmplitudeRois();
            Empty();
        }
        Add("MCA INFO:");
        Empty();
        Identity();
        Empty();
        // Must stay the last section: both of its exits have just added an empty line, and that
        // line gives the report its empty last entry.
        Devices(amplitude);
        return lines_;
    }

private:
    void Add(const QString& line) { lines_ << line; }
    void Add(const char* line) { lines_ << QString::fromUtf8(line); }
    void Empty() { lines_ << QString(); }
    void Section(const char* heading) {
        Add(heading);
        Empty();
    }

    void Inspection() {
        const auto& in = sp_.Inspection;
        // Labels are filled up to 23 characters, so the values start in the 24th column. A longer
        // label would not be cut but would push its value to the right.
        const auto line = [this](const char* label, const QString& value) {
            Add(QString::fromLatin1(label).leftJustified(23) + value);
        };
        // The slash is printed even when a part is empty: "12" with an empty second part gives
        // "12/".
        const auto pair = [&line](const char* label, const QString& a, const QString& b) {
            line(label, a + QLatin1Char('/') + b);
        };
        pair(" Inspection number:", in.sInspectionNumber1, in.sInspectionNumber2);
        line(" Date:", in.sDate);
        pair(" Inspector:", in.sInspector1, in.sInspector2);
        pair(" Division/Section:", in.sSection1, in.sSection2);
        line(" Facility name:", in.sFacilityName);
        line(" Facility code:", in.sFacilityCode);
        line(" MBA:", in.sMba);
        line(" Stratum:", in.sStratum);
        line(" Item description:", in.sItemDescription);
        if (sp_.bTrendAnalysisOn)
            line(" Reactor type:", in.sReactorType);
        line(" Instrument code:", in.sInstrumentCode);
        line(" QORN ID:", in.sDeviceId);
        pair(" Computer ID:", in.sComputerId1, in.sComputerId2);
        line(" Detector type:", in.sDetectorType);
        pair(" Detector ID:", in.sDetectorId1, in.sDetectorId2);
        line(" Preamplifier type:", in.sPreamplifierType);
        pair(" Preamplifier ID:", in.sPreamplifierId1, in.sPreamplifierId2);
    }

    // Ends with its own empty line, because Lines() goes straight on to the next heading after it.
    void Trend() {
        const auto& t = sp_.Trend99;
        Add(QStringLiteral("TREND99 - Version ") + s_.main.sTrendVersion);
        for (const char* credit : trend99::kCreditLines)
            Add(QLatin1Char(' ') + QString::fromLatin1(credit));
        Empty();
        Add(" Result:");
        Add(QStringLiteral("  ") + KeepLineBreaks(sp_.sTrendResult));
        Add(" Errors:");
        Add(QStringLiteral("  ") + KeepLineBreaks(sp_.sTrendErrors));
        Add(" Parameters:");
        // The labels are padded to one length of 26 characters and the values to 6, so the units
        // stand in one column. A new label needs the same length.
        const auto parameter = [this](const char* label, const QString& value, const char* unit) {
            Add(QString::fromLatin1(label) + RightAligned(value, 6) + QString::fromLatin1(unit));
        };
        parameter("  Minimum counting rate = ", Plain(t.lMinCountingRate), " cps");
        parameter("  Maximum counting rate = ", Plain(t.lMaxCountingRate), " cps");
        parameter("  Width of Interval     = ", Plain(t.nIntervalWidth), " ch");
        parameter("  Minimum period        = ", Plain(t.nMinPeriod), " sec");
        parameter("  Maximum period        = ", Plain(t.nMaxPeriod), " sec");
        parameter("  Error probability     = ", Point(t.fErrorProbability, "0.000"), " %");
        Empty();
    }

    // The widths make up for the label lengths: " MCA Channels =" has 15 characters and gets 5, "
    // LLD =" has 6 and gets 14, so the figures end in column 20, as does the MCS channel line
    // above them.
    void Calibration() {
        Add(QStringLiteral(" MCA Channels =") + RightAligned(Plain(mca_.nAdcChannels), 5));
        Add(QStringLiteral(" LLD =") + RightAligned(Plain(mca_.nAdcLowerLevel), 14));
        Add(QStringLiteral(" ULD =") + RightAligned(Plain(mca_.nAdcUpperLevel), 14));
        Empty();
        Section("ENERGY CALIBRATION:");
        if (!Calibrated()) {
            Add(" Energy Calibration is not determinate.");
            return;
        }
        // The sign goes into the joining text and the number is printed without it: 1.5 gives "+
        // 1.500" and -1.5 gives "- 1.500", not "+ -1.500".
        const float offset = sp_.fECalActOffset;
        Add(QStringLiteral(" Energy = ") + Point(sp_.fECalActSlope, "0.000") +
            (offset >= 0 ? QStringLiteral(" keV/Ch * Channel + ") + Point(offset, "0.000")
                         : QStringLiteral(" keV/Ch * Channel - ") + Point(-offset, "0.000")) +
            QStringLiteral(" keV ") + Point(sp_.fECalActSquare, "0.000") +
            QStringLiteral(" keV/Ch\u00B2 * Channel\u00B2"));
        // With method 2 the section ends at the formula; any other method also lists the manual
        // points.
        if (sp_.nECalMethod == 2)
            return;
        Empty();
        // Any count other than 3 is printed as two points, so an odd value in the record cannot
        // take the index beyond the third entry.
        const int points = sp_.nECalPoints == 3 ? 3 : 2;
        for (int k = 0; k < points; ++k) {
            const auto i = static_cast<std::size_t>(k);
            Add(QStringLiteral(" Manual Channel %1 = ").arg(k + 1) +
                RightAligned(Point(sp_.fECalManCh[i], "0.00"), 7) +
                QStringLiteral("   Manual Energy %1 = ").arg(k + 1) +
                RightAligned(Point(sp_.fECalManKev[i], "0.00"), 7) + QStringLiteral(" keV"));
        }
    }

    // A slope of exactly 0.001f still counts as calibrated; zero and negative slopes do not.
    // Calibration() and AmplitudeRois() both ask here, so the formula and the keV figures are
    // printed or left out together.
    [[nodiscard]] bool Calibrated() const { return !(sp_.fECalActSlope < 0.001f); }

    // View 0 is the MCS spectrum and view 1 the MCA spectrum. A negative count becomes 0 and leads
    // to "No ROIs set."; one above kMaxRois is cut down to it, so the loops stay within that
    // number of ROIs.
    [[nodiscard]] int RoiCount(int view) const {
        return std::clamp(static_cast<int>(sp_.nRoiCount[static_cast<std::size_t>(view)]), 0, kMaxRois);
    }
    [[nodiscard]] const core::RoiLimits& RoiOf(int view, int k) const {
        return sp_.Roi[static_cast<std::size_t>(view)][static_cast<std::size_t>(k)];
    }
    // The channel count handed to the peak calculation comes from the display settings, not from
    // the spectrum record that holds the data and the ROIs.
    [[nodiscard]] int16_t ChannelsOf(int view) const {
        return s_.display.nChannels[static_cast<std::size_t>(view)];
    }

    void McsRois() {
        const int count = RoiCount(0);
        if (count < 1) {
            Add(" No ROIs set.");
            return;
        }
        Add(" No. Begin  End   Integral        Area  Area error");
        Empty();
        for (int k = 0; k < count; ++k) {
            const auto& roi = RoiOf(0, k);
            const qornfncs::PeakFigures peak =
                qornfncs::ComputePeakInfo(sp_.lData[core::row::Mcs], roi.nBegin, roi.nEnd, ChannelsOf(0));
            // The widths 3, 6, 6, 11, 12 and 12 end at columns 3, 9, 15, 26, 38 and 50. From "End"
            // onwards the heading texts end at the same columns, so a change of width needs the
            // same change in the heading.
            Add(RightAligned(Plain(k + 1), 3) + RightAligned(Plain(roi.nBegin), 6) +
                RightAligned(Plain(roi.nEnd), 6) + RightAligned(Whole(peak.dIntegral), 11) +
                RightAligned(Plain(peak.lArea), 12) + RightAligned(Plain(peak.lAreaError), 12));
        }
    }

    // Prints one line for an ROI without a calibration, and with one a line in channels followed
    // by a line in keV and a blank line. The calibrated form uses ComputePeakInfoEx because it
    // needs the left and right edges of the widths: with a square term in the calibration, the
    // same number of channels spans different energies at different places.
    void AmplitudeRois() {
        const int count = RoiCount(1);
        if (count < 1) {
            Add(" No ROIs set.");
            return;
        }
        const auto row = sp_.lData[core::row::Mca];
        if (!Calibrated()) {
            Add(" No. Begin  End  Centroid    FWHM    FWTM   Integral       Area  Area error");
            Empty();
            for (int k = 0; k < count; ++k) {
                const auto& roi = RoiOf(1, k);
                const qornfncs::PeakFigures p =
                    qornfncs::ComputePeakInfo(row, roi.nBegin, roi.nEnd, ChannelsOf(1));
                Add(RightAligned(Plain(k + 1), 3) + RightAligned(Plain(roi.nBegin), 6) +
                    RightAligned(Plain(roi.nEnd), 6) + RightAligned(Point(p.dCentroid, "0.00"), 10) +
                    RightAligned(Point(p.dFwhm, "0.00"), 8) + RightAligned(Point(p.dFwtm, "0.00"), 8) +
                    RightAligned(Whole(p.dIntegral), 11) + RightAligned(Plain(p.lArea), 11) +
                    RightAligned(Plain(p.lAreaError), 12));
            }
            return;
        }
        Add(" No.       Begin          End     Centroid         FWHM         FWTM    Integral        Area  "
            "Area error");
        Empty();
        // Nine places and a four-character unit make 13 characters, and the keV fields at width 9
        // come to the same 13. That is what keeps the two lines of an ROI in step.
        const auto channels = [](double value) {
            return RightAligned(Point(value, "0.00"), 9) + QStringLiteral("  Ch");
        };
        const auto energy = [](double value, int width) {
            return RightAligned(Point(value, "0.00"), width) + QStringLiteral(" keV");
        };
        for (int k = 0; k < count; ++k) {
            const auto& roi = RoiOf(1, k);
            const qornfncs::PeakFiguresEx p =
                qornfncs::ComputePeakInfoEx(row, roi.nBegin, roi.nEnd, ChannelsOf(1));
            Add(RightAligned(Plain(k + 1), 3) + channels(roi.nBegin) + channels(roi.nEnd) +
                channels(p.dCentroid) + channels(p.dFwhm) + channels(p.dFwtm) +
                RightAligned(Whole(p.dIntegral), 12) + RightAligned(Plain(p.lArea), 12) +
                RightAligned(Plain(p.lAreaError), 12));
            // A centroid of 0 stands for no peak. By the calibration formula channel 0 has the
            // offset as its energy, say 2.5 keV, which would look like a real peak position, so a
            // plain 0.00 is printed instead.
            const QString centroid = p.dCentroid == 0
                                         ? RightAligned(QStringLiteral("0.00"), 9) + QStringLiteral(" keV")
                                         : energy(core::ChannelToEnergy(static_cast<float>(p.dCentroid)), 9);
            // The first field is 12 wide instead of 9 because this line has no ROI number: the
            // extra 3 places stand under it and bring the begin energy under the begin channel.
            // The counts are not repeated here.
            Add(energy(core::ChannelToEnergy(roi.nBegin), 12) + energy(core::ChannelToEnergy(roi.nEnd), 9) +
                centroid +
                energy(core::ChannelSpanToEnergy(static_cast<float>(p.dFwhmLeft),
                                                 static_cast<float>(p.dFwhmRight)),
                       9) +
                energy(core::ChannelSpanToEnergy(static_cast<float>(p.dFwtmLeft),
                                                 static_cast<float>(p.dFwtmRight)),
                       9));
            Empty();
        }
    }

    // The analyser that the spectrum file beside it names: a read file's while its identity is in force.
    void Identity() {
        const spectrum_file::NamedAnalyser named = spectrum_file::AnalyserNamed(s_);
        // A carried identity exists as lines of text, and the figures taken from them are printed
        // as they stand. Otherwise the numbers are formatted here, the serial in decimal and the
        // two versions in hexadecimal.
        if (named.carried) {
            Add(QStringLiteral(" SN#") +
                RightAligned(spectrum_file::IdentityFigure(named.serialLine, "SN#"), 5));
            Add(QStringLiteral(" HW#") +
                RightAligned(spectrum_file::IdentityFigure(named.hardwareLine, "HW#"), 5));
            Add(QStringLiteral(" FW#") +
                RightAligned(spectrum_file::IdentityFigure(named.firmwareLine, "FW#"), 5));
        } else {
            Add(QStringLiteral(" SN#") + RightAligned(Signed(static_cast<int16_t>(named.serial)), 5));
            Add(QStringLiteral(" HW#") + RightAligned(Hex(named.versions.nHardware), 5));
            Add(QStringLiteral(" FW#") + RightAligned(Hex(named.versions.nFirmware), 5));
        }
        // Names the running program, so it is printed whichever analyser the lines above describe.
        Add(QStringLiteral(" AP# VLTR (") + QString::fromLatin1(core::kMessageTitle) + QStringLiteral(") ") +
            core::VersionText(VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR, VELTRA_VERSION_PATCH));
    }

    void Devices(bool amplitude) {
        // Width is the room left after the label, so label length plus width is the same within a
        // section: 38 under DETECTOR, 24 under HIGH VOLTAGE, 35 from BATTERY onwards. " PZC =" has
        // 6 characters and therefore gets 29. The label is decoded as UTF-8 so that the micro sign
        // counts as one character.
        const auto field = [this](const char* label, const QString& value, int width, const char* unit = "") {
            Add(QString::fromUtf8(label) + RightAligned(value, width) + QString::fromLatin1(unit));
        };
        Section("DETECTOR:");
        // The polarity sign stands before the blank that Signed adds, so 1000 V at polarity 0
        // prints as "+ 1000".
        field(" High Voltage (Volt) =",
              (mca_.nHvPolarity == 0 ? QStringLiteral("+") : QStringLiteral("-")) + Signed(mca_.nHighVoltage),
              16);
        field(" HV Inhibit Mode =", InhibitModeText(mca_.nHvInhibitMode), 20);
        Empty();

        // The supply figures of the finished measurement, or of a read file where the spectrum file carries
        // its block over.
        const spectrum_file::SupplyFigures supplies = spectrum_file::SupplyFiguresOf(
            s_, spectrum_file::PowerStateSource(s_) == spectrum_file::SupplySource::Carried
                    ? spectrum_file::SupplySource::Carried
                    : spectrum_file::SupplySource::Kept);
        Section("HIGH VOLTAGE:");
        field(" Voltage =", Signed(supplies.highVoltageVolts), 14, "  V");
        field(" Current =", Signed(supplies.highVoltageCurrent), 14, " mA");
        // The mode is tested before the signal: with mode 0 the line says "unused" even if the
        // signal is set.
        field(" Inhibit Signal =",
              mca_.nHvInhibitMode == 0     ? QStringLiteral("unused")
              : mca_.nHvInhibitSignal != 0 ? QStringLiteral("active")
                                           : QStringLiteral("idle"),
              7);
        Empty();

        Section("PREAMPLIFIER POWER SUPPLY:");
        // Both words have three characters, " on" with a leading blank, so the 24 V column does
        // not move. A value of 0x30 has bits 0x10 and 0x20 set and shows both 12 V supplies on and
        // both 24 V supplies off.
        const auto supply = [this](int bit) {
            return (power_.lPreampPower & bit) != 0 ? QStringLiteral(" on") : QStringLiteral("off");
        };
        Add(QStringLiteral(" +12V = ") + supply(0x10) + QStringLiteral("   +24V = ") + supply(0x40));
        Add(QStringLiteral(" -12V = ") + supply(0x20) + QStringLiteral("   -24V = ") + supply(0x80));
        Empty();

        Section("PREAMPLIFIER CURRENT:");
        const auto current = [](int64_t value) { return RightAligned(Signed(value), 5); };
        Add(QStringLiteral(" I+12V = ") + current(supplies.preampP12) + QStringLiteral(" mA   I+24V = ") +
            current(supplies.preampP24) + QStringLiteral(" mA"));
        Add(QStringLiteral(" I-12V = ") + current(supplies.preampN12) + QStringLiteral(" mA   I-24V = ") +
            current(supplies.preampN24) + QStringLiteral(" mA"));
        Empty();

        Section("BATTERY:");
        // Dividing by 1000.0 rather than 1000 keeps the decimals: 7400 mV prints as 7.400.
        field(" Voltage =", Point(static_cast<double>(supplies.batteryMillivolts) / 1000.0, "0.000"), 25,
              "  V");
        field(" Current =", Signed(supplies.battery), 25, " mA");
        // Minutes are split into hours and minutes, with two places for the minutes: 65 gives " 1
        // : 05  h". Zero is printed as "n.a.". The unit is part of the text here and so counts
        // towards the width.
        const int minutes = mca_.nExpectedAutonomy;
        field(" Expected autonomy =",
              minutes == 0
                  ? QStringLiteral("n.a.")
                  : Signed(minutes / 60) + QStringLiteral(" : ") +
                        core::FormatWithPoint(minutes % 60, QStringLiteral("00")) + QStringLiteral("  h"),
              15);
        Empty();

        Section("CHARGER:");
        field(" Current =", Signed(supplies.charge), 25, " mA");
        Empty();

        // Without an MCA input the report ends here; the empty line after the charger section is
        // then the last one.
        if (!amplitude)
            return;
        Section("AMPLIFIER:");
        field(" Coarse Gain =", Plain(mca_.nCoarseGain), 21);
        // The stored number counts ten-thousandths: 12345 prints as 1.2345.
        field(" Fine Gain =",
              Point(qornfncs::UIntToLng(static_cast<int16_t>(mca_.nFineGain)) / 10000.0, "0.0000"), 23);
        field(" Shaping Time (\u00B5sec) =", Plain(mca_.nShapingTimeSelect), 13);
        field(" Input Polarity =", mca_.nInputPolarity != 0 ? QStringLiteral("neg") : QStringLiteral("pos"),
              18);
        // Only the value 1 reads as "on", whereas the polarity above takes any value other than 0
        // as "neg".
        field(" Pile Up Rejection =",
              mca_.nPileUpRejection == 1 ? QStringLiteral("on") : QStringLiteral("off"), 15);
        field(" Energy Threshold (%) =", Plain(mca_.nThreshold), 12);
        field(" Fast Threshold =", Plain(mca_.nFastDiscriminator), 18);
        field(" Slow Threshold =", Plain(mca_.nSlowDiscriminator), 18);
        field(" PZC =", Plain(mca_.nPzcValue), 29);
        Empty();
    }

    // Here -1 is a mode of its own, not an error mark. A mode without a name is printed as its
    // number, so it still shows in the report.
    static QString InhibitModeText(int16_t mode) {
        switch (mode) {
        case 0:
            return QStringLiteral("unused");
        case 1:
            return QStringLiteral("Canberra HPGe");
        case 2:
            return QStringLiteral("DSG HPGe");
        case -1:
            return QStringLiteral("EG&G Ortec HPGe");
        default:
            return Plain(mode);
        }
    }

    // None of these is a copy: the other three point into the main spectrum of s_, so the report
    // shows what the state holds while Lines() runs.
    const core::ProgramState& s_;
    const core::SpectrumRecord& sp_;
    const devlink::McaState& mca_;
    const devlink::McaPower& power_;
    QStringList lines_;
};

QByteArray ReportBytes(const core::ProgramState& state) {
    return core::JoinCp1252Lines(ReportLines(state));
}

} // namespace

// A new Report for each call starts with an empty list, so repeated calls do not add up.
QStringList ReportLines(const core::ProgramState& state) {
    return Report(state).Lines();
}

bool WriteReportFile(const QString& path, QString* reason) {
    core::ProgramState& state = core::State();
    core::ProgressTask progress(QStringLiteral("Writing report file."), 100.0f);
    // Leaving here skips the bar and the line that clears the unsaved mark, so after a failure the
    // spectrum still counts as unsaved.
    if (!spectrum_file::SaveFileBytes(path, ReportBytes(state).toStdString(), reason))
        return false;
    // The bar runs for about a second so that the operator sees the report was written.
    for (int value = 1; value <= 100; ++value) {
        progress.SetValue(static_cast<float>(value));
        platform::GetClock().Sleep(10);
    }
    state.main.bUnsavedSpectrum = false;
    return true;
}

bool WriteTrendReportFile(const QString& path, core::ProgressLine& progress, QString* reason) {
    core::ProgramState& state = core::State();
    // The number is padded to three places so that the text keeps its length from 0 to 100. The
    // second per cent sign has no digit after it, so arg() leaves it alone.
    const auto show = [&progress](int percent) {
        progress.Show(QStringLiteral("Writing report file: %1 % done").arg(percent, 3));
    };
    // Shown before the save, so after a failed save the last text from this function is 0 %.
    show(0);
    if (!spectrum_file::SaveFileBytes(path, ReportBytes(state).toStdString(), reason))
        return false;
    // The file is already complete at this point; 100 steps of 10 ms only pace the display for
    // about a second.
    for (int percent = 1; percent <= 100; ++percent) {
        show(percent);
        platform::GetClock().Sleep(10);
    }
    state.main.bUnsavedSpectrum = false;
    return true;
}

} // namespace printing
