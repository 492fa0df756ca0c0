// The link to the simulated analysers: opening silently or through the port selection, what the opening
// reports, the time each call costs, time-outs, the firmware gates of the queries, and the companion
// libraries' calls.
#include "platform/zef_tools/ZefTools.h"
#include "tests/support/SimFixture.h"

#include <cstring>

using namespace devlink;
using namespace devlink::testing;
using sim::KibProfile;
using sim::Profile;
using sim::ZefProfile;

// The analyser asked for is second in the list, so a match on port code 1 shows that the search
// goes by serial number and not by order. The opening writes the port and baud rate it found back
// into the parameters.
TEST_F(SimTest, SilentOpeningFindsTheAnalyserByItsNumberAndReportsPortAndBaudRate) {
    Profile kib = KibProfile();
    kib.baudRate = 38400;
    Use({ZefProfile(Edition::Tolv), kib});

    LinkParameters p = Open(1187);
    EXPECT_EQ(p.nPortCode, 1);
    EXPECT_EQ(p.lBaudRate, 38400);
    EXPECT_EQ(p.lFixedValue284, 1050) << "what the library does not report stays as sent";
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nSerialNumber, 1187);
    EXPECT_FALSE(IsZefState(s));
    EXPECT_EQ(COMM_CLOSE(), reply::Done);

    p = Open(0); // no number: the first analyser that answers
    EXPECT_EQ(p.nPortCode, port::Usb);
    EXPECT_EQ(p.lBaudRate, 3000000);
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_TRUE(IsZefState(s));
    EXPECT_EQ(s.nSerialNumber, 3120);

    // Neither profile has this number, so the search ends without a match. COMM_INIT_SELECT
    // answers zero for failure and nonzero for success, unlike the calls that return a reply code.
    LinkParameters none = SilentLink(4711);
    EXPECT_EQ(COMM_INIT_SELECT(none, 1000, 4, 0), 0);
    // The link to 3120 was still open when the failed opening began, so this also shows that an
    // opening gives up the former link first.
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::NotConnected) << "a failed opening leaves no link open";
    EXPECT_EQ(GET_USB_CHARGER(), 0);
}

TEST_F(SimTest, PortSelectionListsEveryAnalyserAndOpensTheChosenOne) {
    Use({ZefProfile(Edition::Dalv), KibProfile()});
    std::vector<PortChoice> offered;
    uintptr_t owner = 0;
    // The handler returns an index into the offered choices, counted from 0: 1 picks COM1. It
    // captures this variable by reference, so assigning to it later changes the reply without
    // installing a new handler.
    std::optional<int> answer = 1;
    InstallPortSelectionHandler([&](const std::vector<PortChoice>& choices, uintptr_t window) {
        offered = choices;
        owner = window;
        return answer;
    });
    LinkParameters p = SilentLink(0);
    // Zero lets the opening ask the installed handler, which also receives the window value given
    // as the last argument.
    p.nNoDialog = 0;
    EXPECT_NE(COMM_INIT_SELECT(p, 1000, 4, 0x4242), 0);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(owner, 0x4242u);
    EXPECT_EQ(offered[0].port, "Ethernet");
    EXPECT_EQ(offered[0].description, "MCA-ZEF Dalv, serial number 5021");
    EXPECT_EQ(offered[1].port, "COM1");
    EXPECT_EQ(p.nPortCode, 1);
    EXPECT_EQ(Analyser().SerialNumber(), 1187);

    answer = std::nullopt; // cancelled
    p = SilentLink(0);
    p.nNoDialog = 0;
    EXPECT_EQ(COMM_INIT_SELECT(p, 1000, 4, 0x4242), 0);
    EXPECT_EQ(backend->Connected(), nullptr);
    // The installed handler refers to locals of this test, so it is taken out before they go out
    // of scope.
    InstallPortSelectionHandler({});
}

TEST_F(SimTest, EachCallCostsItsBytesAtTheLinksBaudRate) {
    Profile kib = KibProfile();
    kib.baudRate = 38400;
    Use(kib);
    Open();
    uint32_t values[32];
    const int64_t before = clock.NowMs();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(QORN_QUERY_SPECTRA_EX(int16_t(32 * i), 1, 1, values), reply::Done);
    // 144 bytes at 38400 Bd, the serial line's turnaround and the analyser's millisecond: 40.5 ms a block.
    EXPECT_EQ(clock.NowMs() - before, 405);

    Use(ZefProfile(Edition::Tolv)); // USB at 3 MBd
    Open();
    const int64_t usbBefore = clock.NowMs();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(QORN_QUERY_SPECTRA_EX(int16_t(32 * i), 1, 1, values), reply::Done);
    // At ten bits a byte, 144 bytes take 0.48 ms at 3 MBd, yet a call costs about 1.98 ms. The
    // fixed part of a call, about 1.5 ms, outweighs its bytes here.
    EXPECT_NEAR(double(clock.NowMs() - usbBefore), 198.0, 1.0);
}

