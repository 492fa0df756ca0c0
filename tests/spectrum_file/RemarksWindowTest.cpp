// The remarks dialog, driven by keys and clicks: editing before a save, and its read-only form for a setup
// file.
#include "setup_dialogs/RemarksWindow.h"
#include "core/HelpWindow.h"
#include "tests/support/Fixtures.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/UserInput.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using setup_dialogs::RemarksWindow;

namespace {

// The program state holds remarks with "\r\n", whereas the text boxes show and return "\n"; the
// tests compare both sides, so the expected strings differ by where they are read.
class RemarksWindowTest : public testing_support::VeltraTest {
protected:
    // Both remarks start filled, so that a test can tell a remark that was emptied from one that
    // was left alone.
    void SetUp() override {
        S().main.tSpectrum.sRemark1 = QStringLiteral("kept\r\nfrom before");
        S().main.tSpectrum.sRemark2 = QStringLiteral("last file's");
    }
    // Parent of each dialog. As a fixture member it outlives the dialogs, which are local to the
    // test bodies; a parent destroyed first would try to delete a child that lives on the stack.
    QWidget mainWindow;
};

TEST_F(RemarksWindowTest, OkStoresBothRemarksWithTheirLineBreaks) {
    RemarksWindow box(&mainWindow);
    box.show();
    // Qt gives keyboard focus to widgets of the active window, so the hasFocus checks below depend
    // on this.
    QApplication::setActiveWindow(&box);
    EXPECT_EQ(box.windowTitle(), "Remarks");
    EXPECT_EQ(box.findChild<QLabel*>("LabelRemarks(0)")->text(),
              "Main remarks (remain permanent after file saving)");
    EXPECT_EQ(box.findChild<QLabel*>("LabelRemarks(1)")->text(),
              "Additional remarks (are cleared after file saving)");
    // The lookup by object name must find the very widget that the member points to; the rest of
    // the test works through the member.
    ASSERT_EQ(box.findChild<QPlainTextEdit*>("TextRemarks(0)"), box.TextRemarks0);
    EXPECT_EQ(box.TextRemarks0->toPlainText(), "kept\nfrom before");
    EXPECT_EQ(box.TextRemarks1->toPlainText(), "") << "the additional remarks start empty";
    EXPECT_TRUE(box.TextRemarks1->hasFocus());

    QTest::keyClicks(box.TextRemarks1, "seal");
    QTest::keyClick(box.TextRemarks1, Qt::Key_Return);
    QTest::keyClicks(box.TextRemarks1, "intact");
    // Tab has to move on to the button. A QPlainTextEdit left at its defaults would insert a tab
    // character instead.
    QTest::keyClick(box.TextRemarks1, Qt::Key_Tab);
    EXPECT_TRUE(box.CommandOk->hasFocus());
    QTest::mouseClick(box.CommandOk, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(S().main.tSpectrum.sRemark1, "kept\r\nfrom before");
    // The Return typed between the two words is a "\n" in the box and is stored as "\r\n".
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "seal\r\nintact");
}

// Return in a remark starts a new line; on a focused button it presses that button.
TEST_F(RemarksWindowTest, ReturnPressesTheFocusedButton) {
    {
        // The inner block destroys this dialog before the second one is built, which then starts
        // from the state that Cancel left.
        RemarksWindow box(&mainWindow);
        box.show();
        QTest::keyClicks(box.TextRemarks1, "seal");
        QTest::keyClick(box.TextRemarks1, Qt::Key_Return);
        EXPECT_TRUE(box.isVisible()) << "a new line, not OK";
        box.CommandCancel->setFocus();
        QTest::keyClick(box.CommandCancel, Qt::Key_Return);
        EXPECT_EQ(box.result(), QDialog::Rejected);
        EXPECT_FALSE(box.isVisible());
        // Neither the typed "seal" nor the "last file's" from SetUp survives.
        EXPECT_EQ(S().main.tSpectrum.sRemark2, "") << "Cancel empties the additional remarks";
    }
    RemarksWindow box(&mainWindow);
    box.show();
    QTest::keyClicks(box.TextRemarks1, "intact");
    box.CommandOk->setFocus();
    QTest::keyClick(box.CommandOk, Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "intact");
}

// "$" would end the block; a character outside Windows-1252 would be saved as "?".
TEST_F(RemarksWindowTest, DollarAndWhatTheFileCannotHoldAreRefusedTypedOrPasted) {
    RemarksWindow box(&mainWindow);
    box.show();
    QApplication::setActiveWindow(&box);
    testing_support::TypeText(QStringLiteral("5$ \u20ac each \u0142\u00e9"));
    EXPECT_EQ(box.TextRemarks1->toPlainText(), QStringLiteral("5 \u20ac each \u00e9"));
    EXPECT_EQ(seams.WarningSounds(), 2);
    // A paste into the main remarks keeps the rest of what was copied.
    QApplication::clipboard()->setText(QStringLiteral("$12 \u2603\U0001F600 \u0160"));
    testing_support::EnterBox(*box.TextRemarks0);
    // Moves the cursor behind the existing text, so the paste is appended to it.
    QTest::keyClick(box.TextRemarks0, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(box.TextRemarks0, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.TextRemarks0->toPlainText(), QStringLiteral("kept\nfrom before12  \u0160"));
    // One paste sounds once however many characters it loses: 2 from the typing plus 1.
    EXPECT_EQ(seams.WarningSounds(), 3);
    QTest::mouseClick(box.CommandOk, Qt::LeftButton);
    EXPECT_EQ(S().main.tSpectrum.sRemark1, QStringLiteral("kept\r\nfrom before12  \u0160"));
}

// An input method hands over its text in one piece, committed to the box that has the focus: what a typed
// key could not bring in is dropped from it, with the warning sound.
TEST_F(RemarksWindowTest, TextCommittedByAnInputMethodIsFilteredAsTypedText) {
    RemarksWindow box(&mainWindow);
    box.show();
    QApplication::setActiveWindow(&box);
    // sendEvent delivers the event before it returns, so the box can be checked straight after the
    // call and the event may live on the stack. A failing ASSERT leaves just this lambda, not the
    // test.
    const auto commit = [](const QString& text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(focus, &event);
    };
    struct Case {
        QPlainTextEdit* box;
        QString committed;
        QString shown;
        int sounds;
    };
    // The order of the cases matters, since both text and sounds add up. The first commit loses
    // two characters but sounds once, the second loses nothing and leaves the count at 1, and the
    // third raises it to 2.
    const Case cases[] = {
        {box.TextRemarks1, QStringLiteral("5$ \u20ac each \u0142\u00e9"),
         QStringLiteral("5 \u20ac each \u00e9"), 1},
        {box.TextRemarks1, QStringLiteral(", seal \u00e0"),
         QStringLiteral("5 \u20ac each \u00e9, seal \u00e0"), 1},
        {box.TextRemarks0, QStringLiteral("$12\u2603"), QStringLiteral("kept\nfrom before12"), 2},
    };
    testing_support::UserInput input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.committed.toStdString());
        // The second case finds its box already focused and continues where the first stopped. On
        // a change of box the cursor is sent to the end, so that the text lands behind "from
        // before".
        if (!c.box->hasFocus()) {
            testing_support::EnterBox(*c.box);
            input.Key(Qt::Key_End, Qt::ControlModifier);
        }
        commit(c.committed);
        EXPECT_EQ(c.box->toPlainText(), c.shown);
        EXPECT_EQ(seams.WarningSounds(), c.sounds);
    }
    QTest::mouseClick(box.CommandOk, Qt::LeftButton);
    EXPECT_EQ(S().main.tSpectrum.sRemark1, QStringLiteral("kept\r\nfrom before12"));
    EXPECT_EQ(S().main.tSpectrum.sRemark2, QStringLiteral("5 \u20ac each \u00e9, seal \u00e0"));
}

