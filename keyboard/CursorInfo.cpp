/*
 * Formats the cursor, ROI and peak figures as display strings and works out the size and place of
 * the ROI information box. The label functions pick keV or channels from the view and the axis
 * flag, while RoiFiguresTexts goes by its own amplitudeView and energyAxis flags. Channels become
 * energies through functions supplied by the caller, and without one the channel figure is
 * formatted as it is. Nothing is kept between calls, so each result depends on the arguments
 * alone.
 */
#include "keyboard/CursorInfo.h"

#include "core/Rounding.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"

#include <cmath>

namespace keyboard {

namespace {

const QString kKeV = QStringLiteral(" keV");

QString Energy(const std::function<float(float)>& toEnergy, float channel, const QString& mask) {
    const float keV = toEnergy ? toEnergy(channel) : channel;
    return core::FormatWithPoint(static_cast<double>(keV), mask);
}

// The view is tested as well as the flag, so an energy axis flag that is still set has no effect
// in view 0.
bool EnergyShown(int view, bool energyAxis) {
    return view == 1 && energyAxis;
}

// The blank stands where a minus sign would, so 5 gives " 5" and -5 gives "-5".
QString Signed(int64_t value) {
    return value < 0 ? QString::number(value) : QStringLiteral(" ") + QString::number(value);
}

} // namespace

QString GeneralNumberText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral(" 0");
    // The 'g' format changes to exponent form once seven digits cannot hold the whole part:
    // 1234567 stays as it is, while 12345678 becomes "1.234568e+07" and is then put in capitals.
    QString digits = QString::number(value, 'g', 7);
    if (digits.contains(QLatin1Char('e')))
        digits = digits.toUpper();
    return value < 0 ? digits : QStringLiteral(" ") + digits;
}

QString CursorLabelText(const CursorInfoInput& in) {
    if (EnergyShown(in.view, in.energyAxis))
        return Energy(in.channelToEnergy, in.cursorChannel, QStringLiteral(" 0.000")) + kKeV;
    return GeneralNumberText(static_cast<double>(in.cursorChannel));
}

QString RoiLabelText(const CursorInfoInput& in, int slot) {
    // A slot outside the table reads the nearest end, which keeps the index in bounds. Slots count
    // from 0, the label from 1.
    const RoiLimits& roi = in.rois.limits[static_cast<size_t>(std::clamp(slot, 0, kRoiSlots - 1))];
    QString text = QStringLiteral("ROI ") + QString::number(slot + 1) + QLatin1Char(':');
    if (EnergyShown(in.view, in.energyAxis)) {
        const QString mask = QStringLiteral(" 0.000");
        return text + Energy(in.channelToEnergy, roi.nBegin, mask) + QStringLiteral(" -") +
               Energy(in.channelToEnergy, roi.nEnd, mask) + kKeV;
    }
    return text + Signed(roi.nBegin) + QStringLiteral(" -") + Signed(roi.nEnd);
}

QString CountsText(uint32_t counts, std::optional<uint32_t> traceCounts) {
    QString text = QStringLiteral(" ") + QString::number(counts);
    // A trace count of 0 still shows: 1500 and 0 give " 1500/0". Just an absent one drops the
    // slash.
    if (traceCounts)
        text += QLatin1Char('/') + QString::number(*traceCounts);
    return text;
}

