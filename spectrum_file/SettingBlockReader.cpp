// The setting blocks of the full reader: each is parsed into the file's own state record or a holder and
// checked against the ranges the analyser accepts.
#include "platform/devlink/McaRecords.h"
#include "spectrum_file/NumberText.h"
#include "spectrum_file/ReadSession.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileVars.h"

#include <algorithm>

namespace spectrum_file {
namespace {
// Comparing the sizes first keeps the three-iterator std::equal from reading past the end of b.
// Only the letters A to Z are folded, so "ON" equals "on", while any other character has to match
// exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char ch) {
                   return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
               };
               return lower(x) == lower(y);
           });
}

// Slides a window of the part's length over the text and compares at each start, so "1,10,Falling
// Edge" matches "falling edge" at position 5. An empty part matches at once, even in an empty
// text.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size())
        return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualsIgnoringCase(text.substr(i, part.size()), part))
            return true;
    return false;
}

// The index of an exact text in a table, or nullopt.
template <std::size_t N>
std::optional<std::size_t> IndexOf(const std::array<std::string_view, N>& table, std::string_view text) {
    // The comparison is exact, case and blanks included. The position found is itself the code the
    // block readers store, so reordering a table changes the meaning of the stored codes.
    const auto it = std::find(table.begin(), table.end(), text);
    if (it == table.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - table.begin());
}

// "on" 1 or "off" 0, exactly.
std::optional<uint8_t> OnOff(std::string_view text) {
    if (text == "on")
        return uint8_t{1};
    if (text == "off")
        return uint8_t{0};
    return std::nullopt;
}

// Tries 128, 256, 512 and so on up to and including the maximum. With a maximum of 4096 that
// admits six sizes; 0, negative counts and sizes such as 3000 fall through to false.
bool IsPowerOfTwoChannels(int channels, int maximum) {
    for (int n = 128; n <= maximum; n *= 2)
        if (channels == n)
            return true;
    return false;
}

// Readers of numbers in tenths, sixteenths and so on.
auto Scaled16(double factor) {
    // The factor is captured by value because the returned reader is used after this call has
    // ended.
    return [factor](std::string_view text) { return ScaledInt16Of(text, factor); };
}
auto Scaled32(double factor) {
    return [factor](std::string_view text) { return ScaledInt32Of(text, factor); };
}

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}
} // namespace

// Reads channels, lower level and upper level in that order straight into the state record and
// checks them only afterwards. A block refused for its ranges therefore still leaves its numbers
// in the record; callers have to go by the return value.
bool ReadSession::ReadAdc() {
    auto& state = c.tFileMcaState;
    if (!ItemInto(state.nAdcChannels, Int16Of) || !ItemInto(state.nAdcLowerLevel, Int16Of) ||
        !ItemInto(state.nAdcUpperLevel, Int16Of))
        return false;
    const int maximum = options.bZef ? core::kMaxChannels : 4096;
    // The chain demands 0 <= lower < upper < channels. With 1024 channels the upper level may be
    // at most 1023 and the lower level at most 1022; equal levels are refused.
    return IsPowerOfTwoChannels(state.nAdcChannels, maximum) && state.nAdcLowerLevel >= 0 &&
           state.nAdcLowerLevel < state.nAdcUpperLevel && state.nAdcUpperLevel < state.nAdcChannels;
}

// Each value is checked before the next item is taken, so a first value of 2500 ends the block
// with the other two items unread.
bool ReadSession::ReadPzc() {
    auto& state = c.tFileMcaState;
    return ItemInto(state.nPzcValue, Int16Of) && InRange(state.nPzcValue, 0, 2499) &&
           ItemInto(state.nPzcValue2, Int16Of) && InRange(state.nPzcValue2, 0, 15) &&
           ItemInto(state.nPzcValue3, Int16Of) && InRange(state.nPzcValue3, 0, 15);
}

// The member pointer lets the caller choose which discriminator of the state record is filled, so
// one reader and one range serve more than one block.
bool ReadSession::ReadDiscriminator(int16_t devlink::McaState::*field) {
    int16_t& value = c.tFileMcaState.*field;
    return ItemInto(value, Int16Of) && InRange(value, 0, 2499);
}

