// The stabilisation dialog through Setup > Stabilization, against simulated analysers: the OK table online
// and offline, area and time, the KIB's differences and Cancel.
#include "stabilisation/StabWindow.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "setup_dialogs/NumericBox.h"
#include "stabilisation/StabPresetWindow.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>

namespace {

using devlink::Routine;
using stabilisation::StabPresetWindow;
using stabilisation::StabWindow;

// Prepares a simulated analyser, opens the dialog with a function that works it, and checks the
// calls the analyser received and the program's records afterwards.
class StabWindowTest : public testing_support::SetupDialogTest {
protected:
    // The setting is the raw signed word, as int16_t(0x8384) for target 900 in the rejected
    // spectrum. The gating mode matters too: without mode 2 the rejected bit isn't shown in the
    // caption.
    void PlugZef(int16_t setting = 0, int16_t begin = 4, int16_t end = 120, uint8_t gating = 0) {
        StartLastUsed(devlink::sim::ZefProfile(devlink::Edition::Tolv), [&] {
            ASSERT_EQ(devlink::QORN_SET_GATING(gating, 1, 0), 0);
            ASSERT_EQ(devlink::QORN_SET_STABILISATION(setting, begin, end), 0);
            // Known area and time for each test: argument order is time first, then area.
            ASSERT_EQ(devlink::QORN_SET_STAB_PARAM(30, 5000), 0);
        });
    }
    void PlugKib(int16_t setting = 0, int16_t begin = 4, int16_t end = 120) {
        StartLastUsed(devlink::sim::KibProfile(),
                      [&] { ASSERT_EQ(devlink::QORN_SET_STABILISATION(setting, begin, end), 0); });
    }
    // The function has to be registered before the command, since the dialog is modal and the
    // command returns only when it is closed. Clearing the log drops the calls made while plugging
    // in, so the checks see only those of the dialog.
    void Open(std::function<void(StabWindow&)> operate) {
        Operate<StabWindow>(std::move(operate));
        injector->ClearLog();
        Command("CmdSetupStabilization");
    }
    // The menu offers the command for a ZEF only: a KIB's dialog is opened directly.
    void OpenDirectly(std::function<void(StabWindow&)> operate) {
        Operate<StabWindow>(std::move(operate));
        injector->ClearLog();
        // Lives only for this call and has the main window as parent, as no menu command creates
        // it here.
        StabWindow dialog(window.get());
        (void)core::RunModal(dialog);
    }
    // No call of the analyser after the failed one (closing the link may follow).
    void ExpectNothingAfterTheFailure() {
        const auto& log = injector->Log();
        const auto failed = std::find_if(log.begin(), log.end(), [](const auto& e) { return e.injected; });
        // Without this the loop would start one past the end of the log if the failure had not
        // been used up.
        ASSERT_NE(failed, log.end());
        // Only entries named QORN_ are calls to the analyser's settings and state; other entries
        // may follow the failure.
        for (auto e = failed + 1; e != log.end(); ++e)
            EXPECT_NE(e->Text().rfind("QORN_", 0), 0u) << e->Text();
    }
    // Sets the captions directly, since OK takes ROI, target and spectrum from these labels.
    // Without a gating text that label keeps what loading gave it.
    static void Captions(StabWindow& d, const char* begin, const char* end, const char* target,
                         const char* gating = nullptr) {
        d.LabelStabRoiBegin->setText(QString::fromLatin1(begin));
        d.LabelStabRoiEnd->setText(QString::fromLatin1(end));
        d.LabelStabCentroid->setText(QString::fromLatin1(target));
        if (gating)
            d.LabelGating->setText(QString::fromLatin1(gating));
    }
    // Only these three routines are picked from the log, in the order they were called, so the
    // tests can check the sequence as well as the arguments.
    std::vector<std::string> StabCalls() {
        return Calls({Routine::SetUserData, Routine::SetStabilisation, Routine::SetStabParam});
    }
    int Clears() const { return Count(Routine::ClearMemory); }
    // A reference into the live state, so it shows the values after OK without being fetched
    // again.
    devlink::McaState& Mca() { return S().main.tSpectrum.tMcaState; }
};

TEST_F(StabWindowTest, LoadingShowsTheSettingInForce) {
    PlugZef(int16_t(0x8384), 850, 950, 2);
    Open([&](StabWindow& d) {
        EXPECT_EQ(d.windowTitle(), "Stabilization setup");
        EXPECT_TRUE(d.CheckStabilization->isChecked());
        EXPECT_EQ(d.LabelStabRoiBegin->text(), "850");
        EXPECT_EQ(d.LabelStabRoiEnd->text(), "950");
        EXPECT_EQ(d.LabelStabCentroid->text(), "900");
        EXPECT_TRUE(d.LabelGating->isVisible());
        EXPECT_EQ(d.LabelGating->text(), "rejected");
        const auto& system = S().main.tSpectrum.tMcaSystemData;
        EXPECT_EQ(d.LabelStabArea->text(), QString::number(system.lStabArea));
        EXPECT_EQ(d.LabelStabTime->text(), QString::number(system.nStabTime));
        EXPECT_TRUE(d.CommandParameter->isEnabled());
        // Clearing the box disables both the visual setup and the area and time button; ticking it
        // again gives them back.
        d.CheckStabilization->click();
        EXPECT_FALSE(d.CommandStabilization->isEnabled());
        EXPECT_FALSE(d.CommandParameter->isEnabled());
        d.CheckStabilization->click();
        EXPECT_TRUE(d.CommandParameter->isEnabled());
        EXPECT_FALSE(d.LabelWarning->isVisible());
        Click(d.CommandCancel);
    });
    // -31868 is 0x8384 as the signed argument of the call.
    EXPECT_EQ(StabCalls(), std::vector<std::string>{"QORN_SET_STABILISATION(-31868, 850, 950)"})
        << "Cancel puts the loaded setting back";
    // With stabilisation on, loading makes the setting in force the user's choice, so it is found
    // here even after Cancel.
    EXPECT_EQ(uint16_t(S().main.tSpectrum.nStabUserSetting), 0x8384);
}

// With "auto" the analyser finds the ROI itself: the one it holds, though outside [LLD, ULD], brings no
// warning; a ROI of numbers outside them does.
TEST_F(StabWindowTest, LoadingWarnsOfARoiOutsideTheDiscriminatorsOnlyWhenTheRoiIsNotAuto) {
    struct Case {
        const char* name;
        int16_t setting, begin, end;
        const char* roiBegin;
        bool warned;
    };
    // LLD is 20 and ULD 4000. The automatic ROI 0..4095 lies outside at both ends without a
    // warning, 4..120 begins below 20 and is reported, 850..950 lies inside.
    const Case cases[] = {
        {"a fresh analyser: off, all auto", 0, 0, 4095, "auto", false},
        {"on with auto target and ROI", 2, 0, 4095, "auto", false},
        {"a ROI of numbers below LLD", int16_t(0x8384), 4, 120, "4", true},
        {"a ROI of numbers inside", int16_t(0x8384), 850, 950, "850", false},
    };
    for (const Case& c : cases) {
        window.reset();
        StartLastUsed(devlink::sim::ZefProfile(devlink::Edition::Tolv), [&] {
            ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 4000), 0);
            ASSERT_EQ(devlink::QORN_SET_STABILISATION(c.setting, c.begin, c.end), 0);
        });
        Open([&](StabWindow& d) {
            EXPECT_EQ(d.LabelStabRoiBegin->text(), c.roiBegin) << c.name;
            EXPECT_EQ(d.LabelWarning->isVisible(), c.warned) << c.name;
            Click(d.CommandCancel);
        });
    }
}

