/*
 * Checks the decisions behind the connection and quit dialog without opening a window. Connection
 * facts go into DescribeMode, which picks a mode and returns the texts, buttons, focus and help
 * context for it; the outcome functions then say where an answer leads from that mode. Most tests
 * start from the facts of a healthy analyser and change the few fields that matter to them. Mode
 * numbers and their order are part of what is checked, since several expectations compare modes by
 * range.
 */
#include "core/InOutModes.h"

#include <gtest/gtest.h>

namespace {

using namespace core::inout;

// Zef() stores this mark where Kib() stores an ordinary firmware version.
constexpr int16_t kZefMark = int16_t(devlink::kZefFirmwareMark);

// Facts of an online ZEF with nothing wrong and no high voltage; what is not set here keeps its
// default, and the tests override single fields afterwards.
ConnectionFacts Zef(int16_t edition, uint16_t serial, const QString& tag = QStringLiteral("VLTR")) {
    ConnectionFacts f;
    f.online = true;
    f.connectState.nFirmwareVersion = kZefMark;
    f.connectState.nSerialNumber = serial;
    f.connectZef.nEdition = edition;
    f.portName = QStringLiteral("USB");
    f.deviceAppTag = tag;
    // Worked out here because DescribeMode takes the permission as a given fact. The trailing
    // space belongs to the four-character tag "MCS ".
    f.tagAllowsKeeping = tag == QLatin1String("VLTR") || tag == QLatin1String("MCS ");
    return f;
}

ConnectionFacts Kib(uint16_t serial) {
    ConnectionFacts f;
    f.online = true;
    f.connectState.nFirmwareVersion = 0x0312;
    f.connectState.nSerialNumber = serial;
    f.portName = QStringLiteral("COM3");
    f.deviceAppTag = QStringLiteral("VLTR");
    f.tagAllowsKeeping = true;
    return f;
}

TEST(InOutModesTest, ConnectedTextNamesModelEditionSerialPortAndPreviousProgram) {
    struct Case {
        ConnectionFacts facts;
        QString first;
    };
    // Editions 0 and 7 have no name, so the model stands alone before the serial number. 40000
    // does not fit a signed 16-bit number and shows as 40000 - 65536 = -25536.
    const Case cases[] = {
        {Zef(1, 2910), "Connected with MCA-ZEFSorn#2910 via USB"},
        {Zef(1, 2911), "Connected with MCA-ZEFTolv#2911 via USB"},
        {Zef(2, 4100), "Connected with MCA-ZEFRistel#4100 via USB"},
        {Zef(3, 5200), "Connected with MCA-ZEFDalv#5200 via USB"},
        {Zef(4, 6300), "Connected with MCA-ZEFFesk#6300 via USB"},
        {Zef(0, 3120), "Connected with MCA-ZEF#3120 via USB"},
        {Zef(7, 3120), "Connected with MCA-ZEF#3120 via USB"},
        {Zef(1, 40000), "Connected with MCA-ZEFSorn#-25536 via USB"}, // the serial is read as signed
        {Kib(812), "Connected with MCA-KIB#812 via COM3"},
    };
    for (const auto& c : cases) {
        // ShowState asks DescribeMode to choose the mode from the facts; the mode it settled on
        // comes back in d.mode.
        const ModeDisplay d = DescribeMode(mode::ShowState, c.facts);
        EXPECT_EQ(d.info, c.first + "\r\rPrevious application mode was: Veltra") << c.first.toStdString();
        EXPECT_EQ(d.mode, mode::KeepHvOff);
    }
}

TEST(InOutModesTest, PreviousApplicationLineForEveryTag) {
    const std::pair<const char*, const char*> lines[] = {
        {"DRMO", "Dramosa"},
        {"0000", "basic state"},
        {"FALT", "Faltiro"},
        {"VLTA", "Toskelin"},
        {"VLTR", "Veltra"},
        {"BAVN", "Bavunet"},
        {"KNOF", "Knofelt"},
        {"MIRD", "Mirdavo"},
        {"PELV", "Pelvatri"},
        {"ZUBR", "Zubrino"},
        {"LUPR", "Luprano"},
        {"HOLT", "Holtemar"},
        {"MCS ", "MCS "},
        {"ab", "ab"},
        {"", ""},
    };
    // Tags without a program name come out as they went in: "MCS " keeps its space, "ab" stays
    // short, and an empty tag leaves the bare prefix.
    for (const auto& [tag, name] : lines)
        EXPECT_EQ(PreviousApplicationLine(tag), QStringLiteral("Previous application mode was: ") + name);
}

TEST(InOutModesTest, HighVoltageAndMeasurementLinesChooseKeepModes) {
    struct Case {
        int32_t volts;
        int16_t acquisition;
        const char* line; // after the previous-application line; "" none
        int16_t mode;
    };
    // The voltage alone picks the mode and the acquisition state picks the wording. Only a reading
    // above zero counts as on: 1 V gives KeepHvOn, while -3 V gives KeepHvOff and no mention of
    // HV.
    const Case cases[] = {
        {0, 0, "", mode::KeepHvOff},
        {0, 2, "Qorn is collecting data!", mode::KeepHvOff},
        {-3, 7, "Qorn is waiting for trigger!", mode::KeepHvOff},
        {1, 0, "HV is on!", mode::KeepHvOn},
        {850, 2, "HV on - Qorn is collecting data!", mode::KeepHvOn},
        {850, 7, "HV on - Qorn is waiting for trigger!", mode::KeepHvOn},
    };
    for (const auto& c : cases) {
        ConnectionFacts f = Zef(1, 3120);
        f.connectPower.lHighVoltage = c.volts;
        f.connectState.nAcquisitionState = c.acquisition;
        const ModeDisplay d = DescribeMode(mode::ShowState, f);
        // With no extra line the text has to end right after "Veltra", so a separator left
        // dangling would fail the check as well.
        const QString tail = *c.line ? QStringLiteral("\r\r") + c.line : QString();
        EXPECT_TRUE(d.info.endsWith("mode was: Veltra" + tail)) << d.info.toStdString();
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.helpContext, 2007);
        EXPECT_EQ(d.request, "Reset Qorn and clear all spectra?");
        EXPECT_TRUE(d.request2.isEmpty());
        EXPECT_EQ(d.ok.caption, "Yes");
        EXPECT_EQ(d.cancel.caption, "No");
        // No has the focus, so pressing Return without reading the question does not clear the
        // spectra.
        EXPECT_EQ(d.focus, Focus::Cancel);
        EXPECT_EQ(d.escape, Escape::Cancel);
        EXPECT_TRUE(d.hideBlink);
    }
}

