/*
 * Draws the current spectrum on one page: the title, the MCS and amplitude graphs as selected,
 * then the measurement texts. Draw settles the graph height and the scale first and then works
 * with a moving cell, held in centreX_, left_, right_, top_ and bottom_: Pass draws in it and
 * Advance moves it on, so the place of what follows depends on the order of these calls. Distances
 * are layout units times scale_, rounded to printer pixels. The returned layout tells the caller
 * where graphs and texts came to lie.
 */
#include "printing/CurrentSpectrumPrint.h"

#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"
#include "printing/PrintScales.h"

#include <algorithm>
#include <cmath>

namespace printing {
namespace {

constexpr int16_t kLinearAuto = 0;
constexpr int16_t kLogAuto = 2;
constexpr int16_t kOffset = 4;

// The time per channel of the spectrum's setup in ms, from the model's own unit: a ZEF's 100 µs cannot be
// held in the KIB's 10 ms below 10 ms or off a 10 ms step.
double TimePerChannelMs(const core::SpectrumRecord& spectrum) {
    // A ZEF value of 25 gives 2.5 ms; a value of 3 in the other unit gives 30 ms.
    if (spectrum.nMcaModel == devlink::model::Zef)
        return static_cast<double>(spectrum.tMcaStateZef.lTimePerChannel) / 10.0;
    return static_cast<double>(spectrum.tMcaState.nTimePerChannel) * 10.0;
}

// The page and its current cell, in printer pixels.
class CurrentPage {
public:
    // Keeps references to the input, its spectrum and the canvas, so these must outlive the
    // object; in.spectrum must not be null.
    CurrentPage(const CurrentPrintInput& in, const PageMetrics& page, PrintCanvas& canvas)
        : in_(in), sp_(*in.spectrum), canvas_(canvas) {
        width_ = page.physicalWidth - 4 * page.offsetX;
        height_ = page.physicalHeight - 4 * page.offsetY;
        offsetX_ = page.offsetX;
        offsetY_ = page.offsetY;
    }

    CurrentPageLayout Draw() {
        const bool mcs = (in_.nPrintSelection & 1) != 0;
        const bool mca = (in_.nPrintSelection & 2) != 0;
        const int n = (mcs ? 1 : 0) + (mca ? 1 : 0);
        out_.landscape = width_ > height_;
        // In portrait with two graphs, both give up 5 units per ROI, together the 10 units of its
        // table line. With 6 and 4 ROIs the graphs are 250 units high, and the texts still start
        // 770 units down: 50 + 2 * 250 + 10 * 10 + 2 * 60.
        if (out_.landscape)
            graphHeight_ = 200;
        else if (n == 1)
            graphHeight_ = 300;
        else
            graphHeight_ = static_cast<int16_t>(300 - 5 * (RoiCount(0) + RoiCount(1)));
        out_.graphHeightUnits = graphHeight_;

        // One centred column; the title keeps this scale whatever follows.
        scale_ = static_cast<float>(width_ / 640.0);
        // The graph and 200 units for the rest must fit the height too. At 6400 by 2800 pixels the
        // width would give 10, but the 400 units of a landscape page allow 7, so the scale is 7.
        if ((graphHeight_ + 200) * double(scale_) > height_)
            scale_ = static_cast<float>(height_ / double(graphHeight_ + 200));
        centreX_ = Px(width_ / 2.0 + offsetX_);
        PlaceColumn();
        top_ = Px(offsetY_ + 50 * S());
        bottom_ = Px(top_ + graphHeight_ * S());

        canvas_.SetFont(PrintFont{Px(21 * S()), Px(9 * S()), 0});
        canvas_.SetTextAlign(align::Center);
        canvas_.TextOut(centreX_, Px(offsetY_ + 10 * S()), QStringLiteral("Veltra (I)") + sp_.sTitle);

        // A landscape page gets two columns when it has to hold a second graph or a ROI table.
        // Scale, column and top are then worked out afresh, so the title has to be drawn before
        // this point.
        out_.wide = out_.landscape && (n == 2 || (mcs && RoiCount(0) > 0) || (mca && RoiCount(1) > 0));
        if (out_.wide) {
            scale_ = static_cast<float>(width_ / 1280.0);
            // Two rows must fit here, 800 units at a graph height of 200.
            if (2 * (graphHeight_ + 200) * double(scale_) > height_)
                scale_ = static_cast<float>(height_ / (2.0 * (graphHeight_ + 200)));
            centreX_ = Px(width_ / 4.0 + offsetX_);
            PlaceColumn();
            top_ = Px(offsetY_ + 100 * S());
            bottom_ = Px(top_ + graphHeight_ * S());
        }
        out_.printScale = scale_;
        // Set once the final scale is known; Pass and MeasurementTexts rely on this font and set
        // none themselves.
        canvas_.SetFont(PrintFont{Px(9.4 * S()), Px(4.7 * S()), 0});
        if (mcs) {
            Pass(0);
            Advance(0);
        }
        if (mca) {
            Pass(1);
            Advance(1);
        }
        MeasurementTexts();
        return out_;
    }

private:
    [[nodiscard]] double S() const { return scale_; }
    // The limits keep the loops over the ROIs within kMaxRois, whatever count the record holds.
    [[nodiscard]] int RoiCount(int v) const {
        return std::clamp<int>(sp_.nRoiCount[static_cast<std::size_t>(v)], 0, core::kMaxRois);
    }
    // Uses centreX_ and scale_, so it has to be called again after either changes.
    void PlaceColumn() {
        right_ = Px(centreX_ + 305 * S());
        left_ = Px(right_ - 513 * S());
    }
    void Line(double x1, double y1, double x2, double y2) {
        canvas_.MoveTo(Px(x1), Px(y1));
        canvas_.LineTo(Px(x2), Px(y2));
    }
    void Text(double x, double y, const QString& text) { canvas_.TextOut(Px(x), Px(y), text); }

