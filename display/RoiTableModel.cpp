/*
 * Turns the ROI limits, spectrum rows and calibration functions handed in by the caller into
 * finished texts, and keeps no state between calls. BuildRoiTable chooses the caption, derives the
 * heights and then makes a row for each of at most 16 ROIs, through AmplitudeRow for view 1 and
 * McsRow otherwise. A figure that cannot be given shows as a question mark, while the columns
 * McsRow does not fill stay empty. RoiRowOfCursor works apart from this and finds the row to mark.
 */
#include "display/RoiTableModel.h"

#include "core/Rounding.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>

namespace display {

namespace {

const QString kUnknown = QStringLiteral("?");

// Format 'f' writes large sums out in full, where the default format would change to an exponent:
// 12345678 stays 12345678 and does not become 1.23457e+07.
QString WholeNumber(double value) {
    return QString::number(value, 'f', 0);
}

QString Limit(const RoiTableInput& in, int16_t channel) {
    // An empty std::function throws when called, so it is tested first; without a calibration the
    // plain channel number is shown.
    if (in.view == 1 && in.energyAxis && in.channelToEnergy) {
        return core::FormatWithPoint(static_cast<double>(in.channelToEnergy(channel)),
                                     QStringLiteral(" 0.00")) +
               QStringLiteral(" keV");
    }
    return QString::number(channel);
}

RoiTableRow AmplitudeRow(const RoiTableInput& in, const RoiLimitsPair& roi, int index) {
    RoiTableRow row;
    row.no = QString::number(index + 1);
    row.begin = Limit(in, roi.nBegin);
    row.end = Limit(in, roi.nEnd);
    row.plusMinus = QStringLiteral("±");
    // The limits are known while measuring, but the figures are not worked out on the live screen,
    // so the peak computation is skipped.
    if (in.liveAcquireScreen) {
        row.centroid = row.integral = row.area = row.areaError = row.fwhm = row.fwtm = kUnknown;
        return row;
    }
    const qornfncs::PeakFiguresEx f =
        qornfncs::ComputePeakInfoEx(in.mcaRow, roi.nBegin, roi.nEnd, in.mcaChannels);
    row.integral = WholeNumber(f.dIntegral);
    // A centroid of exactly 0 counts as no peak. The integral is already set and stays; the other
    // figures become question marks.
    if (f.dCentroid == 0) {
        row.centroid = row.area = row.areaError = row.fwhm = row.fwtm = kUnknown;
        return row;
    }
    row.area = QString::number(f.lArea);
    row.areaError = QString::number(f.lAreaError);
    if (in.energyAxis && in.channelToEnergy && in.channelSpanToEnergy) {
        const QString keV = QStringLiteral(" keV");
        row.centroid =
            core::FormatWithPoint(static_cast<double>(in.channelToEnergy(static_cast<float>(f.dCentroid))),
                                  QStringLiteral(" 0.00")) +
            keV;
        // A width is taken between its two edge channels. Putting the width itself through
        // channelToEnergy would treat it as a position and add any offset of the calibration to
        // it.
        const auto span = [&](double left, double right) {
            return core::FormatWithPoint(static_cast<double>(in.channelSpanToEnergy(
                                             static_cast<float>(left), static_cast<float>(right))),
                                         QStringLiteral("0.00")) +
                   keV;
        };
        row.fwhm = span(f.dFwhmLeft, f.dFwhmRight);
        row.fwtm = span(f.dFwtmLeft, f.dFwtmRight);
    } else {
        row.centroid = core::FormatWithPoint(f.dCentroid, QStringLiteral("0.00"));
        row.fwhm = core::FormatWithPoint(f.dFwhm, QStringLiteral("0.00"));
        row.fwtm = core::FormatWithPoint(f.dFwtm, QStringLiteral("0.00"));
    }
    return row;
}

RoiTableRow McsRow(const RoiTableInput& in, const RoiLimitsPair& roi, int index) {
    RoiTableRow row;
    row.no = QString::number(index + 1);
    row.begin = QString::number(roi.nBegin);
    row.end = QString::number(roi.nEnd);
    if (in.liveAcquireScreen) {
        row.integral = kUnknown;
        return row;
    }
    // Counts are unsigned; the sum is kept in double precision as the table has always shown it.
    double sum = 0;
    // The end is inclusive, so limits 10 to 12 add three channels. Both limits are clamped to the
    // row. The size is cast before 1 is subtracted: an empty row gives -1, the loop does not run
    // and the integral reads 0.
    const int last = std::min<int>(roi.nEnd, static_cast<int>(in.integralRow.size()) - 1);
    for (int channel = std::max<int>(roi.nBegin, 0); channel <= last; ++channel) {
        sum += static_cast<double>(in.integralRow[static_cast<size_t>(channel)]);
    }
    row.integral = WholeNumber(sum);
    return row;
}

} // namespace

RoiTableContent BuildRoiTable(const RoiTableInput& in) {
    RoiTableContent content;
    const bool amplitude = in.view == 1;
    if (amplitude) {
        content.caption = QStringLiteral("Veltra - ROI table (MCA spectrum)");
    } else if (in.additionalCaption) {
        content.caption = QStringLiteral("Veltra - ROI table (Additional spectrum)");
    } else {
        content.caption = QStringLiteral("Veltra - ROI table (MCS spectrum)");
    }
    const int count = static_cast<int>(std::min<size_t>(in.rois.size(), 16));
    // One ROI needs 240 + 288 = 528, which is also the least height, so an empty table keeps room
    // for its single row. Sixteen ROIs give 4128.
    content.pictureHeightTwips = std::max(528, count * 240 + 288);
    content.windowHeightTwips = content.pictureHeightTwips + 480;
    if (count == 0) {
        RoiTableRow row;
        row.no = row.begin = row.end = row.integral = kUnknown;
        if (amplitude) {
            row.centroid = row.area = row.areaError = row.fwhm = row.fwtm = kUnknown;
            row.plusMinus = QStringLiteral("±");
        }
        content.rows.push_back(row);
        return content;
    }
    for (int i = 0; i < count; ++i) {
        const RoiLimitsPair& roi = in.rois[static_cast<size_t>(i)];
        content.rows.push_back(amplitude ? AmplitudeRow(in, roi, i) : McsRow(in, roi, i));
    }
    return content;
}

int RoiRowOfCursor(const std::vector<RoiLimitsPair>& rois, int16_t cursorColumn, float channelsPerColumn,
                   int16_t firstChannel) {
    const float channel =
        static_cast<float>(cursorColumn) * channelsPerColumn + static_cast<float>(firstChannel);
    // Column 10 at 2 channels per column from first channel 100 gives channel 120, which an ROI
    // from 115 to 120 still holds, as both limits count. Where ROIs overlap, the lower index wins.
    const int32_t cursorChannel = core::RoundToInt32(static_cast<double>(channel));
    for (size_t i = 0; i < rois.size() && i < 16; ++i) {
        if (rois[i].nBegin <= cursorChannel && cursorChannel <= rois[i].nEnd) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace display
