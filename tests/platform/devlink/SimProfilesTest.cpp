// The analysers VELTRA_SIM describes and how each edition reports itself.
#include "tests/support/SimFixture.h"

#include <QFile>
#include <QRegularExpression>

using namespace devlink;
using namespace devlink::testing;
using sim::Model;
using sim::ParseSimSetting;
using sim::Profile;

// Semicolons part the analysers, colons the keys of one analyser. The setting mixes upper and
// lower case and has blanks around a semicolon to show that neither matters.
TEST(SimProfiles, SimSpecListsAnalysersWithTheirKeys) {
    QStringList errors;
    const std::vector<Profile> p = ParseSimSetting(
        QStringLiteral(
            "zef-tolv:serial=3200:fw=0x1506;KIB:port=com3:detector=labr3:sources=co60+k40*2 ; zef-dalv:"
            "trigger=manual;zef:port=rs485-com4:baud=57600:pm=0:battery=40:busy=1:elsewhere=1:osci=1"),
        &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1String("; ")).toStdString();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].serialNumber, 3200);
    EXPECT_EQ(p[0].firmwareVersion, 0x1506);
    EXPECT_EQ(p[1].model, Model::Kib);
    EXPECT_EQ(p[1].portCode, 3);
    // No baud key was given for this analyser, so this is the default; the last analyser sets its
    // own.
    EXPECT_EQ(p[1].baudRate, 115200);
    EXPECT_EQ(p[1].detector, sim::DetectorType::LaBr3);
    ASSERT_EQ(p[1].sources.size(), 2u);
    EXPECT_EQ(p[1].sources[1].source, sim::Source::K40Background);
    // The number after the star is the source's activity.
    EXPECT_EQ(p[1].sources[1].activity, 2.0);
    EXPECT_EQ(p[2].edition, Edition::Dalv);
    // A negative time stands for the manual trigger.
    EXPECT_LT(p[2].autoTriggerMs, 0);
    EXPECT_EQ(p[3].edition, Edition::Tolv);
    EXPECT_EQ(p[3].portCode, 262);
    EXPECT_EQ(p[3].baudRate, 57600);
    EXPECT_FALSE(p[3].powerModule);
    // pm=0 has to clear the feature flag along with the powerModule field, or the analyser would
    // announce a module that it does not have.
    EXPECT_EQ(p[3].featureFlags & feature::PowerModule, 0u);
    EXPECT_EQ(p[3].batteryPercent, 40);
    EXPECT_TRUE(p[3].busy && p[3].operatedElsewhere && p[3].oscilloscopeMode);
}

TEST(SimProfiles, ASourceCanSwingOrDriftAndTheMeanFactorIntegratesIt) {
    QStringList errors;
    const std::vector<Profile> p = ParseSimSetting(
        QStringLiteral("zef:modulation=35/5;kib:ramp=-1.8;zef:modulation=0/5;zef:modulation=35;zef:ramp=x"),
        &errors);
    ASSERT_EQ(p.size(), 5u) << "a wrong key leaves the analyser as it was";
    // Three entries are wrong: a period of 0, a modulation without its depth and a ramp that is no
    // number. Their analysers are kept, which is why there are still five.
    EXPECT_EQ(errors.size(), 3);
    EXPECT_EQ(p[0].modulation.periodSeconds, 35);
    // The setting gives percentages and the fields hold fractions: 5 becomes 0.05, and a ramp of
    // -1.8 % a minute becomes -0.018.
    EXPECT_DOUBLE_EQ(p[0].modulation.depth, 0.05);
    EXPECT_DOUBLE_EQ(p[1].modulation.rampPerMinute, -0.018);
    EXPECT_TRUE(p[2].modulation.Steady());

    // m lists the period in seconds, the depth and the ramp per minute; a and b are the ends of
    // the interval in seconds. Over the rising half of a 40 s sine the mean of the sine is 2 / pi
    // = 0.637, so a depth of 0.5 gives 1.318. A ramp of 0.6 a minute has its mean over 60 to 120 s
    // at 1.5 minutes: 1 + 0.9 = 1.9.
    const struct {
        sim::RateModulation m;
        double a, b, factor;
    } cases[] = {
        {{}, 0, 10, 1.0},
        {{40, 0.5, 0}, 0, 20, 1 + 0.5 * 40 / (2 * M_PI) * 2 / 20}, // the rising half of the sine
        {{40, 0.5, 0}, 0, 40, 1.0},                                // a whole period
        {{0, 0, 0.6}, 60, 120, 1 + 0.6 * 1.5},                     // mean of minutes 1 to 2
        {{0, 0, -2}, 0, 60, 0.0},                                  // a rate never goes below nothing
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.m.MeanFactor(c.a, c.b), c.factor, 1e-9) << c.a << ".." << c.b;
}

