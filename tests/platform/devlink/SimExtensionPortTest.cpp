// The simulated ZEF's extension port on the manual clock: pulsers plugged to counters and triggers by the
// bench plug, counters fed from outside, the GPS receiver on the RS232 part, and the faults tests can inject.
#include "platform/gps/Nmea.h"
#include "tests/support/SimFixture.h"

#include <cmath>
#include <string>

using namespace devlink;
using namespace devlink::testing;

namespace {

constexpr int32_t kStamp = 1234567;

class ExtPort : public SimTest {
protected:
    void Ready(sim::Profile profile) {
        UseFresh(std::move(profile));
        backend->SetChargeLinkTime(false);
        Open();
    }
    static McaStateZefEx Ex() {
        McaStateZefEx r{};
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX(r), reply::Done);
        return r;
    }
    static McaStateZefEx2 Ex2() {
        McaStateZefEx2 r{};
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX2(r), reply::Done);
        return r;
    }
    static std::string Received(int16_t which = 0) {
        Rs232Receive rx{};
        EXPECT_EQ(QORN_QUERY_EXTENSION_RS232_RX(which, rx), reply::Done);
        return std::string(reinterpret_cast<const char*>(rx.byData),
                           size_t(std::max<int16_t>(0, rx.nReceived)));
    }
};

} // namespace

TEST_F(ExtPort, ThePlugLoopsEachPulserToTheCounterOfItsNumber) {
    struct Case {
        const char* what;
        Edition edition;
        std::array<uint8_t, 6> codes; // parts A to F
        int16_t line;                 // the pulser's line
        uint32_t period, width;
        int counter; // 1 to 3
        double perSecond;
    };
    const Case cases[] = {
        // Pulser 1 (part D) in 10 ns: 100000 x 10 ns = 1 ms.
        {"pulser 1 common start to counter 1", Edition::Tolv, {0, 0, 0, 1, 1, 0}, 3, 100000, 1000, 1, 1000},
        {"pulser 1 separate start to counter 1", Edition::Tolv, {0, 0, 0, 2, 1, 0}, 3, 100000, 1000, 1, 1000},
        // Pulser 2 (part B) counts in 10 us except on the Fesk edition.
        {"pulser 2 in 10 us to counter 2", Edition::Tolv, {0, 1, 1, 0, 0, 0}, 1, 400, 10, 2, 250},
        {"pulser 2 in 10 ns on the Fesk", Edition::Fesk, {0, 1, 1, 0, 0, 0}, 1, 400000, 10, 2, 250},
        {"a width not below the period gives no pulses",
         Edition::Tolv,
         {0, 0, 0, 1, 1, 0},
         3,
         1000,
         1000,
         1,
         0},
        // Counter 1 on part D itself sees the outside pulses; so does counter 3 beside pulser 3's part.
        {"counter 1 on part D from outside", Edition::Tolv, {0, 0, 0, 4, 0, 0}, 3, 100000, 1000, 1, 137},
        {"counter 2 on part B from outside", Edition::Tolv, {0, 5, 0, 0, 0, 0}, 1, 400, 10, 2, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ready(sim::ZefProfile(c.edition));
        ASSERT_EQ(QORN_SET_EXTENSION_PULSER_PERIOD(c.line, c.period), reply::Done);
        ASSERT_EQ(QORN_SET_EXTENSION_PULSER_WIDTH(c.line, c.width), reply::Done);
        const auto& k = c.codes;
        ASSERT_EQ(QORN_SET_EXTENSION_PORT(k[0], k[1], k[2], k[3], k[4], k[5]), reply::Done);
        clock.Advance(5000); // nothing counts before the measurement
        ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
        clock.Advance(10000);
        const McaStateZefEx ex = Ex();
        const uint32_t count = uint32_t(c.counter == 1 ? ex.lExtCounter1 : ex.lExtCounter2);
        const int32_t cps = c.counter == 1 ? ex.lExtCounter1Cps : ex.lExtCounter2Cps;
        EXPECT_NEAR(double(count), c.perSecond * 10, 1);
        EXPECT_EQ(cps, int32_t(c.perSecond));
    }
}

TEST_F(ExtPort, ASeparateStartPulserPluggedToATriggerStartsTheMeasurement) {
    Ready(sim::ZefProfile(Edition::Tolv));
    ASSERT_EQ(QORN_SET_EXTENSION_PULSER_PERIOD(3, 50000000), reply::Done); // one pulse each 0.5 s
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(0, 0, 0, 2, 2, 0), reply::Done);     // pulser 1 separate, trigger 1
    ASSERT_EQ(QORN_START_ACQUIRE(int16_t(startcode::Single | startcode::TriggerE), kStamp), reply::Done);
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nAcquisitionState, acqstate::WaitingForTrigger);
    clock.Advance(600);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nAcquisitionState, acqstate::Running);

    // A common-start pulser starts only with the measurement, so it cannot trigger it.
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(0, 0, 0, 1, 2, 0), reply::Done);
    ASSERT_EQ(QORN_START_ACQUIRE(int16_t(startcode::Single | startcode::TriggerE), kStamp), reply::Done);
    clock.Advance(60000);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nAcquisitionState, acqstate::WaitingForTrigger);
}

