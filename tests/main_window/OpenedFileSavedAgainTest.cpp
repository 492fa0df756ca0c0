// A file opened with its setup and saved again, offline or with another analyser connected, by Ctrl+S and by
// Save as of the TREND99 window: the saved file holds the lines of the file opened, but for those the save
// has to change. And the forms of the trigger parameters follow the firmware of the file whose setup is in
// force, else the connected analyser's.
#include "setup_dialogs/RemarksWindow.h"
#include "spectrum_file/ConfirmationWindows.h"
#include "tests/main_window/KeyboardSession.h"
#include "tests/spectrum_file/SetupFileSupport.h"
#include "trend/Trend2Window.h"

#include <QFileInfo>

#include <optional>

namespace {

using namespace measurement_test;
using spectrum_file_test::BlockFile;
using Lines = std::vector<std::string>;

// The data blocks `keys` of `file` lengthened to `channels` channels with empty ones.
void LengthenRows(BlockFile& file, std::initializer_list<const char*> keys, int channels) {
    for (const char* key : keys) {
        if (!file.Has(key))
            continue;
        Lines lines = file.Lines(key);
        // The neutron trace's label stands before its range line.
        const std::size_t range = key == std::string("$MCS_ADD_DATA:") ? 1 : 0;
        lines[range] = "0 " + std::to_string(channels - 1);
        lines.resize(range + 1 + static_cast<std::size_t>(channels), "       0");
        file.Set(key, lines);
    }
}

void LengthenMcsBlocks(BlockFile& file, int channels) {
    file.Set("$MCS_CHANNELS:", {std::to_string(channels)});
    LengthenRows(file, {"$DATA:", "$DATA_REJECTED:", "$MCS_ADD_DATA:"}, channels);
}

// A golden ZEF file as an analyser takes it without a word: its TREND99 interval of 300 channels within 512
// MCS channels; a calibration whose fit goes through its first two points (slope 600 / 40 = 15, offset
// 30 - 10 x 15 = -120); a direct positive input with positive polarity; extension-port parts that every ZEF
// takes and the program sends it (parts D and F of the golden file are fitted away online).
BlockFile ConsistentZef(const char* name) {
    BlockFile file(spectrum_file_test::Fixture(name));
    LengthenMcsBlocks(file, 512);
    file.Set("$ENER_FIT:", {"-120.000000 15.000000"})
        .Set("$ENER_DATA:", {"2", "10.000000 30.000000", "50.000000 630.000000"})
        .Set("$ENER_DATA_X:", {"3", "10.000000 30.000000", "50.000000 630.000000", "100.000000 1332.500000"});
    file.Set("$INPUT:", {"  +3V dir.", "pos"});
    file.Set("$MCA_ZEF_EXT_PORT:",
             {"5", "1,1000,250,falling edge", "1,falling edge", "1,2000,500,falling edge", "0", "0"});
    return file;
}

// A golden KIB file with the upper level a KIB takes (4096 / 32 x 31 - 1 = 3967).
BlockFile ConsistentKib(const char* name) {
    BlockFile file(spectrum_file_test::Fixture(name));
    file.Set("$ADC:", {"4096", "0", "3967"});
    return file;
}

void NameFirmware(BlockFile& file, const char* firmware) {
    Lines identity = file.Lines("$DEVICE_ID:");
    identity[3] = std::string("FW# ") + firmware;
    file.Set("$DEVICE_ID:", identity);
    if (identity[0] == "MCA-KIB")
        file.Set("$MCA_KIB_ID:", {identity[1], identity[2], identity[3], file.Lines("$MCA_KIB_ID:")[3]});
}

// The trigger parameters in the forms of each firmware: fixed lines below 0x1300, three lines up to
// 0x2000, five from 0x2001 on.
const Lines kTriggerFixed = {"7.0000", "20.0000", "0.00000000000000"};
const Lines kTriggerThree = {"12.5000", "25.0000", "0.25000000000000"};
const Lines kTriggerFive = {"12.5000", "25.0000", "0.25000000000000", "3", "4"};

BlockFile ZefOfFirmware(const char* firmware, const Lines& trigger) {
    BlockFile file = ConsistentZef("golden_zef.spe");
    NameFirmware(file, firmware);
    file.Set("$MCA_ZEF_TRIGGER_PARAM:", trigger);
    return file;
}

// The golden KIB file with TREND99 on (an interval of 256 one-second channels), so that the TREND99 window
// saves it too.
BlockFile KibOfFirmware(const char* firmware) {
    BlockFile file = ConsistentKib("golden_kib.spe");
    NameFirmware(file, firmware);
    Lines info = file.Lines("$VELTRA_INFO:");
    info[0] = "ANALYSIS:TREND99";
    info.insert(info.begin() + 10, "LWR");
    file.Set("$VELTRA_INFO:", info);
    file.Set("$TREND99:", {"1000", "20000", "256", "30", "60", "0.010", "No trend found.", ""});
    return file;
}

// A ZEF file of more channels than a KIB has (4096 at most): 8192 amplitude or MCS channels.
BlockFile ZefOfAdcChannels(int channels) {
    BlockFile file = ConsistentZef("golden_zef.spe");
    file.Set("$ADC:", {std::to_string(channels), "3", std::to_string(channels - 100)});
    LengthenRows(file, {"$MCS_AMP_DATA:", "$MCS_AMP_DATA_REJECTED:"}, channels);
    return file;
}

BlockFile ZefOfMcsChannels(int channels) {
    BlockFile file = ConsistentZef("golden_zef.spe");
    LengthenMcsBlocks(file, channels);
    return file;
}

struct SavedFile {
    const char* name;
    std::function<BlockFile()> make;
    bool zef;
    // The other analyser's firmware: of another form than the file's.
    uint16_t otherFirmware;
    // The saved $MEAS_TIM: the writers work it out from $RT and $DT, which a cycle's file takes from the
    // sweep.
    std::optional<Lines> measTime = {};
};

void PrintTo(const SavedFile& file, std::ostream* os) {
    *os << file.name;
}

const SavedFile kFiles[] = {
    {"GoldenZef", [] { return ConsistentZef("golden_zef.spe"); }, true, 0x1406},
    {"GoldenKib", [] { return ConsistentKib("golden_kib.spe"); }, false, 0x0321},
    // $RT 128.0000 and $DT 1500: 128 - 1 = 127 live and 128 real seconds.
    {"GoldenRepeatZef", [] { return ConsistentZef("golden_repeat_zef.spe"); }, true, 0x1406,
     Lines{"127 128"}},
    // The analyser's own repeat of a KIB with the extern TTL input is mode 1; mode 4 contradicts its setup.
    {"GoldenRepeatKib",
     [] {
         BlockFile file = ConsistentKib("golden_repeat_kib.spe");
         file.Set("$MCS_SWEEPS:", {"1", "1"});
         return file;
     },
     false, 0x0321},
    {"ZefBelow1300", [] { return ZefOfFirmware("1250", kTriggerFixed); }, true, 0x2101},
    {"Zef1300To2000", [] { return ZefOfFirmware("1406", kTriggerThree); }, true, 0x2101},
    {"ZefFrom2001", [] { return ZefOfFirmware("2101", kTriggerFive); }, true, 0x1406},
    {"KibBelow1300", [] { return KibOfFirmware("1250"); }, false, 0x2101},
    {"Kib1300To2000", [] { return KibOfFirmware("1406"); }, false, 0x2101},
    {"KibFrom2001", [] { return KibOfFirmware("2101"); }, false, 0x1406},
    {"ZefOf8192AdcChannels", [] { return ZefOfAdcChannels(8192); }, true, 0x1406},
    {"ZefOf8192McsChannels", [] { return ZefOfMcsChannels(8192); }, true, 0x1406},
};

// Where the file is opened: on another analyser of its model; offline with its model chosen in the File menu;
// offline after a file of the other model, whose model is then the one assumed.
enum class Where { Online, Offline, OfflineAfterTheOtherModel };

// Another analyser of the file's model: another serial number and firmware, no edition limits, and the
// negative high voltage of the golden ZEF files.
devlink::sim::Profile OtherAnalyser(bool zef, uint16_t firmware) {
    devlink::sim::Profile p =
        zef ? devlink::sim::ZefProfile(devlink::Edition::Fesk) : devlink::sim::KibProfile();
    if (zef) {
        p.edition = devlink::Edition::None;
        p.serialNumber = 4711;
        p.hvPolarity = 1;
    } else {
        p.serialNumber = 815;
    }
    p.firmwareVersion = firmware;
    p.initialAppTag = QStringLiteral("VLTR");
    return p;
}

enum class Save { CtrlS, TrendWindow };

class SavedAgainTest : public KeyboardSessionTest {
public:
    void SetUp() override {
        KeyboardSessionTest::SetUp();
        core::InstallModalHandler([this](QDialog& dialog) { return Operate(dialog); });
    }
    void TearDown() override {
        KeyboardSessionTest::TearDown();
        core::InstallModalHandler(nullptr);
    }

