/*
 * Tests how settings travel between the program state and a text file of sections and keys. Most
 * tests put raw texts into the file with Store, call core::LoadSettings and look at the state, or
 * change the state, call core::SaveSettings and search the file's text. The state in use is the
 * one installed at that moment, so a ScopedProgramState inside a test separates what was loaded
 * from what was there before, while the files under the fixture's home directory stay. The last
 * two tests exercise the SettingsStore text format alone, in memory.
 */
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using core::SettingsStore;

class SettingsTest : public testing_support::VeltraTest {
protected:
    void SetUp() override {
        core::InstallPaletteHandler([this](core::Palette p) {
            palettes.push_back(p);
            // What the display's MakeColor/MakeGrey leave behind.
            core::State().display.lGraphColor[0] = p == core::Palette::Grey ? 0xC0C0C0 : 255;
        });
    }
    // The handler holds this fixture's address, so it must be gone before the fixture is
    // destroyed; a later load would otherwise write into a dead object.
    void TearDown() override { core::InstallPaletteHandler(nullptr); }

    // The installed state, also inside a test's own fresh one.
    static core::SettingsVars& V() { return core::State().core; }
    static display::DisplayVars& I() { return core::State().display; }

    static QString PlainName() { return QStringLiteral("Veltra for Inspectors"); }
    // A file that cannot be opened reads as empty text. A check that something is absent therefore
    // also passes without a file, and needs a check for present text beside it.
    static QByteArray FileText(const QString& appName) {
        QFile f(SettingsStore::FilePath(appName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Stores raw texts as a person or another program might have left them.
    static void Store(const QString& appName, const QString& section,
                      std::initializer_list<std::pair<const char*, const char*>> values) {
        // Successive calls add up: sections stored by earlier calls stay, and a key stored again
        // takes the new text.
        SettingsStore store(appName);
        for (const auto& [key, value] : values)
            store.SetText(section, QString::fromLatin1(key), QString::fromUtf8(value));
        // A failed ASSERT returns from this helper only, not from the calling test, and it
        // compiles here because the helper returns void.
        ASSERT_TRUE(store.Save());
    }
    // Really creates the directory, because loading accepts a stored favourite only if its path
    // exists. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    QString MakeDir(const QString& name) {
        const QString path = home.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // Every stored variable as text, so two states compare in one go and a difference names its variable.
    std::map<std::string, QString> Snapshot() {
        std::map<std::string, QString> m;
        const auto& v = V();
        const auto& t = core::State().main.tSpectrum.Trend99;
        const auto& i = core::State().main.tSpectrum.Inspection;
        auto put = [&m](const char* name, const auto& value) {
            // The branch is chosen at compile time, as QString::number has no overload for a
            // QString and the other branch would not compile for one. Flags come out as "0" or
            // "1".
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                m[name] = value;
            else
                m[name] = QString::number(value);
        };
        put("lMinCountingRate", t.lMinCountingRate);
        put("lMaxCountingRate", t.lMaxCountingRate);
        put("nMinPeriod", t.nMinPeriod);
        put("nMaxPeriod", t.nMaxPeriod);
        put("nIntervalWidth", t.nIntervalWidth);
        // QString::number keeps six significant digits, so 0.1f appears as 0.1 and not with the
        // tail of its binary value. Expected texts have to be made by the same conversion.
        put("fErrorProbability", double(t.fErrorProbability));
        put("bAutosaveOn", v.bAutosaveOn);
        put("nAutosaveFileNameMode", v.nAutosaveFileNameMode);
        put("sAutosaveDirectory", v.sAutosaveDirectory);
        put("sAutosaveFileNameBegin", v.sAutosaveFileNameBegin);
        put("lAutosaveFileNumber", v.lAutosaveFileNumber);
        put("sPortName", v.sPortName);
        put("sAdditionalDevicePort", v.sAdditionalDevicePort);
        put("nAdditionalDevice", v.nAdditionalDevice);
        put("nMcaNumber", v.nMcaNumber);
        put("nInterfaceId", v.nInterfaceId);
        put("lGraphType", I().lGraphType);
        put("lGraphColor0", I().lGraphColor[0]);
        put("sFavoriteDataDirectory", v.sFavoriteDataDirectory);
        put("sFavoriteRepeatDirectory", v.sFavoriteRepeatDirectory);
        put("sFavoriteSetupDirectory", v.sFavoriteSetupDirectory);
        put("bUserGuidedMode", v.bUserGuidedMode);
        put("bPromptInspectionInfo", v.bPromptInspectionInfo);
        put("nPreferredSmoothPoints", v.nPreferredSmoothPoints);
        put("bReadData", v.bReadData);
        put("bReadRois", v.bReadRois);
        put("bReadEnergyCalibration", v.bReadEnergyCalibration);
        put("bReadSetup", v.bReadSetup);
        put("bPromptToSave", v.bPromptToSave);
        put("bPromptForRemarks", v.bPromptForRemarks);
        put("bAutosaveReportFile", v.bAutosaveReportFile);
        put("sInspectionNumber1", i.sInspectionNumber1);
        put("sInspectionNumber2", i.sInspectionNumber2);
        put("sDate", i.sDate);
        put("sInspector1", i.sInspector1);
        put("sInspector2", i.sInspector2);
        put("sSection1", i.sSection1);
        put("sSection2", i.sSection2);
        put("sFacilityName", i.sFacilityName);
        put("sFacilityCode", i.sFacilityCode);
        put("sMba", i.sMba);
        put("sStratum", i.sStratum);
        put("sItemDescription", i.sItemDescription);
        put("sReactorType", i.sReactorType);
        put("sInstrumentCode", i.sInstrumentCode);
        put("sLastComputerId0", v.sLastComputerId[0]);
        put("sLastComputerId1", v.sLastComputerId[1]);
        put("sComputerId1", i.sComputerId1);
        put("sComputerId2", i.sComputerId2);
        put("sDetectorType", i.sDetectorType);
        put("sDetectorId1", i.sDetectorId1);
        put("sDetectorId2", i.sDetectorId2);
        put("sPreamplifierType", i.sPreamplifierType);
        put("sPreamplifierId1", i.sPreamplifierId1);
        put("sPreamplifierId2", i.sPreamplifierId2);
        // Gives the names sRecentFiles0 to sRecentFiles3. The temporary string lives until the
        // call returns, and the map copies the name, so passing c_str() is enough.
        for (int k = 0; k < 4; ++k)
            put(("sRecentFiles" + std::to_string(k)).c_str(), v.sRecentFiles[size_t(k)]);
        return m;
    }

    // A value other than its default in every stored variable.
    void FillEverything() {
        auto& v = V();
        auto& t = core::State().main.tSpectrum.Trend99;
        auto& i = core::State().main.tSpectrum.Inspection;
        // Filled by position, so it depends on the order of the fields: counting rates, periods,
        // interval width, a pair that Snapshot leaves out, then the error probability.
        t = {123456, 654321, 31, 41, 2048, {0, 0}, 0.05f};
        v.bAutosaveOn = true;
        v.nAutosaveFileNameMode = 2;
        v.sAutosaveDirectory = QStringLiteral("/media/stick/auto save");
        // The leading @ also begins the file's form for raw bytes ("@hex:"), so this text shows
        // that an ordinary value starting with it comes back unchanged.
        v.sAutosaveFileNameBegin = QStringLiteral("@XYZ\\1");
        v.lAutosaveFileNumber = 2000000000;
        v.sPortName = QStringLiteral("/dev/ttyUSB1");
        v.sAdditionalDevicePort = QStringLiteral("COM7");
        v.nAdditionalDevice = 2;
        v.nMcaNumber = 7;
        v.nInterfaceId = -3;
        I().lGraphType = 2;
        // This is the value the fixture's handler sets for the grey palette. Saving turns it into
        // "grey", loading calls the handler with Grey, and the handler restores it; another colour
        // would not survive the round trip.
        I().lGraphColor[0] = 0xC0C0C0;
        // These directories must exist or loading would replace them by the defaults. Their names
        // carry a blank, an equals sign and brackets, which the file format uses itself.
        v.sFavoriteDataDirectory = MakeDir(QStringLiteral("data dir"));
        v.sFavoriteRepeatDirectory = MakeDir(QStringLiteral("repeat=dir"));
        v.sFavoriteSetupDirectory = MakeDir(QStringLiteral("Setup [x]"));
        v.bUserGuidedMode = false;
        // Equal to the default on purpose of the round trip: with false, saving writes no
        // inspection keys and loading reads only the computer ID, so the inspection texts below
        // would not come back.
        v.bPromptInspectionInfo = true;
        v.nPreferredSmoothPoints = 5;
        v.bReadData = false;
        v.bReadRois = false;
        v.bReadEnergyCalibration = false;
        v.bReadSetup = false;
        v.bPromptToSave = false;
        v.bPromptForRemarks = false;
        v.bAutosaveReportFile = true;
        i.sInspectionNumber1 = QStringLiteral("2024");
        i.sInspectionNumber2 = QStringLiteral("015");
        i.sDate = QStringLiteral("2025/11/30");
        i.sInspector1 = QStringLiteral("Ann");
        i.sInspector2 = QStringLiteral("Bo Ödegård");
        i.sSection1 = QStringLiteral("S1");
        i.sSection2 = QStringLiteral("S2");
        i.sFacilityName = QStringLiteral("Plant = North");
        i.sFacilityCode = QStringLiteral("XY1");
        i.sMba = QStringLiteral("MB");
        i.sStratum = QStringLiteral("ST");
        // A line break inside a value must not end its line in the file.
        i.sItemDescription = QStringLiteral("line one\r\nline two");
        i.sReactorType = QStringLiteral("PWR");
        i.sInstrumentCode = QStringLiteral("IC");
        // Loading sets this pair and sComputerId1 and sComputerId2 from the same "Computer ID"
        // key, so both pairs need equal texts to match after a round trip.
        v.sLastComputerId = {QStringLiteral("PC"), QStringLiteral("042")};
        i.sComputerId1 = QStringLiteral("PC");
        i.sComputerId2 = QStringLiteral("042");
        i.sDetectorType = QStringLiteral("NaI");
        i.sDetectorId1 = QStringLiteral("D");
        i.sDetectorId2 = QStringLiteral("123");
        i.sPreamplifierType = QStringLiteral("PA");
        i.sPreamplifierId1 = QStringLiteral("P");
        i.sPreamplifierId2 = QStringLiteral("9");
        // The gap in the third place shows that an empty entry keeps its position instead of
        // letting the fourth move up.
        v.sRecentFiles = {QStringLiteral("/a/1.spe"), QStringLiteral("/b/2.spe"), QString(),
                          QStringLiteral("/d/4.spe")};
    }

    // The palettes passed to the handler, in call order. It belongs to the fixture, so it keeps
    // growing across the fresh states made within one test.
    std::vector<core::Palette> palettes;
};

TEST_F(SettingsTest, EmptyStoreGivesEveryDefault) {
    // Other values are put in first, so a default found afterwards was written by the load and is
    // not just left from start-up.
    FillEverything();
    core::State().main.tSpectrum.Inspection.sDate.clear();
    core::LoadSettings();

    const QString data = home.path() + "/Veltra/DATA";
    const QString setup = home.path() + "/Veltra/SETUP";
    // Holds the variables whose result is fixed by an empty store. The repeat directory has no
    // default of its own and falls back to the data directory; variables that are kept or emptied
    // are checked separately below.
    const std::map<std::string, QString> expected = {
        {"lMinCountingRate", "50000"},
        {"lMaxCountingRate", "500000"},
        {"nMinPeriod", "30"},
        {"nMaxPeriod", "40"},
        {"nIntervalWidth", "4096"},
        {"fErrorProbability", QString::number(double(0.1f))},
        {"bAutosaveOn", "0"},
        {"nAutosaveFileNameMode", "0"},
        {"sAutosaveDirectory", data},
        {"sAutosaveFileNameBegin", "ABC"},
        {"lAutosaveFileNumber", "0"},
        {"sPortName", "Search ..."},
        {"sAdditionalDevicePort", "COM2"},
        {"nAdditionalDevice", "1"},
        {"nMcaNumber", "0"},
        {"nInterfaceId", "0"},
        {"lGraphType", "0"},
        {"lGraphColor0", "255"},
        {"sFavoriteDataDirectory", data},
        {"sFavoriteRepeatDirectory", data},
        {"sFavoriteSetupDirectory", setup},
        {"bUserGuidedMode", "1"},
        {"bPromptInspectionInfo", "1"},
        {"nPreferredSmoothPoints", "0"},
        {"bReadData", "1"},
        {"bReadRois", "1"},
        {"bReadEnergyCalibration", "1"},
        {"bReadSetup", "1"},
        {"bPromptToSave", "1"},
        {"bPromptForRemarks", "1"},
        {"bAutosaveReportFile", "0"},
        {"sDate", "1969/12/31"},
    };
    const auto got = Snapshot();
    // at() throws for a name that Snapshot does not know, so a mistyped name fails the test
    // instead of comparing with an empty text.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(got.at(name), value) << name;
    // An empty two-part value leaves both parts as they were; plain inspection texts and files become empty.
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sInspectionNumber1, "2024");
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sDetectorId2, "123");
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sInspector1, "");
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sComputerId1, "PC");
    for (const QString& f : V().sRecentFiles)
        EXPECT_EQ(f, "");
    // Compares the whole list, so a second palette call during one load would fail too.
    EXPECT_EQ(palettes, std::vector<core::Palette>{core::Palette::Color});
    EXPECT_EQ(core::State().core.lCommTimeout, 1000);
    // The working repeat directory follows the favourite one, which is the data directory here.
    EXPECT_EQ(core::State().main.sRepeatDirectory, data);
}

