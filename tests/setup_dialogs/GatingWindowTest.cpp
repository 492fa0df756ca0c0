// The gating dialog through Setup > Gating, against simulated ZEF analysers.
#include "setup_dialogs/GatingWindow.h"
#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace {

using devlink::Routine;
using setup_dialogs::GatingWindow;

// Plugs a simulated analyser with a given gating set, opens the gating dialog through the main
// window's command and checks its widgets, the device calls it makes and the program state it
// leaves. Open hands over a function that works the dialog and then issues the command, so what
// follows Open sees the state after the dialog has closed. The injector's call log is shared by
// the dialog and the rest of the program, so tests clear it just before the step they measure.
// Loops over cases drop the main window before they plug the next analyser.
class GatingWindowTest : public testing_support::SetupDialogTest {
protected:
    // A ZEF last used with this program, its gating set as given and its stabilisation as given.
    void PlugZef(uint8_t mode, uint8_t polarity = 1, uint8_t shift = 20, bool stabilised = false,
                 devlink::Edition edition = devlink::Edition::Tolv) {
        // The gating goes into the simulated device through the ordinary call, so the program has
        // to read it back when it starts. The shift is in tenths of a microsecond: the default 20
        // shows as "2.0".
        devlink::sim::Profile profile = devlink::sim::ZefProfile(edition);
        StartLastUsed(profile, [&] {
            ASSERT_EQ(devlink::QORN_SET_GATING(mode, polarity, shift), 0);
            if (stabilised) {
                ASSERT_EQ(devlink::QORN_SET_STABILISATION(1, 300, 400), 0);
            }
        });
    }
    // The function must be registered before the command is issued, because it is the command that
    // brings up the dialog the function works on.
    void Open(std::function<void(GatingWindow&)> operate) {
        Operate<GatingWindow>(std::move(operate));
        Command("CmdSetupGating");
    }
    // Gives the item texts in list order, so one comparison checks both which items are offered
    // and their positions.
    static QStringList Items(const QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // A reference into the live record, so a test can also write through it to set up a state that
    // no device call produced.
    devlink::McaStateZef& Zef() { return S().main.tSpectrum.tMcaStateZef; }
};

TEST_F(GatingWindowTest, TheModeDecidesWhatCanBeSet) {
    // Mode 1 appears as "Discard" and polarity 1 as "high"; shift 20 is 20 tenths, so "2.0".
    PlugZef(1, 1, 20);
    Open([&](GatingWindow& d) {
        EXPECT_EQ(d.windowTitle(), "Gating setup");
        EXPECT_EQ(Items(d.ComboMode), (QStringList{"Off", "Discard", "Sort by state"}));
        EXPECT_EQ(d.ComboMode->currentText(), "Discard");
        EXPECT_EQ(d.ComboPolarity->currentText(), "high");
        EXPECT_EQ(d.TextShift->text(), "2.0");
        struct Step {
            int position;
            bool polarity, shift, check;
        };
        // The steps begin with 2 because the dialog opens on position 1: setting the current index
        // again would emit no change signal and the step would test nothing.
        for (const Step& s :
             {Step{2, true, true, true}, Step{0, false, false, false}, Step{1, true, false, false}}) {
            d.ComboMode->setCurrentIndex(s.position);
            EXPECT_EQ(d.ComboPolarity->isEnabled(), s.polarity) << s.position;
            EXPECT_EQ(d.TextShift->isEnabled(), s.shift) << s.position;
            EXPECT_EQ(d.CheckTakeAccount->isEnabled(), s.check) << s.position;
        }
        // The check box can be used in "Sort by state" alone, so that mode is chosen before the
        // tick, and going to Off must then drop the tick.
        d.ComboMode->setCurrentIndex(2);
        d.CheckTakeAccount->setChecked(true);
        d.ComboMode->setCurrentIndex(0);
        EXPECT_FALSE(d.CheckTakeAccount->isChecked()) << "Off clears it";
        Click(d.CommandCancel);
    });

    // An analyser that offers no Discard online: its mode 1 selects nothing, and OK sends Off.
    Zef().byGatingMode = 1;
    // With this flag set the list has two items. The stored mode 1 then matches neither, which
    // leaves the combo box without a selection, at index -1.
    S().main.tSpectrum.tMcaStateZefEx2.lFeatureFlags2 |= 4;
    Open([&](GatingWindow& d) {
        EXPECT_EQ(Items(d.ComboMode), (QStringList{"Off", "Sort by state"}));
        EXPECT_EQ(d.ComboMode->currentIndex(), -1);
        EXPECT_TRUE(d.ComboPolarity->isEnabled());
        // Drops the calls made while the dialog loaded, so that the comparison below starts with
        // those of OK.
        injector->ClearLog();
        Click(d.CommandOk);
    });
    // An empty selection is sent as mode 0, while polarity 1 and shift 20 go out unchanged from
    // the record.
    EXPECT_EQ(Calls({Routine::SetGating}), std::vector<std::string>{"QORN_SET_GATING(0, 1, 20)"});
    EXPECT_EQ(Zef().byGatingMode, 0);
}

TEST_F(GatingWindowTest, TheShiftRangeFollowsTheFirmware) {
    struct Case {
        const char* name;
        devlink::Edition edition;
        bool offline;
        QString label;
        QStringList valid, invalid;
    };
    // The shift is one byte in tenths. Read as signed it spans -128 to 127, so -12.8 to 12.7; read
    // as unsigned it spans 0 to 255, so 0.0 to 25.5. The same text 12.8 is therefore valid for one
    // firmware and refused for the other. The offline case uses the old edition on purpose:
    // without a connection the signed range applies all the same.
    const Case cases[] = {
        {"new firmware",
         devlink::Edition::Tolv,
         false,
         "Shift [-12.8 ... 12.7 \u00b5sec]:",
         {"12.7", "-12.8", "0"},
         {"12.8", "-12.9", "25.5"}},
        {"old firmware",
         devlink::Edition::Dalv,
         false,
         "Shift [0.0 ... 25.5 \u00b5sec]:",
         {"25.5", "0", "12.8"},
         {"25.6", "-0.1"}},
        {"offline",
         devlink::Edition::Dalv,
         true,
         "Shift [-12.8 ... 12.7 \u00b5sec]:",
         {"12.7", "-1.5"},
         {"25.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        // Mode 2 is needed here, as the shift box and the check box that later takes the focus are
        // both disabled in the other modes.
        PlugZef(2, 0, 20, false, c.edition);
        if (c.offline)
            window->QORNOffline();
        Open([&](GatingWindow& d) {
            EXPECT_EQ(d.LabelShift->text(), c.label);
            for (const QString& v : c.valid) {
                // A value out of range must turn the box red and also block OK; a valid one typed
                // afterwards must undo both.
                Type(d.TextShift, v);
                EXPECT_FALSE(IsRed(d.TextShift)) << v.toStdString();
                EXPECT_TRUE(d.CommandOk->isEnabled()) << v.toStdString();
            }
            for (const QString& v : c.invalid) {
                Type(d.TextShift, v);
                EXPECT_TRUE(IsRed(d.TextShift)) << v.toStdString();
                EXPECT_FALSE(d.CommandOk->isEnabled()) << v.toStdString();
            }
            // "," becomes "."; a "-" after a digit is refused; leaving shows one decimal.
            Type(d.TextShift, QStringLiteral("1,5-"));
            // The comma has become a point and the trailing minus was dropped, so "1,5-" reads
            // 1.5.
            EXPECT_EQ(d.TextShift->text(), "1.5");
            Type(d.TextShift, QStringLiteral("3"));
            // Moving the focus away is what triggers the formatting: "3" gains its decimal, and a
            // lone "-", which holds no number, falls back to 0.0.
            d.CheckTakeAccount->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(d.TextShift->text(), "3.0");
            Type(d.TextShift, QStringLiteral("-"));
            d.CheckTakeAccount->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(d.TextShift->text(), "0.0");
            Click(d.CommandCancel);
        });
    }
}

TEST_F(GatingWindowTest, ANegativeShiftIsStoredAsItsByteAndShownSigned) {
    PlugZef(2, 0, 20);
    Open([&](GatingWindow& d) {
        Type(d.TextShift, QStringLiteral("-1.5"));
        injector->ClearLog();
        Click(d.CommandOk);
    });
    // -1.5 is -15 tenths, and as a byte 256 - 15 = 241.
    EXPECT_EQ(Calls({Routine::SetGating}), std::vector<std::string>{"QORN_SET_GATING(2, 0, 241)"});
    // The mask makes the check independent of how the wider field holds the sign: both 241 and -15
    // give 241 in the low byte.
    EXPECT_EQ(Zef().lGatingShift & 0xFF, 241);
    // The second visit checks the way back: 241 must be read as -15 tenths. A mistake there would
    // show up as a changed value and a needless SetGating.
    Open([&](GatingWindow& d) {
        EXPECT_EQ(d.TextShift->text(), "-1.5");
        injector->ClearLog();
        Click(d.CommandOk);
    });
    EXPECT_TRUE(Calls({Routine::SetGating}).empty()) << "unchanged, compared in whole tenths";
}

TEST_F(GatingWindowTest, EachWayThroughTheDialogMakesItsCalls) {
    // Builds the expected calls for reading a whole spectrum in blocks of 32 channels: 1024
    // channels take 32 calls, starting at channels 0, 32 and so on up to 992.
    const auto spectra = [](int16_t selector, int channels) {
        std::vector<std::string> calls;
        for (int f = 0; f < channels; f += 32)
            calls.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(f) + ", 1, " +
                            std::to_string(selector) + ")");
        return calls;
    };
    // Switching the account on while already sorting reads both spectra first, 32 calls for
    // selector 8 and then 128 for selector 1, before the option word is read and written back.
    std::vector<std::string> readFirst = spectra(8, 1024);
    const std::vector<std::string> amplitude = spectra(1, 4096);
    readFirst.insert(readFirst.end(), amplitude.begin(), amplitude.end());
    readFirst.insert(readFirst.end(), {"QORN_QUERY_USER_DATA(64)", "QORN_SET_USER_DATA(64, 3)"});
    // The field calls lists what the dialog itself does between the edit and its closing. The
    // field cleared says whether the stored spectra are wiped, and rejectedAfter whether the
    // rejected spectrum is on at the end.
    struct Case {
        const char* name;
        uint8_t mode;
        bool rejectedOn;
        bool offline;
        std::function<void(GatingWindow&)> edit;
        std::vector<std::string> calls;
        bool cleared, rejectedAfter;
    };
    const Case cases[] = {
        {"to sort, taking account",
         0,
         false,
         false,
         [](GatingWindow& d) {
             // The mode comes first, since the check box is disabled until "Sort by state" is
             // chosen.
             d.ComboMode->setCurrentIndex(2);
             d.CheckTakeAccount->setChecked(true);
         },
         {"QORN_SET_GATING(2, 1, 20)", "QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()", "QORN_QUERY_USER_DATA(64)",
          "QORN_SET_USER_DATA(64, 3)"},
         true,
         true},
        {"taking account only", 2, false, false,
         [](GatingWindow& d) { d.CheckTakeAccount->setChecked(true); }, readFirst, false, true},
        {"no longer taking account",
         2,
         true,
         false,
         [](GatingWindow& d) { d.CheckTakeAccount->setChecked(false); },
         {"QORN_QUERY_USER_DATA(64)", "QORN_SET_USER_DATA(64, 1)"},
         false,
         false},
        {"offline",
         0,
         false,
         true,
         [](GatingWindow& d) { d.ComboMode->setCurrentIndex(2); },
         {},
         false,
         false},
        {"unchanged",
         0,
         false,
         false,
         [](GatingWindow&) {},
         {"QORN_QUERY_USER_DATA(64)", "QORN_SET_USER_DATA(64, 1)"},
         false,
         false},
        {"cancel",
         0,
         false,
         false,
         [](GatingWindow& d) { d.ComboMode->setCurrentIndex(2); },
         {},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugZef(c.mode, 1, 20);
        // The program state is made to agree with the case: with the rejected spectrum on it is
        // also displayed, in presentation 3, so that switching it off has something to fall back
        // from.
        S().main.tSpectrum.bRejectedSpectrumOn = c.rejectedOn;
        S().display.bShowRejected = c.rejectedOn;
        S().display.nPresentation = c.rejectedOn ? 3 : 1;
        if (c.offline)
            window->QORNOffline();
        // A marker in one channel: it survives as 77 unless the dialog clears the spectra.
        S().main.tSpectrum.lData[core::row::Mcs][7] = 77;
        std::vector<std::string> dialogCalls;
        Open([&](GatingWindow& d) {
            injector->ClearLog();
            c.edit(d);
            Click(std::string(c.name) == "cancel" ? d.CommandCancel : d.CommandOk);
            EXPECT_FALSE(d.isVisible());
            // The calls are copied before the function returns, and the log is emptied again, so
            // that the main window's follow-up is counted separately below.
            dialogCalls = Calls();
            injector->ClearLog();
        });
        EXPECT_EQ(dialogCalls, c.calls);
        EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mcs][7], c.cleared ? 0u : 77u);
        EXPECT_EQ(S().main.tSpectrum.bRejectedSpectrumOn, c.rejectedAfter);
        const bool keeps = std::string(c.name) == "cancel" || std::string(c.name) == "unchanged";
        // Two cases keep the mode. Of the others, those starting at 0 chose 2, and those starting
        // at 2 changed just the check box. Offline the record takes the new mode although no call
        // is made.
        EXPECT_EQ(Zef().byGatingMode, keeps ? c.mode : (c.mode == 0 ? 2 : c.mode));
        if (!c.rejectedAfter) {
            EXPECT_FALSE(S().display.bShowRejected);
            EXPECT_EQ(S().display.nPresentation, 1) << "the accepted counterpart";
        }
        // The status query follows a cancelled dialog as well; being offline is what suppresses
        // it.
        EXPECT_EQ(Count(Routine::QueryState), c.offline ? 0 : 1) << "the command's follow-up";
    }
}

TEST_F(GatingWindowTest, LeavingSortByStateSwitchesTheStabilisationOffOnce) {
    PlugZef(2, 1, 20, true);
    seams.ExpectMessage(QStringLiteral("Stabilization switched off."));
    Open([&](GatingWindow& d) {
        d.ComboMode->setCurrentIndex(0);
        injector->ClearLog();
        Click(d.CommandOk);
        // Checked before the function returns. The gating goes out first, then word 7 is zeroed
        // for the stabilisation, and the option word comes last.
        EXPECT_EQ(Calls({Routine::SetGating, Routine::SetUserData}),
                  (std::vector<std::string>{"QORN_SET_GATING(0, 1, 20)", "QORN_SET_USER_DATA(7, 0)",
                                            "QORN_SET_USER_DATA(64, 1)"}));
    });
    EXPECT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages.back().helpContext, 11205);
    EXPECT_EQ(core::HelpPage(11205), QUrl(QStringLiteral("qrc:/help/gating.html#stabilization")))
        << "the help explains the switched-off stabilisation";
    EXPECT_EQ(S().main.tSpectrum.nStabUserSetting, 0);
}

