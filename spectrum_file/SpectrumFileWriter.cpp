/*
 * Composes a spectrum file as text blocks, each a "$" key line followed by value lines, and saves
 * the finished bytes in one go. The composer's block methods append to a shared LineWriter, so the
 * order of calls is the order in the file. Values come from the current records, from the texts
 * carried over from the last file read, or, after UseCycleFigures(), from the figures kept for a
 * finished repeat cycle. WriteAll() lays out the ordinary file and RepeatSpectrumFileBytes() the
 * cycle's file. Saving is separate: the bytes are complete before the disk is touched, and the
 * unsaved mark is cleared only after a successful commit.
 */
#include "spectrum_file/SpectrumFileWriter.h"

#include "core/CycleFigures.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"
#include "spectrum_file/FileIdentity.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "spectrum_file/SpectrumFileVars.h"

#include <QSaveFile>

#include <cerrno>
#include <cmath>

namespace spectrum_file {
namespace {
using core::kMaxChannels;
using core::kMaxRois;

std::string Text(const QString& text) {
    return text.toStdString();
}

// Bounds the count before it is used as a loop limit on a data row: a negative count gives 0, and
// one above kMaxChannels is cut to it.
int ChannelCount(int16_t channels) {
    return std::clamp(static_cast<int>(channels), 0, kMaxChannels);
}

// The program that wrote the file, as the setup reader recognises it.
std::string ApplicationLine() {
    // The width is compared before subtracting because std::size_t would wrap: a number longer
    // than the width is kept whole, without zeros.
    const auto zeroPadded = [](int value, std::size_t width) {
        std::string digits = Decimal(value);
        return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
    };
    // Version 1.2.3 comes out as "1.02.0003": two digits for the minor number, four for the patch.
    return Join({"VLTR (", core::kMessageTitle, ") Version ", Decimal(VELTRA_VERSION_MAJOR), ".",
                 zeroPadded(VELTRA_VERSION_MINOR, 2), ".", zeroPadded(VELTRA_VERSION_PATCH, 4)});
}
std::string EdgeText(bool falling) {
    return falling ? "falling edge" : "rising edge";
}
std::string LevelText(bool low) {
    return low ? "active low" : "active high";
}
} // namespace

SpectrumFileComposer::SpectrumFileComposer(const core::ProgramState& state, LineWriter& out,
                                           core::ProgressTask& progress)
    : s_(state), sp_(state.main.tSpectrum), out_(out), progress_(&progress) {}

// For a caller that counts the steps itself; Step() asks this sink before the progress window.
SpectrumFileComposer::SpectrumFileComposer(const core::ProgramState& state, LineWriter& out,
                                           ComposerSteps& steps)
    : s_(state), sp_(state.main.tSpectrum), out_(out), steps_(&steps) {}

// With neither sink given, Step() does nothing, so the same block methods also serve callers that
// want just the bytes.
SpectrumFileComposer::SpectrumFileComposer(const core::ProgramState& state, LineWriter& out)
    : s_(state), sp_(state.main.tSpectrum), out_(out) {}

// Has to be called before the first block is composed: each method looks at the flag while it
// writes, so a later switch would mix cycle figures with current ones in one file.
void SpectrumFileComposer::UseCycleFigures() {
    cycle_ = true;
}

// A cycle's file describes the analyser's own measurement, so the cycle flag outranks a carried
// identity even while one is in force.
bool SpectrumFileComposer::InForce() const {
    return !cycle_ && s_.spectrumFile.bFileIdentityInForce;
}

// Asks the model stored with the spectrum, which need not be the one named by the carried
// identity; WritesZefGroup() settles that case.
bool SpectrumFileComposer::IsZef() const {
    return sp_.nMcaModel == devlink::model::Zef;
}
void SpectrumFileComposer::Step() {
    if (steps_)
        steps_->Step();
    else if (progress_ != nullptr)
        progress_->Increment();
}

// Decides by the carried device type while an identity is in force, otherwise by the spectrum's
// model. A carried "MCA-KIB" therefore suppresses the group even if the record says ZEF, and a
// carried "MCA-ZEF" brings it in on a KIB record.
bool SpectrumFileComposer::WritesZefGroup() const {
    const QString& carried = s_.spectrumFile.FileDeviceType;
    // A file naming no model was read as the model in force, or as a ZEF's for the blocks only a ZEF has.
    if (!InForce() || (carried != QLatin1String("MCA-ZEF") && carried != QLatin1String("MCA-KIB")))
        return IsZef();
    return carried == QLatin1String("MCA-ZEF");
}

// In cycle mode this comes down to IsZef(), as InForce() is then false. Otherwise a carried
// temperature block or a carried identity rules the analyser's own reading out, so a file's
// identity is not paired with another device's temperature.
bool SpectrumFileComposer::WritesAnalyserTemperature() const {
    return (cycle_ || s_.spectrumFile.FileTemperatureBlock.isEmpty()) && !InForce() && IsZef();
}

// Predicts how often WriteAll() calls Step(), so that the progress bar ends at its maximum. The
// conditions repeat those of DataBlocks(); a new block, or a new Step(), needs its counterpart
// here.
float SpectrumFileComposer::ProgressSteps(const core::ProgramState& s) {
    const core::SpectrumRecord& spectrum = s.main.tSpectrum;
    const auto& state = spectrum.tMcaState;
    // DataBlock() steps once per 128 channels, so a row of 1024 channels adds 8.
    const float mcs = static_cast<float>(state.nMcsChannels) / 128.0f;
    const float adc = static_cast<float>(state.nAdcChannels) / 128.0f;
    // The 50 are the steps made outside the data rows and the ZEF group, for instance 6 in
    // AmplifierSettings() and 10 in StatusFigures(true). Blocks that are left out still step,
    // which keeps this number constant.
    float maximum = mcs + 50;
    // ZefGroup() makes 14 steps once it passes its first check, and none when it returns there.
    if (spectrum.nMcaModel == devlink::model::Zef)
        maximum += 14;
    if (state.nMcsInputType != 0)
        maximum += adc;
    if (s.main.bAdditionalSpectrum)
        maximum += mcs;
    // The rejected rows follow the input type as their accepted partners do: type 0 has just the
    // first one, type 1 just the amplitude one, other types have both.
    if (spectrum.bRejectedSpectrumOn) {
        if (state.nMcsInputType != 1)
            maximum += mcs;
        if (state.nMcsInputType != 0)
            maximum += adc;
    }
    return maximum;
}

void SpectrumFileComposer::ApplicationId() {
    out_.Line("$APPLICATION_ID:");
    out_.Line(ApplicationLine());
    Step();
}

void SpectrumFileComposer::DeviceId() {
    const NamedAnalyser named = AnalyserNamed(s_, cycle_);
    out_.Line("$DEVICE_ID:");
    for (const QString* line :
         {&named.deviceType, &named.serialLine, &named.hardwareLine, &named.firmwareLine})
        out_.Text(*line);
    Step();
}

// The block is written for any device. The identity lines appear only for an "MCA-KIB"; another
// device gets two lines of notice instead. The device type itself is not repeated here, and the
// "AP# " line with the program's version closes both forms.
void SpectrumFileComposer::KibId() {
    const NamedAnalyser named = AnalyserNamed(s_, cycle_);
    out_.Line("$MCA_KIB_ID:");
    if (named.deviceType == QLatin1String("MCA-KIB")) {
        for (const QString* line : {&named.serialLine, &named.hardwareLine, &named.firmwareLine})
            out_.Text(*line);
    } else {
        out_.Line("The used device was not a MCA-KIB! This block is only");
        out_.Line("written to keep compatibility with older applications.");
    }
    out_.Line(Join({"AP# ", ApplicationLine()}));
    Step();
}

// The path given here becomes part of the contents, below the two remarks. Bytes composed for one
// path and saved under another would name the wrong file.
void SpectrumFileComposer::Remark(const QString& path) {
    const auto& spectrum = sp_;
    out_.Line("$SPEC_REM:");
    out_.Text(SafeFirstRemark(spectrum.sRemark1));
    out_.Line(std::string(80, '-'));
    out_.Text(SafeBlockText(spectrum.sRemark2));
    out_.Text(SafeBlockText(path));
    Step();
}

// The lines carry no names, so their order is the format: adding, dropping or moving one shifts
// the meaning of those after it.
void SpectrumFileComposer::Inspection() {
    const auto& spectrum = sp_;
    const auto& info = spectrum.Inspection;
    const auto line = [this](const QString& text) { out_.Text(SafeItemText(text)); };
    // Two related fields share one line, divided by a slash, which keeps the number of lines
    // fixed.
    const auto pair = [this](const QString& a, const QString& b) {
        out_.Text(SafeItemText(a) + QLatin1Char('/') + SafeItemText(b));
    };
    out_.Line("$VELTRA_INFO:");
    // This line also tells whether a reactor type follows the item description: with TREND99 the
    // block is one line longer.
    out_.Line(spectrum.bTrendAnalysisOn ? "ANALYSIS:TREND99" : "ANALYSIS:NONE");
    pair(info.sInspectionNumber1, info.sInspectionNumber2);
    line(info.sDate);
    pair(info.sInspector1, info.sInspector2);
    pair(info.sSection1, info.sSection2);
    line(info.sFacilityName);
    line(info.sFacilityCode);
    line(info.sMba);
    line(info.sStratum);
    line(info.sItemDescription);
    if (spectrum.bTrendAnalysisOn)
        line(info.sReactorType);
    line(info.sInstrumentCode);
    line(info.sDeviceId);
    pair(info.sComputerId1, info.sComputerId2);
    line(info.sDetectorType);
    pair(info.sDetectorId1, info.sDetectorId2);
    line(info.sPreamplifierType);
    pair(info.sPreamplifierId1, info.sPreamplifierId2);
    Step();
}

// The carried date is used when the caller asks for it, an identity is in force and its file had a
// date. Failing any of these, the date is worked out from the spectrum's start time.
void SpectrumFileComposer::Date(bool useCarriedDate) {
    out_.Line("$DATE_MEA:");
    if (useCarriedDate && InForce() && !s_.spectrumFile.FileDateText.isEmpty()) {
        out_.Text(s_.spectrumFile.FileDateText);
    } else {
        DateLines(sp_.lStartTime);
    }
    Step();
}

// Writes the same start twice: first as local time, then by the analyser's fixed reckoning, marked
// "UTC".
void SpectrumFileComposer::DateLines(int32_t start) {
    // In this mask "nn" stands for the minutes, since "mm" is already the month.
    const QString mask = QStringLiteral("mm/dd/yyyy hh:nn:ss");
    const double local = qornfncs::SecondsToDouble2(static_cast<uint32_t>(start), qornfncs::NowAsDateValue());
    out_.Line(Text(core::FormatDateEnglish(local, mask)));
    // The analyser's own reckoning: seconds from 1969-12-31 16:00.
    const double deviceDate = 25568.6666666666 + static_cast<double>(start) / 86400.0;
    // A date value counts days, hence the division by 86400: a start of 86400 seconds gives
    // 25569.6667, which is 01/01/1970 16:00:00.
    out_.Line(Join({Text(core::FormatDateEnglish(deviceDate, mask)), " UTC"}));
}

// Writes live time and real time in whole seconds on one line. With a real time of 100.7 s and a
// dead time of 2500 ms, the dead time counts as 2 s, the live time 98.7 is cut to 98, and the line
// holds 98 and 100.
void SpectrumFileComposer::MeasTime() {
    const auto& spectrum = sp_;
    // The division is done on unsigned integers, so the milliseconds are dropped before the
    // subtraction and a counter with its top bit set stays positive.
    const double deadSeconds = static_cast<double>(static_cast<uint32_t>(spectrum.lDeadTime) / 1000u);
    // Whole seconds, the fraction dropped downwards.
    const auto whole = [](double seconds) { return core::RoundHalfEven(std::floor(seconds)); };
    const int64_t live = whole(spectrum.dRealTime - deadSeconds);
    const int64_t real = whole(spectrum.dRealTime);
    out_.Line("$MEAS_TIM:");
    out_.Line(Decimal(live) + BlankLedDecimal(real));
    Step();
}

// The caller passes a count already bounded by ChannelCount(), since the loop indexes the row
// without a check. The header gives the first and last channel, 0 and 1023 for 1024 channels; with
// no channels the last is -1 and no counts follow.
void SpectrumFileComposer::DataBlock(int row, int channels) {
    const auto data = sp_.lData[row];
    out_.Line(Join({"0", BlankLedDecimal(channels - 1)}));
    for (int channel = 0; channel < channels; ++channel) {
        // Read as unsigned, so a count above 2147483647 does not come out negative.
        out_.Count(static_cast<uint32_t>(data[static_cast<std::size_t>(channel)]));
        // True at channels 1, 129, 257 and so on, which makes 8 steps for 1024 channels and agrees
        // with the division by 128 in ProgressSteps().
        if (channel % 128 == 1)
            Step();
    }
}

// Each block has a fixed row of lData: 0 and 1 hold the accepted counts of the MCS and amplitude
// spectra, 2 and 3 the rejected ones, 4 the additional data. The input type decides which are
// written; row 0 is written in every case.
void SpectrumFileComposer::DataBlocks() {
    const auto& state = sp_.tMcaState;
    const auto& spectrum = sp_;
    const int mcs = ChannelCount(state.nMcsChannels);
    const int adc = ChannelCount(state.nAdcChannels);
    out_.Line("$DATA:");
    DataBlock(0, mcs);
    if (spectrum.bRejectedSpectrumOn && state.nMcsInputType != 1) {
        out_.Line("$DATA_REJECTED:");
        DataBlock(2, mcs);
    }
    if (state.nMcsInputType != 0) {
        out_.Line("$MCS_AMP_DATA:");
        DataBlock(1, adc);
    }
    if (spectrum.bRejectedSpectrumOn && state.nMcsInputType != 0) {
        out_.Line("$MCS_AMP_DATA_REJECTED:");
        DataBlock(3, adc);
    }
    // The additional row has as many channels as the MCS row. Its label stands between the key and
    // the channel line, and a cycle's file uses a fixed label instead of the one held in the
    // program state.
    if (s_.main.bAdditionalSpectrum) {
        out_.Line("$MCS_ADD_DATA:");
        if (cycle_)
            out_.Line("neutrons");
        else
            out_.Text(SafeItemText(s_.main.sAdditionalDataLabel));
        DataBlock(4, mcs);
    }
}

void SpectrumFileComposer::Rois() {
    const auto& spectrum = sp_;
    // Writes the number of regions, then one line per region with begin and end right-aligned to 4
    // and 6 places: 100 and 250 give " 100   250". View 0 belongs to the MCS spectrum, view 1 to
    // the amplitude spectrum.
    const auto table = [&](int view) {
        const auto v = static_cast<std::size_t>(view);
        // The bounded count is both written and used for the loop, so the number in the file
        // agrees with the lines that follow it.
        const int count = std::clamp(static_cast<int>(spectrum.nRoiCount[v]), 0, kMaxRois);
        out_.Line(Decimal(count));
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            const auto& roi = spectrum.Roi[v][k];
            out_.Line(RightAligned(Decimal(roi.nBegin), 4) + RightAligned(Decimal(roi.nEnd), 6));
        }
    };
    out_.Line("$ROI:");
    table(0);
    Step();
    if (sp_.tMcaState.nMcsInputType != 0) {
        out_.Line("$MCS_AMP_ROI:");
        table(1);
    }
    // Stepped even when the amplitude table is left out, as ProgressSteps() counts two steps for
    // the regions in either case.
    Step();
}