TEST_F(SettingsTest, EveryKeyRoundTrips) {
    FillEverything();
    // Taken as texts, not as references, because the state it describes is about to be replaced by
    // a fresh one.
    const auto before = Snapshot();
    core::SaveSettings();
    const QByteArray written = FileText(PlainName());

    // Without a new state the filled values would still be in place and the comparison would pass
    // even if loading did nothing. From here on V() and I() refer to this state.
    core::ScopedProgramState fresh;
    core::LoadSettings();
    const auto after = Snapshot();
    for (const auto& [name, value] : before)
        EXPECT_EQ(after.at(name), value) << name;
    EXPECT_EQ(palettes.back(), core::Palette::Grey);
    EXPECT_EQ(core::State().main.sRepeatDirectory, V().sFavoriteRepeatDirectory);

    // Writing what was read gives the same file, so no key is lost on the way.
    core::SaveSettings();
    // Comparing the complete file also covers the order and spelling of keys, which Snapshot
    // cannot see.
    EXPECT_EQ(FileText(PlainName()), written);
    // Keys with "/" stay whole keys.
    EXPECT_TRUE(written.contains("[Autosave]\nOn/Off=True\n")) << written.constData();
}

TEST_F(SettingsTest, ThreeKeysAreWrittenInTheirOtherSpelling) {
    V().nMcaNumber = 12;
    I().lGraphType = 1;
    V().bPromptInspectionInfo = false;
    core::SaveSettings();
    // The search is case-sensitive and the line breaks around each text tie it to a whole line, so
    // both the spelling and the complete value are fixed.
    const QByteArray text = FileText(PlainName());
    EXPECT_TRUE(text.contains("\nMCA number=12\n"));
    EXPECT_TRUE(text.contains("\nGraph type=line\n"));
    EXPECT_TRUE(text.contains("\nPrompt inspection information=False\n"));

    core::ScopedProgramState fresh;
    core::LoadSettings();
    EXPECT_EQ(V().nMcaNumber, 12);
    EXPECT_EQ(I().lGraphType, 1);
    EXPECT_FALSE(V().bPromptInspectionInfo);
}