// One number is kept in two resolutions: 2.3 is stored as 2 in the state record and as 23 in the
// tenths holder. CopySetup later hands the whole number to the common state and the tenths to the
// ZEF state.
bool ReadSession::ReadThreshold() {
    const auto item = NextItem();
    const auto number = item ? LeadingNumber(*item) : std::nullopt;
    if (!number)
        return false;
    // Both roundings have to succeed before either result is stored, so the two holders do not end
    // up with values from different files.
    const auto whole = RoundToInt16(*number);
    const auto tenths = RoundToInt16(*number * 10);
    if (!whole || !tenths)
        return false;
    c.tFileMcaState.nThreshold = *whole;
    c.nReadThresholdTenths = *tenths;
    // The range is tested on the finer value: 600 tenths are a threshold of 60.0.
    return *tenths >= 0 && *tenths <= 600;
}

bool ReadSession::ReadGain() {
    const auto coarseItem = NextItem();
    const auto coarse = coarseItem ? Int16Of(*coarseItem) : std::nullopt;
    if (!coarse)
        return false;
    const auto fineItem = NextItem();
    // The fine gain is held in ten-thousandths, so 1.0 becomes 10000.
    const auto fine = fineItem ? ScaledInt32Of(*fineItem, 10000) : std::nullopt;
    // The device holds the fine gain in 16 bits; a value beyond them is no fine gain.
    if (!fine || *fine < 0 || *fine > 65535)
        return false;
    // Stored ahead of the two checks below: a coarse gain outside the list, or a fine gain outside
    // its limits, makes the read fail but is already in the record.
    c.tFileMcaState.nCoarseGain = *coarse;
    c.tFileMcaState.nFineGain = static_cast<uint16_t>(*fine);
    constexpr int16_t kCoarseGains[] = {2, 5, 10, 20, 50, 100, 200, 500, 1000};
    if (std::find(std::begin(kCoarseGains), std::end(kCoarseGains), *coarse) == std::end(kCoarseGains))
        return false;
    // The lower limit is 0.5 throughout, while the upper one depends on device and coarse gain. A
    // fine gain of 1.2 is 12000: without bZef it passes at coarse gain 500, where 15000 is the
    // limit, and fails at 1000, where 10000 is.
    const int maximum = options.bZef ? 65000 : *coarse == 1000 ? 10000 : 15000;
    return *fine >= 5000 && *fine <= maximum;
}

bool ReadSession::ReadOffsetDac() {
    return LineInto(c.nReadOffsetDac, Int16Of) && InRange(c.nReadOffsetDac, 0, 16383);
}

// A code below 32 can serve as a bit position in the 32-bit filter mask, which is how
// CopyTriggerFilter tests it. Whether the analyser has that filter is decided there, not here.
bool ReadSession::ReadTriggerFilter() {
    return LineInto(c.byReadTriggerFilter, ByteOf) && c.byReadTriggerFilter < 32;
}

bool ReadSession::ReadFlatTop() {
    // Held in tenths: the accepted 0 to 255 stand for 0 to 25.5.
    return LineInto(c.nReadFlatTop, Scaled16(10)) && InRange(c.nReadFlatTop, 0, 255);
}

bool ReadSession::ReadTriggerParam() {
    // The first two values are kept in sixteenths, so their limits 80 and 1600 mean 5.0 and 100.0.
    // The third is kept in 1/16384 steps and its limit 268435455, one less than 2 to the 28th,
    // lies just below 16384.0.
    if (!LineInto(c.nReadTriggerParam0, Scaled16(16)) || !LineInto(c.nReadTriggerParam1, Scaled16(16)) ||
        !LineInto(c.lReadTriggerParam2, Scaled32(16384)))
        return false;
    if (!InRange(c.nReadTriggerParam0, 80, 1600) || !InRange(c.nReadTriggerParam1, 80, 1600) ||
        !InRange(c.lReadTriggerParam2, 0, 268435455))
        return false;
    // Files of older firmware end here; newer ones carry the two values for direct input.
    const auto item4 = NextItem();
    // Leaving here keeps the two direct-input holders as they were. CopyZefBlocks skips either of
    // them while it contains -1.
    if (!item4)
        return true;
    const auto p3 = Int16Of(*item4);
    if (!p3)
        return false;
    c.nReadTriggerParam3 = *p3;
    // Once the fourth value is there, the fifth is compulsory. The range starts at 0, so a file
    // cannot pass off -1, the mark for a value not read, as a valid setting.
    return LineInto(c.nReadTriggerParam4, Int16Of) && InRange(c.nReadTriggerParam3, 0, 16383) &&
           InRange(c.nReadTriggerParam4, 0, 16383);
}