// Writes the fitted line as offset and slope, then the calibration points as channel and energy,
// all with six decimals. The points appear twice: as a plain pair, and in an extended block that
// can hold a third.
void SpectrumFileComposer::EnergyCalibration() {
    const auto& spectrum = sp_;
    const auto point = [&](std::size_t k) {
        return Join({FixedPoint(spectrum.fECalManCh[k], 6), " ", FixedPoint(spectrum.fECalManKev[k], 6)});
    };
    out_.Line("$ENER_FIT:");
    out_.Line(Join({FixedPoint(spectrum.fECalFitOffset, 6), " ", FixedPoint(spectrum.fECalFitSlope, 6)}));
    Step();
    out_.Line("$ENER_DATA:");
    out_.Line("2");
    out_.Line(point(0));
    out_.Line(point(1));
    Step();
    out_.Line("$ENER_DATA_X:");
    // The first two points follow whatever this count says; a third is added only when the count
    // is above 2.
    out_.Line(Decimal(spectrum.nECalPoints));
    out_.Line(point(0));
    out_.Line(point(1));
    if (spectrum.nECalPoints > 2)
        out_.Line(point(2));
    Step();
}

void SpectrumFileComposer::AmplifierSettings() {
    const auto& state = sp_.tMcaState;
    out_.Line("$ADC:");
    out_.Line(Decimal(state.nAdcChannels));
    out_.Line(Decimal(state.nAdcLowerLevel));
    out_.Line(Decimal(state.nAdcUpperLevel));
    Step();
    out_.Line("$PZC_VALUE:");
    out_.Line(Decimal(state.nPzcValue));
    out_.Line(Decimal(state.nPzcValue2));
    out_.Line(Decimal(state.nPzcValue3));
    Step();
    out_.Line("$FAST_DISCR:");
    out_.Line(Decimal(state.nFastDiscriminator));
    Step();
    out_.Line("$SLOW_DISCR:");
    out_.Line(Decimal(state.nSlowDiscriminator));
    Step();
    out_.Line("$THR:");
    // The ZEF keeps its threshold in tenths, so a stored 25 is written as "2.5"; for other models
    // the whole number from the common record is written as it stands.
    out_.Line(IsZef() ? FixedPoint(sp_.tMcaStateZef.nThreshold / 10.0, 1) : Decimal(state.nThreshold));
    Step();
    out_.Line("$GAIN_VALUE:");
    out_.Line(Decimal(state.nCoarseGain));
    // The fine gain is stored as ten-thousandths: 12345 becomes "1.2345".
    out_.Line(FixedPoint(state.nFineGain / 10000.0, 4));
    Step();
}