TEST_F(SimTest, ACallLongerThanTheTimeOutFailsWhenTheTimeOutHasPassed) {
    Use(ZefProfile(Edition::Ristel)); // memory card, firmware 0x1507
    Open();
    int64_t before = clock.NowMs();
    EXPECT_EQ(QORN_DELETE_MCA_STATE(), reply::TimedOut);
    EXPECT_EQ(clock.NowMs() - before, 1000);
    // The deletion takes at least 9 s, so it can succeed only with a time-out well above the 1 s
    // in force until now.
    ASSERT_EQ(SET_TIMEOUT(30000), reply::Done);
    before = clock.NowMs();
    EXPECT_EQ(QORN_DELETE_MCA_STATE(), reply::Done);
    EXPECT_GE(clock.NowMs() - before, 9000);

    // After a reset the first mode switch rewrites the memory card.
    ASSERT_EQ(SET_TIMEOUT(1000), reply::Done);
    ASSERT_EQ(QORN_RESET(), reply::Done);
    EXPECT_EQ(QORN_SET_MODE_MCS(), reply::TimedOut);
    // The switch that timed out may already have set off the rewriting. Another reset makes the
    // next switch a first one again, so the longer time-out is tried against the slow case.
    ASSERT_EQ(QORN_RESET(), reply::Done);
    ASSERT_EQ(SET_TIMEOUT(10000), reply::Done);
    EXPECT_EQ(QORN_SET_MODE_MCS(), reply::Done);
    // With the short time-out back in force, a switch that still rewrote the card would time out
    // as the first one did.
    ASSERT_EQ(SET_TIMEOUT(1000), reply::Done);
    EXPECT_EQ(QORN_SET_MODE_MCA(), reply::Done) << "later switches are quick again";
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nMode, mode::Mca);
}

TEST_F(SimTest, LinkParametersTellUsbAndTheBaudRate) {
    Use({ZefProfile(Edition::Tolv), KibProfile()});
    Open(3120);
    CommParameter c{kCommParameterBaudRate, 0, 0};
    EXPECT_EQ(GET_COMM_PARAM(c), reply::Done);
    // nValid tells whether lValue holds an answer, so it has to be looked at before the value is
    // used.
    EXPECT_NE(c.nValid, 0);
    EXPECT_EQ(c.lValue, 3000000);
    // The USB calls answer -1 for yes or success and 0 for no, so their results must not be
    // compared with reply::Done.
    EXPECT_EQ(IS_CURRENT_USB_PORT(), -1);
    int32_t latency = 0;
    EXPECT_EQ(GET_CURRENT_LATENCY_TIMER(latency), -1);
    EXPECT_EQ(latency, 16);
    EXPECT_EQ(SET_CURRENT_LATENCY_TIMER(64), -1);
    EXPECT_EQ(GET_CURRENT_LATENCY_TIMER(latency), -1);
    EXPECT_EQ(latency, 64);
    c = {11, 0, 0};
    GET_COMM_PARAM(c);
    EXPECT_EQ(c.nValid, 0) << "only the baud rate is known";

    Open(1187); // a serial port: no USB, no latency timer
    EXPECT_EQ(IS_CURRENT_USB_PORT(), 0);
    EXPECT_EQ(GET_CURRENT_LATENCY_TIMER(latency), 0);
}

