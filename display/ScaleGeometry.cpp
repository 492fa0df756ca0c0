/*
 * Works out where the ticks around the diagram stand and what its labels say, from plain view data
 * and without keeping state. DecimalSteps picks round values for both the energy axis and the
 * offset scale, and the tick functions turn them into pixels. YTicks and YLabels branch on the
 * same scale modes and share DecadesOf, so a change to one needs the same change in the other.
 * Tick positions include kDiagramLeft or kDiagramTop, while label tops leave kDiagramTop out.
 */
#include "display/ScaleGeometry.h"

#include "core/Rounding.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

// Scale values are unsigned counts carried in signed fields: -1 stands for 4294967295, and a plain
// conversion would put it below zero.
double Unsigned(int32_t value) {
    return static_cast<double>(static_cast<uint32_t>(value));
}

// Ticks from `start` every `step` pixels up to `end`; a step below one pixel counts as one.
std::vector<int> EveryStep(int start, int step, int end) {
    std::vector<int> ticks;
    step = std::max(1, step);
    for (int x = start; x <= end && static_cast<int>(ticks.size()) < kMaxTicks; x += step) {
        ticks.push_back(x);
    }
    return ticks;
}

} // namespace

// Low 30 and high 1500 give log10(1470) - 0.2 = 2.97, cut to 2, so the step is 100 and the values
// run from 100 to 1400; 1500 is left out because high is exclusive.
std::vector<double> DecimalSteps(double low, double high) {
    std::vector<double> values;
    const double range = high - low;
    if (!std::isfinite(low) || !std::isfinite(high) || !(range > 0)) {
        return values;
    }
    const auto step =
        static_cast<double>(static_cast<float>(std::pow(10.0, std::trunc(std::log10(range) - 0.2))));
    // An extreme range can make the step infinite or zero in single precision, and the division
    // below needs a usable one.
    if (!std::isfinite(step) || !(step > 0)) {
        return values;
    }
    const double start = std::ceil(low / step) * step;
    for (int i = 0; i < kMaxTicks; ++i) {
        // Multiplying from the start, instead of adding step after step, keeps rounding errors
        // from piling up.
        const double value = start + i * step;
        if (!(value < high)) {
            break;
        }
        values.push_back(value);
    }
    return values;
}

// Energy ticks sit at round energies, channel ticks at round channel numbers. Missing conversions,
// an empty width or an unlisted zoom give no intermediate ticks; the ends come from XEndTicks.
std::vector<int> XIntermediateTicks(const XAxisInput& in) {
    const double w = in.width;
    const double cpp = in.channelsPerColumn;
    std::vector<int> ticks;
    if (!(cpp > 0) || !(w > 0)) {
        return ticks;
    }
    if (in.energyAxis) {
        if (!in.channelToEnergy || !in.energyToChannel) {
            return ticks;
        }
        const double eMin = static_cast<float>(in.channelToEnergy(in.firstMcaChannel));
        const double eMax = static_cast<float>(in.channelToEnergy(in.lastChannel));
        for (const double value : DecimalSteps(eMin, eMax)) {
            const int32_t k = core::RoundToInt32(static_cast<float>(in.energyToChannel(value)) + 0.5);
            // Each 512th of the width shows cpp channels: at width 512 and cpp 2, a channel 100
            // above the first lands at 50 + 91 = 141.
            const int32_t x = core::RoundToInt32((k - in.firstChannel) * w / (cpp * 512) + kDiagramLeft);
            if (x > kDiagramLeft - 1) {
                ticks.push_back(x);
            }
        }
        return ticks;
    }
    const int end = core::RoundToInt32(w + kDiagramLeft);
    const float cppSingle = in.channelsPerColumn;
    // Exact comparison works because these powers of two have exact float values.
    if (cppSingle == 0.25f || cppSingle == 0.5f || cppSingle == 1.0f || cppSingle == 2.0f ||
        cppSingle == 4.0f) {
        // A tick every 100 channels.
        const int start = core::RoundToInt32(w / 512 * (100 - in.firstChannel % 100) / cpp + kDiagramLeft);
        // With first channel 250, width 512 and cpp 0.5, the first tick is at 50 / 0.5 + 91 = 191,
        // which is channel 300, and the step is 200 pixels.
        const int step = core::RoundToInt32(core::RoundToInt32(w / 512 * 100) / cpp);
        return EveryStep(start, step, end);
    }
    // At 8 channels per column, 125 columns make 1000 channels.
    if (cppSingle == 8.0f) {
        // A tick every 1000 channels from the first channel shown.
        return EveryStep(kDiagramLeft, core::RoundToInt32(static_cast<float>(w / 512 * 125)), end);
    }
    return ticks;
}

std::array<int, 2> XEndTicks(double width) {
    return {kDiagramLeft, core::RoundToInt32(width + kDiagramLeft)};
}

int DecadesOf(int32_t fullScale) {
    // The lower bound keeps callers from dividing by zero; the upper one keeps YLabels within its
    // 11 labels, since ten decades need eleven.
    return std::clamp<int32_t>(fullScale, 1, 10);
}