// Writes the blocks that only a ZEF has and leaves at once for other devices. The two flags let a
// caller drop the evaluation filter and the core clock; their steps are still made, so the total
// of 14 holds.
void SpectrumFileComposer::ZefGroup(bool evaluationFilter, bool coreClock) {
    if (!WritesZefGroup())
        return;
    const auto& state = sp_.tMcaState;
    const auto& zef = sp_.tMcaStateZef;
    const auto& ex = sp_.tMcaStateZefEx;
    const auto& ex2 = sp_.tMcaStateZefEx2;
    const auto& ex3 = sp_.tMcaStateZefEx3;
    const auto& spectrum = sp_;

    out_.Line("$MCA_ZEF_OFFSET_DAC:");
    out_.Line(RightAligned(Decimal(zef.nOffsetDac), 5));
    Step();

    out_.Line("$MCA_ZEF_TRIGGER_FILTER:");
    // Each of the two shaping times has its own trigger filter, and selection 1 means the low one.
    // A code beyond the table is still recorded, as its number followed by "(unknown)".
    const uint8_t filter = state.nShapingTimeSelect == 1 ? zef.byTriggerFilterLow : zef.byTriggerFilterHigh;
    out_.Line(filter < kTriggerFilterTexts.size() ? std::string(kTriggerFilterTexts[filter])
                                                  : Join({Decimal(filter), " (unknown)"}));
    Step();

    out_.Line("$FLAT_TOP:");
    out_.Line(FixedPoint(zef.nFlatTopTime / 10.0, 1));
    Step();

    out_.Line("$MCA_ZEF_TRIGGER_PARAM:");
    // The form of this block depends on the firmware whose setup is being written: three fixed
    // lines below 0x1300, three recorded values from there on, and two more from 0x2001.
    const int16_t firmware = SetupFormsFirmware(s_, cycle_);
    if (firmware < 0x1300) {
        out_.Line("7.0000");
        out_.Line("20.0000");
        out_.Line("0.00000000000000");
    } else {
        // Stored in sixteenths, which four decimals show exactly: 112 gives "7.0000" and 320 in
        // the next line "20.0000", the same texts as the fixed lines above.
        out_.Line(FixedPoint(zef.nTriggerThresholdCoefficient / 16.0, 4));
        out_.Line(FixedPoint(ex.nTriggerThresholdCoefficientDirect / 16.0, 4));
        // One unit is 1/16384 = 0.00006103515625, which has exactly 14 decimals, so the printed
        // threshold loses nothing.
        out_.Line(FixedPoint(zef.lFixedTriggerThreshold / 16384.0, 14));
        if (firmware >= 0x2001) {
            out_.Line(Decimal(ex3.nFixedThresholdDirectInput));
            out_.Line(Decimal(ex3.nFixedBaselineDirectInput));
        }
    }
    Step();

    out_.Line("$MCA_ZEF_BASELINE_RESTORING:");
    // A code outside the table leaves the key line without a value; the gating mode below is
    // treated the same way.
    if (zef.byBaselineRestoring < kBaselineRestoringTexts.size())
        out_.Line(kBaselineRestoringTexts[zef.byBaselineRestoring]);
    Step();

    out_.Line("$MCA_ZEF_JITTER_CORRECTION:");
    out_.Line(zef.byJitterCorrection != 0 ? "on" : "off");
    Step();

    out_.Line("$MCA_ZEF_LF_REJECTION:");
    // Taken from the same field as the evaluation filter below: type 1 counts as "on" here, and
    // the following block names the type in words.
    out_.Line(zef.nEvalFilterType == 1 ? "on" : "off");
    Step();

    if (evaluationFilter) {
        out_.Line("$MCA_ZEF_EVALUATION_FILTER:");
        // The field is signed, so both ends are checked before it serves as an index.
        if (zef.nEvalFilterType >= 0 && zef.nEvalFilterType < static_cast<int>(kEvaluationFilterTexts.size()))
            out_.Line(kEvaluationFilterTexts[static_cast<std::size_t>(zef.nEvalFilterType)]);
    }
    Step();

    out_.Line("$MCA_ZEF_GATING:");
    if (zef.byGatingMode < kGatingModeTexts.size())
        out_.Line(kGatingModeTexts[zef.byGatingMode]);
    out_.Line(zef.byGatingPolarity != 0 ? "high" : "low");
    // Only the low byte belongs to the shift: 0x0105 is written as 5.
    out_.Line(Decimal(zef.lGatingShift & 0xFF));
    out_.Line(spectrum.bRejectedSpectrumOn ? "on" : "off");
    Step();

    if (coreClock) {
        out_.Line("$MCA_ZEF_CORE_CLOCK:");
        out_.Line(Decimal(zef.nCoreClock));
    }
    Step();

    // Parts A to F of the extension port; a polarity bit set means falling edge or active low.
    const uint8_t polarity = ex.byExtPolarity[0];
    // The shift binds tighter than "&", so this tests a single bit. Bit n belongs to the part at
    // index n of the feature list: a polarity of 0x0A sets bits 1 and 3, hence falling edge or
    // active low for the parts B and D.
    const auto bitSet = [polarity](int bit) { return (polarity >> bit & 1) != 0; };
    const auto unsignedText = [](int32_t value) { return Decimal(static_cast<uint32_t>(value)); };
    // Code, period, width and edge joined by commas, for example "1,1000,200,rising edge". Period
    // and width are printed as unsigned numbers.
    const auto pulserLine = [&](uint8_t code, int32_t period, int32_t width, int bit) {
        return Join(
            {Decimal(code), ",", unsignedText(period), ",", unsignedText(width), ",", EdgeText(bitSet(bit))});
    };
    // B and D can work as pulsers: codes 1 and 2 carry period, width and edge, code 3 carries just
    // a level, and any other code stands alone.
    const auto partBD = [&](uint8_t code, int32_t period, int32_t width, int bit) {
        if (code == 1 || code == 2)
            return pulserLine(code, period, width, bit);
        if (code == 3)
            return Join({"3,", LevelText(bitSet(bit))});
        return Decimal(code);
    };
    // C and E use the same codes but have no pulser figures, so codes 1 and 2 carry only the edge.
    const auto partCE = [&](uint8_t code, int bit) {
        if (code == 1 || code == 2)
            return Join({Decimal(code), ",", EdgeText(bitSet(bit))});
        if (code == 3)
            return Join({"3,", LevelText(bitSet(bit))});
        return Decimal(code);
    };
    const auto* feature = ex.byExtPortFeature;
    out_.Line("$MCA_ZEF_EXT_PORT:");
    // One line per part follows, from A to F. Part A has no parameters, whatever its code.
    out_.Line(Decimal(feature[0]));
    out_.Line(partBD(feature[1], ex.lExtPulser1Period, ex.lExtPulser1Width, 1));
    out_.Line(partCE(feature[2], 2));
    out_.Line(partBD(feature[3], ex.lExtPulser2Period, ex.lExtPulser2Width, 3));
    out_.Line(partCE(feature[4], 4));
    // Part F has its own codes: 6 and 7 are pulsers with the third pulser's figures, 8 and 11
    // depend on a level, 9 and 10 on an edge. Other codes are written bare.
    const uint8_t f = feature[5];
    if (f == 6 || f == 7)
        out_.Line(pulserLine(f, ex2.lExtPulser3Period, ex2.lExtPulser3Width, 5));
    else if (f == 8 || f == 11)
        out_.Line(Join({Decimal(f), ",", LevelText(bitSet(5))}));
    else if (f == 9 || f == 10)
        out_.Line(Join({Decimal(f), ",", EdgeText(bitSet(5))}));
    else
        out_.Line(Decimal(f));
    Step();

    // The serial settings matter when a part uses the port: codes 4 and 5 count for A and C, but
    // only 4 for B.
    const bool rs232A = feature[0] == 4 || feature[0] == 5;
    const bool rs232C = feature[2] == 4 || feature[2] == 5;
    if (rs232A || feature[1] == 4 || rs232C) {
        out_.Line("$MCA_ZEF_EXT_PORT_RS232_SETUP:");
        // Compared as unsigned 16-bit numbers, because the record's field is signed. A divisor
        // missing from the table yields no rate line.
        const auto divisor = static_cast<uint16_t>(ex.nExtRs232Divisor);
        for (const BaudRate& baud : kBaudRates)
            if (baud.divisor == divisor)
                out_.Line(Decimal(baud.rate));
        // The bits follow the usual UART line control layout: the two lowest give 5 to 8 data
        // bits, 0x04 longer stop bits, 0x08 parity and 0x10 even parity. So 0x1B means 8 data
        // bits, even parity, 1 stop bit. With 5 data bits the longer stop is 1.5 bits, otherwise
        // 2.
        const int format = ex.nExtRs232Format;
        out_.Line(Decimal((format & 3) + 5));
        out_.Line((format & 0x08) == 0 ? "none" : (format & 0x10) != 0 ? "even" : "odd");
        out_.Line((format & 0x04) == 0 ? "1" : (format & 3) != 0 ? "2" : "1.5");
    }
    Step();

    // A cycle's received bytes were fetched only for a part that receives.
    const bool received = cycle_ ? feature[0] == 5 || feature[2] == 5 : rs232A || rs232C;
    if (received) {
        out_.Line("$MCA_ZEF_EXT_PORT_RS232_INPUT:");
        std::string line;
        // The buffer of 1024 bytes is written in full as 32 lines of 32 bytes in hexadecimal,
        // regardless of how many bytes were received.
        for (std::size_t n = 0; n < 32; ++n) {
            line.clear();
            for (std::size_t k = 0; k < 32; ++k)
                line += Hex2(spectrum.byExtRs232Data[32 * n + k]);
            out_.Line(line);
        }
    }
    Step();

    out_.Line("$MCA_ZEF_EXT_PORT_COUNTERS:");
    // A cycle's file takes the counters kept at its end, because the current ones may already be
    // counting for the next cycle.
    const std::array<int32_t, 3> counters =
        cycle_ ? std::array<int32_t, 3>{ex.lExtCounter1Kept, ex.lExtCounter2Kept, ex2.lExtCounter3Kept}
               : std::array<int32_t, 3>{static_cast<int32_t>(spectrum.lExtPortCounter[0]),
                                        static_cast<int32_t>(spectrum.lExtPortCounter[1]),
                                        static_cast<int32_t>(spectrum.lExtPortCounter[2])};
    // Printed as unsigned, so a counter with its top bit set stays positive.
    for (const int32_t counter : counters)
        out_.Line(Decimal(static_cast<uint32_t>(counter)));
    Step();
}