// Keeping the setup needs a tag that allows it and an analyser that is not busy. If either fails,
// the reset question replaces the offer, and the voltage again chooses between the on and off
// variants: "DRMO" at 900 V gives ResetHvOn, "0000" at 0 V gives ResetHvOff.
TEST(InOutModesTest, ForeignTagOrBusyZefRequiresTheReset) {
    struct Case {
        ConnectionFacts facts;
        int32_t volts;
        int16_t mode;
    };
    ConnectionFacts busy = Zef(2, 4100);
    busy.connectZef.nBusy = 1;
    ConnectionFacts busyKib = Kib(812);
    busyKib.connectZef.nBusy = 1; // only a ZEF reports itself busy
    const Case cases[] = {
        {Zef(1, 3120, "0000"), 0, mode::ResetHvOff},
        {Zef(1, 3120, "DRMO"), 900, mode::ResetHvOn},
        {busy, 0, mode::ResetHvOff},
        {Zef(1, 3120, "MCS "), 0, mode::KeepHvOff},
        {busyKib, 0, mode::KeepHvOff},
    };
    // Taken by value because the table is const and the voltage is written into the facts below.
    for (auto c : cases) {
        c.facts.connectPower.lHighVoltage = c.volts;
        const ModeDisplay d = DescribeMode(mode::ShowState, c.facts);
        EXPECT_EQ(d.mode, c.mode);
        // Relies on the numbering: both reset modes stand at or above ResetHvOn, both keep modes
        // below it.
        if (c.mode >= mode::ResetHvOn) {
            EXPECT_EQ(d.helpContext, 2008);
            // The reset question moves to the second request line here, because the first one has
            // to warn that No gives up the connection.
            EXPECT_EQ(d.request2, "Reset Qorn and clear all spectra?");
            EXPECT_EQ(d.request, "No will disconnect the Qorn again!");
        } else {
            EXPECT_EQ(d.helpContext, 2007);
        }
    }
}

