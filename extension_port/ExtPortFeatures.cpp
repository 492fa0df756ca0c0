/*
 * Turns the capability records of a ZEF analyser into what the set-up windows show, and turns the
 * entries made there back into codes and values. PartMasks narrows the default masks,
 * BuildPartList makes a part's list from one such mask with texts from FeatureText, and Choose
 * judges a selected code by looking at the texts of the other lists. The remaining functions order
 * the pulser calls, check typed numbers and pack or unpack the RS232 format byte. No state is kept
 * between calls.
 */
#include "extension_port/ExtPortFeatures.h"

#include "core/Rs232Rates.h"
#include "platform/devlink/McaRecords.h"

#include <bit>

namespace extension_port {
namespace {

bool DalvOrFesk(int16_t edition) {
    return edition == devlink::edition::Dalv || edition == devlink::edition::Fesk;
}

uint16_t Without(uint16_t mask, std::initializer_list<int> codes) {
    for (int c : codes)
        mask = uint16_t(mask & ~(1u << c));
    return mask;
}

// Choose searches the list texts for this word, so a table entry reworded without it would no
// longer count as a conflict. "Signal passing" on part B does not contain it and so does not clash
// with part A.
const QString kRs232 = QStringLiteral("RS232");

} // namespace

QString FeatureText(int part, int code, int16_t edition) {
    if (code == 0)
        return QStringLiteral("off");
    // Rows are indexed by part and columns by code. Columns a row leaves out are null pointers,
    // which end up as an empty text.
    static const char* const kTable[kParts][16] = {
        {nullptr, nullptr, nullptr, nullptr, "RS232 (TX/RX)", "RS232 (TX/RX, with data buffering)"},
        {nullptr, "Pulser 2 (common start)", "Pulser 2 (separate start)", "Output 2", "RS232 (TX)",
         "Counter 2", "Trigger 2", "Input 2"},
        {nullptr, "Counter 2", "Trigger 2", "Input 2", "RS232 (RX)", "RS232 (RX,  with data buffering)"},
        {nullptr, "Pulser 1 (common start)", "Pulser 1 (separate start)", "Output 1", "Counter 1",
         "Trigger 1", "Input 1"},
        {nullptr, "Counter 1", "Trigger 1", "Input 1"},
        {nullptr, "5V", "5V (at start up)", nullptr, nullptr, nullptr, "Pulser 3 (common start)",
         "Pulser 3 (separate start)", "Output 3", "Counter 3", "Trigger 3", "Input 3", nullptr, nullptr,
         nullptr, "Fast trigger"},
    };
    if (part < 0 || part >= kParts || code < 0 || code > 15)
        return {};
    if (part == B && code == 4 && DalvOrFesk(edition))
        return QStringLiteral("Signal passing");
    const char* text = kTable[part][code];
    return text ? QString::fromLatin1(text) : QString();
}

// Starts from the defaults and only removes bits. With firmware 0x1700, capabilities 0x3F, no fast
// trigger and an edition other than Dalv or Fesk, the result for A to F is 0x0031, 0x0013, 0x003F,
// 0x0013, 0x000F, 0x0007.
std::array<uint16_t, kParts> PartMasks(const MaskInputs& in) {
    std::array<uint16_t, kParts> m = kDefaultMasks;
    // A part whose capability bit is clear keeps only "off". F also keeps bit 15 for now, because
    // the fast trigger is decided by a feature flag further down.
    for (int n = 0; n < kParts; ++n)
        if (!(in.extPortCaps >> n & 1))
            m[size_t(n)] = n == F ? 0x8001 : 0x0001;
    const bool fastTrigger = (in.featureFlags2 & devlink::feature2::FastTriggerInput) != 0;
    // From this firmware on the analyser's own masks decide, and the version and edition rules
    // below are not reached. Bit 15 is added to F's own mask so that the feature flag alone
    // settles the fast trigger.
    if (in.firmwareVersion >= 0x2003) {
        for (int n = 0; n < kParts; ++n) {
            const auto own = uint16_t(in.analyserMasks[size_t(n)]);
            m[size_t(n)] = uint16_t(m[size_t(n)] & (n == F ? uint16_t(own | 0x8000) : own));
        }
        if (!fastTrigger)
            m[F] = Without(m[F], {15});
        return m;
    }
    if (in.firmwareVersion < 0x1305) {
        m[C] = Without(m[C], {1});
        for (int p : {B, D, E})
            m[size_t(p)] = Without(m[size_t(p)], {1, 2, 3});
        m[F] = Without(m[F], {9});
    }
    if (in.firmwareVersion < 0x1700) {
        m[C] = Without(m[C], {2, 3});
        m[E] = Without(m[E], {2, 3});
        m[F] = Without(m[F], {10, 11});
    }
    // On these editions bit 6 of the capabilities, above the six part bits, decides whether B
    // offers code 4.
    if (DalvOrFesk(in.edition)) {
        if (!(in.extPortCaps & 0x40))
            m[B] = Without(m[B], {4});
        if (in.edition == devlink::edition::Dalv) {
            m[B] = Without(m[B], {5, 6, 7});
            m[D] = Without(m[D], {4, 5, 6});
        }
        m[C] = Without(m[C], {4, 5});
        // Drops codes 1 and 2, the two 5V entries, from F; the other editions keep just those two,
        // "off" and bit 15.
        m[F] = uint16_t(m[F] & 0x8FC1);
    } else {
        m[B] = Without(m[B], {5, 6, 7});
        m[D] = Without(m[D], {5, 6, 7});
        m[F] = uint16_t(m[F] & 0x8007);
    }
    if (!fastTrigger)
        m[F] = Without(m[F], {15});
    return m;
}

int16_t FeatureToListIndex(uint16_t mask, int code) {
    if (code <= 0)
        return 0;
    // A code of 16 or more counts the whole mask, which also keeps the shift within the width of
    // the type. Mask 0x0031 and code 5 leave 0x0011, so the index is 2.
    const uint32_t below = code >= 16 ? mask : mask & ((1u << code) - 1);
    return int16_t(std::popcount(below));
}

// Reverses FeatureToListIndex for an offered code: mask 0x0031 has bits 0, 4 and 5 set, so index 2
// gives 5 and index 3 runs past the end to 15.
uint8_t ListIndexToFeature(uint16_t mask, int index) {
    if (index < 0)
        return 0;
    int seen = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (mask >> bit & 1) {
            if (seen == index)
                return uint8_t(bit);
            ++seen;
        }
    return 15;
}

PartList BuildPartList(int part, uint16_t mask, uint8_t currentCode, int16_t edition) {
    PartList list;
    list.texts << QStringLiteral("off");
    list.codes.push_back(0);
    for (int code = 1; code < 16; ++code) {
        const bool offered = (mask >> code & 1) != 0;
        if (!offered && code != currentCode)
            continue;
        QString text = FeatureText(part, code, edition);
        // Reached for a code the table has no text for, for example a current code 1 on part A,
        // which then reads "Feature 1".
        if (text.isEmpty())
            text = QStringLiteral("Feature %1").arg(code);
        list.texts << text;
        list.codes.push_back(uint8_t(code));
    }
    for (size_t i = 0; i < list.codes.size(); ++i)
        if (list.codes[i] == currentCode)
            list.selected = int(i);
    // A part that offers nothing but "off" cannot be changed here, which leaves its current code as it is.
    list.enabled = mask != 1;
    return list;
}

// Decides on one list at a time from the texts now shown in A, B and C. A code that no branch
// names leaves configureEnabled empty, so the button keeps its state.
ChoiceOutcome Choose(int part, uint8_t code, int16_t edition, int16_t firmwareVersion, const QString& textA,
                     const QString& textB, const QString& textC) {
    ChoiceOutcome out;
    const auto conflict = [&](const char* message) {
        out.undo = true;
        out.message = QString::fromLatin1(message);
    };
    switch (part) {
    case A:
        if (code == 0)
            out.configureEnabled = false;
        else if (code == 4 || code == 5) {
            if (textC.contains(kRs232) || textB.contains(kRs232))
                conflict("The clicked feature conflicts with the feature at part B or C!");
            else
                out.configureEnabled = true;
        }
        break;
    case B:
        if (code == 0)
            out.configureEnabled = false;
        else if (code == 4) {
            if (DalvOrFesk(edition))
                out.configureEnabled = false;
            else if (textA.contains(kRs232))
                conflict("The clicked feature conflicts with the feature at part A!");
            else
                out.configureEnabled = true;
        } else if (code <= 7)
            out.configureEnabled = true;
        break;
    case C:
        if (code == 0)
            out.configureEnabled = false;
        else if (code <= 3)
            out.configureEnabled = true;
        else if (code == 4 || code == 5) {
            // C is compared with A only, so "RS232 (TX)" on B and "RS232 (RX)" on C can stand
            // together.
            if (textA.contains(kRs232))
                conflict("The clicked feature conflicts with the feature at part A!");
            else
                out.configureEnabled = true;
        }
        break;
    case D:
        out.configureEnabled = code >= 1 && code <= 6;
        break;
    case E:
        out.configureEnabled = code >= 1 && code <= 3;
        break;
    case F:
        if (code <= 2)
            out.configureEnabled = false;
        else if (code >= 6 && code <= 11)
            out.configureEnabled = true;
        else if (code == kFastTriggerCode)
            out.configureEnabled = firmwareVersion >= 0x2001;
        break;
    default:
        break;
    }
    return out;
}

PulserRef PulserOf(int part, int16_t edition) {
    switch (part) {
    case B:
        return {B, 1, 0x02, int16_t(edition == devlink::edition::Fesk ? 1 : 2)};
    case D:
        return {D, 3, 0x08, 1};
    default:
        return {F, 5, 0x20, 1};
    }
}

// Relies on the period being above the width in both the old and the new pair. From (100, 50) to
// (300, 200) the period goes first, as 300 is above the old width. From (100, 50) to (40, 20) the
// width 20 has to go first, or a period of 40 would meet a width of 50.
std::vector<PulserStep> PulserSendOrder(uint32_t oldPeriod, uint32_t oldWidth, uint32_t period,
                                        uint32_t width) {
    std::vector<PulserStep> steps;
    // Holds the period in force after the first step, so the last step does not send it twice.
    uint32_t pf = oldPeriod;
    if (period != pf && period > oldWidth) {
        pf = period;
        steps.push_back({true, period});
    }
    if (width != oldWidth)
        steps.push_back({false, width});
    if (period != pf)
        steps.push_back({true, period});
    return steps;
}

std::optional<uint64_t> DecimalValue(const QString& text) {
    // Nineteen digits always fit in 64 bits, so the multiplication below cannot overflow. Signs,
    // spaces and digits of other scripts are refused.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + uint64_t(c.unicode() - u'0');
    }
    return value;
}