// Writes which shaping time is selected and, where it is known, its length in microseconds. Online
// the length comes from the analyser's system data; offline it comes from the spectrum, and only
// if the caller allows it.
void SpectrumFileComposer::Dtc(bool shapingTimeOffline) {
    const auto& state = sp_.tMcaState;
    const auto& system = sp_.tMcaSystemData;
    out_.Line("$DTC:");
    out_.Line(Decimal(state.nShapingTimeSelect));
    if (s_.core.bMcaOnline) {
        // The times are single bytes in tenths of a microsecond, so they end at 25.5. The long
        // time must exceed the short one; a long byte that is not larger has therefore wrapped.
        // With 100 and 44 the long time is 44 + 256 = 300, written as "30.0".
        int tenths = system.byShapingTimeHigh;
        if (state.nShapingTimeSelect == 1)
            tenths = system.byShapingTimeLow;
        else if (system.byShapingTimeLow >= system.byShapingTimeHigh)
            tenths += 256; // the long shaping time lies above 25.5 µs
        out_.Line(FixedPoint(tenths / 10.0, 1));
    } else if (shapingTimeOffline && sp_.nShapingTime >= 1) {
        // A stored time below 1 counts as unknown, and then the block ends after the selection
        // line.
        out_.Line(FixedPoint(sp_.nShapingTime / 10.0, 1));
    }
    Step();
}

