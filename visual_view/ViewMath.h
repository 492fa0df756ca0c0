#pragma once
// Arithmetic of the setup windows' spectrum view: the view state as a range, the function-key bar, the
// reads of one poll, cursor steps and scrolling, ROI marking and deleting, the vertical scale by hand, and
// the scale labels and ticks of the 512 x 200 diagram. The main window's ROI rules, cursor steps and zoom
// arithmetic are reused; only where the setup view differs does it have its own. Pure.
#include "core/SpectrumViews.h"
#include "display/ScaleGeometry.h"
#include "keyboard/CursorSteps.h"
#include "keyboard/RoiRules.h"
#include "visual_view/VisualVars.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace visual_view {

// Bits of the function-key mask: bit i is key F(i + 1).
namespace fkey {
inline constexpr int32_t F1 = 1, F2 = 2, F3 = 4, F4 = 8, F5 = 16, F6 = 32, F7 = 64, F8 = 128, F9 = 256,
                         F10 = 512, F11 = 1024, F12 = 2048;
} // namespace fkey

// The view state as a range of the main display's kind, and back.
[[nodiscard]] core::ViewRange RangeOf(const VisualVars& v);
void StoreRange(VisualVars& v, const core::ViewRange& range);
// The whole spectrum of that many channels, cursor at column 0 (ROIs and scale untouched).
void ShowWholeSpectrum(VisualVars& v, int16_t channels);

// The highest channel that may serve as ULD or end a ROI: channels - 1 on a ZEF, channels - channels / 32 - 1
// on a KIB.
[[nodiscard]] int16_t MaximumUld(int16_t channels, int16_t model);

// F7 and F8 by the zoom: none with 128 channels or fewer, F7 alone when the whole spectrum is shown, F8 alone
// at 0.25 channels per column, else both.
[[nodiscard]] int32_t ZoomBits(int16_t channels, float channelsPerColumn);
// "Chan" while the axis is in keV, else "Ener": the axis F9 switches to.
[[nodiscard]] QString F9Label(bool energyAxis);

// One QORN_QUERY_SPECTRA_EX of a poll: its first channel, channels per value and the first point it fills.
struct SpectrumRead {
    int16_t firstChannel = 0;
    int16_t channelsPerValue = 0;
    int point = 0;
    bool operator==(const SpectrumRead&) const = default;
};
// 16 reads of 32 points at one channel per column or more (the analyser combines the channels), 8 or 4
// reads of single channels below.
[[nodiscard]] std::vector<SpectrumRead> ReadsOfPoll(int16_t firstChannel, float channelsPerColumn);
// Points filled by the reads; the rest of the 512 are set to 0.
[[nodiscard]] int PointsOfPoll(float channelsPerColumn);
// Channels per column the conversion of live points is given: the points hold whole columns already at
// one channel per column or more.
[[nodiscard]] float LivePointsFactor(float channelsPerColumn);

// Left or Right: the main window's step, except that the setup view's right-most window at two channels
// per column or more ends at channels - channels per column.
[[nodiscard]] keyboard::ArrowStep StepCursor(const core::ViewRange& view, bool right, int16_t repeatCount,
                                             std::optional<keyboard::MarkLimits> marking);
// The drag pointer over the diagram: strictly within 2 pixels of the cursor cell's centre while the mouse
// moves, of the cursor column itself after a key moved the cursor.
[[nodiscard]] bool PointerOverCursorCell(double x, int16_t cursorColumn, int16_t halfPixelsPerChannel);
[[nodiscard]] bool PointerOverCursorColumn(double x, int16_t cursorColumn);

// The cursor channel, unrounded and rounded.
[[nodiscard]] float CursorChannel(const VisualVars& v);
[[nodiscard]] int16_t RoundedCursorChannel(const VisualVars& v);

// The view's ROI table in the main window's form, and back.
[[nodiscard]] keyboard::RoiTable RoiTableOf(const VisualVars& v);
void StoreRoiTable(VisualVars& v, const keyboard::RoiTable& table);
// The first ROI holding the channel (ends included), or -1.
[[nodiscard]] int RoiAt(const VisualVars& v, double channel);

// The ROI stored at the Shift release: none for a marking with a refusal flag, a release on the anchor, a
// full table, a ROI beyond 0 .. maximum ULD or one that overlaps another.
[[nodiscard]] std::optional<keyboard::RoiTable> TableAfterMarking(const keyboard::RoiTable& table,
                                                                  const std::array<bool, 3>& errors,
                                                                  int16_t anchor, int16_t release,
                                                                  int16_t maxUld);
// Delete: the table without the first ROI holding the rounded cursor channel; none when no ROI holds it.
[[nodiscard]] std::optional<keyboard::RoiTable> TableAfterDelete(const keyboard::RoiTable& table,
                                                                 int16_t channel);

// Up or Down: an automatic mode becomes its mode by hand, then the full scale steps (linear ladder 64 ..
// 4294967295, decades 2 .. 10). False when the step ended at a limit: nothing is drawn again.
[[nodiscard]] bool ScaleByHand(int16_t& mode, int32_t& fullScale, bool up);

// The eleven y labels; none touched for a mode other than 0 to 3.
[[nodiscard]] std::optional<std::array<display::YLabel, display::kYLabelCount>> YLabelsOf(int16_t mode,
                                                                                          int32_t fullScale);
// y of the ticks, from (85, y) to (90, y) of the display area.
[[nodiscard]] std::vector<int> YTicksOf(int16_t mode, int32_t fullScale);

// What the x axis needs of the view and of the energy calibration in force.
struct XAxis {
    int16_t firstChannel = 0;
    int16_t lastChannel = 0;
    float channelsPerColumn = 1;
    bool energyAxis = false;
    display::ChannelToEnergyFn channelToEnergy;
    display::ChannelToEnergyFn energyToChannel;
};
inline constexpr int kMaxEnergyTicks = 600;
// Inner x ticks from (x, 207) to (x, 210); the end ticks at 91 and 603 are always there.
[[nodiscard]] std::vector<int> XTicksOf(const XAxis& axis);
[[nodiscard]] std::array<QString, 2> XLabelsOf(const XAxis& axis);

// "-scale_up" anywhere in the command line, in exactly this case.
[[nodiscard]] bool ScaleUpRequested(const QStringList& arguments);

// The ADC overflow question before F11 in the visual amplifier window.
[[nodiscard]] bool OverflowQuestionDue(int16_t firmwareVersion, int16_t overflowTime, uint8_t gatingMode,
                                       int32_t overflows);

} // namespace visual_view