TEST_F(SettingsTest, KeysAndSectionsMatchWithoutRegardToCase) {
    // Neither the section names nor the keys here have the spelling that saving uses, yet the
    // values must be found.
    Store(PlainName(), "communication", {{"mca NUMBER", "5"}, {"SERIAL PORT", "/dev/ttyS3"}});
    Store(PlainName(), "AUTOSAVE", {{"on/off", "true"}});
    core::LoadSettings();
    EXPECT_EQ(V().nMcaNumber, 5);
    EXPECT_EQ(V().sPortName, "/dev/ttyS3");
    EXPECT_TRUE(V().bAutosaveOn);

    // Writing replaces the stored key instead of adding a second one.
    core::SaveSettings();
    const QByteArray text = FileText(PlainName());
    // Lowering the case first makes the count include each spelling of the key, so a second line
    // left beside the old one would give 2. The next check then shows that the new spelling
    // replaced the stored one.
    EXPECT_EQ(text.toLower().count("mca number="), 1) << text.constData();
    EXPECT_TRUE(text.contains("MCA number=5"));
}

TEST_F(SettingsTest, InstanceThreeKeepsItsOwnSettingsAndSharesTheToolbarValues) {
    EXPECT_EQ(core::ApplicationName(1), "Veltra for Inspectors");
    EXPECT_EQ(core::ApplicationName(2), "Veltra for Inspectors (2)");
    EXPECT_EQ(core::ApplicationName(3), "Veltra for Inspectors (3)");

    Store(PlainName(), "Communication", {{"MCA number", "1"}});
    Store(PlainName(), "Display Appearance", {{"Toolbar on/off", "On"}});
    // The instance number selects the file name, so it has to be set before loading. Instance 3
    // has no file yet and gets the default 0, although the first instance has stored 1.
    core::State().main.nInstance = 3;
    core::LoadSettings();
    EXPECT_EQ(V().nMcaNumber, 0) << "instance 3 reads its own section, not the first instance's";
    EXPECT_TRUE(core::ReadToolbarOnOff());

    V().nMcaNumber = 3;
    core::SaveSettings();
    // Called while instance 3 is active, yet it changes the first instance's file; the checks
    // below look at both files to show that only the toolbar value is shared.
    core::WriteToolbarOnOff(false);
    EXPECT_TRUE(FileText("Veltra for Inspectors (3)").contains("MCA number=3"));
    EXPECT_FALSE(FileText("Veltra for Inspectors (3)").contains("Toolbar"));
    EXPECT_TRUE(FileText(PlainName()).contains("MCA number=1"));
    EXPECT_TRUE(FileText(PlainName()).contains("Toolbar on/off=Off"));
    EXPECT_FALSE(core::ReadToolbarOnOff());
}

