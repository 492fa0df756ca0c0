// Sending a whole setup to the analyser, and switching its high voltage off.
#include "core/SetupSender.h"
#include "core/PaintedWait.h"
#include "core/SetupTakeOver.h"
#include "tests/core/CoreDeviceFixture.h"
#include "tests/support/ParamNames.h"

#include <algorithm>
#include <initializer_list>

#include <QCoreApplication>
#include <QWidget>

namespace core_device_test {
namespace {

using Strings = std::vector<std::string>;

// Builds the text of one logged call, such as "QORN_SET_REPEAT(3)", or empty brackets when there
// are no arguments. The tests compare it with Calls() as strings, so the blank after each comma
// counts.
std::string Call(const char* name, std::initializer_list<int64_t> args = {}) {
    std::string text = std::string(name) + "(";
    bool first = true;
    for (int64_t a : args) {
        text += (first ? "" : ", ") + std::to_string(a);
        first = false;
    }
    return text + ")";
}

// Appends the lists in the order given. Order matters, because the results are compared with the
// logged calls position by position.
Strings Join(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class SendSetup : public CoreDeviceTest {
protected:
    // Connected, with the analyser's own setup in the live records (as after a take-over and a status query)
    // and a few choices made plain: window input, amplifier input, short shaping time, high voltage off.
    void ConnectWithSetup(Profile profile) {
        Connect(std::move(profile));
        core::AdoptConnectionRecords();
        // A failed ASSERT leaves only this helper, not the test that called it. The calling test
        // then runs on with records that are only partly filled.
        ASSERT_TRUE(core::QueryExtendedState());
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        // The choices are made after the queries, so they stand whatever the analyser reported.
        // They fix which branch of the setup runs: a polarity of 0 gives the POS amplifier call,
        // for example, and a centroid of 0 gives two stabilisation calls.
        auto& s = S().main.tSpectrum.tMcaState;
        s.nMcsInputType = devlink::mcsinput::Window;
        s.nAdcInputMode = 0;
        s.nInputPolarity = 0;
        s.nShapingTimeSelect = 1;
        s.nHighVoltage = 0;
        s.nHvInhibitMode = 0;
        s.nStabCentroid = 0;
        S().main.tSpectrum.tMcaStateZef.nEvalFilterType = 0;
        ASSERT_EQ(S().main.tSpectrum.tMcaPower.lHighVoltage, 0);
        // Cleared last, so that the log holds nothing of the connecting and starts with the first
        // call of the setup.
        faults->ClearLog();
    }
    // A reference into the live record: what a test writes here is what the next setup sends, and
    // corrections made while sending can be read back through it.
    devlink::McaState& State() { return S().main.tSpectrum.tMcaState; }
};

// The analyser is plugged in but not connected. Having nobody to send to counts as success, so the
// result is true and no call reaches the log.
TEST_F(SendSetup, OfflineSendsNothing) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    EXPECT_TRUE(core::SendSetupToDevice());
    EXPECT_TRUE(faults->Log().empty());
}

TEST_F(SendSetup, KibInItsExactOrder) {
    ConnectWithSetup(devlink::sim::KibProfile());
    devlink::McaState& s = State();
    s.nInputPolarity = 1;
    // Below the accepted range, so the setup must send 800 in its place and also store 800 in the
    // record.
    s.nTdf = 50;
    s.nSweeps = 3;
    ASSERT_TRUE(core::SendSetupToDevice());
    // Built after the sending, from the record as it then stands. The TDF is therefore written out
    // as 800: taken from the record, it would match any value that was both sent and stored. With
    // zero high voltage only user-data word 5 is written, not word 9.
    const Strings expected{
        Call("QORN_SET_ADC_RES_DISCR", {s.nAdcChannels, s.nAdcLowerLevel, s.nAdcUpperLevel}),
        Call("QORN_SET_MCS_CHANNEL", {s.nMcsChannels}),
        Call("QORN_SET_MCS_INPUT_DISCR"),
        Call("QORN_SET_TIME_PER_CHANNEL", {s.nTimePerChannel}),
        Call("QORN_CLEAR_MEMORY"),
        Call("QORN_CLEAR_TIME"),
        Call("QORN_SET_PZC_VALUE", {s.nPzcValue}),
        Call("QORN_SET_PZC_TIME_OFFSET", {s.nPzcValue2, s.nPzcValue3}),
        Call("QORN_SET_FAST", {s.nFastDiscriminator}),
        Call("QORN_SET_SLOW", {s.nSlowDiscriminator}),
        Call("QORN_SET_THRESHOLD", {s.nThreshold}),
        Call("QORN_SET_GAIN", {s.nCoarseGain, s.nFineGain}),
        Call("QORN_SET_SHAPING_TIME_LOW"),
        Call("QORN_SET_MCA_INPUT_AMPLIFIER_NEG"),
        Call("QORN_SET_PILE_UP_REJECTION", {s.nPileUpRejection}),
        Call("QORN_SET_USER_DATA", {6, 240}),
        Call("QORN_SET_PREAMPLIFIER_POWER", {240}),
        Call("QORN_SET_USER_DATA", {5, qornfncs::IntegersToUserData(0, 0)}),
        Call("QORN_SET_HIGH_VOLTAGES", {0, 0}),
        Call("QORN_SET_REPEAT", {3}),
        Call("QORN_SET_TDF", {800}),
    };
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(s.nTdf, 800);
    EXPECT_TRUE(S().main.bReportHvShutdown);
}

// Everything up to the high voltage is the same for every ZEF with amplifier input and window MCS input.
Strings ZefHead(bool minEventDistance) {
    // Names without arguments, to be compared with Names(). The polarity of 0 from
    // ConnectWithSetup gives the POS amplifier call, and its shaping choice of 1 the LOW one.
    Strings head{"QORN_SET_ADC_RES_DISCR",
                 "QORN_SET_MCS_CHANNEL",
                 "QORN_SET_MCS_INPUT_DISCR",
                 "QORN_SET_TIME_PER_CHANNELZEF",
                 "QORN_CLEAR_MEMORY",
                 "QORN_CLEAR_TIME",
                 "QORN_SET_PZC_VALUE",
                 "QORN_SET_PZC_TIME_OFFSET",
                 "QORN_SET_FAST",
                 "QORN_SET_SLOW",
                 "QORN_SET_THRESHOLD_TENTHS",
                 "QORN_SET_GAIN",
                 "QORN_SET_SHAPING_TIME_LOW",
                 "QORN_SET_MCA_INPUT_AMPLIFIER_POS",
                 "QORN_SET_PILE_UP_REJECTION"};
    // The distance is followed at once by a new query of the extended state. The two belong
    // together, between the pile-up rejection and the preamplifier power.
    if (minEventDistance) {
        head.insert(head.end(), {"QORN_SET_MINIMUM_EVENT_DISTANCE", "QORN_QUERY_STATEZEF_EX2"});
    }
    head.insert(head.end(), {"QORN_SET_USER_DATA", "QORN_SET_PREAMPLIFIER_POWER"});
    return head;
}

// Holds a single user-data call because the voltage is zero in these cases. A voltage other than
// zero also writes word 9, which would add a second one.
const Strings kHighVoltage{"QORN_SET_USER_DATA", "QORN_SET_HIGH_VOLTAGES"};
const Strings kZefStart{"QORN_SET_REPEAT", "QORN_SET_FLAT_TOP_TIME", "QORN_SET_SHAPING_TIME_PAIR"};
const Strings kTriggerFilterAndParams{"QORN_SET_TRIGGER_FILTER", "QORN_SET_TRIGGER_PARAM",
                                      "QORN_SET_TRIGGER_PARAM", "QORN_SET_TRIGGER_PARAM"};
const Strings kExtensionPortAllLines{"QORN_SET_EXTENSION_PORT",         "QORN_SET_EXTENSION_RS232",
                                     "QORN_SET_EXTENSION_POLARITY",     "QORN_SET_EXTENSION_PULSER_PERIOD",
                                     "QORN_SET_EXTENSION_PULSER_WIDTH", "QORN_SET_EXTENSION_POLARITY",
                                     "QORN_SET_EXTENSION_POLARITY",     "QORN_SET_EXTENSION_PULSER_PERIOD",
                                     "QORN_SET_EXTENSION_PULSER_WIDTH"};
// Stabilisation is sent twice because ConnectWithSetup switches it off: first the user's choice,
// then off. Switched on, it is sent once. The query before the last write fetches the option word,
// so that its other bits can be kept.
const Strings kStabilisationAndOption{"QORN_SET_USER_DATA",     "QORN_SET_STAB_PARAM",
                                      "QORN_SET_STABILISATION", "QORN_SET_STABILISATION",
                                      "QORN_QUERY_USER_DATA",   "QORN_SET_USER_DATA"};

struct ZefCase {
    const char* name;
    Profile profile;
    Strings expected;
};

// Without this GoogleTest would print the bytes of the struct. It must stay in the namespace of
// the type to be found.
void PrintTo(const ZefCase& c, std::ostream* os) {
    *os << c.name;
}

// A Sorn cut back to early firmware. The flags are assigned and not added, so the power module is
// the only feature left. That keeps the high voltage calls in the list while the port and filter
// calls drop out.
Profile OldZef() {
    Profile p = devlink::sim::ZefProfile(Edition::Sorn);
    p.firmwareVersion = 0x1200;
    p.featureFlags = devlink::feature::PowerModule;
    p.extPortCaps = 0;
    return p;
}

// SendSetup already brings the GoogleTest base class, so only the parameter interface is added.
// TestWithParam would bring in a second Test base and make its members ambiguous.
class ZefGates : public SendSetup, public ::testing::WithParamInterface<ZefCase> {};

TEST_P(ZefGates, SendsWhatTheFirmwareAndFeaturesTake) {
    ConnectWithSetup(GetParam().profile);
    ASSERT_TRUE(core::SendSetupToDevice());
    EXPECT_EQ(Names(), GetParam().expected);
    // A call that the analyser refuses takes the program offline, so still being online shows that
    // each call sent was also accepted.
    EXPECT_TRUE(S().core.bMcaOnline);
}

// The Tolv row is the fullest list, with five trigger parameters: three from the shared constant
// and two of its own. The other rows keep the same order and leave parts out, so a new call
// belongs at the same place in each row that has it.
INSTANTIATE_TEST_SUITE_P(
    Editions, ZefGates,
    ::testing::Values(ZefCase{"Tolv2003", devlink::sim::ZefProfile(Edition::Tolv),
                              Join({ZefHead(true),
                                    kHighVoltage,
                                    kZefStart,
                                    kTriggerFilterAndParams,
                                    {"QORN_SET_TRIGGER_PARAM", "QORN_SET_TRIGGER_PARAM",
                                     "QORN_SET_BASELINE_RESTORING", "QORN_SET_EVAL_FILTER_TYPE",
                                     "QORN_SET_JITTER_CORRECTION", "QORN_SET_GATING", "QORN_SET_CORE_CLOCK",
                                     "QORN_SET_OFFSET_DAC"},
                                    kExtensionPortAllLines,
                                    kStabilisationAndOption})},
                      // No power module: no high voltage; firmware below 0x2001: three trigger parameters.
                      ZefCase{"Ristel1507", devlink::sim::ZefProfile(Edition::Ristel),
                              Join({ZefHead(true),
                                    kZefStart,
                                    kTriggerFilterAndParams,
                                    {"QORN_SET_BASELINE_RESTORING", "QORN_SET_EVAL_FILTER_TYPE",
                                     "QORN_SET_JITTER_CORRECTION", "QORN_SET_GATING", "QORN_SET_CORE_CLOCK",
                                     "QORN_SET_OFFSET_DAC"},
                                    kExtensionPortAllLines,
                                    kStabilisationAndOption})},
                      // No filter choice and no event distance.
                      ZefCase{"Dalv1506", devlink::sim::ZefProfile(Edition::Dalv),
                              Join({ZefHead(false),
                                    kHighVoltage,
                                    kZefStart,
                                    kTriggerFilterAndParams,
                                    {"QORN_SET_BASELINE_RESTORING", "QORN_SET_JITTER_CORRECTION",
                                     "QORN_SET_GATING", "QORN_SET_CORE_CLOCK", "QORN_SET_OFFSET_DAC"},
                                    kExtensionPortAllLines,
                                    kStabilisationAndOption})},
                      // Extension port with RS232, pulser 1 and line 2, but no line 3.
                      ZefCase{"Sorn1406", devlink::sim::ZefProfile(Edition::Sorn),
                              Join({ZefHead(false),
                                    kHighVoltage,
                                    kZefStart,
                                    kTriggerFilterAndParams,
                                    {"QORN_SET_GATING", "QORN_SET_CORE_CLOCK", "QORN_SET_OFFSET_DAC",
                                     "QORN_SET_EXTENSION_PORT", "QORN_SET_EXTENSION_RS232",
                                     "QORN_SET_EXTENSION_POLARITY", "QORN_SET_EXTENSION_PULSER_PERIOD",
                                     "QORN_SET_EXTENSION_PULSER_WIDTH", "QORN_SET_EXTENSION_POLARITY"},
                                    kStabilisationAndOption})},
                      // Before firmware 0x1300: no trigger parameters and no core clock.
                      ZefCase{"Old1200", OldZef(),
                              Join({ZefHead(false),
                                    kHighVoltage,
                                    kZefStart,
                                    {"QORN_SET_OFFSET_DAC"},
                                    kStabilisationAndOption})}),
    testing_support::PrintedName());

// After a ZEF that takes a minimum event distance, an analyser without it is linked: the earlier analyser's
// extended records must not make the setup send it that distance (it would refuse, and the program go
// offline).
TEST_F(SendSetup, TheNextAnalyserGetsNoSettingOfTheZefLinkedBefore) {
    Profile zef1304 = devlink::sim::ZefProfile(Edition::Sorn);
    zef1304.firmwareVersion = 0x1304;
    const struct {
        const char* name;
        Profile next;
    } cases[] = {{"KIB", devlink::sim::KibProfile()}, {"ZEF 0x1304", zef1304}};
    // Each round links the ZEF again first, so that the second case also starts from records that
    // the event-distance analyser has filled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
        // Checks the starting point: if the flag were not in the live record, there would be
        // nothing to carry over and the test would pass without proving anything.
        ASSERT_NE(uint32_t(S().main.tSpectrum.tMcaStateZefEx2.lFeatureFlags2) &
                      devlink::feature2::MinEventDistance,
                  0u);
        // Links the next analyser within the same program state. The log is cleared on the way, so
        // the count below covers only this analyser's setup.
        ConnectWithSetup(c.next);
        EXPECT_TRUE(core::SendSetupToDevice());
        const Strings names = Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "QORN_SET_MINIMUM_EVENT_DISTANCE"), 0);
        EXPECT_TRUE(S().core.bMcaOnline);
        EXPECT_EQ(main.offline, 0);
    }
}

