/*
 * Turns raw bytes and numbers into display strings and keeps no state between calls. ReceivedText
 * makes text of received bytes; GpsText encodes such text back to bytes, has the NMEA translator
 * read them and hands the result to GpsPositionText, which writes both angles through AngleText.
 * CounterRateText stands apart from that chain and drops decimals as the rate grows.
 */
#include "extension_port/ExtInputTexts.h"

#include "core/Cp1252.h"
#include "core/TextHelpers.h"
#include "platform/gps/Nmea.h"

#include <cmath>

namespace extension_port {
namespace {

// Whole degrees, whole minutes and seconds of an angle's absolute value.
QString AngleText(double value) {
    // The sign is lost here, so the caller adds the hemisphere letter. 13.5 gives 48600000
    // thousandths of a second, hence 13 degrees, 30 minutes and 0 seconds.
    const int64_t thousandths = std::llround(std::abs(value) * 3600.0 * 1000.0);
    const int64_t degrees = thousandths / 3600000;
    const int64_t minutes = thousandths / 60000 % 60;
    const double seconds = double(thousandths % 60000) / 1000.0;
    return core::FormatWithPoint(degrees, QStringLiteral(" 0\u00b0")) + QLatin1Char(' ') +
           QString::number(minutes) + QLatin1Char('\'') +
           core::FormatWithPoint(seconds, QStringLiteral(" 0.000")) + QLatin1Char('"');
}

} // namespace

QString ReceivedText(const uint8_t* bytes, int count) {
    QByteArray data;
    data.reserve(count);
    // Zero bytes are skipped rather than ending the text, so data behind a gap still shows and an
    // all-zero buffer gives an empty string.
    for (int i = 0; i < count; ++i)
        if (bytes[i] != 0)
            data.append(char(bytes[i]));
    return core::FromCp1252(data);
}

QString GpsPositionText(double latitude, double longitude, double altitude, const std::string& sentenceKind) {
    QString text = AngleText(longitude) + (longitude > 0 ? QStringLiteral(" E,") : QStringLiteral(" W,"));
    text += AngleText(latitude) + (latitude > 0 ? QStringLiteral(" N") : QStringLiteral(" S"));
    if (sentenceKind.find("$GPGGA") != std::string::npos)
        text += QStringLiteral(",  ") +
                core::FormatWithPoint(altitude, QStringLiteral("0.0 meter above sea level"));
    return text;
}

QString GpsText(const QString& received) {
    if (received.isEmpty())
        return QStringLiteral("Empty string!");
    double latitude = 0, longitude = 0, altitude = 0;
    std::string kind(128, ' ');
    const QByteArray ansi = core::ToCp1252(received);
    if (gps::TranslateGpsCoordinates(latitude, longitude, altitude, kind,
                                     std::string_view(ansi.constData(), size_t(ansi.size()))) == 0)
        return QStringLiteral("Not interpretable.");
    return GpsPositionText(latitude, longitude, altitude, kind);
}

QString CounterRateText(uint32_t counts, double realTime) {
    // Written as a negation so that a NaN time also returns the empty text instead of reaching the
    // division.
    if (!(realTime > 0))
        return {};
    const double rate = double(counts) / realTime;
    if (rate <= 10000)
        return core::FormatWithPoint(rate, QStringLiteral("0.000"));
    if (rate <= 100000)
        return core::FormatWithPoint(rate, QStringLiteral("0.00"));
    if (rate <= 1000000)
        return core::FormatWithPoint(rate, QStringLiteral("0.0"));
    return core::FormatWithPoint(rate, QStringLiteral("0"));
}

} // namespace extension_port
