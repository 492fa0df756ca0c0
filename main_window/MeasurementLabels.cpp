/*
 * Turns a snapshot of analyser records, flags and totals into label texts, touching no widget and
 * no program state. ComputeMeasurementLabels goes one of two ways: the evaluation screen is
 * answered from the spectrum in memory and returns early, otherwise the device record supplies the
 * rate, preset and elapsed time. Both ways ask IsRecentZef, which helps to decide between
 * fractional and whole seconds and whether the dead time appears. The count rate has three states:
 * a text, an empty text that clears the label, and nullopt that leaves it alone.
 */
#include "main_window/MeasurementLabels.h"

#include "core/Rounding.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace main_window {
namespace {

const QString kPreset = QStringLiteral("Preset  RT[sec] = ");
const QString kElapsed = QStringLiteral("Elapsed RT[sec] = ");

QString Unsigned(uint64_t value) {
    return QString::number(value);
}

QString Percent(double fraction) {
    return core::FormatWithPoint(fraction, QStringLiteral("0.0 %"));
}

// The measured dead time as a share of the real time; a real time of 0 shows 0.
QString MeasuredDeadTime(int32_t deadTimeMs, double realTime) {
    if (realTime == 0)
        return QStringLiteral("0.0 %");
    // Milliseconds become seconds before the division: 500 ms of 10 s passes on the fraction 0.05.
    return Percent(deadTimeMs * 0.001 / realTime);
}

// Count rate of the amplitude view. The products are taken in 64 bits; a time per channel of 0 gives no
// rate at all.
std::optional<QString> AmplitudeRate(const MeasurementLabelInputs& in) {
    const auto lastCounts = static_cast<uint32_t>(in.state.lLastChannelCounts);
    // The record already holds a finished rate here, so the time per channel is not consulted,
    // even when it is 0.
    if (IsRecentZef(in.model, in.zef))
        return Unsigned(static_cast<uint32_t>(in.state.lCountRate)) + QStringLiteral(" cps");
    uint64_t timePerChannel = 0;
    uint64_t perSecond = 0;
    if (in.model == devlink::model::Zef) {
        // In ticks of 100 us, hence 10000 per second: 250 counts in 5000 ticks make 500 cps.
        timePerChannel = in.zef.lTimePerChannel;
        perSecond = 10000;
    } else {
        timePerChannel = in.state.nTimePerChannel;
        perSecond = 100;
    }
    // An empty text, not nullopt: the label is cleared instead of keeping an outdated rate.
    if (timePerChannel == 0)
        return QString();
    const double rate =
        static_cast<double>(uint64_t{lastCounts} * perSecond) / static_cast<double>(timePerChannel);
    return Unsigned(static_cast<uint64_t>(core::RoundHalfEven(rate))) + QStringLiteral(" cps");
}

} // namespace

bool IsRecentZef(int16_t model, const devlink::McaStateZef& zef) {
    return model == devlink::model::Zef && static_cast<uint16_t>(zef.nFirmwareVersion) >= 0x1300;
}

bool HasPowerModule(int16_t model, const devlink::McaStateZef& zef) {
    return model == devlink::model::Kib ||
           (static_cast<uint32_t>(zef.lFeatureFlags) & devlink::feature::PowerModule) != 0;
}

uint64_t SweepSeconds(int16_t model, const devlink::McaState& state, const devlink::McaStateZef& zef) {
    // A negative channel count is taken as 0; cast directly, it would become a huge unsigned
    // number.
    const auto channels = static_cast<uint64_t>(std::max<int16_t>(state.nMcsChannels, 0));
    // The division drops the fraction: 15000 ticks on 3 channels are 4.5 s and give 4.
    if (model == devlink::model::Zef)
        return uint64_t{zef.lTimePerChannel} * channels / 10000;
    return uint64_t{state.nTimePerChannel} * channels / 100;
}

uint64_t SumCounts(std::span<const uint32_t> row, int channels) {
    // Bounds the loop at both ends: a negative count sums nothing, and 10 channels asked of a row
    // of 8 sum 8.
    const auto n = static_cast<size_t>(std::clamp<int64_t>(channels, 0, static_cast<int64_t>(row.size())));
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += row[i];
    return sum;
}