TEST_F(SendSetup, HighVoltageAbove3000RefusedGoesOnWithoutWaiting) {
    ConnectWithSetup(devlink::sim::KibProfile()); // the supply would give 5000 V, the firmware stops at 3000
    // Above what the firmware accepts but below what the supply could give, so it is the
    // firmware's refusal that is tested and not a voltage that fails to arrive.
    State().nHighVoltage = 3500;
    seams.ExpectMessage("The present Qorn firmware does not allow to set the high voltage");
    ASSERT_TRUE(core::SendSetupToDevice());
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].icon, core::Icon::Information);
    const int32_t word = qornfncs::IntegersToUserData(0, 3500);
    const Strings calls = Calls();
    // Only the last five calls matter here. Both user-data words are written before the voltage is
    // tried and so hold 3500 even though it is refused. Repeat and TDF then follow, which shows
    // that the setup goes on.
    const Strings tail(calls.end() - 5, calls.end());
    EXPECT_EQ(tail,
              (Strings{Call("QORN_SET_USER_DATA", {5, word}), Call("QORN_SET_USER_DATA", {9, word}),
                       Call("QORN_SET_HIGH_VOLTAGES", {3500, 0}), Call("QORN_SET_REPEAT", {State().nSweeps}),
                       Call("QORN_SET_TDF", {State().nTdf})}));
    // The wait works by querying the power, so a count of zero shows that none was begun for a
    // voltage that was refused.
    EXPECT_EQ(faults->Count(Routine::QueryPower), 0);
    EXPECT_TRUE(tips.texts.isEmpty());
}

