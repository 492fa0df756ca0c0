// Every file the program saves opens again: in each state a user can save in, with a KIB and each ZEF edition
// connected, File > Save as, then File > Open and Setup > Read setup file on the same analyser show no
// refusal and no notice, and leave the setup of the program and of the analyser as it was. The TREND99
// window's file opens so too, and offline.
#include "core/ProgramState.h"
#include "core/UserData.h"
#include "main_window/MainWindowAcquisition.h"
#include "setup_dialogs/RemarksWindow.h"
#include "tests/support/SetupDialogFixture.h"
#include "trend/Trend2Window.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

namespace {

using devlink::sim::Profile;

struct Connection {
    const char* name;
    Profile profile;
};

Connection WithDetectorVoltage(const char* name, Profile profile) {
    if (profile.HasHighVoltage())
        profile.initialHighVoltage = 750;
    return {name, std::move(profile)};
}

std::vector<Connection> Analysers() {
    using devlink::Edition;
    using devlink::sim::ZefProfile;
    return {WithDetectorVoltage("KIB", devlink::sim::KibProfile()),
            WithDetectorVoltage("ZEF Tolv", ZefProfile(Edition::Tolv)),
            WithDetectorVoltage("ZEF Sorn", ZefProfile(Edition::Sorn)),
            WithDetectorVoltage("ZEF Ristel", ZefProfile(Edition::Ristel)),
            WithDetectorVoltage("ZEF Dalv", ZefProfile(Edition::Dalv)),
            WithDetectorVoltage("ZEF Fesk", ZefProfile(Edition::Fesk))};
}

// What an earlier session's stabilisation dialog left in the analyser: user-data word 7 and the stabilisation
// sent with it (a last ROI channel of -1 stands for the spectrum's last channel).
struct Stored {
    const char* what;
    int32_t word;
    int16_t setting;
    int16_t begin;
    int16_t end;
    bool zefOnly = false;
};

constexpr int16_t kLastChannel = -1;

const Stored kNothingChosen{"no choice made", 0, 0, 4, 120};
const Stored kAutoTargetOn{"on, automatic target in the ROI", 0x10001, 1, 200, 320};
const Stored kTargetOn{"on, target 262", 0x10000 + 262, 262, 200, 320};
const Stored kTargetKeptOff{"off, target 262 kept", 262, 0, 200, 320};
const Stored kAutoRoiOn{"on, automatic target and ROI", 0x10002, 2, 0, kLastChannel, true};
const Stored kAutoRoiKeptOff{"off, automatic target and ROI kept", 2, 0, 4, 120, true};
const Stored kAllStored[] = {kNothingChosen, kAutoTargetOn, kTargetOn,
                             kTargetKeptOff, kAutoRoiOn,    kAutoRoiKeptOff};

// The setup dialogs of the Setup menu; each is left with OK as it opened.
const char* const kSetupCommands[] = {"CmdSetupHighVoltage",   "CmdSetupInspection", "CmdSetupMcs",
                                      "CmdSetupMca",           "CmdSetupAmplifier",  "CmdSetupGating",
                                      "CmdSetupStabilization", "CmdSetupRepeatMode", "CmdSetupExtension"};

class SavedFileReopensTest : public testing_support::SetupDialogTest,
                             public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        core::InstallModalHandler([this](QDialog& dialog) { return Answer(dialog); });
    }

    Connection Connected() const { return Analysers()[GetParam()]; }
    bool Zef() const { return Connected().profile.IsZef(); }

    // The program started on an analyser that an earlier session of it left with `stored`.
    void StartWith(const Stored& stored) {
        if (window)
            window.reset();
        StartLastUsed(Connected().profile, [&] {
            devlink::McaState state{};
            ASSERT_EQ(devlink::QORN_QUERY_STATE(state), 0);
            const auto end = stored.end == kLastChannel ? int16_t(state.nAdcChannels - 1) : stored.end;
            ASSERT_EQ(devlink::QORN_SET_USER_DATA(core::UserDataStabilisation, stored.word), 0);
            ASSERT_EQ(devlink::QORN_SET_STABILISATION(stored.setting, stored.begin, end), 0);
        });
        S().core.bPromptForRemarks = false;
    }

    // The dialogs the commands open: a setup dialog is left with OK, the remarks of a file read are
    // confirmed; any other dialog asks the user something the saved file should have settled.
    int Answer(QDialog& dialog) {
        dialog.show();
        if (auto* remarks = dynamic_cast<setup_dialogs::RemarksWindow*>(&dialog)) {
            Click(remarks->CommandOk);
        } else if (auto* trend = dynamic_cast<trend::Trend2Window*>(&dialog); trend && !trendFile.isEmpty()) {
            seams.AnswerFileDialog({trendFile});
            Click(trend->CommandSave);
            Click(trend->CommandClose);
        } else if (!dialogUnderTest.isEmpty()) {
            dialogsLeftWithOk << dialog.objectName();
            dialogUnderTest.clear();
            auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("CommandOk"));
            if (!ok) {
                ADD_FAILURE() << "no OK in " << dialog.objectName().toStdString();
                dialog.reject();
            } else {
                Click(ok);
                AwaitUnload(dialog);
            }
        } else {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            dialog.reject();
        }
        return dialog.result();
    }

    // Whether the menu offers the command to the user now.
    bool Offered(const char* command) {
        QAction* action = window->Command(QString::fromLatin1(command));
        return action && action->isVisible() && action->isEnabled();
    }

    // The setup as the program holds it and the analyser keeps it, a line a value.
    std::string SetupNow() {
        const core::SpectrumRecord& sp = S().main.tSpectrum;
        const devlink::McaState& m = sp.tMcaState;
        QStringList lines;
        const auto add = [&lines](const char* name, int64_t value) {
            lines << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value);
        };
        add("online", S().core.bMcaOnline);
        add("nMode", m.nMode);
        add("nAdcChannels", m.nAdcChannels);
        add("nAdcLowerLevel", m.nAdcLowerLevel);
        add("nAdcUpperLevel", m.nAdcUpperLevel);
        add("nThreshold", m.nThreshold);
        add("nCoarseGain", m.nCoarseGain);
        add("nFineGain", m.nFineGain);
        add("nPzcValue", m.nPzcValue);
        add("nStabCentroid", m.nStabCentroid);
        add("nStabRoiBegin", m.nStabRoiBegin);
        add("nStabRoiEnd", m.nStabRoiEnd);
        add("nAdcInputMode", m.nAdcInputMode);
        add("nInputPolarity", m.nInputPolarity);
        add("nShapingTimeSelect", m.nShapingTimeSelect);
        add("nPileUpRejection", m.nPileUpRejection);
        add("nMcsInputType", m.nMcsInputType);
        add("nMcsChannels", m.nMcsChannels);
        add("nTimePerChannel", m.nTimePerChannel);
        add("nHighVoltage", m.nHighVoltage);
        add("nHvInhibitMode", m.nHvInhibitMode);
        add("nPresetMode", m.nPresetMode);
        add("lPresetValue", m.lPresetValue);
        add("nStabUserSetting", sp.nStabUserSetting);
        add("bRejectedSpectrumOn", sp.bRejectedSpectrumOn);
        add("bTrendAnalysisOn", sp.bTrendAnalysisOn);
        add("preamplifier supplies", sp.tMcaPower.lPreampPower & 0xF0);
        if (Zef()) {
            add("ZEF lTimePerChannel", sp.tMcaStateZef.lTimePerChannel);
            add("ZEF byGatingMode", sp.tMcaStateZef.byGatingMode);
            add("ZEF nCoreClock", sp.tMcaStateZef.nCoreClock);
        }
        add("nRepeatMode", S().main.nRepeatMode);
        if (S().core.bMcaOnline)
            add("user-data word 7", Analyser().UserWord(core::UserDataStabilisation));
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    // Save as, then File > Open, then Setup > Read setup file of the saved file.
    void SaveAndReopen(const QString& state) {
        SCOPED_TRACE(state.toStdString());
        seams.messages.clear();
        const QString path = dir.filePath(QStringLiteral("reopened.spe"));
        QFile::remove(path);
        seams.AnswerFileDialog({path});
        Command("CmdFileSave");
        ASSERT_TRUE(QFile::exists(path));
        ASSERT_TRUE(seams.messages.empty()) << seams.MessageTexts().join('|').toStdString();
        Reopen(path);
    }

    // File > Open, then Setup > Read setup file of `path`: no message, the setup as it was.
    void Reopen(const QString& path) {
        const std::string before = SetupNow();
        seams.AnswerFileDialog({path});
        Command("CmdFileOpen");
        EXPECT_TRUE(seams.messages.empty()) << "Open: " << seams.MessageTexts().join('|').toStdString();
        EXPECT_EQ(S().main.sCurrentSpectrumFile + ".spe", path) << "Open took the file";
        EXPECT_EQ(SetupNow(), before) << "after Open";

        seams.AnswerFileDialog({path});
        Command("CmdSetupRead");
        EXPECT_TRUE(seams.messages.empty())
            << "Read setup file: " << seams.MessageTexts().join('|').toStdString();
        EXPECT_EQ(SetupNow(), before) << "after Read setup file";
        seams.messages.clear();
    }

    // A measurement of ten seconds, started and stopped with F4.
    void Measure() {
        QTest::keyClick(window.get(), Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        for (int tick = 0; tick < 5; ++tick) {
            clock.Advance(2000);
            window->Acquisition().Procedures().TimerComm_Timer();
        }
        // The end offers to save; the user saves through the menu afterwards.
        seams.AnswerFileDialog({});
        QTest::keyClick(window.get(), Qt::Key_F4);
        ASSERT_FALSE(S().main.bAcquiring);
    }

    // The stabilisation setting an analyser of this model is most often left with.
    const Stored& Usual() const { return Zef() ? kAutoRoiOn : kAutoTargetOn; }

    QTemporaryDir dir;
    QString trendFile; // where the TREND99 window saves
    QString dialogUnderTest;
    QStringList dialogsLeftWithOk;
};

