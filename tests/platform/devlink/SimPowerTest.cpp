// High voltage, supply and temperatures of the simulated analysers on the manual clock.
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/SimFixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace devlink;
using namespace devlink::testing;

namespace {

// Asks for the power record anew on each call, so the values belong to the clock's present time.
// lHighVoltage is the measured voltage; the set value is State().nHighVoltage. A failed query is
// reported here and yields a zeroed record.
McaPower Power() {
    McaPower p{};
    EXPECT_EQ(QORN_QUERY_POWER(p), reply::Done);
    return p;
}
// Like Power(), but for the state record, whose nHighVoltage is the set value and does not ramp.
McaState State() {
    McaState s{};
    EXPECT_EQ(QORN_QUERY_STATE(s), reply::Done);
    return s;
}

} // namespace

TEST_F(SimTest, HighVoltageRampsTowardsItsSetValueAndFallsToZero) {
    Use(sim::ZefProfile(Edition::Tolv)); // 60 V/s up, three times faster down
    // The voltages below are exact products of rate and time, so the calls themselves must add no
    // time to the manual clock.
    backend->SetChargeLinkTime(false);
    Open();
    EXPECT_EQ(Power().lHighVoltage, 0);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(750, 0), reply::Done);
    clock.Advance(5000);
    // 5 s at 60 V a second gives 300 V.
    EXPECT_EQ(Power().lHighVoltage, 300);
    EXPECT_EQ(State().byStatusFlags & status::HighVoltageMark, 0) << "a working supply raises no fault mark";
    clock.Advance(20000);
    const McaPower on = Power();
    // Another 20 s would be enough for 1200 V more; the ramp stops at the set 750 V.
    EXPECT_EQ(on.lHighVoltage, 750);
    // 750 x 2499 / 3000 = 624.75, which the monitor reports as 625.
    EXPECT_EQ(on.lHvMonitor, 625) << "volts = monitor x 3000 / 2499";
    EXPECT_EQ(on.lHvCurrent, 0) << "a detector supply draws microamperes: 0 in whole mA";
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(0, 0), reply::Done);
    clock.Advance(3000);
    // Falling goes at 3 x 60 = 180 V a second: 750 - 3 x 180 = 210 V. The next 2 s would take off
    // 360 V more, so the reading has to stop at 0.
    EXPECT_EQ(Power().lHighVoltage, 210);
    clock.Advance(2000);
    EXPECT_EQ(Power().lHighVoltage, 0);
    EXPECT_EQ(State().byStatusFlags & status::HighVoltageMark, 0);
}

TEST_F(SimTest, AHighVoltageLeftSetIsThereAtTheFirstQueryUntilAStoredSetupReplacesIt) {
    QStringList errors;
    const std::vector<sim::Profile> left = sim::ParseSimSetting(QStringLiteral("zef:hv=900"), &errors);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(errors.isEmpty());
    // UseFresh starts from the profile, without what an earlier simulator stored for this serial
    // number. With Use, as further down, the stored setup would take the place of hv=900.
    UseFresh(left[0]);
    Open();
    EXPECT_EQ(State().nHighVoltage, 900);
    EXPECT_EQ(Power().lHighVoltage, 900) << "on for a while: no ramp from 0";
    // A second on, the voltage still stands at 900 V, so it is really set and not a first reading
    // that then decays.
    clock.Advance(1000);
    EXPECT_EQ(Power().lHighVoltage, 900);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(300, 0), reply::Done);
    // From 900 V down to 300 V at 180 V a second takes 3.4 s, so after 5 s the new voltage is
    // reached and is what gets kept.
    clock.Advance(5000);
    ASSERT_EQ(COMM_CLOSE(), reply::Done);
    installed.reset();
    backend.reset(); // the program ends; the analyser keeps its setup

    // The same profile still asks for 900 V, so the 300 V read below can come only from the stored
    // setup.
    Use(left[0]);
    Open();
    EXPECT_EQ(State().nHighVoltage, 300) << "what the analyser stored wins";
    EXPECT_EQ(Power().lHighVoltage, 300);

    UseFresh(sim::DefaultProfile());
    Open();
    EXPECT_EQ(State().nHighVoltage, 750);
    EXPECT_EQ(Power().lHighVoltage, 750);
    int32_t words[kUserDataBlock] = {};
    ASSERT_EQ(QORN_QUERY_USER_DATA(0, words), reply::Done);
    // The tag is four characters packed into one user-data word; UserDataToAppName turns the word
    // back into text.
    EXPECT_EQ(qornfncs::UserDataToAppName(words[kAppTagWord]), "VLTR") << "the tag its last program left";

    UseFresh(sim::ZefProfile(Edition::Tolv));
    Open();
    EXPECT_EQ(State().nHighVoltage, 0) << "a profile built in code starts with the supply off";
    EXPECT_EQ(Power().lHighVoltage, 0);
}

