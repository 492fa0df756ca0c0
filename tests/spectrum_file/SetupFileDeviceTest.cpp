// Setup files read while a simulated analyser is connected: the fitting to its model, edition and firmware
// with the notices, the confirmations, what is sent in which order, and a failed call at each step that
// ends the read offline with nothing more taken over.
#include "core/ProgramState.h"
#include "core/SetupTakeOver.h"
#include "spectrum_file/FileIdentity.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/core/CoreDeviceFixture.h"
#include "tests/spectrum_file/SetupFileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace core_device_test;
using namespace spectrum_file;
using namespace spectrum_file_test;

namespace {

// A serial of 0 keeps the number the simulated profile comes with. The fitting cases that set a
// number pass 2910 for a Sorn and 2911 for a Tolv.
Profile Zef(Edition edition, uint16_t serial = 0) {
    Profile p = devlink::sim::ZefProfile(edition);
    if (serial != 0)
        p.serialNumber = serial;
    return p;
}

// Shared base of the tests here. The derived classes add only a parameter, so a change to the
// connecting or reading helpers reaches the parameterised cases as well.
class OnlineRead : public CoreDeviceTest {
protected:
    RecordingWindows windows;

    OnlineRead() {
        auto& core = S().core;
        // All four read switches are turned on before a test body runs, so a file's data, regions,
        // calibration and setup are all taken unless the reader itself decides otherwise.
        core.bReadData = core.bReadRois = core.bReadEnergyCalibration = core.bReadSetup = true;
        windows.Install();
    }
    // Connected with the analyser's setup taken over; its high voltage set to 0.
    void ConnectWithSetup(Profile profile) {
        // The order matters: the queries fill the program's record from the analyser, so the
        // voltage is overwritten only after them, and the log is cleared last so that call indices
        // count from the start of the read. The 0 V goes into the record only; nothing is sent.
        // With 0 V known, a file asking for 700 V counts as a change.
        Connect(std::move(profile));
        core::AdoptConnectionRecords();
        ASSERT_TRUE(core::QueryExtendedState());
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        S().main.tSpectrum.tMcaState.nHighVoltage = 0;
        faults->ClearLog();
    }
    // Goes through a real file on disk, as the reader takes a path. False covers a refused file, a
    // declined or cancelled window and a failed call alike, so tests also look at the messages,
    // the call log or the online state to tell them apart.
    bool Read(const BlockFile& file, bool applySetup = true) {
        return ReadSpectrumFile(WriteTestFile(file), applySetup);
    }
    core::SpectrumRecord& Spectrum() { return S().main.tSpectrum; }
    // The index of the first call at or after `from` beginning with `prefix`; -1 when there is none.
    int Find(const std::string& prefix, int from = 0) const { return FindCall(Calls(), prefix, from); }
    // The calls begin, in this order, with these prefixes (other calls between them).
    void ExpectInOrder(const std::vector<std::string>& prefixes) const {
        // After a match at index 3 the next search begins at 4, so one call cannot satisfy two
        // entries and a repeated prefix needs a second call. A missing prefix is reported and
        // leaves the position where it was, so the entries after it are still checked.
        int at = 0;
        for (const std::string& prefix : prefixes) {
            const int found = Find(prefix, at);
            EXPECT_GE(found, 0) << "no " << prefix << " after call " << at;
            if (found >= 0)
                at = found + 1;
        }
    }
};

// The whole call log of a file applied, for three analysers.

TEST_F(OnlineRead, AKibGetsTheFileInTheSendersOrderAfterTheSafetyCheck) {
    ConnectWithSetup(devlink::sim::KibProfile());
    BlockFile file(Fixture("golden_kib.spe"));
    // One region and two calibration points are put in so that the read has something to send in
    // user words 16 and 10, the last two entries of the order checked below.
    file.Set("$ROI:", {"1", "  10    20"}).Set("$ENER_DATA:", {"2", "100.0 100.0", "1000.0 1000.0"});
    seams.ExpectMessage(QStringLiteral("ULD according to $ADC exceeds the limit for the MCA-KIB."));
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(windows.safetyShown, 1) << "500 V asked of an analyser set to 0 V";
    EXPECT_EQ(windows.shapingShown, 0) << "1.0 us is one of the two the KIB offers";
    // Entries are beginnings of calls: the two voltage entries stop after the volts, which leaves
    // the arguments behind them open. The complete ADC entry pins the fitted upper level, 3967,
    // that goes with the notice expected above.
    ExpectInOrder({"QORN_SET_HIGH_VOLTAGES(0", // the supplies differ: the voltage goes off first
                   "QORN_SET_ADC_RES_DISCR(4096, 0, 3967)", "QORN_SET_MCS_CHANNEL(256)",
                   "QORN_SET_HIGH_VOLTAGES(500", "QORN_SET_USER_DATA(16, ", "QORN_SET_USER_DATA(10, "});
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(Spectrum().nRoiCount[core::view::Mcs], 1);
    EXPECT_TRUE(Spectrum().bEnergyAxis);
}

TEST_F(OnlineRead, ARistelKeepsNoVoltageAndGetsTheRest) {
    // The plain file asks for +700 V. Since that is turned down, the voltage to set falls back to
    // the 0 V the record holds, nothing differs from the analyser any more, and the safety check
    // has no reason to appear.
    ConnectWithSetup(Zef(Edition::Ristel));
    // Without a power module the analyser takes no volts at all.
    seams.ExpectMessage(
        QStringLiteral("The high voltage according to $HV cannot be set on the current MCA-ZEF.\r\r"
                       "The current parameters remain unchanged."));
    ASSERT_TRUE(Read(PlainZefFile()));
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Information);
    EXPECT_EQ(seams.WarningSounds(), 1) << "the remarks window only: notices come without sound";
    EXPECT_EQ(windows.safetyShown, 0) << "no supply to change, the supplies as they were";
    EXPECT_EQ(Spectrum().tMcaState.nHighVoltage, 0);
    EXPECT_EQ(S().spectrumFile.sHvSetupFileVoltage, QStringLiteral("+ 0"));
    ExpectInOrder({"QORN_SET_ADC_RES_DISCR(128, 3, 120)", "QORN_SET_USER_DATA(48, 1000)",
                   "QORN_SET_USER_DATA(49, 20000)", "QORN_SET_USER_DATA(52, ", "QORN_SET_USER_DATA(16, ",
                   "QORN_SET_USER_DATA(10, "});
    EXPECT_EQ(Find("QORN_SET_HIGH_VOLTAGES(0"), -1) << "no safety check, so nothing switched off first";
}