void SpectrumFileComposer::InputAndStabilisation() {
    const auto& state = sp_.tMcaState;
    const auto& spectrum = sp_;
    out_.Line("$INPUT:");
    // An input mode that the table does not list gets no line, and the polarity follows the key
    // directly.
    for (const AdcInput& input : kAdcInputs)
        if (input.code == state.nAdcInputMode)
            out_.Line(RightAligned(input.text, 10));
    out_.Line(state.nInputPolarity == 0 ? "pos" : "neg");
    Step();
    out_.Line("$PUR:");
    out_.Line(state.nPileUpRejection == 1 ? " on" : "off");
    // The second line is reserved for a ZEF: a reader takes its presence as a sign that a ZEF
    // wrote the file, so a KIB must not get one.
    if (IsZef())
        out_.Line(FixedPoint(sp_.tMcaStateZefEx2.nMinEventDistance / 10.0, 1));
    Step();
    // A KIB's file taken as setup keeps its own stabilisation blocks, which no KIB record holds.
    const auto& file = s_.spectrumFile;
    const bool keptByKib = !cycle_ && !IsZef();
    if (keptByKib && !file.FileStabBlock.isEmpty()) {
        // The kept text already includes its key line, which is why "$STAB:" is not written in
        // this branch.
        out_.Text(file.FileStabBlock);
    } else {
        out_.Line("$STAB:");
        out_.Line(state.nStabCentroid != 0 ? " on" : "off");
        out_.Line(Decimal(state.nStabRoiBegin));
        out_.Line(Decimal(state.nStabRoiEnd));
        // One word holds two settings: the low 15 bits are the number, the top bit selects the
        // rejected spectrum. 0x8005 is written as 5 and "rejected". Going through the unsigned
        // type keeps the sign out of it.
        const auto setting = static_cast<uint16_t>(spectrum.nStabUserSetting);
        out_.Line(Decimal(setting & 0x7FFF));
        out_.Line((setting & 0x8000) != 0 ? "rejected" : "accepted");
    }
    Step();
    if (keptByKib && !file.FileStabParamBlock.isEmpty()) {
        out_.Text(file.FileStabParamBlock);
    } else {
        out_.Line("$STAB_PARAM:");
        out_.Line(Decimal(sp_.tMcaSystemData.nStabTime));
        out_.Line(Decimal(sp_.tMcaSystemData.lStabArea));
    }
    Step();
}

void SpectrumFileComposer::PowerAndHighVoltage() {
    const auto& state = sp_.tMcaState;
    // Each supply has one bit, 0x10 to 0x80. A value of 0x30 turns both 12 V supplies on and
    // yields "+12= on", "-12= on", "+24=off" and "-24=off".
    const int32_t supplies = sp_.tMcaPower.lPreampPower;
    const auto supply = [supplies](const char* name, int bit) {
        return Join({name, (supplies & bit) != 0 ? " on" : "off"});
    };
    out_.Line("$POWER:");
    out_.Line(supply("+12=", 0x10));
    out_.Line(supply("-12=", 0x20));
    out_.Line(supply("+24=", 0x40));
    out_.Line(supply("-24=", 0x80));
    Step();
    out_.Line("$HV:");
    // Sign, voltage and unit are joined first and then aligned to 6 places: 750 with polarity 0
    // gives " +750V".
    out_.Line(RightAligned(Join({state.nHvPolarity == 0 ? "+" : "-", Decimal(state.nHighVoltage), "V"}), 6));
    // As with the input mode, a code missing from the table leaves the line out.
    for (const InhibitMode& mode : kInhibitModes)
        if (mode.code == state.nHvInhibitMode)
            out_.Line(RightAligned(mode.text, 15));
    Step();
}

void SpectrumFileComposer::McsSettings() {
    const auto& state = sp_.tMcaState;
    out_.Line("$MCS_CHANNELS:");
    out_.Line(Decimal(state.nMcsChannels));
    Step();
    out_.Line("$MCS_INPUT:");
    if (state.nMcsInputType >= 0 && state.nMcsInputType < static_cast<int>(kMcsInputTexts.size()))
        out_.Line(RightAligned(kMcsInputTexts[static_cast<std::size_t>(state.nMcsInputType)], 10));
    Step();
    out_.Line("$MCS_TIME:");
    // The two models store this time in different units: a ZEF's 500 is written as "50.0" and a
    // KIB's 5 as "50". The KIB value is widened before the multiplication, so the product cannot
    // overflow.
    out_.Line(IsZef() ? FixedPoint(sp_.tMcaStateZef.lTimePerChannel / 10.0, 1)
                      : Decimal(static_cast<int64_t>(state.nTimePerChannel) * 10));
    Step();
    out_.Line("$MCS_SWEEPS:");
    out_.Line(Decimal(state.nSweeps));
    // The repeat mode belongs to the program's state, not to the spectrum record like the other
    // values here.
    out_.Line(Decimal(s_.main.nRepeatMode));
    Step();
    out_.Line("$MODE:");
    out_.Line("MCS");
    Step();
}

void SpectrumFileComposer::Tdf() {
    // A value of -1 means that the spectrum has no such figure. The block is then left out, but
    // the step is still made.
    if (sp_.nTdf != -1) {
        out_.Line("$TDF:");
        out_.Line(Decimal(sp_.nTdf));
    }
    Step();
}