TEST_F(SimTest, AVoltageLeftByThisProgramStandsInItsUserDataWords) {
    // Words 5 and 9 hold the set and the last voltage as the program's setup sending writes them; another
    // program's tag or no voltage leaves them empty.
    struct Case {
        const char* setting;
        int16_t volts;
    };
    // volts is the voltage expected in the two words, with 0 for words left empty. The voltage and
    // the tag VLTR are both needed: either one alone, or a foreign tag, gives 0.
    for (const Case& c :
         {Case{"zef:hv=900:tag=VLTR", 900}, Case{"kib:hv=650:tag=VLTR", 650}, Case{"zef:hv=900:tag=ABCD", 0},
          Case{"zef:hv=900", 0}, Case{"zef:tag=VLTR", 0}, Case{"", 750}}) {
        SCOPED_TRACE(c.setting);
        const std::vector<sim::Profile> p = sim::ParseSimSetting(QString::fromLatin1(c.setting));
        // at() throws if a setting gave no analyser, where [] would read past the end of the
        // vector.
        UseFresh(*c.setting != 0 ? p.at(0) : sim::DefaultProfile());
        Open();
        int32_t words[kUserDataBlock] = {};
        ASSERT_EQ(QORN_QUERY_USER_DATA(0, words), reply::Done);
        // The word is built with the program's own packing function, so the test does not depend
        // on how two integers are laid out in it. An empty word is compared with plain 0.
        const int32_t expected = c.volts != 0 ? qornfncs::IntegersToUserData(0, c.volts) : 0;
        EXPECT_EQ(words[5], expected);
        EXPECT_EQ(words[9], expected);
        ASSERT_EQ(COMM_CLOSE(), reply::Done);
    }
}

TEST_F(SimTest, HighVoltageAboveTheFirmwareLimitIsRefusedWithStatus4AndTheSupplyClampsBelowIt) {
    Use(sim::ZefProfile(Edition::Tolv)); // power module up to 2000 V
    Open();
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(600, 0), reply::Done);
    // Two limits apply, one after the other. Above the firmware's 3000 V the call is refused and
    // the old set value stays; up to it the call is done, but the set value is cut to the supply's
    // maximum, so 3000 becomes 2000 V.
    EXPECT_EQ(QORN_SET_HIGH_VOLTAGES(3001, 0), reply::Refused);
    EXPECT_EQ(State().nHighVoltage, 600) << "a refused value changes nothing";
    EXPECT_EQ(QORN_SET_HIGH_VOLTAGES(3000, 0), reply::Done);
    EXPECT_EQ(State().nHighVoltage, 2000);

    sim::Profile germanium = sim::KibProfile(); // the KIB's supply goes to 5000 V, its firmware to 3000 V
    // Raising the firmware limit to the supply's own 5000 V leaves neither limit in the way of
    // 4500 V.
    germanium.firmwareMaxVolts = 5000;
    Use(germanium);
    Open();
    EXPECT_EQ(QORN_SET_HIGH_VOLTAGES(4500, -1), reply::Done) << "newer firmware allows more";
    EXPECT_EQ(State().nHighVoltage, 4500);
    clock.Advance(120000);
    // An ASSERT, because the current below says something about the supply's top only if the
    // voltage has arrived there.
    ASSERT_EQ(Power().lHighVoltage, 4500);
    EXPECT_EQ(Power().lHvCurrent, 0) << "microamperes also at the supply's top";
}

