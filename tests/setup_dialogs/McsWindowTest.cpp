// The MCS dialog through Setup > MCS, against simulated analysers.
#include "setup_dialogs/McsWindow.h"
#include "core/ProgramState.h"
#include "main_window/LaterParts.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

using devlink::Routine;
using setup_dialogs::McsWindow;

// The counterpart for the MCS dialog: plug an analyser with known settings, adjust the program
// state, then call Open with the handler that edits the dialog and closes it. The tests read the
// call log and the live state to see what the dialog did.
class McsWindowTest : public testing_support::SetupDialogTest {
protected:
    // An analyser last used with this program: 1024 MCS channels of 1 s, LLD/ULD input, stabilisation as
    // given.
    void PlugAnalyser(devlink::sim::Profile profile = devlink::sim::DefaultProfile(),
                      bool stabilised = false) {
        // The lambda refers to the parameter of this function, so it has to run before
        // PlugAnalyser returns.
        StartLastUsed(std::move(profile), [&] {
            if (stabilised) {
                // The 300 and 400 turn up again when the dialog switches the stabilisation off:
                // only the first argument becomes 0 then.
                ASSERT_EQ(devlink::QORN_SET_STABILISATION(1, 300, 400), 0);
            }
        });
    }
    // As in the MCA tests, the handler is handed over first, because the command opens the dialog.
    void Open(std::function<void(McsWindow&)> operate) {
        Operate<McsWindow>(std::move(operate));
        Command("CmdSetupMcs");
    }
    devlink::McaState& Mca() { return S().main.tSpectrum.tMcaState; }
};

// The same time of 1 s per channel is shown in several units. TextConstant holds the fixed zeros
// behind the typed digits, so that the two boxes together read in the unit of the label.
TEST_F(McsWindowTest, TheTimeIsTypedInTheUnitOfTheTimeFactor) {
    struct Case {
        const char* name;
        bool kib;
        // Counts in steps of 100 us: 1 is 100 us, 100 is 10 ms and 10000 is 1 s.
        int32_t factor;
        QString label, shown, constant;
        int maxLength;
        QString duration; // of 1024 channels
    };
    // For 1 s, factor 1 gives 10000 followed by the fixed 00, which reads as 1000000 us. Factor
    // 100 gives 100 followed by 0, thus 1000 ms, and factor 10000 gives 1 with no zeros behind it.
    // 1024 channels of 1 s last 17 min 4 s in each case. A KIB does not go below 10 ms, so factor
    // 1 behaves there like factor 100.
    const Case cases[] = {
        {"ZEF, 100 us", false, 1, "[100 - 4294967200 \u00b5s]", "10000", "00", 9, "00:17:04.00"},
        {"ZEF, 10 ms", false, 100, "[10 - 4294967 ms]", "100", "0", 5, "00:17:04.00"},
        {"ZEF, seconds", false, 10000, "[1 - 26843 s]", "1", QString(), 5, "00:17:04.00"},
        {"KIB, 10 ms", true, 100, "[10 - 655350 ms]:", "100", "0", 5, "00:17:04.00"},
        {"KIB, seconds", true, 10000, "[1 - 655 s]", "1", QString(), 3, "00:17:04.00"},
        {"KIB read as factor 1", true, 1, "[10 - 655350 ms]:", "100", "0", 5, "00:17:04.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugAnalyser(c.kib ? devlink::sim::KibProfile() : devlink::sim::DefaultProfile());
        // Set after plugging and before opening, so that the dialog is built with this unit.
        S().core.lDwellTimeFactor = c.factor;
        Open([&](McsWindow& d) {
            EXPECT_EQ(d.windowTitle(), "MCS setup");
            EXPECT_EQ(d.LabelInterval->text(), c.label);
            EXPECT_EQ(d.TextTimePerChannel->text(), c.shown);
            // isVisibleTo asks whether the box would be visible if the dialog were, so the answer
            // depends only on the box and not on the dialog's own state.
            EXPECT_EQ(d.TextConstant->isVisibleTo(&d), !c.constant.isEmpty());
            if (!c.constant.isEmpty()) {
                EXPECT_EQ(d.TextConstant->text(), c.constant);
            }
            EXPECT_EQ(d.TextTimePerChannel->maxLength(), c.maxLength);
            EXPECT_EQ(d.LabelMeasurementTime->text(), c.duration);
            EXPECT_EQ(d.ComboChannels->currentText(), "1024");
            EXPECT_EQ(d.ComboChannels->count(), c.kib ? 6 : 8);
            EXPECT_EQ(d.ComboInputType->currentText(), "LLD/ULD");
            Click(d.CommandCancel);
        });
    }
}

// A stored time longer than the box's typing limit is shown whole; OK without an edit sends it back as it
// was and clears nothing.
TEST_F(McsWindowTest, ALongStoredTimeIsShownWholeAndOkUnchangedKeepsIt) {
    constexpr uint32_t kStored = 12345600; // 1234.56 s in 100 us, six digits in the 10 ms of TREND99
    StartLastUsed(devlink::sim::DefaultProfile(),
                  [&] { ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(kStored), 0); });
    // Makes sure the long time has reached the record; otherwise the checks below would pass or
    // fail for another reason.
    ASSERT_EQ(S().main.tSpectrum.tMcaStateZef.lTimePerChannel, kStored);
    S().core.lDwellTimeFactor = 100;
    // An edit that changes the series would end the trend analysis and clear the data. The flag
    // and the marker are set so that the checks at the end can show that neither happened.
    S().main.tSpectrum.bTrendAnalysisOn = true;
    S().main.tSpectrum.lData[core::row::Mcs][7] = 77;
    Open([&](McsWindow& d) {
        // Six digits are more than the five that may be typed with this factor. A QLineEdit cuts a
        // text that is set to its maximum length, so the limit must not be applied to the stored
        // value: 12345 would go back to the analyser as 1234500.
        EXPECT_EQ(d.TextTimePerChannel->text(), "123456");
        EXPECT_TRUE(d.CommandOk->isEnabled());
        injector->ClearLog();
        Click(d.CommandOk);
    });
    EXPECT_EQ(Calls({Routine::SetTimePerChannelZef}),
              std::vector<std::string>{"QORN_SET_TIME_PER_CHANNELZEF(12345600)"});
    EXPECT_EQ(Count(Routine::ClearMemory), 0);
    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mcs][7], 77u);
    EXPECT_TRUE(S().main.tSpectrum.bTrendAnalysisOn);
    EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.lTimePerChannel, kStored);
}

