// The MCA dialog through Setup > MCA, against simulated analysers.
#include "setup_dialogs/McaWindow.h"
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

namespace {

using devlink::Routine;
using setup_dialogs::McaWindow;

// Adds to the shared dialog fixture an analyser with known discriminators and a way to act on the
// dialog while it is open. A test plugs the analyser first, adjusts the program state if it needs
// to, and then calls Open; what it asserts after Open is the state once the dialog has closed.
class McaWindowTest : public testing_support::SetupDialogTest {
protected:
    // An analyser last used with this program, with 1024 MCS channels and the amplitude spectrum of the
    // simulator's 4096 channels, LLD 20 and ULD 3900.
    void PlugAnalyser(devlink::sim::Profile profile = devlink::sim::DefaultProfile()) {
        // The 20 and 3900 that the tests expect come from this call. A failing ASSERT inside the
        // lambda leaves only the lambda, so the test itself would go on with other values.
        StartLastUsed(std::move(profile),
                      [] { ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 3900), 0); });
    }
    // The handler has to be handed over before the command is sent, since the command is what
    // opens the dialog. Each handler must end with a click that closes the dialog, by Cancel or by
    // an accepted OK.
    void Open(std::function<void(McaWindow&)> operate) {
        Operate<McaWindow>(std::move(operate));
        Command("CmdSetupMca");
    }
    // Returns a reference into the live program state, so tests also use it to write values that
    // the dialog then finds.
    devlink::McaState& Mca() { return S().main.tSpectrum.tMcaState; }
};