TEST_F(ExtPort, TheGpsPositionArrivesOnlyAtTheReceiversRateAndFormat) {
    // A receiving part reads as many bytes as its own frames fit in the time the sentences took.
    struct Case {
        int16_t divisor;
        uint8_t format;
        bool legible;
        double bytesPerSent;
    };
    const Case cases[] = {
        {1302, 0x03, true, 1},          // 4800 Bd, 8 data bits, no parity, one stop bit
        {1302, 0x07, true, 1},          // two stop bits: the UART checks the first
        {651, 0x03, false, 2},          // 9600 Bd
        {2604, 0x07, false, 0.5},       // 2400 Bd
        {1302, 0x02, false, 10 / 9.0},  // 7 data bits
        {1302, 0x1B, false, 10 / 11.0}, // even parity
        {1302, 0x0B, false, 10 / 11.0}, // odd parity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        SCOPED_TRACE(int(c.format));
        Ready(sim::ZefProfile(Edition::Tolv));
        EXPECT_EQ(Received(), "") << "part A is off";
        ASSERT_EQ(QORN_SET_EXTENSION_RS232(c.divisor, c.format), reply::Done);
        ASSERT_EQ(QORN_SET_EXTENSION_PORT(4, 0, 0, 0, 0, 0), reply::Done);
        clock.Advance(3500);
        const std::string text = Received();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\0'), std::string::npos);
        // The same moment read at the receiver's own rate and format.
        ASSERT_EQ(QORN_SET_EXTENSION_RS232(1302, 0x03), reply::Done);
        const double sent = double(Received().size());
        EXPECT_NEAR(double(text.size()), std::min(1024.0, sent * c.bytesPerSent), 2);
        const auto p = gps::LastPosition(text);
        ASSERT_EQ(p.has_value(), c.legible);
        if (c.legible) {
            EXPECT_NEAR(p->latitude, 52.25, 1e-6);
            EXPECT_NEAR(p->longitude, 13.5, 1e-6);
            EXPECT_EQ(text.substr(0, 7), "$GPRMC,") << "listening began with the first full second";
            EXPECT_EQ(p->kind, "$GPGGA") << "the fix with its altitude comes last";
            EXPECT_LE(text.size(), 1024u);
        }
    }
}

TEST_F(ExtPort, ASlowReceiverSendsNoFasterThanItsRateAllows) {
    sim::Profile p = sim::ZefProfile(Edition::Tolv);
    p.gpsBaudRate = 1200; // about 150 characters of a GGA and an RMC sentence take more than one second
    Ready(p);
    ASSERT_EQ(QORN_SET_EXTENSION_RS232(5208, 0x03), reply::Done);
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(0, 0, 4, 0, 0, 0), reply::Done); // part C receives
    clock.Advance(10000);
    const std::string text = Received();
    size_t ggas = 0;
    for (size_t at = text.find("$GPGGA"); at != std::string::npos; at = text.find("$GPGGA", at + 1))
        ++ggas;
    EXPECT_EQ(ggas, 5u) << "a pair every 2 s: 150 characters need 1.25 s at 120 characters a second";
    EXPECT_TRUE(gps::LastPosition(text).has_value());
}

TEST_F(ExtPort, BufferingKeepsWhatTheMeasurementReceived) {
    Ready(sim::ZefProfile(Edition::Tolv));
    ASSERT_EQ(QORN_SET_EXTENSION_RS232(1302, 0x03), reply::Done);
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(5, 0, 0, 0, 0, 0), reply::Done); // RS232 with data buffering
    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(4000);
    ASSERT_EQ(QORN_STOP_ACQUIRE(), reply::Done);
    const std::string kept = Received(1);
    clock.Advance(20000);
    EXPECT_EQ(Received(1), kept);
    EXPECT_NE(Received(0), kept) << "the current data goes on";
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(4, 0, 0, 0, 0, 0), reply::Done); // without buffering
    EXPECT_EQ(Received(1), Received(0));
}