    // Makes room for the next graph or the texts. In two columns the right cell follows the left
    // one at the same height, and the left one follows the right one a graph height and 250 units
    // lower. So two graphs put the texts at the bottom left, while a single graph with ROIs gets
    // them beside it. In portrait the step includes the ROI table, 10 units a line.
    void Advance(int v) {
        // The same formula and rounding give centreX_ its value below, so the two can be compared
        // for equality.
        const int32_t rightColumn = Px(3.0 * width_ / 4.0 + offsetX_);
        if (!out_.landscape) {
            top_ = Px(top_ + (graphHeight_ + 10 * RoiCount(v) + 60) * S());
        } else if (!out_.wide) {
            top_ = Px(top_ + (graphHeight_ + 60) * S());
        } else if (centreX_ != rightColumn) {
            centreX_ = rightColumn;
            PlaceColumn();
        } else {
            centreX_ = Px(width_ / 4.0 + offsetX_);
            PlaceColumn();
            top_ = Px(top_ + (graphHeight_ + 250) * S());
        }
        bottom_ = Px(top_ + graphHeight_ * S());
    }

    // One presentation: scale and axes, curve and ROI marks, heading, ROI table, frame.
    void Pass(int v) {
        const auto vi = static_cast<std::size_t>(v);
        const ViewOnDisplay& view = in_.views[vi];
        const double s = S();
        const double L = left_, T = top_, R = right_, B = bottom_;
        out_.graphs.push_back({v, left_, top_, right_, bottom_});

        // Range and scale.
        int16_t first = 0;
        int16_t last = static_cast<int16_t>(view.nChannels - 1);
        float cpc = static_cast<float>(view.nChannels / 512.0);
        int32_t bottom = 0, top = 0;
        int16_t mode = view.nScaleMode;
        // With a range selected, channels and scale are taken over from the display. Otherwise the
        // whole spectrum is drawn, bottom and top are left for SpecToGraphExt to fill in, and
        // modes 1 and 3 fall back to 0 and 2.
        if (in_.bSelectionRange) {
            first = view.nFirstChannel;
            last = view.nLastChannel;
            cpc = view.fChannelsPerColumn;
            bottom = view.lScaleOffset;
            top = view.lFullScale;
        } else if (mode == 1 || mode == 3) {
            mode = static_cast<int16_t>(mode - 1);
        }
        const GraphColumns cols = GraphColumnsFor(cpc);
        cpc = cols.channelsPerColumn;
        std::array<int16_t, qornfncs::kGraphColumns> graph{};
        const auto row = sp_.lData[v == 0 ? core::row::Mcs : core::row::Mca];
        qornfncs::SpecToGraphExt(row, graph, bottom, top, mode, first, cpc, graphHeight_);

        const bool energy = v == 1 && sp_.bEnergyAxis;
        const core::ECalCoefficients cal = {sp_.fECalActSlope, sp_.fECalActOffset, sp_.fECalActSquare};
        const auto xLabel = [&](int16_t channel) {
            if (!energy)
                return QString::number(channel);
            return core::FormatWithPoint(core::ChannelToEnergyWith(channel, cal), QStringLiteral("0.000")) +
                   QStringLiteral(" keV");
        };

        canvas_.SetPen(PrintPen{PrintPen::Style::Solid, Px(2 * s + 0.5), kBlack});
        // Horizontal axis: end ticks and labels.
        canvas_.SetTextAlign(align::Left);
        Line(L, B + 2 * s, L, B + 5 * s);
        Text(L - s, B + 7 * s, xLabel(first));
        Line(L + 512 * s, B + 2 * s, L + 512 * s, B + 5 * s);
        canvas_.SetTextAlign(align::Right);
        Text(R, B + 7 * s, xLabel(last));
        // Ticks along it.
        int ticks = 0;
        if (!energy) {
            const std::array<std::pair<float, double>, 5> steps = {
                {{0.25f, 400}, {0.5f, 200}, {1.0f, 100}, {2.0f, 50}, {4.0f, 25}}};
            for (const auto& [c, units] : steps) {
                if (cpc != c)
                    continue;
                const int32_t step = Px(units * s);
                // The first tick is the next multiple of 100 channels after first: with first =
                // 250 and 2 channels per column it lies (100 - 50) / 2 = 25 units in, at channel
                // 300. If first is itself a multiple, the end tick already marks it and the loop
                // starts 100 channels further on.
                for (int32_t x = Px(L + s * (100 - first % 100) / cpc); x <= right_ && ticks < kMaxTicks;
                     x += step, ++ticks)
                    Line(x, B + 2 * s, x, B + 5 * s);
            }
            // Here the ticks are 1000 channels apart, counted from the left edge.
            if (cpc == 8.0f) {
                const int32_t step = Px(125 * s);
                for (int32_t x = left_; x <= right_ && ticks < kMaxTicks; x += step, ++ticks)
                    Line(x, B + 2 * s, x, B + 5 * s);
            }
        } else {
            const double e1 = core::ChannelToEnergyWith(first, cal);
            const double e2 = core::ChannelToEnergyWith(last, cal);
            for (const double value : DecimalTicks(e1, e2)) {
                // Adding 0.5 before rounding moves a fraction up: 299.2 becomes 299.7 and so
                // channel 300. With first = 100 and 2 channels per column the tick then lies 100
                // units from the left edge.
                const int64_t k = core::RoundHalfEven(core::EnergyToChannelWith(float(value), cal) + 0.5);
                const int64_t c = core::RoundHalfEven(double(k - first) / cpc);
                const int32_t x = Px(L + double(c) * s);
                Line(x, B + 2 * s, x, B + 5 * s);
            }
        }

        // Vertical axis.
        canvas_.SetTextAlign(align::Baseline | align::Right);
        const auto yLabel = [&](double y, const QString& text) { Text(L - 8 * s, y + 2 * s, text); };
        const auto yTick = [&](double y) { Line(L - 6 * s, y, L - 3 * s, y); };
        if (mode == kLinearAuto || mode == 1) {
            const auto [half, full] = FullScaleLabels(top);
            yLabel(B, QStringLiteral("0"));
            yLabel((B + T) / 2, half);
            yLabel(T, full);
            // The MCS axis has eight intervals whatever its height; the amplitude axis has a tick
            // every 25 units, which makes twelve intervals at a height of 300.
            const int32_t step = Px(v == 0 ? graphHeight_ / 8.0 * s : 25 * s);
            ticks = 0;
            for (int32_t y = top_; step > 0 && y <= bottom_ && ticks < kMaxTicks; y += step, ++ticks)
                yTick(y);
        } else if (mode == kLogAuto || mode == 3) {
            // In the logarithmic modes top counts decades. Below 1 the height cannot be divided by
            // it, so just the bottom line gets a tick and a label.
            const int decades = std::min<int32_t>(top, 10);
            if (decades < 1) {
                yTick(B);
                yLabel(B, QStringLiteral("10e0"));
            }
            for (int i = 0; i <= decades && decades >= 1; ++i) {
                const int32_t y = Px(B - i * s * graphHeight_ / decades);
                yTick(y);
                yLabel(y, QStringLiteral("10e") + QString::number(i));
            }
        } else if (mode == kOffset && v == 0) {
            const auto lo = static_cast<uint32_t>(bottom);
            const auto hi = static_cast<uint32_t>(top);
            yLabel(B, OffsetScaleLabel(lo));
            yLabel(T, OffsetScaleLabel(hi));
            yTick(T);
            yTick(B);
            const auto flo = static_cast<float>(lo);
            const auto fhi = static_cast<float>(hi);
            for (const double value : DecimalTicks(flo, fhi)) {
                // The value's height above the bottom in whole units: on a scale from 1000 to 2000
                // and 200 units high, 1250 gives 50. The next line turns it into units from the
                // page's top edge, before the scale is applied again.
                const int64_t w = core::RoundHalfEven((value - flo) / (double(fhi) - flo) * graphHeight_);
                const int64_t u = core::RoundHalfEven(T / s + graphHeight_ - double(w));
                yTick(Px(double(u) * s));
            }
        }

        Curve(v, graph, cols, first, cpc);

        // Heading inside the frame's top right corner.
        canvas_.SetTextAlign(align::Right);
        Text(R - 3 * s, T + 2 * s, v == 0 ? QStringLiteral("MCS spectrum") : QStringLiteral("MCA spectrum"));
        canvas_.SetTextAlign(align::Left);

        // The table's lines are 10 units apart, the amount that Advance and the portrait graph
        // height reckon with for a ROI, so these three must change together.
        if (RoiCount(v) > 0) {
            const RoiTableFormat format = v == 0   ? RoiTableFormat::Mcs
                                          : energy ? RoiTableFormat::Energies
                                                   : RoiTableFormat::Channels;
            Text(L, B + 25 * s, RoiTableHeader(format));
            for (int k = 0; k < RoiCount(v); ++k)
                Text(L, B + (10 * k + 45) * s, RoiTableLine(format, sp_, v, k, view.nChannels));
        }

        // Curve leaves its own pen on the canvas, so the frame's pen is set again. Coming last,
        // the frame lies over the curve and the ROI bands at its edges.
        canvas_.SetPen(PrintPen{PrintPen::Style::Solid, Px(2 * s + 0.5), kBlack});
        canvas_.Rectangle(Px(L - 2 * s), Px(T - s), right_, Px(B + s), true);
    }