// With 4096 channels the highest ULD is 4095 and the highest LLD one less, 4094. The order of the
// two values and their single ranges are checked separately, and OK needs both to hold.
TEST_F(McaWindowTest, LldNotBelowUldIsAnErrorThatHoldsOk) {
    PlugAnalyser();
    Open([&](McaWindow& d) {
        EXPECT_EQ(d.windowTitle(), "MCA setup");
        EXPECT_EQ(d.TextLLD->text(), "20");
        EXPECT_EQ(d.TextULD->text(), "3900");
        EXPECT_EQ(d.LabelLLD->text(), "LLD [0 - 4094]:");
        EXPECT_EQ(d.LabelULD->text(), "ULD [4095 - 1]:");
        EXPECT_EQ(d.LabelNoteError[0]->text(), "Note!");
        EXPECT_EQ(d.LabelNoteError[1]->text(), "LLD<ULD");
        EXPECT_EQ(d.LabelNoteError[1]->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
        EXPECT_TRUE(d.CommandOk->isEnabled());
        EXPECT_FALSE(d.CommandThr->isVisible()) << "the visual windows come later";
        EXPECT_FALSE(d.CommandLldUld->isVisible());

        // The order flag and the two red flags are independent: a pair can be in order and still
        // hold OK because one value is out of range.
        struct Case {
            QString lld, uld;
            bool order;  // LLD < ULD
            bool lldRed; // beyond the maximum ULD - 1
            bool uldRed; // beyond the maximum ULD or below 1
        };
        // 4095/4095 fails twice, by order and because LLD may reach only 4094. 10/4096 is in
        // order, but ULD is above 4095, so only the range holds OK. 0/0 has a ULD below 1, and 0/1
        // is the lowest pair that passes.
        const Case cases[] = {
            {"4000", "4000", false, false, false}, {"3999", "4000", true, false, false},
            {"4095", "4095", false, true, false},  {"10", "4096", true, false, true},
            {"0", "0", false, false, true},        {"0", "1", true, false, false},
        };
        // LLD is typed while the ULD of the previous case is still in its box, so the state is
        // checked only after both have been typed.
        for (const Case& c : cases) {
            Type(d.TextLLD, c.lld);
            Type(d.TextULD, c.uld);
            const std::string trace = (c.lld + "/" + c.uld).toStdString();
            EXPECT_EQ(d.LabelNoteError[0]->text(), c.order ? "Note!" : "Error!") << trace;
            EXPECT_EQ(d.LabelNoteError[1]->text(), c.order ? "LLD<ULD" : "LLD>=ULD") << trace;
            EXPECT_EQ(IsRed(d.LabelNoteError[0]), !c.order) << trace;
            EXPECT_EQ(IsRed(d.TextLLD), c.lldRed) << trace;
            EXPECT_EQ(IsRed(d.TextULD), c.uldRed) << trace;
            EXPECT_EQ(d.CommandOk->isEnabled(), c.order && !c.lldRed && !c.uldRed) << trace;
        }
        // An empty ULD reads as 0; leaving the box puts the maximum ULD back.
        Type(d.TextULD, QString());
        // An empty string has no character to type, so the Backspace makes sure that the box is
        // really emptied.
        QTest::keyClick(d.TextULD, Qt::Key_Backspace);
        EXPECT_TRUE(IsRed(d.TextULD));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        // The correction is made when the box loses the focus, not while typing, so the focus has
        // to move to the other box before the text is read.
        d.TextLLD->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(d.TextULD->text(), "4095");
        Type(d.TextLLD, QString());
        QTest::keyClick(d.TextLLD, Qt::Key_Backspace);
        d.TextULD->setFocus(Qt::TabFocusReason);
        // An empty LLD becomes 0, its lowest value. With the ULD restored to 4095 the pair is
        // valid again and OK is released.
        EXPECT_EQ(d.TextLLD->text(), "0");
        EXPECT_TRUE(d.CommandOk->isEnabled());
        Click(d.CommandCancel);
    });
}

// Runs the same steps on four models and compares the lists, the threshold format and the ranges.
// The item texts are compared with their leading blanks, so a change of the padding fails here
// too.
TEST_F(McaWindowTest, TheListsAndLabelsFollowTheModel) {
    struct Case {
        const char* name;
        devlink::sim::Profile profile;
        QStringList channels;
        QStringList inputs;
        QString threshold;
        QString thresholdLabel;
        // The highest ULD after the pick is 1023 on the ZEF models but 991 on the KIB. The highest
        // LLD is one below it in both cases, 1022 and 990.
        QString lld1024, uld1024; // after picking 1024 channels
    };
    // Sorn lacks the 16384 channels, Fesk splits the direct input into two entries, and the KIB
    // ends at 4096 channels, takes whole percents and has 2% instead of 0% as the lower end of the
    // threshold.
    const Case cases[] = {
        {"ZEF Tolv",
         devlink::sim::DefaultProfile(),
         {"   128", "   256", "   512", " 1024", " 2048", " 4096", " 8192", "16384"},
         {"shaping", "direct"},
         "3.0",
         "Threshold [0% - 60%]:",
         "LLD [0 - 1022]:",
         "ULD [1023 - 1]:"},
        {"ZEF Sorn",
         devlink::sim::ZefProfile(devlink::Edition::Sorn),
         {"   128", "   256", "   512", " 1024", " 2048", " 4096", " 8192"},
         {"shaping", "direct"},
         "3.0",
         "Threshold [0% - 60%]:",
         "LLD [0 - 1022]:",
         "ULD [1023 - 1]:"},
        {"ZEF Fesk",
         devlink::sim::ZefProfile(devlink::Edition::Fesk),
         {"   128", "   256", "   512", " 1024", " 2048", " 4096", " 8192", "16384"},
         {"shaping", "direct (PPA)", "direct (PIA)"},
         "3.0",
         "Threshold [0% - 60%]:",
         "LLD [0 - 1022]:",
         "ULD [1023 - 1]:"},
        {"KIB",
         devlink::sim::KibProfile(),
         {"   128", "   256", "   512", " 1024", " 2048", " 4096"},
         {"Amplifier", "+3V direct", " -3V direct"},
         "3",
         "Threshold [2% - 60%]:",
         "LLD [0 - 990]:",
         "ULD [991 - 1]:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window of the previous model has to go before the next analyser is plugged.
        window.reset();
        PlugAnalyser(c.profile);
        // Without a connection the comparisons below would say nothing about the model, so the
        // test stops here.
        ASSERT_TRUE(S().core.bMcaOnline);
        Open([&](McaWindow& d) {
            QStringList channels, inputs;
            for (int i = 0; i < d.ComboChannels->count(); ++i)
                channels << d.ComboChannels->itemText(i);
            for (int i = 0; i < d.ComboAdcInput->count(); ++i)
                inputs << d.ComboAdcInput->itemText(i);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(inputs, c.inputs);
            EXPECT_EQ(d.ComboChannels->currentText(), " 4096");
            EXPECT_EQ(d.ComboAdcInput->currentIndex(), 0);
            EXPECT_EQ(d.TextThreshold->text(), c.threshold);
            EXPECT_EQ(d.LabelThreshold->text(), c.thresholdLabel);
            // Typed values survive picking the same count again; another count resets them.
            Type(d.TextLLD, QStringLiteral("100"));
            // Index 5 is " 4096" in each of the four lists and is already selected, so the typed
            // 100 stays. Index 3 is " 1024" in each of them and does change the count.
            d.ComboChannels->setCurrentIndex(5);
            EXPECT_EQ(d.TextLLD->text(), "100");
            d.ComboChannels->setCurrentIndex(3);
            EXPECT_EQ(d.LabelLLD->text(), c.lld1024);
            EXPECT_EQ(d.LabelULD->text(), c.uld1024);
            EXPECT_EQ(d.TextLLD->text(), "0");
            // Cuts the highest ULD out of the label text: the number starts at position 5, after
            // "ULD [", and ends at the next blank. "ULD [1023 - 1]:" gives "1023" and "ULD [991 -
            // 1]:" gives "991".
            EXPECT_EQ(d.TextULD->text(), c.uld1024.mid(5, c.uld1024.indexOf(QLatin1Char(' '), 5) - 5));
            Click(d.CommandCancel);
        });
    }
}

// The box shows percent with one decimal, while the device call and the record take tenths of a
// percent, so 4.5 has to arrive as 45.
TEST_F(McaWindowTest, TheZefThresholdIsTypedInTenths) {
    PlugAnalyser();
    Open([&](McaWindow& d) {
        struct Case {
            QString typed, shown, left; // as typed, as shown, after leaving the box
            bool red;
        };
        // A comma turns into a point and a second point is dropped while typing. The missing
        // decimal is added only on leaving, so 7 becomes 7.0. An empty box is not red and becomes
        // 0.5. 61 is above the limit of 60: it is formatted as well, but it is not corrected and
        // stays red.
        const Case cases[] = {
            {"2,5", "2.5", "2.5", false}, {"2.5.", "2.5", "2.5", false}, {"7", "7", "7.0", false},
            {"", "", "0.5", false},       {"61", "61", "61.0", true},    {"60", "60", "60.0", false},
        };
        for (const Case& c : cases) {
            Type(d.TextThreshold, c.typed);
            if (c.typed.isEmpty())
                QTest::keyClick(d.TextThreshold, Qt::Key_Backspace);
            EXPECT_EQ(d.TextThreshold->text(), c.shown) << c.typed.toStdString();
            EXPECT_EQ(IsRed(d.TextThreshold), c.red) << c.typed.toStdString();
            EXPECT_EQ(d.CommandOk->isEnabled(), !c.red) << c.typed.toStdString();
            d.TextLLD->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(d.TextThreshold->text(), c.left) << c.typed.toStdString();
        }
        Type(d.TextThreshold, QStringLiteral("4.5"));
        // Drops the calls made while connecting and opening, so that exactly one threshold call is
        // expected from OK and what follows it.
        injector->ClearLog();
        Click(d.CommandOk);
    });
    EXPECT_EQ(Calls({Routine::SetThresholdTenths}),
              std::vector<std::string>{"QORN_SET_THRESHOLD_TENTHS(45)"});
    EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.nThreshold, 45);
}

TEST_F(McaWindowTest, WithTheInputRateCountedTheDiscriminatorsCannotBeEdited) {
    PlugAnalyser();
    // Only the record is changed here; the simulated analyser is not told about the input type.
    Mca().nMcsInputType = devlink::mcsinput::InputRate;
    window->QORNOffline(); // the live record keeps the input type
    Open([&](McaWindow& d) {
        for (QWidget* w : std::initializer_list<QWidget*>{d.LabelLLD, d.LabelULD, d.TextLLD, d.TextULD})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(d.CommandLldUld->isEnabled());
        // Picking another count resets LLD and ULD, and this must not enable the boxes again.
        d.ComboChannels->setCurrentIndex(2);
        EXPECT_FALSE(d.TextLLD->isEnabled());
        Click(d.CommandCancel);
    });
}

// Splits the calls at the status query: what comes before it is compared exactly with the table,
// and what the command does after the dialog is looked at separately. A marker in the spectrum
// shows whether the data were cleared.
TEST_F(McaWindowTest, EachWayThroughTheDialogMakesItsCalls) {
    // OK without an edit sends the found settings again, without clearing the memory. The 30 is
    // the 3.0% threshold in tenths.
    const std::vector<std::string> resend = {"QORN_SET_ADC_RES_DISCR(4096, 20, 3900)",
                                             "QORN_SET_THRESHOLD_TENTHS(30)",
                                             "QORN_SET_MCA_INPUT_AMPLIFIER()"};
    struct Case {
        const char* name;
        bool offline;
        // May be empty, which stands for no edit; the loop tests it before calling.
        std::function<void(McaWindow&)> edit;
        bool cancel;
        std::vector<std::string> calls; // of OK or of closing, up to the status query
        bool cleared;
    };
    // A new count clears memory and time before the new resolution is sent, and LLD and ULD go out
    // as 0 and 1023 because the pick has reset them. Cancel sends the found 20 and 3900, not the
    // typed 50. Offline no call is made, yet a changed LLD still clears the spectrum in the
    // program.
    const Case cases[] = {
        {"unchanged", false, {}, false, resend, false},
        {"new channel count",
         false,
         [](McaWindow& d) { d.ComboChannels->setCurrentIndex(3); },
         false,
         {"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()", "QORN_SET_ADC_RES_DISCR(1024, 0, 1023)",
          "QORN_SET_THRESHOLD_TENTHS(30)", "QORN_SET_MCA_INPUT_AMPLIFIER()", "QORN_SET_USER_DATA(7, 0)",
          "QORN_SET_STABILISATION(0, 4, 120)", "QORN_SET_ROI(0, 1023)"},
         true},
        {"cancel after edits",
         false,
         [](McaWindow& d) { Type(d.TextLLD, QStringLiteral("50")); },
         true,
         {"QORN_SET_ADC_RES_DISCR(4096, 20, 3900)", "QORN_SET_THRESHOLD_TENTHS(30)",
          "QORN_SET_MCA_INPUT_AMPLIFIER_POS()"},
         false},
        {"offline new LLD",
         true,
         [](McaWindow& d) { Type(d.TextLLD, QStringLiteral("50")); },
         false,
         {},
         true},
        {"offline unchanged", true, {}, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        PlugAnalyser();
        S().main.tSpectrum.nRoiCount[1] = 1;
        S().main.tSpectrum.Roi[1][0] = {100, 200};
        if (c.offline)
            window->QORNOffline();
        // The marker is written after plugging and going offline, so a 0 found later comes from
        // the dialog or its follow-up.
        S().main.tSpectrum.lData[core::row::Mca][7] = 77;
        std::vector<std::string> dialogCalls;
        injector->ClearLog();
        Open([&](McaWindow& d) {
            // Opening the dialog online makes just the one call that switches the mode; offline it
            // makes none.
            EXPECT_EQ(Calls(), c.offline ? std::vector<std::string>{}
                                         : std::vector<std::string>{"QORN_SET_MODE_MCA()"});
            // Removes the mode call, so that dialogCalls holds only what the edit and the button
            // cause. The second clearing, after the click, leaves the command's follow-up for the
            // checks below.
            injector->ClearLog();
            if (c.edit)
                c.edit(d);
            Click(c.cancel ? d.CommandCancel : d.CommandOk);
            EXPECT_FALSE(d.isVisible());
            dialogCalls = Calls();
            injector->ClearLog();
        });
        // Up to the status query that ends OK online (and the restore on closing).
        const auto query = std::find(dialogCalls.begin(), dialogCalls.end(), "QORN_QUERY_POWER()");
        // Cancel queries the status online too, because it restores the settings; offline no query
        // is expected.
        EXPECT_EQ(query == dialogCalls.end(), c.offline);
        EXPECT_EQ(std::vector<std::string>(dialogCalls.begin(), query), c.calls);
        EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mca][7], c.cleared ? 0u : 77u);
        if (!c.offline) {
            // The command's follow-up: back to MCS mode, the ROI tables into words 16 and 32 on, the status.
            const std::vector<std::string> after = Calls();
            ASSERT_GE(after.size(), 2u);
            EXPECT_EQ(after[0], "QORN_SET_MODE_MCS()");
            EXPECT_EQ(Count(Routine::QueryState), 1);
            // The communication timer has to run again once the dialog is done, whichever button
            // closed it.
            EXPECT_TRUE(window->TimerComm->isActive());
        }
        // Taken from the name of the case, so renaming that case in the table would silently
        // change what is expected here.
        const bool newCount = std::string(c.name) == "new channel count";
        EXPECT_EQ(S().main.tSpectrum.nRoiCount[1], newCount ? 0 : 1) << "ROIs of another count are gone";
        EXPECT_EQ(Mca().nAdcChannels, newCount ? 1024 : 4096);
        // The typed 50 is kept only in the offline case. After Cancel the found 20 is expected
        // although 50 was typed, and a new count leaves 0.
        EXPECT_EQ(Mca().nAdcLowerLevel, c.offline && c.edit ? 50 : (newCount ? 0 : 20));
        if (newCount) {
            EXPECT_EQ(S().display.nChannels[1], 1024) << "the view takes the new count";
            EXPECT_EQ(Mca().nPresetRoiBegin, 0);
            EXPECT_EQ(Mca().nPresetRoiEnd, 1023);
        }
    }
}

