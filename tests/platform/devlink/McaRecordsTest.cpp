/*
 * Checks how raw analyser records are interpreted: telling the families and editions apart,
 * joining split counts and converting temperatures. Each test fills a record by hand and needs no
 * analyser.
 */
#include "platform/devlink/McaRecords.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace devlink;

TEST(McaRecords, FirmwareWordFFFFMarksAZefWhateverElseTheRecordHolds) {
    McaState s;
    std::memset(&s, 0x5A, sizeof s);
    // In a signed 16-bit field, -1 has the bits FFFF.
    s.nFirmwareVersion = -1;
    EXPECT_TRUE(IsZefState(s));
    s.nFirmwareVersion = 0x0310;
    EXPECT_FALSE(IsZefState(s));
}

TEST(McaRecords, FortyEightBitCountsTakeTheLowPartUnsigned) {
    McaSystemData d{};
    d.nCountsLow = 0xFFFF;
    d.lCountsHigh = 1;
    // 1 x 65536 + 65535 = 131071; a low part read as signed would give 65535.
    EXPECT_EQ(Counts(d), 131071);
    d.nPdCountsLow = 0x8000;
    d.lPdCountsHigh = 0x7FFFFFFF;
    // The sum needs more than 32 bits, so the high part must be widened before it is multiplied.
    EXPECT_EQ(PdCounts(d), int64_t(0x7FFFFFFF) * 65536 + 0x8000);
}

TEST(McaRecords, UnsignedFieldsReadAsUnsigned) {
    McaState s{};
    s.nFineGain = 65000;
    EXPECT_EQ(int(s.nFineGain), 65000);
    McaStateZef z{};
    z.lTimePerChannel = 0xFFFFFFFFu;
    EXPECT_GT(z.lTimePerChannel, 0u);
}

TEST(McaRecords, EditionOneIsSornBelowSerial2911AndTolvFrom) {
    McaState s{};
    McaStateZef z{};
    // Two editions share this code, and only the serial number separates them.
    z.nEdition = edition::TolvOrSorn;
    s.nSerialNumber = 2910;
    EXPECT_EQ(EditionOf(z, s), Edition::Sorn);
    s.nSerialNumber = 2911;
    EXPECT_EQ(EditionOf(z, s), Edition::Tolv);
    z.nEdition = edition::Dalv;
    EXPECT_STREQ(EditionName(EditionOf(z, s)), "Dalv");
}

TEST(McaRecords, TemperatureMinus32768IsNotMeasured) {
    EXPECT_FALSE(TemperatureMeasured(kTemperatureNotMeasured));
    EXPECT_TRUE(TemperatureMeasured(0));
    // The raw value counts 1/128 degree: 3200 / 128 = 25.
    EXPECT_DOUBLE_EQ(TemperatureCelsius(128 * 25), 25.0);
}