TEST(SimProfiles, UnknownEntriesAndKeysAreReportedAndSkipped) {
    QStringList errors;
    const std::vector<Profile> p =
        ParseSimSetting(QStringLiteral("zef-blue;kib:colour=red:serial=77;none"), &errors);
    // An unknown kind of analyser drops the entire entry, an unknown key just itself: serial=77
    // after colour=red is still read. "none" adds neither an analyser nor an error, which leaves
    // two errors.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].serialNumber, 77);
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(ParseSimSetting(QStringLiteral("none")).empty());
}

// Both numbers have to be given, the low one must not be 0, and neither may exceed 255, the most a
// byte holds. A ZEF refuses the key.
TEST(SimProfiles, AKibsShapingTimesAreTwoBytes) {
    struct Case {
        const char* setting;
        int low, high; // -1: refused
    };
    for (const Case& c :
         {Case{"kib", 10, 0}, Case{"kib:shaping=10/4", 10, 4}, Case{"kib:shaping=20/60", 20, 60},
          Case{"kib:shaping=0/4", -1, 0}, Case{"kib:shaping=10/256", -1, 0}, Case{"kib:shaping=10", -1, 0},
          Case{"zef:shaping=10/4", -1, 0}}) {
        QStringList errors;
        const std::vector<Profile> p = ParseSimSetting(QString::fromLatin1(c.setting), &errors);
        ASSERT_EQ(p.size(), 1u) << c.setting;
        EXPECT_EQ(errors.size(), c.low < 0 ? 1 : 0) << c.setting;
        // A refused pair is dropped as a whole: 0/4 leaves 10 and 0, not 10 and 4.
        EXPECT_EQ(p[0].shapingTimeLow, c.low < 0 ? 10 : c.low) << c.setting;
        EXPECT_EQ(p[0].shapingTimeHigh, c.low < 0 ? 0 : c.high) << c.setting;
    }
}

// The highest voltage is the lower of what the supply and the firmware allow. It can be checked
// only when all keys of an analyser have been read, since hvmax may follow hv: with
// hv=900:hvmax=800 the 900 V are refused although they were fine when read.
TEST(SimProfiles, TheHighVoltageLeftSetGoesUpToWhatTheAnalyserCanBeSetTo) {
    const struct {
        const char* setting;
        int volts; // -1: refused
    } cases[] = {
        {"zef:hv=900", 900},
        {"zef:hv=0", 0},
        {"zef:hv=2000", 2000}, // the Tolv's power module maximum
        {"zef:hv=2001", -1},
        {"zef:hv=900:hvmax=800", -1}, // whichever order the keys come in
        {"zef:hvmax=2500:hv=2500", 2500},
        {"kib:hv=3000", 3000}, // the KIB's supply goes to 5000 V, its firmware to 3000 V
        {"kib:hv=3500", -1},
        {"zef:hv=-5", -1},
        {"zef:hv=high", -1},
    };
    for (const auto& c : cases) {
        QStringList errors;
        const std::vector<Profile> p = ParseSimSetting(QString::fromLatin1(c.setting), &errors);
        ASSERT_EQ(p.size(), 1u) << c.setting;
        // For a refused voltage max(-1, 0) gives 0: the supply starts off and is not cut down to
        // the highest voltage allowed.
        EXPECT_EQ(p[0].initialHighVoltage, std::max(c.volts, 0)) << c.setting;
        ASSERT_EQ(errors.size(), c.volts < 0 ? 1 : 0) << c.setting;
        if (c.volts < 0) {
            // The error names the hv key even where hvmax, coming later, made the voltage too
            // high.
            EXPECT_TRUE(errors[0].startsWith(QLatin1String("\"hv="))) << errors[0].toStdString();
        }
    }
}

// Channels must be a power of two from 128 up to the model's maximum. Times count in 100 µs: on a
// KIB 300 is 30 ms and fits its 10 ms steps, while 250 is 25 ms and does not.
TEST(SimProfiles, TheMcsChannelsAndTimePerChannelLeftSetAreCheckedPerModel) {
    const struct {
        const char* setting;
        int channels; // 0: the factory setup
        int time;     // 100 µs; 0: the factory setup
        int errors;
    } cases[] = {
        {"zef:mcs=16384:tpc=25", 16384, 25, 0},
        {"zef:mcs=128", 128, 0, 0},
        {"zef:mcs=100", 0, 0, 1}, // not a power of two
        {"zef:mcs=64", 0, 0, 1},  // below 128
        {"kib:mcs=4096:tpc=300", 4096, 300, 0},
        {"kib:mcs=8192", 0, 0, 1}, // a KIB counts at most 4096 time channels
        {"kib:tpc=250", 0, 0, 1},  // the KIB counts in 10 ms
        {"zef:tpc=0", 0, 0, 1},
    };
    for (const auto& c : cases) {
        QStringList errors;
        const std::vector<Profile> p = ParseSimSetting(QString::fromLatin1(c.setting), &errors);
        ASSERT_EQ(p.size(), 1u) << c.setting;
        // A refused value leaves the field at 0, the same as when the key is not given, so the
        // analyser keeps its factory setup.
        EXPECT_EQ(p[0].initialMcsChannels, c.channels) << c.setting;
        EXPECT_EQ(p[0].initialTimePerChannel, c.time) << c.setting;
        EXPECT_EQ(errors.size(), c.errors) << c.setting;
    }
}