TEST_F(SendSetup, WaitsForTheHighVoltageThenForTheInput) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    State().nHighVoltage = 700;
    const int64_t start = clock.NowMs();
    ASSERT_TRUE(core::SendSetupToDevice());
    // The wait ends once the reading is within 10 V of the setting, so an exact 700 must not be
    // expected.
    EXPECT_LE(std::abs(S().main.tSpectrum.tMcaPower.lHighVoltage - 700), 10);
    EXPECT_GT(main.statusbarUpdates, 0);
    ASSERT_EQ(tips.texts.size(), 30);
    EXPECT_EQ(tips.texts.front(), "Waiting 30 seconds until the input signal is stable.");
    EXPECT_EQ(tips.texts.back(), "Waiting 1 seconds until the input signal is stable.");
    EXPECT_EQ(tips.unloads, 1);
    // The window is disabled once for the countdown and enabled again after it. The Esc watch is
    // on at each of the 30 refreshes and off again at the end.
    EXPECT_EQ(main.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(main.escapeGateAtRefresh, std::vector<bool>(30, true));
    EXPECT_EQ(main.focusTaken, 1);
    EXPECT_FALSE(S().core.bWatchEscape);
    // 30 s of countdown plus at least 10 s in which the supply ramps up. The two waits follow each
    // other and do not overlap.
    EXPECT_GE(clock.NowMs() - start, 30000 + 10000);
    const int32_t word = qornfncs::IntegersToUserData(0, 700);
    EXPECT_EQ(AnalyserWord(5), word);
    EXPECT_EQ(AnalyserWord(9), word);

    // Already there: neither wait nor countdown.
    faults->ClearLog();
    tips.texts.clear();
    // 5 V away from the reading lies inside the tolerance of 10 V, so the voltage counts as
    // reached although the setting has changed.
    State().nHighVoltage = int16_t(S().main.tSpectrum.tMcaPower.lHighVoltage + 5);
    ASSERT_TRUE(core::SendSetupToDevice());
    EXPECT_EQ(faults->Count(Routine::QueryPower), 0);
    EXPECT_TRUE(tips.texts.isEmpty());
}