namespace {
bool InRange(const QString& text, uint64_t lo, uint64_t hi) {
    const auto v = DecimalValue(text);
    return v && *v >= lo && *v <= hi;
}
} // namespace

bool PeriodValid(const QString& text, bool tenMicroseconds) {
    // 4294967 steps of 10 us are 4294967000 steps of 10 ns, the largest such count that fits in 32
    // bits.
    return InRange(text, 2, tenMicroseconds ? 4294967u : 4294967295u);
}

bool WidthValid(const QString& text, bool tenMicroseconds) {
    // The upper limit is one below the period's, so the largest width still leaves a valid period
    // above it.
    return InRange(text, 1, tenMicroseconds ? 4294966u : 4294967294u);
}

PulserNote CheckPulser(const QString& period, const QString& width, bool periodValid, bool widthValid) {
    PulserNote note;
    if (period.isEmpty() || width.isEmpty())
        return note;
    note.shown = true;
    // A text that is no number counts as 0. Period "100" with width "x" therefore shows the plain
    // note, while okEnabled stays false because the width is invalid.
    const uint64_t p = DecimalValue(period).value_or(0), w = DecimalValue(width).value_or(0);
    // The analyser holds both in 32 bits; values beyond are invalid already and compared as they were typed.
    if (w < p) {
        note.okEnabled = periodValid && widthValid;
    } else {
        note.error = true;
    }
    return note;
}

