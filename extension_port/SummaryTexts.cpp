/*
 * Turns raw device fields into display strings for the two setup summaries. BuildKibSummary and
 * BuildZefSummary each take one SummaryRecords, fill a struct of string arrays and set the flags
 * that tell a window what to grey or disable. Both share the high voltage, inhibit mode, MCS input
 * and switch texts, while the other formatters serve one summary. Nothing is kept between calls,
 * so the functions can be called in any order. Array positions are the contract with the windows,
 * which pick values by index.
 */
#include "extension_port/SummaryTexts.h"

#include "core/TextHelpers.h"

#include <algorithm>

namespace extension_port {
namespace {

QString Decimal(int64_t v) {
    return QString::number(v);
}
QString Fixed(double v, const char* mask) {
    return core::FormatWithPoint(v, QString::fromLatin1(mask));
}
// Puts a blank where a minus sign would stand, so 150 gives " 150" and -5 gives "-5". Callers can
// join it straight to the text before it.
QString WithBlank(int64_t v) {
    return v < 0 ? QString::number(v) : QLatin1Char(' ') + QString::number(v);
}
// Stands for a value that does not apply or a code without a text here.
const QString kDots = QStringLiteral("...");

} // namespace

// The sign comes from the polarity field, not from the voltage: 0 gives plus, anything else minus.
QString HighVoltageText(const devlink::McaState& s) {
    return (s.nHvPolarity == 0 ? QStringLiteral("+") : QStringLiteral("-")) + WithBlank(s.nHighVoltage);
}

QString InhibitModeText(int16_t mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("unused");
    case 1:
        return QStringLiteral("Canberra HPGe");
    case 2:
        return QStringLiteral("DSG HPGe");
    default:
        // Shown with one ampersand: a Qt label without a buddy takes "&" as it is.
        return QStringLiteral("EG&G Ortec HPGe");
    }
}

QString McsInputText(int16_t type) {
    switch (type) {
    case 0:
        return QStringLiteral("extern TTL");
    case 1:
        return QStringLiteral("Input Rate");
    case 2:
        return QStringLiteral("LLD/ULD");
    default:
        return kDots;
    }
}

// Only exactly 1 counts as on; 2 or a negative value reads "off".
QString SwitchText(int value) {
    return value == 1 ? QStringLiteral("on") : QStringLiteral("off");
}

// Offline, only the choice between the two times is named; online, the time itself is worked out
// from the system data.
QString KibShapingTime(const SummaryRecords& r) {
    const bool low = r.state.nShapingTimeSelect == 1;
    if (!r.online)
        return low ? QStringLiteral("low") : QStringLiteral("high");
    const uint8_t lo = r.system.byShapingTimeLow, hi = r.system.byShapingTimeHigh;
    // The times are bytes in tenths of a microsecond. A high time that is not above the low one is
    // taken to have passed 255, so low 10 with high 0 gives 256 tenths, shown as 25.6.
    const int tenths = low ? lo : lo < hi ? hi : hi + 256;
    return Fixed(tenths / 10.0, "0.0");
}

// The centroid doubles as the mode: 0 is off, 1 an automatic target, anything else the target
// channel. An ROI from 100 to 200 with centroid 150 gives "ROI: 100 - 200  Targ. ch.: 150".
QString KibStabilization(const devlink::McaState& s) {
    const int16_t c = s.nStabCentroid;
    if (c == 0)
        return QStringLiteral("Stabilization off");
    const QString roi =
        QStringLiteral("ROI:") + WithBlank(s.nStabRoiBegin) + QStringLiteral(" -") + WithBlank(s.nStabRoiEnd);
    if (c == 1)
        return roi + QStringLiteral("  Targ. ch.: auto");
    return roi + QStringLiteral("  Targ. ch.:") + WithBlank(c);
}