// A widget that counts how often it is painted.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The settle wait lasts as long as the supply ramps (up to minutes): the windows are painted meanwhile, and
// the wait counts as a device sequence, in which no poll tick talks to the analyser.
TEST_F(SendSetup, TheWindowsArePaintedWhileTheHighVoltageSettles) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    PaintCounter window;
    window.resize(100, 100);
    window.show();
    // Lets the first paints of the newly shown window happen now, so that they are not counted
    // among those during the wait.
    QCoreApplication::processEvents();
    std::vector<int> paintsSeen;
    std::vector<bool> inSequence;
    // Runs at each status bar update, which the wait makes after a reading. The hook holds
    // references to locals of this test, so it is only good while the test body runs.
    main.duringStatusbar = [&] {
        paintsSeen.push_back(window.paints);
        inSequence.push_back(core::InDeviceSequence());
        // Only asks for a paint, which happens when events are next processed. The counter
        // therefore rises by the next reading only if the wait lets events through in between.
        window.update();
    };
    State().nHighVoltage = 700;
    // Ends the countdown at its first refresh, since this test is about the wait before it.
    main.escapeAtRefresh = 1;
    ASSERT_TRUE(core::SendSetupToDevice());
    ASSERT_GE(paintsSeen.size(), 3u) << "the supply ramps for several seconds";
    // n readings have n - 1 gaps between them, and one paint may be missing: ten readings need at
    // least eight paints. The three readings demanded above keep this bound above zero.
    EXPECT_GE(paintsSeen.back() - paintsSeen.front(), int(paintsSeen.size()) - 2)
        << "each reading's change is painted before the next";
    EXPECT_EQ(inSequence, std::vector<bool>(inSequence.size(), true));
    EXPECT_FALSE(core::InDeviceSequence()) << "the sequence ends with the setup";
}