TEST_F(SettingsTest, ToolbarIsShownOnlyForExactlyOn) {
    EXPECT_FALSE(core::ReadToolbarOnOff()); // nothing stored: "Off"
    // None of these counts as shown, although three differ from "On" only by case or a trailing
    // blank. Flags such as Autosave's On/Off are more lenient and accept "true" in lower case.
    for (const char* text : {"on", "ON", "On ", "True"}) {
        Store(PlainName(), "Display Appearance", {{"Toolbar on/off", text}});
        EXPECT_FALSE(core::ReadToolbarOnOff()) << text;
    }
    core::WriteToolbarOnOff(true);
    EXPECT_TRUE(core::ReadToolbarOnOff());
}

TEST_F(SettingsTest, TwoPartValuesSplitAtTheFirstSlashWithAtMostThreeCharactersAfterIt) {
    struct Case {
        const char* stored;
        const char* part1;
        const char* part2;
    };
    // "2024/0155" loses its last digit because only three characters after the slash are kept.
    // "A/B/C" splits once, and "B/C" just fits. Without a slash the second part is cleared, while
    // an empty text changes neither part.
    for (const Case& c : {Case{"2024/0155", "2024", "015"}, Case{"/7", "", "7"}, Case{"A/B/C", "A", "B/C"},
                          Case{"ABC", "ABC", ""}, Case{"", "old1", "old2"}}) {
        // Each case starts from its own state, so the "old" texts prove what was left alone and
        // nothing remains from the case before.
        core::ScopedProgramState fresh;
        core::State().main.tSpectrum.Inspection.sInspectionNumber1 = "old1";
        core::State().main.tSpectrum.Inspection.sInspectionNumber2 = "old2";
        Store(PlainName(), "Inspection information", {{"Inspection number", c.stored}});
        core::LoadSettings();
        EXPECT_EQ(core::State().main.tSpectrum.Inspection.sInspectionNumber1, c.part1) << c.stored;
        EXPECT_EQ(core::State().main.tSpectrum.Inspection.sInspectionNumber2, c.part2) << c.stored;
    }
}

