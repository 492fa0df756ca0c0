/*
 * Turns the bytes of a spectrum file into a SpectrumFileContent and notes which blocks were absent
 * or refused. Reading starts by working out the analyser model, because the model selects the sets
 * of blocks to expect. A session then walks the lines, hands a key line to the matching reader,
 * and that reader consumes values until the next line holding "$". Progress lives in pairs of bit
 * words: one bit falls when a block is met, its twin only when the block was accepted. After the
 * last line, blocks that the file may rightly lack are struck from both words, and only then are
 * the two report texts built from what is left.
 */
#include "spectrum_file/SpectrumFileReader.h"

#include "core/Cp1252.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "spectrum_file/FileHelpers.h"
#include "spectrum_file/NumberText.h"
#include "spectrum_file/ReadSession.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "spectrum_file/SpectrumFileVars.h"

#include <QFile>

#include <algorithm>

namespace spectrum_file {
namespace {

// Bits of the data word that a ZEF file is expected to hold. Bits 9 to 13 are left out of this
// mask and of the KIB one: they belong to the ROI (0x0600) and calibration (0x3800) masks, which
// are added only when asked for. With both added the ZEF word becomes 0x001FFFFF.
constexpr uint32_t kZefDataBlocks = 0x001FC1FF;
constexpr uint32_t kKibDataBlocks = 0x0007C1FF;
constexpr uint32_t kEnergyCalibrationBlocks = 0x3800;
constexpr uint32_t kRoiBlocks = 0x0600;
// The setup masks differ only above bit 16: a KIB expects bits 0 to 16, a ZEF these and bits 18 to
// 31. Bit 17 is in neither mask.
constexpr uint32_t kZefSetupBlocks = 0xFFFDFFFF;
constexpr uint32_t kKibSetupBlocks = 0x0001FFFF;
// Twelve bits, one for each Status entry of the key table.
constexpr uint32_t kStatusBlocks = 0x0FFF;

// Kept: a block a KIB does not read into its setup but keeps as it stands.
enum class Group { Data, Setup, Status, Kept, Free };

// One row of the key table. The readers are lambdas without captures, so they convert to plain
// function pointers. Two rows may share a bit, as "$APPLICATION_ID:" and "$MCA_KIB_ID:" do:
// whichever comes first in the file uses it up and the other is then passed over. Keys carry their
// colon, which keeps "$STAB:" from matching a "$STAB_PARAM:" line. A Free row has no bit and uses
// 0.
struct KeyEntry {
    std::string_view key;
    Group group;
    uint32_t bit;
    bool (*read)(ReadSession&);
};

// The keys in the order they are tested; the first one that a line holds and that is still expected is taken.
const KeyEntry kKeys[] = {
    {"$APPLICATION_ID:", Group::Data, kDataApplicationId,
     [](ReadSession& s) { return s.ReadApplicationId(); }},
    {"$MCA_KIB_ID:", Group::Data, kDataApplicationId, [](ReadSession& s) { return s.ReadKibId(); }},
    {"$DEVICE_ID:", Group::Status, kStatusDeviceId, [](ReadSession& s) { return s.ReadDeviceId(); }},
    {"$SPEC_REM:", Group::Data, kDataRemark, [](ReadSession& s) { return s.ReadRemark(); }},
    {"$VELTRA_INFO:", Group::Data, kDataInspection, [](ReadSession& s) { return s.ReadInspection(); }},
    {"$DATE_MEA:", Group::Data, kDataDate, [](ReadSession& s) { return s.ReadDate(); }},
    {"$MEAS_TIM:", Group::Data, kDataMeasTime, [](ReadSession& s) { return s.ReadMeasTime(); }},
    {"$DATA:", Group::Data, kDataMcs, [](ReadSession& s) { return s.ReadDataBlock(0); }},
    {"$DATA_REJECTED:", Group::Data, kDataMcsRejected, [](ReadSession& s) { return s.ReadDataBlock(2); }},
    {"$MCS_AMP_DATA:", Group::Data, kDataAmp, [](ReadSession& s) { return s.ReadDataBlock(1); }},
    {"$MCS_AMP_DATA_REJECTED:", Group::Data, kDataAmpRejected,
     [](ReadSession& s) { return s.ReadDataBlock(3); }},
    {"$MCS_ADD_DATA:", Group::Data, kDataAdditional, [](ReadSession& s) { return s.ReadDataBlock(4); }},
    {"$ROI:", Group::Data, kDataRoi, [](ReadSession& s) { return s.ReadRoiBlock(0); }},
    {"$MCS_AMP_ROI:", Group::Data, kDataAmpRoi, [](ReadSession& s) { return s.ReadRoiBlock(1); }},
    {"$ENER_FIT:", Group::Data, kDataEnerFit, [](ReadSession& s) { return s.ReadEnerFit(); }},
    {"$ENER_DATA:", Group::Data, kDataEnerData, [](ReadSession& s) { return s.ReadEnerData(); }},
    {"$ENER_DATA_X:", Group::Data, kDataEnerDataX, [](ReadSession& s) { return s.ReadEnerDataX(); }},
    {"$ADC:", Group::Setup, kSetupAdc, [](ReadSession& s) { return s.ReadAdc(); }},
    {"$PZC_VALUE:", Group::Setup, kSetupPzc, [](ReadSession& s) { return s.ReadPzc(); }},
    {"$FAST_DISCR:", Group::Setup, kSetupFastDiscr,
     [](ReadSession& s) { return s.ReadDiscriminator(&devlink::McaState::nFastDiscriminator); }},
    {"$SLOW_DISCR:", Group::Setup, kSetupSlowDiscr,
     [](ReadSession& s) { return s.ReadDiscriminator(&devlink::McaState::nSlowDiscriminator); }},
    {"$THR:", Group::Setup, kSetupThreshold, [](ReadSession& s) { return s.ReadThreshold(); }},
    {"$GAIN_VALUE:", Group::Setup, kSetupGain, [](ReadSession& s) { return s.ReadGain(); }},
    {"$MCA_ZEF_OFFSET_DAC:", Group::Setup, kSetupOffsetDac, [](ReadSession& s) { return s.ReadOffsetDac(); }},
    {"$MCA_ZEF_TRIGGER_FILTER:", Group::Setup, kSetupTriggerFilter,
     [](ReadSession& s) { return s.ReadTriggerFilter(); }},
    {"$FLAT_TOP:", Group::Setup, kSetupFlatTop, [](ReadSession& s) { return s.ReadFlatTop(); }},
    {"$MCA_ZEF_TRIGGER_PARAM:", Group::Setup, kSetupTriggerParam,
     [](ReadSession& s) { return s.ReadTriggerParam(); }},
    {"$MCA_ZEF_BASELINE_RESTORING:", Group::Setup, kSetupBaselineRestoring,
     [](ReadSession& s) { return s.ReadBaselineRestoring(); }},
    {"$MCA_ZEF_LF_REJECTION:", Group::Setup, kSetupLfRejection,
     [](ReadSession& s) { return s.ReadLfRejection(); }},
    {"$MCA_ZEF_EVALUATION_FILTER:", Group::Setup, kSetupEvaluationFilter,
     [](ReadSession& s) { return s.ReadEvaluationFilter(); }},
    {"$MCA_ZEF_JITTER_CORRECTION:", Group::Setup, kSetupJitter,
     [](ReadSession& s) { return s.ReadJitterCorrection(); }},
    {"$MCA_ZEF_GATING:", Group::Setup, kSetupGating, [](ReadSession& s) { return s.ReadGating(); }},
    {"$MCA_ZEF_CORE_CLOCK:", Group::Setup, kSetupCoreClock, [](ReadSession& s) { return s.ReadCoreClock(); }},
    {"$MCA_ZEF_EXT_PORT:", Group::Setup, kSetupExtPort, [](ReadSession& s) { return s.ReadExtPort(); }},
    {"$MCA_ZEF_EXT_PORT_RS232_SETUP:", Group::Setup, kSetupRs232Setup,
     [](ReadSession& s) { return s.ReadRs232Setup(); }},
    {"$MCA_ZEF_EXT_PORT_RS232_INPUT:", Group::Data, kDataRs232Input,
     [](ReadSession& s) { return s.ReadRs232Input(); }},
    {"$MCA_ZEF_EXT_PORT_COUNTERS:", Group::Data, kDataPortCounters,
     [](ReadSession& s) { return s.ReadPortCounters(); }},
    {"$DTC:", Group::Setup, kSetupDtc, [](ReadSession& s) { return s.ReadDtc(); }},
    {"$INPUT:", Group::Setup, kSetupInput, [](ReadSession& s) { return s.ReadInput(); }},
    {"$PUR:", Group::Setup, kSetupPur, [](ReadSession& s) { return s.ReadPur(); }},
    {"$STAB:", Group::Setup, kSetupStab, [](ReadSession& s) { return s.ReadStab(); }},
    {"$STAB:", Group::Kept, kKeptStab, [](ReadSession& s) { return s.ReadStatusText(s.c.sReadStabBlock); }},
    {"$STAB_PARAM:", Group::Setup, kSetupStabParam, [](ReadSession& s) { return s.ReadStabParam(); }},
    {"$STAB_PARAM:", Group::Kept, kKeptStabParam,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadStabParamBlock); }},
    {"$POWER:", Group::Setup, kSetupPower, [](ReadSession& s) { return s.ReadPower(); }},
    {"$HV:", Group::Setup, kSetupHv, [](ReadSession& s) { return s.ReadHv(); }},
    {"$MCS_CHANNELS:", Group::Setup, kSetupMcsChannels, [](ReadSession& s) { return s.ReadMcsChannels(); }},
    {"$MCS_INPUT:", Group::Setup, kSetupMcsInput, [](ReadSession& s) { return s.ReadMcsInput(); }},
    {"$MCS_TIME:", Group::Setup, kSetupMcsTime, [](ReadSession& s) { return s.ReadMcsTime(); }},
    {"$MCS_SWEEPS:", Group::Setup, kSetupMcsSweeps, [](ReadSession& s) { return s.ReadMcsSweeps(); }},
    {"$USB_CHARGER:", Group::Free, 0, [](ReadSession& s) { return s.ReadUsbCharger(); }},
    {"$MODE:", Group::Setup, kSetupMode, [](ReadSession& s) { return s.ReadMode(); }},
    {"$TDF:", Group::Setup, kSetupTdf, [](ReadSession& s) { return s.ReadTdf(); }},
    {"$COUNTS:", Group::Data, kDataCounts, [](ReadSession& s) { return s.ReadCounts(); }},
    {"$PD_COUNTS:", Group::Status, kStatusPdCounts,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadPdCountsBlock); }},
    {"$POWER_STATE:", Group::Status, kStatusPowerState,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadPowerStateText); }},
    {"$RT:", Group::Data, kDataRealTime, [](ReadSession& s) { return s.ReadRealTime(); }},
    {"$DT:", Group::Data, kDataDeadTime, [](ReadSession& s) { return s.ReadDeadTime(); }},
    {"$BT:", Group::Status, kStatusBt, [](ReadSession& s) { return s.ReadStatusText(s.c.sReadBtBlock); }},
    {"$STAB_OFFSET:", Group::Status, kStatusStabOffset,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadStabOffsetBlock); }},
    {"$STAB_OFFSET_MIN:", Group::Status, kStatusStabOffsetMin,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadStabOffsetMinBlock); }},
    {"$STAB_OFFSET_MAX:", Group::Status, kStatusStabOffsetMax,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadStabOffsetMaxBlock); }},
    {"$STAB_COUNTER:", Group::Status, kStatusStabCounter,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadStabCounterBlock); }},
    {"$REC_COUNTER:", Group::Status, kStatusRecCounter,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadRecCounterBlock); }},
    {"$REC_ERROR_COUNTER:", Group::Status, kStatusRecErrorCounter,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadRecErrorCounterBlock); }},
    {"$PUR_COUNTER:", Group::Status, kStatusPurCounter, [](ReadSession& s) { return s.ReadPurCounter(); }},
    {"$TREND99:", Group::Data, kDataTrend, [](ReadSession& s) { return s.ReadTrend(); }},
    {"$TEMPERATURE:", Group::Status, kStatusTemperature,
     [](ReadSession& s) { return s.ReadStatusText(s.c.sReadTemperatureBlock); }},
};

