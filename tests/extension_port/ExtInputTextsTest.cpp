// The texts of the extension-port data window.
#include "extension_port/ExtInputTexts.h"

#include <gtest/gtest.h>

using namespace extension_port;

// Checks the conversion of received bytes to text, of GPS sentences or coordinates to a position,
// and of counts to a rate. Longitude comes first, and the sign turns into E or W, N or S. The
// height appears for $GPGGA but not for $GPRMC or $GPGLL.
TEST(ExtInputTexts, GpsPosition) {
    EXPECT_EQ(GpsPositionText(52.25, 13.5, 34.5, "$GPGGA"),
              QString::fromUtf8(" 13° 30' 0.000\" E, 52° 15' 0.000\" N,  34.5 meter above sea level"));
    EXPECT_EQ(GpsPositionText(-33.75, -70.5, 0, "$GPRMC"),
              QString::fromUtf8(" 70° 30' 0.000\" W, 33° 45' 0.000\" S"));
    // 10.9999999 degrees is 10° 59' 59.99964": rounded to 11° 0' 0.000", never 59' 60.000".
    EXPECT_EQ(GpsPositionText(0.5, 10.9999999, 0, "$GPGLL"),
              QString::fromUtf8(" 11° 0' 0.000\" E, 0° 30' 0.000\" N"));

    EXPECT_EQ(GpsText(""), "Empty string!");
    EXPECT_EQ(GpsText("garbage \xb5"), "Not interpretable.");
    // 4807.038 means 48 degrees and 7.038 minutes; 0.038 minutes are 2.28 seconds.
    EXPECT_EQ(GpsText("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"),
              QString::fromUtf8(" 11° 31' 0.000\" E, 48° 7' 2.280\" N,  545.4 meter above sea level"));
}

TEST(ExtInputTexts, ReceivedBytesAndRates) {
    const uint8_t bytes[] = {'$', 0, 'G', 0xB5, 0, 'P'};
    EXPECT_EQ(ReceivedText(bytes, 6), QString::fromUtf8("$Gµ P").remove(u' '));
    const uint8_t zeros[4] = {};
    EXPECT_EQ(ReceivedText(zeros, 4), "");

    // Decimals shrink as the rate grows: three up to 10000, then fewer.
    EXPECT_EQ(CounterRateText(150000, 10), "15000.00");
    EXPECT_EQ(CounterRateText(20, 10), "2.000");
    EXPECT_EQ(CounterRateText(100000, 10), "10000.000");
    EXPECT_EQ(CounterRateText(1000000, 1), "1000000.0");
    EXPECT_EQ(CounterRateText(4294967295u, 1), "4294967295");
    // A time of 0 or less gives no rate.
    EXPECT_EQ(CounterRateText(20, 0), "");
    EXPECT_EQ(CounterRateText(20, -1), "");
}