TEST_F(SendSetup, EscEndsTheCountdown) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    State().nHighVoltage = 500;
    // Esc at the third refresh leaves the texts for 30, 29 and 28 seconds. Leaving early must
    // still enable the window again and switch the Esc watch off, just as the full countdown does.
    main.escapeAtRefresh = 3;
    ASSERT_TRUE(core::SendSetupToDevice());
    EXPECT_EQ(tips.texts.size(), 3);
    EXPECT_EQ(main.refreshes, 3);
    EXPECT_EQ(main.enabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(S().core.bWatchEscape);
}

TEST_F(SendSetup, ZeroHighVoltageKeepsTheLastOne) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    // Stands for a voltage remembered from earlier. Word 5 follows the setup even at zero, while
    // word 9 is written only for a voltage other than zero and so keeps this value.
    Word(9, 12345);
    faults->ClearLog();
    ASSERT_TRUE(core::SendSetupToDevice());
    EXPECT_EQ(AnalyserWord(5), qornfncs::IntegersToUserData(0, 0));
    EXPECT_EQ(AnalyserWord(9), 12345);
}

TEST_F(SendSetup, HighVoltageThatNeverArrivesEndsAsALostAnalyser) {
    Profile weak = devlink::sim::ZefProfile(Edition::Tolv);
    // The supply stops at 1000 V and 1500 V is asked for, so the reading stays far outside the
    // tolerance and only the time limit can end the wait.
    weak.supplyMaxVolts = 1000;
    ConnectWithSetup(weak);
    State().nHighVoltage = 1500;
    const int64_t start = clock.NowMs();
    EXPECT_FALSE(core::SendSetupToDevice());
    EXPECT_EQ(main.offline, 1);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(LinkClosed());
    const int64_t waited = clock.NowMs() - start;
    // The limit comes from the same function that the rules test pins, so both bounds move with
    // it. The 5000 ms on top leave room for the calls around the wait and for the last polling
    // step.
    EXPECT_GE(waited, core::HighVoltageWaitLimitMs(0, 1500));
    EXPECT_LT(waited, core::HighVoltageWaitLimitMs(0, 1500) + 5000);
    EXPECT_TRUE(tips.texts.isEmpty());
}