TEST_F(SimTest, AZefWithoutPowerModuleTakesHighVoltageCallsButMeasuresNone) {
    Use(sim::ZefProfile(Edition::Ristel));
    Open();
    EXPECT_EQ(QORN_SET_HIGH_VOLTAGES(0, 0), reply::Done);
    // Done does not mean that a voltage will follow. Without a power module a caller has to look
    // at nPmId or the feature flag, both checked below.
    EXPECT_EQ(QORN_SET_HIGH_VOLTAGES(3000, 0), reply::Done);
    // A minute is ample for a ramp to show, so the 0 V below is not just the start of one.
    clock.Advance(60000);
    EXPECT_EQ(Power().lHighVoltage, 0);
    McaStateZef z{};
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    EXPECT_EQ(z.nPmId, 0);
    EXPECT_EQ(z.lFeatureFlags & int32_t(feature::PowerModule), 0);
}

TEST_F(SimTest, TheInhibitSignalCutsTheHighVoltageUntilItIsSetAgain) {
    Use(sim::KibProfile());
    Open();
    // The second argument chooses how the inhibit input is used: with 1 the signal cuts the
    // voltage, with 0, at the end of this test, it is ignored.
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 1), reply::Done);
    clock.Advance(30000);
    ASSERT_EQ(Power().lHighVoltage, 700);
    Analyser().SetInhibitSignal(true);
    EXPECT_EQ(Power().lHighVoltage, 0) << "cut at once, not ramped";
    EXPECT_EQ(State().nHvInhibitSignal, 1);
    // Setting the voltage again is accepted while the signal is still there, but the supply stays
    // at 0 V.
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 1), reply::Done);
    clock.Advance(30000);
    EXPECT_EQ(Power().lHighVoltage, 0) << "the detector still inhibits";
    Analyser().SetInhibitSignal(false);
    // The order matters: the signal has to be gone first, and then a new set call clears the
    // inhibit mark and starts the ramp again.
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 1), reply::Done);
    EXPECT_EQ(State().nHvInhibitSignal, 0);
    clock.Advance(30000);
    EXPECT_EQ(Power().lHighVoltage, 700);

    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 0), reply::Done); // inhibit input unused
    Analyser().SetInhibitSignal(true);
    clock.Advance(1000);
    EXPECT_EQ(Power().lHighVoltage, 700);
}

TEST_F(SimTest, PowerFailCutsTheHighVoltageAndIsReported) {
    Use(sim::KibProfile());
    Open();
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 0), reply::Done);
    clock.Advance(30000);
    Analyser().SetPowerFail(true);
    // The status flag follows the present condition and goes away with it, while the cut voltage
    // does not come back by itself. A caller that sees the flag cleared must still set the voltage
    // again.
    EXPECT_NE(State().byStatusFlags & status::PowerFail, 0);
    EXPECT_EQ(Power().lHighVoltage, 0);
    Analyser().SetPowerFail(false);
    EXPECT_EQ(State().byStatusFlags & status::PowerFail, 0);
    clock.Advance(30000);
    EXPECT_EQ(Power().lHighVoltage, 0) << "the supply stays off until it is set again";
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(700, 0), reply::Done);
    clock.Advance(30000);
    EXPECT_EQ(Power().lHighVoltage, 700);
}