// The view is copied when the command starts and its ROIs are copied back when the dialog closes,
// by Cancel as well. In between the poll timer stands still, so a query has to bring the state up
// to date afterwards.
TEST_F(StabWindowTest, TheCommandCopiesTheViewTakesTheRoisBackAndQueriesTheState) {
    PlugZef(900, 850, 950);
    auto& spectrum = S().main.tSpectrum;
    spectrum.nRoiCount[core::view::Mca] = 1;
    spectrum.Roi[core::view::Mca][0] = {1300, 1500};
    Open([&](StabWindow& d) {
        const auto& v = S().visual;
        EXPECT_EQ(v.nVisualChannels, S().display.nChannels[core::view::Mca]);
        ASSERT_EQ(v.nVisualRoiCount, 1);
        EXPECT_EQ(v.tVisualRoiTable[0].nBegin, 1300);
        EXPECT_FALSE(window->TimerComm->isActive()) << "no poll while the dialog is open";
        // Changes the copy and not the spectrum's own table, so that 1400 can get there only by
        // the copying back.
        S().visual.tVisualRoiTable[0].nEnd = 1400;
        // Cleared inside the dialog, so the single state query counted below is one made after
        // Cancel.
        injector->ClearLog();
        Click(d.CommandCancel);
    });
    EXPECT_EQ(spectrum.Roi[core::view::Mca][0].nEnd, 1400);
    EXPECT_EQ(Count(Routine::QueryState), 1);
    EXPECT_TRUE(window->TimerComm->isActive());
}