TEST_F(OnlineRead, ADalvSetsTheVoltageAfterTheSafetyCheck) {
    // The file's 700 V against the 0 V in the record is enough for the safety check, even with all
    // supplies off on both sides.
    ConnectWithSetup(Zef(Edition::Dalv));
    ASSERT_TRUE(Read(PlainZefFile()));
    EXPECT_EQ(windows.safetyShown, 1);
    EXPECT_EQ(windows.safetyVoltage, QStringLiteral("+ 700"));
    ExpectInOrder(
        {"QORN_SET_ADC_RES_DISCR(128, 3, 120)", "QORN_SET_HIGH_VOLTAGES(700", "QORN_SET_USER_DATA(16, "});
    EXPECT_EQ(Find("QORN_SET_HIGH_VOLTAGES(0"), -1)
        << "no supplies on either side: nothing to switch off first";
    // Reads the simulated analyser's own memory rather than the call log, so it proves that the
    // value arrived and not merely that a call was made.
    EXPECT_EQ(backend->Analyser(0).UserWord(48), 1000) << "the TREND99 words";
}

TEST_F(OnlineRead, DeclinedSafetyCheckSendsNothing) {
    ConnectWithSetup(Zef(Edition::Tolv));
    // The recording window then answers the safety check with a false confirmation. The read has
    // to stop before its first call, which leaves the analyser online and the file without an
    // identity in force.
    windows.confirmSafety = false;
    EXPECT_FALSE(Read(PlainZefFile()));
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(S().spectrumFile.bFileIdentityInForce);
    EXPECT_TRUE(S().core.bMcaOnline);
}

// A file the program saved from an analyser fresh from the factory is a setup file for that analyser again:
// every value it wrote is one the reader takes. (Fitting notices may come: the simulated analysers report
// supplies and a KIB upper level their models cannot have.)

class SavedAndReadBack : public OnlineRead, public ::testing::WithParamInterface<Profile> {};

TEST_P(SavedAndReadBack, IsTakenWithoutARefusal) {
    ConnectWithSetup(GetParam());
    const QString path = QDir(home.path()).filePath(QStringLiteral("saved.spe"));
    ASSERT_TRUE(spectrum_file::WriteSpectrumFile(path));
    // Cleared between writing and reading, so that the read does not start with a file identity
    // already in force.
    spectrum_file::ClearFileIdentity();
    // Lets the fitting notices through without naming them. The loop over the messages then does
    // the sorting: a notice carries the information icon, and a message with another icon fails
    // the test.
    seams.AllowAnyMessage();
    EXPECT_TRUE(ReadSpectrumFile(path, true));
    for (const core::Message& m : seams.messages)
        EXPECT_EQ(m.icon, core::Icon::Information) << m.text.toStdString();
    EXPECT_TRUE(S().core.bMcaOnline);
}

// On the analyser it was saved from, the file changes nothing: no notice, no safety check, the supplies as
// they were and the high voltage kept without being switched off.
TEST_P(SavedAndReadBack, ChangesNothingOnTheSameAnalyser) {
    // Connects by hand instead of through ConnectWithSetup, which would set the recorded voltage
    // to 0. An analyser that has a high voltage starts at its operating voltage, so the saved file
    // and the analyser agree on a voltage that is really on.
    Profile profile = GetParam();
    if (profile.HasHighVoltage())
        profile.initialHighVoltage = int16_t(profile.operatingVoltage);
    Connect(profile);
    core::AdoptConnectionRecords();
    ASSERT_TRUE(core::QueryExtendedState());
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    const int16_t volts = Spectrum().tMcaState.nHighVoltage;
    // The mask keeps bits 4 to 7, where the supplies are: 0x10 is +12 V alone and 0x30 is +12 V
    // with -12 V, as the fitting cases below show. The lower bits are left out of the comparison.
    const int32_t supplies = Spectrum().tMcaPower.lPreampPower & 0xF0;
    const QString path = QDir(home.path()).filePath(QStringLiteral("saved.spe"));
    ASSERT_TRUE(spectrum_file::WriteSpectrumFile(path));
    spectrum_file::ClearFileIdentity();
    faults->ClearLog();
    EXPECT_TRUE(ReadSpectrumFile(path, true));
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_EQ(windows.safetyShown, 0);
    EXPECT_EQ(Find("QORN_SET_HIGH_VOLTAGES(0"), -1) << "the voltage stays on";
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(Spectrum().tMcaState.nHighVoltage, volts);
    // Asks the analyser again, which refreshes the record. Without this the last two checks would
    // only compare the program's own copy with itself.
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(Spectrum().tMcaState.nHighVoltage, volts) << "as the analyser reports it";
    EXPECT_EQ(Spectrum().tMcaPower.lPreampPower & 0xF0, supplies);
}

