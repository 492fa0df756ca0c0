/*
 * Turns what an analyser reports about itself into the states, lists and numbers of an amplifier
 * dialog, and turns list positions and entered text back into codes and parameters. The functions
 * keep no state between calls, so a list, its index and the code behind it agree only when
 * computed from the same mask or feature words. The last part moves a DAC offset by histogram:
 * PeakOf finds the peak, SearchStep shifts the offset towards a target bin by a factor such as
 * DacStepFactor gives, and FineCorrection does the same on a finer view.
 */
#include "amplifier/ZefRules.h"

#include "core/Rounding.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace amplifier {

namespace {

bool Has(uint32_t word, uint32_t bit) {
    return (word & bit) != 0;
}

} // namespace

ZefCapabilities CapabilitiesOf(const ZefIdentity& id) {
    ZefCapabilities c;
    const uint32_t f = id.features, f2 = id.features2;
    c.coarseGain = Has(f, zefbit::CoarseGain);
    c.shapingTime = !id.direct;
    c.flatTopTime = !id.direct;
    c.evalFilter = (Has(f2, zefbit::SlowRise) || Has(f, zefbit::LfRejection)) && !id.direct;
    // A direct input needs firmware 0x1505 or later here; the feature bit is required in either
    // case, and evaluation filter type 1 (LF rejection) rules the baseline out.
    c.baseline = (id.firmware >= zefgate::BaselineOnDirect || !id.direct) && Has(f, zefbit::Baseline) &&
                 id.evalFilterType != 1;
    c.jitter = Has(f, zefbit::Jitter) && !id.direct;
    c.pileUp = !id.direct;
    c.minEventOffered = Has(f2, zefbit::MinEventDistance);
    // Follows the pile-up switch as well as the feature bit; minEventOffered keeps the bit alone,
    // so the two differ while pile-up rejection is off.
    c.minEventDistance = id.pileUpOn && c.minEventOffered;
    c.dacOffset = id.online && !Has(f, zefbit::NoDacOffset);
    c.triggerThreshold = !id.online || id.firmware >= zefgate::TriggerDialogOnline;
    c.pzcAnyFilter = id.firmware >= zefgate::PzcAnyFilter;
    c.flatTopFromAnalyser = id.firmware >= zefgate::FlatTopMax;
    c.flatTopSecond = id.firmware >= zefgate::FlatTop2 && Has(f, zefbit::FlatTopSecond);
    c.directThresholds = id.firmware >= zefgate::DirectThresholds;
    c.clockOffered = id.firmware >= zefgate::ClockChoice;
    c.samplingRate = Has(f2, zefbit::SamplingRate);
    return c;
}

uint32_t TriggerFilterMask(bool online, int16_t firmware, uint32_t features, uint32_t reported,
                           uint8_t filterLow) {
    // Offline there is no analyser to ask, so the six named codes 0 to 5 are offered.
    if (!online)
        return 0x3F;
    if (firmware >= zefgate::TriggerMask)
        return reported;
    if (Has(features, zefbit::TriggerFilters))
        return 15;
    // With neither a reported mask nor the feature bit, the list holds just the filter in use:
    // code 2 gives mask 4. A code above 3 gives an empty list.
    return filterLow <= 3 ? 1u << filterLow : 0;
}

QStringList TriggerFilterEntries(uint32_t mask) {
    static const std::array<const char*, 6> kNames = {
        "-1; +1", "-1; 0; +1", "+1; -2; +1", "+1; 0; -2; 0; +1", "4*[-1;0;0;0;+1]", "4*[+1;0;-2;0;+1]"};
    QStringList entries;
    // Entries are added in rising code order, so the position of a code equals the number of
    // offered codes below it. The index conversions rely on this.
    for (int code = 0; code < 32; ++code) {
        if (mask >> code & 1)
            entries << (code < 6 ? QString::fromLatin1(kNames[size_t(code)]) : QStringLiteral("unknown"));
    }
    return entries;
}