TEST_F(SendSetup, PowerFailDuringTheWaitIsReportedAndTheSetupGoesOn) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    State().nHighVoltage = 700;
    main.escapeAtRefresh = 1;
    Analyser().SetPowerFail(true);
    seams.ExpectMessage("MCA power fail! Charge battery.\r\rHV is turned off.");
    const bool sent = core::SendSetupToDevice();
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].helpContext, 10115);
    EXPECT_EQ(seams.messages[0].icon, core::Icon::Exclamation);
    EXPECT_TRUE(seams.messages[0].helpButton);
    EXPECT_GE(seams.WarningSounds(), 1);
    // An ordinary setup leaves this flag true. Once the shutdown has been reported it is cleared.
    EXPECT_FALSE(S().main.bReportHvShutdown);
    // The repeat is sent after the high voltage, so finding it in the log shows that the setup
    // went on past the power fail.
    EXPECT_GE(faults->Count(Routine::SetRepeat), 1);
    EXPECT_TRUE(sent);
    // The supply is off: no countdown for an input that cannot come.
    EXPECT_TRUE(tips.texts.isEmpty());
    // The Esc set above would have ended a countdown at its first refresh. No refresh at all, and
    // a window that was not disabled, show that none was started.
    EXPECT_EQ(main.refreshes, 0);
    EXPECT_TRUE(main.enabled.empty());
}