TEST_F(SimTest, TheBatteryDrainsAndFollowsTheNetCurrentWhileChargingOverUsb) {
    Use(sim::KibProfile()); // 78 %, on a serial port: no charging
    Open();
    clock.Advance(3600000); // an hour, four preamplifier supplies on: 11.2 % an hour
    // 78 - 11.2 = 66.8 %, reported as the whole number 67.
    EXPECT_EQ(State().nBatteryCapacity, 67);
    EXPECT_GT(State().nExpectedAutonomy, 300);
    EXPECT_EQ(GET_USB_CHARGER_STATE(), 0);

    // 86 %, over USB with the charger on, its two 12 V supplies on and the high voltage off: the
    // charger gives more than the analyser draws, and the charge rises by the difference only.
    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    EXPECT_NE(GET_USB_CHARGER(), 0);
    EXPECT_NE(GET_USB_CHARGER_STATE(), 0);
    McaPower p = Power();
    EXPECT_EQ(p.lChargeCurrent, 450);
    EXPECT_LT(p.lBatteryCurrent, 450);
    const int16_t before = State().nBatteryCapacity;
    // Both charging spans in this test last two hours, so that the two rises can be compared with
    // each other below.
    clock.Advance(2 * 3600000);
    const int16_t charged = State().nBatteryCapacity;
    EXPECT_GT(charged, before);
    EXPECT_LT(charged, before + 10) << "the charger's 450 mA less the draw";

    // 750 V on: the draw comes near the charger's 450 mA (a Tolv has only its two 12 V supplies), and the
    // charge rises more slowly. The shown battery current stays the draw.
    const int32_t drawnWithoutVoltage = p.lBatteryCurrent;
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(750, 0), reply::Done);
    clock.Advance(60000);
    // Overwrites the earlier record; the draw without high voltage was saved before, to compare
    // with this one.
    p = Power();
    EXPECT_EQ(p.lChargeCurrent, 450);
    EXPECT_GT(p.lBatteryCurrent, drawnWithoutVoltage + 50);
    const int16_t withVoltage = State().nBatteryCapacity;
    clock.Advance(2 * 3600000);
    const int16_t drawn = State().nBatteryCapacity;
    // Equal is allowed because the capacity is a whole percentage: with the charger nearly used up
    // by the draw, two hours may not add a full step.
    EXPECT_GE(drawn, withVoltage);
    EXPECT_LT(drawn - withVoltage, charged - before) << "less left of the charger's current";

    ASSERT_EQ(SET_USB_CHARGER(0), reply::Done);
    EXPECT_EQ(GET_USB_CHARGER(), 0);
    EXPECT_EQ(GET_USB_CHARGER_STATE(), 0);
    EXPECT_EQ(Power().lChargeCurrent, 0);
    clock.Advance(3600000);
    // With the charger off the whole draw comes out of the battery, and an hour costs more than 10
    // points.
    EXPECT_LT(State().nBatteryCapacity, drawn - 10);

    Use(sim::ZefProfile(Edition::Ristel)); // its charger is off by default
    Open();
    EXPECT_EQ(GET_USB_CHARGER(), 0);
}

TEST_F(SimTest, AnEmptyBatteryIsAPowerFail) {
    Use(sim::KibProfile());
    Open();
    Analyser().SetBatteryPercent(1);
    // The battery mark is already raised at 1 %, while the power fail is checked for once the
    // battery is empty.
    EXPECT_NE(State().byStatusFlags & status::BatteryMark, 0);
    clock.Advance(400000); // 1 % at 11.2 % an hour lasts 321 s
    const McaState s = State();
    EXPECT_EQ(s.nBatteryCapacity, 0);
    EXPECT_NE(s.byStatusFlags & status::PowerFail, 0);

    Use(sim::ZefProfile(Edition::Dalv)); // mains powered
    Open();
    // Ten hours, in which a KIB's battery at 11.2 % an hour would have run empty.
    clock.Advance(36000000);
    EXPECT_EQ(State().nBatteryCapacity, 100);
    // An autonomy of 0 next to a capacity of 100 is how a mains-powered analyser reads; it does
    // not announce an empty battery.
    EXPECT_EQ(State().nExpectedAutonomy, 0);
    EXPECT_EQ(State().byStatusFlags & status::BatteryMark, 0);
}