TEST_P(SavedFileReopensTest, FreshConnectionBeforeF4WithEachStoredStabilisation) {
    for (const Stored& stored : kAllStored) {
        if (stored.zefOnly && !Zef())
            continue;
        StartWith(stored);
        SaveAndReopen(QStringLiteral("fresh connection, stored: %1").arg(QLatin1String(stored.what)));
    }
}

TEST_P(SavedFileReopensTest, AfterAMeasurement) {
    for (const Stored& stored : {kNothingChosen, Usual()}) {
        StartWith(stored);
        Measure();
        SaveAndReopen(QStringLiteral("after a measurement, stored: %1").arg(QLatin1String(stored.what)));
    }
}

TEST_P(SavedFileReopensTest, AfterOkInEachSetupDialog) {
    for (const char* command : kSetupCommands) {
        StartWith(Usual());
        if (!Offered(command))
            continue;
        if (QLatin1String(command) == QLatin1String("CmdSetupInspection"))
            seams.ExpectMessage(QStringLiteral("Page 2 is unedited!"), core::Answer::Yes);
        dialogUnderTest = QString::fromLatin1(command);
        Command(command);
        EXPECT_TRUE(dialogUnderTest.isEmpty()) << command << " opened no dialog";
        dialogUnderTest.clear();
        SaveAndReopen(QStringLiteral("after OK in %1").arg(QLatin1String(command)));
    }
    EXPECT_FALSE(dialogsLeftWithOk.isEmpty());
}

