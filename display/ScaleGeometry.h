#pragma once
// The scales around the main diagram: tick positions below (x) and left of it (y), the y labels' captions and
// places and the x labels' texts. Coordinates are pixels of the spectrum display, in which the diagram's left
// edge lies at x = 91 and its top edge at y = 6. Pure; every loop is bounded.
#include "display/Palette.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace display {

inline constexpr int kDiagramLeft = 91;
inline constexpr int kDiagramTop = 6;
inline constexpr int kMaxTicks = 1000;
inline constexpr int kYLabelCount = 11;

using ChannelToEnergyFn = std::function<double(double)>;

// What the x ticks and labels need of the presented view.
struct XAxisInput {
    double width = 512;      // diagram width W in pixels
    int firstChannel = 0;    // of the presented view
    int lastChannel = 0;     // of the presented view
    int firstMcaChannel = 0; // of the amplitude view, where the energy range starts
    float channelsPerColumn = 1;
    bool energyAxis = false; // amplitude view with the keV axis
    ChannelToEnergyFn channelToEnergy;
    ChannelToEnergyFn energyToChannel;
};

// A tick is a line from (x, top) to (x, bottom) or from (left, y) to (right, y), end point excluded.
std::vector<int> XIntermediateTicks(const XAxisInput& in);
std::array<int, 2> XEndTicks(double width); // 91 and W + 91

// Ticks of the y scale at these y positions, from (85, y) to (90, y).
std::vector<int> YTicks(int16_t scaleMode, int32_t fullScale, int32_t scaleOffset, double height);

// Steps of a decimal scale over [low, high): ticks at every multiple of 10^(trunc(log10(high - low) - 0.2)),
// starting at the first multiple not below low. Empty for an empty or non-finite range.
std::vector<double> DecimalSteps(double low, double high);

// Logarithmic scales have 1 to 10 decades whatever the conversion chose.
int DecadesOf(int32_t fullScale);

// Half- and full-scale captions of a linear full scale ("0.5 K", "1 K"); nullopt for a full scale not in the
// table. The trace's scale also knows 2 to 32.
std::optional<std::pair<QString, QString>> LinearScaleCaptions(int32_t fullScale, bool traceScale);

struct YLabel {
    bool shown = false;
    int top = 0;
    std::optional<QString> caption; // nullopt keeps the label's caption
    // The spectrum's and the trace's own colours when the two linear scales differ.
    LabelColor color = LabelColor::Look;
};

struct YScaleInput {
    int16_t scaleMode = 0;
    int32_t fullScale = 0;        // of the presented view
    int32_t scaleOffset = 0;      // of the presented view
    int32_t traceFullScale = 0;   // element 2
    int32_t mcsFullScale = 0;     // element 0, compared with the trace's
    bool traceScaleShown = false; // MCS view with the additional trace
    double height = 0;            // diagram height H
    int labelHeight = 21;
};

std::array<YLabel, kYLabelCount> YLabels(const YScaleInput& in);

// Texts of LabelXScale(0) and (1).
std::array<QString, 2> XLabels(const XAxisInput& in);

// A count of the offset scale: the plain number, or from 10^9 on thousands of millions with three decimals.
QString OffsetScaleCaption(uint32_t value);

} // namespace display