    // The dialogs of an opening and a save, answered as an inspector does.
    int Operate(QDialog& dialog) {
        dialog.show();
        if (auto* remarks = dynamic_cast<setup_dialogs::RemarksWindow*>(&dialog)) {
            QTest::mouseClick(remarks->CommandOk, Qt::LeftButton);
        } else if (auto* safety = dynamic_cast<spectrum_file::SafetyWindow*>(&dialog)) {
            QTest::mouseClick(safety->CommandOk, Qt::LeftButton);
        } else if (auto* trend = dynamic_cast<trend::Trend2Window*>(&dialog)) {
            seams.AnswerFileDialog({Out("trend.spe")});
            QTest::mouseClick(trend->CommandSave, Qt::LeftButton);
            QTest::mouseClick(trend->CommandClose, Qt::LeftButton);
        } else {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            dialog.reject();
        }
        return dialog.result();
    }

    // The program started without remarks prompts, offline or on `analyser`, which `prepare` sets up first.
    void StartProgram(const std::optional<devlink::sim::Profile>& analyser,
                      const std::function<void()>& prepare = {}) {
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt for remarks"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        if (analyser) {
            UseAnalyser(*analyser);
            if (prepare) {
                Open();
                prepare();
                ASSERT_EQ(devlink::COMM_CLOSE(), 0);
            }
            Start();
        } else {
            StartOffline();
        }
        Show();
    }
    // File > Open (Ctrl+O) or Setup > Read setup file of `file`.
    void Read(const BlockFile& file, bool asSetup, const QString& name = QStringLiteral("opened.spe")) {
        const QString path = spectrum_file_test::WriteTestFile(file, name);
        seams.AnswerFileDialog({path});
        if (asSetup)
            window->Command(QStringLiteral("CmdSetupRead"))->trigger();
        else
            Press(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(S().spectrumFile.bFileIdentityInForce) << "the file was not read";
        if (!asSetup) {
            // The spectrum's name is the path without ".spe".
            EXPECT_EQ(S().main.sCurrentSpectrumFile + QStringLiteral(".spe"), path)
                << "the file was not opened";
        }
    }
    // The model of the File menu chosen for the files to come.
    void ChooseModel(bool zef) {
        window->Command(zef ? QStringLiteral("CmdFileMcaZef") : QStringLiteral("CmdFileMcaKib"))->trigger();
    }
    // Ctrl+S, or Save as of the TREND99 window (F10): the saved file.
    BlockFile SaveAgain(Save save) {
        const QString path = Out(save == Save::CtrlS ? "saved.spe" : "trend.spe");
        QFile::remove(path);
        if (save == Save::CtrlS) {
            seams.AnswerFileDialog({path});
            Press(Qt::Key_S, Qt::ControlModifier);
        } else {
            Press(Qt::Key_F10);
        }
        QFile saved(path);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly)) << path.toStdString();
        return BlockFile(saved.readAll().toStdString());
    }
    QString Out(const char* name) const { return out.filePath(QString::fromLatin1(name)); }

    QTemporaryDir out;
};