    // The grey curve, the ROI bands and the black curve inside each ROI.
    void Curve(int v, const std::array<int16_t, qornfncs::kGraphColumns>& graph, const GraphColumns& cols,
               int16_t first, float cpc) {
        const double s = S();
        const int p = cols.pixelsPerChannel;
        const int h = cols.halfPixel;
        const int last = cols.lastColumn;
        const auto X = [&](int c) { return Px(left_ + (c * p + h) * s); };
        const auto Y = [&](int c) { return Px(top_ + graph[static_cast<std::size_t>(c)] * s); };
        // Bars get a pen as wide as one step, so that neighbours touch; the markers of type 2 get
        // about half of that.
        const int32_t width = in_.lGraphType == 2 ? Px(core::RoundToInt32(p / 2.0) * s) : Px(p * s + 0.5);
        const int32_t halfSide = static_cast<float>(p) * scale_ >= 4.0f ? static_cast<int32_t>(s / 4) + h : p;
        const auto draw = [&](int from, int to) {
            if (in_.lGraphType == 1) {
                canvas_.MoveTo(X(from), Y(from));
                for (int c = from + 1; c <= to; ++c)
                    canvas_.LineTo(X(c), Y(c));
                return;
            }
            for (int c = from; c <= to; ++c) {
                if (in_.lGraphType == 2) {
                    canvas_.Rectangle(X(c) - halfSide, Y(c) - halfSide, X(c) + halfSide, Y(c) + halfSide,
                                      false);
                } else {
                    canvas_.MoveTo(X(c), bottom_);
                    canvas_.LineTo(X(c), Y(c));
                }
            }
        };
        canvas_.SetPen(PrintPen{PrintPen::Style::Solid, width, kCurveGrey});
        draw(0, last);

        // Channels per drawn step. With 4 channels per column, p = 1 and first = 100, a ROI from
        // 500 to 900 covers steps 100 to 200. A value of 0 could not serve as a divisor, hence the
        // return.
        const int divisor = static_cast<int>(core::RoundHalfEven(p * double(cpc)));
        if (divisor < 1)
            return;
        for (int k = 0; k < RoiCount(v); ++k) {
            const auto& roi = sp_.Roi[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)];
            int bc = (roi.nBegin - first) / divisor;
            int ec = (roi.nEnd - first) / divisor;
            // Leaves out a ROI that lies wholly to one side of the printed channels; one that
            // reaches into them is clipped further down.
            if (!((bc >= 0 || ec >= 0) && (bc <= last || ec <= last)))
                continue;
            canvas_.SetPen(PrintPen{PrintPen::Style::Dot, 1, kBlack});
            // Dotted strokes side by side fill the width of one step. An edge outside the graph
            // gets none, which works because the bands are drawn before bc and ec are clipped.
            const auto band = [&](int c) {
                if (c < 0 || c > last)
                    return;
                for (int j = 0; j <= static_cast<int>(s * p); ++j) {
                    canvas_.MoveTo(X(c) + j, bottom_);
                    canvas_.LineTo(X(c) + j, top_);
                }
            };
            band(bc);
            band(ec);
            bc = std::max(bc, 0);
            ec = std::min(ec, last);
            canvas_.SetPen(PrintPen{PrintPen::Style::Solid, width, kBlack});
            draw(bc, ec);
        }
    }

