// The NMEA sentences a GPS receiver sends, as the extension port's data window has them decoded.
#include "platform/gps/Nmea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using gps::LastPosition;
using gps::ParseSentence;

namespace {

// The body between "$" and "*" with its checksum, the XOR of the body's characters.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

} // namespace

TEST(Nmea, PositionSentencesOfEveryKindAndHemisphere) {
    struct Case {
        std::string sentence;
        double latitude, longitude, altitude;
        const char* kind;
    };
    const Case cases[] = {
        // Published example sentences with their checksums.
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", 48.1173, 11.516666, 545.4,
         "$GPGGA"},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", 48.1173, 11.516666, 0,
         "$GPRMC"},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A,*1D", 49.274166, -123.185333, 0, "$GPGLL"},
        // South and west.
        {Sentence("GPGGA,101010.00,3345.0000,S,07030.0000,W,1,05,1.2,34.5,M,0.0,M,,"), -33.75, -70.5, 34.5,
         "$GPGGA"},
        // Another talker's GGA is still reported as GGA, which the data window looks for.
        {Sentence("GNGGA,101010.00,5215.0000,N,01330.0000,E,2,11,0.8,34.5,M,0.0,M,,"), 52.25, 13.5, 34.5,
         "$GPGGA"},
        {Sentence("GNRMC,101010.00,A,5215.0000,N,01330.0000,E,0.0,0.0,010124,,,A"), 52.25, 13.5, 0, "$GPRMC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        const auto p = ParseSentence(c.sentence);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->latitude, c.latitude, 1e-5);
        EXPECT_NEAR(p->longitude, c.longitude, 1e-5);
        EXPECT_DOUBLE_EQ(p->altitude, c.altitude);
        EXPECT_EQ(p->kind, c.kind);
    }
}

TEST(Nmea, SentencesThatCarryNoPositionAreRefused) {
    const std::string refused[] = {
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48",          // checksum off by one
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",             // no checksum
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4",           // half a checksum
        Sentence("GPGGA,123519,4807.038,N,01131.000,E,0,00,99.9,545.4,M,46.9,M,,"),   // no fix
        Sentence("GPGGA,123519,,,,,0,00,99.9,,,,,,"),                                 // no fix, empty
        Sentence("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), // status V
        Sentence("GPGLL,4916.45,N,12311.12,W,225444,V,"),                             // status V
        Sentence("GPGGA,123519,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),    // 60 minutes
        Sentence("GPGGA,123519,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),    // beyond the pole
        Sentence("GPGGA,123519,4807.038,X,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),    // no hemisphere
        Sentence("GPGGA,123519,48O7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),    // a letter O
        Sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"), // satellites only
        "",
        "$",
        "garbage",
        "$*00",
    };
    for (const std::string& s : refused)
        EXPECT_FALSE(ParseSentence(s).has_value()) << s;
}

TEST(Nmea, TheLastValidSentenceOfAReceivedTextWins) {
    const std::string first = Sentence("GPGGA,100000.00,5215.0000,N,01330.0000,E,1,08,0.9,34.5,M,0.0,M,,");
    const std::string second = Sentence("GPRMC,100001.00,A,3345.0000,S,07030.0000,W,0.0,0.0,010124,,");
    const std::string noFix = Sentence("GPRMC,100002.00,V,0000.0000,N,00000.0000,E,0.0,0.0,010124,,");
    // The buffer began in the middle of a sentence, and the newest one was cut off while it arrived.
    const std::string fragment = "0.0000,E,1,08,0.9,34.5,M,0.0,M,,*5C\r\n";
    const std::string cut = "$GPGGA,100003.00,1111.0000,N,02222.0";
    const std::string received = fragment + first + "\r\n" + second + "\r\n" + noFix + "\r\n" + cut;
    const auto p = LastPosition(received);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->kind, "$GPRMC");
    EXPECT_DOUBLE_EQ(p->latitude, -33.75);
    EXPECT_DOUBLE_EQ(p->longitude, -70.5);

    const auto gga = LastPosition(fragment + first + "\r\n");
    ASSERT_TRUE(gga.has_value());
    EXPECT_EQ(gga->kind, "$GPGGA");
    EXPECT_DOUBLE_EQ(gga->altitude, 34.5);
}

TEST(Nmea, TranslateFillsItsArgumentsOnlyForAPosition) {
    double lat = 7, lon = 8, alt = 9;
    std::string kind(128, ' ');
    EXPECT_EQ(gps::TranslateGpsCoordinates(lat, lon, alt, kind, ""), 0);
    EXPECT_EQ(gps::TranslateGpsCoordinates(lat, lon, alt, kind, "no sentence here\r\n$GPGGA,,*00"), 0);
    EXPECT_EQ(lat, 7);
    EXPECT_EQ(lon, 8);
    EXPECT_EQ(alt, 9);
    EXPECT_EQ(kind, std::string(128, ' '));
    EXPECT_NE(
        gps::TranslateGpsCoordinates(lat, lon, alt, kind,
                                     "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"),
        0);
    EXPECT_NEAR(lat, 48.1173, 1e-9);
    EXPECT_NEAR(lon, 11.5166667, 1e-6);
    EXPECT_DOUBLE_EQ(alt, 545.4);
    EXPECT_EQ(kind, "$GPGGA");
}