TEST(InOutModesTest, FailuresAtConnection) {
    struct Case {
        int16_t acquisition;
        uint8_t status;
        uint8_t statusHigh;
        int16_t inhibit;
        bool firstDisplay;
        int16_t mode;
        int32_t help;
        const char* request;
    };
    // The rows fix which cause wins. Acquisition state 5 beats everything else; then status bits
    // 0x04 and 0x08 beat the inhibit signal, so 0x04 with inhibit gives help 2004 and not 2005;
    // inhibit alone gives 2005. Acquisition state 6 and other status bits, high byte included,
    // fall through to 2006.
    const Case cases[] = {
        {5, 0x0C, 0, 1, true, mode::HardwareFailure, 2003, ""}, // the hardware failure wins
        {5, 0, 0, 0, false, mode::HardwareFailure, 2003, ""},
        {6, 0, 0, 0, true, mode::PowerFailure, 2006, "Failure. Please go to diagnostics."},
        {0, 0x04, 0, 1, true, mode::PowerFailure, 2004,
         "Low battery or shut down. Please go to diagnostics."},
        {0, 0x08, 0, 0, true, mode::PowerFailure, 2004,
         "Low battery or shut down. Please go to diagnostics."},
        {0, 0x00, 0, 1, true, mode::PowerFailure, 2005, "HV inhibit. Please check detector."},
        {0, 0x01, 0, 0, true, mode::PowerFailure, 2006, "Failure. Please go to diagnostics."},
        {0, 0x00, 0x01, 0, true, mode::PowerFailure, 2006, "Failure. Please go to diagnostics."},
        {6, 0x04, 0, 1, false, mode::KeepHvOff, 2007,
         "Reset Qorn and clear all spectra?"}, // after "Continue"
    };
    for (const auto& c : cases) {
        ConnectionFacts f = Zef(1, 3120);
        f.connectState.nAcquisitionState = c.acquisition;
        f.connectState.byStatusFlags = c.status;
        // A set bit in this byte is a power failure even when byStatusFlags is 0.
        f.connectState.reserved95[0] = c.statusHigh;
        f.connectState.nHvInhibitSignal = c.inhibit;
        // False stands for a showing after "Continue". A power failure is then passed over, so the
        // operator reaches the connected state instead of the same notice again; a hardware
        // failure is reported regardless.
        f.firstDisplay = c.firstDisplay;
        const ModeDisplay d = DescribeMode(mode::ShowState, f);
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.helpContext, c.help);
        EXPECT_EQ(d.request, c.request);
        // Holds for the failure modes too, although their Cancel button is hidden; there Escape
        // has no visible button to press.
        EXPECT_EQ(d.escape, Escape::Cancel);
        if (c.mode == mode::HardwareFailure) {
            EXPECT_EQ(d.info, "MCA hardware failure!");
            // Tells the caller to close the link. A power failure leaves it open, since the
            // operator can continue with the analyser.
            EXPECT_TRUE(d.giveUpLink);
            // An empty caption means that the button keeps the text it was designed with.
            EXPECT_TRUE(d.ok.caption.isEmpty()) << "keeps OK";
        } else if (c.mode == mode::PowerFailure) {
            EXPECT_EQ(d.info, "MCA power failure!");
            EXPECT_EQ(d.ok.caption, "Continue");
            EXPECT_FALSE(d.giveUpLink);
        }
        // Covers both failure modes, which are numbered below the connected ones. They are notices
        // with a single answer, so the one button is centred and focused.
        if (c.mode <= mode::PowerFailure) {
            EXPECT_FALSE(d.cancel.visible);
            EXPECT_EQ(d.ok.place.kind, Place::Centred);
            EXPECT_EQ(d.focus, Focus::Ok);
        }
    }
}