TEST_F(GatingWindowTest, AFailedCallAtAnyStepEndsOffline) {
    // OK makes five calls for this edit: SetGating, the two clears, and the read and write of word
    // 64. The values 0 to 4 let each of them be the one that fails.
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        window.reset();
        PlugZef(0, 1, 20);
        Open([&](GatingWindow& d) {
            d.ComboMode->setCurrentIndex(2);
            d.CheckTakeAccount->setChecked(true);
            injector->FailAfter(k);
            Click(d.CommandOk);
            // A failed read of the option word leaves the dialog open, offline; it is closed by hand.
            if (d.isVisible()) {
                EXPECT_FALSE(S().core.bMcaOnline);
                Click(d.CommandCancel);
            }
        });
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_EQ(inOutWindows, 1);
        EXPECT_EQ(window->StatusbarPanel[0]->text(), "No MCA connected");
        EXPECT_EQ(Zef().byGatingMode, 0) << "the live record keeps its values";
        EXPECT_FALSE(S().main.tSpectrum.bRejectedSpectrumOn);
        // The injected failure must end here, or the next pass could not start its analyser.
        injector->Heal();
    }
}

TEST_F(GatingWindowTest, ATooShortSweepForTheRepeatModeAsksWithoutASound) {
    // The gating stays untouched in this test: OK alone must notice the conflict between the sweep
    // time and the repeat mode.
    PlugZef(0, 1, 20);
    S().main.nRepeatMode = 1;
    Zef().lTimePerChannel = 1; // 100 us a channel: no link reads 1024 channels that fast
    const QString question =
        QStringLiteral("Setttings contradict the repeat mode.\r\rUse settings and reset to no repeat mode?");
    // The first answer is No: the dialog must stay open and must not have called the device. The
    // same question is then answered with Yes, which lets OK go through.
    seams.ExpectMessage(question, core::Answer::No);
    Open([&](GatingWindow& d) {
        injector->ClearLog();
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Calls().empty());
        seams.ExpectMessage(question, core::Answer::Yes);
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(seams.WarningSounds(), 0);
    EXPECT_EQ(seams.messages.back().helpContext, 10804);
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nSweeps, 0);
    const std::vector<std::string> calls = Calls();
    // Stops the test before the two elements below are read from a list that is too short. The
    // list may be longer, as it also holds the calls that follow, so just its beginning is
    // compared.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "QORN_SET_REPEAT(0)");
    EXPECT_EQ(calls[1], "QORN_SET_USER_DATA(8, 0)");
}

} // namespace