// Compares the saved file with the expected one block by block, leaving out the blocks `skipped`.
void ExpectBlocks(const BlockFile& saved, const BlockFile& expected, const std::vector<std::string>& skipped,
                  const std::string& what) {
    const auto keys = [&skipped](const BlockFile& file) {
        std::vector<std::string> list;
        for (const auto& block : file.Blocks())
            if (std::find(skipped.begin(), skipped.end(), block.first) == skipped.end())
                list.push_back(block.first);
        return list;
    };
    EXPECT_EQ(keys(saved), keys(expected)) << what;
    for (const std::string& key : keys(expected))
        if (saved.Has(key)) {
            EXPECT_EQ(saved.Lines(key), expected.Lines(key)) << what << ", " << key;
        }
}

class OpenedFileSavedAgain : public SavedAgainTest,
                             public ::testing::WithParamInterface<std::tuple<SavedFile, Where>> {};

TEST_P(OpenedFileSavedAgain, KeepsEveryLineButThoseTheSaveHasToChange) {
    const auto& [file, where] = GetParam();
    const bool online = where == Where::Online;
    StartProgram(online ? std::optional(OtherAnalyser(file.zef, file.otherFirmware)) : std::nullopt);
    if (HasFatalFailure())
        return;
    if (where == Where::Offline) {
        ChooseModel(file.zef);
    } else if (where == Where::OfflineAfterTheOtherModel) {
        // Offline a file is read as its own model's whatever model the file before had: no question about
        // blocks its model never has, none of its blocks or values left out.
        ChooseModel(!file.zef);
        Read(file.zef ? ConsistentKib("golden_kib.spe") : ConsistentZef("golden_zef.spe"), false,
             QStringLiteral("before.spe"));
        ASSERT_EQ(S().main.tSpectrum.nMcaModel, file.zef ? devlink::model::Kib : devlink::model::Zef);
    }
    const BlockFile opened = file.make();
    if (S().main.tSpectrum.bTrendAnalysisOn && opened.Lines("$VELTRA_INFO:")[0] != "ANALYSIS:TREND99")
        input->AnswerMessage(QStringLiteral("The TREND99 analysis program is unchecked now."));
    Read(opened, false);
    if (!online) {
        EXPECT_EQ(S().main.tSpectrum.nMcaModel, file.zef ? devlink::model::Zef : devlink::model::Kib);
    }

    for (const Save save : {Save::CtrlS, Save::TrendWindow}) {
        if (save == Save::TrendWindow && !S().main.tSpectrum.bTrendAnalysisOn)
            continue;
        const std::string what = save == Save::CtrlS ? "Ctrl+S" : "TREND99 window";
        const BlockFile saved = SaveAgain(save);
        // What the save has to change: the path it writes to, the additional remarks (a save without the
        // remarks prompt clears them first), the debug window's text (written only while the window is
        // shown), the shaping time of the connected analyser where the file names none, and the times the
        // writers work out from $RT and $DT.
        BlockFile expected = opened;
        Lines remark = expected.Lines("$SPEC_REM:");
        const auto separator = std::find(remark.begin(), remark.end(), std::string(80, '-'));
        ASSERT_NE(separator, remark.end());
        remark.erase(separator + 1, remark.end());
        remark.push_back("");
        remark.push_back(Out(save == Save::CtrlS ? "saved.spe" : "trend.spe").toStdString());
        expected.Set("$SPEC_REM:", remark).Remove("$DEBUG_INFO");
        Lines dtc = expected.Lines("$DTC:");
        if (online && dtc.size() == 1)
            // The selector's shaping time: a ZEF's long one set to 2.0 us by the file (select 2 x 10), the
            // KIB's short one of 1.0 us.
            dtc.push_back(file.zef ? "2.0" : "1.0");
        if (file.measTime)
            expected.Set("$MEAS_TIM:", *file.measTime);
        if (save == Save::CtrlS) {
            // The full writer's block that a cycle's file has not: the LF rejection of the file.
            if (file.zef && !expected.Has("$MCA_ZEF_EVALUATION_FILTER:"))
                expected.InsertAfter(
                    "$MCA_ZEF_LF_REJECTION:", "$MCA_ZEF_EVALUATION_FILTER:", {"1 (LF rejection)"});
        } else {
            // The TREND99 window's writer: no evaluation filter, no core clock, no shaping time offline.
            expected.Remove("$MCA_ZEF_EVALUATION_FILTER:").Remove("$MCA_ZEF_CORE_CLOCK:");
            if (!online)
                dtc.resize(1);
        }
        expected.Set("$DTC:", dtc);
        // A KIB has no stabilisation: the two blocks hold the records' values, which no file sets.
        const std::vector<std::string> skipped =
            file.zef ? std::vector<std::string>{} : std::vector<std::string>{"$STAB:", "$STAB_PARAM:"};
        ExpectBlocks(saved, expected, skipped, what);
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, OpenedFileSavedAgain,
                         ::testing::Combine(::testing::ValuesIn(kFiles),
                                            ::testing::Values(Where::Online, Where::Offline,
                                                              Where::OfflineAfterTheOtherModel)),
                         [](const auto& param) {
                             const Where where = std::get<1>(param.param);
                             return std::string(std::get<0>(param.param).name) +
                                    (where == Where::Online    ? "Online"
                                     : where == Where::Offline ? "Offline"
                                                               : "OfflineAfterTheOtherModel");
                         });

// Where the trigger parameters come from and in which form: the file's values in the forms of its firmware
// while its setup is the one taken; the connected analyser's in its own forms when the setup was not read;
// a file naming no firmware keeps the connected analyser's forms (offline none: the fixed lines).
struct FormCase {
    const char* name;
    const char* firmware; // of the file; nullptr: no firmware line
    Lines fileLines;
    bool readSetup;    // the open option
    bool setupCommand; // Setup > Read setup file, else Ctrl+O
    uint16_t analyser; // the connected analyser's firmware; 0: offline
    Lines saved;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

// The analyser's own parameters: 160 / 16, 480 / 16, 8192 / 16384, and 5 and 6 for direct input.
const Lines kAnalysersThree = {"10.0000", "30.0000", "0.50000000000000"};
const Lines kAnalysersFive = {"10.0000", "30.0000", "0.50000000000000", "5", "6"};

const FormCase kFormCases[] = {
    {"SetupFileOnAnOlderAnalyser", "2101", kTriggerFive, true, true, 0x1406, kTriggerFive},
    {"SetupFileOffline", "2101", kTriggerFive, true, true, 0, kTriggerFive},
    {"OpenedWithItsSetupOffline", "1406", kTriggerThree, true, false, 0, kTriggerThree},
    {"OpenedWithoutItsSetupOnAnOlderAnalyser", "2101", kTriggerFive, false, false, 0x1406, kAnalysersThree},
    {"OpenedWithoutItsSetupOnANewerAnalyser", "1250", kTriggerFixed, false, false, 0x2101, kAnalysersFive},
    {"NoFirmwareLineOffline", nullptr, kTriggerFive, true, false, 0, kTriggerFixed},
    {"NoFirmwareLineOnANewerAnalyser", nullptr, kTriggerFive, true, false, 0x2101, kTriggerFive},
};

class TriggerParameterForms : public SavedAgainTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(TriggerParameterForms, FollowTheFirmwareOfTheSetupInForce) {
    const FormCase& c = GetParam();
    std::optional<devlink::sim::Profile> analyser;
    if (c.analyser != 0)
        analyser = OtherAnalyser(true, c.analyser);
    StartProgram(analyser, [&c] {
        const int32_t values[] = {160, 480, 8192, 5, 6};
        for (int16_t k = 0; k < (c.analyser >= 0x2001 ? 5 : 3); ++k)
            ASSERT_EQ(devlink::QORN_SET_TRIGGER_PARAM(k, values[k]), 0);
    });
    if (HasFatalFailure())
        return;
    BlockFile file = ZefOfFirmware(c.firmware ? c.firmware : "0000", c.fileLines);
    if (!c.firmware) {
        Lines identity = file.Lines("$DEVICE_ID:");
        identity.pop_back();
        file.Set("$DEVICE_ID:", identity);
    }
    S().core.bReadSetup = c.readSetup;
    Read(file, c.setupCommand);
    EXPECT_EQ(SaveAgain(Save::CtrlS).Lines("$MCA_ZEF_TRIGGER_PARAM:"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(EachCase, TriggerParameterForms, ::testing::ValuesIn(kFormCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