TEST_F(SimTest, TemperaturesAreReportedWhereSensorsExist) {
    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    McaStateZef z{};
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    EXPECT_NEAR(TemperatureCelsius(z.nMcaTemperature), 33.0, 0.2);
    EXPECT_NEAR(TemperatureCelsius(z.nDetectorTemperature), 23.0, 0.2);
    EXPECT_NEAR(TemperatureCelsius(z.nPowerModuleTemperature), 34.0, 0.2);

    Use(sim::ZefProfile(Edition::Sorn)); // no outside sensor: the detector's sensor on pin 3
    Open();
    ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
    // A missing sensor is marked by a special reading that TemperatureMeasured recognises, so it
    // has to be asked before a reading is converted to degrees.
    EXPECT_FALSE(TemperatureMeasured(z.nDetectorTemperature));
    EXPECT_FALSE(TemperatureMeasured(z.nPowerModuleTemperature));
    // The pin's reading counts 64ths of a degree: 23.0 degrees is 1472.
    EXPECT_NEAR(Power().nPin3Reading / 64.0, 23.0, 0.2);
}

TEST_F(SimTest, AWeakSupplyStallsBelowItsSetValueUntilMended) {
    QStringList errors;
    const std::vector<sim::Profile> weak = sim::ParseSimSetting(QStringLiteral("zef:hvstall=500"), &errors);
    ASSERT_EQ(weak.size(), 1u);
    ASSERT_TRUE(errors.isEmpty());
    UseFresh(weak[0]);
    backend->SetChargeLinkTime(false);
    Open();
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(750, 0), reply::Done);
    // At 60 V a second a minute would do for 3600 V, so the 500 V below is the stall and not an
    // unfinished ramp.
    clock.Advance(60000);
    EXPECT_EQ(Power().lHighVoltage, 500);
    EXPECT_EQ(State().nHighVoltage, 750) << "the set value stays";
    // nullopt takes the stall away. The set value was kept, so the ramp goes on without a new set
    // call: the missing 250 V take 4.2 s of the next 5 s.
    Analyser().SetSupplyStall(std::nullopt);
    clock.Advance(5000);
    EXPECT_EQ(Power().lHighVoltage, 750);
    Analyser().SetSupplyStall(int16_t(100));
    clock.Advance(60000);
    EXPECT_EQ(Power().lHighVoltage, 100) << "falls back to where it stalls";
}

// A ZEF whose supply rises 25 V a second, opened with the simulator's trace going to a file in `dir`.
class SlowSupplyTest : public SimTest {
protected:
    // Returns the trace's path. The variable is set after Open(), so nothing from opening the link
    // gets into the file. It holds for the whole process, and the caller has to unset it when
    // tracing should stop.
    QString OpenTracing(const QTemporaryDir& dir) {
        QStringList errors;
        const std::vector<sim::Profile> slow = sim::ParseSimSetting(QStringLiteral("zef:hvrate=25"), &errors);
        EXPECT_EQ(slow.size(), 1u);
        EXPECT_TRUE(errors.isEmpty());
        // The checks above do not end the function, so at() is what stops it, with an exception,
        // if the setting gave no analyser.
        UseFresh(slow.at(0));
        backend->SetChargeLinkTime(false);
        Open();
        const QString trace = dir.filePath(QStringLiteral("sim.trace"));
        qputenv("VELTRA_SIM_TRACE", trace.toUtf8());
        return trace;
    }