// Splits at the first blank: the number texts on either side.
std::optional<std::pair<std::string_view, std::string_view>> SplitAtBlank(std::string_view text) {
    // Only the first blank counts, and the second part keeps it: "0 4095" gives "0" and " 4095".
    // The number parsers used on the second part therefore have to cope with a leading blank. A
    // text that starts with a blank gives an empty first part.
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    return std::pair{text.substr(0, blank), text.substr(blank)};
}

// A channel and an energy separated by a blank, as Singles.
std::optional<std::pair<float, float>> ChannelEnergy(std::string_view text) {
    // Both numbers must parse and both must convert to Single, otherwise the caller gets nothing
    // rather than half a point.
    const auto parts = SplitAtBlank(text);
    if (!parts)
        return std::nullopt;
    const auto a = LeadingNumber(parts->first);
    const auto b = LeadingNumber(parts->second);
    if (!a || !b)
        return std::nullopt;
    const auto fa = ToSingle(*a);
    const auto fb = ToSingle(*b);
    if (!fa || !fb)
        return std::nullopt;
    return std::pair{*fa, *fb};
}

// An inspection line holding two texts split at "/": the first, and at most `width` characters of the second.
bool SplitPair(const QString& line, int width, std::array<QString, 2>& pair) {
    // With width 3 the line "17/12345" gives "17" and "123". A slash at either end gives an empty
    // text on that side, which is accepted; a line without a slash fails and leaves `pair`
    // untouched.
    const qsizetype slash = line.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    pair[0] = line.left(slash);
    pair[1] = line.mid(slash + 1, width);
    return true;
}

// ModelNamedByIdentity compares the device type with these texts exactly, and ReadKibId stores the
// first one itself, so a change here affects both the writing and the recognising side.
constexpr char kKibType[] = "MCA-KIB";
constexpr char kZefType[] = "MCA-ZEF";

// A device type that "$MCA_KIB_ID:" may still replace by a KIB's.
bool NamesNoDevice(const QString& deviceType) {
    return deviceType.isEmpty() || deviceType == QLatin1String("unknown");
}

// Accepts both letter cases. The -1 has to be tested before the digits are combined, as it would
// otherwise yield a wrong byte instead of an error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// The readers write straight into `content`, which the caller goes on using after the session is
// gone. A block that fails halfway therefore leaves the values it had already stored.
ReadSession::ReadSession(std::string_view bytes, const ReadOptions& o, SpectrumFileVars& v,
                         core::ProgressTask& p, SpectrumFileContent& content)
    : options(o), vars(v), progress(p), c(content), in_(bytes) {}