// The same text can be accepted or refused, depending on whether the last action was typing or
// picking a channel count.
TEST_F(McsWindowTest, TheRangeDependsOnTheLastEdit) {
    struct Case {
        const char* name;
        bool kib;
        QString valid, invalid;
        // True where the wider limit, used after picking a count, lets the invalid value pass.
        bool pickAcceptsInvalid;
    };
    // On the KIB the limit is 65535 steps of 10 ms, and picking a count does not widen it. On the
    // ZEF 42949672 steps of 100 us are 4294967200 us; one step more gives 4294967300, which no
    // longer fits into 32 bits as microseconds.
    const Case cases[] = {
        {"KIB", true, "65535", "65536", false},
        {"ZEF", false, "42949672", "42949673", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugAnalyser(c.kib ? devlink::sim::KibProfile() : devlink::sim::DefaultProfile());
        Open([&](McsWindow& d) {
            Type(d.TextTimePerChannel, c.valid);
            EXPECT_FALSE(IsRed(d.TextTimePerChannel));
            EXPECT_TRUE(d.CommandOk->isEnabled());
            Type(d.TextTimePerChannel, c.invalid);
            EXPECT_TRUE(IsRed(d.TextTimePerChannel));
            EXPECT_FALSE(d.CommandOk->isEnabled());
            // No duration is shown for a time that is out of range.
            EXPECT_EQ(d.LabelMeasurementTime->text(), "");
            // Picking a channel count checks against the wider limit, until the next edit.
            d.ComboChannels->setFocus();
            // The count is picked with the keyboard, as a user would, and not by setting the
            // index.
            QTest::keyClick(d.ComboChannels, Qt::Key_Down);
            EXPECT_EQ(IsRed(d.TextTimePerChannel), !c.pickAcceptsInvalid);
            testing_support::EnterBox(*d.TextTimePerChannel);
            QTest::keyClick(d.TextTimePerChannel, Qt::Key_End);
            // Deletes the last digit and types it again. The text ends up the same, but it now
            // counts as typed, so the narrower limit applies again and the box turns red also on
            // the ZEF.
            testing_support::TypeText(QStringLiteral("\b") + c.invalid.right(1));
            EXPECT_TRUE(IsRed(d.TextTimePerChannel));
            // Empty reads as 0; leaving the box makes it 1.
            Type(d.TextTimePerChannel, QString());
            QTest::keyClick(d.TextTimePerChannel, Qt::Key_Backspace);
            EXPECT_TRUE(IsRed(d.TextTimePerChannel));
            // The replacement by 1 is made when the box loses the focus, so the focus moves to
            // another control first.
            d.ComboInputType->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(d.TextTimePerChannel->text(), "1");
            EXPECT_TRUE(d.CommandOk->isEnabled());
            Click(d.CommandCancel);
        });
    }
}

// Compares the calls of OK and Cancel up to the status query, and then the state that each way
// leaves behind. The case with the TTL input carries the most side effects: stabilisation, ROIs
// and the amplitude view all have to go.
TEST_F(McsWindowTest, EachWayThroughTheDialogMakesItsCalls) {
    struct Case {
        const char* name;
        bool offline;
        bool stabilised;
        std::function<void(McsWindow&)> edit;
        bool cancel;
        std::vector<std::string> calls; // of OK, up to its status query
        bool cleared;
        QString message;
    };
    // Cancel makes no call at all here, unlike in the MCA dialog, which sends the found settings
    // again. In the TTL case memory and time are cleared before the new count is sent, and words
    // 16 and 32, where the ROI tables begin, are set to 0. Offline a longer time clears the data
    // without a call.
    const Case cases[] = {
        {"unchanged",
         false,
         false,
         {},
         false,
         {"QORN_SET_MCS_CHANNEL(1024)", "QORN_SET_MCS_INPUT_DISCR()", "QORN_SET_TIME_PER_CHANNELZEF(10000)"},
         false,
         {}},
        {"to extern TTL while stabilised",
         false,
         true,
         [](McsWindow& d) {
             // Index 0 is the extern TTL input and index 1 of the channel list is 256.
             d.ComboInputType->setCurrentIndex(0);
             d.ComboChannels->setCurrentIndex(1);
         },
         false,
         {"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()", "QORN_SET_MCS_CHANNEL(256)", "QORN_SET_MCS_INPUT_TTL()",
          "QORN_SET_USER_DATA(16, 0)", "QORN_SET_USER_DATA(32, 0)", "QORN_SET_TIME_PER_CHANNELZEF(10000)"},
         true,
         "Stabilization switched off."},
        {"cancel",
         false,
         false,
         [](McsWindow& d) { d.ComboChannels->setCurrentIndex(1); },
         true,
         {},
         false,
         {}},
        {"offline, longer time",
         true,
         false,
         [](McsWindow& d) { Type(d.TextTimePerChannel, QStringLiteral("10000000")); },
         false,
         {},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugAnalyser(devlink::sim::DefaultProfile(), c.stabilised);
        // ROIs in both spectra and the second presentation are set up so that the TTL case has
        // something to reset.
        S().main.tSpectrum.nRoiCount = {2, 1};
        S().display.nPresentation = 1;
        if (c.offline)
            window->QORNOffline();
        // Written last before opening, so that a 0 found later comes from the dialog or its
        // follow-up.
        S().main.tSpectrum.lData[core::row::Mcs][7] = 77;
        if (!c.message.isEmpty())
            seams.ExpectMessage(c.message);
        std::vector<std::string> dialogCalls;
        Open([&](McsWindow& d) {
            // Cleared inside the handler, so that calls made while opening the dialog are not
            // counted.
            injector->ClearLog();
            if (c.edit)
                c.edit(d);
            Click(c.cancel ? d.CommandCancel : d.CommandOk);
            EXPECT_FALSE(d.isVisible());
            dialogCalls = Calls();
            injector->ClearLog();
        });
        // If there is no query, as offline and after Cancel, the range up to it is the whole log
        // and has to be empty for these cases.
        const auto query = std::find(dialogCalls.begin(), dialogCalls.end(), "QORN_QUERY_POWER()");
        EXPECT_EQ(std::vector<std::string>(dialogCalls.begin(), query), c.calls);
        EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mcs][7], c.cleared ? 0u : 77u);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(seams.messages.back().helpContext, 10201);
            EXPECT_EQ(Calls({Routine::SetStabilisation}), std::vector<std::string>{})
                << "not after the dialog";
            // Switching the stabilisation off comes after the status query but still before the
            // handler ends. The search starts at the query, so a call sent earlier would not be
            // found.
            EXPECT_NE(std::find(query, dialogCalls.end(), "QORN_SET_STABILISATION(0, 300, 400)"),
                      dialogCalls.end());
            EXPECT_EQ(S().main.tSpectrum.nStabUserSetting, 0);
            EXPECT_EQ(S().main.tSpectrum.nRoiCount, (std::array<int16_t, 2>{0, 0}));
            EXPECT_EQ(S().display.nPresentation, 0) << "no amplitude spectrum with the TTL input";
            EXPECT_EQ(S().display.nChannels[0], 256);
        }
        if (c.offline) {
            EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.lTimePerChannel, 10000000u);
            // 10000000 steps of 100 us are 1000 s, or 100000 steps of 10 ms. That is more than the
            // 65535 the copy can hold, so it stays at the top instead of wrapping around.
            EXPECT_EQ(Mca().nTimePerChannel, 65535) << "the 10 ms copy saturates";
        }
        if (c.cancel) {
            // The pick of 256 channels must not have reached the live record.
            EXPECT_EQ(Mca().nMcsChannels, 1024);
        }
        if (!c.offline) {
            EXPECT_EQ(Count(Routine::QueryState), 1) << "the command's follow-up";
        }
    }
}