TEST_F(ExtPort, InjectedFaultsShowInTheRecords) {
    Ready(sim::ZefProfile(Edition::Tolv));
    Analyser().InjectOverCurrent(status::OverCurrentN12);
    McaState s{};
    McaPower pw{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    ASSERT_EQ(QORN_QUERY_POWER(pw), reply::Done);
    EXPECT_EQ(s.byStatusFlags & 0xF0, 0x20);
    EXPECT_EQ(pw.lPreampCurrentN12, 250);
    EXPECT_EQ(pw.lPreampCurrentP24, 0) << "a Tolv has no 24 V supplies";
    EXPECT_LT(pw.lPreampCurrentP12, 100);
    Analyser().InjectOverCurrent(0);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.byStatusFlags & 0xF0, 0);

    ASSERT_EQ(QORN_START_ACQUIRE(startcode::Single, kStamp), reply::Done);
    clock.Advance(2000);
    Analyser().InjectHardwareFailure(true);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nAcquisitionState, acqstate::HardwareFailure);
    const int32_t realTime = s.lRealTime;
    clock.Advance(5000);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.lRealTime, realTime) << "the failed analyser stopped counting";
    Analyser().InjectHardwareFailure(false);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nAcquisitionState, 0);

    QStringList errors;
    const auto profiles = sim::ParseSimSetting(
        QStringLiteral("zef:overcurrent=0x80:failure=1:gpsbaud=9600;zef:overcurrent=3"), &errors);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].overCurrent, 0x80);
    EXPECT_TRUE(profiles[0].hardwareFailure);
    EXPECT_EQ(profiles[0].gpsBaudRate, 9600);
    EXPECT_EQ(errors.size(), 1) << "over-current bits are those of the four supplies";
}

// Firmware 21.xx (the Fesk) also pulses the pin-5 source (mode 2), which meters the thermistor as mode 1
// does; older firmware takes any value but 0 as on.
TEST_F(ExtPort, OnlyTheNewestFirmwarePulsesThePin5Source) {
    struct Case {
        Edition edition;
        uint8_t sent;
        int16_t mode;
    };
    for (const Case c : {Case{Edition::Tolv, 2, 1}, Case{Edition::Fesk, 2, 2}, Case{Edition::Fesk, 1, 1},
                         Case{Edition::Fesk, 0, 0}}) {
        Ready(sim::ZefProfile(c.edition));
        ASSERT_EQ(QORN_SET_PIN5_CURRENT_SOURCE(c.sent), reply::Done);
        McaPower pw{};
        ASSERT_EQ(QORN_QUERY_POWER(pw), reply::Done);
        EXPECT_EQ(pw.nPin5Mode, c.mode) << int(c.edition) << " sent " << int(c.sent);
        // A source of 100 uA into the thermistor of about 1 kOhm gives about 0.1 V; the sensor gives 1.25 V.
        const double v5 = (pw.nPin5Reading - pw.byPin5Offset) / 3200.0 / (1 + pw.byPin5Gain / 1000.0);
        EXPECT_NEAR(v5, c.mode == 0 ? 1.25 : 0.1, 0.05) << int(c.edition) << " sent " << int(c.sent);
    }
}

TEST_F(ExtPort, ThePin5ThermistorReadsTheDetectorsTemperature) {
    Ready(sim::ZefProfile(Edition::Tolv));
    ASSERT_EQ(QORN_SET_PIN5_CURRENT_SOURCE(1), reply::Done);
    McaPower pw{};
    McaStateZef z{};
    ASSERT_EQ(QORN_QUERY_POWER(pw), reply::Done);
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    // The program's reading: V5 = (raw - offset) / scale / gain, Ir = source / 10000 - V5 / input resistance,
    // R = V5 x 1000 / Ir, T = 3530 / ln(R / 0.00721) - 273.15.
    const double v5 =
        (pw.nPin5Reading - pw.byPin5Offset) / double(pw.nPin5Scale) / (1 + pw.byPin5Gain / 1000.0);
    const double ir = pw.nPin5CurrentSource / 10000.0 - v5 / pw.nPin5InputResistance;
    const double r = v5 * 1000 / ir;
    EXPECT_NEAR(3530 / std::log(r / 0.00721) - 273.15, TemperatureCelsius(z.nDetectorTemperature), 0.2);
}