TEST(InOutModesTest, OfflineAsksToReconnectOrToConnectAnother) {
    ConnectionFacts f;
    f.online = false;
    ModeDisplay d = DescribeMode(mode::ShowState, f);
    EXPECT_EQ(d.mode, mode::Reconnect);
    EXPECT_EQ(d.helpContext, 2002);
    EXPECT_EQ(d.request, "Reconnect Qorn?");
    EXPECT_EQ(d.comm, "Check communication cable and Qorn power!");
    EXPECT_TRUE(d.blink);
    EXPECT_TRUE(d.showComm);
    EXPECT_FALSE(d.infoVisible);
    EXPECT_TRUE(d.okFirstInTabOrder);
    EXPECT_EQ(d.focus, Focus::Ok);
    EXPECT_EQ(d.ok.caption, "Yes");
    EXPECT_EQ(d.cancel.caption, "No");
    // Only the reason for being offline changes, yet the help context and question change with it,
    // and the cable hint goes because the cable is not at fault.
    f.operatedElsewhere = true;
    d = DescribeMode(mode::ShowState, f);
    EXPECT_EQ(d.helpContext, 2001);
    EXPECT_EQ(d.request, "Connect another Qorn?");
    EXPECT_TRUE(d.comm.isEmpty());
}

// Three things must hold together: the firmware field carries the ZEF mark, at least one
// connection is counted, and the connection flag is 0, meaning it is not ours. The test starts
// with all three and breaks them one at a time; the KIB is not reported even with a count of 3.
TEST(InOutModesTest, OperatedElsewhereOnlyForAZefHeldByAnotherConnection) {
    ConnectionFacts f = Zef(1, 3120);
    f.connectZef.nConnectionCount = 1;
    f.connectZef.nSerialNumber = 3120;
    EXPECT_TRUE(IsOperatedElsewhere(f.connectState, f.connectZef));
    EXPECT_EQ(OperatedElsewhereText(f.connectZef),
              "! ! ! Qorn not connected ! ! !\rMCA-ZEF#3120 is currently operated by another application!");
    f.connectZef.nConnectionFlag = 1;
    EXPECT_FALSE(IsOperatedElsewhere(f.connectState, f.connectZef));
    f.connectZef.nConnectionFlag = 0;
    f.connectZef.nConnectionCount = 0;
    EXPECT_FALSE(IsOperatedElsewhere(f.connectState, f.connectZef));
    ConnectionFacts k = Kib(812);
    k.connectZef.nConnectionCount = 3;
    EXPECT_FALSE(IsOperatedElsewhere(k.connectState, k.connectZef));
}