// googletest wants distinct names within a suite, and the default analyser would come out as a
// second ZefTolv. Its branch goes by position, index 6 of the seven values, so a profile inserted
// before it shifts the index and needs the number changed too.
INSTANTIATE_TEST_SUITE_P(SetupFile, SavedAndReadBack,
                         ::testing::Values(devlink::sim::KibProfile(), Zef(Edition::Tolv), Zef(Edition::Sorn),
                                           Zef(Edition::Ristel), Zef(Edition::Dalv), Zef(Edition::Fesk),
                                           devlink::sim::DefaultProfile()),
                         [](const auto& test) {
                             // The last is the program's default analyser, a Tolv as well.
                             if (test.index == 6)
                                 return std::string("DefaultZef");
                             return test.param.IsZef()
                                        ? std::string("Zef") + devlink::EditionName(test.param.edition)
                                        : std::string("Kib");
                         });

// Fitting by edition.

struct Fitting {
    // Also becomes the test's name through the generator at the instantiation, so it has to be
    // unique in the table and made of letters, digits or underscores.
    const char* name;
    Profile profile;
    // Applied to a fresh PlainZefFile, so a row states only the sections in which it differs. An
    // empty edit leaves the plain file's +700 V, unused inhibit and switched-off supplies.
    std::function<void(BlockFile&)> edit;
    // Some rows give only a part of the text. An empty list registers no expected notice.
    std::vector<const char*> notices;
    QString voltage; // the voltage text the safety window and the high-voltage dialog show
    // The inhibit text after fitting. It is "unused" in every row, also where the file asks for a
    // detector's signal, because none of these analysers takes one from the file.
    QString inhibit;
    // Compared twice: with the value the reader fitted from the file and with the supply bits of
    // the analyser's record after the read.
    int32_t supplies;
};

// googletest finds this by the argument's type and prints the case's name when a test fails;
// without it the parameter would be shown as raw bytes.
void PrintTo(const Fitting& c, std::ostream* os) {
    *os << c.name;
}

class EditionFitting : public OnlineRead, public ::testing::WithParamInterface<Fitting> {};

TEST_P(EditionFitting, NoticesAndFittedValues) {
    const Fitting& f = GetParam();
    ConnectWithSetup(f.profile);
    BlockFile file = PlainZefFile();
    f.edit(file);
    for (const char* notice : f.notices)
        seams.ExpectMessage(QString::fromUtf8(notice));
    ASSERT_TRUE(Read(file));
    for (const core::Message& m : seams.messages) {
        EXPECT_EQ(m.icon, core::Icon::Information);
        EXPECT_FALSE(m.helpButton);
    }
    // Two places are checked: the variables the windows show, and the record after the take-over.
    // A value fitted for display but not carried over to the analyser's record would pass the
    // first and fail the last.
    EXPECT_EQ(S().spectrumFile.FileHighVoltageText, f.voltage);
    EXPECT_EQ(S().spectrumFile.sHvSetupFileInhibitMode, f.inhibit);
    EXPECT_EQ(S().spectrumFile.FilePreampPower, f.supplies);
    EXPECT_EQ(Spectrum().tMcaPower.lPreampPower & 0xF0, f.supplies);
}

// Takes the power module away whatever feature is passed. The one caller passes the module's own
// feature bit, so the bit and the switch agree; using it for another feature would remove the
// module as well.
Profile Without(Profile p, uint32_t feature) {
    p.featureFlags &= ~feature;
    p.powerModule = false;
    return p;
}