// Counts the offered codes below the given one. Mask 13 offers codes 0, 2 and 3; for code 3 the
// count runs over 13 & 7 = 5, which has two bits, so the index is 2. A code that is not offered
// gets the position it would have had, which is why OfferedTriggerFilterIndex tests the bit first.
int TriggerFilterToListIndex(uint32_t mask, uint8_t code) {
    const uint32_t low31 = mask & 0x7FFFFFFFu;
    // Keeps the shift below within the 32 bits of the word; a larger count would be undefined.
    if (code > 30)
        return std::popcount(low31);
    return std::popcount(low31 & ((1u << code) - 1));
}

uint8_t ListIndexToTriggerFilter(uint32_t mask, int index) {
    if (index < 0)
        return 0;
    for (int bit = 0; bit <= 30; ++bit) {
        if (mask >> bit & 1) {
            // Each offered code uses up one index step. With mask 13 and index 1, code 0 brings
            // the index to 0 and code 2 brings it to -1, so 2 is returned.
            if (--index < 0)
                return uint8_t(bit);
        }
    }
    return 31;
}

int OfferedTriggerFilterIndex(uint32_t mask, uint8_t code) {
    if (code > 30 || !(mask >> code & 1))
        return -1;
    return TriggerFilterToListIndex(mask, code);
}

QStringList EvalFilterEntries(uint32_t features, uint32_t features2) {
    QStringList entries{QStringLiteral("Standard")};
    if (Has(features, zefbit::LfRejection))
        entries << QStringLiteral("LF rejection");
    if (Has(features2, zefbit::SlowRise))
        entries << QStringLiteral("Slow rise");
    return entries;
}

int EvalFilterIndex(int16_t type, uint32_t features, uint32_t features2) {
    const bool lf = Has(features, zefbit::LfRejection), slow = Has(features2, zefbit::SlowRise);
    switch (type) {
    case 0:
        return 0;
    case 1:
        return lf ? 1 : -1;
    case 2:
        // Without LF rejection in the list, "Slow rise" moves up to entry 1.
        return slow ? (lf ? 2 : 1) : -1;
    default:
        return -1;
    }
}

uint8_t ListIndexToEvalFilter(int index, uint32_t features) {
    switch (index) {
    case 1:
        // Entry 1 is "Slow rise" (type 2) when LF rejection is not offered, so the feature word
        // must be the one the list was built from.
        return Has(features, zefbit::LfRejection) ? 1 : 2;
    case 2:
        return 2;
    default:
        return 0;
    }
}

ClockList ClockChoices(int16_t firmware, int16_t edition, uint8_t clockMin, uint8_t clockMax,
                       int16_t coreClock) {
    ClockList list;
    if (firmware >= zefgate::ClockRange) {
        for (int i = 1; i <= 6; ++i) {
            if (clockMin <= i && i <= clockMax)
                list.entries << QStringLiteral("%1 MHz").arg(i * 100);
        }
        list.base = clockMin;
        // With a range of 4 to 6 and clock 5 the entries are 400, 500 and 600 MHz and entry 1 is
        // selected. A clock below the range selects the first entry.
        list.selected = coreClock < clockMin ? 0 : coreClock - clockMin;
        list.enabled = clockMin < clockMax;
    } else if (firmware >= zefgate::ClockChoice) {
        list.base = 4;
        if (edition == kDalvEdition) {
            list.entries << QStringLiteral("400 MHz");
            list.selected = 0;
        } else {
            list.entries << QStringLiteral("400 MHz") << QStringLiteral("500 MHz")
                         << QStringLiteral("600 MHz");
            list.selected = coreClock < 4 ? 0 : coreClock - 4;
            list.enabled = true;
        }
    }
    // A clock beyond the offered range selects nothing; the analyser then keeps it.
    if (list.selected >= list.entries.size())
        list.selected = -1;
    return list;
}