KibSummary BuildKibSummary(const SummaryRecords& r) {
    const devlink::McaState& s = r.state;
    KibSummary k;
    // Fine gain is held in ten-thousandths, so 10500 is shown as 1.0500.
    k.amplifier = {Decimal(s.nCoarseGain),
                   Fixed(s.nFineGain / 10000.0, "0.0000"),
                   KibShapingTime(r),
                   s.nInputPolarity != 0 ? QStringLiteral("neg") : QStringLiteral("pos"),
                   SwitchText(s.nPileUpRejection),
                   Decimal(s.nPzcValue)};
    k.hv = {HighVoltageText(s), InhibitModeText(s.nHvInhibitMode)};
    // Supply i is bit 4 + i, so 0x30 switches on entries 0 and 1 and leaves 2 and 3 off.
    for (int i = 0; i < 4; ++i)
        k.preampPower[size_t(i)] =
            (r.power.lPreampPower >> (4 + i) & 1) ? QStringLiteral("on") : QStringLiteral("off");
    k.stabilization = KibStabilization(s);
    k.mcaEnabled = s.nMcsInputType > 0;
    k.windowEnabled = s.nMcsInputType == 2;
    QString adc = kDots;
    switch (s.nAdcInputMode) {
    case 0:
        adc = QStringLiteral("Amplifier");
        break;
    case 3:
        adc = QStringLiteral("+3V direct");
        break;
    case 4:
        adc = QStringLiteral("-3V direct");
        break;
    default:
        break;
    }
    k.mca = {Decimal(s.nAdcChannels), Decimal(s.nThreshold), Decimal(s.nAdcLowerLevel),
             Decimal(s.nAdcUpperLevel), adc};
    k.amplifierEnabled = s.nAdcInputMode == 0;
    // The time counts in units of 10 ms; the appended zero turns it into milliseconds without
    // arithmetic, so 5 reads "50".
    k.mcs = {Decimal(s.nMcsChannels), QString::number(s.nTimePerChannel) + QLatin1Char('0'),
             McsInputText(s.nMcsInputType)};
    return k;
}

QString TriggerFilterText(int code) {
    static const char* const kTexts[] = {"-1; +1",           "-1; 0; +1",       "+1; -2; +1",
                                         "+1; 0; -2; 0; +1", "4*[-1;0;0;0;+1]", "4*[+1;0;-2;0;+1]"};
    return code >= 0 && code <= 5 ? QString::fromLatin1(kTexts[code]) : QStringLiteral("unknown");
}

// The fraction halves with each step: 1 gives 1/1, 4 gives 1/8. The cap of 62 keeps the shifted
// bit below the sign bit of the 64-bit value.
QString BaselineRestoringText(int n) {
    if (n <= 0)
        return QStringLiteral("off");
    return QStringLiteral("1/") + QString::number(int64_t(1) << std::min(n - 1, 62));
}