TEST(InOutModesTest, QuitQuestionsAndNotices) {
    struct Case {
        int16_t mode;
        // Goes into liveAcquisitionState, not into the state read at connection. Modes 10 and 12
        // change their wording with it: 2 is a running measurement, 7 one that waits for its
        // trigger.
        int16_t live;
        int32_t help;
        const char* info;
        const char* request;
        ButtonLook ok, cancel, mistake;
        Focus focus;
        Escape escape;
    };
    // The looks shared by the three-way quit questions, where Yes goes on, No leaves things as
    // they are, and the third button calls off quitting.
    const ButtonLook yes4{true, "Yes", {Place::Fiftieths, 4}};
    const ButtonLook no16{true, "No", {Place::Fiftieths, 16}};
    const ButtonLook mistake28{true, "", {Place::Fiftieths, 28}};
    const ButtonLook hidden{false, "", {}};
    const ButtonLook centred{true, "", {Place::Centred, 0}};
    const Case cases[] = {
        {9,
         0,
         2101,
         "Spectrum unsaved!",
         "Exit?",
         {true, "Yes", {}},
         {true, "No", {}},
         hidden,
         Focus::Cancel,
         Escape::Cancel},
        {10, 2, 2104, "Measurement still running!", "Stop measurement?", yes4, no16, mistake28, Focus::Ok,
         Escape::Mistake},
        {10, 7, 2110, "MCA is still waiting for trigger!", "Stop waiting?", yes4, no16, mistake28, Focus::Ok,
         Escape::Mistake},
        {11, 0, 2105, "HV is on!", "Turn off HV?", yes4, no16, mistake28, Focus::Ok, Escape::Mistake},
        {12, 2, 2106, "Measurement still running - HV is on!", "Stop Measurement and turn off HV?", yes4,
         no16, mistake28, Focus::Ok, Escape::Mistake},
        {12, 7, 2111, "MCA is still waiting for trigger - HV is on!", "Stop waiting and turn off HV?", yes4,
         no16, mistake28, Focus::Ok, Escape::Mistake},
        {13,
         0,
         2102,
         "Don't forget switch off the Qorn!",
         "",
         {true, "", {Place::Fiftieths, 11}},
         hidden,
         {true, "", {Place::Fiftieths, 24}},
         Focus::Unchanged,
         Escape::Mistake},
        {14, 0, 2103, "Don't forget switch off the Qorn!", "", centred, hidden, hidden, Focus::Unchanged,
         Escape::Unchanged},
        {15, 0, 2107, "Qorn still active.\r\rRestart returns setup and data.", "", centred, hidden, hidden,
         Focus::Unchanged, Escape::Unchanged},
        {16, 0, 2108, "HV is on - don't switch off the Qorn!", "", centred, hidden, hidden, Focus::Unchanged,
         Escape::Unchanged},
        {17, 0, 2107, "Qorn still active.\r\rRestart returns setup and data.", "", centred, hidden, hidden,
         Focus::Unchanged, Escape::Unchanged},
    };
    // Caption and place of a hidden button do not count, as nobody sees them; the rows can
    // therefore leave them empty.
    auto same = [](const ButtonLook& a, const ButtonLook& b) {
        return a.visible == b.visible &&
               (!a.visible || (a.caption == b.caption && a.place.kind == b.place.kind &&
                               a.place.fiftieths == b.place.fiftieths));
    };
    for (const auto& c : cases) {
        ConnectionFacts f = Zef(1, 3120);
        f.liveAcquisitionState = c.live;
        const ModeDisplay d = DescribeMode(c.mode, f);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.helpContext, c.help);
        EXPECT_EQ(d.info, c.info);
        EXPECT_EQ(d.request, c.request);
        EXPECT_TRUE(same(d.ok, c.ok));
        EXPECT_TRUE(same(d.cancel, c.cancel));
        EXPECT_TRUE(same(d.mistake, c.mistake));
        EXPECT_EQ(d.focus, c.focus);
        EXPECT_EQ(d.escape, c.escape);
        // Mode 12 also focuses Yes but does not move it to the front of the tab order.
        EXPECT_EQ(d.okFirstInTabOrder, c.mode == 10 || c.mode == 11);
        EXPECT_EQ(d.hideBlink, c.mode == 9);
    }
    // Asked for directly by number, these modes set no texts; the connection modes get theirs when
    // ShowState resolves to them.
    for (int16_t m = 1; m <= 8; ++m)
        EXPECT_FALSE(DescribeMode(m, Zef(1, 3120)).setsTexts) << m;
}