SamplingList SamplingChoices(bool choosable, uint8_t choice, int16_t fixedRate) {
    SamplingList list;
    if (choosable) {
        list.entries << QStringLiteral("10 MHz") << QStringLiteral("20 MHz");
        list.selected = choice <= 1 ? choice : -1;
        list.enabled = true;
    } else {
        // The fixed rate is in kHz. An unknown rate still adds one entry, an empty one, so that
        // index 0 exists.
        list.entries << (fixedRate == 10000   ? QStringLiteral("10 MHz")
                         : fixedRate == 20000 ? QStringLiteral("20 MHz")
                                              : QString());
        list.selected = 0;
    }
    return list;
}

int16_t Tenths(double microseconds) {
    return core::RoundToInt16(microseconds * 10);
}

int32_t ShownFixedThreshold(int32_t stored) {
    if (stored < 16384)
        return 1;
    return core::RoundToInt32(stored / 16384.0);
}

int32_t FixedThresholdParameter(int32_t whole) {
    // The largest whole threshold, 16383, gives 268419072, well within 32 bits.
    return whole * 16384;
}

int16_t CoefficientSixteenths(double coefficient) {
    return core::RoundToInt16(coefficient * 16);
}

QString CoefficientText(int16_t sixteenths) {
    return core::FormatWithPoint(sixteenths / 16.0, QStringLiteral("0.00"));
}

QString RepairedCoefficient(const QString& text) {
    bool ok = false;
    QString number;
    for (QChar c : text) {
        // Reading stops at the first character that is neither digit nor point, so "7,2" becomes
        // "7.00". Text without a leading number, or with two points such as "1.2.3", fails to
        // convert and becomes "0.00".
        if (!c.isDigit() && c != QLatin1Char('.'))
            break;
        number += c;
    }
    const double value = number.toDouble(&ok);
    return CoefficientText(CoefficientSixteenths(ok ? value : 0));
}

bool WholeThresholdValid(const QString& text) {
    // Five digits at most keep toInt from overflowing; leading zeros count towards the length.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = text.toInt();
    return value >= 1 && value <= 16383;
}

bool PresetAreaValid(const QString& text) {
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const qulonglong value = text.toULongLong();
    return value >= 50000 && value <= 4294967295ull;
}

uint32_t PresetAreaValue(const QString& text) {
    // 0 marks invalid text; it cannot be mistaken for an area, since the smallest valid one is
    // 50000. The upper limit is the largest 32-bit value, so the cast loses nothing.
    return PresetAreaValid(text) ? uint32_t(text.toULongLong()) : 0;
}

DacTarget TargetOf(bool positive) {
    return positive ? DacTarget{25, 1510, 1638} : DacTarget{230, 14617, 14746};
}

int32_t DacStepFactor(int16_t hardware, int16_t coarseGain, int stepsLeft) {
    // The last two steps use the small factor 128, half a DAC count per bin, whatever the
    // hardware.
    if (stepsLeft <= 2)
        return 128;
    if (hardware == 0x0900) {
        switch (coarseGain) {
        case 2:
        case 5:
        case 10:
        case 50:
        case 500:
            return 707;
        case 20:
        case 100:
        case 1000:
            return 435;
        case 200:
            return 164;
        default:
            return 0;
        }
    }
    return hardware == 0x1001 ? 16576 : 128;
}

// Halves the width and puts the target bin on the multiple of the new width nearest the centre.
// Positive from width 64: 1638 / 32 rounds to 51, so the view starts at 51 * 32 - 25 * 32 = 832.
// At width 1 the view comes back unchanged.
HistogramView ExpandedView(HistogramView view, bool positive) {
    if (view.width <= 1)
        return view;
    const DacTarget t = TargetOf(positive);
    const int width = view.width / 2;
    const int64_t r = core::RoundHalfEven(double(t.centre) / width);
    return {int16_t(width * r - int64_t(t.bin) * width), int16_t(width)};
}

HistogramView UnexpandedView(HistogramView view, bool positive) {
    if (view.width >= kFullViewWidth)
        return view;
    const DacTarget t = TargetOf(positive);
    const int width = view.width * 2;
    // The division must truncate: back at width 64, 1638 / 64 gives 25 and the view starts at 0,
    // whereas rounding would give 26 and a start of 64.
    const int f = t.centre / width;
    return {int16_t(width * f - t.bin * width), int16_t(width)};
}