RoiInfoTexts RoiFiguresTexts(const RoiFiguresInput& in) {
    RoiInfoTexts t;
    const QString plusMinus = QStringLiteral("±");
    t.allRows = in.amplitudeView;
    // This branch fills area, area error and integral alone. The rate, centroid and width texts
    // stay empty.
    if (!in.amplitudeView) {
        const qornfncs::PeakFigures f =
            qornfncs::ComputePeakInfo(in.counts, in.roi.nBegin, in.roi.nEnd, in.channels);
        t.area = Signed(f.lArea);
        t.areaError = plusMinus + QString::number(f.lAreaError);
        t.integral = core::FormatWithPoint(f.dIntegral, QStringLiteral(" 0"));
        return t;
    }
    const qornfncs::PeakFiguresEx f =
        qornfncs::ComputePeakInfoEx(in.counts, in.roi.nBegin, in.roi.nEnd, in.channels);
    t.area = Signed(f.lArea);
    t.areaError = plusMinus + QString::number(f.lAreaError);
    // A live time of 0 or below (dead time not below the real time) gives no rate.
    const double live = in.realTime - static_cast<double>(in.deadTime) / 1000.0;
    // Written as a negation so that a NaN live time also ends up here instead of in the division.
    if (!(live > 0)) {
        t.rate = t.rateError = QStringLiteral("?");
    } else {
        // A real time of 10 s with 2000 ms dead leaves 8 s live, so an area of 100 gives 12.5,
        // which rounds to the even 12.
        t.rate = Signed(core::RoundHalfEven(static_cast<double>(f.lArea) / live));
        t.rateError =
            plusMinus + QString::number(core::RoundHalfEven(static_cast<double>(f.lAreaError) / live));
    }
    t.integral = core::FormatWithPoint(f.dIntegral, QStringLiteral(" 0"));
    if (in.energyAxis) {
        // A centroid of exactly 0 counts as no result, and the widths are then replaced by
        // placeholders together with it.
        if (f.dCentroid != 0) {
            t.centroid =
                Energy(in.channelToEnergy, static_cast<float>(f.dCentroid), QStringLiteral("0.000")) + kKeV;
            // A width in energy is worked out from both edge channels, because the conversion
            // takes the two positions and not just their distance. The channel axis below uses
            // dFwhm and dFwtm directly.
            const auto span = [&](double left, double right) {
                const float keV = in.channelSpanToEnergy ? in.channelSpanToEnergy(static_cast<float>(left),
                                                                                  static_cast<float>(right))
                                                         : static_cast<float>(right - left);
                return core::FormatWithPoint(static_cast<double>(keV), QStringLiteral("0.000")) + kKeV;
            };
            t.fwhm = span(f.dFwhmLeft, f.dFwhmRight);
            t.fwtm = span(f.dFwtmLeft, f.dFwtmRight);
        } else {
            t.centroid = t.fwhm = t.fwtm = QStringLiteral("?.??? keV");
        }
    } else if (f.dCentroid != 0) {
        const QString ch = QStringLiteral(" Ch");
        t.centroid = core::FormatWithPoint(f.dCentroid, QStringLiteral("0.00")) + ch;
        t.fwhm = core::FormatWithPoint(f.dFwhm, QStringLiteral("0.00")) + ch;
        t.fwtm = core::FormatWithPoint(f.dFwtm, QStringLiteral("0.00")) + ch;
    } else {
        t.centroid = t.fwhm = t.fwtm = QStringLiteral("?.?? Ch");
    }
    return t;
}

int RoiInfoHeight(bool allRows, double twipsPerPixelY) {
    // At 12 twips per pixel the heights are 122 and 62 pixels. Other scales change them in
    // proportion before rounding.
    return core::RoundToInt32((allRows ? 122 : 62) * twipsPerPixelY / 12);
}

int RoiInfoLeft(int diagramWidth, int boxWidth, int roiFirstPoint, int roiLastPoint, int cursorColumn) {
    // ROI points and the cursor are given on a 512-column scale: in a diagram 1024 pixels wide,
    // point 100 lies at pixel 200.
    const auto x = [diagramWidth](int p) {
        return static_cast<float>(p) * static_cast<float>(diagramWidth) / 512.0f;
    };
    const auto w = static_cast<float>(diagramWidth);
    const auto b = static_cast<float>(boxWidth);
    const int leftEdge = -2;
    const int rightEdge = diagramWidth - boxWidth + 3;
    if (x(roiFirstPoint) > b)
        return leftEdge;
    if (w - x(roiLastPoint) > b)
        return rightEdge;
    // Neither side has room here. With a diagram of 1024, a box of 300 and a ROI from 100 to 400,
    // the free widths are 200 and 224; a cursor at column 200 lies at pixel 400, past the box, so
    // the box goes left.
    return x(cursorColumn) > b ? leftEdge : rightEdge;
}

} // namespace keyboard