// PowerStateSource() chooses among the carried text, which is copied unchanged, no block at all,
// and figures that are written line by line. One source supplies the whole block, so live and kept
// figures do not mix.
void SpectrumFileComposer::PowerState(bool liveWhileAcquiring) {
    const SupplySource source = PowerStateSource(s_, liveWhileAcquiring, cycle_);
    if (source == SupplySource::Carried) {
        out_.Text(s_.spectrumFile.FilePowerStateText);
    } else if (source != SupplySource::None) {
        const SupplyFigures f = SupplyFiguresOf(s_, source);
        const auto figure = [&](const char* name, int64_t value, const char* unit) {
            out_.Line(Join({name, RightAligned(Decimal(value), 4), unit}));
        };
        out_.Line("$POWER_STATE:");
        figure("I+12=", f.preampP12, "mA");
        figure("I-12=", f.preampN12, "mA");
        figure("I+24=", f.preampP24, "mA");
        figure("I-24=", f.preampN24, "mA");
        figure("IBAT=", f.battery, "mA");
        figure("IHV =", f.highVoltageCurrent, "mA");
        figure("ICHR=", f.charge, "mA");
        figure("UBAT=", f.batteryMillivolts, "mV");
        figure("UHVs=", f.highVoltageVolts, "V");
        // The supply voltages are added only for a ZEF whose edition is 0.
        if (IsZef() && sp_.tMcaStateZef.nEdition == 0) {
            const auto& p = sp_.tMcaPower;
            const bool live = source == SupplySource::Live;
            const auto supply = [this](const char* name, uint8_t value, double perVolt) {
                out_.Line(Join({name, FixedPoint(value / perVolt, 3), "V"}));
            };
            // The bytes count sixteenths of a volt for the 12 V supplies and eighths for the 24 V
            // ones, as 24 V in sixteenths would be 384 and not fit a byte. A reading of 192 is
            // thus "12.000" here and "24.000" for the other pair.
            supply("U+12=", live ? p.byPreampVoltageP12 : p.byPreampVoltageP12Kept, 16.0);
            supply("U-12=", live ? p.byPreampVoltageN12 : p.byPreampVoltageN12Kept, 16.0);
            supply("U+24=", live ? p.byPreampVoltageP24 : p.byPreampVoltageP24Kept, 8.0);
            supply("U-24=", live ? p.byPreampVoltageN24 : p.byPreampVoltageN24Kept, 8.0);
        }
    }
    Step();
}

void SpectrumFileComposer::Counts() {
    // As with "$TDF:", -1 stands for no figure and suppresses the block.
    if (sp_.cyCounts != -1) {
        out_.Line("$COUNTS:");
        out_.Line(Decimal(sp_.cyCounts));
    }
    Step();
}

// Each figure can come from the carried file, from those taken with the spectrum, or from the live
// records. Real time and dead time always come from the spectrum itself.
void SpectrumFileComposer::StatusFigures(bool stabOffsets) {
    const auto& file = s_.spectrumFile;
    const auto& system = sp_.tMcaSystemData;
    // A carried block is written as read; without one, the connected analyser's figure unless a carried
    // identity is in force that lacked the block.
    const auto block = [&](const QString& carried, const char* key, int64_t value) {
        if (!carried.isEmpty()) {
            out_.Text(carried);
        } else if (!InForce()) {
            out_.Line(key);
            out_.Line(Decimal(value));
        }
        // Stepped in all three cases, also when neither a carried block nor a figure is written,
        // so the count in ProgressSteps() stays right.
        Step();
    };
    // A spectrum taken from the analyser keeps the figures taken with it: the live records may hold the next
    // sweep's by now.
    const bool taken = sp_.cyPdCounts != -1;
    block(file.FilePdCountsBlock, "$PD_COUNTS:",
          taken ? sp_.cyPdCounts : core::Counts48(system.lPdCountsHigh, system.nPdCountsLow));
    out_.Line("$RT:");
    out_.Line(FixedPoint(sp_.dRealTime, 4));
    Step();
    out_.Line("$DT:");
    out_.Line(Decimal(static_cast<uint32_t>(sp_.lDeadTime)));
    Step();
    // Follows the same flag as "$PD_COUNTS:", so both figures come from the same moment.
    block(file.FileBtBlock, "$BT:", taken ? sp_.lBt : sp_.tMcaState.lBt);
    if (stabOffsets) {
        block(file.FileStabOffsetBlock, "$STAB_OFFSET:", system.lStabOffset);
        block(file.FileStabOffsetMinBlock, "$STAB_OFFSET_MIN:", system.lStabOffsetMin);
        block(file.FileStabOffsetMaxBlock, "$STAB_OFFSET_MAX:", system.lStabOffsetMax);
        block(file.FileStabCounterBlock, "$STAB_COUNTER:", system.lStabCounter);
    }
    block(file.FileRecCounterBlock, "$REC_COUNTER:", system.lRecCounter);
    block(file.FileRecErrorCounterBlock, "$REC_ERROR_COUNTER:", system.lRecErrorCounter);
}

void SpectrumFileComposer::PurCounter() {
    if (sp_.lPurCounter != -1) {
        out_.Line("$PUR_COUNTER:");
        // The analyser's counter is unsigned, as a cycle's file writes it.
        out_.Line(Decimal(static_cast<uint32_t>(sp_.lPurCounter)));
    }
    Step();
}

void SpectrumFileComposer::SpecIntegral() {
    const auto row = sp_.lData[core::row::Mcs];
    const int channels = ChannelCount(sp_.tMcaState.nMcsChannels);
    // The sum in floating point is still exact: fewer than 32768 channels of 32 bits each stay
    // below 2 to the power of 47, well within the 53 bits of a double.
    double sum = 0;
    for (int channel = 0; channel < channels; ++channel)
        sum += static_cast<double>(static_cast<uint32_t>(row[static_cast<std::size_t>(channel)]));
    out_.Line("$SPEC_INTEGRAL:");
    out_.Line(Decimal(static_cast<int64_t>(sum)));
    Step();
}

// Summarises each region on one line, numbered from 1. MCS regions get just their sum of counts;
// amplitude regions get a peak evaluation with centroid, width, integral, area and area error.
void SpectrumFileComposer::RoiInfo() {
    const auto& spectrum = sp_;
    const int mcsCount = std::clamp(static_cast<int>(spectrum.nRoiCount[0]), 0, kMaxRois);
    if (mcsCount > 0) {
        out_.Line("$ROI_INFO:");
        const auto row = spectrum.lData[core::row::Mcs];
        for (int k = 0; k < mcsCount; ++k) {
            const auto& roi = spectrum.Roi[0][static_cast<std::size_t>(k)];
            double sum = 0;
            // The region is cut to the row before summing, while the line shows its limits as
            // stored. Both ends are included: channels 100 to 102 with 5, 7 and 3 counts give 15.
            // A region that ends before it begins sums to 0.
            for (int channel = std::max<int>(roi.nBegin, 0);
                 channel <= std::min<int>(roi.nEnd, kMaxChannels - 1); ++channel)
                sum += static_cast<double>(static_cast<uint32_t>(row[static_cast<std::size_t>(channel)]));
            out_.Line(Join({RightAligned(Decimal(k + 1), 2), RightAligned(Decimal(roi.nBegin), 6),
                            RightAligned(Decimal(roi.nEnd), 6),
                            RightAligned(Decimal(core::RoundHalfEven(sum)), 11)}));
        }
    }
    Step();
    const int ampCount = std::clamp(static_cast<int>(spectrum.nRoiCount[1]), 0, kMaxRois);
    // Amplitude regions can outlast a change of the input type, so the type is checked as in
    // DataBlocks() and no figures appear without their spectrum.
    if (ampCount > 0 && sp_.tMcaState.nMcsInputType != 0) {
        out_.Line("$MCS_AMP_ROI_INFO:");
        const int channels = ChannelCount(sp_.tMcaState.nAdcChannels);
        for (int k = 0; k < ampCount; ++k) {
            const auto& roi = spectrum.Roi[1][static_cast<std::size_t>(k)];
            // The evaluation is given the number of channels in use, not the full length of the
            // row.
            const qornfncs::PeakFigures peak = qornfncs::ComputePeakInfo(
                spectrum.lData[core::row::Mca], roi.nBegin, roi.nEnd, static_cast<int16_t>(channels));
            out_.Line(
                Join({RightAligned(Decimal(k + 1), 2), RightAligned(Decimal(roi.nBegin), 6),
                      RightAligned(Decimal(roi.nEnd), 6), RightAligned(FixedPoint(peak.dCentroid, 2), 9),
                      RightAligned(FixedPoint(peak.dFwhm, 2), 9),
                      RightAligned(Decimal(core::RoundHalfEven(peak.dIntegral)), 11),
                      RightAligned(Decimal(peak.lArea), 11), RightAligned(Decimal(peak.lAreaError), 11)}));
        }
    }
    Step();
}