TEST(InOutModesTest, AnswersLeadWhereTheTransitionsSay) {
    using K = Outcome::Kind;
    EXPECT_EQ(OkOutcome(1).kind, K::ConfirmClose);
    EXPECT_EQ(OkOutcome(2).kind, K::Continue);
    EXPECT_EQ(OkOutcome(9).kind, K::ExitUnsaved);
    // Yes means the same reset in both the keep and the reset questions; just the meaning of No
    // differs between them.
    for (int16_t m : {3, 4, 5, 6})
        EXPECT_EQ(OkOutcome(m).kind, K::ResetAnalyser);
    EXPECT_EQ(OkOutcome(7).kind, K::Reconnect);
    EXPECT_EQ(OkOutcome(10).kind, K::StopMeasurement);
    EXPECT_EQ(OkOutcome(11).kind, K::SwitchHvOff);
    EXPECT_EQ(OkOutcome(12).kind, K::StopAndSwitchHvOff);
    for (int16_t m : {13, 14, 15, 16, 17})
        EXPECT_EQ(OkOutcome(m).kind, K::ConfirmClose);

    // No to modes 3 and 4 keeps what the analyser holds, while No to 5 and 6 closes the link, as
    // the warning in their request line says.
    EXPECT_EQ(CancelOutcome(3, true, false).kind, K::KeepSetup);
    EXPECT_EQ(CancelOutcome(4, true, false).kind, K::KeepSetup);
    EXPECT_EQ(CancelOutcome(5, true, false).kind, K::GiveUpLink);
    EXPECT_EQ(CancelOutcome(6, true, false).kind, K::GiveUpLink);
    EXPECT_EQ(CancelOutcome(7, false, false).kind, K::DeclineReconnect);
    EXPECT_EQ(CancelOutcome(9, true, true).kind, K::Close);
    EXPECT_EQ(CancelOutcome(9, false, true).kind, K::Close);
    // The number is the mode to show next. Declining to switch off the voltage in mode 11 first
    // asks about an unsaved spectrum (9) if there is one, and otherwise goes to the notice that HV
    // stays on (16).
    EXPECT_EQ(CancelOutcome(10, true, false), (Outcome{K::GoTo, 15}));
    EXPECT_EQ(CancelOutcome(11, true, true), (Outcome{K::GoTo, 9}));
    EXPECT_EQ(CancelOutcome(11, true, false), (Outcome{K::GoTo, 16}));
    EXPECT_EQ(CancelOutcome(12, true, false), (Outcome{K::GoTo, 17}));
    for (int16_t m : {1, 2, 13, 14})
        EXPECT_EQ(CancelOutcome(m, true, false).kind, K::Nothing);
    // With the second argument false, a No in these modes leads nowhere, whereas modes 7 and 9
    // above still answer.
    for (int16_t m : {3, 10, 11})
        EXPECT_EQ(CancelOutcome(m, false, false).kind, K::Nothing);
}

TEST(InOutModesTest, QuitFollowUpsByEditionVoltageAndUnsavedSpectrum) {
    using K = Outcome::Kind;
    struct Case {
        QuitFacts facts;
        // What follows a confirmed exit without saving, a stopped measurement, and a switched-off
        // voltage asked for in mode 11 or in mode 12.
        Outcome unsaved, stopped, hvOff11, hvOff12;
    };
    const Outcome confirm{K::ConfirmClose};
    const Outcome to9{K::GoTo, 9}, to14{K::GoTo, 14}, to16{K::GoTo, 16};
    // The facts are online, unsaved spectrum, edition and voltage. After a stop or a switch-off an
    // unsaved spectrum comes first, even offline, so those columns show 9. Without one, edition 1
    // gets the switch-off reminder (14), or the HV notice (16) at 1 V. Edition 3 gets neither,
    // even at 900 V, and edition 4 gets the reminder after mode 11 but not after mode 12.
    const Case cases[] = {
        {{false, false, 1, 0}, confirm, confirm, confirm, confirm},
        {{true, false, 1, 0}, to14, confirm, to14, to14},
        {{true, false, 1, 1}, to16, confirm, to16, to16},
        {{true, false, 3, 900}, confirm, confirm, confirm, confirm},
        {{true, false, 4, 0}, confirm, confirm, to14, confirm},
        {{true, true, 1, 0}, to14, to9, to9, to9},
        {{false, true, 4, 0}, confirm, to9, to9, to9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.facts.online << c.facts.unsavedSpectrum << c.facts.liveEdition
                                          << " " << c.facts.liveHighVoltage);
        EXPECT_EQ(AfterUnsavedConfirmed(c.facts), c.unsaved);
        EXPECT_EQ(AfterMeasurementStopped(c.facts), c.stopped);
        EXPECT_EQ(AfterHighVoltageOff(11, c.facts), c.hvOff11);
        EXPECT_EQ(AfterHighVoltageOff(12, c.facts), c.hvOff12);
    }
}

// The sign in front comes from the polarity argument, not from the reading, so a reading that
// swings to -12 with polarity 0 shows both signs. Exactly 0 is "HV off" for either polarity.
TEST(InOutModesTest, HighVoltageReadingWhileItFalls) {
    EXPECT_EQ(HighVoltageReading(850, 0), "HV = + 850 V");
    EXPECT_EQ(HighVoltageReading(850, 1), "HV = - 850 V");
    EXPECT_EQ(HighVoltageReading(0, 1), "HV off");
    EXPECT_EQ(HighVoltageReading(-12, 0), "HV = +-12 V");
}

} // namespace