// Moves an injected failure step by step through the calls of OK and expects the same end each
// time: the dialog closed, the link down and the records as they were before the edits.
TEST_F(McaWindowTest, AFailedCallAtAnyStepEndsOfflineWithTheLoadTimeSetup) {
    // OK with a new channel count makes 9 calls and the status query; closing after a failure restores.
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        window.reset();
        PlugAnalyser();
        S().main.tSpectrum.nRoiCount[1] = 1;
        S().main.tSpectrum.Roi[1][0] = {100, 200};
        Open([&](McaWindow& d) {
            d.ComboChannels->setCurrentIndex(3);
            Type(d.TextThreshold, QStringLiteral("5"));
            // Armed only after the edits, so that plugging the analyser and opening the dialog
            // cannot run into the failure.
            injector->FailAfter(k);
            Click(d.CommandOk);
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_EQ(inOutWindows, 1);
        EXPECT_EQ(window->StatusbarPanel[0]->text(), "No MCA connected");
        // The live records hold what the dialog found, and the ROIs are those of the main window.
        EXPECT_EQ(Mca().nAdcChannels, 4096);
        EXPECT_EQ(Mca().nAdcLowerLevel, 20);
        EXPECT_EQ(Mca().nAdcUpperLevel, 3900);
        // The dialog had 5.0% typed, which would be 50 in tenths; 30 shows that the edit has not
        // stayed in the record.
        EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.nThreshold, 30);
        EXPECT_EQ(Mca().nAdcInputMode, 0);
        // An accepted change to 1024 channels would have removed this ROI, so a count of 1 shows
        // that the change was taken back as a whole.
        EXPECT_EQ(S().main.tSpectrum.nRoiCount[1], 1);
        // Ends the injected failures; the next round has to connect to an analyser again.
        injector->Heal();
    }
}