ZefSummary BuildZefSummary(const SummaryRecords& r) {
    const devlink::McaState& s = r.state;
    const devlink::McaStateZef& z = r.zef;
    ZefSummary out;
    // Every field starts with dots, so the branches and the early return below need to fill in
    // only what applies.
    out.hv.fill(kDots);
    out.mcs.fill(kDots);
    out.mca.fill(kDots);
    out.amplifier.fill(kDots);
    out.gating.fill(kDots);
    out.gating[0] = QStringLiteral("None");
    out.stabilization.fill(kDots);

    const auto flags = uint32_t(z.lFeatureFlags);
    out.hvTab = (flags & devlink::feature::PowerModule) != 0;
    out.amplitudeTabs = s.nMcsInputType != 0;
    out.gatingTab = (flags & devlink::feature::GatingInput) != 0;
    if (out.hvTab)
        out.hv = {HighVoltageText(s), InhibitModeText(s.nHvInhibitMode)};

    // Time per channel in 100 us; the measurement time in 64 bits, so that no product overflows.
    const int64_t perChannel = z.lTimePerChannel;
    // Two appended zeros turn units of 100 us into microseconds. With 100 units and 1000 channels
    // this reads "10000", and the duration is 100000 / 10000 = 10 seconds.
    out.mcs = {Decimal(s.nMcsChannels), QString::number(perChannel) + QStringLiteral("00"),
               core::FormatDuration(double(perChannel * s.nMcsChannels) / 10000.0),
               McsInputText(s.nMcsInputType)};

    if (out.gatingTab) {
        // Any other mode leaves "None" and the dots in place.
        if (z.byGatingMode == 1 || z.byGatingMode == 2) {
            out.gating[0] = z.byGatingMode == 1 ? QStringLiteral("Discard") : QStringLiteral("Sort");
            out.gating[1] = z.byGatingPolarity != 0 ? QStringLiteral("high") : QStringLiteral("low");
        }
        if (z.byGatingMode == 2) {
            // Only the low byte holds the shift, in tenths: 0x10F gives 15, shown as 1.5.
            out.gating[2] = Fixed((z.lGatingShift & 0xFF) / 10.0, "0.0");
            out.gating[3] = r.rejectedSpectrumOn ? QStringLiteral("yes") : QStringLiteral("no");
        }
    }
    // Without an MCS input type the amplitude pages are disabled, so their values stay dots.
    if (!out.amplitudeTabs)
        return out;

    out.mca = {Decimal(s.nAdcChannels), Fixed(z.nThreshold / 10.0, "0.0"), Decimal(s.nAdcLowerLevel),
               Decimal(s.nAdcUpperLevel),
               s.nAdcInputMode == 0 ? QStringLiteral("shaping") : QStringLiteral("direct")};
    const bool low = s.nShapingTimeSelect == 1;
    out.amplifier = {Decimal(s.nCoarseGain),
                     Fixed(s.nFineGain / 10000.0, "0.0000"),
                     Fixed((low ? r.system.byShapingTimeLow : r.system.byShapingTimeHigh) / 10.0, "0.0"),
                     Fixed(z.nFlatTopTime / 10.0, "0.0"),
                     s.nInputPolarity != 0 ? QStringLiteral("neg") : QStringLiteral("pos"),
                     TriggerFilterText(low ? z.byTriggerFilterLow : z.byTriggerFilterHigh),
                     BaselineRestoringText(z.byBaselineRestoring),
                     SwitchText(s.nPileUpRejection),
                     SwitchText(z.byJitterCorrection),
                     SwitchText(z.nEvalFilterType),
                     Decimal(s.nPzcValue)};

    const int16_t c = s.nStabCentroid;
    out.stabilization[0] = c != 0 ? QStringLiteral("on") : QStringLiteral("off");
    if (c != 0) {
        // The top bit is no part of the target. Going through uint16_t keeps a negative centroid
        // from upsetting the mask: 0x8001 gives 1, an automatic centroid with a fixed ROI, while 2
        // makes the ROI automatic too.
        const int sLow = uint16_t(c) & 0x7FFF;
        if (sLow == 2) {
            out.stabilization[1] = out.stabilization[2] = out.stabilization[3] = QStringLiteral("auto");
        } else {
            out.stabilization[1] = Decimal(s.nStabRoiBegin);
            out.stabilization[2] = Decimal(s.nStabRoiEnd);
            out.stabilization[3] = sLow == 1 ? QStringLiteral("auto") : Decimal(sLow);
        }
        // The rejected spectrum is named only when the top bit of the user setting is set and
        // gating sorts; in any other case it is the accepted one.
        out.stabilization[6] = (uint16_t(r.stabUserSetting) & 0x8000) && z.byGatingMode == 2
                                   ? QStringLiteral("rejected")
                                   : QStringLiteral("accepted");
    }
    // Area and time are shown even while stabilization is off.
    out.stabilization[4] = Decimal(r.system.lStabArea);
    out.stabilization[5] = Decimal(r.system.nStabTime);
    return out;
}

} // namespace extension_port