std::vector<int> YTicks(int16_t scaleMode, int32_t fullScale, int32_t scaleOffset, double height) {
    const int h = core::RoundToInt32(height);
    std::vector<int> ticks;
    if (scaleMode == 2 || scaleMode == 3) {
        const int n = DecadesOf(fullScale);
        for (int i = 0; i <= n; ++i) {
            // Decade 0 is at the bottom: height 400 with 4 decades gives 406, 306, 206, 106 and 6.
            ticks.push_back(core::RoundToInt32(height + kDiagramTop - i * height / n));
        }
    } else if (scaleMode == 4) {
        ticks.push_back(kDiagramTop);
        ticks.push_back(h + kDiagramTop);
        const double b = static_cast<float>(Unsigned(scaleOffset));
        const double t = static_cast<float>(Unsigned(fullScale));
        // An empty or reversed range yields no steps, so t - b is never zero inside the loop.
        for (const double value : DecimalSteps(b, t)) {
            ticks.push_back(core::RoundToInt32((height + kDiagramTop) -
                                               core::RoundToInt32((value - b) / (t - b) * height)));
        }
    } else {
        // Stopping at h, short of the bottom edge at h + 6, avoids a double bottom tick: height
        // 400 gives 6 to 356 in steps of 50, then 406.
        ticks = EveryStep(kDiagramTop, core::RoundToInt32(height / 8), h);
        ticks.push_back(h + kDiagramTop);
    }
    return ticks;
}

std::optional<std::pair<QString, QString>> LinearScaleCaptions(int32_t fullScale, bool traceScale) {
    const auto value = static_cast<uint32_t>(fullScale);
    // All ones stands in for 2^32, which 32 bits can't hold, and would fail the power-of-two test
    // below.
    if (value == 0xFFFFFFFFu) {
        return std::make_pair(QStringLiteral("2 G"), QStringLiteral("4 G"));
    }
    const uint32_t lowest = traceScale ? 2 : 64;
    if (value < lowest || (value & (value - 1)) != 0) {
        return std::nullopt;
    }
    // Each scale is written in the largest unit that its full value reaches; its half may then read 0.5.
    const char* unit = "";
    double divisor = 1;
    // 1024 reads "0.5 K" and "1 K", while 512 stays "256" and "512".
    if (value >= (1u << 30)) {
        unit = " G";
        divisor = 1u << 30;
    } else if (value >= (1u << 20)) {
        unit = " M";
        divisor = 1u << 20;
    } else if (value >= (1u << 10)) {
        unit = " K";
        divisor = 1u << 10;
    }
    const auto text = [&](double v) { return QString::number(v / divisor, 'g', 10) + QLatin1String(unit); };
    return std::make_pair(text(value / 2.0), text(value));
}

QString OffsetScaleCaption(uint32_t value) {
    // 2500000000 becomes 2.500*10e9, where 10e9 means ten to the ninth, as in the decade labels.
    if (value >= 1000000000u) {
        return core::FormatWithPoint(value / 1e9, QStringLiteral("0.000")) + QStringLiteral("*10e9");
    }
    return QString::number(value);
}

// Labels that a mode doesn't use keep shown = false from the initialisation. Linear scales use 0
// to 2 for zero, half and full scale, and 3 and 4 for the trace.
std::array<YLabel, kYLabelCount> YLabels(const YScaleInput& in) {
    std::array<YLabel, kYLabelCount> labels{};
    const double h = in.height;
    if (in.scaleMode == 2 || in.scaleMode == 3) {
        const int n = DecadesOf(in.fullScale);
        for (int i = 0; i <= n; ++i) {
            labels[static_cast<size_t>(i)] = {true, core::RoundToInt32(h - i * h / n),
                                              QStringLiteral("10e") + QString::number(i), LabelColor::Look};
        }
        return labels;
    }
    if (in.scaleMode == 4) {
        labels[0] = {true, core::RoundToInt32(h), OffsetScaleCaption(static_cast<uint32_t>(in.scaleOffset)),
                     LabelColor::Look};
        labels[1] = {true, 0, OffsetScaleCaption(static_cast<uint32_t>(in.fullScale)), LabelColor::Look};
        return labels;
    }
    const auto captions = LinearScaleCaptions(in.fullScale, false);
    labels[0] = {true, core::RoundToInt32(h), QStringLiteral("0"), LabelColor::Look};
    for (size_t i = 1; i <= 2; ++i) {
        labels[i].shown = true;
        labels[i].top = core::RoundToInt32(h - static_cast<double>(i) * h / 2);
        // Without captions the label is still shown and placed, but keeps its present text.
        if (captions) {
            labels[i].caption = i == 1 ? captions->first : captions->second;
        }
    }
    if (in.traceScaleShown) {
        if (const auto trace = LinearScaleCaptions(in.traceFullScale, true)) {
            labels[3].caption = trace->first;
            labels[4].caption = trace->second;
        }
        // Equal scales need one set of labels. When they differ, the trace's labels go one label
        // height below the spectrum's: at height 400, tops 200 and 0 get partners at 221 and 21.
        if (in.mcsFullScale != in.traceFullScale) {
            labels[1].color = labels[2].color = LabelColor::Spectrum;
            labels[3].color = labels[4].color = LabelColor::Trace;
            labels[3].top = labels[1].top + in.labelHeight;
            labels[4].top = labels[2].top + in.labelHeight;
            labels[3].shown = labels[4].shown = true;
        }
    }
    return labels;
}

// The energy texts use the same two channels as the energy ticks; without a conversion the labels
// fall back to channel numbers.
std::array<QString, 2> XLabels(const XAxisInput& in) {
    if (in.energyAxis && in.channelToEnergy) {
        const auto keV = [&](int channel) {
            return core::FormatWithPoint(static_cast<double>(static_cast<float>(in.channelToEnergy(channel))),
                                         QStringLiteral("0.000")) +
                   QStringLiteral(" keV");
        };
        return {keV(in.firstMcaChannel), keV(in.lastChannel)};
    }
    return {QString::number(in.firstChannel), QString::number(in.lastChannel)};
}

} // namespace display
