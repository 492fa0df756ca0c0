/*
 * Holds a read file against itself, the live records and, when one is connected, the analyser, and
 * supplies the message and text helpers that this work needs. The installed continuation builds
 * one SetupFileRead per file and calls Run, which goes through verification, application and
 * take-over and stops at the first false. Verification completes the file's working values from
 * the live ones before anything is compared, so the later checks all measure against the same
 * lengths and input type. Values that a ZEF cannot take are replaced in the file's content, and
 * the safety check must come after that. Confirmation windows answer through one shared flag.
 */
#include "core/DeviceCalls.h"
#include "core/Seams.h"
#include "core/SetupSender.h"
#include "core/Sounds.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "spectrum_file/SetupFileRead.h"
#include "spectrum_file/SpectrumFileSeams.h"

#include <algorithm>
#include <array>
#include <utility>

namespace spectrum_file {
namespace {

const QString kCannotApply = QStringLiteral("Cannot apply this file.");
const QString kUnused = QStringLiteral("unused");

// One of the two bits requested is enough for VerifyRois to go on to the ROI limits.
constexpr uint32_t kRoiBits = kDataRoi | kDataAmpRoi;
// VerifyCalibration compares nothing while one of these blocks is still missing.
constexpr uint32_t kCalibrationBits = kDataEnerFit | kDataEnerData | kDataEnerDataX;

void RefuseLines(const QStringList& lines, int help) {
    Refuse(MessageLines(lines), help);
}

} // namespace

// The parts {"a", "", "b"} become "a\r\rb", so an empty entry shows as a blank line between two
// texts.
QString MessageLines(const QStringList& lines) {
    return lines.join(QLatin1Char('\r'));
}

// Shows the message and no more: the caller itself has to return false to end the reading.
void Refuse(const QString& text, int help) {
    core::PlayWarningSound();
    (void)core::ShowMessage({text, core::Buttons::Ok, core::Icon::Exclamation, 0, true, help});
}

// Looks and sounds the same as a refusal; the difference is that the caller carries on afterwards.
void Warn(const QString& text, int help) {
    Refuse(text, help);
}

// An answer other than Yes counts as no, so the callers need to treat false as "stop".
bool AskYesNo(const QString& text, int help) {
    core::PlayWarningSound();
    return core::ShowMessage({text, core::Buttons::YesNo, core::Icon::Information, 0, true, help}) ==
           core::Answer::Yes;
}

// Plays no warning sound and offers no help topic, unlike Refuse; used where a value was fitted
// and the reading continues.
void Notify(const QString& text) {
    (void)core::ShowMessage({text, core::Buttons::Ok, core::Icon::Information, 0, false, 0});
}

void NotifyWithHelp(const QString& text, int help) {
    (void)core::ShowMessage({text, core::Buttons::Ok, core::Icon::Information, 0, true, help});
}

// Mode 0 and unknown modes give "unused". The file's inhibit setting is held as text and compared
// with these strings, so a changed wording here changes the outcome of those comparisons.
QString InhibitModeText(int16_t mode) {
    switch (mode) {
    case 1:
        return QStringLiteral("Canberra HPGe");
    case 2:
        return QStringLiteral("DSG HPGe");
    case -1:
        return QStringLiteral("EG&G Ortec HPGe");
    default:
        return kUnused;
    }
}

// Searches through InhibitModeText, so the wordings stand in one place. "unused" and unknown texts
// both give 0.
int16_t InhibitModeOf(const QString& text) {
    for (const int16_t mode : {int16_t{1}, int16_t{2}, int16_t{-1}})
        if (text == InhibitModeText(mode))
            return mode;
    return 0;
}

// The high value ends up above the low one whatever the bytes are: 10 and 20 stay 10 and 20, 200
// and 44 become 200 and 300, and equal bytes 50 and 50 become 50 and 306.
OfferedShapingTimes ShapingTimesOffered(uint8_t low, uint8_t high) {
    return {low, low < high ? int{high} : high + 256};
}

int PreselectedShapingTime(int s, OfferedShapingTimes offered) {
    if (s < offered.lo)
        return 0;
    if (s > offered.hi)
        return 1;
    // Between the two the nearer wins. With 10 and 20 offered, 16 is 4 from the high and 6 from
    // the low and gives 1; 15 is 5 from both, the strict comparison fails, and the low is taken.
    return offered.hi - s < s - offered.lo ? 1 : 0;
}

// The serial number matters for edition 1 alone: 2910 still gives Sorn, 2911 gives Tolv. Unknown
// edition numbers give None, which FitZefEdition treats as having no edition limits.
ZefEdition EditionOf(int16_t edition, uint16_t serialNumber) {
    switch (edition) {
    case 1:
        return serialNumber > 2910 ? ZefEdition::Tolv : ZefEdition::Sorn;
    case 2:
        return ZefEdition::Ristel;
    case 3:
        return ZefEdition::Dalv;
    case 4:
        return ZefEdition::Fesk;
    default:
        return ZefEdition::None;
    }
}

QString EditionName(ZefEdition edition) {
    switch (edition) {
    case ZefEdition::Tolv:
        return QStringLiteral("Tolv");
    case ZefEdition::Sorn:
        return QStringLiteral("Sorn");
    case ZefEdition::Ristel:
        return QStringLiteral("Ristel");
    case ZefEdition::Dalv:
        return QStringLiteral("Dalv");
    case ZefEdition::Fesk:
        return QStringLiteral("Fesk");
    case ZefEdition::None:
        break;
    }
    // Reached for None, whose name is empty. The switch has no default label, so compilers can
    // warn when an enumerator is added without a name.
    return {};
}

void SetupFileRead::MainOffline::QORNOffline() {
    core::MainWindowOffline();
}

// Content, windows and program state are held by reference and must outlive the object; changes to
// f_ and c_ land in the caller's content. Members are initialised in the order of their
// declaration, so state_ has to stay declared before vars_, which is taken from it.
SetupFileRead::SetupFileRead(const QString& path, bool applySetup, SpectrumFileContent& content,
                             const ReadWindows& windows)
    : path_(path), applySetup_(applySetup), c_(content), windows_(windows), state_(core::State()),
      vars_(state_.spectrumFile), f_(content.tFileMcaState) {}

// Each stage runs only if the one before it returned true. A false from a later stage does not
// undo what verification did, such as fitted values in the content or a high voltage switched off.
bool SetupFileRead::Run() {
    return Verify() && Apply() && TakeOver();
}

// A KIB counts as having a supply without a test; a ZEF needs bit 4 (mask 0x10) in its feature
// flags.
bool SetupFileRead::HasHvSupply() const {
    return Kib() || (FeatureFlags() & (1u << 4)) != 0;
}

// The edition number comes from the ZEF record but the serial number from the general one, so both
// must be current. A KIB gives None.
ZefEdition SetupFileRead::Edition() const {
    if (!Zef())
        return ZefEdition::None;
    return EditionOf(spectrum().tMcaStateZef.nEdition, spectrum().tMcaState.nSerialNumber);
}

// Unsigned, so that the comparisons with 0x1305 and 0x1700 cannot see a negative version.
uint16_t SetupFileRead::ZefFirmware() const {
    return static_cast<uint16_t>(spectrum().tMcaStateZef.nFirmwareVersion);
}

uint32_t SetupFileRead::FeatureFlags() const {
    return static_cast<uint32_t>(spectrum().tMcaStateZef.lFeatureFlags);
}

// The order matters: the identity and mode checks first, then the working values in f_, then the
// checks that compare against them.
bool SetupFileRead::Verify() {
    const devlink::McaState& live = spectrum().tMcaState;
    // Asked just when the setup is to be applied; either of the two marks in the application line
    // is enough.
    if (applySetup_ && !c_.sApplicationLine.contains(QLatin1String("AP# VLTR")) &&
        !c_.sApplicationLine.contains(QLatin1String("AP# MCS"))) {
        RefuseLines({QStringLiteral("No MCS or Veltra setup file!"), QString(), kCannotApply}, 10101);
        return false;
    }
    // Tests a mode the file really brought. A $MODE block that was requested but not found is left
    // to VerifyReport.
    if (BaseSetupRequested() && SetupPresent(kSetupMode) && f_.nMode != 1) {
        RefuseLines(
            {QStringLiteral("The Qorn mode according to $MODE is not  \"MCS\"."), QString(), kCannotApply},
            10102);
        return false;
    }

    // The working values: what the file does not set, the analyser keeps.
    if (!BaseSetupRequested() || SetupMissing(kSetupMcsChannels))
        f_.nMcsChannels = live.nMcsChannels;
    // The analyser's own length needs no limit check. A length from the file is held against the
    // maximum of a connected ZEF, where a value equal to the maximum passes.
    if (!BaseSetupRequested() || SetupMissing(kSetupAdc)) {
        f_.nAdcChannels = live.nAdcChannels;
    } else if (Online() && Zef() && f_.nAdcChannels > spectrum().tMcaStateZef.nMaxAdcChannels) {
        RefuseLines({QStringLiteral("The MCA spectrum length according to $ADC"),
                     QStringLiteral("exceeds the limit of the connected MCA-ZEF."), QString(), kCannotApply},
                    10121);
        return false;
    }
    if (!BaseSetupRequested() || SetupMissing(kSetupMcsInput))
        f_.nMcsInputType = live.nMcsInputType;

    // The analyser comes last because its checks can send commands to it; a file refused or
    // declined earlier never gets that far.
    return VerifyReport() && VerifySpectra() && VerifyRois() && VerifyCalibration() && ConfirmRemarks() &&
           VerifyWithAnalyser();
}

// Sorts the outcome of the reading. Faulty blocks refuse the file, with the missing ones listed
// too if there are some; missing blocks alone lead to a question, unless one of the cases in
// between rules that out.
bool SetupFileRead::VerifyReport() {
    const bool missing = c_.lDataToRead != 0 || c_.lSetupToRead != 0;
    const bool faulty = c_.lDataIncomplete != 0 || c_.lSetupIncomplete != 0;
    if (faulty && !missing) {
        Refuse(c_.sFaultyBlocks + QLatin1Char('\r') + kCannotApply, 10103);
        return false;
    }
    if (faulty) {
        Refuse(c_.sMissingBlocks + c_.sFaultyBlocks + QLatin1Char('\r') + kCannotApply, 10104);
        return false;
    }
    // Empty, plain text or binary: taking it over would empty the spectrum in memory and the analyser.
    if (!c_.bAnyKeyMet) {
        Refuse(c_.sMissingBlocks + QLatin1Char('\r') + kCannotApply, 10105);
        return false;
    }
    // For an input type other than 0, the MCS spectrum and the amplitude spectrum must come
    // together. If the file has just one of them it is refused, since the other would be kept from
    // a different measurement; if it has neither, the question below decides.
    if (c_.lDataRequested & kDataMcs) {
        const bool mcsMissing = DataMissing(kDataMcs);
        if (((mcsMissing && c_.bReadAmpData) || (!mcsMissing && !c_.bReadAmpData)) && f_.nMcsInputType != 0) {
            Refuse(c_.sMissingBlocks + QLatin1Char('\r') + kCannotApply, 10105);
            return false;
        }
    }
    // When the file says the trend was on, its missing block is a refusal and not a matter for the
    // question below.
    if (DataMissing(kDataTrend) && c_.bReadTrendOn) {
        Refuse(c_.sMissingBlocks + QLatin1Char('\r') + kCannotApply, 10105);
        return false;
    }
    // Nothing is faulty at this point. Yes lets the reading go on with the current blocks in place
    // of the missing ones; any other answer ends it.
    if (missing)
        return AskYesNo(
            c_.sMissingBlocks + QLatin1Char('\r') +
                MessageLines({QStringLiteral("Some information is missing, but file can be applied."),
                              QString(),
                              QStringLiteral("Apply file and keep current blocks for missing blocks?")}),
            10106);
    return true;
}

// Holds the length of each spectrum read against the working setup: MCS, rejected MCS and
// additional data against the MCS channels, the two amplitude spectra against the ADC channels.
bool SetupFileRead::VerifySpectra() {
    if (!DataRequested())
        return true;
    const auto spectrumConflict = [](const QString& first, int help) {
        RefuseLines({first, QStringLiteral("conflicts with the setup."), QString(), kCannotApply}, help);
        return false;
    };
    // The last channel counts from 0, hence the + 1: a last channel of 1023 means 1024 channels,
    // which fits a length of 1024 and is beyond 512.
    const auto beyond = [this](int row, int channels) {
        return c_.nReadLastChannel[size_t(row)] + 1 > channels;
    };
    if ((c_.bReadAmpData || c_.bReadRejectedAmp) && f_.nMcsInputType == 0) {
        RefuseLines({QStringLiteral("An amplitude spectrum exists"),
                     QStringLiteral("although the MCS input type is \"extern TTL\"."), QString(),
                     kCannotApply},
                    10107);
        return false;
    }
    if (DataPresent(kDataMcs) && beyond(core::row::Mcs, f_.nMcsChannels))
        return spectrumConflict(QStringLiteral("The spectrum length according to $DATA"), 10108);
    if (c_.bReadRejectedMcs && beyond(core::row::RejectedMcs, f_.nMcsChannels))
        return spectrumConflict(QStringLiteral("The spectrum length according to $DATA_REJECTED"), 10123);
    if (c_.bReadAmpData && beyond(core::row::Mca, f_.nAdcChannels))
        return spectrumConflict(QStringLiteral("The spectrum length according to $MCS_AMP_DATA"), 10109);
    if (c_.bReadRejectedAmp && beyond(core::row::RejectedMca, f_.nAdcChannels))
        return spectrumConflict(QStringLiteral("The spectrum length according to $MCS_AMP_DATA_REJECTED"),
                                10124);
    if (c_.bReadAdditional && beyond(core::row::Additional, f_.nMcsChannels))
        return spectrumConflict(QStringLiteral("The spectrum length according to $MCS_ADD_DATA"), 10119);

    // The TREND99 parameters are not held against the setup: a saved measurement opens again whatever
    // parameters it ran with, the engine narrows an interval wider than the measured part, and the dialog
    // fits them to the setup when it next opens.
    return true;
}

// The dwell time and stabilisation checks come before the test for requested ROIs, so they also
// run for a file read without ROIs.
bool SetupFileRead::VerifyRois() {
    const int32_t factor = state_.core.lDwellTimeFactor;
    // The time per channel must be a whole multiple of the factor: with a factor of 5, 10 passes
    // and 12 leaves 2 and is refused. The test for a factor above 0 has to come first, as it
    // prevents a division by zero.
    if (state_.core.bAdditionalDeviceConnected && factor > 0 && c_.lReadTimePerChannel % factor != 0) {
        RefuseLines({QStringLiteral("The time per channel conflicts with the minimum"),
                     QStringLiteral("dwell time of the additional device."), QString(), kCannotApply},
                    10120);
        return false;
    }
    // Two separate conflicts: stabilisation switched on with input type 0, or a stabilisation ROI
    // past the last ADC channel. The second counts even with the switch off; with 1024 channels an
    // end of 1023 passes and 1024 does not.
    if (SetupRequested() && SetupPresent(kSetupStab) &&
        ((c_.sReadStabSwitch == QLatin1String("on") && f_.nMcsInputType == 0) ||
         f_.nStabRoiEnd > f_.nAdcChannels - 1)) {
        RefuseLines({QStringLiteral("File block $STAB conflicts with the setup."), QString(), kCannotApply},
                    10123);
        return false;
    }
    if ((c_.lDataRequested & kRoiBits) == 0)
        return true;
    if (c_.bReadAmpRois && f_.nMcsInputType == 0) {
        Warn(MessageLines({QStringLiteral("ROIs for an amplitude spectrum exists"),
                           QStringLiteral("although the MCS input type is \"extern TTL\"."), QString(),
                           QStringLiteral("Surplus ROIs are ignored.")}),
             10110);
        // Setting the count to 0 drops these ROIs from the content while the reading goes on.
        c_.nReadRoiCount[core::view::Mca] = 0;
    }
    // The count comes from the read content and is clamped to 0..kMaxRois, so the search stays
    // within that bound. An end equal to the channel count is already outside, because channels
    // count from 0; a count of 0 finds nothing.
    const auto outside = [this](int view, int channels) {
        const auto& table = c_.tReadRoi[size_t(view)];
        const int count = std::clamp<int>(c_.nReadRoiCount[size_t(view)], 0, core::kMaxRois);
        return std::any_of(table.begin(), table.begin() + count,
                           [channels](const core::RoiLimits& roi) { return roi.nEnd >= channels; });
    };
    if (DataPresent(kDataRoi) && outside(core::view::Mcs, f_.nMcsChannels)) {
        RefuseLines(
            {QStringLiteral("One or more ROIs are out of the MCS spectrum."), QString(), kCannotApply},
            10112);
        return false;
    }
    if (c_.bReadAmpRois && f_.nMcsInputType != 0 && outside(core::view::Mca, f_.nAdcChannels)) {
        RefuseLines(
            {QStringLiteral("One or more ROIs are out of the MCA spectrum."), QString(), kCannotApply},
            10112);
        return false;
    }
    return true;
}

// Returns true without comparing when no calibration was requested or when a requested block was
// not found.
bool SetupFileRead::VerifyCalibration() {
    if ((c_.lDataRequested & kCalibrationBits) == 0 || (c_.lDataToRead & kCalibrationBits) != 0)
        return true;
    // The highest valid channel, 1023 for 1024 channels. Calibration points may be fractional, so
    // the comparison is made in float, and a point exactly on the last channel passes.
    const float last = static_cast<float>(f_.nAdcChannels - 1);
    const auto refuse = [](const QString& first) {
        RefuseLines({first, QStringLiteral("conflicts with the setup."), QString(),
                     QStringLiteral("Cannot apply this file")},
                    10113);
        return false;
    };
    const auto above = [last](const auto& channels) {
        return std::any_of(channels.begin(), channels.end(), [last](float ch) { return ch > last; });
    };
    // A channel table is looked at only if its source bit is set; otherwise its contents play no
    // part.
    if ((c_.lECalSources & kECalFromDataX) && above(c_.fReadECalXChannels))
        return refuse(QStringLiteral("The energy calibration according to $ENER_DATA_X"));
    if ((c_.lECalSources & kECalFromData) && above(c_.fReadECalChannels))
        return refuse(QStringLiteral("The energy calibration according to $ENER_DATA"));
    return true;
}

bool SetupFileRead::ConfirmRemarks() {
    if (!DataRequested() || !DataPresent(kDataRemark))
        return true;
    core::PlayWarningSound();
    // The flag is shared by the confirmation windows and may still be true from an earlier one.
    // Cleared here, it becomes true only if this window sets it; without a window it stays false
    // and the reading ends.
    vars_.bContinueConfirmed = false;
    if (windows_.ShowRemarks)
        windows_.ShowRemarks(c_.sReadRemark[1], c_.sReadRemark[2]);
    return vars_.bContinueConfirmed;
}

// Without a requested setup or a connected analyser there is nothing to compare, and the file
// passes.
bool SetupFileRead::VerifyWithAnalyser() {
    if (!SetupRequested() || !Online())
        return true;
    if (!ChooseShapingTime())
        return false;

    const devlink::McaState& live = spectrum().tMcaState;
    if (SetupPresent(kSetupHv) && HasHvSupply()) {
        const QString& text = vars_.FileHighVoltageText;
        // Polarity 0 asks for a plus in the text and polarity 1 for a minus, so "- 2000" is
        // refused at polarity 0. A text with neither sign is refused at both.
        if ((!text.contains(QLatin1Char('+')) && live.nHvPolarity == 0) ||
            (!text.contains(QLatin1Char('-')) && live.nHvPolarity == 1)) {
            RefuseLines({QStringLiteral("HV polarity conflict!"), QString(), kCannotApply}, 10117);
            return false;
        }
    }
    // Fitting must come before CheckSafety, which compares and shows the values that will really
    // be applied.
    if (Zef()) {
        FitZefEdition();
        if (!FitExtensionPort())
            return false;
    }
    if (!CheckSafety())
        return false;
    if (core::MainWindowServices* main = core::MainWindow())
        main->Refresh();
    return true;
}

// Concerns a KIB whose file brought the shaping time block. False means that the choice was not
// confirmed.
bool SetupFileRead::ChooseShapingTime() {
    if (!Kib() || !SetupPresent(kSetupDtc))
        return true;
    const devlink::McaSystemData& system = spectrum().tMcaSystemData;
    const OfferedShapingTimes offered =
        ShapingTimesOffered(system.byShapingTimeLow, system.byShapingTimeHigh);
    // A time the analyser offers needs no question; f_.nShapingTimeSelect is then left as it is.
    if (vars_.FileShapingTime == offered.lo || vars_.FileShapingTime == offered.hi)
        return true;
    core::PlayWarningSound();
    vars_.bContinueConfirmed = false;
    if (windows_.ShowShapingTimeChoice)
        windows_.ShowShapingTimeChoice(offered.lo, offered.hi);
    if (!vars_.bContinueConfirmed)
        return false;
    // The window has left its choice in FileShapingTime: the low time selects 1, anything else 2.
    f_.nShapingTimeSelect = vars_.FileShapingTime == offered.lo ? int16_t{1} : int16_t{2};
    return true;
}

// Never refuses. What the edition cannot take is replaced in the file's values and a notice tells
// the person, so the later steps work with values already fitted.
void SetupFileRead::FitZefEdition() {
    const ZefEdition edition = Edition();
    const QString name = EditionName(edition);
    const bool tolvOrSorn = edition == ZefEdition::Tolv || edition == ZefEdition::Sorn;
    const bool dalvOrFesk = edition == ZefEdition::Dalv || edition == ZefEdition::Fesk;
    const auto notice = [](const QString& first, const QString& second) {
        Notify(MessageLines({first, QString(), second}));
    };

    if (SetupPresent(kSetupPower)) {
        const bool noSupplies = edition == ZefEdition::Ristel || dalvOrFesk;
        if ((tolvOrSorn && vars_.FilePreampPower > 48) || (noSupplies && vars_.FilePreampPower != 0)) {
            notice(QStringLiteral(
                       "The preamplifier power supply according to $POWER cannot be set on MCA-ZEF %1.")
                       .arg(name),
                   QStringLiteral("The preamplifier power supply is fitted to MCA-ZEF %1 requirements.")
                       .arg(name));
            // 48 is 0x30, so for Tolv and Sorn the two bits of that mask survive: 0x70 becomes
            // 0x30 and 0x40 becomes 0. The other editions handled here get 0.
            vars_.FilePreampPower = tolvOrSorn ? (vars_.FilePreampPower & 0x30) : 0;
        }
    }
    if (!SetupPresent(kSetupHv))
        return;

    const QString unchanged = QStringLiteral("The current parameters remain unchanged.");
    const QString stillUnused = QStringLiteral("The inhibit state signal remains unused.");
    bool fitted = false;
    // Above the limit the analyser's present voltage takes the file's place: with a limit of 3000,
    // a file value of 4000 and a live value of 2500, 2500 goes on.
    if (c_.nReadHighVoltage > spectrum().tMcaStateZef.nPmMaxHv) {
        notice(QStringLiteral("The high voltage according to $HV cannot be set on the current MCA-ZEF."),
               unchanged);
        c_.nReadHighVoltage = spectrum().tMcaState.nHighVoltage;
        fitted = true;
    }
    const bool inhibitUsed = vars_.FileInhibitModeText != kUnused;
    // Worked out after the limit check, so it sees the replaced voltage. "unused" together with 0
    // volts asks for nothing and causes no further notice for Ristel or for an edition without a
    // supply.
    const bool asksSomething = inhibitUsed || c_.nReadHighVoltage != 0;
    // At most one branch runs. Tolv, Sorn and a Dalv or Fesk with a supply lose the inhibit signal
    // but keep the voltage; Ristel and a Dalv or Fesk without a supply lose both.
    if (inhibitUsed && tolvOrSorn) {
        notice(QStringLiteral("The inhibit signal according to $HV cannot be set on MCA-ZEF %1.").arg(name),
               stillUnused);
        vars_.FileInhibitModeText = kUnused;
    } else if (edition == ZefEdition::Ristel && asksSomething) {
        notice(QStringLiteral("The parameters according to $HV cannot be set on MCA-ZEF Ristel."), unchanged);
        vars_.FileInhibitModeText = kUnused;
        c_.nReadHighVoltage = 0;
        fitted = true;
    } else if (dalvOrFesk && !HasHvSupply() && asksSomething) {
        notice(QStringLiteral("The parameters according to $HV cannot be set on the current MCA-ZEF %1.")
                   .arg(name),
               unchanged);
        vars_.FileInhibitModeText = kUnused;
        c_.nReadHighVoltage = 0;
        fitted = true;
    } else if (dalvOrFesk && HasHvSupply() && inhibitUsed) {
        notice(QStringLiteral("The inhibit signal according to $HV cannot be set on MCA-ZEF %1.").arg(name),
               stillUnused);
        vars_.FileInhibitModeText = kUnused;
    }
    // The safety check and the high-voltage dialog show what will be applied.
    if (fitted) {
        // Keeps the sign and renews the number: "- 4000" fitted to 2500 becomes "- 2500". An empty
        // text has no first character to read and gets a plus.
        const QChar sign =
            vars_.FileHighVoltageText.isEmpty() ? QLatin1Char('+') : vars_.FileHighVoltageText[0];
        vars_.FileHighVoltageText = QString(sign) + QLatin1Char(' ') + QString::number(c_.nReadHighVoltage);
    }
}

// First swaps unsupported codes for those the analyser holds, then, on certain older firmware,
// tries the result on the device. False means a failed call or codes the device did not take.
bool SetupFileRead::FitExtensionPort() {
    const devlink::McaStateZefEx& ex = spectrum().tMcaStateZefEx;
    const bool newFirmware = ZefFirmware() >= 0x1700;
    // Part 0 accepts every code. Some codes depend on the firmware, such as 10 in part 5, refused
    // at 0x1600 and accepted from 0x1700; code 4 in part 1 depends on capability bit 0x40 instead.
    const auto refused = [&](size_t part, uint8_t code) {
        const bool twoOrThree = code == 2 || code == 3;
        switch (part) {
        case 1:
            return twoOrThree || (code == 4 && (ex.byExtPortCaps & 0x40) == 0);
        case 2:
        case 4:
            return twoOrThree && !newFirmware;
        case 3:
            return twoOrThree;
        case 5:
            return code == 7 || code == 8 || ((code == 10 || code == 11) && !newFirmware);
        default:
            return false;
        }
    };
    bool fitted = false;
    auto& codes = c_.byReadPortFeature;
    for (size_t part = 0; part < codes.size(); ++part) {
        // Replaced and noticed even when the analyser holds the same code now: the file still asks for it.
        if (refused(part, codes[part])) {
            codes[part] = ex.byExtPortFeature[part];
            fitted = true;
        }
    }

    if (SetupPresent(kSetupExtPort) && (FeatureFlags() & (1u << 9)) && ZefFirmware() < 0x1305) {
        // The answer goes into a local record so that ex keeps the old codes: now refers to them,
        // and the third call below needs them to put the port back. That happens before the
        // comparison, so a refusal over differing codes finds the earlier setting restored.
        devlink::McaStateZefEx reported{};
        const auto& now = ex.byExtPortFeature;
        if (!core::DoneForMain(devlink::QORN_SET_EXTENSION_PORT(codes[0], codes[1], codes[2], codes[3],
                                                                codes[4], codes[5])) ||
            !core::DoneForMain(devlink::QORN_QUERY_STATEZEF_EX(reported)) ||
            !core::DoneForMain(
                devlink::QORN_SET_EXTENSION_PORT(now[0], now[1], now[2], now[3], now[4], now[5])))
            return false;
        // The device may accept the call yet hold something else, so the codes it reports decide,
        // and all six must match.
        if (!std::equal(codes.begin(), codes.end(), std::begin(reported.byExtPortFeature))) {
            RefuseLines({QStringLiteral("The extension port parameters according to $MCA_ZEF_EXT_PORT"),
                         QStringLiteral("cannot be set up on the connected MCA."), QString(), kCannotApply},
                        10127);
            return false;
        }
    }
    // Told after the trial, so a file refused there does not bring this notice as well.
    if (fitted)
        Notify(MessageLines(
            {QStringLiteral("One or more features according to $MCA_ZEF_EXT_PORT are not supported "
                            "by Veltra."),
             QString(), QStringLiteral("The current state of these features remain unchanged.")}));
    return true;
}

// Asks for confirmation only if applying the file would change the high voltage, the inhibit mode
// or the preamplifier supplies.
bool SetupFileRead::CheckSafety() {
    const devlink::McaState& live = spectrum().tMcaState;
    const bool voltageDiffers = SetupPresent(kSetupHv) && HasHvSupply() &&
                                (vars_.FileInhibitModeText != InhibitModeText(live.nHvInhibitMode) ||
                                 c_.nReadHighVoltage != live.nHighVoltage);
    // Only bits 4 to 7 of the live power word are compared: a live 0x35 counts as 0x30 and equals
    // a file value of 0x30.
    const bool suppliesDiffer =
        SetupPresent(kSetupPower) && vars_.FilePreampPower != (spectrum().tMcaPower.lPreampPower & 0xF0);
    if (!voltageDiffers && !suppliesDiffer)
        return true;
    core::PlayWarningSound();
    vars_.bContinueConfirmed = false;
    if (windows_.ShowSafetyCheck)
        windows_.ShowSafetyCheck();
    if (!vars_.bContinueConfirmed)
        return false;
    // A change of the supplies needs the high voltage off first, and a failure to switch it off
    // ends the reading. A change of the voltage or inhibit alone skips the call.
    return !suppliesDiffer || core::SwitchHighVoltageOff();
}

// The windows are moved into the lambda, which owns them for as long as the continuation is kept,
// so the caller need not hold on to them.
void InstallSetupFileReading(ReadWindows windows) {
    InstallReadContinuation(
        [windows = std::move(windows)](const QString& path, bool bApplySetup, SpectrumFileContent& content) {
            return VerifyApplyAndTakeOver(path, bApplySetup, content, windows);
        });
}

// The object lives for this one call, so nothing is carried over to the next file except what went
// into the content and the program's state.
bool VerifyApplyAndTakeOver(const QString& path, bool bApplySetup, SpectrumFileContent& content,
                            const ReadWindows& windows) {
    return SetupFileRead(path, bApplySetup, content, windows).Run();
}

} // namespace spectrum_file