const Fitting kFittings[] = {
    {"TolvDropsTheTwentyFourVoltSupply",
     Zef(Edition::Tolv, 2911),
     [](BlockFile& f) {
         // Of the two supplies asked for, +24 V is dropped and +12 V stays, which gives 0x10. The
         // voltage is not affected by the fitting and remains 700.
         f.Set("$POWER:", {"+12= on", "-12=off", "+24= on", "-24=off"});
     },
     {"The preamplifier power supply according to $POWER cannot be set on MCA-ZEF Tolv.\r\rThe preamplifier "
      "power "
      "supply is fitted to MCA-ZEF Tolv requirements."},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0x10},
    {"SornAlike",
     Zef(Edition::Sorn, 2910),
     [](BlockFile& f) {
         // The only supply asked for is one of the 24 V pair, so after fitting nothing is left and
         // the expected value is 0.
         f.Set("$POWER:", {"+12=off", "-12=off", "+24=off", "-24= on"});
     },
     {"cannot be set on MCA-ZEF Sorn.\r\rThe preamplifier power supply is fitted to MCA-ZEF Sorn "
      "requirements."},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0},
    {"TolvKeepsTwelveVoltSupplies",
     Zef(Edition::Tolv, 2911),
     [](BlockFile& f) {
         // Both 12 V supplies fit this analyser, so the row expects no notice and both bits, 0x10
         // + 0x20 = 0x30.
         f.Set("$POWER:", {"+12= on", "-12= on", "+24=off", "-24=off"});
     },
     {},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0x30},
    {"DalvTakesNoSupply",
     Zef(Edition::Dalv),
     [](BlockFile& f) {
         // Even +12 V, which the Tolv keeps, is dropped here. The voltage still goes through, so
         // the supplies and the voltage are judged separately.
         f.Set("$POWER:", {"+12= on", "-12=off", "+24=off", "-24=off"});
     },
     {"The preamplifier power supply according to $POWER cannot be set on MCA-ZEF Dalv.\r\rThe preamplifier "
      "power "
      "supply is fitted to MCA-ZEF Dalv requirements."},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0},
    {"VoltageAboveThePowerModule",
     Zef(Edition::Tolv),
     [](BlockFile& f) {
         // A refused voltage is replaced by the one in the record, and ConnectWithSetup has set
         // that to 0; hence "+ 0" and not a voltage cut down to the module's limit.
         f.Set("$HV:", {" +2500V", "unused"});
     },
     {"The high voltage according to $HV cannot be set on the current MCA-ZEF.\r\rThe current parameters "
      "remain "
      "unchanged."},
     QStringLiteral("+ 0"),
     QStringLiteral("unused"),
     0},
    {"TolvInhibit",
     Zef(Edition::Tolv, 2911),
     [](BlockFile& f) {
         // Only the inhibit signal is turned down here: the +700 V from the same section is kept.
         f.Set("$HV:", {" +700V", "  Canberra HPGe"});
     },
     {"The inhibit signal according to $HV cannot be set on MCA-ZEF Tolv.\r\rThe inhibit state signal "
      "remains "
      "unused."},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0},
    {"SornInhibit",
     Zef(Edition::Sorn, 2910),
     [](BlockFile& f) {
         f.Set("$HV:", {" +700V", "  DSG HPGe"});
     },
     {"The inhibit signal according to $HV cannot be set on MCA-ZEF Sorn."},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0},
    {"DalvWithoutSupply",
     Without(Zef(Edition::Dalv), devlink::feature::PowerModule),
     [](BlockFile& f) {
         // With 0 V in the file there is no voltage to object to, so the inhibit signal alone
         // brings up the notice. It speaks of the parameters as a whole, unlike the inhibit
         // notices of the analysers that have a power module.
         f.Set("$HV:", {" +0V", "  DSG HPGe"});
     },
     {"The parameters according to $HV cannot be set on the current MCA-ZEF Dalv.\r\rThe current parameters "
      "remain unchanged."},
     QStringLiteral("+ 0"),
     QStringLiteral("unused"),
     0},
    {"RistelInhibit",
     Zef(Edition::Ristel),
     [](BlockFile& f) {
         // The 0 V keeps the missing power module out of the way. The next row leaves the plain
         // file's +700 V in place and gets the voltage notice instead, which shows which of the
         // two checks comes first.
         f.Set("$HV:", {" +0V", "  Canberra HPGe"});
     },
     {"The parameters according to $HV cannot be set on MCA-ZEF Ristel.\r\rThe current parameters remain "
      "unchanged."},
     QStringLiteral("+ 0"),
     QStringLiteral("unused"),
     0},
    {"RistelVoltageMeetsTheMissingPowerModuleFirst",
     Zef(Edition::Ristel),
     [](BlockFile&) {},
     {"The high voltage according to $HV cannot be set on the current MCA-ZEF."},
     QStringLiteral("+ 0"),
     QStringLiteral("unused"),
     0},
    {"FeskInhibit",
     Zef(Edition::Fesk),
     [](BlockFile& f) {
         f.Set("$HV:", {" +700V", "EG&G Ortec HPGe"});
     },
     {"The inhibit signal according to $HV cannot be set on MCA-ZEF Fesk.\r\rThe inhibit state signal "
      "remains "
      "unused."},
     QStringLiteral("+ 700"),
     QStringLiteral("unused"),
     0},
};