// A carried block comes first, then the analyser's own readings where WritesAnalyserTemperature()
// allows them. The detector's temperature forms the first value line, the analyser's the second.
void SpectrumFileComposer::Temperature() {
    const auto& file = s_.spectrumFile;
    if (!cycle_ && !file.FileTemperatureBlock.isEmpty()) {
        out_.Text(file.FileTemperatureBlock);
    } else if (WritesAnalyserTemperature()) {
        const auto& zef = sp_.tMcaStateZef;
        const auto& power = sp_.tMcaPower;
        // During an acquisition the live readings are used, otherwise the kept ones. All four
        // readings follow this one choice because the calculation below combines the pin voltage
        // with the supply voltage of the same moment.
        const bool live = s_.main.bAcquiring && !cycle_;
        const int16_t detector = live ? zef.nDetectorTemperature : zef.nDetectorTemperatureKept;
        const int16_t pin3 = live ? power.nPin3Reading : power.nPin3ReadingKept;
        const uint8_t supply = live ? power.byPreampVoltageP12 : power.byPreampVoltageP12Kept;
        const int16_t analyser = live ? zef.nMcaTemperature : zef.nMcaTemperatureKept;
        out_.Line("$TEMPERATURE:");
        // -32768 marks a missing sensor reading. Other values count 1/128 of a degree: 3200 gives
        // "25.00".
        if (detector != -32768) {
            out_.Line(FixedPoint(detector / 128.0, 2));
        } else {
            // The detector's NTC resistor on the analog input of pin 3, fed from the +12 V supply.
            std::string text = "not measured";
            // A reading of 0 would mean dividing by zero below, so the text stays "not measured".
            if (pin3 != 0) {
                const double u = supply / 16.0;
                const double p = pin3 / 64.0;
                // Conductance of the NTC resistor: the current through 10 kΩ from the supply,
                // divided by the pin voltage, less the share of 485 kΩ in parallel. Supply 192 and
                // pin reading 70 mean 12 V and 1.09 V, hence about 0.000995 S or 1005 Ω.
                const double g = (u - p) / (p * 10000.0) - 1.0 / 485000.0;
                // A pin voltage near or above the supply gives zero or less, and a logarithm of it
                // would be meaningless; this is what an open input looks like.
                if (g > 0) {
                    // Turns the resistance into a temperature by the exponential NTC law with the
                    // constant 3530 K; the 1005 Ω of the example come to about 24.9 °C.
                    const double celsius = 3530.0 / std::log((1.0 / g) / 0.00721) - 273.15;
                    // The logarithm is 0 at one particular resistance, and the division then gives
                    // infinity, which must not reach the file.
                    if (std::isfinite(celsius))
                        text = FixedPoint(celsius, 2);
                }
            }
            out_.Line(text);
        }
        out_.Line(FixedPoint(analyser / 128.0, 2));
    }
    Step();
}

void SpectrumFileComposer::Trend() {
    const auto& spectrum = sp_;
    // The limits of the analysis are followed by its result and error texts as free text, so those
    // come last in the block.
    if (spectrum.bTrendAnalysisOn) {
        const auto& trend = spectrum.Trend99;
        out_.Line("$TREND99:");
        out_.Line(Decimal(trend.lMinCountingRate));
        out_.Line(Decimal(trend.lMaxCountingRate));
        out_.Line(Decimal(trend.nIntervalWidth));
        out_.Line(Decimal(trend.nMinPeriod));
        out_.Line(Decimal(trend.nMaxPeriod));
        out_.Line(FixedPoint(trend.fErrorProbability, 3));
        out_.Text(SafeBlockText(spectrum.sTrendResult));
        out_.Text(SafeBlockText(spectrum.sTrendErrors));
    }
    Step();
}

void SpectrumFileComposer::DebugInfo() {
    if (s_.main.bDebugWindowShown) {
        out_.Line("$DEBUG_INFO");
        out_.Text(SafeBlockText(DebugInfoText()));
    }
    Step();
}

// Composes the ordinary file without saving it. The sequence fixes the layout, and the steps made
// here are the ones ProgressSteps() predicts. RepeatSpectrumFileBytes() keeps the same sequence
// for the blocks it shares, so a block moved here should move there too.
void SpectrumFileComposer::WriteAll(const QString& path) {
    ApplicationId();
    DeviceId();
    KibId();
    Remark(path);
    Inspection();
    Date(true);
    MeasTime();
    DataBlocks();
    Rois();
    EnergyCalibration();
    AmplifierSettings();
    ZefGroup(true, true);
    Dtc(true);
    InputAndStabilisation();
    PowerAndHighVoltage();
    McsSettings();
    Tdf();
    PowerState();
    Counts();
    StatusFigures(true);
    PurCounter();
    SpecIntegral();
    RoiInfo();
    Temperature();
    Trend();
    DebugInfo();
}

// Takes the start of the finished cycle and not that of the current record; a carried date is not
// considered.
void SpectrumFileComposer::CycleDate() {
    out_.Line("$DATE_MEA:");
    DateLines(core::FiguresOfCycle(sp_).lStartTime);
    Step();
}

// The dead time is cut to whole seconds before it is subtracted: 60 s of real time with 2500 ms of
// dead time give 58 and 60.
void SpectrumFileComposer::CycleMeasTime() {
    const core::CycleFigures cycle = core::FiguresOfCycle(sp_);
    // Wide arithmetic: the difference of two extreme figures still comes out right.
    const int64_t live = int64_t{cycle.lWholeRealTime} - int64_t{cycle.lDeadTime / 1000};
    out_.Line("$MEAS_TIM:");
    out_.Line(Decimal(live) + BlankLedDecimal(cycle.lWholeRealTime));
    Step();
}

// Unlike Tdf() this reads the analyser's state record and writes the block unconditionally.
void SpectrumFileComposer::CycleTdf() {
    out_.Line("$TDF:");
    out_.Line(Decimal(sp_.tMcaState.nTdf));
    Step();
}

// Writes both counts together. The ordinary file has "$PD_COUNTS:" at the head of StatusFigures(),
// so the blocks still follow one another in the same order.
void SpectrumFileComposer::CycleCounts() {
    const core::CycleFigures cycle = core::FiguresOfCycle(sp_);
    out_.Line("$COUNTS:");
    out_.Line(Decimal(cycle.cyCounts));
    Step();
    out_.Line("$PD_COUNTS:");
    out_.Line(Decimal(cycle.pdCounts));
    Step();
}