// Lets the failure come at a later call in each round. What is expected depends on which call was
// hit, so it is worked out from the log and not from the round.
TEST_F(McsWindowTest, AFailedCallAtAnyStepEndsOffline) {
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        window.reset();
        PlugAnalyser();
        Open([&](McsWindow& d) {
            d.ComboChannels->setCurrentIndex(1);
            // Armed after the edit, so that connecting and opening the dialog cannot run into it.
            injector->FailAfter(k);
            Click(d.CommandOk);
            EXPECT_FALSE(d.isVisible());
        });
        // The charger state of a USB link is no setting: its failure does not end the link.
        const auto failed = std::find_if(injector->Log().begin(), injector->Log().end(),
                                         [](const devlink::FaultInjector::Entry& e) { return e.injected; });
        // Each round has to hit a call. Without this stop the lines below would read past the end
        // of the log.
        ASSERT_NE(failed, injector->Log().end());
        const bool charger = failed->routine == Routine::GetUsbChargerState;
        EXPECT_EQ(S().core.bMcaOnline, charger) << failed->Text();
        EXPECT_EQ(inOutWindows, charger ? 0 : 1);
        // The live record is what the analyser last reported.
        const bool queried =
            std::any_of(injector->Log().begin(), failed, [](const devlink::FaultInjector::Entry& e) {
                // Looks only at the calls before the failed one: a status query that came earlier
                // has already brought the new count into the record.
                return e.routine == Routine::QueryState;
            });
        // 256 is the new count as reported back by the analyser; without a query before the
        // failure the record still holds the 1024 found at the start.
        EXPECT_EQ(Mca().nMcsChannels, queried ? 256 : 1024);
        injector->Heal();
    }
}

