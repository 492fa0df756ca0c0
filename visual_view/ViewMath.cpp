/*
 * Turns the view state in VisualVars into what the setup view shows and reads, without drawing or
 * talking to the device. RangeOf and RoiTableOf convert the state to the forms used by the
 * keyboard and display code, and StoreRange and StoreRoiTable write results back. Cursor steps,
 * ROI edits and axis labels are delegated to that shared code, with the setup view's own limits
 * applied before or after. The poll functions decide which channels are read into which points.
 * The functions share no state beyond their arguments.
 */
#include "visual_view/ViewMath.h"

#include "core/Rounding.h"
#include "display/ViewArithmetic.h"
#include "keyboard/ScaleKeys.h"
#include "platform/devlink/McaRecords.h"

#include <algorithm>
#include <cmath>

namespace visual_view {

namespace {

int16_t CInt(double value) {
    return core::RoundToInt16(value);
}

} // namespace

// The braces fill core::ViewRange by position, so this order must follow its member order.
// StoreRange is the inverse; a field added to one belongs in the other too, or a round trip loses
// it.
core::ViewRange RangeOf(const VisualVars& v) {
    return core::ViewRange{v.nVisualChannels,         v.nVisualFirstChannel,
                           v.nVisualLastChannel,      v.fVisualChannelsPerColumn,
                           v.nVisualPixelsPerChannel, v.nVisualHalfPixelsPerChannel,
                           v.nVisualLastColumn,       v.nVisualCursorColumn};
}

void StoreRange(VisualVars& v, const core::ViewRange& range) {
    v.nVisualChannels = range.nChannels;
    v.nVisualFirstChannel = range.nFirstChannel;
    v.nVisualLastChannel = range.nLastChannel;
    v.fVisualChannelsPerColumn = range.fChannelsPerColumn;
    v.nVisualPixelsPerChannel = range.nPixelsPerChannel;
    v.nVisualHalfPixelsPerChannel = range.nHalfPixelsPerChannel;
    v.nVisualLastColumn = range.nLastColumn;
    v.nVisualCursorColumn = range.nCursorColumn;
}

void ShowWholeSpectrum(VisualVars& v, int16_t channels) {
    StoreRange(v, core::WholeSpectrumView(channels));
}

int16_t MaximumUld(int16_t channels, int16_t model) {
    return keyboard::MaxUld(1, channels, model == devlink::model::Kib);
}

int32_t ZoomBits(int16_t channels, float channelsPerColumn) {
    if (channels <= 128) {
        return 0;
    }
    // The exact float comparison holds because dividing a 16-bit channel count by 512 is exact:
    // 4096 channels give 8.0, which is the whole spectrum.
    if (channelsPerColumn == static_cast<float>(channels) / kViewColumns) {
        return fkey::F7;
    }
    if (channelsPerColumn == 0.25f) {
        return fkey::F8;
    }
    return fkey::F7 | fkey::F8;
}

QString F9Label(bool energyAxis) {
    return energyAxis ? QStringLiteral("Chan") : QStringLiteral("Ener");
}

int PointsOfPoll(float channelsPerColumn) {
    // The negated test also catches zero and NaN, which then give a full set of points. Below one
    // channel per column the points are single channels: 0.25 gives 128 points, 0.5 gives 256.
    if (channelsPerColumn >= 1 || !(channelsPerColumn > 0)) {
        return kViewColumns;
    }
    return std::clamp(core::RoundToInt32(static_cast<double>(channelsPerColumn) * kViewColumns), 0,
                      kViewColumns);
}

std::vector<SpectrumRead> ReadsOfPoll(int16_t firstChannel, float channelsPerColumn) {
    std::vector<SpectrumRead> reads;
    const int block = devlink::kSpectrumBlock;
    if (channelsPerColumn >= 1) {
        const double cpc = channelsPerColumn;
        // Each read starts where the previous one ended: at 8 channels per column a block of 32
        // points covers 256 channels, so the reads start at firstChannel, firstChannel + 256 and
        // so on.
        for (int i = 0; i < kViewColumns; i += block) {
            reads.push_back({CInt(firstChannel + i * cpc), CInt(cpc), i});
        }
        return reads;
    }
    const int n = PointsOfPoll(channelsPerColumn);
    for (int i = 0; i <= n - 1; i += block) {
        reads.push_back({CInt(firstChannel + i), 1, i});
    }
    return reads;
}

float LivePointsFactor(float channelsPerColumn) {
    return channelsPerColumn < 1 ? channelsPerColumn : 1.0f;
}

// The shared step does the work first; only a scroll to the right is corrected afterwards. The
// test uses the view from before the step: with less than a quarter window (128 columns) plus d
// left to scroll, the last window is set here.
keyboard::ArrowStep StepCursor(const core::ViewRange& view, bool right, int16_t repeatCount,
                               std::optional<keyboard::MarkLimits> marking) {
    keyboard::ArrowStep step = keyboard::StepCursorByKey(view, right, repeatCount, marking);
    const float cpc = view.fChannelsPerColumn;
    if (!step.scrolled || !right || !(cpc > 0)) {
        return step;
    }
    // The margin kept free at the end of the spectrum. With one pixel per channel and 2 channels
    // per column it is 2, so a 4096-channel spectrum ends at 4094 and its last window begins at
    // 4094 - 1024 + 1 = 3071. At 0.25 channels per column and four pixels per channel it is 1, the
    // ordinary last channel.
    const float d = static_cast<float>(std::max<int16_t>(1, view.nPixelsPerChannel)) * cpc;
    const auto channels = static_cast<float>(view.nChannels);
    const auto last = static_cast<float>(view.nLastChannel);
    if (channels - 128.0f * cpc > d + last) {
        return step;
    }
    // The last window: it ends one column's channels before the end, so its first channel stays on the
    // column grid.
    step.view.nLastChannel = CInt(channels - d);
    // The column is moved by the distance actually scrolled, so the cursor stays on its channel
    // near the window's new place. It needs the old last channel, which is why it is taken from
    // view and not from step.view.
    step.view.nCursorColumn = CInt(512.0f - (channels - d - last) / cpc);
    step.view.nFirstChannel = CInt(static_cast<float>(step.view.nLastChannel) - 512.0f * cpc + 1.0f);
    return step;
}

bool PointerOverCursorCell(double x, int16_t cursorColumn, int16_t halfPixelsPerChannel) {
    const double centre = cursorColumn + halfPixelsPerChannel;
    // Both bounds are exclusive: column 100 with a half width of 1 accepts x above 99 and below
    // 103.
    return centre - 2 < x && x < centre + 2;
}

bool PointerOverCursorColumn(double x, int16_t cursorColumn) {
    return cursorColumn - 2 < x && x < cursorColumn + 2;
}

float CursorChannel(const VisualVars& v) {
    return keyboard::CursorChannelOf(v.nVisualCursorColumn, RangeOf(v));
}

int16_t RoundedCursorChannel(const VisualVars& v) {
    return keyboard::RoundedCursorChannel(RangeOf(v));
}

keyboard::RoiTable RoiTableOf(const VisualVars& v) {
    keyboard::RoiTable table;
    table.count = v.nVisualRoiCount;
    table.limits = v.tVisualRoiTable;
    return table;
}

void StoreRoiTable(VisualVars& v, const keyboard::RoiTable& table) {
    v.nVisualRoiCount = static_cast<int16_t>(table.Used());
    v.tVisualRoiTable = table.limits;
}

int RoiAt(const VisualVars& v, double channel) {
    return keyboard::RoiSlotAt(RoiTableOf(v), channel);
}

std::optional<keyboard::RoiTable> TableAfterMarking(const keyboard::RoiTable& table,
                                                    const std::array<bool, 3>& errors, int16_t anchor,
                                                    int16_t release, int16_t maxUld) {
    if (keyboard::FirstRefusal(errors) >= 0 || anchor == release) {
        return std::nullopt;
    }
    // Marking may run to either side, so the limits are put in order: anchor 300 and release 200
    // give the ROI 200 to 300.
    const core::RoiLimits roi{std::min(anchor, release), std::max(anchor, release)};
    const auto edit = keyboard::InsertRoi(table, roi, 0, maxUld);
    if (!edit) {
        return std::nullopt;
    }
    return edit->table;
}

std::optional<keyboard::RoiTable> TableAfterDelete(const keyboard::RoiTable& table, int16_t channel) {
    const auto edit = keyboard::DeleteRoi(table, keyboard::RoiSlotAt(table, channel), 0);
    if (!edit) {
        return std::nullopt;
    }
    return edit->table;
}

bool ScaleByHand(int16_t& mode, int32_t& fullScale, bool up) {
    // Modes 0 and 2 are the automatic ones, 1 and 3 their counterparts by hand. The change of mode
    // stands even when the step is refused: mode 2 at full scale 10 with up becomes mode 3 and
    // still returns false.
    if (mode == 0 || mode == 2) {
        ++mode;
    }
    if (mode == 1) {
        // The linear full scale is unsigned and may use all 32 bits; 4294967295 is held as -1 in
        // the int32_t, so the step must work on the unsigned form.
        auto w = static_cast<uint32_t>(fullScale);
        const bool redraw = keyboard::StepLinearFullScale(w, up, false);
        fullScale = static_cast<int32_t>(w);
        return redraw;
    }
    if (mode == 3) {
        if (up ? fullScale >= 10 : fullScale <= 2) {
            return false;
        }
        fullScale += up ? 1 : -1;
        return true;
    }
    return false;
}

std::optional<std::array<display::YLabel, display::kYLabelCount>> YLabelsOf(int16_t mode, int32_t fullScale) {
    if (mode < 0 || mode > 3) {
        return std::nullopt;
    }
    display::YScaleInput in;
    in.scaleMode = mode;
    in.fullScale = fullScale;
    in.height = kViewHeight;
    return display::YLabels(in);
}

std::vector<int> YTicksOf(int16_t mode, int32_t fullScale) {
    if (mode < 0 || mode > 3) {
        return {};
    }
    return display::YTicks(mode, fullScale, 0, kViewHeight);
}

namespace {
display::XAxisInput InputOf(const XAxis& axis) {
    display::XAxisInput in;
    in.width = kViewColumns;
    in.firstChannel = axis.firstChannel;
    in.lastChannel = axis.lastChannel;
    in.firstMcaChannel = axis.firstChannel;
    in.channelsPerColumn = axis.channelsPerColumn;
    in.energyAxis = axis.energyAxis;
    in.channelToEnergy = axis.channelToEnergy;
    in.energyToChannel = axis.energyToChannel;
    return in;
}
} // namespace

std::vector<int> XTicksOf(const XAxis& axis) {
    std::vector<int> ticks = display::XIntermediateTicks(InputOf(axis));
    // Only the energy axis is capped; ticks beyond kMaxEnergyTicks are dropped from the end of the
    // list.
    if (axis.energyAxis && ticks.size() > static_cast<size_t>(kMaxEnergyTicks)) {
        ticks.resize(kMaxEnergyTicks);
    }
    return ticks;
}

std::array<QString, 2> XLabelsOf(const XAxis& axis) {
    return display::XLabels(InputOf(axis));
}

bool ScaleUpRequested(const QStringList& arguments) {
    // This is a substring test on the joined arguments, so a longer one such as -scale_upper
    // matches as well.
    return arguments.join(QLatin1Char(' ')).contains(QLatin1String("-scale_up"), Qt::CaseSensitive);
}

bool OverflowQuestionDue(int16_t firmwareVersion, int16_t overflowTime, uint8_t gatingMode,
                         int32_t overflows) {
    if (firmwareVersion < 0x1304 || overflowTime <= 0 || gatingMode == 1) {
        return false;
    }
    // The early return keeps the divisor positive. Dividing as double keeps the fraction: 101
    // overflows over a time of 10 give 10.1 and are due, while 100 give exactly 10 and are not.
    return static_cast<double>(overflows) / overflowTime > 10;
}

} // namespace visual_view