// Word seven goes first, then the setting. It is the user's setting plus 65536 when ticked: 99204
// is 0x18384, 65538 is automatic ROI and target. Unticked it is the bare setting, so 32769
// (0x8001) remembers the automatic target in the rejected spectrum while 0 is sent.
TEST_F(StabWindowTest, OkSendsWordSevenThenTheSettingAndClearsOnce) {
    struct Row {
        int16_t loaded;
        bool ticked;
        const char *begin, *end, *target, *gating;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {0,
         true,
         "850",
         "950",
         "900",
         "rejected",
         {"QORN_SET_USER_DATA(7, 99204)", "QORN_SET_STABILISATION(-31868, 850, 950)"}},
        {0,
         true,
         "auto",
         "auto",
         "auto",
         "accepted",
         {"QORN_SET_USER_DATA(7, 65538)", "QORN_SET_STABILISATION(2, 0, 4095)"}},
        {0,
         true,
         "850",
         "950",
         "auto",
         "accepted",
         {"QORN_SET_USER_DATA(7, 65537)", "QORN_SET_STABILISATION(1, 850, 950)"}},
        {900,
         false,
         "850",
         "950",
         "900",
         "accepted",
         {"QORN_SET_USER_DATA(7, 900)", "QORN_SET_STABILISATION(0, 850, 950)"}},
        {2,
         false,
         "auto",
         "auto",
         "auto",
         "accepted",
         {"QORN_SET_USER_DATA(7, 2)", "QORN_SET_STABILISATION(0, 4, 120)"}},
        {1,
         false,
         "850",
         "950",
         "auto",
         "rejected",
         {"QORN_SET_USER_DATA(7, 32769)", "QORN_SET_STABILISATION(0, 850, 950)"}},
        // Off at loading and off at OK: changed captions clear the spectra, nothing is sent.
        {0, false, "850", "950", "900", "accepted", {}},
    };
    for (const Row& r : rows) {
        // The ROI 300..400 occurs in none of the rows, so each one changes something. Gating mode
        // 2 lets "rejected" count.
        PlugZef(r.loaded, 300, 400, 2);
        Open([&](StabWindow& d) {
            d.CheckStabilization->setChecked(r.ticked);
            Captions(d, r.begin, r.end, r.target, r.gating);
            Click(d.CommandOk);
        });
        EXPECT_EQ(StabCalls(), r.calls) << r.loaded << " " << r.target;
        // One clear for each OK, even in the last row, where no setting is sent.
        EXPECT_EQ(Clears(), 1) << r.loaded << " " << r.target;
    }
}

TEST_F(StabWindowTest, OfflineOkWritesOnlyTheRecords) {
    PlugZef(0, 300, 400, 2);
    S().core.bMcaOnline = false;
    // The flag alone isn't enough: the main window has to be put into its offline state as well
    // before the dialog opens.
    window->QORNOffline();
    Open([&](StabWindow& d) {
        EXPECT_FALSE(d.CheckStabilization->isChecked());
        d.CheckStabilization->setChecked(true);
        Captions(d, "850", "950", "900", "rejected");
        d.LabelStabArea->setText(QStringLiteral("2000"));
        Click(d.CommandOk);
    });
    // Offline, OK may not call the analyser at all, so both the clearing and the sending have to
    // be left out.
    EXPECT_TRUE(injector->Log().empty());
    // The records take the same values that would have been sent online: target 900 with the
    // rejected bit, and the ROI as numbers.
    EXPECT_EQ(uint16_t(Mca().nStabCentroid), 0x8384);
    EXPECT_EQ(Mca().nStabRoiBegin, 850);
    EXPECT_EQ(Mca().nStabRoiEnd, 950);
    EXPECT_EQ(uint16_t(S().main.tSpectrum.nStabUserSetting), 0x8384);
    EXPECT_EQ(S().main.tSpectrum.tMcaSystemData.lStabArea, 2000);
}