    void MeasurementTexts() {
        const double s = S();
        const double L = left_, T = top_;
        // The cell is where the last Advance left it, or still the first one when no graph was
        // selected.
        out_.textsLeft = left_;
        out_.textsTop = top_;
        canvas_.SetTextAlign(align::Left);
        const double start = qornfncs::SecondsToDouble2(static_cast<uint32_t>(sp_.lStartTime), in_.dNow);
        Text(L, T,
             QStringLiteral("Start Time = ") +
                 core::FormatDateEnglish(start, QStringLiteral("mm/dd/yyyy hh:nn:ss")));
        Text(L + 210 * s, T,
             QStringLiteral("Real Time = ") + core::FormatWithPoint(sp_.dRealTime, QStringLiteral("0.000")) +
                 QStringLiteral(" s"));
        Text(L + 370 * s, T, DwellTimeText(TimePerChannelMs(sp_)));
        const core::TwoLines first = core::SplitIntoTwoLines(sp_.sRemark1);
        Text(L, T + 20 * s, QStringLiteral("Remarks:"));
        Text(L + 55 * s, T + 20 * s, first.line1);
        Text(L + 55 * s, T + 32 * s, first.line2);
        const core::TwoLines second = core::SplitIntoTwoLines(sp_.sRemark2);
        Text(L + 55 * s, T + 56 * s, second.line1);
        Text(L + 55 * s, T + 68 * s, second.line2);
    }