int32_t HistogramKeyMask(bool searching, int16_t width) {
    if (searching)
        return 129;
    // 927 leaves bits 5 and 6 clear; they are added under the same width limits that ExpandedView
    // and UnexpandedView apply.
    return 927 | (width > 1 ? 32 : 0) | (width < kFullViewWidth ? 64 : 0);
}

HistogramPeak PeakOf(std::span<const int32_t> bins) {
    HistogramPeak peak;
    for (int k = 1; k <= 254 && k < int(bins.size()); ++k) {
        // The strict comparison keeps the lowest bin on a tie. Bins 0 and 255 stay out, and
        // SearchStep weighs them separately.
        if (bins[size_t(k)] > peak.count) {
            peak.count = bins[size_t(k)];
            peak.bin = k;
        }
    }
    return peak;
}

DacSearchStep SearchStep(std::span<const int32_t> bins, int16_t offset, bool positive, int32_t stepFactor,
                         int stepsLeft) {
    DacSearchStep step;
    step.stepsLeft = stepsLeft;
    const double a = stepFactor;
    const HistogramPeak peak = PeakOf(bins);
    int p = peak.bin;
    double n = offset;
    if (positive) {
        // More counts in the edge bin than in the peak give no usable peak position, so the offset
        // takes a fixed move of 0.3 factors and the step is not counted.
        if (bins[0] > peak.count) {
            n = offset + 0.3 * a;
        } else {
            if (peak.count == 0)
                p = 255;
            else
                step.counted = true;
            if (p <= 25) {
                n = offset + (25 - p) * a / 256;
            } else {
                int e = 256;
                for (int k = 0; k < kHistogramBins; ++k) {
                    if (bins[size_t(k)] > 0) {
                        e = k;
                        break;
                    }
                }
                // Bringing the peak to bin 25 would push the lowest occupied bin below 0. The move
                // then stops when that bin reaches the edge, and the search ends. With the peak at
                // 60 and the lowest bin at 10, it shifts 10 bins instead of 35.
                if (e < p - 25) {
                    n = offset - e * a / 256;
                    step.last = true;
                } else {
                    n = offset + (25 - p) * a / 256;
                }
            }
        }
    } else {
        if (bins[255] > peak.count) {
            n = offset - 0.3 * a;
        } else {
            if (peak.count == 0)
                p = 0;
            else
                step.counted = true;
            if (p >= 230) {
                n = offset + (230 - p) * a / 256;
            } else {
                // The mirror image: e is the distance of the highest occupied bin from 255. The
                // start value 256 exceeds any distance to the target, so finding no occupied bin
                // never ends the search.
                int e = 256;
                for (int k = 255; k >= 0; --k) {
                    if (bins[size_t(k)] > 0) {
                        e = 255 - k;
                        break;
                    }
                }
                if (e < 230 - p) {
                    n = offset + e * a / 256;
                    step.last = true;
                } else {
                    n = offset + (230 - p) * a / 256;
                }
            }
        }
    }
    // Steps without a peak do not use up the step budget.
    if (step.counted)
        --step.stepsLeft;
    step.offset = int16_t(std::clamp<int64_t>(core::RoundHalfEven(n), 0, kMaxOffsetDac));
    return step;
}

int16_t FineCorrection(std::span<const int32_t> fineBins, int16_t offset, int32_t stepFactor) {
    const int p = PeakOf(fineBins).bin;
    // 16384 is 256 * 64, so a bin here weighs one 64th of a bin in SearchStep. With the peak at
    // 100 and factor 707 the move is 28 * 707 / 16384 = 1.2, rounded to one count. Empty bins
    // count as a peak at 0.
    const double n = offset + (128 - p) * double(stepFactor) / 16384;
    return int16_t(std::clamp<int64_t>(core::RoundHalfEven(n), 0, kMaxOffsetDac));
}

} // namespace amplifier