    // Empty parts are skipped so that the newline after the last entry does not count as a line of
    // its own. If the file cannot be opened the list is empty, and the caller's check of the
    // number of lines fails too.
    static QStringList TraceLines(const QString& trace) {
        QFile file(trace);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << trace.toStdString();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(SlowSupplyTest, TheSupplysRiseCanBeSlowedAndTheMomentItIsSetIsTraced) {
    QTemporaryDir dir;
    const QString trace = OpenTracing(dir);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(750, 0), reply::Done);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(750, 0), reply::Done) << "setting it again starts no ramp";
    // Tracing stops before the first Power() below; its readings would otherwise add lines, and
    // the file is to hold the set call alone.
    qunsetenv("VELTRA_SIM_TRACE");
    clock.Advance(10000);
    EXPECT_EQ(Power().lHighVoltage, 250);
    clock.Advance(20000);
    EXPECT_EQ(Power().lHighVoltage, 750);
    const QStringList lines = TraceLines(trace);
    // Two set calls but one line: the repeated one changed nothing and so is not an event.
    ASSERT_EQ(lines.size(), 1);
    // Compares the end of the line, because it begins with a time that changes from run to run.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" high-voltage-set 750"))) << lines[0].toStdString();
}

// The trials read back what the program was told of the supply, from the trace: each reading, with the
// wall-clock time and the routine that asked; the state record's set value is no reading.
TEST_F(SlowSupplyTest, EachHighVoltageReadingIsTracedWithTheRoutineThatAskedForIt) {
    QTemporaryDir dir;
    const QString trace = OpenTracing(dir);
    ASSERT_EQ(QORN_SET_HIGH_VOLTAGES(750, 0), reply::Done);
    clock.Advance(10000);
    (void)Power();
    (void)State();
    // The State() call just before also carries a high voltage, the set value, and must leave no
    // line between the two readings.
    clock.Advance(20000);
    (void)Power();
    // The last Power() comes after this on purpose: with tracing off, its reading must not appear
    // in the file.
    qunsetenv("VELTRA_SIM_TRACE");
    (void)Power();

    const QStringList lines = TraceLines(trace);
    // 25 V a second from 0 V: 250 V after 10 s, the full 750 V after 30 s.
    const QStringList events = {"high-voltage-set 750", "high-voltage-read 250 QORN_QUERY_POWER",
                                "high-voltage-read 750 QORN_QUERY_POWER"};
    ASSERT_EQ(lines.size(), events.size()) << lines.join(QLatin1Char('|')).toStdString();
    qint64 before = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        // A line is the time in milliseconds, a blank and the event. The event contains blanks
        // itself, so the line is cut at the first one.
        const qsizetype blank = lines[k].indexOf(QLatin1Char(' '));
        bool ok = false;
        const qint64 ms = lines[k].left(blank).toLongLong(&ok);
        // The times come from the wall clock and not from the manual one, so they can be checked
        // for order but not for their values. Two equal times are fine.
        EXPECT_TRUE(ok && ms >= before) << lines[k].toStdString();
        before = ms;
        EXPECT_EQ(lines[k].mid(blank + 1), events[k]);
    }
}

TEST_F(SimTest, ADetectorOfTheOppositePolarityReportsIt) {
    for (const char* setting : {"zef", "zef:detpol=same", "zef:detpol=opposite"}) {
        QStringList errors;
        const std::vector<sim::Profile> p = sim::ParseSimSetting(QString::fromLatin1(setting), &errors);
        ASSERT_EQ(p.size(), 1u) << setting;
        ASSERT_TRUE(errors.isEmpty()) << setting;
        UseFresh(p[0]);
        Open();
        DetectorInfo info{};
        ASSERT_EQ(QORN_QUERY_DETECTOR_INFO(0, info), reply::Done);
        const bool opposite = QByteArray(setting).endsWith("opposite");
        // By default, and with detpol=same, the detector reports the polarity of the analyser's
        // own supply; with detpol=opposite it reports 1.
        EXPECT_EQ(info.nPolarity, opposite ? 1 : State().nHvPolarity) << setting;
        ASSERT_EQ(COMM_CLOSE(), reply::Done);
    }
    QStringList errors;
    // A value that is not known costs an error, but the analyser stays in the list.
    EXPECT_EQ(sim::ParseSimSetting(QStringLiteral("zef:detpol=sideways"), &errors).size(), 1u);
    EXPECT_EQ(errors.size(), 1);
}
