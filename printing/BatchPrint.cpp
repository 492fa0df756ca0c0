/*
 * Composes pages of spectrum cells on recording canvases. BatchLayout fixes the turn, grid and
 * scale once, then moves its public cell rectangle along; DrawFileCell reads that rectangle and
 * draws in layout units multiplied by the scale. BatchPrintJob drives both with one cell counter
 * that runs on across files, so cells are placed in ascending order from 0. The footers wait for
 * Finish, because the number of pages is not known before the last file.
 */
#include "printing/BatchPrint.h"

#include "core/EnergyCalibration.h"
#include "core/Seams.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"
#include "printing/PrintScales.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace printing {
namespace {
// In layout units, not printer pixels. The axis code below repeats the value as 250.0, so both
// must change together.
constexpr int16_t kGraphHeight = 250;
}

// Counts 1, 4 and 16 want a wide page, 2 and 8 a tall one. On a mismatch the text angle turns and
// sizes and offsets are swapped, so that later code works in the turned layout without regard to
// the paper.
BatchLayout::BatchLayout(const PageMetrics& page, int16_t spectraPerPage) {
    const int32_t w0 = page.physicalWidth - 2 * page.offsetX;
    const int32_t h0 = page.physicalHeight - 2 * page.offsetY;
    width_ = page.physicalWidth - 4 * page.offsetX;
    height_ = page.physicalHeight - 4 * page.offsetY;
    offsetX_ = page.offsetX;
    offsetY_ = page.offsetY;
    const bool landscapeKind = spectraPerPage == 1 || spectraPerPage == 4 || spectraPerPage == 16;
    const bool portraitKind = spectraPerPage == 2 || spectraPerPage == 8;
    if ((w0 < h0 && landscapeKind) || (w0 > h0 && portraitKind)) {
        turn_ = w0 < h0 ? PaperTurn::Up : PaperTurn::Down;
        textAngle_ = w0 < h0 ? 900 : 2700;
        std::swap(width_, height_);
        std::swap(offsetX_, offsetY_);
    }
    landscape_ = width_ > height_;
    // A page that cannot be turned into the arrangement's shape (a square one) takes the nearest grid.
    double unitsWide = 640, unitsHigh = 450;
    if (landscape_ && spectraPerPage == 16) {
        columns_ = rows_ = 4;
        unitsWide = 2560;
        unitsHigh = 1800;
    } else if (landscape_ && spectraPerPage == 4) {
        columns_ = rows_ = 2;
        unitsWide = 1280;
        unitsHigh = 900;
    } else if (!landscape_ && spectraPerPage == 8) {
        columns_ = 2;
        rows_ = 4;
        unitsWide = 1280;
        unitsHigh = 1800;
    } else if (!landscape_) {
        rows_ = 2;
        unitsHigh = 900;
    }
    // The smaller of the two ratios, so that the grid fits both ways. With 6400 by 3600 pixels and
    // one cell, 6400 / 640 is 10 and 3600 / 450 is 8, so the scale is 8.
    scale_ = static_cast<float>(width_ / unitsWide);
    if (height_ / unitsHigh < scale_)
        scale_ = static_cast<float>(height_ / unitsHigh);
    // PlaceCell relies on this first placing: it leaves cell 0 alone and, with a single column,
    // does not set the column again.
    SetColumn(1, 2 * columns_);
    SetRow(50);
}

// The centre lies at m/q of the width: with four columns q is 8 and m is 1, 3, 5 or 7. The graph
// reaches from 208 units left of the centre to 305 right of it, which leaves 112 units of a 640
// unit cell for the labels of the vertical axis.
void BatchLayout::SetColumn(int m, int q) {
    centreX = Px(double(m) * width_ / q + offsetX_);
    right = Px(centreX + 305.0 * scale_);
    left = Px(right - 513.0 * scale_);
}

void BatchLayout::SetRow(int units) {
    top = Px(offsetY_ + units * double(scale_));
    bottom = Px(top + kGraphHeight * double(scale_));
}

// Counts on k rising by one from call to call: the row is set at a row's first cell and kept for
// its neighbours. In a 2 by 2 grid k = 4 gives the top left cell and true; k = 5 keeps that row
// and puts the centre at 3/4 of the width.
bool BatchLayout::PlaceCell(int k) {
    if (k == 0)
        return false;
    // Rows are 425 units apart; what the graph leaves of that holds the texts below it and the
    // next title.
    constexpr std::array<int, 4> kRowTops = {50, 475, 900, 1325};
    const int perPage = columns_ * rows_;
    const int onPage = k % perPage;
    if (onPage % columns_ == 0)
        SetRow(kRowTops[static_cast<std::size_t>(onPage / columns_)]);
    if (columns_ > 1)
        SetColumn(2 * (onPage % columns_) + 1, 2 * columns_);
    return onPage == 0;
}