INSTANTIATE_TEST_SUITE_P(SetupFile, EditionFitting, ::testing::ValuesIn(kFittings),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(OnlineRead, TheSafetyCheckComparesTheFittedSupplies) {
    ConnectWithSetup(Zef(Edition::Tolv, 2911));
    // Record and file agree on 700 V and on +12 V, and the file asks for +24 V on top. Comparing
    // the file's supplies before fitting would find a difference and show the window; after
    // fitting both sides are 0x10.
    Spectrum().tMcaPower.lPreampPower = 0x10;
    Spectrum().tMcaState.nHighVoltage = 700;
    BlockFile file = PlainZefFile();
    file.Set("$POWER:", {"+12= on", "-12=off", "+24= on", "-24=off"});
    seams.ExpectMessage(QStringLiteral("cannot be set on MCA-ZEF Tolv."));
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(windows.safetyShown, 0) << "fitted to +12 V alone, the supplies are the analyser's";
}

// Rules applied while the values are copied, over editions and firmware.

struct CopyRule {
    const char* name;
    Profile profile;
    std::function<void(BlockFile&)> edit;
    const char* notice;
    int help; // 0: a notice without help
    // Looks at the spectrum record after the read, to see whether the analyser's value was kept or
    // a fitted one put in. Rows with an empty check are about the notice alone.
    std::function<void(const core::SpectrumRecord&)> check;
};

void PrintTo(const CopyRule& c, std::ostream* os) {
    *os << c.name;
}

class CopyRules : public OnlineRead, public ::testing::WithParamInterface<CopyRule> {};

TEST_P(CopyRules, NoticeAndWhatIsKept) {
    const CopyRule& r = GetParam();
    ConnectWithSetup(r.profile);
    BlockFile file = PlainZefFile();
    r.edit(file);
    seams.ExpectMessage(QString::fromUtf8(r.notice));
    ASSERT_TRUE(Read(file));
    ASSERT_FALSE(seams.messages.empty());
    // Only the first message is examined, so a row has to keep other notices from coming before
    // its own. The assertion above guards front(), which is undefined on an empty vector.
    const core::Message& m = seams.messages.front();
    EXPECT_EQ(m.icon, core::Icon::Information);
    EXPECT_EQ(m.helpButton, r.help != 0);
    EXPECT_EQ(m.helpContext, r.help);
    r.check(Spectrum());
}

// The version is hexadecimal with the main number in the high byte: 0x1406 is firmware 14.06.
// Feature flags do not follow from it; they stay as the profile has them unless named in
// clearFeatures. That lets a row combine old firmware with a feature still present and test the
// two rules apart.
Profile OldFirmware(Profile p, uint16_t firmware, uint32_t clearFeatures = 0) {
    p.firmwareVersion = firmware;
    p.featureFlags &= ~clearFeatures;
    return p;
}

// The two rows at firmware 0x1100 belong together: without the feature bit even filter 1 is
// refused, while with it filter 4 is refused because only codes up to three are open. The
// evaluation filter rows likewise name the section that asked, as two sections can ask for such a
// filter.
const CopyRule kCopyRules[] = {
    {"CoarseGainOnATolv", Zef(Edition::Tolv),
     [](BlockFile& f) {
         // A gain of 100 is not fitted to a near value. The analyser's 10 stays as it was.
         f.Set("$GAIN_VALUE:", {"100", "1.2345"});
     },
     "The coarse gain according to $GAIN_VALUE cannot be set on MCA-ZEF Tolv.\r\rThe current coarse gain "
     "remains "
     "unchanged.",
     0, [](const core::SpectrumRecord& s) { EXPECT_EQ(s.tMcaState.nCoarseGain, 10); }},
    {"CoarseGainOnARistel", Zef(Edition::Ristel),
     [](BlockFile& f) {
         // Sets the voltage to 0 as well, since a Ristel answers the plain file's +700 V with a
         // notice of its own and the test looks at the first message.
         f.Set("$GAIN_VALUE:", {"50", "1.0"}).Set("$HV:", {" +0V", "unused"});
     },
     "cannot be set on MCA-ZEF Ristel.", 0,
     [](const core::SpectrumRecord& s) { EXPECT_EQ(s.tMcaState.nCoarseGain, 10); }},
    {"ShapingTimeOnATolv", Zef(Edition::Tolv),
     [](BlockFile& f) {
         // Shaping times are held in tenths of a microsecond: the file's 2.4 us would be 24, and
         // fitting brings it to 20, that is 2.0 us.
         f.Set("$DTC:", {"2", "2.4"});
     },
     "The shaping time according to $DTC exceeds the limit for the MCA-ZEF Tolv.\r\rThe value is fitted to "
     "MCA-ZEF "
     "Tolv requirements.",
     0, [](const core::SpectrumRecord& s) { EXPECT_EQ(s.tMcaSystemData.byShapingTimeHigh, 20); }},
    {"ShapingTimeBeyondAnyZef", Zef(Edition::Fesk),
     [](BlockFile& f) {
         // In tenths 26.0 us is 260, more than the byte can hold. The expected 255, or 25.5 us, is
         // the largest value the field takes; a plain conversion would wrap to 4.
         f.Set("$DTC:", {"2", "26.0"});
     },
     "The shaping time according to $DTC exceeds the limit for the MCA-ZEF.\r\rThe value is fitted to "
     "MCA-ZEF "
     "requirements.",
     0, [](const core::SpectrumRecord& s) { EXPECT_EQ(s.tMcaSystemData.byShapingTimeHigh, 255); }},
    {"TriggerFilterOutsideTheMask", OldFirmware(Zef(Edition::Sorn), 0x1300),
     [](BlockFile& f) { f.Set("$MCA_ZEF_TRIGGER_FILTER:", {"5 (+1,0,-2,0,+1)"}); },
     "The trigger filter according to $MCA_ZEF_TRIGGER_FILTER\ris not available on the connected "
     "MCA-ZEF.\r\rThe "
     "current trigger filter remains unchanged.",
     10125, [](const core::SpectrumRecord& s) { EXPECT_NE(s.tMcaStateZef.byTriggerFilterHigh, 5); }},
    {"TriggerFilterBelowFirmware1200WithoutItsFeature",
     OldFirmware(Zef(Edition::Sorn), 0x1100, devlink::feature::TriggerFilter),
     [](BlockFile& f) { f.Set("$MCA_ZEF_TRIGGER_FILTER:", {"1 (+1,-1)"}); },
     "$MCA_ZEF_TRIGGER_FILTER\ris not available", 10125, [](const core::SpectrumRecord&) {}},
    {"TriggerFilterBelowFirmware1200WithItsFeatureUpToThree", OldFirmware(Zef(Edition::Sorn), 0x1100),
     [](BlockFile& f) { f.Set("$MCA_ZEF_TRIGGER_FILTER:", {"4 (+1,0,0,-1)"}); },
     "$MCA_ZEF_TRIGGER_FILTER\ris not available", 10125, [](const core::SpectrumRecord&) {}},
    {"LfRejectionWithoutItsFeature", Zef(Edition::Sorn),
     [](BlockFile& f) { f.Set("$MCA_ZEF_LF_REJECTION:", {"on"}).Remove("$MCA_ZEF_EVALUATION_FILTER:"); },
     "The evaluation filter according to $MCA_ZEF_LF_REJECTION\ris not available on the connected "
     "MCA-ZEF.\r\rThe "
     "current evaluation filter remains unchanged.",
     10128, [](const core::SpectrumRecord& s) { EXPECT_EQ(s.tMcaStateZef.nEvalFilterType, 0); }},
    {"SlowRiseWithoutItsFeature", Zef(Edition::Dalv),
     [](BlockFile& f) {
         // The section on LF rejection is taken out so that the evaluation filter section alone
         // decides which filter the file wants.
         f.Remove("$MCA_ZEF_LF_REJECTION:").Set("$MCA_ZEF_EVALUATION_FILTER:", {"2 (slow rise)"});
     },
     "The evaluation filter according to $MCA_ZEF_EVALUATION_FILTER\r", 10128,
     [](const core::SpectrumRecord&) {}},
    {"DirectPiaInputBeforeFirmware2100", Zef(Edition::Tolv),
     [](BlockFile& f) {
         // This input is mode 6 in the record. The test further down with a Fesk shows the same
         // file lines accepted.
         f.Set("$INPUT:", {" direct (PIA)", "pos"});
     },
     "The ADC input mode according to $INPUT\ris not available on the connected MCA-ZEF.\r\rThe parameter is "
     "ignored.",
     10131, [](const core::SpectrumRecord& s) { EXPECT_NE(s.tMcaState.nAdcInputMode, 6); }},
    {"MinimumEventDistanceWithoutItsFeature", Zef(Edition::Dalv),
     [](BlockFile& f) {
         f.Set("$PUR:", {" on", "2.5"});
     },
     "The minimum event distance according to $PUR\ris not available on the connected MCA-ZEF.\r\rThe "
     "parameter is "
     "ignored.",
     10129, [](const core::SpectrumRecord& s) { EXPECT_EQ(s.tMcaStateZefEx2.nMinEventDistance, 0); }},
};

INSTANTIATE_TEST_SUITE_P(SetupFile, CopyRules, ::testing::ValuesIn(kCopyRules),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(OnlineRead, OldFirmwareWithoutTheFeatureTakesItsOwnFilterSilently) {
    ConnectWithSetup(OldFirmware(Zef(Edition::Sorn), 0x1100, devlink::feature::TriggerFilter));
    BlockFile file = PlainZefFile();
    // The shaping time 2.0 us resets the low filter to 2; the file's code equals it.
    file.Set("$MCA_ZEF_TRIGGER_FILTER:", {"2 (+1,0,-1)"});
    // Starts from 1, a value other than the file's 2, so that a write would show. The same
    // firmware without the feature gives a notice for code 1 in the table above; here the file's
    // code equals the filter in force, so there is nothing to tell.
    Spectrum().tMcaStateZef.byTriggerFilterHigh = 1;
    ASSERT_TRUE(Read(file));
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_NE(Spectrum().tMcaStateZef.byTriggerFilterHigh, 2) << "nothing written";
}

TEST_F(OnlineRead, AnAcceptedTriggerFilterGoesToTheSetShapingTime) {
    ConnectWithSetup(Zef(Edition::Fesk));
    BlockFile file = PlainZefFile();
    // Two settings refused in the table above are asked for together, on an analyser that has what
    // they need. The filter is expected in the high field, the side that also receives the file's
    // 2.0 us.
    file.Set("$MCA_ZEF_TRIGGER_FILTER:", {"5 (+1,0,-2,0,+1)"}).Set("$INPUT:", {" direct (PIA)", "pos"});
    ASSERT_TRUE(Read(file)) << "from firmware 0x2100 the PIA input is taken";
    EXPECT_EQ(Spectrum().tMcaStateZef.byTriggerFilterHigh, 5);
    EXPECT_EQ(Spectrum().tMcaState.nAdcInputMode, 6);
}

// Refusals that need the analyser.

TEST_F(OnlineRead, TheFilesPolarityMustBeTheAnalysers) {
    ConnectWithSetup(Zef(Edition::Tolv));
    BlockFile file = PlainZefFile();
    // The same 700 V with the opposite sign. The polarity is compared before anything is sent,
    // hence the empty call log.
    file.Set("$HV:", {"-700V", "unused"});
    seams.ExpectMessage(QStringLiteral("HV polarity conflict!\r\rCannot apply this file."));
    EXPECT_FALSE(Read(file));
    EXPECT_EQ(seams.messages.front().helpContext, 10117);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(OnlineRead, AnAdcLongerThanTheZefTakesIsRefused) {
    Profile p = Zef(Edition::Tolv);
    // The plain file's spectrum has 128 channels, twice what this analyser now takes. The length
    // is not fitted; the whole file is refused.
    p.maxAdcChannels = 64;
    ConnectWithSetup(p);
    seams.ExpectMessage(QStringLiteral("The MCA spectrum length according to $ADC\rexceeds the limit of the "
                                       "connected MCA-ZEF.\r\rCannot apply this file."));
    EXPECT_FALSE(Read(PlainZefFile()));
    EXPECT_EQ(seams.messages.front().helpContext, 10121);
}

TEST_F(OnlineRead, AnExtensionPortTheOldFirmwareCannotSetIsRefused) {
    Profile p = OldFirmware(Zef(Edition::Sorn), 0x1300);
    // The mask has one bit for each part with A at bit 0, so 0x06 leaves out part A, the very part
    // to which the file gives code 5.
    p.extPortCaps = 0x06; // parts B and C
    ConnectWithSetup(p);
    BlockFile file = PlainZefFile();
    file.Set("$MCA_ZEF_EXT_PORT:", {"5", "0", "0", "0", "0", "0"});
    seams.ExpectMessage(
        QStringLiteral("The extension port parameters according to $MCA_ZEF_EXT_PORT\rcannot be set "
                       "up on the connected MCA.\r\rCannot apply this file."));
    EXPECT_FALSE(Read(file));
    EXPECT_EQ(seams.messages.front().helpContext, 10127);
    // Tried, read back and put back as it was.
    ExpectInOrder({"QORN_SET_EXTENSION_PORT(5, 0, 0, 0, 0, 0)", "QORN_QUERY_STATEZEF_EX",
                   "QORN_SET_EXTENSION_PORT(0, 0, 0, 0, 0, 0)"});
}

TEST_F(OnlineRead, UnsupportedPortFeaturesKeepTheAnalysersState) {
    ConnectWithSetup(OldFirmware(Zef(Edition::Sorn), 0x1406));
    BlockFile file = PlainZefFile();
    // The fourth value belongs to part D, index 3. Unlike the refusal above, this costs only a
    // notice: the part keeps its 0 and the rest of the file is applied.
    file.Set("$MCA_ZEF_EXT_PORT:", {"0", "0", "0", "3,active low", "0", "0"});
    seams.ExpectMessage(
        QStringLiteral("One or more features according to $MCA_ZEF_EXT_PORT are not supported by "
                       "Veltra.\r\rThe current state of these features remain unchanged."));
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(Spectrum().tMcaStateZefEx.byExtPortFeature[3], 0);
}

// Every code the analyser cannot take is replaced and noticed, also when it is the code the analyser holds
// now.
struct RefusedPortCase {
    const char* name;
    uint16_t firmware;
    // 0x7F has bits 0 to 6 set. The RS232 row uses 0x3F, which lacks only bit 6, so that the
    // capability and not the firmware is what it tests.
    uint8_t caps;
    size_t part; // A = 0
    uint8_t code;
};

class RefusedPortCode : public OnlineRead,
                        public ::testing::WithParamInterface<std::tuple<RefusedPortCase, bool>> {};

TEST_P(RefusedPortCode, IsNoticedWhetherOrNotTheAnalyserHoldsIt) {
    const auto& [c, held] = GetParam();
    {
        Profile p = OldFirmware(Zef(Edition::Dalv), c.firmware);
        p.extPortCaps = c.caps;
        ConnectWithSetup(p);
        // Clears what the connection brought in, so that each part starts from a known 0 and the
        // case's part holds the refused code only in the held variant.
        std::fill(std::begin(Spectrum().tMcaStateZefEx.byExtPortFeature),
                  std::end(Spectrum().tMcaStateZefEx.byExtPortFeature), uint8_t{0});
        if (held)
            Spectrum().tMcaStateZefEx.byExtPortFeature[c.part] = c.code;
        std::vector<std::string> codes(6, "0");
        codes[c.part] = std::to_string(c.code);
        BlockFile file = PlainZefFile();
        file.Set("$MCA_ZEF_EXT_PORT:", {codes[0].c_str(), codes[1].c_str(), codes[2].c_str(),
                                        codes[3].c_str(), codes[4].c_str(), codes[5].c_str()});
        seams.ExpectMessage(
            QStringLiteral("One or more features according to $MCA_ZEF_EXT_PORT are not supported by "
                           "Veltra.\r\rThe current state of these features remain unchanged."));
        ASSERT_TRUE(Read(file));
        // The analyser's code survives in both variants. When it is held, the outcome is the same
        // number the file asked for, so the notice is the only sign that the code was refused.
        EXPECT_EQ(Spectrum().tMcaStateZefEx.byExtPortFeature[c.part], held ? c.code : 0);
    }
}

// Seven cases times two states make fourteen tests. The firmware values sit on the near side of a
// limit: 0x16FF is the last value before firmware 17, while 0x2003 rules out the firmware as the
// reason for the rows that use it.
INSTANTIATE_TEST_SUITE_P(
    OnlineRead, RefusedPortCode,
    ::testing::Combine(
        ::testing::Values(RefusedPortCase{"PartB_RS232WithoutItsCapability", 0x2003, 0x3F, 1, 4},
                          RefusedPortCase{"PartC_CounterBeforeFirmware17", 0x1406, 0x7F, 2, 2},
                          RefusedPortCase{"PartD_Counter", 0x2003, 0x7F, 3, 3},
                          RefusedPortCase{"PartE_CounterBeforeFirmware17", 0x16FF, 0x7F, 4, 3},
                          RefusedPortCase{"PartF_Code7", 0x2003, 0x7F, 5, 7},
                          RefusedPortCase{"PartF_Code8", 0x2003, 0x7F, 5, 8},
                          RefusedPortCase{"PartF_Code11BeforeFirmware17", 0x1406, 0x7F, 5, 11}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<RefusedPortCase, bool>>& param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "_Held" : "_NotHeld");
    });

// The KIB's two shaping times.

TEST_F(OnlineRead, AKibOffersItsTwoShapingTimes) {
    // The high byte wrapped: 4 after 10 offers 26.0 us.
    const std::vector<Profile> kib = devlink::sim::ParseSimSetting(QStringLiteral("kib:shaping=10/4"));
    ASSERT_EQ(kib.size(), 1u);
    ConnectWithSetup(kib[0]);
    BlockFile file(Fixture("golden_kib.spe"));
    // 2.5 us is 25 in tenths and matches neither 10 nor 260, so the reader has to ask. The upper
    // level is given as 3967, the value the KIB is fitted to, which keeps the notice about $ADC
    // from coming.
    file.Set("$DTC:", {"2", "2.5"}).Set("$ADC:", {"4096", "0", "3967"});
    windows.chooseShapingTime = 260;
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(windows.shapingShown, 1);
    EXPECT_EQ(windows.offeredLo, 10);
    EXPECT_EQ(windows.offeredHi, 260);
    // The choice is stored twice: as the second of the two positions and as the time itself, 260
    // tenths. The field for the time is wide enough to hold it without wrapping.
    EXPECT_EQ(Spectrum().tMcaState.nShapingTimeSelect, 2);
    EXPECT_EQ(Spectrum().nShapingTime, 260);

    // Without a choice the recording window confirms nothing, which the reader takes as
    // cancelling. The count of 2 shows that the window did appear again.
    windows.chooseShapingTime.reset();
    EXPECT_FALSE(Read(file)) << "cancelled";
    EXPECT_EQ(windows.shapingShown, 2);
}

// A failed call at each step ends the read offline; nothing after it is taken over.

struct FailureCase {
    const char* name;
    const char* call;  // the first call of this beginning fails
    bool last = false; // the last one instead: the take-over's own write, after the resets that write too
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedCall : public OnlineRead, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedCall, EndsTheReadOffline) {
    BlockFile file = PlainZefFile();
    file.Set("$MCS_SWEEPS:", {"3", "1"});
    // A trial read finds where the call comes; the program then starts over as it was.
    const core::SpectrumRecord spectrumBefore = Spectrum();
    const display::DisplayVars displayBefore = S().display;
    ConnectWithSetup(Zef(Edition::Dalv));
    ASSERT_TRUE(Read(file));
    // An index into a log that ConnectWithSetup cleared, so it is also the number of calls the
    // read makes before this one.
    int at = Find(GetParam().call);
    ASSERT_GE(at, 0) << GetParam().call;
    for (int next = at; GetParam().last && next >= 0; next = Find(GetParam().call, next + 1))
        at = next;
    Spectrum() = spectrumBefore;
    S().display = displayBefore;

    ConnectWithSetup(Zef(Edition::Dalv));
    // Set only after connecting, just before the read. A take-over that runs to its end clears
    // both marks, so finding them still true shows that it stopped earlier.
    S().main.bUnsavedSpectrum = true;
    S().display.bSwapSpectra = true;
    // Lets the first `at` calls succeed and fails the next. For example, with `at` 5 the calls 0
    // to 4 pass and call 5 fails, which the injected flag at that index confirms below.
    faults->FailAfter(at);
    EXPECT_FALSE(Read(file));
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(main.offline, 1);
    ASSERT_GT(faults->Log().size(), size_t(at));
    EXPECT_TRUE(faults->Log()[size_t(at)].injected);
    // Everything logged after the failure must be the closing of the link. A resend, a query or a
    // later step of the take-over would show up here under its own name.
    const std::vector<std::string> names = Names();
    for (size_t k = size_t(at) + 1; k < names.size(); ++k)
        EXPECT_EQ(names[k], "COMM_CLOSE") << "no call after the failed one but closing the link";
    // The final marks of a take-over are not set.
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    EXPECT_TRUE(S().display.bSwapSpectra);
}

// The comma after a word number is part of the beginning, so "(8, " cannot match a word such as
// 80. Each beginning has to occur in the trial read, otherwise the test stops there instead of
// passing without a failure.
const FailureCase kFailures[] = {
    {"RepeatWord", "QORN_SET_USER_DATA(8, "},          {"ChannelCountChange", "QORN_CLEAR_MEMORY"},
    {"SendingTheSetup", "QORN_SET_ADC_RES_DISCR"},     {"TrendMinimumRate", "QORN_SET_USER_DATA(48, "},
    {"TrendMaximumRate", "QORN_SET_USER_DATA(49, "},   {"TrendPeriods", "QORN_SET_USER_DATA(50, "},
    {"TrendIntervalWidth", "QORN_SET_USER_DATA(51, "}, {"TrendErrorProbability", "QORN_SET_USER_DATA(52, "},
    {"RoiWords", "QORN_SET_USER_DATA(16, "},           {"CalibrationWords", "QORN_SET_USER_DATA(10, "},
};

INSTANTIATE_TEST_SUITE_P(SetupFile, FailedCall, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

// Offline with an analyser present but not connected: nothing reaches it.

TEST_F(OnlineRead, OfflineAKibFileTouchesNoAnalyser) {
    // Plugged in but not connected, so a call made by mistake would have an analyser to reach and
    // would appear in the log.
    Plug(devlink::sim::KibProfile());
    ASSERT_FALSE(S().core.bMcaOnline);
    BlockFile file(Fixture("golden_kib.spe"));
    seams.ExpectMessage(QStringLiteral("ULD according to $ADC"));
    ASSERT_TRUE(Read(file));
    EXPECT_TRUE(faults->Log().empty());
    // Offline there is no model to ask for, so the reader goes by the file and announces the KIB.
    // The dwell time factor of 100 checked last is set for that assumed model.
    EXPECT_EQ(windows.assumedModel, devlink::model::Kib);
    EXPECT_EQ(windows.safetyShown, 0);
    EXPECT_EQ(S().core.lDwellTimeFactor, 100);
}

} // namespace