int BaudIndexOfDivisor(uint16_t divisor) {
    for (size_t i = 0; i < core::kRs232BaudRates.size(); ++i)
        if (core::kRs232BaudRates[i].divisor == divisor)
            return int(i);
    // A fixed position in core::kRs232BaudRates, so it has to follow any change in that table's
    // order.
    return 5;
}

// Bits 0 and 1 hold the word length, bit 2 the longer stop bits, bit 3 switches parity on and bit
// 4 makes it even. 0x1B reads as 8 bits, even parity, 1 stop bit.
Rs232Choices ChoicesOfFormat(int16_t format) {
    const auto f = uint8_t(format & 0xFF);
    Rs232Choices c;
    c.wordLength = f & 0x03;
    c.parity = !(f & 0x08) ? 0 : (f & 0x10) ? 2 : 1;
    c.stopBits = !(f & 0x04) ? 0 : (f & 0x03) == 0 ? 1 : 2;
    return c;
}

uint8_t FormatOfChoices(const Rs232Choices& c) {
    uint8_t f = uint8_t(c.wordLength & 0x03);
    if (c.parity == 1)
        f |= 0x08;
    else if (c.parity == 2)
        f |= 0x18;
    // "1.5" and "2" share one bit, and the word length tells them apart when read back: 8 bits
    // with "1.5" gives 0x07, which ChoicesOfFormat shows as "2".
    if (c.stopBits != 0)
        f |= 0x04;
    return f;
}

bool Rs232Receiving(const uint8_t* codes) {
    // Code 4 on B is left out because it only transmits. `codes` must hold at least the entries up
    // to C.
    return codes[A] == 4 || codes[A] == 5 || codes[C] == 4 || codes[C] == 5;
}

bool Rs232Buffering(const uint8_t* codes) {
    return codes[A] == 5 || codes[C] == 5;
}

} // namespace extension_port