TEST_F(SendSetup, InhibitDuringTheWaitIsReported) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    State().nHighVoltage = 700;
    // ConnectWithSetup sets the inhibit mode to 0, so it has to be chosen here, before the setup
    // is sent.
    State().nHvInhibitMode = 1;
    main.escapeAtRefresh = 1;
    Analyser().SetInhibitSignal(true);
    seams.ExpectMessage("HV inhibit! Check detector.\r\rHV is turned off.");
    const int64_t start = clock.NowMs();
    ASSERT_TRUE(core::SendSetupToDevice());
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].helpContext, 10116);
    EXPECT_FALSE(S().main.bReportHvShutdown);
    EXPECT_TRUE(tips.texts.isEmpty()) << "no countdown after the inhibit";
    EXPECT_EQ(main.refreshes, 0);
    // Less than the 30 s of a countdown, so the inhibit also cuts the wait short and does not let
    // it run to its limit of at least a minute.
    EXPECT_LT(clock.NowMs() - start, 30000);
}

// The limits go into the simulated analyser's profile and the setting into the live record. The
// last field is the value that must be both sent and stored.
struct ClockCase {
    const char* name;
    Edition edition;
    uint16_t firmware;
    uint8_t minimum, maximum;
    int16_t setting, sent;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreClock : public SendSetup, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(CoreClock, IsCorrectedAndKept) {
    const ClockCase& c = GetParam();
    Profile p = devlink::sim::ZefProfile(c.edition);
    p.firmwareVersion = c.firmware;
    p.coreClockMin = c.minimum;
    p.coreClockMax = c.maximum;
    ConnectWithSetup(p);
    // Set after connecting, because the queries made there read the analyser's state and could
    // replace it.
    S().main.tSpectrum.tMcaStateZef.nCoreClock = c.setting;
    ASSERT_TRUE(core::SendSetupToDevice());
    const Strings calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), Call("QORN_SET_CORE_CLOCK", {c.sent})), calls.end());
    EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.nCoreClock, c.sent);
}

// At 0x1400 the Tolv's 2 is raised to 4 although its minimum of 2 would allow it, so the limits
// are not what decides there. At 0x1500 they do: 7 is cut to the maximum of 5.
INSTANTIATE_TEST_SUITE_P(Firmware, CoreClock,
                         ::testing::Values(ClockCase{"DalvUpTo1405", Edition::Dalv, 0x1400, 2, 4, 6, 4},
                                           ClockCase{"RaisedUpTo1405", Edition::Tolv, 0x1400, 2, 7, 2, 4},
                                           ClockCase{"LimitedFrom1406", Edition::Tolv, 0x1500, 2, 5, 7, 5}),
                         testing_support::PrintedName());

TEST_F(SendSetup, StabilisationOffStillSendsTheUsersChoiceFirst) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    auto& sp = S().main.tSpectrum;
    sp.nStabUserSetting = 661;
    State().nStabRoiBegin = 600;
    State().nStabRoiEnd = 720;
    ASSERT_TRUE(core::SendSetupToDevice());
    const Strings calls = Calls();
    const auto at = std::find(calls.begin(), calls.end(), Call("QORN_SET_USER_DATA", {7, 661}));
    ASSERT_NE(at, calls.end());
    // The stabilisation parameters come between the user-data word and this call, hence the step
    // of two. The user's 661 goes out with the ROI first, and the next call repeats the ROI with 0
    // to switch stabilisation off.
    EXPECT_EQ(*(at + 2), Call("QORN_SET_STABILISATION", {661, 600, 720}));
    EXPECT_EQ(*(at + 3), Call("QORN_SET_STABILISATION", {0, 600, 720}));

    faults->ClearLog();
    // Switched on, the choice itself is the final state, so one call is enough. Word 7 then
    // carries the flag as well: 65536 + 661 = 66197.
    State().nStabCentroid = 1;
    ASSERT_TRUE(core::SendSetupToDevice());
    EXPECT_EQ(faults->Count(Routine::SetStabilisation), 1);
    EXPECT_EQ(AnalyserWord(7), 0x10000 + 661);
}