TEST_F(SettingsTest, TextsThatDoNotConvertGiveTheDefault) {
    // Not each text here fails: "maybe" and "12x" give the defaults, while "2.5" is taken as a
    // number and rounded to 2.
    Store(PlainName(), "Autosave",
          {{"On/Off", "maybe"}, {"File number", "12x"}, {"Create file name mode", "2.5"}});
    // 70000 does not fit 16 bits and falls back to 0 rather than wrapping to 4464. "0" does
    // convert, to false, where the default would be true.
    Store(PlainName(), "Miscellaneous", {{"Smooth points", "70000"}, {"User guided mode", "0"}});
    // A comma makes the probability unreadable, so 0.1 stays; blanks around 35 are ignored; an
    // empty text gives the default 40.
    Store(PlainName(), "Analysis",
          {{"TREND99 error probability", "0,2"},
           {"TREND99 minimum period", " 35 "},
           {"TREND99 maximum period", ""}});
    Store(PlainName(), "Save Options", {{"Prompt to save", "-1"}, {"Autosave report file", "FALSE"}});
    core::LoadSettings();
    EXPECT_FALSE(V().bAutosaveOn);
    EXPECT_EQ(V().lAutosaveFileNumber, 0);
    EXPECT_EQ(V().nAutosaveFileNameMode, 2) << "2.5 rounds to the even neighbour";
    EXPECT_EQ(V().nPreferredSmoothPoints, 0) << "beyond 16 bits";
    EXPECT_FALSE(V().bUserGuidedMode);
    EXPECT_FLOAT_EQ(core::State().main.tSpectrum.Trend99.fErrorProbability, 0.1f) << "only a point is a decimal separator";
    EXPECT_EQ(core::State().main.tSpectrum.Trend99.nMinPeriod, 35);
    EXPECT_EQ(core::State().main.tSpectrum.Trend99.nMaxPeriod, 40);
    EXPECT_TRUE(V().bPromptToSave);
    EXPECT_FALSE(V().bAutosaveReportFile);
}