// A change of the series makes the old trend result meaningless. The result is dropped in each
// case, and the parameter window is offered only if the new series is long enough.
TEST_F(McsWindowTest, AChangedSeriesEndsTheTrendAnalysis) {
    struct Case {
        const char* name;
        QString channelsText;
        QString time; // in 10 ms
        QString message;
        bool trendWindowTurnsItOn;
    };
    // 256 channels of 1 s last 256 s and are long enough; 128 channels of 10 ms last only 1.28 s.
    // The first two cases make the same edits and differ only in the flag left by the parameter
    // window, and with it in the message.
    const Case cases[] = {
        {"long enough", "  256", "100", "Setup has been changed!\r\rSet new TREND99 parameters.", false},
        {"long enough, parameters set again", "  256", "100", "Set new TREND99 parameters.", true},
        {"too short", "  128", "1", "Setup has been changed!\r\rIt is no longer suitable for TREND99.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugAnalyser();
        S().main.tSpectrum.bTrendAnalysisOn = true;
        S().main.tSpectrum.sTrendResult = QStringLiteral("result");
        S().core.lDwellTimeFactor = 100;
        int trendWindows = 0;
        main_window::Later().ShowTrendParameterWindow = [&](int16_t caller) {
            ++trendWindows;
            EXPECT_EQ(caller, 0);
            EXPECT_FALSE(window->TimerComm->isActive());
            S().main.tSpectrum.bTrendAnalysisOn = c.trendWindowTurnsItOn;
        };
        seams.ExpectMessage(c.message);
        Open([&](McsWindow& d) {
            // The text has to match the list entry with its blanks. If it is not found, findText
            // gives -1 and the box would be left without a selection.
            d.ComboChannels->setCurrentIndex(d.ComboChannels->findText(c.channelsText));
            Type(d.TextTimePerChannel, c.time);
            injector->ClearLog();
            Click(d.CommandOk);
        });
        EXPECT_EQ(S().main.tSpectrum.sTrendResult, "");
        EXPECT_EQ(trendWindows, c.message.contains(QLatin1String("parameters")) ? 1 : 0);
        EXPECT_EQ(S().main.tSpectrum.bTrendAnalysisOn, c.trendWindowTurnsItOn);
        // The menu entry is expected unchecked in each case, also where the parameter window has
        // turned the flag on again.
        EXPECT_EQ(window->Command(QStringLiteral("CmdAnalysisTrend"))->isChecked(), false);
        const std::vector<std::string> words = Calls({Routine::SetUserData});
        // Word 0 is set to 0 once if the trend stays off. With new parameters accepted it must not
        // be written as off.
        EXPECT_EQ(std::count(words.begin(), words.end(), "QORN_SET_USER_DATA(0, 0)"),
                  c.trendWindowTurnsItOn ? 0 : 1)
            << "word 0: trend off";
        // The timer that was stopped for the parameter window has to be running again.
        EXPECT_TRUE(window->TimerComm->isActive());
        main_window::Later().ShowTrendParameterWindow = nullptr;
    }
}

// No keeps the dialog open without a call; Yes, in the same dialog, resets the repeat mode and
// sends the settings.
TEST_F(McsWindowTest, TheRepeatQuestionOnAKib) {
    PlugAnalyser(devlink::sim::KibProfile());
    S().main.nRepeatMode = 4;
    const QString question =
        QStringLiteral("The values set in this dialog contradict the repeat mode.\r\rUse these "
                       "values and reset to none repeat mode?");
    seams.ExpectMessage(question, core::Answer::No);
    Open([&](McsWindow& d) {
        d.ComboInputType->setCurrentIndex(0); // extern TTL cannot serve repeat mode 4 on a KIB
        // From here on the log holds only what the two clicks on OK cause, so an empty log after
        // the first shows that No sends nothing.
        injector->ClearLog();
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Calls().empty());
        seams.ExpectMessage(question, core::Answer::Yes);
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_EQ(seams.messages.back().helpContext, 10602);
    EXPECT_EQ(Calls({Routine::SetRepeat}), std::vector<std::string>{"QORN_SET_REPEAT(0)"});
    // The KIB is given its time in steps of 10 ms through its own routine, so 1 s is sent as 100
    // and not as the 10000 of a ZEF.
    EXPECT_EQ(Calls({Routine::SetTimePerChannel}),
              std::vector<std::string>{"QORN_SET_TIME_PER_CHANNEL(100)"});
}

} // namespace