TEST_F(SendSetup, RejectedSpectrumGoesIntoTheOptionWord) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    S().main.tSpectrum.bRejectedSpectrumOn = true;
    ASSERT_TRUE(core::SendSetupToDevice());
    // Bit 0 marks the word as valid and the value 2 stands for the rejected spectrum. The mask
    // leaves the remaining bits open, since they belong to other options.
    EXPECT_EQ(AnalyserWord(64) & 3, 3);
}

struct ModelCase {
    const char* name;
    Profile profile;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

class SendFailure : public SendSetup, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SendFailure, AFailureAtAnyStepEndsOfflineOnce) {
    ConnectWithSetup(GetParam().profile);
    ASSERT_TRUE(core::SendSetupToDevice());
    // Taken from a run without failures and kept in a variable, because each round clears the log.
    // The loop then reaches every call of the setup, also when calls are added later.
    const size_t steps = faults->Log().size();
    for (size_t k = 0; k < steps; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k) + " " + faults->Log()[k].Text());
        ConnectWithSetup(GetParam().profile);
        // The count adds up over the rounds, so it starts again at zero to show that one failure
        // reports offline exactly once.
        main.offline = 0;
        // Lets k calls through and fails the next, so k = 0 fails the very first. It is set after
        // connecting, as the connecting calls would otherwise use up the count.
        faults->FailAfter(int(k));
        EXPECT_FALSE(core::SendSetupToDevice());
        EXPECT_EQ(main.offline, 1);
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_TRUE(LinkClosed());
    }
}

// The two models send different lists, a KIB ending with the TDF and a ZEF with the option word,
// so both are needed to reach the failure paths of each.
INSTANTIATE_TEST_SUITE_P(Models, SendFailure,
                         ::testing::Values(ModelCase{"KIB", devlink::sim::KibProfile()},
                                           ModelCase{"ZEF", devlink::sim::ZefProfile(Edition::Tolv)}),
                         testing_support::PrintedName());

TEST_F(SendSetup, FailedQueryDuringTheWaitEndsOffline) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    State().nHighVoltage = 700;
    // Two power queries succeed and the third fails, so the link is lost in the middle of the
    // wait. The 700 V are needed for that, because at zero there is no wait to interrupt.
    faults->FailAfter(2, devlink::reply::LinkError, Routine::QueryPower);
    EXPECT_FALSE(core::SendSetupToDevice());
    EXPECT_EQ(main.offline, 1);
    EXPECT_TRUE(LinkClosed());
    EXPECT_TRUE(tips.texts.isEmpty());
}

TEST_F(SendSetup, HighVoltageOffWaitsUntilItReadsZero) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    State().nHighVoltage = 700;
    main.escapeAtRefresh = 1;
    ASSERT_TRUE(core::SendSetupToDevice());
    // Makes sure that there is a voltage to take down. Starting near zero, the wait could end at
    // its first reading and show nothing.
    ASSERT_GT(S().main.tSpectrum.tMcaPower.lHighVoltage, 600);
    faults->ClearLog();
    // The wait for the rising voltage has already counted updates, so the count is reset together
    // with the log to keep the two comparable below.
    main.statusbarUpdates = 0;
    ASSERT_TRUE(core::SwitchHighVoltageOff());
    EXPECT_EQ(S().main.tSpectrum.tMcaPower.lHighVoltage, 0);
    EXPECT_EQ(Calls().front(), Call("QORN_SET_HIGH_VOLTAGES", {0, 0}));
    EXPECT_GT(faults->Count(Routine::QueryPower), 1);
    // Equal counts mean one status bar update for each reading, so the user can follow the voltage
    // as it falls.
    EXPECT_EQ(main.statusbarUpdates, faults->Count(Routine::QueryPower));
}

TEST_F(SendSetup, FailedHighVoltageOffEndsOffline) {
    ConnectWithSetup(devlink::sim::ZefProfile(Edition::Tolv));
    // Here the switching-off call itself fails, before any waiting. The result is the same as for
    // a failed setup: false, offline once and the link closed.
    faults->FailNext(Routine::SetHighVoltages);
    EXPECT_FALSE(core::SwitchHighVoltageOff());
    EXPECT_EQ(main.offline, 1);
    EXPECT_TRUE(LinkClosed());
}

} // namespace
} // namespace core_device_test