TEST(SimProfiles, WithoutVeltraSimThereIsOneZefWithItsPowerModule) {
    const QByteArray old = qgetenv("VELTRA_SIM");
    // qgetenv returns an empty array both for a variable that is not set and for one set to
    // nothing. This flag keeps the two apart, so that the end of the test can put back the right
    // one.
    const bool wasSet = qEnvironmentVariableIsSet("VELTRA_SIM");
    qunsetenv("VELTRA_SIM");
    const std::vector<Profile> p = sim::ProfilesFromEnvironment();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].IsZef());
    EXPECT_TRUE(p[0].powerModule);
    EXPECT_EQ(p[0].initialHighVoltage, 750) << "left at its detector's operating voltage";
    EXPECT_EQ(p[0].initialAppTag, "VLTR") << "last used with this program";
    // The high voltage and the tag belong to the default analyser alone. Naming an analyser, even
    // without keys, starts it with the supply off and no tag.
    qputenv("VELTRA_SIM", "kib;zef-fesk");
    const std::vector<Profile> named = sim::ProfilesFromEnvironment();
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].initialHighVoltage, 0) << "a named analyser keeps its high voltage off";
    EXPECT_EQ(named[1].initialHighVoltage, 0);
    EXPECT_TRUE(named[0].initialAppTag.isEmpty());
    if (wasSet)
        qputenv("VELTRA_SIM", old);
    else
        qunsetenv("VELTRA_SIM");
}

// A newcomer copies the README's commands as they stand: each must bring up an analyser that starts as the
// default one does, its high voltage left at the detector's 750 V by this program, so that F4 shows counts.
TEST(SimProfiles, TheReadmesRecipesStartTheAnalyserAsTheDefaultOneStarts) {
    // The macro is a string literal that joins with the file name, so the README is read from the
    // source tree wherever the test runs.
    QFile readme(QStringLiteral(VELTRA_SOURCE_ROOT "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    // Matches a whole line indented by four blanks and captures what stands between the quotes.
    // The multiline option lets ^ and $ match at every line instead of at the ends of the text.
    const QRegularExpression recipe(QStringLiteral("^    VELTRA_SIM=\"([^\"]*)\" tools/run\\.sh$"),
                                    QRegularExpression::MultilineOption);
    int recipes = 0;
    // The loop's step counts the recipes while the iterator moves on inside the body.
    for (auto it = recipe.globalMatch(text); it.hasNext(); ++recipes) {
        const QString setting = it.next().captured(1);
        SCOPED_TRACE(setting.toStdString());
        QStringList errors;
        const std::vector<Profile> p = ParseSimSetting(setting, &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1String("; ")).toStdString();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].edition, Edition::Tolv);
        EXPECT_EQ(p[0].initialHighVoltage, 750);
        EXPECT_EQ(p[0].initialAppTag.toStdString(), "VLTR");
    }
    // Without this count a README whose commands no longer fit the pattern would pass the test
    // with nothing checked.
    EXPECT_GE(recipes, 2) << "the calibration and the pole-zero recipes";
}

TEST_F(SimTest, EveryEditionReportsItselfAsTheProgramTellsThemApart) {
    for (const Edition e : {Edition::Sorn, Edition::Tolv, Edition::Ristel, Edition::Dalv, Edition::Fesk}) {
        Use(sim::ZefProfile(e));
        Open();
        McaState s{};
        McaStateZef z{};
        ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
        ASSERT_EQ(QORN_QUERY_STATEZEF(z), reply::Done);
        EXPECT_TRUE(IsZefState(s));
        // The edition is worked out from both records, so both have to come from the analyser
        // opened in this pass.
        EXPECT_EQ(EditionOf(z, s), e) << EditionName(e);
        // One record holds the serial number signed and the other unsigned; without the cast,
        // numbers above 32767 would not compare equal.
        EXPECT_EQ(uint16_t(z.nSerialNumber), s.nSerialNumber);
        // The Ristel is the one edition here without a power module, so its highest voltage reads
        // 0.
        EXPECT_EQ(z.nPmMaxHv != 0, e != Edition::Ristel) << EditionName(e);
    }
    Use(sim::KibProfile());
    Open();
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_FALSE(IsZefState(s));
    // The cast comes before the shift, so a version with its top bit set would not drag its sign
    // into the high byte.
    EXPECT_EQ(uint16_t(s.nHardwareVersion) >> 8, 4);
}