// Covers both answers to the question within one opening of the dialog. No leaves the dialog open
// and the repeat mode alone; Yes resets the mode and goes on to the threshold warning.
TEST_F(McaWindowTest, TheRepeatModeQuestionAndTheKibThresholdWarning) {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    PlugAnalyser(kib);
    // The analyser's own repeat mode 4 cannot run with the external TTL input on a KIB.
    S().main.nRepeatMode = 4;
    Mca().nMcsInputType = devlink::mcsinput::ExternalTtl;
    const QString question = QStringLiteral(
        "The number of channels contradicts the repeat mode.\r\rUse the number of channels and reset to none "
        "repeat mode?");
    // Expected messages have to be registered before the click that brings them up, together with
    // the answer to give.
    seams.ExpectMessage(question, core::Answer::No);
    Open([&](McaWindow& d) {
        injector->ClearLog();
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible()) << "No: nothing sent";
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(S().main.nRepeatMode, 4);
        seams.ExpectMessage(question, core::Answer::Yes);
        // 1 is below the 2% named in the label of a KIB, but this brings only a warning: the
        // dialog closes and the 1 is sent as typed.
        seams.ExpectMessage(QStringLiteral("Warning!\r\rThreshold is below the standard minimum."));
        Type(d.TextThreshold, QStringLiteral("1"));
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_EQ(Mca().nSweeps, 0);
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    // The reset of the repeat mode goes out ahead of the settings of the dialog itself.
    EXPECT_EQ(calls[0], "QORN_SET_REPEAT(0)");
    EXPECT_EQ(calls[1], "QORN_SET_USER_DATA(8, 0)");
    EXPECT_EQ(Calls({Routine::SetThreshold}), std::vector<std::string>{"QORN_SET_THRESHOLD(1)"});
    EXPECT_EQ(seams.messages.back().helpContext, 11101);
    // One sound for each message: the question answered with No, the question answered with Yes,
    // and the threshold warning. The warning comes last, so the help context above is its own.
    EXPECT_EQ(seams.WarningSounds(), 3);
}

} // namespace