bool ReadSession::ReadBaselineRestoring() {
    // The stored byte is the position of the text in kBaselineRestoringTexts, so the order of that
    // table has to agree with the device's codes.
    return LineInto(c.byReadBaselineRestoring,
                    [](std::string_view text) { return IndexOf(kBaselineRestoringTexts, text); });
}

bool ReadSession::ReadLfRejection() {
    return LineInto(c.nReadLfRejection, OnOff);
}

bool ReadSession::ReadEvaluationFilter() {
    // CopyEvaluationFilter treats 1 and 2 as filters that each need their own feature of the
    // analyser, and takes -1 in this holder to mean that the block was not read.
    return LineInto(c.nReadEvalFilter, Int16Of) && InRange(c.nReadEvalFilter, 0, 2);
}

bool ReadSession::ReadJitterCorrection() {
    return LineInto(c.byReadJitter, OnOff);
}

// Takes four lines in fixed order: mode, polarity, shift, rejected spectrum. Each is stored as
// soon as it is understood, so a failure on a later line leaves the earlier ones in the holder.
bool ReadSession::ReadGating() {
    const auto modeLine = NextLine();
    if (!modeLine)
        return false;
    const auto mode = IndexOf(kGatingModeTexts, *modeLine);
    if (!mode)
        return false;
    c.byReadGatingMode = static_cast<uint8_t>(*mode);
    const auto polarityLine = NextLine();
    if (!polarityLine)
        return false;
    // Two spellings are accepted for each polarity, the level wording and the pulse wording, and
    // both lead to the same bit.
    if (*polarityLine == "low" || *polarityLine == "neg")
        c.byReadGatingPolarity = 0;
    else if (*polarityLine == "high" || *polarityLine == "pos")
        c.byReadGatingPolarity = 1;
    else
        return false;
    const auto shiftLine = NextLine();
    const auto shift = shiftLine ? ByteOf(*shiftLine) : std::nullopt;
    if (!shift)
        return false;
    c.byReadGatingShift = *shift;
    const auto rejectedLine = NextLine();
    const auto rejected = rejectedLine ? OnOff(*rejectedLine) : std::nullopt;
    if (!rejected)
        return false;
    c.bReadRejectedOn = *rejected != 0;
    // A rejected spectrum is accepted only together with gating mode 2. Mode 1 with "off" passes,
    // mode 1 with "on" fails.
    return !c.bReadRejectedOn || c.byReadGatingMode == 2;
}

bool ReadSession::ReadCoreClock() {
    const auto line = NextLine();
    const auto value = line ? Int16Of(*line) : std::nullopt;
    if (!value)
        return false;
    // The values 1 to 3 are accepted but taken as 4, so a file with 2 gives 4, while 5 stays 5.
    // The range test below looks at the file's own number, which is why 0 and 7 fail.
    c.nReadCoreClock = *value >= 1 && *value <= 3 ? int16_t{4} : *value;
    return *value >= 1 && *value <= 6;
}

namespace {
// The parameters after a feature code, split at the commas: period, width and edge of a pulser, or an edge.
struct PortLine {
    // The whole line, feature code included. It is only a view, so the characters behind it must
    // stay in place until the six lines have been evaluated.
    std::string_view text;
    uint8_t code = 0;

