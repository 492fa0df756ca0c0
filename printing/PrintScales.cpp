/*
 * Turns numbers into what the printouts draw: graph columns, scale labels, tick positions and
 * lines of text. The functions work from their arguments alone and keep no state between calls.
 * The ROI table relies on padding to fixed widths, so its header and lines must agree column by
 * column.
 */
#include "printing/PrintScales.h"

#include "core/EnergyCalibration.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"

#include <bit>
#include <cmath>

namespace printing {
namespace {

// Text wider than its column is returned uncut, so a long number pushes the rest of the line to
// the right instead of losing digits.
QString RightAligned(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}
QString Point(double value) {
    return core::FormatWithPoint(value, QStringLiteral("0.00"));
}
QString Whole(double value) {
    return core::FormatWithPoint(value, QStringLiteral("0"));
}

} // namespace

GraphColumns GraphColumnsFor(float channelsPerColumn) {
    GraphColumns g;
    g.channelsPerColumn =
        channelsPerColumn > 0 && std::isfinite(channelsPerColumn) ? channelsPerColumn : 1.0f;
    // From 1 channel per column up the defaults hold. Below that a channel gets a whole number of
    // pixels: 0.25 gives 4 pixels, a half of 2 and 512 / 4 - 1 = 127 as the last column.
    if (g.channelsPerColumn < 1) {
        const double c = g.channelsPerColumn;
        g.pixelsPerChannel = core::RoundToInt16(1.0 / c);
        g.halfPixel = core::RoundToInt16(g.pixelsPerChannel / 2.0);
        g.lastColumn = core::RoundToInt16(512.0 / g.pixelsPerChannel - 1.0);
    }
    return g;
}

std::pair<QString, QString> FullScaleLabels(int32_t scaleTop) {
    const auto top = static_cast<uint32_t>(scaleTop);
    // Tested first, because 2^32 - 1 is not a power of two and would come back empty below.
    if (top == 0xFFFFFFFFu)
        return {QStringLiteral("2 G"), QStringLiteral("4 G")};
    if (top < 64 || !std::has_single_bit(top))
        return {};
    const int power = std::countr_zero(top);
    const char* unit = power < 10 ? "" : power < 20 ? " K" : power < 30 ? " M" : " G";
    // Integer division rounds the power down to a multiple of ten: 65536 is 2^16, so the divisor
    // is 2^10 and the labels are 32 K and 64 K.
    const double divisor = std::ldexp(1.0, power < 10 ? 0 : power / 10 * 10);
    const auto text = [&](double value) {
        const double v = value / divisor;
        // Only the half of 2^10, 2^20 or 2^30 falls below 1, and the cast would cut it to 0.
        return (v < 1 ? QStringLiteral("0.5") : QString::number(static_cast<int64_t>(v))) +
               QString::fromLatin1(unit);
    };
    return {text(top / 2.0), text(top)};
}

QString OffsetScaleLabel(uint32_t counts) {
    if (counts > 999999999u)
        return core::FormatWithPoint(counts / 1e9, QStringLiteral("0.000")) + QStringLiteral("*10e9");
    return QString::number(counts);
}

std::vector<double> DecimalTicks(double low, double high) {
    std::vector<double> ticks;
    const double range = high - low;
    if (!(range > 0) || !std::isfinite(range))
        return ticks;
    // Taking off 0.2 keeps a range just above a power of ten from getting only one or two ticks:
    // 150 steps by 10. A range of 500 steps by 100, so 130 to 630 has ticks from 200 to 600.
    const double step = std::pow(10.0, std::trunc(std::log10(range) - 0.2));
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    // The first multiple of the step not below the low end.
    for (double value = std::ceil(low / step) * step; value < high && int(ticks.size()) < kMaxTicks;
         value += step)
        ticks.push_back(value);
    return ticks;
}

// The headings end where the columns of RoiTableLine end, 52, 78 and 107 characters in all; a
// width changed there must change here too.
QString RoiTableHeader(RoiTableFormat format) {
    switch (format) {
    case RoiTableFormat::Mcs:
        return QStringLiteral("ROI No. Begin  End   Integral       Area  Area Error");
    case RoiTableFormat::Channels:
        return QStringLiteral(
            "ROI No. Begin  End  Centroid    FWHM    FWTM   Integral       Area  Area Error");
    case RoiTableFormat::Energies:
        return QStringLiteral("ROI No.       Begin          End     Centroid         FWHM         FWTM    "
                              "Integral        Area  Area Error");
    }
    return {};
}

// Both view and k count from 0 and must lie within Roi; view 0 reads the MCS row, another value
// the amplitude row.
QString RoiTableLine(RoiTableFormat format, const core::SpectrumRecord& spectrum, int view, int k,
                     int16_t channels) {
    const auto& roi = spectrum.Roi[static_cast<std::size_t>(view)][static_cast<std::size_t>(k)];
    const auto row = spectrum.lData[view == 0 ? core::row::Mcs : core::row::Mca];
    const QString start = RightAligned(QString::number(k + 1), 6) +
                          RightAligned(QString::number(roi.nBegin), 6) +
                          RightAligned(QString::number(roi.nEnd), 6);
    if (format == RoiTableFormat::Mcs) {
        const auto p = qornfncs::ComputePeakInfo(row, roi.nBegin, roi.nEnd, channels);
        return start + RightAligned(Whole(p.dIntegral), 11) + RightAligned(QString::number(p.lArea), 11) +
               RightAligned(QString::number(p.lAreaError), 12);
    }
    if (format == RoiTableFormat::Channels) {
        const auto p = qornfncs::ComputePeakInfo(row, roi.nBegin, roi.nEnd, channels);
        return start + RightAligned(Point(p.dCentroid), 10) + RightAligned(Point(p.dFwhm), 8) +
               RightAligned(Point(p.dFwtm), 8) + RightAligned(Whole(p.dIntegral), 11) +
               RightAligned(QString::number(p.lArea), 11) + RightAligned(QString::number(p.lAreaError), 12);
    }
    const core::ECalCoefficients cal = {spectrum.fECalActSlope, spectrum.fECalActOffset,
                                        spectrum.fECalActSquare};
    // The energy table needs both sides of the peak widths: with a squared term in the
    // calibration, the same span of channels covers different energies at different places.
    const auto p = qornfncs::ComputePeakInfoEx(row, roi.nBegin, roi.nEnd, channels);
    const auto kev = [](double value) { return RightAligned(Point(value), 9) + QStringLiteral(" keV"); };
    // A centroid of 0 stays 0, since converting it would print the energy of channel 0 instead.
    const double centroid =
        p.dCentroid == 0 ? 0.0 : core::ChannelToEnergyWith(static_cast<float>(p.dCentroid), cal);
    return RightAligned(QString::number(k + 1), 6) + kev(core::ChannelToEnergyWith(roi.nBegin, cal)) +
           kev(core::ChannelToEnergyWith(roi.nEnd, cal)) + kev(centroid) +
           kev(core::ChannelSpanToEnergyWith(static_cast<float>(p.dFwhmLeft),
                                             static_cast<float>(p.dFwhmRight), cal)) +
           kev(core::ChannelSpanToEnergyWith(static_cast<float>(p.dFwtmLeft),
                                             static_cast<float>(p.dFwtmRight), cal)) +
           RightAligned(Whole(p.dIntegral), 12) + RightAligned(QString::number(p.lArea), 12) +
           RightAligned(QString::number(p.lAreaError), 12);
}

// Only an exact 0 counts as unknown; 0.04 prints as 0.0 ms.
QString DwellTimeText(double milliseconds) {
    if (milliseconds == 0)
        return QStringLiteral("Dwell Time = ?");
    return QStringLiteral("Dwell Time = ") + core::FormatWithPoint(milliseconds, QStringLiteral("0.0")) +
           QStringLiteral(" ms");
}

} // namespace printing