// The TREND99 window's file leaves out the core clock: opened again online on the analyser that measured it,
// and offline, it asks nothing about it and the core clock in force stays.
TEST_P(SavedFileReopensTest, TheTrendWindowsFileOnlineAndOffline) {
    StartWith(Usual());
    dialogUnderTest = QStringLiteral("CmdAnalysisTrend");
    Command("CmdAnalysisTrend");
    ASSERT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    Measure();
    trendFile = dir.filePath(QStringLiteral("trend.spe"));
    QTest::keyClick(window.get(), Qt::Key_F10);
    ASSERT_TRUE(QFile::exists(trendFile));
    ASSERT_TRUE(seams.messages.empty()) << seams.MessageTexts().join('|').toStdString();
    {
        SCOPED_TRACE("online");
        Reopen(trendFile);
    }

    // A program started with no analyser, the file's model chosen.
    window.reset();
    installed.reset();
    injector.reset();
    Use(std::vector<Profile>{});
    Start();
    ASSERT_FALSE(S().core.bMcaOnline);
    Command(Zef() ? "CmdFileMcaZef" : "CmdFileMcaKib");
    const int16_t coreClock = S().main.tSpectrum.tMcaStateZef.nCoreClock;
    for (const char* command : {"CmdFileOpen", "CmdSetupRead"}) {
        SCOPED_TRACE(command);
        seams.AnswerFileDialog({trendFile});
        Command(command);
        EXPECT_TRUE(seams.messages.empty()) << seams.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn) << "the file was not taken";
        EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.nCoreClock, coreClock);
        seams.messages.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(EachModel, SavedFileReopensTest, ::testing::Range<size_t>(0, Analysers().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             QString name = QString::fromLatin1(Analysers()[param.param].name);
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

} // namespace