    const CurrentPrintInput& in_;
    const core::SpectrumRecord& sp_;
    PrintCanvas& canvas_;
    CurrentPageLayout out_;
    int32_t width_ = 0, height_ = 0, offsetX_ = 0, offsetY_ = 0;
    // In layout units, unlike the pixel sizes and positions around it.
    int16_t graphHeight_ = 300;
    float scale_ = 1;
    // bottom_ follows from top_, graphHeight_ and scale_, so code that moves top_ has to set it
    // again.
    int32_t centreX_ = 0, left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

} // namespace

QString CurrentPrintDocumentName(const core::SpectrumRecord& spectrum) {
    return QString::fromLatin1(core::kMessageTitle) + spectrum.sTitle;
}

CurrentPageLayout DrawCurrentSpectrumPage(const CurrentPrintInput& input, const PageMetrics& page,
                                          PrintCanvas& canvas) {
    return CurrentPage(input, page, canvas).Draw();
}

CurrentPrintInput CurrentPrintInputFromState(int16_t printSelection, bool selectionRange) {
    const core::ProgramState& state = core::State();
    CurrentPrintInput in;
    in.nPrintSelection = printSelection;
    in.bSelectionRange = selectionRange;
    // Points into the program state, while the view settings below are copied. The spectrum is
    // therefore read as it stands when the page is drawn, not as it was at this call.
    in.spectrum = &state.main.tSpectrum;
    const auto& d = state.display;
    for (std::size_t v = 0; v < 2; ++v)
        in.views[v] =
            ViewOnDisplay{d.nFirstChannel[v], d.nLastChannel[v], d.nChannels[v], d.fChannelsPerColumn[v],
                          d.lScaleOffset[v],  d.lFullScale[v],   d.nScaleMode[v]};
    in.lGraphType = d.lGraphType;
    in.dNow = qornfncs::NowAsDateValue();
    return in;
}

} // namespace printing