// The repeat directory's own drive decides, also where it is a mount point and its parent has room.
TEST_F(McaWindowTest, ASeriesThatDoesNotFitTheRepeatDirectoryHoldsOk) {
    PlugAnalyser();
    QTemporaryDir tmp;
    const QString directory = tmp.path() + QStringLiteral("/Series");
    ASSERT_TRUE(QDir().mkpath(directory));
    S().main.sRepeatDirectory = directory;
    // Only the series directory reports little space; other paths, its parent included, report
    // plenty. If the dialog asked about the parent, the series would seem to fit and the expected
    // message would not appear. cleanPath makes the comparison independent of a trailing slash.
    core::InstallDriveSpaceQuery([&](const QString& asked) {
        return QDir::cleanPath(asked) == directory ? core::DriveSpace{2, 4096}
                                                   : core::DriveSpace{1 << 20, 4096};
    });
    // The installed query refers to the local directory string. This guard is declared after the
    // string and therefore destroyed before it, so the query is removed in time on every way out
    // of the test.
    struct Restore {
        ~Restore() { core::InstallDriveSpaceQuery(nullptr); }
    } restore;
    seams.ExpectMessage(QStringLiteral("Too many or too large files\rfor the available disk storage space!"));
    Open([&](McaWindow& d) {
        // Set while the dialog is already open, so the check has to use the value present at the
        // click on OK.
        Mca().nSweeps = 3;
        injector->ClearLog();
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Calls().empty());
        // The refused OK has left the dialog open, so it still has to be closed.
        Click(d.CommandCancel);
    });
}
