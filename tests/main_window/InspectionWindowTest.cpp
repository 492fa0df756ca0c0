/*
 * Opens the inspection information dialog on prepared program state and checks what it shows, what
 * its boxes let through and what it stores. A test fills the state through S() and Info(), calls
 * Run with a mode number, and works the dialog in a callback while it is on screen. What is
 * displayed must be checked inside the callback, because the dialog is gone when Run returns; what
 * OK stored is read from Info() afterwards. The seams object answers messages and records them, so
 * an expected message is announced before the click that raises it. The clock object supplies the
 * date and time, which keeps the expected labels fixed.
 */
#include "setup_dialogs/InspectionWindow.h"
#include "core/HelpWindow.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

using setup_dialogs::InspectionWindow;

class InspectionWindowTest : public testing_support::VeltraTest {
protected:
    // Gives the dialog known sources to fill its boxes from. The serial number 42 appears padded
    // to four digits as "0042", and the last computer id supplies "PC7" and "001" wherever the
    // dialog starts afresh instead of showing stored texts.
    void SetUp() override {
        S().main.tSpectrum.tMcaState.nSerialNumber = 42;
        S().core.sLastComputerId = {QStringLiteral("PC7"), QStringLiteral("001")};
    }

    // Opens the dialog as its callers do, lets its first-focus timer run, and hands it to `operate`.
    int Run(int16_t mode, const std::function<void(InspectionWindow&)>& operate) {
        // Set before the dialog is built, so that it opens in that mode. Mode 0 is the dialog
        // before a start, with a Start button and the current time; mode 2 edits stored
        // information, with an OK button. After an accepted edit the tests read 3 here, after a
        // cancelled one still 2.
        S().main.nInspectionDialogMode = mode;
        InspectionWindow dialog;
        // show() returns at once, where exec() would wait in its own event loop, so the callback
        // can run straight after it in the same call.
        dialog.show();
        // Qt reports a focus widget only for the active window, so the focus checks need this.
        QApplication::setActiveWindow(&dialog);
        // The first focus is set by a timer and not by show(), so a callback run too early would
        // see the wrong focus, or lose its own to the timer. The bound lets a test fail on its
        // checks instead of hanging should the timer keep running.
        for (int i = 0; i < 1000 && dialog.TimerSetFocus->isActive(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        operate(dialog);
        // Rejected is also the value of a dialog that was never closed, so a test that expects
        // Accepted proves that the dialog really ended by OK.
        return dialog.result();
    }

    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Types as a person does (UserInput.h): a click into the box selects its text, the keys replace it.
    static QString Typed(QLineEdit* box, const QString& keys) {
        // A box of the page not shown is reached by the page button first.
        if (!box->isVisible())
            QTest::mouseClick(box->window()->findChild<QPushButton*>(QStringLiteral("CommandPage")),
                              Qt::LeftButton);
        // Keys go in one after the other, so each character meets the box's rule by itself;
        // setText() would put the text in without typing.
        testing_support::TypeInto(*box, keys);
        // The text as the box left it, not the keys sent: callers compare the two to see what was
        // refused or changed.
        return box->text();
    }

    // A reference into the shared state: what a test writes here before Run is what the dialog
    // loads, and what it reads here after Run is what the dialog stored.
    core::InspectionInfo& Info() { return S().main.tSpectrum.Inspection; }
};

// Follows the question about page 2 through its answers: No leads to page 2 and keeps the dialog
// open, Yes closes it and silences the question for later dialogs, and "Clear all" brings the
// question back.
TEST_F(InspectionWindowTest, OkAsksOnceAboutTheUneditedSecondPage) {
    Info().sFacilityCode = QStringLiteral("AB12");
    seams.ExpectMessage(
        QStringLiteral("Page 2 is unedited!\r\rClose inspection information without editing page 2?"),
        core::Answer::No);
    Run(2, [&](InspectionWindow& d) {
        EXPECT_EQ(d.windowTitle(), "Inspection information (Page 1)");
        d.TextFacilityCode->setText(QStringLiteral("XY"));
        Click(d.CommandOk);
        // No: page 2 is shown, nothing stored, the dialog stays.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.windowTitle(), "Inspection information (Page 2)");
        EXPECT_EQ(d.CommandPage->text(), "Page 1 ...");
        EXPECT_TRUE(d.PicturePage2->isVisible());
        EXPECT_FALSE(d.PicturePage1->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), d.TextInstrumentCode);
        // Still the mode it was opened in, since the refused OK has not ended the dialog.
        EXPECT_EQ(S().main.nInspectionDialogMode, 2);
        EXPECT_EQ(Info().sFacilityCode, "AB12");
        // Back to page 1: page 2 was seen, so OK asks nothing.
        Click(d.CommandPage);
        EXPECT_EQ(d.windowTitle(), "Inspection information (Page 1)");
        EXPECT_EQ(QApplication::focusWidget(), d.TextNumber[0]);
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.nInspectionDialogMode, 3);
    EXPECT_EQ(Info().sFacilityCode, "XY");
    // Looking at page 2 spared this dialog the question but did not set the session's flag. Only
    // the answer Yes sets it below, which is why the next dialog asks again.
    EXPECT_FALSE(S().main.bInspectionPage2Seen);
    EXPECT_EQ(seams.WarningSounds(), 1);

    // Yes agrees for the rest of the session...
    seams.ExpectMessage(QStringLiteral("Close inspection information without editing page 2?"),
                        core::Answer::Yes);
    EXPECT_EQ(Run(2, [](InspectionWindow& d) { Click(d.CommandOk); }), QDialog::Accepted);
    EXPECT_TRUE(S().main.bInspectionPage2Seen);
    // No message is announced for this run: the flag set by the Yes before it must keep OK quiet.
    EXPECT_EQ(Run(2, [](InspectionWindow& d) { Click(d.CommandOk); }), QDialog::Accepted);
    // ... until "Clear all".
    seams.ExpectMessage(QStringLiteral("Page 2 is unedited!"), core::Answer::Yes);
    Run(2, [](InspectionWindow& d) {
        // Resets the flag as well as the boxes, so the OK after it asks although the session had
        // already agreed.
        Click(d.CommandClear);
        Click(d.CommandOk);
    });
    // One question answered No, one answered Yes and one after "Clear all"; the silent run between
    // them would make it four if it asked.
    EXPECT_EQ(seams.messages.size(), 3u);
    EXPECT_EQ(seams.messages.back().helpContext, InspectionWindow::kPage2HelpContext);
    EXPECT_EQ(seams.messages.back().buttons, core::Buttons::YesNo);
}

TEST_F(InspectionWindowTest, BeforeAStartTheDateAndDeviceComeFromClockAndAnalyser) {
    // Stored values that differ from what clock, analyser and last computer id supply, so a value
    // wrongly taken from the store would show.
    Info().sDate = QStringLiteral("1969/12/31");
    Info().sDeviceId = QStringLiteral("9999");
    Info().sComputerId1 = QStringLiteral("OLD");
    // With the flag set, OK closes without the question about page 2. Tests that are not about
    // that question set it for the same reason.
    S().main.bInspectionPage2Seen = true;
    clock.Set(QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC).toMSecsSinceEpoch());
    Run(0, [](InspectionWindow& d) {
        EXPECT_EQ(d.CommandOk->text(), "Start");
        EXPECT_TRUE(d.CommandSet->isVisible());
        EXPECT_EQ(d.LabelDate[0]->text(), "2026/03/02");
        EXPECT_EQ(d.LabelDate[1]->text(), "09:05");
        EXPECT_EQ(d.LabelQornId->text(), "0042");
        EXPECT_EQ(d.TextComputerID[0]->text(), "PC7");
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sDate, "2026/03/02");
    EXPECT_EQ(Info().sDeviceId, "0042");
    // The stored "OLD" gives way to the last computer id, as a start describes the computer in use
    // now.
    EXPECT_EQ(Info().sComputerId1, "PC7");
    EXPECT_EQ(Info().sComputerId2, "001");

    // For editing, the stored date and device are shown and kept; there is no time and no clock button.
    Info().sDate = QStringLiteral("2020/01/01");
    Info().sDeviceId = QStringLiteral("0007");
    Info().sComputerId1 = QStringLiteral("ABC");
    Run(2, [&](InspectionWindow& d) {
        EXPECT_EQ(d.CommandOk->text(), "OK");
        EXPECT_FALSE(d.CommandSet->isVisible());
        EXPECT_EQ(d.LabelDate[0]->text(), "2020/01/01");
        EXPECT_EQ(d.LabelDate[1]->text(), "");
        EXPECT_EQ(d.TextComputerID[0]->text(), "ABC");
        Typed(d.TextComputerID[0], QStringLiteral("NEW"));
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sDate, "2020/01/01");
    EXPECT_EQ(Info().sDeviceId, "0007");
    // An edit also updates the remembered computer id, so the next start offers "NEW" in place of
    // "PC7".
    EXPECT_EQ(S().core.sLastComputerId[0], "NEW");
}

TEST_F(InspectionWindowTest, ClearAllStartsAfreshOnPageOne) {
    S().main.bInspectionPage2Seen = true;
    Info().sDate = QStringLiteral("2020/01/01");
    Info().sInspector1 = QStringLiteral("Smith");
    Info().sComputerId1 = QStringLiteral("ABC");
    Run(2, [&](InspectionWindow& d) {
        // Goes to page 2 first, so that the checks below prove that "Clear all" returns to page 1
        // and empties boxes on both pages.
        Click(d.CommandPage);
        Typed(d.TextDetectorType, QStringLiteral("NaI"));
        Click(d.CommandClear);
        EXPECT_EQ(d.windowTitle(), "Inspection Information (Page 1)");
        EXPECT_EQ(d.CommandPage->text(), "Page 2 ...");
        EXPECT_TRUE(d.PicturePage1->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), d.TextNumber[0]);
        // The dialog was opened for editing, which shows the stored date and no time. After "Clear
        // all" it shows the clock's date and time, as before a start.
        EXPECT_EQ(d.LabelDate[0]->text(), "2026/03/02");
        EXPECT_EQ(d.LabelDate[1]->text(), "09:30");
        EXPECT_EQ(d.LabelQornId->text(), "0042");
        EXPECT_EQ(d.TextComputerID[0]->text(), "PC7");
        EXPECT_EQ(d.TextInspector[0]->text(), "");
        EXPECT_EQ(d.TextDetectorType->text(), "");
        EXPECT_FALSE(S().main.bInspectionPage2Seen);
        EXPECT_EQ(Info().sInspector1, "Smith") << "nothing is stored before OK";
        // Needed although page 2 was on screen in this very dialog: "Clear all" makes it count as
        // unedited again.
        seams.ExpectMessage(QStringLiteral("Page 2 is unedited!"), core::Answer::Yes);
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sDate, "2026/03/02");
    EXPECT_EQ(Info().sInspector1, "");
    EXPECT_EQ(Info().sComputerId1, "PC7");
}

TEST_F(InspectionWindowTest, TypedCharactersFollowEachBoxsRule) {
    S().main.bInspectionPage2Seen = true;
    Run(2, [](InspectionWindow& d) {
        // Letters turn to upper case and the hyphen is dropped: a, 1, -, b leaves A1B.
        EXPECT_EQ(Typed(d.TextComputerID[0], QStringLiteral("a1-b")), "A1B");
        EXPECT_EQ(Typed(d.TextComputerID[1], QStringLiteral("xyzw")), "XYZ") << "three characters at most";
        EXPECT_EQ(Typed(d.TextFacilityCode, QStringLiteral("AB;C")), "AB;C");
        // Space and "/" are refused here, while ";" passed in the line before.
        EXPECT_EQ(Typed(d.TextFacilityCode, QStringLiteral("A B/C")), "ABC");
        EXPECT_EQ(Typed(d.TextMba, QStringLiteral("M|\"*:<>?\\-1")), "M-1");
        EXPECT_EQ(Typed(d.TextInspector[0], QStringLiteral("Ann/Bob")), "AnnBob");
        EXPECT_EQ(Typed(d.TextSection[1], QStringLiteral("S/1 x")), "S1 x");
        // The letters are refused and do not use up places: 2, 0, 2 and 4 fill the four places,
        // and the 5 finds none left.
        EXPECT_EQ(Typed(d.TextNumber[0], QStringLiteral("2a0b2c45")), "2024");
        EXPECT_EQ(Typed(d.TextNumber[1], QStringLiteral("0155")), "015");
        // Quotes, slash, colon and angle bracket are all allowed here; the last ">" is missing
        // only because the text before it already has 15 characters.
        EXPECT_EQ(Typed(d.TextFacilityName, QStringLiteral("Plant \"A\"/B: <7>")), "Plant \"A\"/B: <7");
        // The text stops after 20 characters, at the end of "bay", so the space and the 3 are
        // lost.
        EXPECT_EQ(Typed(d.TextItemDescription, QStringLiteral("Spent fuel pond, bay 3")),
                  "Spent fuel pond, bay");
        // Backspace always works.
        testing_support::EnterBox(*d.TextNumber[0]);
        // End drops the selection that entering the box makes; with the whole text selected,
        // Backspace would empty the box instead of taking the 4 off "2024".
        QTest::keyClick(d.TextNumber[0], Qt::Key_End);
        testing_support::TypeText(QStringLiteral("\b"));
        EXPECT_EQ(d.TextNumber[0]->text(), "202");
        // A pasted text with a refused character is refused as a whole.
        QApplication::clipboard()->setText(QStringLiteral("A/B"));
        testing_support::EnterBox(*d.TextFacilityCode);
        // Typed, the same keys would lose only the slash and leave "AB". Pasted, nothing goes in,
        // and the earlier "ABC" survives even where it was selected.
        QTest::keyClick(d.TextFacilityCode, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.TextFacilityCode->text(), "ABC");
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sComputerId1, "A1B");
    EXPECT_EQ(Info().sFacilityName, "Plant \"A\"/B: <7");
    EXPECT_EQ(Info().sInspectionNumber1, "202");
    EXPECT_EQ(Info().sInspectionNumber2, "015");
}

// The file is Windows-1252 and joins the two parts of a pair by "/": what it cannot carry is refused when
// typed or pasted, never taken out of a text the program put in.
TEST_F(InspectionWindowTest, TypedAndPastedTextHoldsOnlyWhatTheFileCanCarry) {
    S().main.bInspectionPage2Seen = true;
    // The reactor type box is shown only with trend analysis on, and this test types into it.
    S().main.tSpectrum.bTrendAnalysisOn = true;
    Run(2, [](InspectionWindow& d) {
        EXPECT_EQ(Typed(d.TextFacilityName, QStringLiteral("Caf\u00e9 \u0141\u00f3d\u017a \u20ac")),
                  QStringLiteral("Caf\u00e9 \u00f3d \u20ac"));
        EXPECT_EQ(Typed(d.TextInspector[0], QStringLiteral("\u0160imon/\u0141ee")),
                  QStringLiteral("\u0160imonee"));
        testing_support::TypeInto(*d.ComboReactorType, QStringLiteral("CANDU \u2116 6"));
        EXPECT_EQ(d.ComboReactorType->currentText(), "CANDU  6");
        for (QLineEdit* box : {d.TextStratum, d.TextSection[0], d.TextNumber[0]}) {
            SCOPED_TRACE(box->objectName().toStdString());
            // A single digit passes the rule of all three boxes, so it can stand as the text that
            // a refused paste must leave alone.
            Typed(box, QStringLiteral("1"));
            // The stratum stands on a line of its own, so only the first box of a pair refuses "/".
            QStringList refused{QStringLiteral("2\u26033")};
            if (box != d.TextStratum)
                refused << QStringLiteral("2/3");
            for (const QString& pasted : refused) {
                QApplication::clipboard()->setText(pasted);
                testing_support::EnterBox(*box);
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(box->text(), "1");
            }
        }
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sFacilityName, QStringLiteral("Caf\u00e9 \u00f3d \u20ac"));
    EXPECT_EQ(Info().sInspector1, QStringLiteral("\u0160imonee"));
    EXPECT_EQ(Info().sReactorType, "CANDU  6");
}

// Limits, rules and upper case act on typing: OK keeps a stored or file-read text as it stands.
TEST_F(InspectionWindowTest, OkKeepsLongLowerCaseStoredTextsUnchanged) {
    S().main.bInspectionPage2Seen = true;
    // Without trend analysis the dialog leaves the stored reactor type alone, and the check below
    // would pass without the box being tried.
    S().main.tSpectrum.bTrendAnalysisOn = true;
    // Texts that typing could not produce: "2024a" has a letter in a number, "0015" a fourth digit
    // where typing stops at three, "lab-pc12" lower case and a hyphen, "div/7" a slash in half of
    // a pair.
    core::InspectionInfo stored;
    stored.sDate = QStringLiteral("2024/05/06");
    stored.sInspectionNumber1 = QStringLiteral("2024a");
    stored.sInspectionNumber2 = QStringLiteral("0015");
    stored.sInspector1 = QStringLiteral("anna-katharina lindqvist");
    stored.sInspector2 = QStringLiteral("j\u00f6rg o'neill-\u00e5str\u00f6m");
    stored.sSection1 = QStringLiteral("sg-oa-3");
    stored.sSection2 = QStringLiteral("div/7");
    stored.sFacilityName = QStringLiteral("research reactor hall b, east wing");
    stored.sFacilityCode = QStringLiteral("ab c/d");
    stored.sMba = QStringLiteral("mba-12:x");
    stored.sStratum = QStringLiteral("spent fuel assemblies");
    stored.sItemDescription = QStringLiteral("storage pond rack 4, position 17, lower level");
    stored.sReactorType = QStringLiteral("pressurised heavy water reactor");
    stored.sInstrumentCode = QStringLiteral("hm-5x");
    stored.sDeviceId = QStringLiteral("0042");
    stored.sComputerId1 = QStringLiteral("lab-pc12");
    stored.sComputerId2 = QStringLiteral("a-1b");
    stored.sDetectorType = QStringLiteral("nai 3x3");
    stored.sDetectorId1 = QStringLiteral("sn 2024/77");
    stored.sDetectorId2 = QStringLiteral("x9y8");
    stored.sPreamplifierType = QStringLiteral("charge-sens 2");
    stored.sPreamplifierId1 = QStringLiteral("pa_0001");
    stored.sPreamplifierId2 = QStringLiteral("b.2");
    Info() = stored;
    Run(2, [&](InspectionWindow& d) {
        EXPECT_EQ(d.TextInspector[0]->text(), stored.sInspector1);
        EXPECT_EQ(d.TextComputerID[0]->text(), stored.sComputerId1);
        EXPECT_EQ(d.ComboReactorType->currentText(), stored.sReactorType);
        Click(d.CommandOk);
    });
    EXPECT_EQ(S().main.nInspectionDialogMode, 3);
    // Walks the member pointers in kInspectionTexts, so a text added to that list is compared here
    // without a change to the test.
    for (QString core::InspectionInfo::*text : core::kInspectionTexts)
        EXPECT_EQ(Info().*text, stored.*text);
}

// A text read from a file keeps a character its box would not take; typing beside it goes on, and what is
// typed follows the box's rule.
TEST_F(InspectionWindowTest, TypingGoesOnBesideAKeptCharacter) {
    using testing_support::Stroke;
    S().main.bInspectionPage2Seen = true;
    Info().sInspectionNumber1 = QStringLiteral("12a");
    Info().sInspectionNumber2 = QStringLiteral("0b");
    Info().sFacilityCode = QStringLiteral("A B");
    Info().sMba = QStringLiteral("m:1");
    Info().sInspector1 = QStringLiteral("x/y");
    Info().sComputerId1 = QStringLiteral("a-1");
    Run(2, [](InspectionWindow& d) {
        // One box, the keys that place the cursor, the keys typed, and the whole text expected
        // afterwards.
        struct Case {
            QLineEdit* box;
            std::vector<Stroke> moves;
            const char* keys;
            const char* expected;
        };
        // Each start text holds a character its box refuses from the keyboard. For "0b", x is
        // refused and 5 accepted, giving "0b5"; for "a-1", the typed b becomes B and the typed
        // hyphen is dropped, yet the old a and hyphen stay, giving "a-1B".
        const Case cases[] = {
            {d.TextNumber[0], {{Qt::Key_End}}, "4", "12a4"},
            {d.TextNumber[1], {{Qt::Key_End}}, "x5", "0b5"},
            {d.TextFacilityCode, {{Qt::Key_End}}, " C", "A BC"},
            {d.TextMba, {{Qt::Key_Home}, {Qt::Key_Delete}}, "", ":1"},
            {d.TextInspector[0], {{Qt::Key_Home}}, "Z/", "Zx/y"},
            {d.TextComputerID[0], {{Qt::Key_End}}, "b-", "a-1B"},
        };
        testing_support::UserInput input;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.box->objectName().toStdString());
            if (!c.box->isVisible())
                Click(d.CommandPage);
            // Entering may select the whole text, so the moves must come before the typing: Home
            // or End drops the selection, and the keys then add to the kept text instead of
            // replacing it.
            testing_support::EnterBox(*c.box);
            for (const Stroke& s : c.moves)
                input.Key(s.key, s.modifiers);
            testing_support::TypeText(QString::fromLatin1(c.keys));
            EXPECT_EQ(c.box->text(), c.expected);
        }
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sInspectionNumber1, "12a4");
    EXPECT_EQ(Info().sInspectionNumber2, "0b5");
    EXPECT_EQ(Info().sFacilityCode, "A BC");
    EXPECT_EQ(Info().sMba, ":1");
    EXPECT_EQ(Info().sInspector1, "Zx/y");
    EXPECT_EQ(Info().sComputerId1, "a-1B");
}

TEST_F(InspectionWindowTest, ReactorTypeOnlyWithTrendAnalysis) {
    S().main.bInspectionPage2Seen = true;
    Info().sReactorType = QStringLiteral("TRIGA MARK I");
    Run(2, [](InspectionWindow& d) {
        EXPECT_FALSE(d.ComboReactorType->isVisible());
        EXPECT_FALSE(d.LabelReactorType->isVisible());
        // Puts a different text into the hidden box, to show that OK does not store from it while
        // trend analysis is off.
        d.ComboReactorType->setEditText(QStringLiteral("CANDU"));
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sReactorType, "TRIGA MARK I");

    S().main.tSpectrum.bTrendAnalysisOn = true;
    Run(2, [](InspectionWindow& d) {
        EXPECT_TRUE(d.ComboReactorType->isVisible());
        EXPECT_EQ(d.ComboReactorType->currentText(), "TRIGA MARK I");
        // Guards the item reads below. A failed ASSERT leaves only this callback, so OK would not
        // be pressed and the check after Run would fail as well.
        ASSERT_EQ(d.ComboReactorType->count(), 4);
        EXPECT_EQ(d.ComboReactorType->itemText(0), "ARGONAUT");
        EXPECT_EQ(d.ComboReactorType->itemText(3), "TRIGA MARK II");
        d.ComboReactorType->setCurrentIndex(1);
        Click(d.CommandOk);
    });
    EXPECT_EQ(Info().sReactorType, "HOMOGENEOUS");
}

TEST_F(InspectionWindowTest, FirstFocusAndFacilityLabel) {
    S().main.bInspectionPage2Seen = true;
    Run(0, [](InspectionWindow& d) {
        EXPECT_EQ(QApplication::focusWidget(), d.TextNumber[0]) << "no inspection number yet";
        EXPECT_TRUE(d.LabelFacilityCode->font().bold());
        EXPECT_TRUE(d.LabelFacilityCode->font().underline());
        d.reject();
    });
    // With an inspection number present, the focus before a start moves on to the item
    // description.
    Info().sInspectionNumber1 = QStringLiteral("98");
    Run(0, [](InspectionWindow& d) {
        EXPECT_EQ(QApplication::focusWidget(), d.TextItemDescription);
        d.reject();
    });
    S().main.nRepeatMode = 100;
    // The number "98" is still stored, so this focus comes from editing and not from an empty box.
    Run(2, [](InspectionWindow& d) {
        EXPECT_EQ(QApplication::focusWidget(), d.TextNumber[0]) << "editing always starts at the number";
        EXPECT_FALSE(d.LabelFacilityCode->font().bold());
        d.reject();
    });
}

TEST_F(InspectionWindowTest, CancelAndEscStoreNothing) {
    S().main.bInspectionPage2Seen = true;
    Info().sStratum = QStringLiteral("S1");
    // Both ways out must give the same result, so one body checks the button and the key.
    for (const bool esc : {false, true}) {
        const int result = Run(2, [esc](InspectionWindow& d) {
            Typed(d.TextStratum, QStringLiteral("changed"));
            if (esc)
                QTest::keyClick(d.TextStratum, Qt::Key_Escape);
            else
                Click(d.CommandCancel);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(Info().sStratum, "S1");
        // OK would have left 3 here; the unchanged 2 tells a cancelled edit from an accepted one.
        EXPECT_EQ(S().main.nInspectionDialogMode, 2);
    }
}

// OK is the default button: Return in a text box presses it; on another focused button Return presses that
// one.
TEST_F(InspectionWindowTest, ReturnPressesTheFocusedButtonElseOk) {
    S().main.bInspectionPage2Seen = true;
    Info().sStratum = QStringLiteral("S1");
    EXPECT_EQ(Run(2,
                  [](InspectionWindow& d) {
                      Typed(d.TextStratum, QStringLiteral("changed"));
                      // The dialog's default button is still OK, so only the focus can make the
                      // same Return cancel here and accept in the second run.
                      d.CommandCancel->setFocus();
                      QTest::keyClick(d.CommandCancel, Qt::Key_Return);
                  }),
              QDialog::Rejected);
    EXPECT_EQ(Info().sStratum, "S1");
    EXPECT_EQ(Run(2,
                  [](InspectionWindow& d) {
                      Typed(d.TextStratum, QStringLiteral("S2"));
                      QTest::keyClick(d.TextStratum, Qt::Key_Return);
                  }),
              QDialog::Accepted);
    EXPECT_EQ(Info().sStratum, "S2");
}

TEST_F(InspectionWindowTest, DateAndTimeFollowAClockChangeBeforeAStart) {
    S().main.bInspectionPage2Seen = true;
    Run(0, [&](InspectionWindow& d) {
        // Three hours in milliseconds: the fixture's 09:30 becomes 12:30.
        clock.Advance(3 * 3600 * 1000);
        // Called directly, since moving the test's clock does not change the system's time and so
        // brings no notice of a change.
        d.SysInfo_TimeChanged();
        EXPECT_EQ(d.LabelDate[1]->text(), "12:30");
        d.reject();
    });
    Run(2, [&](InspectionWindow& d) {
        clock.Advance(3600 * 1000);
        d.SysInfo_TimeChanged();
        // Editing shows no time, and a clock change must not make one appear.
        EXPECT_EQ(d.LabelDate[1]->text(), "");
        d.reject();
    });
}

TEST_F(InspectionWindowTest, SetDateAndTimeSaysSoWhenTheDesktopHasNoTool) {
    const QByteArray path = qgetenv("PATH");
    // Points the search path at the test's own home directory, so that no tool is found whatever
    // the machine has installed.
    qputenv("PATH", home.path().toUtf8());
    seams.ExpectMessage(QStringLiteral("No tool for setting the date and time is installed"));
    Run(0, [](InspectionWindow& d) {
        Click(d.CommandSet);
        d.reject();
    });
    // The environment belongs to the whole process, so the old path must return before another
    // test runs.
    qputenv("PATH", path);
    EXPECT_EQ(seams.messages.size(), 1u);
}

TEST_F(InspectionWindowTest, HelpOpensTheDialogsPage) {
    core::InstallHelpKey();
    S().main.bInspectionPage2Seen = true;
    Run(2, [](InspectionWindow& d) {
        Click(d.CommandHelp);
        d.reject();
    });
    // Compares the whole list, so a second request for help from the one click would fail too.
    EXPECT_EQ(seams.helpContexts, std::vector<int>{InspectionWindow::kHelpContext});
}

} // namespace
