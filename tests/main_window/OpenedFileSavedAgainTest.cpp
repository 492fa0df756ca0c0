// A file opened with its setup and saved again, offline or with another analyser connected, by Ctrl+S and by
// Save as of the TREND99 window: the saved file holds the lines of the file opened, but for those the save
// has to change. The forms of the trigger parameters follow the firmware of the file whose setup is in
// force, else the connected analyser's. And a file opened without its data leaves the spectrum in memory
// whole.
#include "core/InOutWindow.h"
#include "setup_dialogs/PreferencesWndw.h"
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

// A ZEF file saved again from one whose identity named no analyser: only its ZEF blocks tell its model. Its
// trigger parameters take the forms of the firmware in force: offline the fixed lines, which the three lines
// of a firmware from 0x1300 on write alike.
BlockFile ZefNamingNoModel() {
    BlockFile file = ConsistentZef("golden_zef.spe");
    file.Set("$DEVICE_ID:", {"unknown", "SN#    0", "HW# 0000", "FW# 0000"});
    file.Set("$MCA_ZEF_TRIGGER_PARAM:", kTriggerFixed);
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
    {"ZefNamingNoModel", ZefNamingNoModel, true, 0x1406},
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
        } else if (auto* preferences = dynamic_cast<setup_dialogs::PreferencesWndw*>(&dialog)) {
            preferences->CheckOpenOptions[0]->setChecked(readData);
            preferences->CheckOpenOptions[3]->setChecked(readSetup);
            QTest::mouseClick(preferences->CommandOk, Qt::LeftButton);
        } else if (auto* quit = dynamic_cast<core::InOutWindow*>(&dialog)) {
            // Each question of the quit answered No: the program goes on.
            for (int answers = 0; quit->isVisible() && answers < 5; ++answers) {
                quitQuestions.push_back(S().core.nInOutMode);
                QPushButton* no = quit->CommandCancel->isVisible() ? quit->CommandCancel : quit->CommandOk;
                QTest::mouseClick(no, Qt::LeftButton);
            }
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

    // File > Preferences with the open options "Read data" and "Read setup" set so.
    void SetOpenOptions(bool data, bool setup) {
        readData = data;
        readSetup = setup;
        window->Command(QStringLiteral("CmdFilePreferences"))->trigger();
        ASSERT_EQ(S().core.bReadData, data);
        ASSERT_EQ(S().core.bReadSetup, setup);
    }

    QTemporaryDir out;
    bool readData = true; // what the preferences dialog is left with
    bool readSetup = true;
    std::vector<int16_t> quitQuestions; // the modes of the quit dialog, in order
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
        ExpectBlocks(saved, expected, {}, what);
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

// A file opened with the open option "Read data" off, online over a measurement and offline over a file
// opened before, of either model: the spectrum in memory stays whole. Its next save differs from the save
// made just before the open only in the blocks of the setup, the ROIs and the calibration the open took;
// Save as proposes the spectrum's own name; the caption keeps its title; a measurement not saved yet is still
// asked about at quit.
class OpenedWithoutItsData : public SavedAgainTest,
                             public ::testing::WithParamInterface<std::tuple<bool, bool, bool>> {
public:
    // The program on an analyser of the model, its high voltage up and last used with this program, set to
    // one sweep of 128 channels of 0.1 s.
    void StartOnAnalyser(bool zef) {
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt for remarks"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        PrepareSeries(zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile(), 128, 1000, 1);
        StartOn(serial);
        Show();
    }
    // F4, and the poll at its pace until the measurement has ended.
    void Measure() {
        Press(Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        for (int n = 0; n < 1000 && S().main.bAcquiring; ++n) {
            clock.Advance(window->TimerComm->interval());
            Acq().Procedures().TimerComm_Timer();
        }
        ASSERT_FALSE(S().main.bAcquiring);
    }
    // Ctrl+S answered with `path` (empty: cancelled): the name Save as proposed.
    QString SaveAs(const QString& path) {
        seams.AnswerFileDialog(path.isEmpty() ? QStringList{} : QStringList{path});
        Press(Qt::Key_S, Qt::ControlModifier);
        return seams.fileRequests.empty() ? QString() : seams.fileRequests.back().fileName;
    }
    // Ctrl+O of `file` as "opened.spe", with "Read data" off and "Read setup" as `setup` says: the name the
    // file would give the spectrum. The setup of a KIB's file read as a ZEF's asks about the blocks only a
    // ZEF has, answered Yes.
    QString OpenWithoutItsData(const BlockFile& file, bool setup = true) {
        SetOpenOptions(false, setup);
        const bool zef = S().main.tSpectrum.nMcaModel == devlink::model::Zef;
        if (setup && zef && !file.Has("$MCA_ZEF_OFFSET_DAC:"))
            input->AnswerMessage(QStringLiteral("The following blocks are missing:"));
        const QString path = spectrum_file_test::WriteTestFile(file, QStringLiteral("opened.spe"));
        seams.AnswerFileDialog({path});
        Press(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(input->AllAnswered());
        SetOpenOptions(true, true);
        return path.chopped(4);
    }
};

// The setup blocks.
const char* const kSetupKeys[] = {"$ADC:",
                                  "$PZC_VALUE:",
                                  "$FAST_DISCR:",
                                  "$SLOW_DISCR:",
                                  "$THR:",
                                  "$GAIN_VALUE:",
                                  "$MCA_ZEF_OFFSET_DAC:",
                                  "$MCA_ZEF_TRIGGER_FILTER:",
                                  "$FLAT_TOP:",
                                  "$MCA_ZEF_TRIGGER_PARAM:",
                                  "$MCA_ZEF_BASELINE_RESTORING:",
                                  "$MCA_ZEF_LF_REJECTION:",
                                  "$MCA_ZEF_EVALUATION_FILTER:",
                                  "$MCA_ZEF_JITTER_CORRECTION:",
                                  "$MCA_ZEF_GATING:",
                                  "$MCA_ZEF_CORE_CLOCK:",
                                  "$MCA_ZEF_EXT_PORT:",
                                  "$MCA_ZEF_EXT_PORT_RS232_SETUP:",
                                  "$DTC:",
                                  "$INPUT:",
                                  "$PUR:",
                                  "$STAB:",
                                  "$STAB_PARAM:",
                                  "$POWER:",
                                  "$HV:",
                                  "$MCS_CHANNELS:",
                                  "$MCS_INPUT:",
                                  "$MCS_TIME:",
                                  "$MCS_SWEEPS:",
                                  "$MODE:",
                                  "$TDF:"};
// The ROIs with the figures of their contents, and the calibration.
const char* const kRoiAndCalibrationKeys[] = {
    "$ROI:",      "$MCS_AMP_ROI:", "$ROI_INFO:",   "$MCS_AMP_ROI_INFO:",
    "$ENER_FIT:", "$ENER_DATA:",   "$ENER_DATA_X:"};

bool TakenByTheOpen(const std::string& key) {
    const auto in = [&key](const auto& keys) {
        return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
    };
    return in(kSetupKeys) || in(kRoiAndCalibrationKeys);
}

// A golden file of the model fitted to the spectrum in memory as `before` holds it: its channel counts,
// inputs, shaping time, gain, high voltage, supplies and stabilisation, so that taking its setup clears no
// spectrum and draws no notice. It differs in its pole-zero and discriminator settings, its ROIs and its
// calibration.
BlockFile FittedFile(bool zef, const BlockFile& before) {
    BlockFile file = zef ? ConsistentZef("golden_zef.spe") : ConsistentKib("golden_kib.spe");
    const std::vector<std::string> own = {
        "$PZC_VALUE:", "$FAST_DISCR:", "$SLOW_DISCR:", "$FLAT_TOP:", "$MCA_ZEF_OFFSET_DAC:"};
    for (const auto& [key, lines] : before.Blocks())
        if (std::find(std::begin(kSetupKeys), std::end(kSetupKeys), key) != std::end(kSetupKeys) &&
            std::find(own.begin(), own.end(), key) == own.end() && file.Has(key))
            file.Set(key, lines);
    file.Set("$PZC_VALUE:", {"1234", "15", "7"}).Set("$FAST_DISCR:", {"700"}).Set("$SLOW_DISCR:", {"500"});
    file.Set("$ROI:", {"1", "   2     9"});
    if (before.Has("$MCS_AMP_ROI:"))
        file.Set("$MCS_AMP_ROI:", {"1", "  20    60"});
    else
        file.Remove("$MCS_AMP_ROI:");
    return file;
}

TEST_P(OpenedWithoutItsData, LeavesTheSpectrumInMemoryWhole) {
    const auto& [online, zefInMemory, zefFile] = GetParam();
    if (online) {
        StartOnAnalyser(zefInMemory);
        ASSERT_FALSE(HasFatalFailure());
        Measure();
    } else {
        StartProgram(std::nullopt);
        ChooseModel(zefInMemory);
        Read(zefInMemory ? ConsistentZef("golden_zef.spe") : ConsistentKib("golden_kib.spe"), false,
             QStringLiteral("first.spe"));
    }
    ASSERT_FALSE(HasFatalFailure());
    const int16_t model = S().main.tSpectrum.nMcaModel;

    // The save just before the open, and the open.
    const QString path = Out("before.spe");
    (void)SaveAs(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const BlockFile before(saved.readAll().toStdString());
    saved.close();
    const QString caption = window->windowTitle();
    const BlockFile file = FittedFile(zefFile, before);
    const QString opened = OpenWithoutItsData(file);
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_EQ(S().main.tSpectrum.nMcaModel, model);

    // The next save: Save as proposes the name the spectrum was saved under, and the save takes it again.
    EXPECT_EQ(SaveAs(path), path.chopped(4));
    EXPECT_NE(path.chopped(4), opened);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const BlockFile after(saved.readAll().toStdString());
    // The figures of the ROIs come and go with them.
    const auto keys = [](const BlockFile& f) {
        std::string list;
        for (const auto& block : f.Blocks())
            if (block.first != "$ROI_INFO:" && block.first != "$MCS_AMP_ROI_INFO:")
                list += block.first + " ";
        return list;
    };
    EXPECT_EQ(keys(after), keys(before));
    for (const auto& [key, lines] : before.Blocks())
        if (!TakenByTheOpen(key) && after.Has(key)) {
            EXPECT_EQ(after.Lines(key), lines) << key;
        }
    // What the open took.
    for (const char* key : {"$PZC_VALUE:", "$FAST_DISCR:", "$SLOW_DISCR:", "$ROI:", "$ENER_DATA:"})
        EXPECT_EQ(after.Lines(key), file.Lines(key)) << key;

    if (!online)
        return;
    // A measurement not saved yet, opened over without the file's setup: the analyser keeps it, Save as
    // proposes its own name, and the quit asks about it.
    Measure();
    ASSERT_FALSE(HasFatalFailure());
    const QString measured = SaveAs(QString());
    injector->ClearLog();
    EXPECT_NE(measured, OpenWithoutItsData(file, false));
    EXPECT_EQ(Count(devlink::Routine::ClearMemory), 0);
    EXPECT_EQ(SaveAs(QString()), measured);
    main_window::Later().ShowInOutWindow = nullptr; // the real quit dialog
    EXPECT_FALSE(window->close());
    EXPECT_NE(std::find(quitQuestions.begin(), quitQuestions.end(), core::inout::mode::QuitUnsaved),
              quitQuestions.end())
        << "the quit dialog asked no question about the unsaved measurement";
}

INSTANTIATE_TEST_SUITE_P(EachModel, OpenedWithoutItsData,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<2>(param.param) ? "ZefFile" : "KibFile") +
                                    (std::get<0>(param.param) ? "OverAMeasurementOnA" : "OverAFileOfA") +
                                    (std::get<1>(param.param) ? "Zef" : "Kib");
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