TEST_F(SettingsTest, PaletteAndGraphTypeCompareTheirTextsExactly) {
    struct Case {
        const char* color;
        const char* graph;
        core::Palette palette;
        int32_t graphType;
    };
    // Values are compared with their case, unlike keys: "grey" selects the grey palette but "Grey"
    // and "GREY" fall back to colour. In the same way "line" gives 1, while "Line" and the unknown
    // "dots" give 0.
    for (const Case& c :
         {Case{"grey", "line", core::Palette::Grey, 1}, Case{"Grey", "Line", core::Palette::Color, 0},
          Case{"GREY", "pixels", core::Palette::Color, 2},
          Case{"colored", "dots", core::Palette::Color, 0}}) {
        core::ScopedProgramState fresh;
        // The list outlives the fresh state, so it must be emptied for the comparison to see this
        // case's call alone.
        palettes.clear();
        Store(PlainName(), "Display Appearance", {{"Color", c.color}, {"Graph Type", c.graph}});
        core::LoadSettings();
        EXPECT_EQ(palettes, std::vector<core::Palette>{c.palette}) << c.color;
        EXPECT_EQ(I().lGraphType, c.graphType) << c.graph;
    }
}

TEST_F(SettingsTest, UnknownGraphTypeLeavesTheStoredOneUnchanged) {
    Store(PlainName(), "Display Appearance", {{"Graph type", "pixels"}});
    // No text belongs to 7, so saving leaves the stored "pixels" as it is instead of writing a
    // wrong or empty value.
    I().lGraphType = 7;
    core::SaveSettings();
    EXPECT_TRUE(FileText(PlainName()).contains("Graph type=pixels"));
    EXPECT_TRUE(FileText(PlainName()).contains("Color=colored")) << "no palette built yet: the colour one";

    // Changed directly, without the palette handler, which shows that saving decides by this
    // colour and not by the palette last requested.
    I().lGraphColor[0] = 0xC0C0C0;
    core::SaveSettings();
    EXPECT_TRUE(FileText(PlainName()).contains("Color=grey"))
        << "graph colour 0 is not the red of the colour palette";
}

