// The analysers VELTRA_SIM describes and how each edition reports itself.
#include "tests/support/SimFixture.h"

using namespace devlink;
using namespace devlink::testing;
using sim::Model;
using sim::ParseSimSetting;
using sim::Profile;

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
    EXPECT_EQ(p[1].baudRate, 115200);
    EXPECT_EQ(p[1].detector, sim::DetectorType::LaBr3);
    ASSERT_EQ(p[1].sources.size(), 2u);
    EXPECT_EQ(p[1].sources[1].source, sim::Source::K40Background);
    EXPECT_EQ(p[1].sources[1].activity, 2.0);
    EXPECT_EQ(p[2].edition, Edition::Dalv);
    EXPECT_LT(p[2].autoTriggerMs, 0);
    EXPECT_EQ(p[3].edition, Edition::Tolv);
    EXPECT_EQ(p[3].portCode, 262);
    EXPECT_EQ(p[3].baudRate, 57600);
    EXPECT_FALSE(p[3].powerModule);
    EXPECT_EQ(p[3].featureFlags & feature::PowerModule, 0u);
    EXPECT_EQ(p[3].batteryPercent, 40);
    EXPECT_TRUE(p[3].busy && p[3].operatedElsewhere && p[3].oscilloscopeMode);
}

TEST(SimProfiles, UnknownEntriesAndKeysAreReportedAndSkipped) {
    QStringList errors;
    const std::vector<Profile> p =
        ParseSimSetting(QStringLiteral("zef-blue;kib:colour=red:serial=77;none"), &errors);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].serialNumber, 77);
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(ParseSimSetting(QStringLiteral("none")).empty());
}

TEST(SimProfiles, WithoutVeltraSimThereIsOneZefWithItsPowerModule) {
    const QByteArray old = qgetenv("VELTRA_SIM");
    const bool wasSet = qEnvironmentVariableIsSet("VELTRA_SIM");
    qunsetenv("VELTRA_SIM");
    const std::vector<Profile> p = sim::ProfilesFromEnvironment();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].IsZef());
    EXPECT_TRUE(p[0].powerModule);
    qputenv("VELTRA_SIM", "kib;zef-fesk");
    EXPECT_EQ(sim::ProfilesFromEnvironment().size(), 2u);
    if (wasSet)
        qputenv("VELTRA_SIM", old);
    else
        qunsetenv("VELTRA_SIM");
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
        EXPECT_EQ(EditionOf(z, s), e) << EditionName(e);
        EXPECT_EQ(uint16_t(z.nSerialNumber), s.nSerialNumber);
        EXPECT_EQ(z.nPmMaxHv != 0, e != Edition::Ristel) << EditionName(e);
    }
    Use(sim::KibProfile());
    Open();
    McaState s{};
    ASSERT_EQ(QORN_QUERY_STATE(s), reply::Done);
    EXPECT_FALSE(IsZefState(s));
    EXPECT_EQ(uint16_t(s.nHardwareVersion) >> 8, 4);
}