MeasurementLabelTexts ComputeMeasurementLabels(const MeasurementLabelInputs& in) {
    MeasurementLabelTexts t;
    const bool recent = IsRecentZef(in.model, in.zef);
    const bool mcaView = (in.presentation & 1) != 0;

    if (in.evaluationScreen) {
        t.countsShown = true;
        if (recent || !in.online) {
            t.deadTimeShown = true;
            t.deadTimeCaption = QStringLiteral("Dt =");
            t.deadTimeValue = MeasuredDeadTime(in.deadTime, in.realTime);
        }
        t.countRate = !mcaView && in.additionalSpectrum
                          ? QStringLiteral("Additional data are ") + in.additionalDataLabel
                          : QString();
        t.presetIntegral =
            QStringLiteral("Integral =") + core::FormatWithPoint(in.integral, QStringLiteral(" 0"));
        if (!mcaView && in.additionalSpectrum)
            t.presetIntegral +=
                QLatin1Char('/') + core::FormatWithPoint(in.traceIntegral, QStringLiteral("0"));
        // Milliseconds are shown only for a finished or offline measurement; otherwise the time is
        // cut, so 12.9 s shows as 12.
        if ((recent && !in.acquiring) || !in.online)
            t.elapsed = kElapsed + core::FormatWithPoint(in.realTime, QStringLiteral("0.000"));
        else
            t.elapsed = kElapsed + QString::number(static_cast<int64_t>(std::trunc(in.realTime)));
        return t;
    }

    if (in.acquiring) {
        const bool waiting = in.state.nAcquisitionState == devlink::acqstate::WaitingForTrigger;
        if (waiting) {
            t.countRate = QString();
            t.waitingShown = true;
        } else if (in.state.lRealTime != 0) {
            // Reached only once real time has passed; while it is still 0, countRate stays nullopt
            // and the label keeps its text.
            t.countRate = mcaView ? AmplitudeRate(in)
                                  : Unsigned(static_cast<uint32_t>(in.state.lLastChannelCounts)) +
                                        QStringLiteral(" cpc");
        }
        if (recent && !waiting) {
            t.deadTimeShown = true;
            t.deadTimeCaption = QStringLiteral("dt =");
            // The device gives thousandths, so 25 passes on 0.025; once stopped, the share is
            // worked out from the spectrum in memory instead.
            t.deadTimeValue = Percent(in.state.nDeadTimeRate / 1000.0);
        }
    } else {
        t.countRate = QString();
        if (recent) {
            t.deadTimeShown = true;
            t.deadTimeCaption = QStringLiteral("Dt =");
            t.deadTimeValue = MeasuredDeadTime(in.deadTime, in.realTime);
        }
    }

    const QString realTime = Unsigned(static_cast<uint32_t>(in.state.lRealTime));
    if (recent) {
        // Computed in floating point because SweepSeconds would lose the fraction: 15000 ticks on
        // 3 channels stay 4.5 s.
        const double preset = static_cast<double>(std::max<int16_t>(in.state.nMcsChannels, 0)) *
                              static_cast<double>(in.zef.lTimePerChannel) * 0.0001;
        t.presetIntegral = kPreset + core::FormatWithPoint(preset, QStringLiteral("0.000"));
        if (in.acquiring) {
            t.elapsed = kElapsed + realTime;
        } else {
            // Full channels plus the time spent in the current one: 5000 ticks times 3 channels
            // plus 1234 are 16234 ticks, or 1.6234 s. Widening the first factor keeps the product
            // from wrapping at 32 bits.
            const uint64_t ticks =
                uint64_t{in.zef.lTimePerChannel} * static_cast<uint32_t>(in.state.lCurrentChannel) +
                static_cast<uint32_t>(in.zef.lChannelTime);
            t.elapsed = kElapsed +
                        core::FormatWithPoint(static_cast<double>(ticks) * 0.0001, QStringLiteral("0.000"));
        }
    } else {
        t.presetIntegral = kPreset + Unsigned(SweepSeconds(in.model, in.state, in.zef));
        t.elapsed = kElapsed + realTime;
    }
    return t;
}

} // namespace main_window