TEST_F(RemarksWindowTest, CancelAndEscEmptyTheAdditionalRemarksTheCloseBoxChangesNothing) {
    {
        RemarksWindow box(&mainWindow);
        box.show();
        QTest::keyClicks(box.TextRemarks1, "typed");
        QTest::mouseClick(box.CommandCancel, Qt::LeftButton);
        EXPECT_EQ(box.result(), QDialog::Rejected);
    }
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "");
    EXPECT_EQ(S().main.tSpectrum.sRemark1, "kept\r\nfrom before");

    // Cancel has just emptied the remark; without a new value the check after Esc would pass even
    // if Esc did nothing.
    S().main.tSpectrum.sRemark2 = QStringLiteral("again");
    {
        RemarksWindow box(&mainWindow);
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_FALSE(box.isVisible());
    }
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "");

    // Filled again for the opposite reason: closing the window must leave this value as it is,
    // unlike Cancel and Esc.
    S().main.tSpectrum.sRemark2 = QStringLiteral("again");
    {
        RemarksWindow box(&mainWindow);
        box.show();
        box.close();
    }
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "again");
}

TEST_F(RemarksWindowTest, SetupFileRemarksAreShownReadOnlyWithContinue) {
    // Set beforehand so that the check after show proves that opening the dialog in this form
    // withdraws an earlier confirmation.
    S().spectrumFile.bContinueConfirmed = true;
    RemarksWindow box(&mainWindow);
    // The file's remarks go straight into the boxes. The program's own remarks stay untouched, as
    // the end of the test checks.
    box.ShowFileRemarks(QStringLiteral("file\r\nremark"), QStringLiteral("second"));
    box.show();
    EXPECT_FALSE(S().spectrumFile.bContinueConfirmed);
    EXPECT_EQ(box.CommandOk->text(), "Continue");
    EXPECT_EQ(box.TextRemarks0->toPlainText(), "file\nremark");
    // The key press must have no effect, because the boxes are read-only in this form.
    QTest::keyClicks(box.TextRemarks1, "x");
    EXPECT_EQ(box.TextRemarks1->toPlainText(), "second");
    QTest::mouseClick(box.CommandOk, Qt::LeftButton);
    // Here the OK button records the confirmation instead of storing the remarks.
    EXPECT_TRUE(S().spectrumFile.bContinueConfirmed);
    EXPECT_EQ(S().main.tSpectrum.sRemark1, "kept\r\nfrom before");
    EXPECT_EQ(S().main.tSpectrum.sRemark2, "last file's");
}

TEST_F(RemarksWindowTest, HelpOpensItsPage) {
    core::InstallHelpKey();
    RemarksWindow box(&mainWindow);
    box.show();
    EXPECT_EQ(core::HelpContextOf(&box), setup_dialogs::kRemarksWindowHelpContext);
    QTest::mouseClick(box.CommandHelp, Qt::LeftButton);
    // Comparing the whole list also shows that the page was requested exactly once.
    EXPECT_EQ(seams.helpContexts, std::vector<int>{setup_dialogs::kRemarksWindowHelpContext});
    EXPECT_TRUE(box.isVisible());
}

} // namespace