TEST_F(StabWindowTest, AreaAndTimeAloneKeepTheSpectraAndTogetherWithTheSettingClearThemOnce) {
    PlugZef(900, 850, 950);
    Open([&](StabWindow& d) {
        // Registered before the button is clicked, since the click opens the inner modal window
        // and returns only after it has closed.
        Operate<StabPresetWindow>([&](StabPresetWindow& p) {
            EXPECT_EQ(p.windowTitle(), "Stabilization area and time");
            EXPECT_EQ(p.TextAreaPreset->text(), d.LabelStabArea->text());
            struct Entry {
                const char* area;
                const char* time;
                bool ok;
            };
            // Area runs from 100 to 25000 and time from 5 to 300, limits included; each entry puts
            // at least one field on a limit or just outside one.
            for (const Entry& e :
                 {Entry{"99", "30", false}, Entry{"25001", "30", false}, Entry{"100", "4", false},
                  Entry{"100", "301", false}, Entry{"25000", "5", true}, Entry{"100", "300", true}}) {
                Type(p.TextAreaPreset, QString::fromLatin1(e.area));
                Type(p.TextTimePreset, QString::fromLatin1(e.time));
                EXPECT_EQ(p.CommandOk->isEnabled(), e.ok) << e.area << " " << e.time;
            }
            // An emptied field becomes 0 when it loses the focus. That is below the lowest time,
            // so it turns red and OK stays disabled until a valid number is typed.
            p.TextTimePreset->clear();
            p.TextAreaPreset->setFocus();
            EXPECT_EQ(p.TextTimePreset->text(), "0");
            EXPECT_TRUE(IsRed(p.TextTimePreset));
            EXPECT_FALSE(p.CommandOk->isEnabled());
            Type(p.TextTimePreset, QStringLiteral("60"));
            Type(p.TextAreaPreset, QStringLiteral("20000"));
            Click(p.CommandOk);
        });
        Click(d.CommandParameter);
        // The inner window hands its values to the labels only; nothing reaches the analyser
        // before the dialog's own OK.
        EXPECT_EQ(d.LabelStabArea->text(), "20000");
        EXPECT_EQ(d.LabelStabTime->text(), "60");
        Click(d.CommandOk);
    });
    // The setting and word seven are left out, as the captions are unchanged. Area and time don't
    // affect the spectra already measured here, so no clear follows.
    EXPECT_EQ(StabCalls(), std::vector<std::string>{"QORN_SET_STAB_PARAM(60, 20000)"});
    EXPECT_EQ(Clears(), 0);

    Open([&](StabWindow& d) {
        d.LabelStabTime->setText(QStringLiteral("90"));
        Captions(d, "850", "950", "905");
        Click(d.CommandOk);
    });
    // Area and time come first, then word seven and the setting. 66441 is 65536 + 905, and both
    // changes together bring a single clear.
    EXPECT_EQ(StabCalls(),
              (std::vector<std::string>{"QORN_SET_STAB_PARAM(90, 20000)", "QORN_SET_USER_DATA(7, 66441)",
                                        "QORN_SET_STABILISATION(905, 850, 950)"}));
    EXPECT_EQ(Clears(), 1);

    // Nothing changed: nothing sent, nothing cleared.
    Open([&](StabWindow& d) { Click(d.CommandOk); });
    EXPECT_TRUE(StabCalls().empty());
    EXPECT_EQ(Clears(), 0);
}

TEST_F(StabWindowTest, AKibHasNoAreaTimeOrSpectrum) {
    PlugKib(1, 850, 950);
    OpenDirectly([&](StabWindow& d) {
        EXPECT_EQ(d.LabelStabArea->text(), "n.a.");
        EXPECT_EQ(d.LabelStabTime->text(), "n.a.");
        EXPECT_FALSE(d.CommandParameter->isEnabled());
        EXPECT_FALSE(d.LabelGating->isVisible());
        EXPECT_EQ(d.LabelStabCentroid->text(), "auto");
        // "rejected" is written into the hidden caption on purpose: the calls below carry plain
        // 905, without 0x8000, and there is no call for area and time.
        Captions(d, "850", "950", "905", "rejected");
        Click(d.CommandOk);
    });
    EXPECT_EQ(StabCalls(), (std::vector<std::string>{"QORN_SET_USER_DATA(7, 66441)",
                                                     "QORN_SET_STABILISATION(905, 850, 950)"}));
}

// Word seven is sent before the setting, so its failure must hold back the setting. Each round
// plugs in again, as the one before ended offline.
TEST_F(StabWindowTest, AFailedCallGoesOfflineAndSendsNothingMore) {
    for (const Routine failing : {Routine::SetUserData, Routine::SetStabilisation}) {
        PlugZef(0, 300, 400);
        Open([&](StabWindow& d) {
            d.CheckStabilization->setChecked(true);
            Captions(d, "850", "950", "900");
            // Armed only once the dialog is open, so that the failure meets the call made by OK
            // and not one made at loading.
            injector->FailNext(failing);
            Click(d.CommandOk);
            // Lets the dialog finish closing before the state and the log are checked.
            AwaitUnload(d);
        });
        EXPECT_FALSE(S().core.bMcaOnline);
        ExpectNothingAfterTheFailure();
    }
}

} // namespace