TEST_F(SimTest, QueriesFollowModelAndFirmware) {
    struct Case {
        uint16_t firmware;
        bool ex2, ex3;
    };
    // The versions sit on both sides of each gate: EX2 begins at 0x1400, while EX3 and the trigger
    // parameter begin together at 0x2001.
    for (const Case c : {Case{0x13FF, false, false}, Case{0x1400, true, false}, Case{0x2000, true, false},
                         Case{0x2001, true, true}}) {
        Profile p = ZefProfile(Edition::Tolv);
        p.firmwareVersion = c.firmware;
        Use(p);
        Open();
        McaStateZefEx2 ex2;
        McaStateZefEx3 ex3;
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX2(ex2) == reply::Done, c.ex2) << std::hex << c.firmware;
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX3(ex3) == reply::Done, c.ex3) << std::hex << c.firmware;
        EXPECT_EQ(QORN_SET_TRIGGER_PARAM(3, 100) == reply::Done, c.ex3) << std::hex << c.firmware;
        McaStateZef z{};
        ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
        EXPECT_EQ(uint16_t(z.nFirmwareVersion), c.firmware);
    }

    Use(KibProfile());
    Open();
    McaStateZef z;
    EXPECT_EQ(QORN_QUERY_STATEZEF(z), reply::NotSupported);
    McaVoltageCurrentEx vc{};
    // The size goes in as the room in the caller's record and is checked afterwards as the length
    // reported back.
    int32_t size = sizeof vc;
    ASSERT_EQ(QORN_QUERY_VOLTAGE_CURRENT_EX(vc, size), reply::Done) << "hardware 0x04xx reports them";
    EXPECT_EQ(size, 132);
    EXPECT_NEAR(vc.lDetectorTemperature, 230, 2);
    EXPECT_EQ(QORN_SET_THRESHOLD_TENTHS(30), reply::NotSupported);
}

TEST_F(SimTest, DetectorInformationNamesTheDetector) {
    Use(ZefProfile(Edition::Fesk));
    Open();
    DetectorInfo info;
    // The pattern makes bytes that the query leaves alone visible: a reserved byte still reading
    // 0x55 would show a block filled only in part.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(QORN_QUERY_DETECTOR_INFO(0, info), reply::Done);
    EXPECT_STREQ(info.byTypeName, "LaBr3(Ce) 1.5\"x1.5\"");
    EXPECT_EQ(info.nMaterial, material::LaBr3);
    EXPECT_EQ(info.nPolarity, 0);
    EXPECT_EQ(info.reserved60[963], 0) << "the block is filled whole";

    Use(ZefProfile(Edition::Sorn)); // no detector information
    Open();
    EXPECT_EQ(QORN_QUERY_DETECTOR_INFO(0, info), reply::NotSupported);
}

TEST_F(SimTest, OscilloscopeResetGivesTheAnalyserBackWithItsFormerTag) {
    Profile p = ZefProfile(Edition::Tolv);
    p.oscilloscopeMode = true;
    Use(p);
    Open();
    // The first letter goes into the lowest byte, which gives 0x52544C56 here. User data words are
    // compared as such numbers, so the order of the letters matters.
    const int32_t vltr = 'V' | 'L' << 8 | 'T' << 16 | 'R' << 24;
    int32_t words[16];
    ASSERT_EQ(QORN_QUERY_USER_DATA(0, words), reply::Done);
    EXPECT_EQ(words[4], int32_t('O' | 'S' << 8 | 'C' << 16 | 'I' << 24));
    words[3] = vltr; // the tag the oscilloscope tool displaced
    ASSERT_EQ(QORN_SET_USER_DATA(3, vltr), reply::Done);

    // The reset takes the displaced tag from word 3, puts it back into word 4 over the
    // oscilloscope's own tag and clears word 3. It returns nonzero on success.
    EXPECT_NE(zef_tools::ResetMcaZefOscilloscope(), 0);
    ASSERT_EQ(QORN_QUERY_USER_DATA(0, words), reply::Done);
    EXPECT_EQ(words[4], vltr);
    EXPECT_EQ(words[3], 0);
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_EQ(s.nMode, mode::Mcs);

    COMM_CLOSE();
    EXPECT_EQ(zef_tools::ResetMcaZefOscilloscope(), 0) << "without a link it fails";
}

TEST_F(SimTest, DebugTextIsOneNulEndedTextWithinTheBuffer) {
    Use(ZefProfile(Edition::Tolv));
    Open();
    char buffer[1000];
    // Without a NUL from the call, the filler would make strnlen return the full 1000, and the
    // length check below would stop the test before the text is built.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(zef_tools::GetMcaZefDebugInfo(buffer, 1000), reply::Done);
    const size_t length = strnlen(buffer, sizeof buffer);
    ASSERT_LT(length, sizeof buffer);
    const std::string text(buffer, length);
    EXPECT_NE(text.find("Serial number:            3120\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Firmware:                 20.03\r\n"), std::string::npos) << text;

    char tiny[16];
    // A text too long for the buffer is cut and not refused: 16 bytes hold 15 characters and the
    // closing NUL.
    zef_tools::GetMcaZefDebugInfo(tiny, 16);
    EXPECT_EQ(strnlen(tiny, 16), 15u);
}
