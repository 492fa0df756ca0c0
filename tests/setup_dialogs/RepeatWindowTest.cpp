// The repeat-mode dialog, opened from the Setup menu and from the measurement start against a simulated
// analyser: its boxes and their checks, the repeat kinds an analyser can run, the directory lists, the file
// scan with Break, and what OK stores online, offline and when the link is lost.
#include "setup_dialogs/RepeatWindow.h"
#include "core/HelpWindow.h"
#include "core/SetupTakeOver.h"
#include "main_window/MainWindowAcquisition.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

using devlink::Routine;
using setup_dialogs::RepeatWindow;

// Fixture for the repeat-mode dialog. Each test starts with a simulated analyser plugged in and
// the program running, and with a series directory that really exists under the home directory.
// Tests change the settings through S() first and open the dialog afterwards, because it loads its
// boxes from them.
class RepeatWindowTest : public testing_support::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        // Plugged before Start, so that the analyser is already there when the program comes up.
        Plug(devlink::sim::DefaultProfile());
        Start();
        directory = QDir::homePath() + QStringLiteral("/Series");
        ASSERT_TRUE(QDir().mkpath(directory));
        S().main.sRepeatDirectory = directory;
        // The favourite directory is named here but not created, unlike the series directory
        // above.
        S().core.sFavoriteRepeatDirectory = QDir::homePath() + QStringLiteral("/Favourite");
    }
    // Opens the dialog from the Setup menu and hands it to `operate`, which closes it.
    void Open(std::function<void(RepeatWindow&)> operate) {
        // The handler has to be registered before the command below, because the command opens the
        // dialog and the handler then works on it. If `operate` leaves the dialog open, as after a
        // refused OK, it is rejected here so that the test can go on.
        Operate<RepeatWindow>([operate](RepeatWindow& d) {
            operate(d);
            if (d.isVisible())
                d.done(QDialog::Rejected);
        });
        Command("CmdSetupRepeatMode");
    }
    // Replaces the content of a box by key strokes, so that the box's own filters and checks run
    // as they do for an operator. An empty text has no key to send, so a backspace stands in for
    // it and empties the box.
    static void Type(QLineEdit* box, const QString& text) {
        testing_support::TypeInto(*box, text.isEmpty() ? QStringLiteral("\b") : text);
    }
    // A box can be marked red through its palette or through its style sheet, so both are looked
    // at. The style sheet test is a plain substring search for "red".
    static bool Red(QWidget* w) {
        return w->palette().color(QPalette::Text) == QColor(Qt::red) ||
               w->styleSheet().contains(QLatin1String("red"));
    }
    // A click on the box itself, where the operator aims.
    static void ClickBox(QAbstractButton* box) {
        // A failed ASSERT leaves this helper and not the calling test, which then carries on
        // without the click.
        ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString();
        // Without a position QTest clicks the centre of the widget, and in a wide check box that
        // can lie to the right of the label, where a click does nothing. Six pixels in from the
        // left hits the box itself.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // Creates an empty file in the series directory, or empties one that is there. An existing
    // name is what these tests need for the scan, so no content is written.
    void Touch(const QString& name) {
        QFile file(directory + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Absolute path without a trailing slash; whoever appends a name has to add the slash.
    QString directory;
};

// Goes through the edges of the number boxes, first for a finite series and then for an endless
// one, and checks after each entry whether OK is offered and which box turns red. The last part
// covers the characters that the boxes accept.
TEST_F(RepeatWindowTest, TheBoxesCheckTheirRangesOnEveryChange) {
    const struct {
        const char* sweeps;
        const char* first;
        bool ok;
        // Expected text for the last file number, which is first + sweeps - 1. From 999997, three
        // sweeps end at 999999 and still fit six digits; four end at 1000000 and are refused. Zero
        // or blank sweeps give no last number, while 65536 sweeps still show 065535 although OK is
        // refused.
        const char* last;
    } finite[] = {
        {"0", "000000", false, ""},          {"65536", "000000", false, "065535"},
        {"", "000000", false, ""},           {"1", "000000", true, "000000"},
        {"65535", "000000", true, "065534"}, {"3", "999997", true, "999999"},
        {"4", "999997", false, "1000000"},
    };
    Open([&](RepeatWindow& d) {
        d.CheckOnOff->setChecked(true);
        d.OptionStop[0]->click();
        for (const auto& c : finite) {
            SCOPED_TRACE(std::string(c.sweeps) + " from " + c.first);
            Type(d.TextFilenameCount, QString::fromLatin1(c.first));
            Type(d.TextRepeat, QString::fromLatin1(c.sweeps));
            EXPECT_EQ(d.CommandOk->isEnabled(), c.ok);
            EXPECT_EQ(d.LabelSum[1]->text(), c.last);
            // A blank text converts to 0, so the empty box falls under the same "less than 1" rule
            // as a typed zero.
            const double sweeps = QString::fromLatin1(c.sweeps).toDouble();
            EXPECT_EQ(Red(d.TextRepeat), sweeps < 1 || sweeps > 65535);
            // The last number turns red only when it outgrows six digits. With 65536 sweeps the
            // fault lies in the sweeps box, so that one is red and the sum is not.
            EXPECT_EQ(Red(d.LabelSum[1]), std::string(c.last) == "1000000");
        }
        // The table ended on 4 sweeps from 999997, which is refused. One sweep makes the finite
        // side valid again, and the switch back to it further down relies on that.
        Type(d.TextRepeat, QStringLiteral("1"));
        d.OptionStop[1]->click();
        EXPECT_TRUE(d.TextLimit->isVisible());
        EXPECT_FALSE(d.TextRepeat->isVisible());
        const struct {
            const char* limit;
            // The limit is an unsigned 32-bit number: 4294967295 is the highest accepted value and
            // 4294967296 the first one refused. A blank limit is accepted too.
            bool ok;
        } limits[] = {{"4294967296", false},
                      {"9999999999", false},
                      {"4294967295", true},
                      {"999999999", true},
                      {"", true}};
        for (const auto& c : limits) {
            SCOPED_TRACE(c.limit);
            Type(d.TextLimit, QString::fromLatin1(c.limit));
            EXPECT_EQ(d.CommandOk->isEnabled(), c.ok);
            EXPECT_EQ(Red(d.TextLimit), !c.ok);
        }
        // The limit decides alone while the series is endless, the sweeps and index while it is finite.
        Type(d.TextLimit, QStringLiteral("4294967296"));
        d.OptionStop[0]->click();
        EXPECT_TRUE(d.CommandOk->isEnabled());
        // Now both sides are bad, sweeps 0 and limit 4294967296. The endless series is refused for
        // its limit; once that is 5, OK comes back although the hidden sweeps box still holds 0.
        Type(d.TextRepeat, QStringLiteral("0"));
        d.OptionStop[1]->click();
        EXPECT_FALSE(d.CommandOk->isEnabled());
        Type(d.TextLimit, QStringLiteral("5"));
        EXPECT_TRUE(d.CommandOk->isEnabled());

        // Digits only; the prefix in upper case without what a file name cannot hold, typed or pasted.
        d.OptionStop[0]->click();
        // Unwanted characters are dropped one at a time and the rest of the input is kept, so
        // "1a2-" leaves "12".
        Type(d.TextRepeat, QStringLiteral("1a2-"));
        EXPECT_EQ(d.TextRepeat->text(), "12");
        Type(d.TextFilenameBegin, QStringLiteral("a*b"));
        EXPECT_EQ(d.TextFilenameBegin->text(), "AB");
        QGuiApplication::clipboard()->setText(QStringLiteral("x.y"));
        testing_support::EnterBox(*d.TextFilenameBegin);
        // The paste takes another way into the box than single keys, so it is tested separately.
        // It has to replace the old content as well: the result is "XY" and not "ABXY".
        QTest::keyClick(d.TextFilenameBegin, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.TextFilenameBegin->text(), "XY");
        // Leaving an empty number box gives six zeros.
        Type(d.TextFilenameCount, QString());
        testing_support::EnterBox(*d.TextFilenameBegin);
        EXPECT_EQ(d.TextFilenameCount->text(), "000000");
    });
}

// Loads stored settings into a fresh dialog for each case. Mode 0 shows the switch off and any
// other mode shows it on; mode 4 with 0 sweeps shows an endless series. A stored sweep count of 0
// appears as "1" in the sweeps box, so that box does not open with a value it would refuse.
TEST_F(RepeatWindowTest, TheDialogOpensWithTheStoredSeries) {
    const struct {
        int16_t mode;
        uint16_t sweeps;
        bool on;
        bool infinite;
        const char* sweepsText;
    } cases[] = {{4, 0, true, true, "1"},
                 {0, 0, false, false, "1"},
                 {1, 250, true, false, "250"},
                 {100, 65535, true, false, "65535"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        S().main.nRepeatMode = c.mode;
        S().main.tSpectrum.tMcaState.nSweeps = c.sweeps;
        // Above 2147483647 on purpose: read as a signed 32-bit number it would show as
        // -1294967296.
        S().main.lMinCountsToSave = 3000000000u;
        S().main.lRepeatFilenameCount = 17;
        S().main.sRepeatFilenameBegin = QStringLiteral("XYZ");
        S().core.nRepeatAutomation = 1;
        Open([&](RepeatWindow& d) {
            EXPECT_EQ(d.windowTitle(), "Repeat mode settings");
            EXPECT_EQ(d.CheckOnOff->isChecked(), c.on);
            EXPECT_EQ(d.OptionStop[1]->isChecked(), c.infinite);
            EXPECT_EQ(d.TextLimit->isVisible(), c.infinite);
            EXPECT_EQ(d.TextRepeat->text(), c.sweepsText);
            EXPECT_EQ(d.TextLimit->text(), "3000000000") << "unsigned";
            // The number is padded to six digits, the width used in the file names.
            EXPECT_EQ(d.TextFilenameCount->text(), "000017");
            EXPECT_EQ(d.TextFilenameBegin->text(), "XYZ");
            EXPECT_EQ(d.LabelDirectory[1]->text(), directory);
            EXPECT_EQ(d.ComboAutomation->currentIndex(), 1);
        });
    }
}

// Runs the same entries once online and once offline. The settings must come out the same both
// times; the difference is whether the analyser gets any calls. The online pass has to come first,
// because the flag cleared for the second pass stays cleared for the rest of the test.
TEST_F(RepeatWindowTest, OkStoresTheSeriesOnlineAndOffline) {
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online);
        if (!online)
            S().core.bMcaOnline = false;
        // Drops the calls made so far, so that the lists compared below hold those of this pass
        // alone.
        injector->ClearLog();
        S().main.lMinCountsToSave = 3000000000u;
        S().main.bRepeatSetupPending = true;
        Open([&](RepeatWindow& d) {
            d.CheckOnOff->setChecked(true);
            d.OptionStop[1]->click();
            // The second repeat kind, which is stored as mode 4.
            d.OptionMode[1]->click();
            d.ComboAutomation->setCurrentIndex(1);
            Type(d.TextFilenameBegin, QStringLiteral("q"));
            Type(d.TextFilenameCount, QStringLiteral("42"));
            Click(d.CommandOk);
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(S().main.nRepeatMode, 4);
        EXPECT_EQ(S().main.sRepeatFilenameBegin, "Q");
        EXPECT_EQ(S().main.lRepeatFilenameCount, 42);
        EXPECT_EQ(S().main.sRepeatDirectory, directory);
        EXPECT_EQ(S().core.nRepeatAutomation, 1);
        EXPECT_EQ(S().main.lMinCountsToSave, 3000000000u) << "stored back unchanged";
        EXPECT_FALSE(S().main.bRepeatSetupPending);
        // An endless series is stored as 0 sweeps; the count itself cannot tell it from a series
        // that is switched off, the mode does.
        EXPECT_EQ(S().main.tSpectrum.tMcaState.nSweeps, 0);
        if (online) {
            // Both calls are expected in this order, with 0 sweeps for the endless series. The
            // expected word comes from RepeatDataToUserData itself, so this checks which values go
            // in and not how they are packed.
            EXPECT_EQ(Calls({Routine::SetRepeat, Routine::SetUserData}),
                      (std::vector<std::string>{
                          "QORN_SET_REPEAT(0)",
                          "QORN_SET_USER_DATA(8, " +
                              std::to_string(qornfncs::RepeatDataToUserData(0, false, 4)) + ")"}));
            EXPECT_GT(S().core.lSweepWatchTime, 0) << "the sweep timing of mode 4 follows the dialog";
        } else {
            EXPECT_TRUE(Calls({Routine::SetRepeat, Routine::SetUserData}).empty());
        }
    }
    // Offline a finite series keeps its sweeps in the record; switching off sets none.
    Open([&](RepeatWindow& d) {
        // The switch needs no click here, because mode 4 from the last pass opens the dialog with
        // the repeat on.
        d.OptionStop[0]->click();
        Type(d.TextRepeat, QStringLiteral("12"));
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nSweeps, 12);
    Open([&](RepeatWindow& d) {
        // The sweeps box still holds a usable number at this point, yet switching off must store 0
        // and not that number.
        d.CheckOnOff->setChecked(false);
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.nRepeatMode, 0);
    EXPECT_EQ(S().main.tSpectrum.tMcaState.nSweeps, 0);
}

// The link is lost in the middle of OK. The dialog closes all the same and the program goes
// offline. What was stored before the failing call stays, while the sweep count and the pending
// flag are not touched, so the set-up still counts as not done.
TEST_F(RepeatWindowTest, AFailedCallTakesTheProgramOfflineWithoutAMessage) {
    S().main.bRepeatSetupPending = true;
    // Has to be armed before the dialog opens, because OK is clicked inside Open.
    injector->FailNext(Routine::SetUserData);
    Open([&](RepeatWindow& d) {
        d.CheckOnOff->setChecked(true);
        d.OptionStop[0]->click();
        Type(d.TextRepeat, QStringLiteral("7"));
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(S().main.bRepeatSetupPending);
    EXPECT_EQ(S().main.sRepeatDirectory, directory) << "stored before the failing call";
    EXPECT_NE(S().main.tSpectrum.tMcaState.nSweeps, 7);
    // The cyclic communication has to stop with the link, or the timer would go on addressing an
    // analyser that is gone.
    EXPECT_FALSE(window->TimerComm->isActive());
    EXPECT_EQ(Count(Routine::QueryState), 0) << "no status query after a lost link";
}

// Automation kinds 2 to 9 do not use the directory chosen in the dialog, so the lists and the test
// for existing files are locked. The test follows the box through this lock and back, and then
// stores it while locked.
TEST_F(RepeatWindowTest, AutomationDecidesTheListsAndTheFileTest) {
    S().main.nRepeatCheckFilenames = 1;
    Touch(QStringLiteral("R000000.spe"));
    Open([&](RepeatWindow& d) {
        d.CheckOnOff->setChecked(true);
        d.OptionStop[0]->click();
        EXPECT_EQ(d.CheckFilenames->checkState(), Qt::Checked);
        for (int automation = 2; automation <= 9; ++automation) {
            d.ComboAutomation->setCurrentIndex(automation);
            EXPECT_FALSE(d.DirList->isEnabled());
            EXPECT_FALSE(d.Drive->isEnabled());
            EXPECT_FALSE(d.CheckFilenames->isEnabled());
            // The partly checked state is the grey look of the box and is stored as 2, which the
            // last check of this test confirms.
            EXPECT_EQ(d.CheckFilenames->checkState(), Qt::PartiallyChecked);
        }
        d.ComboAutomation->setCurrentIndex(0);
        EXPECT_TRUE(d.DirList->isEnabled());
        // The tick loaded from the settings comes back once the lock ends, so the grey state must
        // not overwrite the remembered choice.
        EXPECT_EQ(d.CheckFilenames->checkState(), Qt::Checked);
        d.ComboAutomation->setCurrentIndex(3);
        d.TextFilenameBegin->setText(QStringLiteral("R"));
        Click(d.CommandOk); // no scan, so no question about R000000.spe
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(S().main.nRepeatCheckFilenames, 2) << "greyed";
}

// Checks the range of the scan from both sides. Three sweeps from 5 plan the numbers 5, 6 and 7: a
// file 000008 is just outside and OK goes through, and with 000007 added the question comes up.
// The last part breaks off a long scan.
TEST_F(RepeatWindowTest, TheScanLooksAtThePlannedNumbersAndBreakStopsIt) {
    Touch(QStringLiteral("R000008.spe"));
    S().main.nRepeatCheckFilenames = 1;
    S().core.nRepeatAutomation = 1;
    Open([&](RepeatWindow& d) {
        d.CheckOnOff->setChecked(true);
        d.OptionStop[0]->click();
        Type(d.TextFilenameBegin, QStringLiteral("R"));
        Type(d.TextFilenameCount, QStringLiteral("5"));
        Type(d.TextRepeat, QStringLiteral("3"));
        Click(d.CommandOk); // 000005 to 000007: none there
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(S().main.lRepeatFilenameCount, 5);

    Touch(QStringLiteral("R000007.spe"));
    // The first dialog stored 5. Back at 0, a wrongly stored number after the answer No would
    // show.
    S().main.lRepeatFilenameCount = 0;
    Open([&](RepeatWindow& d) {
        // The switch, the finite series and the prefix R are loaded from what the first dialog
        // stored, so just the two numbers are typed.
        Type(d.TextFilenameCount, QStringLiteral("5"));
        Type(d.TextRepeat, QStringLiteral("3"));
        // The message appears while the click on OK is still running, so its answer has to be set
        // up beforehand.
        seams.ExpectMessage(QStringLiteral("One or more files already exist.\r\rOverwrite?"),
                            core::Answer::No);
        Click(d.CommandOk);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(S().main.lRepeatFilenameCount, 0) << "nothing stored";
        EXPECT_TRUE(d.CommandOk->isEnabled());
        EXPECT_EQ(d.CommandCancel->text(), "Cancel");
    });

    // A long scan, broken from its progress: the dialog stays as it was before OK.
    Open([&](RepeatWindow& d) {
        Type(d.TextFilenameCount, QStringLiteral("100000"));
        // Numbers 100000 to 165534, the longest finite series allowed, so that the scan is still
        // running when the timer below fires.
        Type(d.TextRepeat, QStringLiteral("65535"));
        int seen = 0;
        QObject::connect(d.LabelProgress, &QObject::objectNameChanged, &d, [] {});
        // Click does not return before the scan has ended, so the checks during the scan have to
        // come from a timer. It fires as soon as the scan lets events through; if it never did,
        // `seen` would stay 0 and the test would fail.
        QTimer::singleShot(0, &d, [&] {
            seen = d.CommandCancel->text() == QLatin1String("Break") ? 1 : 0;
            EXPECT_FALSE(d.CommandOk->isEnabled());
            d.close(); // refused with the warning sound
            // Escape breaks the scan where the close before it was refused. It adds no sound of
            // its own, as the count of one below shows.
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        Click(d.CommandOk);
        EXPECT_EQ(seen, 1);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.CommandCancel->text(), "Cancel");
        EXPECT_TRUE(d.LabelProgress->text().isEmpty());
        EXPECT_TRUE(d.CommandOk->isEnabled());
        EXPECT_EQ(seams.sounds.size(), 1u);
    });
    // A broken scan counts as no OK at all, so the 100000 typed above must not have reached the
    // settings.
    EXPECT_EQ(S().main.lRepeatFilenameCount, 0);
}

// Greyed is the rules' state: the operator's clicks clear or tick the box, and a ticked box scans.
TEST_F(RepeatWindowTest, AClickOnTheFileTestBoxTicksItAndTheScanAsks) {
    for (const QString& name :
         {QStringLiteral("R000009.spe"), QStringLiteral("R000010.spe"), QStringLiteral("R000011.spe")})
        Touch(name);
    const struct {
        // Stored values are 0 for clear, 1 for ticked and 2 for greyed. Qt numbers its check
        // states differently, with 1 for partly checked and 2 for checked, so the two must not be
        // cast into each other.
        int16_t stored;
        int clicks;
        // An ordinary three-state check box would go from clear to grey on the first click. Here
        // one click on a clear or grey box ticks it, and a click on a ticked box clears it.
        Qt::CheckState shown;
    } cases[] = {{0, 1, Qt::Checked}, {0, 2, Qt::Unchecked}, {2, 1, Qt::Checked}, {1, 1, Qt::Unchecked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " clicked " << c.clicks);
        // A series of three from 000009 into the directory, the box loaded as stored.
        S().main.nRepeatMode = 100;
        // Three sweeps from 9 plan the numbers 9, 10 and 11, and files with these names were made
        // above. So a scan that runs is bound to ask.
        S().main.tSpectrum.tMcaState.nSweeps = 3;
        S().main.nRepeatCheckFilenames = c.stored;
        S().main.sRepeatFilenameBegin = QStringLiteral("R");
        S().main.lRepeatFilenameCount = 9;
        S().core.nRepeatAutomation = 1;
        Open([&](RepeatWindow& d) {
            ASSERT_TRUE(d.CheckFilenames->isEnabled());
            ASSERT_EQ(d.TextFilenameCount->text(), "000009");
            ASSERT_EQ(d.TextRepeat->text(), "3");
            // Real clicks are needed, because setting the state from code would pass by the rule
            // for which state comes next.
            for (int i = 0; i < c.clicks; ++i)
                ClickBox(d.CheckFilenames);
            EXPECT_EQ(d.CheckFilenames->checkState(), c.shown);
            // An unticked box must lead to no question, so no answer is set up for it and the
            // dialog closes at once.
            if (c.shown == Qt::Checked)
                seams.ExpectMessage(QStringLiteral("One or more files already exist.\r\rOverwrite?"),
                                    core::Answer::No);
            Click(d.CommandOk);
            EXPECT_EQ(d.isVisible(), c.shown == Qt::Checked) << "No keeps the dialog";
        });
    }
}

// The directory gate holds OK only while the repeat is on: switching it off needs no directory.
TEST_F(RepeatWindowTest, WithAnUnusableDirectoryOkStillSwitchesTheRepeatOff) {
    S().main.nRepeatMode = 100;
    Open([&](RepeatWindow& d) {
        ASSERT_TRUE(d.CheckOnOff->isChecked());
        // The shown directory goes away (its stick pulled, say); the next change finds it unusable.
        ASSERT_TRUE(QDir(directory).removeRecursively());
        // Five is a valid limit in itself. Typing it is simply the change that has the directory
        // checked again.
        Type(d.TextLimit, QStringLiteral("5"));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        ClickBox(d.CheckOnOff);
        EXPECT_TRUE(d.CommandOk->isEnabled()) << "off uses no directory";
        ClickBox(d.CheckOnOff);
        EXPECT_FALSE(d.CommandOk->isEnabled()) << "on again: checked again";
        // Off once more, so that OK is available for the click that follows.
        ClickBox(d.CheckOnOff);
        Click(d.CommandOk);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(S().main.nRepeatMode, 0);
}

// Automation kinds 0 and 1 write to the directory shown in the dialog, which has room. Kinds 2 and
// 9 write to the favourite directory, and that one is on a file system without room. The same two
// sweeps are therefore accepted in the first two cases and refused in the others.
TEST_F(RepeatWindowTest, TheFreeSpaceCheckCountsTheDriveTheSeriesWritesTo) {
    // The process file system never has room.
    S().core.sFavoriteRepeatDirectory = QStringLiteral("/proc/veltra");
    const struct {
        int automation;
        bool refused;
    } cases[] = {{0, false}, {1, false}, {2, true}, {9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.automation);
        // Switched off again for each case, so that the check after the dialog tells a fresh store
        // from one left over by the case before.
        S().main.nRepeatMode = 0;
        Open([&](RepeatWindow& d) {
            d.CheckOnOff->setChecked(true);
            d.OptionStop[0]->click();
            d.ComboAutomation->setCurrentIndex(c.automation);
            Type(d.TextRepeat, QStringLiteral("2"));
            if (c.refused)
                seams.ExpectMessage(QStringLiteral("Too many files for the available disk storage space!"));
            Click(d.CommandOk);
            EXPECT_EQ(d.isVisible(), c.refused);
        });
        EXPECT_EQ(S().main.nRepeatMode != 0, !c.refused);
    }
}

// Moves into a subdirectory with the keyboard, then tries a drive that does not exist. The move
// restarts the numbering at 000000, while the refused drive must leave the directory and the drive
// box as they were. OK then stores the directory reached before the refusal.
TEST_F(RepeatWindowTest, TheDirectoryListsMoveTheSeriesAndRefuseAnUnusableDrive) {
    ASSERT_TRUE(QDir().mkpath(directory + QStringLiteral("/Sub")));
    Open([&](RepeatWindow& d) {
        Type(d.TextFilenameCount, QStringLiteral("12"));
        // The list needs the focus, as Return is to open the marked directory and not to press a
        // button of the dialog.
        d.DirList->setFocus();
        const auto items = d.DirList->findItems(QStringLiteral("Sub"), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        d.DirList->setCurrentItem(items.front());
        QTest::keyClick(d.DirList, Qt::Key_Return);
        EXPECT_EQ(d.LabelDirectory[1]->text(), directory + QStringLiteral("/Sub"));
        EXPECT_EQ(d.TextFilenameCount->text(), "000000");

        const QString before = d.Drive->currentText();
        d.Drive->addItem(QStringLiteral("X:")); // no such drive
        seams.ExpectMessage(QStringLiteral("Drive X: is not usable!"));
        // Selecting the new last entry is what sets off the check of the drive, so the expected
        // message had to be announced before it.
        d.Drive->setCurrentIndex(d.Drive->count() - 1);
        EXPECT_EQ(d.Drive->currentText(), before);
        EXPECT_EQ(seams.sounds.size(), 1u);
        EXPECT_EQ(d.LabelDirectory[1]->text(), directory + QStringLiteral("/Sub"));

        d.CheckOnOff->setChecked(true);
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.sRepeatDirectory, directory + QStringLiteral("/Sub"));
}

// Directories cannot be created under /proc, so neither the stored path nor the favourite can be
// made and the dialog falls back to the home directory.
TEST_F(RepeatWindowTest, AMissingDirectoryThatCannotBeMadeOpensAtHomeAndWaitsForAUsableOne) {
    S().main.sRepeatDirectory = QStringLiteral("/proc/gone");
    S().core.sFavoriteRepeatDirectory = QStringLiteral("/proc/gone/either");
    Open([&](RepeatWindow& d) {
        EXPECT_EQ(d.LabelDirectory[1]->text(), QDir::homePath());
        EXPECT_TRUE(d.CommandOk->isEnabled()) << "home is usable";
    });
}

// Which repeat kinds are offered depends on the model, the input, the channels and the time per
// channel. The stored kind stays selected where the analyser can run it. Otherwise the other of
// the first two kinds is taken, and if neither is possible the third, which is open in each of
// these cases.
TEST_F(RepeatWindowTest, TheKindsFollowWhatTheAnalyserCanRun) {
    const struct {
        const char* name;
        bool kib;
        int16_t input;
        // A sweep lasts the channels times this value. For the ZEF, 10000 is 1 s per channel and
        // 1024 s per sweep, while 1 gives about 0.1 s for the whole sweep, too short to read out.
        // For the KIB, 100 is also 1 s per channel.
        uint16_t time; // KIB: 10 ms; ZEF: 100 µs
        int16_t channels;
        int16_t stored;
        // Whether the first and the second option are enabled; these are the kinds stored as 1 and
        // 4.
        bool one, four;
        // Index of the option expected to be selected. Stored 4 with only the first kind possible
        // gives 0, stored 1 with only the second possible gives 1, and with neither possible it is
        // 2.
        int checked;
    } cases[] = {
        {"ZEF, long sweeps", false, devlink::mcsinput::Window, 10000, 1024, 4, true, true, 1},
        {"ZEF, sweeps too short to read", false, devlink::mcsinput::Window, 1, 1024, 1, false, false, 2},
        {"KIB, TTL input", true, devlink::mcsinput::ExternalTtl, 100, 256, 4, true, false, 0},
        {"KIB, TTL, too short", true, devlink::mcsinput::ExternalTtl, 0, 256, 1, false, false, 2},
        {"KIB, over 6144 channels", true, devlink::mcsinput::Window, 100, 4096, 1, false, true, 1},
        {"KIB, long time words, 4096 channels", true, devlink::mcsinput::ExternalTtl, 52429, 4096, 1, false,
         false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::SpectrumRecord& s = S().main.tSpectrum;
        s.nMcaModel = c.kib ? devlink::model::Kib : devlink::model::Zef;
        s.tMcaState.nMcsInputType = c.input;
        s.tMcaState.nMcsChannels = c.channels;
        s.tMcaState.nAdcChannels = 4096;
        s.tMcaState.nFirmwareVersion = c.kib ? int16_t(0x0107) : int16_t(-1);
        // The two models keep the time per channel in different records and in different units, so
        // the value has to go where the dialog looks for the chosen model.
        if (c.kib)
            s.tMcaState.nTimePerChannel = c.time;
        else
            s.tMcaStateZef.lTimePerChannel = c.time;
        S().main.nRepeatMode = c.stored;
        Open([&](RepeatWindow& d) {
            EXPECT_EQ(d.OptionMode[0]->isEnabled(), c.one);
            EXPECT_EQ(d.OptionMode[1]->isEnabled(), c.four);
            EXPECT_TRUE(d.OptionMode[2]->isEnabled());
            EXPECT_TRUE(d.OptionMode[static_cast<std::size_t>(c.checked)]->isChecked());
        });
    }
}

// With a set-up pending, F4 opens the dialog in place of the menu. The kind, the duration and the
// sweeps are then locked, and the on/off switch is the one left free to drop the series.
TEST_F(RepeatWindowTest, FromTheMeasurementStartTheKindDurationAndSweepsAreLocked) {
    S().main.nRepeatMode = 4;
    S().main.bRepeatSetupPending = true;
    S().core.nRepeatAutomation = 0;
    // Open cannot be used here, as it would call up the dialog from the menu. The handler is
    // registered directly and waits for the F4 below.
    Operate<RepeatWindow>([&](RepeatWindow& d) {
        for (QRadioButton* o : d.OptionMode)
            EXPECT_FALSE(o->isEnabled());
        EXPECT_TRUE(d.OptionMode[1]->isChecked());
        EXPECT_FALSE(d.OptionStop[0]->isEnabled());
        EXPECT_FALSE(d.OptionStop[1]->isEnabled());
        EXPECT_FALSE(d.TextRepeat->isEnabled());
        EXPECT_TRUE(d.CheckOnOff->isEnabled());
        d.CheckOnOff->setChecked(false);
        Click(d.CommandOk);
    });
    QTest::keyClick(window.get(), Qt::Key_F4);
    EXPECT_EQ(S().main.nRepeatMode, 0) << "the switch can still turn the series off";
    EXPECT_FALSE(S().main.bRepeatSetupPending);
    EXPECT_FALSE(S().main.bAcquiring) << "that F4 only prepared";
}

// The help button must ask for the page of this dialog exactly once; the request is recorded by
// the test's seams and compared as a whole list.
TEST_F(RepeatWindowTest, HelpOpensTheDialogsPage) {
    core::InstallHelpKey();
    Open([&](RepeatWindow& d) { Click(d.CommandHelp); });
    EXPECT_EQ(seams.helpContexts, std::vector<int>{1551});
}

} // namespace