int32_t BatchLayout::FooterX() const {
    return Px(width_ / 2.0 + offsetX_);
}

void DrawFileCell(int p, const FileToPrint& file, const BatchSettings& settings, const BatchLayout& layout,
                  PrintCanvas& canvas) {
    const core::SpectrumRecord& sp = *file.spectrum;
    const spectrum_file::PrintFileValues& values = file.values;
    const double s = layout.Scale();
    const double left = layout.left, right = layout.right, top = layout.top, bottom = layout.bottom;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        canvas.MoveTo(Px(x1), Px(y1));
        canvas.LineTo(Px(x2), Px(y2));
    };
    const auto text = [&](double x, double y, const QString& t) { canvas.TextOut(Px(x), Px(y), t); };
    const int32_t angle = layout.TextAngle();
    const PrintFont titleFont{Px(21 * s), Px(9 * s), angle};
    const PrintFont labelFont{Px(12 * s), Px(6 * s), angle};
    const bool both = (settings.nPrintSelection & 12) == 12;

    // The title: once per file, between its two cells when both are printed side by side.
    canvas.SetFont(titleFont);
    canvas.SetTextAlign(align::Center);
    const QString title = QStringLiteral("Veltra (I)") + sp.sTitle;
    // With both kinds selected the MCS cell carries the title for the pair. One cell a page needs
    // it on either page; with two a page the cells lie one above the other and it stays centred.
    // Otherwise it moves right by half the distance between columns: an eighth of the width with
    // four columns, a quarter with two.
    if (!both || settings.nSpectraPerPage == 1 || (p == 0 && settings.nSpectraPerPage == 2))
        text(layout.centreX, top - 40 * s, title);
    else if (p == 0)
        text(layout.centreX + layout.Width() / (settings.nSpectraPerPage == 16 ? 8.0 : 4.0), top - 40 * s,
             title);

    if (p == 1 && values.nPrintMcsInput == 0) {
        text(layout.centreX, top + 100 * s, QStringLiteral("No MCA spectrum exists!"));
        canvas.SetFont(labelFont);
        text(layout.centreX, top + 130 * s, QStringLiteral("(Input type = \"extern TTL\")"));
        return;
    }

    const int16_t n = values.nPrintChannels[static_cast<std::size_t>(p)];
    const GraphColumns cols = GraphColumnsFor(static_cast<float>(n / 512.0));
    const float c = cols.channelsPerColumn;
    int16_t mode = settings.nPrintScaleMode;
    // The offset scale is kept for MCS graphs; an amplitude spectrum falls back to the linear one.
    if (p == 1 && mode == 4)
        mode = 0;
    std::array<int16_t, qornfncs::kGraphColumns> graph{};
    int32_t scaleBottom = 0, scaleTop = 0;
    qornfncs::SpecToGraphExt(sp.lData[p == 0 ? core::row::Mcs : core::row::Mca], graph, scaleBottom, scaleTop,
                             mode, 0, c, kGraphHeight);

    // Axes.
    const core::ECalCoefficients& cal = values.fPrintECalCoefficients;
    const bool energy = p == 1 && cal[0] != 0;
    const auto xLabel = [&](int channel) {
        if (!energy)
            return QString::number(channel);
        return core::FormatWithPoint(core::ChannelToEnergyWith(static_cast<float>(channel), cal),
                                     QStringLiteral("0.000")) +
               QStringLiteral(" keV");
    };
    canvas.SetPen(PrintPen{PrintPen::Style::Solid, Px(2 * s), kBlack});
    canvas.SetFont(labelFont);
    canvas.SetTextAlign(align::Left);
    line(left, bottom + 2 * s, left, bottom + 5 * s);
    text(left - s, bottom + 7 * s, xLabel(0));
    line(left + 512 * s, bottom + 2 * s, left + 512 * s, bottom + 5 * s);
    canvas.SetTextAlign(align::Right);
    text(right, bottom + 7 * s, xLabel(n - 1));
    const auto xTick = [&](double x) { line(x, bottom + 2 * s, x, bottom + 5 * s); };
    // Ticks stand 100 channels apart: at 2 channels per column that is 50 units. They start at k =
    // 1, as the end tick already marks channel 0. At 8 per column the distance is 1000 channels,
    // 125 units. Comparing floats for equality works because the listed values are powers of two.
    if (!energy) {
        const std::array<std::pair<float, double>, 5> steps = {
            {{0.25f, 400}, {0.5f, 200}, {1.0f, 100}, {2.0f, 50}, {4.0f, 25}}};
        for (const auto& [perColumn, units] : steps)
            for (int k = 1; c == perColumn && k <= kMaxTicks && left + k * units * s <= right; ++k)
                xTick(left + k * units * s);
        for (int k = 0; c == 8.0f && k <= kMaxTicks && left + k * 125 * s <= right; ++k)
            xTick(left + k * 125 * s);
    } else {
        const double e0 = core::ChannelToEnergyWith(0, cal);
        const double e1 = core::ChannelToEnergyWith(static_cast<float>(n - 1), cal);
        for (const double e : DecimalTicks(e0, e1)) {
            const int64_t channel =
                core::RoundHalfEven(core::EnergyToChannelWith(static_cast<float>(e), cal) + 0.5);
            xTick(left + double(core::RoundHalfEven(double(channel) / c)) * s);
        }
    }
    canvas.SetTextAlign(align::Baseline | align::Right);
    const auto yTick = [&](double y) { line(left - 6 * s, y, left - 3 * s, y); };
    const auto yLabel = [&](double y, const QString& t) { text(left - 8 * s, y + 2 * s, t); };
    if (mode == 0 || mode == 1) {
        const int32_t step = Px(250.0 / 8 * s);
        int ticks = 0;
        for (int32_t y = layout.top; step > 0 && y <= layout.bottom && ticks < kMaxTicks; y += step, ++ticks)
            yTick(y);
        const auto [half, full] = FullScaleLabels(scaleTop);
        yLabel(bottom, QStringLiteral("0"));
        yLabel((top + bottom) / 2, half);
        yLabel(top, full);
    } else if (mode == 2 || mode == 3) {
        // In the logarithmic modes scaleTop counts decades. The lower limit of 1 prevents a
        // division by zero below; with 4 decades the ticks lie 62.5 units apart.
        const int decades = std::clamp<int32_t>(scaleTop, 1, 10);
        for (int i = 0; i <= decades; ++i) {
            const double y = bottom - i * 250.0 * s / decades;
            yTick(y);
            yLabel(y, QStringLiteral("10e") + QString::number(i));
        }
    } else {
        yTick(top);
        yTick(bottom);
        yLabel(bottom, OffsetScaleLabel(static_cast<uint32_t>(scaleBottom)));
        yLabel(top, OffsetScaleLabel(static_cast<uint32_t>(scaleTop)));
    }

    // The graph, then the ROIs over it.
    const int w = cols.pixelsPerChannel;
    const int h = cols.halfPixel;
    const int last = cols.lastColumn;
    const auto X = [&](int k) { return Px(left + (w * k + h) * s); };
    const auto Y = [&](int k) { return Px(top + graph[static_cast<std::size_t>(k)] * s); };
    const int32_t penWidth = settings.lGraphType == 2 ? Px(h * s) : Px(w * s);
    const int32_t halfSide = w * s >= 4 ? static_cast<int32_t>(s / 4) + h : w;
    const auto draw = [&](int from, int to) {
        if (settings.lGraphType == 1) {
            canvas.MoveTo(X(from), Y(from));
            for (int k = from + 1; k <= to; ++k)
                canvas.LineTo(X(k), Y(k));
            return;
        }
        for (int k = from; k <= to; ++k) {
            if (settings.lGraphType == 2) {
                canvas.Rectangle(X(k) - halfSide, Y(k) - halfSide, X(k) + halfSide, Y(k) + halfSide, false);
            } else {
                canvas.MoveTo(X(k), layout.bottom);
                canvas.LineTo(X(k), Y(k));
            }
        }
    };
    canvas.SetPen(PrintPen{PrintPen::Style::Solid, penWidth, kCurveGrey});
    draw(0, last);
    // Channels per drawn step: with 4 channels per column and w = 1, d is 4 and a ROI from 400 to
    // 800 covers steps 100 to 200. A d of 0 could not divide the channels below, so no ROI is
    // drawn then.
    const int d = static_cast<int>(core::RoundHalfEven(w * double(c)));
    const auto v = static_cast<std::size_t>(p);
    const int rois = d < 1 ? 0 : std::clamp<int>(sp.nRoiCount[v], 0, core::kMaxRois);
    for (int k = 0; k < rois; ++k) {
        const auto& roi = sp.Roi[v][static_cast<std::size_t>(k)];
        int first = roi.nBegin / d;
        int end = roi.nEnd / d;
        if ((first < 0 && end < 0) || (first > last && end > last))
            continue;
        canvas.SetPen(PrintPen{PrintPen::Style::Dot, 1, kBlack});
        // The edges are tested before the clipping further down, so a ROI cut off by the graph's
        // side shows no dotted line at the cut.
        for (const int edge : {first, end}) {
            if (edge < 0 || edge > last)
                continue;
            for (int i = 0; i <= static_cast<int>(w * s); ++i) {
                canvas.MoveTo(X(edge) + i, layout.bottom);
                canvas.LineTo(X(edge) + i, layout.top);
            }
        }
        first = std::max(first, 0);
        end = std::min(end, last);
        canvas.SetPen(PrintPen{PrintPen::Style::Solid, penWidth, kBlack});
        draw(first, end);
    }

    canvas.SetFont(labelFont);
    canvas.SetTextAlign(align::Right);
    text(right - 3 * s, top + 2 * s,
         p == 0 ? QStringLiteral("MCS spectrum") : QStringLiteral("MCA spectrum"));

    // The texts are printed once for a file: under the MCS cell, or under the amplitude cell when
    // no MCS cell is printed. With one cell a page both pages carry them.
    if (p == 0 || (settings.nPrintSelection & 4) == 0 || settings.nSpectraPerPage == 1) {
        canvas.SetTextAlign(align::Left);
        const double start = qornfncs::SecondsToDouble2(static_cast<uint32_t>(sp.lStartTime), file.dNow);
        text(left, bottom + 24 * s,
             QStringLiteral("Start Time = ") +
                 core::FormatDateEnglish(start, QStringLiteral("mm/dd/yyyy hh:nn:ss")));
        text(left + 210 * s, bottom + 24 * s,
             QStringLiteral("Real Time = ") + core::FormatWithPoint(sp.dRealTime, QStringLiteral("0.000")) +
                 QStringLiteral(" s"));
        text(left + 380 * s, bottom + 24 * s, DwellTimeText(values.dPrintDwellTime));
        PrintFont remarkFont = labelFont;
        // From 61 characters in either remark, both shrink to nine tenths of the label font. The
        // text column starts nine character widths from the left and so moves along: about 54
        // units at the label font, 48.6 at the smaller one.
        if (sp.sRemark1.size() >= 61 || sp.sRemark2.size() >= 61)
            remarkFont = PrintFont{Px(10.8 * s), Px(5.4 * s), angle};
        canvas.SetFont(remarkFont);
        const double lines = layout.left + 9.0 * remarkFont.width;
        const core::TwoLines r1 = core::SplitIntoTwoLines(sp.sRemark1);
        const core::TwoLines r2 = core::SplitIntoTwoLines(sp.sRemark2);
        text(left, bottom + 48 * s, QStringLiteral("Remarks:"));
        text(lines, bottom + 48 * s, r1.line1);
        text(lines, bottom + 60 * s, r1.line2);
        text(lines, bottom + 84 * s, r2.line1);
        text(lines, bottom + 96 * s, r2.line2);
    }

    canvas.SetPen(PrintPen{PrintPen::Style::Solid, Px(2 * s), kBlack});
    canvas.Rectangle(Px(left - 2 * s), Px(top - s), layout.right, Px(bottom + s), true);
}