// The counterpart of StatusFigures() without carried blocks and stabilisation offsets.
// "$PD_COUNTS:" is missing here because CycleCounts() has written it. The two receive counters are
// not part of the cycle's figures and come from the current system data.
void SpectrumFileComposer::CycleStatusFigures() {
    const auto& system = sp_.tMcaSystemData;
    const core::CycleFigures cycle = core::FiguresOfCycle(sp_);
    out_.Line("$RT:");
    out_.Line(FixedPoint(cycle.dRealTime, 4));
    Step();
    const auto block = [this](const char* key, int64_t value) {
        out_.Line(key);
        out_.Line(Decimal(value));
        Step();
    };
    block("$DT:", cycle.lDeadTime);
    block("$BT:", cycle.lBt);
    block("$REC_COUNTER:", system.lRecCounter);
    block("$REC_ERROR_COUNTER:", system.lRecErrorCounter);
}

void SpectrumFileComposer::CyclePurCounter() {
    // An optional value replaces the -1 of PurCounter(): a cycle without this counter gets no
    // block.
    if (const auto kept = core::FiguresOfCycle(sp_).purCounter) {
        out_.Line("$PUR_COUNTER:");
        out_.Line(Decimal(*kept));
    }
    Step();
}

// Covers a full disk, an exhausted quota and a file above the size limit, so a caller can tell
// lack of room from other failures.
bool IsNoRoomError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// QSaveFile writes to a temporary file and puts it in place of the target only on commit, so after
// a failure an existing file at the path keeps its old contents. The failure record is optional
// and is filled in only when something went wrong.
bool SaveFileBytes(const QString& path, const std::string& bytes, WriteFailure* failure) {
    QSaveFile file(path);
    // Taken at once after the failed call: the system's error number says whether the disk is full.
    const auto failed = [&file, failure] {
        // Copied before anything else runs, as later calls may overwrite errno.
        const int error = errno;
        if (failure) {
            failure->reason = file.errorString();
            failure->noRoom = IsNoRoomError(error);
        }
        return false;
    };
    // Cleared before each system operation; otherwise an old ENOSPC could make an unrelated
    // failure look like a full disk.
    errno = 0;
    // Unbuffered, a disk that fills up shows in the count written; a buffered write of a small file reported
    // everything written and the flush on commit let a cut-short file take the old one's place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed();
    const auto size = static_cast<qint64>(bytes.size());
    // A write cut short says nothing; the next one for the rest fails with the system's reason (a full disk).
    qint64 written = 0;
    // Goes on after a partial write: if 4096 of 10000 bytes were accepted, the next call starts at
    // byte 4096 with the remaining 5904. Empty input skips the loop and still produces an empty
    // file.
    for (qint64 n = 0; written < size; written += n) {
        errno = 0;
        n = file.write(bytes.data() + written, size - written);
        // A result of 0 must end the loop as well, since without progress it would run forever.
        if (n <= 0)
            break;
    }
    // A file smaller than the write buffer reaches the disk only at the flush, and a commit after a failed
    // flush would put the truncated file in place.
    if (written != size || !file.flush()) {
        // Called before cancelWriting() so that the reason recorded is that of the failed write;
        // its return value is not needed here.
        failed();
        file.cancelWriting();
        return false;
    }
    errno = 0;
    return file.commit() || failed();
}

namespace {
// A write for a caller that wants only the reason of a failure.
template <class Write> bool WithReason(QString* reason, Write write) {
    // Lets a caller with just a text pointer use the functions that fill a WriteFailure. The text
    // is set on failure only; after a success the caller's string keeps its old contents.
    WriteFailure failure;
    const bool written = write(&failure);
    if (!written && reason)
        *reason = failure.reason;
    return written;
}
} // namespace

bool SaveFileBytes(const QString& path, const std::string& bytes, QString* reason) {
    // The typed lambda parameter selects the other overload, so this does not call itself. A bare
    // nullptr as third argument would fit both overloads and not compile.
    return WithReason(reason, [&](WriteFailure* failure) { return SaveFileBytes(path, bytes, failure); });
}

// Composes the whole file under the progress window and then saves it, so the target is not
// touched until all blocks are ready.
bool WriteSpectrumFile(const QString& path, WriteFailure* failure) {
    core::ProgramState& state = core::State();
    LineWriter out;
    const float steps = SpectrumFileComposer::ProgressSteps(state);
    core::ProgressTask progress(QStringLiteral("Writing spectrum file."), steps);
    SpectrumFileComposer(state, out, progress).WriteAll(path);
    const bool written = SaveFileBytes(path, out.Bytes(), failure);
    // Brings the bar to its end even if fewer steps were made than predicted, and also when saving
    // failed.
    progress.SetValue(steps);
    // The spectrum counts as saved only once the file is in place; after a failure the mark stays
    // and the data still count as unsaved.
    if (written)
        state.main.bUnsavedSpectrum = false;
    return written;
}

bool WriteSpectrumFile(const QString& path, QString* reason) {
    return WithReason(reason, [&](WriteFailure* failure) { return WriteSpectrumFile(path, failure); });
}

// Gives the contents of the ordinary file for this path without a progress window. Nothing is
// saved, and the unsaved mark stays as it is.
std::string SpectrumFileBytes(const QString& path) {
    LineWriter out;
    SpectrumFileComposer(core::State(), out).WriteAll(path);
    return out.Bytes();
}

} // namespace spectrum_file

namespace spectrum_file {

// Composes the file of a finished repeat cycle. Compared with WriteAll() it leaves out the
// evaluation filter, the offline shaping time, the stabilisation offsets and the debug text, and
// it takes date, times and counts from the cycle's figures.
std::string RepeatSpectrumFileBytes(const QString& path) {
    LineWriter out;
    SpectrumFileComposer file(core::State(), out);
    // Comes before the first block, because even the identity lines depend on the mode.
    file.UseCycleFigures();
    file.ApplicationId();
    file.DeviceId();
    file.KibId();
    file.Remark(path);
    file.Inspection();
    file.CycleDate();
    file.CycleMeasTime();
    file.DataBlocks();
    file.Rois();
    file.EnergyCalibration();
    file.AmplifierSettings();
    file.ZefGroup(false, true);
    file.Dtc(false);
    file.InputAndStabilisation();
    file.PowerAndHighVoltage();
    file.McsSettings();
    file.CycleTdf();
    file.PowerState();
    file.CycleCounts();
    file.CycleStatusFigures();
    file.CyclePurCounter();
    file.SpecIntegral();
    file.RoiInfo();
    file.Temperature();
    file.Trend();
    return out.Bytes();
}

// Saves bytes composed beforehand, so a cycle's contents can be fixed before its file is written.
// They should have been composed for the same path, which stands in the remark block.
bool WriteRepeatSpectrumFile(const QString& path, const std::string& bytes, WriteFailure* failure) {
    if (!SaveFileBytes(path, bytes, failure))
        return false;
    core::State().main.bUnsavedSpectrum = false;
    return true;
}

// Composes and saves in one call, for callers that need no reason for a failure.
bool WriteRepeatSpectrumFile(const QString& path) {
    return WriteRepeatSpectrumFile(path, RepeatSpectrumFileBytes(path));
}

} // namespace spectrum_file