TEST_F(SettingsTest, FavoriteDirectoriesMustExistAsAbsolutePaths) {
    const QString existing = MakeDir("mine");
    QFile file(home.path() + "/a file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // One path is missing, one exists and one is relative; only the existing absolute path is
    // taken over, the other two give their defaults.
    Store(PlainName(), "Favorite Directories",
          {{"Data directory", qPrintable(home.path() + "/gone")},
           {"Repeat directory", qPrintable(existing)},
           {"Setup directory", "relative/SETUP"}});
    core::LoadSettings();
    EXPECT_EQ(V().sFavoriteDataDirectory, home.path() + "/Veltra/DATA");
    EXPECT_EQ(V().sFavoriteRepeatDirectory, existing);
    EXPECT_EQ(core::State().main.sRepeatDirectory, existing);
    EXPECT_EQ(V().sFavoriteSetupDirectory, home.path() + "/Veltra/SETUP");
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/gone")) << "a missing stored directory is not created";

    // The test on loading is for existence, not for being a directory, so code that uses the path
    // cannot rely on it being one.
    Store(PlainName(), "Favorite Directories", {{"Data directory", qPrintable(home.path() + "/a file")}});
    core::LoadSettings();
    EXPECT_EQ(V().sFavoriteDataDirectory, home.path() + "/a file") << "a file of that path counts";
}

TEST_F(SettingsTest, WithoutInspectionPromptTheDateIsTodayAndOnlyTheComputerIdIsRead) {
    Store(PlainName(), "Miscellaneous", {{"Prompt Inspection information", "False"}});
    // The computer ID is cut to three characters after the slash, so "007x" loads as "007". The
    // other two keys are there to show that they are ignored.
    Store(PlainName(), "Inspection information",
          {{"Computer ID", "LAP/007x"}, {"Inspector 1", "Stored"}, {"Date", "2000/01/01"}});
    core::State().main.tSpectrum.Inspection.sInspector1 = "Kept";
    core::LoadSettings();
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sDate, "2026/03/02"); // the manual clock's day
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sInspector1, "Kept");
    EXPECT_EQ(V().sLastComputerId[0], "LAP");
    EXPECT_EQ(V().sLastComputerId[1], "007");
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sComputerId1, "LAP");
    EXPECT_EQ(core::State().main.tSpectrum.Inspection.sComputerId2, "007");

    // At exit no inspection key is written, not even the computer ID.
    V().sLastComputerId = {"NEW", "1"};
    core::State().main.tSpectrum.Inspection.sInspector1 = "Changed";
    core::SaveSettings();
    const QByteArray text = FileText(PlainName());
    // The x that loading cut off is still there, so the line was really left untouched: a
    // rewritten one would read "LAP/007" or "NEW/1".
    EXPECT_TRUE(text.contains("Computer ID=LAP/007x"));
    EXPECT_TRUE(text.contains("Inspector 1=Stored"));
}