BatchPrintJob::BatchPrintJob(const PageMetrics& page, const BatchSettings& settings)
    : settings_(settings), layout_(page, settings.nSpectraPerPage) {
    // The first page exists from the start, because PlaceCell does not report a new page for cell
    // 0 and PrintFile draws on pages_.back().
    pages_.emplace_back();
}

void BatchPrintJob::PrintFile(const FileToPrint& file) {
    for (int p = 0; p < 2; ++p) {
        if ((settings_.nPrintSelection & (p == 0 ? 4 : 8)) == 0)
            continue;
        // cells_ is still the index of the cell about to be drawn. With four cells a page and both
        // kinds selected, the third file's MCS spectrum is cell 4 and opens page 2.
        if (layout_.PlaceCell(cells_))
            pages_.emplace_back();
        ++cells_;
        DrawFileCell(p, file, settings_, layout_, pages_.back());
    }
}

// To be called once, after the last PrintFile, since it moves the pages out of the job. The footer
// sets its own font and alignment because the canvases still hold those of their last cell.
std::vector<RecordingCanvas> BatchPrintJob::Finish() {
    const int count = static_cast<int>(pages_.size());
    if (count >= 2) {
        const double s = layout_.Scale();
        for (int i = 0; i < count; ++i) {
            RecordingCanvas& page = pages_[static_cast<std::size_t>(i)];
            page.SetFont(PrintFont{Px(21 * s), Px(9 * s), layout_.TextAngle()});
            page.SetTextAlign(align::Bottom | align::Center);
            page.TextOut(layout_.FooterX(), layout_.FooterY(),
                         QStringLiteral("Page %1 of %2").arg(i + 1).arg(count));
        }
    }
    return std::move(pages_);
}

QString BatchPrintDocumentName() {
    return QString::fromLatin1(core::kMessageTitle) + QStringLiteral("Printing spectrum files");
}

} // namespace printing