    // Only a line of two characters or more carries parameters; they must then be complete.
    [[nodiscard]] bool HasParameters() const { return text.size() >= 2; }

    // Parameter 0 begins after the first comma. In "1,1000,10,rising edge" Field(0) is "1000" and
    // Field(1) is "10". Too few commas give nullopt, but two commas in a row give an empty text,
    // which the number parser then has to judge.
    [[nodiscard]] std::optional<std::string_view> Field(std::size_t index) const {
        std::size_t start = text.find(',');
        // The loop has to stop at npos: npos + 1 wraps round to 0, and the search would start over
        // at the beginning of the line.
        for (std::size_t k = 0; k < index && start != std::string_view::npos; ++k)
            start = text.find(',', start + 1);
        if (start == std::string_view::npos)
            return std::nullopt;
        // The edge is the rest of the line; period and width end at the next comma.
        const std::size_t end = text.find(',', start + 1);
        return text.substr(start + 1,
                           end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    }
    // Like Field, but runs to the end of the line with any further commas. For the line
    // "1,1000,10,rising edge" Rest(2) is "rising edge".
    [[nodiscard]] std::optional<std::string_view> Rest(std::size_t index) const {
        std::size_t start = text.find(',');
        for (std::size_t k = 0; k < index && start != std::string_view::npos; ++k)
            start = text.find(',', start + 1);
        if (start == std::string_view::npos)
            return std::nullopt;
        return text.substr(start + 1);
    }
};

// A part's polarity bit from the text that sets it ("falling edge", "active low") or clears it ("rising
// edge", "active high").
bool ReadSense(std::optional<std::string_view> text, const char* set, const char* clear, uint8_t bit,
               uint8_t& polarity) {
    if (!text)
        return false;
    // Searching instead of comparing lets blanks or extra words around the phrase pass. The
    // setting phrase is tried first and wins if both occur. Only the given bit changes: polarity
    // 0x08 with bit 0x02 becomes 0x0A, and the other parts keep theirs.
    if (ContainsIgnoringCase(*text, set))
        polarity = static_cast<uint8_t>(polarity | bit);
    else if (ContainsIgnoringCase(*text, clear))
        polarity = static_cast<uint8_t>(polarity & ~bit);
    else
        return false;
    return true;
}
bool ReadEdge(std::optional<std::string_view> edge, uint8_t bit, uint8_t& polarity) {
    return ReadSense(edge, "falling edge", "rising edge", bit, polarity);
}
// Has the same signature as ReadEdge, so that ReadExtPort can pick one of the two with a
// conditional expression.
bool ReadLevel(std::optional<std::string_view> level, uint8_t bit, uint8_t& polarity) {
    return ReadSense(level, "active low", "active high", bit, polarity);
}

// Part B's pulser takes periods of 2 to 4294967; the others any period but 0 and 1.
bool ReadPulser(const PortLine& line, bool partB, uint32_t& period, uint32_t& width, uint8_t bit,
                uint8_t& polarity) {
    const auto periodText = line.Field(0);
    const auto widthText = line.Field(1);
    if (!periodText || !widthText)
        return false;
    const auto p = ParseCount(*periodText);
    const auto w = ParseCount(*widthText);
    if (!p || !w)
        return false;
    if (partB) {
        // The width must stay below the period, so the shortest period of 2 leaves only a width of
        // 1.
        if (*p < 2 || *p > 4294967 || *w < 1 || *w > 4294966 || *w >= *p)
            return false;
    } else if (*p == 0 || *p == 1 || *w == 0 || *w == 0xFFFFFFFFu || *w >= *p) {
        return false;
    }
    // The edge is read before anything is stored. A line with good numbers but an unknown edge
    // thus leaves period, width and polarity untouched.
    if (!ReadEdge(line.Rest(2), bit, polarity))
        return false;
    period = *p;
    width = *w;
    return true;
}
} // namespace

// Reads one line for each of the parts A to F, checks the feature codes, then the parameters the
// codes call for, and last the combination of the parts. Parameters are looked at only for codes
// that use them.
bool ReadSession::ReadExtPort() {
    PortLine lines[6];
    // All six lines are collected first, so a missing line or an unreadable code ends the read
    // before the port holders are changed.
    for (auto& line : lines) {
        const auto text = NextLine();
        if (!text)
            return false;
        const auto code = ByteOf(*text);
        if (!code)
            return false;
        line = {*text, *code};
    }
    auto& feature = c.byReadPortFeature;
    for (std::size_t k = 0; k < 6; ++k)
        feature[k] = lines[k].code;
    // One byte is shared by the parts: B uses bit 1, C bit 2, D bit 3, E bit 4 and F bit 5.
    uint8_t& polarity = c.byReadPortPolarity;
    const auto in = [](uint8_t code, std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    const PortLine& a = lines[0];
    const PortLine& b = lines[1];
    const PortLine& cPart = lines[2];
    const PortLine& d = lines[3];
    const PortLine& e = lines[4];
    const PortLine& f = lines[5];
    if (!in(a.code, {0, 4, 5}) || b.code > 4 || cPart.code > 5 || d.code > 4 || e.code > 5 ||
        !in(f.code, {0, 1, 2, 6, 7, 8, 9, 10, 11}))
        return false;
    // A bare code such as "1" skips the pulser and keeps the period and width already in the
    // holder; a line with anything after the code must give all three parameters.
    if (in(b.code, {1, 2}) && b.HasParameters() &&
        !ReadPulser(b, true, c.lReadPulserBPeriod, c.lReadPulserBWidth, 1u << 1, polarity))
        return false;
    if (in(d.code, {1, 2}) && d.HasParameters() &&
        !ReadPulser(d, false, c.lReadPulserDPeriod, c.lReadPulserDWidth, 1u << 3, polarity))
        return false;
    if (in(f.code, {6, 7}) && f.HasParameters() &&
        !ReadPulser(f, false, c.lReadPulserFPeriod, c.lReadPulserFWidth, 1u << 5, polarity))
        return false;
    if (cPart.code == 1 && cPart.HasParameters() && !ReadEdge(cPart.Rest(0), 1u << 2, polarity))
        return false;
    if (f.code == 9 && f.HasParameters() && !ReadEdge(f.Rest(0), 1u << 5, polarity))
        return false;
    // The other edges and levels the writers give a part, so that a file saved again keeps them; a line of
    // the code alone ("11") keeps the analyser's.
    const auto sense = [&polarity](const PortLine& line, bool edge, uint8_t bit) {
        // Looks for a comma instead of asking HasParameters, because the bare codes "10" and "11"
        // already have two characters.
        const auto text = line.Rest(0);
        return !text || (edge ? ReadEdge : ReadLevel)(text, bit, polarity);
    };
    // Which wording applies depends on part and code: C with code 2 expects an edge, C with code 3
    // a level. The line "2,falling edge" for C sets bit 2 of the polarity.
    if ((b.code == 3 && !sense(b, false, 1u << 1)) || (cPart.code == 2 && !sense(cPart, true, 1u << 2)) ||
        (cPart.code == 3 && !sense(cPart, false, 1u << 2)) || (d.code == 3 && !sense(d, false, 1u << 3)) ||
        (in(e.code, {1, 2}) && !sense(e, true, 1u << 4)) || (e.code == 3 && !sense(e, false, 1u << 4)) ||
        (f.code == 10 && !sense(f, true, 1u << 5)) || (in(f.code, {8, 11}) && !sense(f, false, 1u << 5)))
        return false;
    // The RS232 of part A cannot share the port with RS232 on part B or C.
    return !(in(a.code, {4, 5}) && (b.code == 4 || in(cPart.code, {4, 5})));
}

// Packs length, parity and stop bits into one format word: length minus 5 in the low two bits,
// stop bits in 0x04, parity in 0x18. Length 8, "even" and "2" give 3 + 0x18 + 0x04 = 0x1F; length
// 8, "none" and "1" give 3.
bool ReadSession::ReadRs232Setup() {
    const auto rateLine = NextLine();
    const auto rate = rateLine ? Int32Of(*rateLine) : std::nullopt;
    if (!rate)
        return false;
    // Only rates listed in the table are accepted, since the divisor is looked up and not
    // calculated.
    const auto baud = std::find_if(kBaudRates.begin(), kBaudRates.end(),
                                   [&](const BaudRate& entry) { return entry.rate == *rate; });
    if (baud == kBaudRates.end())
        return false;
    c.nReadRs232Divisor = baud->divisor;
    const auto lengthLine = NextLine();
    const auto length = lengthLine ? Int16Of(*lengthLine) : std::nullopt;
    if (!length || *length < 5 || *length > 8)
        return false;
    int format = *length - 5;
    const auto parityLine = NextLine();
    if (!parityLine)
        return false;
    if (*parityLine == "odd")
        format |= 0x08;
    else if (*parityLine == "even")
        format |= 0x18;
    else if (*parityLine != "none")
        return false;
    const auto stopLine = NextLine();
    if (!stopLine)
        return false;
    if (*stopLine == "1.5" || *stopLine == "2")
        format |= 0x04;
    else if (*stopLine != "1")
        return false;
    // Written only when all four lines were understood; the divisor above is stored earlier and
    // may already be new after a failure.
    c.nReadRs232Format = static_cast<int16_t>(format);
    return true;
}

bool ReadSession::ReadDtc() {
    const auto item = NextItem();
    const auto select = item ? Int16Of(*item) : std::nullopt;
    if (!select)
        return false;
    // Any selector but 1 is taken as 2. A 0 is stored the same way, and the block is then refused
    // at the end.
    c.tFileMcaState.nShapingTimeSelect = *select == 1 ? int16_t{1} : int16_t{2};
    c.bReadShapingTime = false;
    if (const auto shapingItem = NextItem()) {
        const auto shaping = ScaledInt16Of(*shapingItem, 10);
        if (!shaping)
            return false;
        vars.FileShapingTime = *shaping;
        c.bReadShapingTime = true;
    } else {
        // Without a time in the file, selector 1 gives 10 and selector 2 gives 20, in tenths.
        // bReadShapingTime stays false, so CopyShapingTime can tell this value from one the file
        // named.
        vars.FileShapingTime = static_cast<int16_t>(c.tFileMcaState.nShapingTimeSelect * 10);
    }
    return *select != 0;
}

bool ReadSession::ReadInput() {
    const auto inputItem = NextItem();
    if (!inputItem)
        return false;
    const auto input = std::find_if(kAdcInputs.begin(), kAdcInputs.end(),
                                    [&](const AdcInput& entry) { return entry.text == *inputItem; });
    if (input == kAdcInputs.end())
        return false;
    c.tFileMcaState.nAdcInputMode = input->code;
    const auto polarityItem = NextItem();
    if (!polarityItem)
        return false;
    if (*polarityItem == "pos")
        c.tFileMcaState.nInputPolarity = 0;
    else if (*polarityItem == "neg")
        c.tFileMcaState.nInputPolarity = 1;
    else
        return false;
    return true;
}

bool ReadSession::ReadPur() {
    const auto switchItem = NextItem();
    const auto on = switchItem ? OnOff(*switchItem) : std::nullopt;
    if (!on)
        return false;
    c.tFileMcaState.nPileUpRejection = *on;
    // The distance is optional and held in tenths, so the limit 5000 is 500.0. Without it the
    // holder keeps its earlier value.
    if (const auto distanceItem = NextItem()) {
        const auto distance = ScaledInt16Of(*distanceItem, 10);
        if (!distance)
            return false;
        c.nReadMinEventDistance = *distance;
        return *distance >= 0 && *distance <= 5000;
    }
    return true;
}

// Takes switch, region begin and region end, then optionally a setting and the spectrum to
// stabilise on. The width allowed for the region depends on the setting, so it is judged again
// once the setting is known.
bool ReadSession::ReadStab() {
    const auto switchItem = NextItem();
    if (!switchItem)
        return false;
    c.sReadStabSwitch = Text(*switchItem);
    if (!EqualsIgnoringCase(*switchItem, "on") && !EqualsIgnoringCase(*switchItem, "off"))
        return false;
    const auto beginItem = NextItem();
    const auto begin = beginItem ? Int16Of(*beginItem) : std::nullopt;
    if (!begin)
        return false;
    const auto endItem = NextItem();
    const auto end = endItem ? Int16Of(*endItem) : std::nullopt;
    if (!end)
        return false;
    c.tFileMcaState.nStabRoiBegin = *begin;
    c.tFileMcaState.nStabRoiEnd = *end;
    const int width = *end - *begin;
    // Without bZef a region wider than 249 is refused at once. With bZef it is still open here, as
    // setting 2 may allow it.
    if (*begin > (options.bZef ? 16383 : 4095) || *end < 0 || *begin >= *end ||
        (!options.bZef && width > 249))
        return false;
    const auto settingItem = NextItem();
    if (!settingItem) {
        // A missing setting counts as 0, which does not admit a wide region.
        c.nReadStabSetting = 0;
        return width <= 249;
    }
    const auto setting = Int16Of(*settingItem);
    if (!setting)
        return false;
    c.nReadStabSetting = *setting;
    // A target channel must lie more than 3 channels inside the region: for 100 to 200 that is 104
    // to 196. The values 0, 1 and, with bZef, 2 are special settings and no channels.
    const bool target = *setting > *begin + 3 && *setting < *end - 3;
    const bool valid = *setting == 0 || *setting == 1 || target || (options.bZef && *setting == 2);
    if (!valid || (width > 249 && *setting != 2))
        return false;
    const auto spectrumItem = NextItem();
    if (!spectrumItem)
        return true;
    if (EqualsIgnoringCase(*spectrumItem, "gated") || EqualsIgnoringCase(*spectrumItem, "rejected")) {
        // The top bit marks the gated or rejected spectrum while the low 15 bits keep the setting:
        // 1 becomes 0x8001, which reads as -32767 in the signed holder.
        c.nReadStabSetting = static_cast<int16_t>(c.nReadStabSetting | 0x8000);
        return true;
    }
    return EqualsIgnoringCase(*spectrumItem, "ungated") || EqualsIgnoringCase(*spectrumItem, "accepted");
}

bool ReadSession::ReadStabParam() {
    return ItemInto(c.nReadStabTime, Int16Of) && ItemInto(c.lReadStabArea, Int32Of) &&
           InRange(c.nReadStabTime, 5, 300) && InRange(c.lReadStabArea, 100, 25000);
}

// Expects four items in any order, one for each supply, and collects the switched-on ones in bits
// 4 to 7.
bool ReadSession::ReadPower() {
    static constexpr std::string_view kSupplies[4] = {"+12=", "-12=", "+24=", "-24="};
    vars.FilePreampPower = 0;
    bool named[4] = {false, false, false, false};
    for (int n = 0; n < 4; ++n) {
        const auto item = NextItem();
        if (!item)
            return false;
        const auto supply = std::find_if(std::begin(kSupplies), std::end(kSupplies),
                                         [&](std::string_view s) { return Contains(*item, s); });
        if (supply == std::end(kSupplies))
            return false;
        const auto index = static_cast<std::size_t>(supply - std::begin(kSupplies));
        // A supply named twice is refused. As exactly four items are read, this also ensures that
        // none of the four is missing.
        if (named[index])
            return false;
        named[index] = true;
        // The table position picks the bit: "+12=" gives 16 and "-24=" gives 128, together 144.
        // All four on give 0xF0, the mask CopyInputToHighVoltage replaces.
        if (Contains(*item, "on"))
            vars.FilePreampPower += 16 << index;
        else if (!Contains(*item, "off"))
            return false;
    }
    return true;
}

// The leading sign is compulsory and split off, so "-1500" is held as 1500 volts and the text "-
// 1500". The polarity survives only in that text, from which CopyInputToHighVoltage takes it.
bool ReadSession::ReadHv() {
    const auto item = NextItem();
    if (!item || item->empty() || ((*item)[0] != '+' && (*item)[0] != '-'))
        return false;
    const auto volts = Int16Of(item->substr(1));
    if (!volts)
        return false;
    c.nReadHighVoltage = *volts;
    if (*volts < 0 || *volts > 5000)
        return false;
    // The sign, then the volts as a number text led by a blank.
    vars.FileHighVoltageText = QString(QLatin1Char((*item)[0])) + QLatin1Char(' ') + QString::number(*volts);
    const auto modeItem = NextItem();
    if (!modeItem) {
        vars.FileInhibitModeText = QStringLiteral("unused");
        return true;
    }
    vars.FileInhibitModeText = Text(*modeItem);
    return std::any_of(kInhibitModes.begin(), kInhibitModes.end(),
                       [&](const InhibitMode& mode) { return mode.text == *modeItem; });
}

bool ReadSession::ReadMcsChannels() {
    // Only the channel counts the MCS dialog can set are a valid setup.
    return ItemInto(c.tFileMcaState.nMcsChannels, Int16Of) &&
           IsPowerOfTwoChannels(c.tFileMcaState.nMcsChannels, options.bZef ? core::kMaxChannels : 4096);
}

bool ReadSession::ReadMcsInput() {
    // Stores the table position as the input type. TakeRepeatMode distinguishes position 0 from
    // the others, so the first entry must keep its place.
    return ItemInto(c.tFileMcaState.nMcsInputType,
                    [](std::string_view text) { return IndexOf(kMcsInputTexts, text); });
}

// Both branches leave the time in tenths of a millisecond. Without bZef it is rounded to whole
// milliseconds first, so 20.4 becomes 20 and is stored as 200; with bZef 20.4 is stored as 204.
bool ReadSession::ReadMcsTime() {
    const auto item = NextItem();
    const auto ms = item ? LeadingNumber(*item) : std::nullopt;
    if (!ms)
        return false;
    if (!options.bZef) {
        // The limit of 655350 ms is 65535 steps of 10 ms, the largest number the 16-bit time field
        // filled in CopySetup can take.
        const auto whole = RoundToInt32(*ms);
        if (!whole || *whole < 10 || *whole > 655350)
            return false;
        c.lReadTimePerChannel = *whole * 10;
        return true;
    }
    const auto units = RoundToInt32(*ms * 10);
    if (!units)
        return false;
    c.lReadTimePerChannel = *units;
    return *units >= 1 && *units <= 42949672;
}

bool ReadSession::ReadMcsSweeps() {
    const auto item = NextItem();
    const auto sweeps = item ? ParseUInt16(*item) : std::nullopt;
    if (!sweeps)
        return false;
    c.tFileMcaState.nSweeps = *sweeps;
    // Reset first, so that a block with only the sweeps means no repeat mode.
    c.nReadRepeatMode = 0;
    if (const auto modeItem = NextItem()) {
        const auto mode = ParseUInt16(*modeItem);
        if (!mode)
            return false;
        c.nReadRepeatMode = static_cast<int16_t>(*mode);
        // Of these four modes TakeRepeatMode acts on 1 and 4; it leaves 0 and 100 as they are.
        return *mode == 0 || *mode == 1 || *mode == 4 || *mode == 100;
    }
    return true;
}

bool ReadSession::ReadUsbCharger() {
    const auto item = NextItem();
    if (!item)
        return false;
    // The holder has three states: 1 for on, -1 for off, and 0 for no request, at which
    // TakeUsbCharger does nothing. Any other word is not an error and leaves the holder unchanged.
    if (*item == "on")
        c.nReadUsbCharger = 1;
    else if (*item == "off")
        c.nReadUsbCharger = -1;
    return true;
}

bool ReadSession::ReadMode() {
    const auto item = NextItem();
    if (!item)
        return false;
    if (*item == "MCA")
        c.tFileMcaState.nMode = 0;
    else if (*item == "MCS")
        c.tFileMcaState.nMode = 1;
    else
        return false;
    return true;
}

bool ReadSession::ReadTdf() {
    return ItemInto(c.tFileMcaState.nTdf, Int16Of) && c.tFileMcaState.nTdf <= 3000;
}

} // namespace spectrum_file