TEST_F(SettingsTest, EnsureFavoriteDirectoriesCreatesTheMissingOnes) {
    core::LoadSettings();
    const QString data = home.path() + "/Veltra/DATA";
    const QString setup = home.path() + "/Veltra/SETUP";
    // Loading only sets the default paths. This makes sure the directory is not there yet, so the
    // checks after the call prove that the call created it.
    ASSERT_FALSE(QFileInfo::exists(data));
    core::EnsureFavoriteDirectories();
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_TRUE(QFileInfo(setup).isDir());

    // A path taken by a file is left alone; the working directory stays at the last one entered.
    QFile blocker(home.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    V().sFavoriteSetupDirectory = home.path() + "/blocked";
    // Several levels are missing here, so parent directories have to be created as well.
    V().sFavoriteRepeatDirectory = home.path() + "/deep/er/repeat";
    core::EnsureFavoriteDirectories();
    EXPECT_TRUE(QFileInfo(home.path() + "/deep/er/repeat").isDir());
    EXPECT_TRUE(QFileInfo(home.path() + "/blocked").isFile());
    // The call moves the working directory of the whole process, which affects relative paths used
    // later. The canonical path is compared because the temporary home may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir::currentPath(), QDir(data).canonicalPath());
}

TEST(SettingsStoreTest, TextsAndBytesSurviveTheFile) {
    // The name is only a label here: the tests of this group go through Serialize and Parse and
    // never call Save.
    SettingsStore store(QStringLiteral("unused"));
    // Collects what could be mistaken for syntax or lost in a line-based file: a leading @,
    // backslashes, a line break, an equals sign, brackets, a semicolon and a trailing blank.
    const QString awkward = QStringLiteral("@lead \\back\\slash\r\nnew line = sign [x] ; not a comment ");
    store.SetText("Section/A", "key/with/slashes", awkward);
    store.SetText("Section/A", "Plain", "@@");
    // The length is given because the data begins with a zero byte; without it QByteArray would
    // stop there and be empty.
    store.SetBytes("Section/A", "Bytes", QByteArray("\x00\x01\xff", 3));
    store.SetText("Other", "Empty", "");

    SettingsStore read(QStringLiteral("unused"));
    // A second store reads the text, so what it returns can only have come through the serialized
    // form.
    read.Parse(store.Serialize());
    EXPECT_EQ(read.Text("section/a", "KEY/WITH/SLASHES"), awkward);
    EXPECT_EQ(read.Text("Section/A", "Plain"), "@@");
    EXPECT_EQ(read.Bytes("Section/A", "Bytes"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(read.Text("Section/A", "Bytes"), std::nullopt) << "bytes are no text";
    // An empty value is still a value: it differs from a missing key, which gives nullopt. Loading
    // relies on such differences when it chooses between a stored text and a default.
    EXPECT_EQ(read.Text("Other", "Empty"), QString(""));
    EXPECT_EQ(read.Text("Other", "Missing"), std::nullopt);
    EXPECT_TRUE(read.HasSection("OTHER"));
    EXPECT_FALSE(read.HasSection("Third"));
}

TEST(SettingsStoreTest, HandEditedFilesAreReadSensibly) {
    SettingsStore store(QStringLiteral("unused"));
    // Mixes line ends, a comment, blanks inside a section header, a repeated key, a line without
    // an equals sign and a section that appears twice. Reading must continue past the useless
    // line, as the Bytes entry after it shows.
    store.Parse("; comment\r\n[ Autosave ]\r\nOn/Off=True\r\non/off=False\r\nno equals sign\r\n"
                "Bytes=@hex:zz\r\n[autosave]\r\nDirectory=/x\r\n");
    EXPECT_EQ(store.Text("Autosave", "On/Off"), "True") << "the first of two equal keys counts";
    EXPECT_EQ(store.Text("Autosave", "Directory"), "/x") << "sections of equal names are one";
    EXPECT_EQ(store.Text("Autosave", "Bytes"), "@hex:zz") << "bad hex stays text";
}

} // namespace