// Hands out the next value of the current block. A value holding "$" is taken for the next key
// line: it is put into line_, and readNextLine_ is cleared so that Run works on it instead of
// reading past it. The caller gets nothing both then and at the end of the input, so a block with
// too few values fails without swallowing the block that follows.
std::optional<std::string_view> ReadSession::NextItem() {
    const auto item = in_.ReadItem();
    if (!item)
        return std::nullopt;
    if (item->find('$') != std::string_view::npos) {
        line_ = *item;
        readNextLine_ = false;
        return std::nullopt;
    }
    return item;
}

// The counterpart of NextItem for texts in which a comma belongs to the value. It parks a line
// holding "$" in the same way, so it replaces line_: a reader that still needs its own key line
// must copy it before the first call.
std::optional<std::string_view> ReadSession::NextLine() {
    const auto line = in_.ReadLine();
    if (!line)
        return std::nullopt;
    if (line->find('$') != std::string_view::npos) {
        line_ = *line;
        readNextLine_ = false;
        return std::nullopt;
    }
    return line;
}

QString ReadSession::Text(std::string_view bytes) {
    return core::FromCp1252(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The second half of the loop condition matters at the end of the input: a reader may have
// consumed the last line and parked it as a key, and that key still has to be taken although
// nothing is left to read.
void ReadSession::Run() {
    while (!in_.AtEnd() || !readNextLine_) {
        // The result is used without a test because, with readNextLine_ set, the loop condition
        // can only have held through the input not being at its end.
        if (readNextLine_)
            line_ = *in_.ReadLine();
        // Set back before the key is taken, since the reader called from TakeKey may clear it
        // again to hand over its successor.
        readNextLine_ = true;
        if (Contains(line_, "$END:"))
            break;
        // Only a line holding "$" can hold a key; the value lines of skipped blocks pass here quickly.
        if (line_.find('$') != std::string_view::npos) {
            // Tests the whole table, including keys that were not requested or have already been
            // used, so the flag tells whether the bytes look like a spectrum file at all, not
            // whether anything was read.
            if (!c.bAnyKeyMet)
                c.bAnyKeyMet = std::any_of(std::begin(kKeys), std::end(kKeys),
                                           [this](const KeyEntry& key) { return Contains(line_, key.key); });
            TakeKey();
        }
    }
    // The order counts. AfterLoop strikes out blocks that need not be there, which BuildReports
    // would otherwise name. BuildReports assigns lECalSources afresh when it chooses among the
    // calibration blocks, so the extended source can be added only afterwards.
    AfterLoop();
    BuildReports();
    // A third calibration point is only in the extended block: beside the two-point block it counts too, so
    // that the calibration read is the one the file was saved with.
    if ((c.lECalSources & kECalFromData) && c.nReadECalXPoints == 3)
        c.lECalSources |= kECalFromDataX;
}

// Takes the first row whose bit is still set and whose key the line holds, and then stops. As the
// bit is cleared on the first meeting, a second block with the same key is ignored and the first
// one stands. A line with no matching row is dropped, and its values pass through Run as ordinary
// lines.
void ReadSession::TakeKey() {
    for (const KeyEntry& key : kKeys) {
        uint32_t* toRead = key.group == Group::Data     ? &c.lDataToRead
                           : key.group == Group::Setup  ? &c.lSetupToRead
                           : key.group == Group::Status ? &c.lStatusToRead
                           : key.group == Group::Kept   ? &c.lKeptToRead
                                                        : nullptr;
        // Skipping a used or unrequested bit is also what lets a line fall through to a later row
        // with the same key: "$STAB:" reaches its Kept row only when the Setup row is not
        // expected.
        if (toRead && (*toRead & key.bit) == 0)
            continue;
        if (!Contains(line_, key.key))
            continue;
        // The bit falls before the block is read, so a block that then fails counts as met but
        // incomplete, not as missing. A Free row has no word, and its reader runs at each
        // occurrence of the key.
        if (toRead) {
            *toRead &= ~key.bit;
            if (key.group != Group::Kept)
                progress.Increment();
        }
        // Only Data and Setup have an incomplete word. What the readers of the other groups return
        // changes nothing, so a fault in a status block is not reported.
        const bool accepted = key.read(*this);
        if (accepted && key.group == Group::Data)
            c.lDataIncomplete &= ~key.bit;
        if (accepted && key.group == Group::Setup)
            c.lSetupIncomplete &= ~key.bit;
        return;
    }
}

bool ReadSession::ReadApplicationId() {
    const auto item = NextItem();
    if (!item)
        return false;
    // The prefix gives the line the same shape as the "AP#" line that ReadKibId stores whole, so
    // users of the text need not know which block it came from.
    c.sApplicationLine = QStringLiteral("AP# ") + Text(*item);
    return true;
}

// The values are recognised by the label inside them, not by their position, so their order is
// free and unknown ones are passed over. The block is accepted even when it is empty.
bool ReadSession::ReadKibId() {
    // Fills a text only while it is empty, so an identity already taken from "$DEVICE_ID:" stays.
    // The type is set to the KIB's only if no device has been named so far, which keeps a ZEF's
    // name from being replaced.
    const auto noteIdentity = [this](QString& holder, const QString& text) {
        if (holder.isEmpty())
            holder = text;
        if (NamesNoDevice(c.sReadDeviceType))
            c.sReadDeviceType = QString::fromLatin1(kKibType);
    };
    while (const auto item = NextItem()) {
        const QString text = Text(*item);
        if (Contains(*item, "SN#"))
            noteIdentity(c.sReadSerialLine, text);
        if (Contains(*item, "HW#"))
            noteIdentity(c.sReadHardwareLine, text);
        if (Contains(*item, "FW#"))
            noteIdentity(c.sReadFirmwareLine, text);
        if (Contains(*item, "AP#"))
            c.sApplicationLine = text;
    }
    return true;
}

// The first line is the device type and replaces an earlier one, whereas the labelled lines only
// fill texts that are still empty. If "$MCA_KIB_ID:" came first, its serial, hardware and firmware
// lines therefore stay, but the type comes from here.
bool ReadSession::ReadDeviceId() {
    bool first = true;
    while (const auto line = NextLine()) {
        const QString text = Text(*line);
        if (first) {
            c.sReadDeviceType = text;
            first = false;
            continue;
        }
        if (Contains(*line, "SN#") && c.sReadSerialLine.isEmpty())
            c.sReadSerialLine = text;
        if (Contains(*line, "HW#") && c.sReadHardwareLine.isEmpty())
            c.sReadHardwareLine = text;
        if (Contains(*line, "FW#") && c.sReadFirmwareLine.isEmpty())
            c.sReadFirmwareLine = text;
    }
    return true;
}

bool ReadSession::ReadRemark() {
    // Every line up to the next key, the last one (the path the file was written under) left out.
    QString joined;
    // Holds each line back until another one follows, which is how the last line gets dropped
    // without knowing the length beforehand. The lines "A", "B" and a path join to "A", break,
    // "B", break; a block with the path alone gives an empty remark.
    QString previous;
    bool any = false;
    while (const auto line = NextLine()) {
        if (any) {
            joined += previous;
            joined += QStringLiteral("\r\n");
        }
        previous = Text(*line);
        any = true;
    }
    // Removes the line break that the loop put after the last line kept. A joined text of two
    // characters is a single empty line, and its break stays.
    if (joined.size() >= 3)
        joined.chop(2);
    c.sReadRemark[0] = joined;
    // Index 0 keeps the whole remark; 1 and 2 hold its two parts, without the line breaks around
    // them.
    const RemarkParts parts = SplitRemark(joined);
    c.sReadRemark[1] = core::TrimLineBreaks(parts.part1);
    c.sReadRemark[2] = core::TrimLineBreaks(parts.part2);
    return true;
}

// The values have no labels, so their order alone gives them their meaning. The calls are chained
// with && and ||, which run from left to right and stop at the first failure; reordering them
// would put values into the wrong fields. Fields read before a failure keep their new values.
bool ReadSession::ReadInspection() {
    const auto analysis = NextItem();
    if (!analysis || !Contains(*analysis, "ANALYSIS"))
        return false;
    // Besides steering this block, the flag decides in BuildReports whether an absent "$TREND99"
    // is worth naming.
    c.bReadTrendOn = *analysis == "ANALYSIS:TREND99";
    const auto next = [this](QString& holder) {
        const auto item = NextItem();
        if (!item)
            return false;
        holder = Text(*item);
        return true;
    };
    const auto nextPair = [this](std::array<QString, 2>& pair, int width) {
        const auto item = NextItem();
        return item && SplitPair(Text(*item), width, pair);
    };
    if (!nextPair(c.sReadInspectionNumber, 3) || !next(c.sReadInspectionDate) ||
        !nextPair(c.sReadInspector, 10) || !nextPair(c.sReadSection, 5) || !next(c.sReadFacilityName) ||
        !next(c.sReadFacilityCode) || !next(c.sReadMba) || !next(c.sReadStratum) ||
        !next(c.sReadItemDescription))
        return false;
    // This value exists only in a TREND99 file. Reading it in other files would take the
    // instrument code for it and shift the remaining fields by one.
    if (c.bReadTrendOn && !next(c.sReadReactorType))
        return false;
    return next(c.sReadInstrumentCode) && next(c.sReadDeviceId) && nextPair(c.sReadComputerId, 3) &&
           next(c.sReadDetectorType) && nextPair(c.sReadDetectorId, 3) && next(c.sReadPreamplifierType) &&
           nextPair(c.sReadPreamplifierId, 3);
}

bool ReadSession::ReadDate() {
    const auto first = NextItem();
    if (!first)
        return false;
    // Only the first item goes into the date value. The second one is optional and is added to the
    // text alone, and the block is accepted whatever ParseFileDate makes of the first.
    c.sReadDateText = Text(*first);
    c.dReadDate = ParseFileDate(c.sReadDateText);
    if (const auto second = NextItem())
        c.sReadDateText += QStringLiteral("\r\n") + Text(*second);
    return true;
}

bool ReadSession::ReadMeasTime() {
    const auto item = NextItem();
    if (!item)
        return false;
    const auto parts = SplitAtBlank(*item);
    if (!parts)
        return false;
    const auto live = Int32Of(parts->first);
    const auto real = Int32Of(parts->second);
    if (!live || !real)
        return false;
    // The dead time is the real time less the live time: "100 103" gives 3000 ms. The difference
    // is formed in double, so two extreme 32-bit values cannot overflow, and one that no longer
    // fits as milliseconds, above about 2147483 s, is refused.
    const auto deadMs = RoundToInt32((static_cast<double>(*real) - *live) * 1000.0);
    if (!deadMs)
        return false;
    c.lReadRealTimeS = *real;
    c.lReadDeadTimeMs = *deadMs;
    // A live time longer than the real time is stored all the same, but the block then counts as
    // faulty.
    return *real >= *live;
}

// `row` selects the trace in lReadData: 0 for "$DATA:", 1 for the amplitude spectrum, 2 and 3 for
// the rejected events of these two, 4 for the additional detector. The flags are raised before
// anything is parsed, so they tell that the block was met, not that it was read whole.
bool ReadSession::ReadDataBlock(int row) {
    switch (row) {
    case 1:
        c.bReadAmpData = true;
        break;
    case 2:
        c.bReadRejectedMcs = true;
        break;
    case 3:
        c.bReadRejectedAmp = true;
        break;
    case 4: {
        c.bReadAdditional = true;
        // The label stands before the channel range and has to be consumed first, or it would be
        // parsed as the range.
        const auto label = NextItem();
        if (!label)
            return false;
        c.sReadAdditionalLabel = Text(*label);
        break;
    }
    default:
        break;
    }
    const auto header = NextItem();
    if (!header)
        return false;
    // The range is inclusive at both ends: "0 4095" announces 4096 counts. The bound against
    // kMaxChannels keeps the indexed writes below inside the row.
    const auto range = SplitAtBlank(*header);
    if (!range)
        return false;
    const auto first = Int16Of(range->first);
    const auto last = Int16Of(range->second);
    if (!first || !last || *first < 0 || *first > *last || *last >= core::kMaxChannels)
        return false;
    // There is one first channel for the whole content, so the block read last sets it, while the
    // last channel is kept per row.
    c.nReadFirstChannel = *first;
    c.nReadLastChannel[static_cast<std::size_t>(row)] = *last;
    // `data` is a view into the content, not a copy. The row is cleared over its full length, so
    // channels outside the file's range, and those after a failure, read as 0.
    const auto data = c.lReadData[row];
    std::fill(data.begin(), data.end(), 0u);
    for (int channel = *first; channel <= *last; ++channel) {
        const auto item = NextItem();
        if (!item)
            return false;
        const auto count = ParseCount(*item);
        // A count without its line end may have lost digits.
        if (!count || in_.LastWasCut())
            return false;
        data[static_cast<std::size_t>(channel)] = *count;
        // One progress step per 16 channels, hence 256 for a range of 0 to 4095. ParseSpectrumFile
        // sizes the bar to match, so the two have to change together.
        if (channel % 16 == 0)
            progress.Increment();
    }
    return true;
}

// `view` is 0 for the regions of "$ROI:" and 1 for those of "$MCS_AMP_ROI:", with separate counts
// and lists. A count of 0 is valid and leaves nothing to read.
bool ReadSession::ReadRoiBlock(int view) {
    if (view == 1)
        c.bReadAmpRois = true;
    const auto countItem = NextItem();
    if (!countItem)
        return false;
    const auto count = Int16Of(*countItem);
    if (!count)
        return false;
    const auto v = static_cast<std::size_t>(view);
    c.nReadRoiCount[v] = *count;
    if (*count < 0 || *count > core::kMaxRois)
        return false;
    auto& rois = c.tReadRoi[v];
    for (std::size_t k = 0; k < static_cast<std::size_t>(*count); ++k) {
        const auto item = NextItem();
        if (!item)
            return false;
        const auto pair = SplitAtBlank(*item);
        if (!pair)
            return false;
        auto begin = Int16Of(pair->first);
        auto end = Int16Of(pair->second);
        if (!begin || !end)
            return false;
        // Bounds given the wrong way round are accepted: "200 100" becomes 100 to 200. Because of
        // the swap, the test that follows needs to check only the lower bound for 0 and the upper
        // one for the last channel. A region of a single channel is refused.
        if (*begin > *end)
            std::swap(begin, end);
        if (*begin < 0 || *end > core::kMaxChannels - 1 || *begin == *end)
            return false;
        rois[k].nBegin = *begin;
        rois[k].nEnd = *end;
    }
    // Only the entries just read are sorted; the rest of the array is not part of this block.
    const auto used = static_cast<std::ptrdiff_t>(*count);
    std::sort(std::begin(rois), std::begin(rois) + used,
              [](const auto& a, const auto& b) { return a.nBegin < b.nBegin; });
    // Once sorted by their beginning, regions can overlap only if some neighbours do, so comparing
    // pairs is enough. The ends belong to the region: 10 to 20 beside 20 to 30 share channel 20
    // and are refused, 10 to 20 beside 21 to 30 pass.
    for (std::ptrdiff_t k = 1; k < used; ++k)
        if (rois[static_cast<std::size_t>(k)].nBegin <= rois[static_cast<std::size_t>(k - 1)].nEnd)
            return false;
    return true;
}

bool ReadSession::ReadEnerFit() {
    const auto item = NextItem();
    if (!item)
        return false;
    const auto values = ChannelEnergy(*item);
    if (!values)
        return false;
    // ChannelEnergy serves here only to split and convert two numbers. The file gives the value
    // for index 1 first: "0.5 1.25" sets fReadECalFit[1] to 0.5 and fReadECalFit[0] to 1.25.
    c.fReadECalFit[1] = values->first;
    c.fReadECalFit[0] = values->second;
    return true;
}

bool ReadSession::ReadEnerData() {
    const auto countItem = NextItem();
    if (!countItem)
        return false;
    const auto count = Int16Of(*countItem);
    // This block holds exactly two points; a calibration with one or three can only come from
    // "$ENER_DATA_X:".
    if (!count || *count != 2)
        return false;
    for (std::size_t k = 0; k < 2; ++k) {
        const auto item = NextItem();
        // A missing item and an unreadable one end in the same empty `point`, so a single test
        // covers both.
        const auto point = item ? ChannelEnergy(*item) : std::nullopt;
        if (!point)
            return false;
        c.fReadECalChannels[k] = point->first;
        c.fReadECalEnergies[k] = point->second;
    }
    return true;
}

bool ReadSession::ReadEnerDataX() {
    const auto countItem = NextItem();
    if (!countItem)
        return false;
    const auto count = Int16Of(*countItem);
    if (!count)
        return false;
    // Run looks at this number after the loop: with 3 points the extended block becomes a source
    // beside the two-point one.
    c.nReadECalXPoints = *count;
    if (*count < 1 || *count > 3)
        return false;
    for (std::size_t k = 0; k < static_cast<std::size_t>(*count); ++k) {
        const auto item = NextItem();
        const auto point = item ? ChannelEnergy(*item) : std::nullopt;
        if (!point)
            return false;
        c.fReadECalXChannels[k] = point->first;
        c.fReadECalXEnergies[k] = point->second;
    }
    return true;
}

bool ReadSession::ReadCounts() {
    return ItemInto(c.cyReadCounts, CurrencyOf);
}

bool ReadSession::ReadRealTime() {
    return ItemInto(c.dReadRealTime, LeadingNumber);
}

bool ReadSession::ReadDeadTime() {
    return ItemInto(c.lReadDeadTime, ParseCount);
}

bool ReadSession::ReadPurCounter() {
    // The analyser's unsigned 32-bit counter: a repeat cycle's file writes it above 2147483647 as it is.
    return ItemInto(c.lReadPurCounter, ParseCount);
}

bool ReadSession::ReadStatusText(QString& holder) {
    // The stored text begins with the key line itself, followed by the value lines with breaks
    // only between them. It must be copied before the loop, because the NextLine call that meets
    // the next key overwrites line_.
    holder = Text(line_);
    while (const auto line = NextLine()) {
        holder += QStringLiteral("\r\n");
        holder += Text(*line);
    }
    return true;
}

bool ReadSession::ReadTrend() {
    // The first six values are collected before any is parsed, so a block that ends early leaves
    // the stored trend settings untouched.
    std::optional<std::string_view> items[6];
    for (auto& item : items) {
        item = NextItem();
        if (!item)
            return false;
    }
    const auto minRate = ParseCount(*items[0]);
    const auto maxRate = ParseCount(*items[1]);
    const auto width = Int16Of(*items[2]);
    const auto minPeriod = Int16Of(*items[3]);
    const auto maxPeriod = Int16Of(*items[4]);
    const auto probabilityNumber = LeadingNumber(*items[5]);
    // Brought to Single before the comparison with 0.001f, 0.01f and 0.1f at the end: as a double,
    // 0.001 is not equal to 0.001f and a valid value would be refused.
    const auto probability = probabilityNumber ? ToSingle(*probabilityNumber) : std::nullopt;
    if (!minRate || !maxRate || !width || !minPeriod || !maxPeriod || !probability)
        return false;
    // The limits are tested only at the end and on the unsigned values, so a rate too large for
    // int32_t, which turns negative here, still makes the block fail.
    c.lReadTrendMinRate = static_cast<int32_t>(*minRate);
    c.lReadTrendMaxRate = static_cast<int32_t>(*maxRate);
    c.nReadTrendWidth = *width;
    c.nReadTrendMinPeriod = *minPeriod;
    c.nReadTrendMaxPeriod = *maxPeriod;
    const float p = probability.value_or(0.0f);
    c.fReadTrendErrorProbability = p;
    // The result and the errors of the last analysis, a whole line each: the result holds commas. A line
    // that is missing leaves its text empty; the library's texts never run longer than 99 characters.
    for (QString* text : {&c.sReadTrendResult, &c.sReadTrendErrors}) {
        // These are read as lines because NextItem would cut them at their commas. If the next key
        // comes instead, it is parked and the loop ends without making the block faulty.
        const auto line = NextLine();
        if (!line)
            break;
        // Without its line end the text may have lost its end, as in a copy cut short ("T=3" of "T=35").
        if (in_.LastWasCut())
            return false;
        *text = Text(*line).left(kTrendTextLength);
    }
    // The dialog offers any width up to the MCS channel count.
    return *minRate >= 1 && *minRate <= 50000 && *maxRate >= 1 && *maxRate <= 500000 &&
           *maxRate >= *minRate && *width >= 200 && *width <= core::kMaxChannels && *minPeriod >= 30 &&
           *minPeriod <= 1500 && *maxPeriod >= 30 && *maxPeriod <= 1500 && *maxPeriod >= *minPeriod &&
           (p == 0.001f || p == 0.01f || p == 0.1f);
}

bool ReadSession::ReadRs232Input() {
    for (std::size_t n = 0; n < 32; ++n) {
        const auto line = NextLine();
        if (!line || line->size() != 64)
            return false;
        for (std::size_t group = 0; group < 32; ++group) {
            const int high = HexDigit((*line)[2 * group]);
            const int low = HexDigit((*line)[2 * group + 1]);
            if (high < 0 || low < 0)
                return false;
            c.byReadRs232Input[32 * n + group] = static_cast<uint8_t>(high * 16 + low);
        }
    }
    return true;
}

bool ReadSession::ReadPortCounters() {
    // Cleared first so that no count is left from elsewhere if a line is missing. The first two
    // counters are required; the third may be absent and then stays 0, but if the line is there it
    // must parse.
    c.lReadPortCounters = {};
    for (std::size_t n = 0; n < 2; ++n)
        if (!LineInto(c.lReadPortCounters[n], ParseCount))
            return false;
    if (const auto third = NextLine()) {
        const auto counter = ParseCount(*third);
        c.lReadPortCounters[2] = counter.value_or(0);
        return counter.has_value();
    }
    return true;
}

// Strikes out ZEF blocks whose absence means nothing. A bit has to be cleared in both words: left
// in the first it would be reported as missing, left in the second as faulty.
void ReadSession::AfterLoop() {
    if (!options.bZef)
        return;
    // Judged only when the port block was met, since only then do the port features come from the
    // file. The RS232 setup matters when the first or third feature is 4 or 5 or the second is 4,
    // the RS232 input only when the first or third is 5. Features 0, 4, 0 thus keep the setup
    // expected and drop the input.
    if ((c.lSetupToRead & kSetupExtPort) == 0) {
        const uint8_t a = c.byReadPortFeature[0];
        const uint8_t b = c.byReadPortFeature[1];
        const uint8_t cPart = c.byReadPortFeature[2];
        if (a != 4 && a != 5 && b != 4 && cPart != 4 && cPart != 5) {
            c.lSetupToRead &= ~kSetupRs232Setup;
            c.lSetupIncomplete &= ~kSetupRs232Setup;
        }
        if (a != 5 && cPart != 5) {
            c.lDataToRead &= ~kDataRs232Input;
            c.lDataIncomplete &= ~kDataRs232Input;
        }
    }
    // The TREND99 window leaves the core clock out of its files: the one in force stays, without a question.
    if (c.lSetupToRead & kSetupCoreClock) {
        c.lSetupToRead &= ~kSetupCoreClock;
        c.lSetupIncomplete &= ~kSetupCoreClock;
        c.nReadCoreClock = options.nCoreClock;
    }
    // The LF-rejection and evaluation-filter blocks stand in for each other.
    const bool lfMet = (c.lSetupToRead & kSetupLfRejection) == 0;
    // A cleared bit means that the block was met, whether or not its reader accepted it.
    const bool filterMet = (c.lSetupToRead & kSetupEvaluationFilter) == 0;
    if (!lfMet && filterMet) {
        c.lSetupToRead &= ~kSetupLfRejection;
        c.lSetupIncomplete &= ~kSetupLfRejection;
        // Only the evaluation filter is in the file, so its value serves as the LF rejection too.
        c.nReadLfRejection = c.nReadEvalFilter;
    } else if (lfMet && !filterMet) {
        c.lSetupToRead &= ~kSetupEvaluationFilter;
        c.lSetupIncomplete &= ~kSetupEvaluationFilter;
    } else if (lfMet && filterMet) {
        // With both blocks present the evaluation filter has the last word, whatever the
        // LF-rejection block said.
        c.nReadLfRejection = c.nReadEvalFilter;
    } else {
        // Neither: the LF-rejection block is reported missing and speaks for both.
        c.lSetupToRead &= ~kSetupEvaluationFilter;
        c.lSetupIncomplete &= ~kSetupEvaluationFilter;
    }
}

// Finds the model from the identity blocks alone, ahead of the real read, because the expected
// block masks depend on it. Only the exact texts "MCA-KIB" and "MCA-ZEF" name a model; another
// name or none gives kNoModelNamed. The rules for who may overwrite whom have to stay in step with
// ReadKibId and ReadDeviceId.
int16_t ModelNamedByIdentity(std::string_view bytes) {
    // The keys are taken as the full reader's loop takes them, the identity blocks alone expected; the scan
    // ends once neither can come any more, which in the files the writers make is a few lines in.
    LineItemReader in(bytes);
    QString deviceType;
    bool applicationExpected = true;
    bool deviceExpected = true;
    // A value holding "$" ends its block and is the next key line.
    std::optional<std::string_view> keyLine;
    // A file that lacks one of the two blocks is scanned to "$END:" or to its last line.
    while (applicationExpected || deviceExpected) {
        const auto line = keyLine ? keyLine : in.ReadLine();
        keyLine.reset();
        if (!line || Contains(*line, "$END:"))
            break;
        // The value of this block says nothing about the model, so it is not read here and passes
        // as an ordinary line. It still ends the wait for "$MCA_KIB_ID:", because the two keys
        // share one bit in the full read.
        if (applicationExpected && Contains(*line, "$APPLICATION_ID:")) {
            applicationExpected = false;
        } else if (applicationExpected && Contains(*line, "$MCA_KIB_ID:")) {
            applicationExpected = false;
            while (const auto item = in.ReadItem()) {
                if (Contains(*item, "$")) {
                    keyLine = item;
                    break;
                }
                if ((Contains(*item, "SN#") || Contains(*item, "HW#") || Contains(*item, "FW#")) &&
                    NamesNoDevice(deviceType))
                    deviceType = QString::fromLatin1(kKibType);
            }
        } else if (deviceExpected && Contains(*line, "$DEVICE_ID:")) {
            deviceExpected = false;
            const auto first = in.ReadLine();
            // A key right after "$DEVICE_ID:" means an empty block: the type found so far stays
            // and the key is handled in the next round.
            if (first && Contains(*first, "$"))
                keyLine = first;
            else if (first)
                deviceType = ReadSession::Text(*first);
        }
    }
    if (deviceType == QLatin1String(kKibType))
        return devlink::model::Kib;
    if (deviceType == QLatin1String(kZefType))
        return devlink::model::Zef;
    return kNoModelNamed;
}

// The fallback for files whose identity blocks name no model. One block from the ZEF's own set
// settles it. "$PUR:" occurs with both models, so there the number of values decides; false means
// only that no sign of a ZEF was found.
bool HoldsBlocksOnlyAZefHas(std::string_view bytes) {
    // Key lines as the full reader meets them: a value holding "$" is the next key line.
    LineItemReader in(bytes);
    std::optional<std::string_view> keyLine;
    while (true) {
        const auto line = keyLine ? keyLine : in.ReadLine();
        keyLine.reset();
        if (!line || Contains(*line, "$END:"))
            return false;
        if (Contains(*line, "$MCA_ZEF_") || Contains(*line, "$FLAT_TOP:") ||
            Contains(*line, "$DATA_REJECTED:") || Contains(*line, "$MCS_AMP_DATA_REJECTED:"))
            return true;
        if (!Contains(*line, "$PUR:"))
            continue;
        // The switch, then the minimum event distance a ZEF writes below it.
        for (int item = 0; item < 2; ++item) {
            // With "$PUR:", one value and then "$STAB:", the second round meets the key, parks it
            // and the scan goes on. With two values before the next key the second round returns
            // true, whatever the second value says.
            const auto value = in.ReadItem();
            if (!value)
                return false;
            if (Contains(*value, "$")) {
                keyLine = value;
                break;
            }
            if (item == 1)
                return true;
        }
    }
}

namespace {
// States when a block that was not met deserves to be named. BuildReports evaluates it against the
// MCS input type, the rejection switch, the trend flag and the calibration blocks found.
enum class Condition { Always, AmpSpectrum, RejectedMcs, RejectedAmp, Trend, Calibration };

// `setup` tells which pair of words `bit` belongs to, since the same bit value occurs in both. A
// Data or Setup block needs a row in the table below: without one its bit would never be struck or
// named, and the report could appear with a heading and no name under it. Status and Kept blocks
// have no row and are never reported.
struct NamedBlock {
    bool setup;
    uint32_t bit;
    const char* name;
    Condition condition;
};

// The blocks in the order of the reports.
const NamedBlock kReportOrder[] = {
    {false, kDataApplicationId, "$MCA_KIB_ID", Condition::Always},
    {false, kDataRemark, "$SPEC_REM", Condition::Always},
    {false, kDataInspection, "$VELTRA_INFO", Condition::Always},
    {false, kDataDate, "$DATE_MEA", Condition::Always},
    {false, kDataMeasTime, "$MEAS_TIM", Condition::Always},
    {false, kDataMcs, "$DATA", Condition::Always},
    {false, kDataMcsRejected, "$DATA_REJECTED", Condition::RejectedMcs},
    {false, kDataAmp, "$MCS_AMP_DATA", Condition::AmpSpectrum},
    {false, kDataAmpRejected, "$MCS_AMP_DATA_REJECTED", Condition::RejectedAmp},
    {false, kDataAdditional, "$MCS_ADD_DATA", Condition::Always},
    {false, kDataRoi, "$ROI", Condition::Always},
    {false, kDataAmpRoi, "$MCS_AMP_ROI", Condition::AmpSpectrum},
    {false, kDataEnerFit, "$ENER_FIT", Condition::Calibration},
    {false, kDataEnerData, "$ENER_DATA", Condition::Calibration},
    {false, kDataEnerDataX, "$ENER_DATA_X", Condition::Calibration},
    {true, kSetupAdc, "$ADC", Condition::Always},
    {true, kSetupPzc, "$PZC_VALUE", Condition::Always},
    {true, kSetupFastDiscr, "$FAST_DISCR", Condition::Always},
    {true, kSetupSlowDiscr, "$SLOW_DISCR", Condition::Always},
    {true, kSetupThreshold, "$THR", Condition::Always},
    {true, kSetupGain, "$GAIN_VALUE", Condition::Always},
    {true, kSetupOffsetDac, "$MCA_ZEF_OFFSET_DAC", Condition::Always},
    {true, kSetupTriggerFilter, "$MCA_ZEF_TRIGGER_FILTER", Condition::Always},
    {true, kSetupFlatTop, "$FLAT_TOP", Condition::Always},
    {true, kSetupTriggerParam, "$MCA_ZEF_TRIGGER_PARAM", Condition::Always},
    {true, kSetupBaselineRestoring, "$MCA_ZEF_BASELINE_RESTORING", Condition::Always},
    {true, kSetupLfRejection, "$MCA_ZEF_LF_REJECTION", Condition::Always},
    {true, kSetupEvaluationFilter, "$MCA_ZEF_EVALUATION_FILTER", Condition::Always},
    {true, kSetupJitter, "$MCA_ZEF_JITTER_CORRECTION", Condition::Always},
    {true, kSetupGating, "$MCA_ZEF_GATING", Condition::Always},
    {true, kSetupCoreClock, "$MCA_ZEF_CORE_CLOCK", Condition::Always},
    {true, kSetupExtPort, "$MCA_ZEF_EXT_PORT", Condition::Always},
    {true, kSetupRs232Setup, "$MCA_ZEF_EXT_PORT_RS232_SETUP", Condition::Always},
    {false, kDataRs232Input, "$MCA_ZEF_EXT_PORT_RS232_INPUT", Condition::Always},
    {false, kDataPortCounters, "$MCA_ZEF_EXT_PORT_COUNTERS", Condition::Always},
    {true, kSetupDtc, "$DTC", Condition::Always},
    {true, kSetupInput, "$INPUT", Condition::Always},
    {true, kSetupPur, "$PUR", Condition::Always},
    {true, kSetupStab, "$STAB", Condition::Always},
    {true, kSetupStabParam, "$STAB_PARAM", Condition::Always},
    {true, kSetupPower, "$POWER", Condition::Always},
    {true, kSetupHv, "$HV", Condition::Always},
    {true, kSetupMcsChannels, "$MCS_CHANNELS", Condition::Always},
    {true, kSetupMcsInput, "$MCS_INPUT", Condition::Always},
    {true, kSetupMcsTime, "$MCS_TIME", Condition::Always},
    {true, kSetupMcsSweeps, "$MCS_SWEEPS", Condition::Always},
    {true, kSetupMode, "$MODE", Condition::Always},
    {true, kSetupTdf, "$TDF", Condition::Always},
    {false, kDataCounts, "$COUNTS", Condition::Always},
    {false, kDataRealTime, "$RT", Condition::Always},
    {false, kDataDeadTime, "$DT", Condition::Always},
    {false, kDataTrend, "$TREND99", Condition::Trend},
};
} // namespace

// Uses the two words of each group for two texts: bits still to be read give the missing blocks,
// bits left incomplete after that give the faulty ones. If nothing remains in the four words, both
// texts stay as they were.
void ReadSession::BuildReports() {
    // A missing trace of the additional detector is never reported.
    if (c.lDataToRead & kDataAdditional) {
        c.lDataToRead &= ~kDataAdditional;
        c.lDataIncomplete &= ~kDataAdditional;
    }
    if (c.lDataToRead == 0 && c.lDataIncomplete == 0 && c.lSetupToRead == 0 && c.lSetupIncomplete == 0)
        return;

    if (c.lSetupToRead != 0 || c.lDataToRead != 0) {
        // While "$MCS_INPUT:" itself is still outstanding, the input type in force before the read
        // stands in for the file's. Type 0 makes the amplitude blocks unnecessary, type 1 the
        // rejected events of "$DATA".
        const int16_t inputType =
            (c.lSetupToRead & kSetupMcsInput) ? options.nLiveMcsInputType : c.tFileMcaState.nMcsInputType;
        const bool rejected = c.bReadRejectedOn;

        // The calibration blocks stand in for each other unless all three are missing.
        const bool fitMissing = (c.lDataToRead & kDataEnerFit) != 0;
        const bool dataMissing = (c.lDataToRead & kDataEnerData) != 0;
        const bool dataXMissing = (c.lDataToRead & kDataEnerDataX) != 0;
        const bool allCalibrationMissing = fitMissing && dataMissing && dataXMissing;
        if (!allCalibrationMissing) {
            // Picks the sources from the calibration blocks that were met. The last branch also
            // covers the case that none of the three is missing; the extended block then joins
            // only through the three-point rule in Run. If all three are missing, the sources stay
            // unset here and the blocks are named instead.
            if (fitMissing && dataMissing)
                c.lECalSources = kECalFromDataX;
            else if (fitMissing && dataXMissing)
                c.lECalSources = kECalFromData;
            else if (fitMissing)
                c.lECalSources = kECalFromData | kECalFromDataX;
            else if (dataMissing && dataXMissing)
                c.lECalSources = kECalFromFit;
            else if (dataMissing)
                c.lECalSources = kECalFromFit | kECalFromDataX;
            else
                c.lECalSources = kECalFromFit | kECalFromData;
        }

        QString names;
        for (const NamedBlock& block : kReportOrder) {
            uint32_t& toRead = block.setup ? c.lSetupToRead : c.lDataToRead;
            uint32_t& incomplete = block.setup ? c.lSetupIncomplete : c.lDataIncomplete;
            if ((toRead & block.bit) == 0)
                continue;
            bool named = true;
            switch (block.condition) {
            case Condition::Always:
                break;
            case Condition::AmpSpectrum:
                named = inputType != 0;
                break;
            case Condition::RejectedMcs:
                named = inputType != 1 && rejected;
                break;
            case Condition::RejectedAmp:
                named = inputType != 0 && rejected;
                break;
            case Condition::Trend:
                named = c.bReadTrendOn;
                break;
            case Condition::Calibration:
                named = allCalibrationMissing;
                break;
            }
            // A block that was never met is still marked incomplete as well. Clearing that bit
            // here keeps it from being listed a second time among the faulty blocks.
            incomplete &= ~block.bit;
            if (named)
                names += QLatin1String(block.name) + QStringLiteral("\r\n");
            else
                toRead &= ~block.bit;
        }
        // Tested again because the loop also strikes out blocks that need not be named. If only
        // "$MCS_AMP_DATA" was missing and the input type is 0, nothing is left and no text is
        // made.
        if (c.lSetupToRead != 0 || c.lDataToRead != 0)
            c.sMissingBlocks = QStringLiteral("The following blocks are missing:\r\n\n") + names;
    }

    // What is still set here belongs to blocks that were met but whose reader refused them.
    if (c.lDataIncomplete != 0 || c.lSetupIncomplete != 0) {
        QString names;
        for (const NamedBlock& block : kReportOrder)
            if ((block.setup ? c.lSetupIncomplete : c.lDataIncomplete) & block.bit)
                names += QLatin1String(block.name) + QStringLiteral("\r\n");
        c.sFaultyBlocks =
            QStringLiteral("\nThe following blocks contain syntax errors\r\nor values are out of "
                           "range:\r\n\n") +
            names;
    }
}

// Prepares the expectations, runs the session and returns the content. Faults in the bytes never
// make it fail: they show up in the words and report texts of the content, which the caller has to
// look at.
SpectrumFileContent ParseSpectrumFile(std::string_view bytes, const ReadOptions& asked,
                                      SpectrumFileVars& vars) {
    SpectrumFileContent content;
    content.nIdentityModel = ModelNamedByIdentity(bytes);
    // A copy, because the model found in the file may override the caller's bZef, and the masks,
    // the presets and the session must then all follow the same model.
    ReadOptions options = asked;
    if (options.bFileModelRules) {
        content.nFileModel = content.nIdentityModel;
        if (content.nFileModel == kNoModelNamed && HoldsBlocksOnlyAZefHas(bytes))
            content.nFileModel = devlink::model::Zef;
        // If the file gives no hint of its model, the one asked for stays in force.
        if (content.nFileModel != kNoModelNamed)
            options.bZef = content.nFileModel == devlink::model::Zef;
    }
    // The least that is read in any case. The data mask below replaces this value instead of
    // adding to it, so the calibration and ROI bits have to be added afterwards. For a KIB with
    // data and ROIs the word is 0x0007C1FF | 0x0600 = 0x0007C7FF.
    content.lDataRequested = kDataApplicationId | kDataRemark;
    if (options.bReadData)
        content.lDataRequested = options.bZef ? kZefDataBlocks : kKibDataBlocks;
    if (options.bReadEnergyCalibration)
        content.lDataRequested |= kEnergyCalibrationBlocks;
    if (options.bReadRois)
        content.lDataRequested |= kRoiBlocks;
    // Both words start alike, and the request is kept beside them unchanged, so it can still be
    // seen later what was asked for.
    content.lDataToRead = content.lDataIncomplete = content.lDataRequested;
    if (options.bReadSetup || options.bApplySetup)
        content.lSetupRequested = options.bZef ? kZefSetupBlocks : kKibSetupBlocks;
    content.lSetupToRead = content.lSetupIncomplete = content.lSetupRequested;
    content.lStatusToRead = options.bReadData ? kStatusBlocks : 0;
    // Only a KIB read with setup keeps these two blocks as plain text.
    if (!options.bZef && content.lSetupRequested != 0)
        content.lKeptToRead = kKeptStab | kKeptStabParam;

    if (options.bZef) {
        // Starts the port, pulser and RS232 fields with the settings in force, so that values the
        // file does not supply stay as they are instead of becoming 0.
        const auto& ex = options.tMcaStateZefEx;
        std::copy(std::begin(ex.byExtPortFeature), std::end(ex.byExtPortFeature),
                  content.byReadPortFeature.begin());
        content.byReadPortPolarity = ex.byExtPolarity[0];
        content.lReadPulserBPeriod = static_cast<uint32_t>(ex.lExtPulser1Period);
        content.lReadPulserBWidth = static_cast<uint32_t>(ex.lExtPulser1Width);
        content.lReadPulserDPeriod = static_cast<uint32_t>(ex.lExtPulser2Period);
        content.lReadPulserDWidth = static_cast<uint32_t>(ex.lExtPulser2Width);
        content.lReadPulserFPeriod = static_cast<uint32_t>(options.tMcaStateZefEx2.lExtPulser3Period);
        content.lReadPulserFWidth = static_cast<uint32_t>(options.tMcaStateZefEx2.lExtPulser3Width);
        content.nReadRs232Divisor = static_cast<uint16_t>(ex.nExtRs232Divisor);
        content.nReadRs232Format = ex.nExtRs232Format;
    }

    // Cleared for each read, so that no value from the previous file survives when this one does
    // not set it.
    vars.FileShapingTime = 0;
    // A count line takes 10 bytes, 8 characters and the line end, so 160 bytes are the 16 channels
    // of one step in ReadDataBlock. A file of 41000 bytes gives 256 + 74 = 330 steps.
    const auto steps = static_cast<float>(bytes.size() / 160 + 74);
    core::ProgressTask progress(QStringLiteral("Reading spectrum file."), steps);
    ReadSession(bytes, options, vars, progress, content).Run();
    // Fills the bar whatever number of steps was really taken, since short or partly skipped files
    // take fewer.
    progress.SetValue(steps);
    return content;
}

// Collects the user's read choices and the state of the spectrum in memory into one value, so that
// ParseSpectrumFile itself does not have to consult the program state.
ReadOptions CurrentReadOptions(bool bApplySetup) {
    const core::ProgramState& s = core::State();
    ReadOptions options;
    options.bReadData = s.core.bReadData;
    options.bReadEnergyCalibration = s.core.bReadEnergyCalibration;
    options.bReadRois = s.core.bReadRois;
    options.bReadSetup = s.core.bReadSetup;
    options.bApplySetup = bApplySetup;
    const core::SpectrumRecord& spectrum = s.main.tSpectrum;
    options.bZef = spectrum.nMcaModel == devlink::model::Zef;
    // A file opened without its data leaves the model of the spectrum in memory in force.
    options.bFileModelRules = !s.core.bMcaOnline && s.core.bReadData;
    options.nLiveMcsInputType = spectrum.tMcaState.nMcsInputType;
    options.tMcaStateZefEx = spectrum.tMcaStateZefEx;
    options.tMcaStateZefEx2 = spectrum.tMcaStateZefEx2;
    options.nCoreClock = spectrum.tMcaStateZef.nCoreClock;
    return options;
}

// Gives nothing only when the file cannot be opened or read, and `reason`, which may be null, is
// written only then. Bad contents still give a result, with the faults noted inside it.
std::optional<SpectrumFileContent> ReadSpectrumFileContent(const QString& path, bool bApplySetup,
                                                           QString* reason) {
    SpectrumFileVars& vars = core::State().spectrumFile;
    // Also cleared here, ahead of the opening, so that a file that cannot be read leaves no value
    // of an earlier one behind.
    vars.FileShapingTime = 0;
    QFile file(path);
    const auto failed = [&file, reason]() -> std::optional<SpectrumFileContent> {
        if (reason)
            *reason = file.errorString();
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    const QByteArray bytes = file.readAll();
    // A read error (a directory, a medium gone) would otherwise pass as a short or empty file.
    if (file.error() != QFileDevice::NoError)
        return failed();
    file.close();
    // The view points into `bytes`, which lives until the return, so the parser has it for the
    // whole call.
    return ParseSpectrumFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                             CurrentReadOptions(bApplySetup), vars);
}

// The interactive entry: a file that cannot be read is answered with a sound and a message and
// gives false. Otherwise ContinueRead takes over the parsed content, and its result is the result
// of the whole read.
bool ReadSpectrumFile(const QString& path, bool bApplySetup) {
    QString reason;
    auto content = ReadSpectrumFileContent(path, bApplySetup, &reason);
    if (!content) {
        core::PlayWarningSound();
        (void)core::ShowMessage(
            {QStringList{QStringLiteral("Cannot read this spectrum file."), path, reason}.join(
                 QLatin1Char('\r')),
             core::Buttons::Ok, core::Icon::Exclamation, 0, false, 0});
        return false;
    }
    return ContinueRead(path, bApplySetup, *content);
}

} // namespace spectrum_file
