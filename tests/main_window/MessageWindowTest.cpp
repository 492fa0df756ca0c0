/*
 * Drives the program's message window through SpecialMsgBox and checks what each button does to
 * the warning flags in the shared program state. A test raises a report flag, shows a message,
 * clicks, and then reads the flags and the window. The window is reached through the service in
 * the fixture, and a later message takes over the one already shown. The help context passed with
 * the text decides which warning OK acknowledges. The last test calls AcknowledgeMessage directly,
 * without any window.
 */
#include "main_window/MessageWindow.h"
#include "core/HelpWindow.h"
#include "core/WindowPlacement.h"
#include "tests/support/Fixtures.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

using main_window::SpecialMsgBox;

// The doubled carriage returns reach the label as two line feeds, which the first test checks.
const QString kSlowClock =
    QStringLiteral("The MCA-ZEF runs too slow to analyze all ADC samples!\r\rIncrease the "
                   "processor clock.");
const QString kAdcOverflow = QStringLiteral("The ADC overflow rate is very high!\r\rReduce the coarse gain.");
const QString kPowerFail = QStringLiteral("MCA power fail! Charge battery.\r\rHV is turned off.");

class MessageWindowTest : public testing_support::VeltraTest {
protected:
    MessageWindowTest() {
        // The size test compares the centre of the message window with the centre of this one, so
        // it gets a fixed place and size.
        mainWindow.setGeometry(50, 60, 800, 600);
        mainWindow.show();
    }
    main_window::MessageWindow* Window() { return service.Window(); }
    // OK and Cancel let the window go once control is back in the event loop.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    main_window::MainVars& I() { return S().main; }

    QWidget mainWindow;
    // Declared after mainWindow, whose address it takes, so it is destroyed first and never
    // outlives that widget.
    main_window::MessageWindowService service{&mainWindow};
};

TEST_F(MessageWindowTest, TickedCheckBoxSuppressesTheWarningForTheSession) {
    I().bReportSlowClock = true;
    // After the text and the help context come the Cancel button, the icon number and the offer of
    // the check box, as the other tests show by varying them.
    SpecialMsgBox(kSlowClock, 10012, false, 0, true);
    ASSERT_TRUE(Window());
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Window()->windowTitle(), "Veltra for Inspectors");
    EXPECT_TRUE(I().bMessageWindowShown);
    EXPECT_EQ(main_window::MessageWindowHelpContext(), 10012);
    EXPECT_EQ(Window()->LabelMessage->text(),
              "The MCA-ZEF runs too slow to analyze all ADC samples!\n\nIncrease the processor clock.");
    auto* check = Window()->findChild<QCheckBox*>("CheckNoMore");
    ASSERT_TRUE(check && check->isVisible());
    EXPECT_EQ(check->text(), "Do no more display this message in this session.");

    // With the tick set, OK clears the report flag and also raises the suppressed flag. The next
    // test leaves the tick out and gets only the first effect.
    QTest::mouseClick(check, Qt::LeftButton);
    QTest::mouseClick(Window()->findChild<QPushButton*>("CommandOk"), Qt::LeftButton);
    EXPECT_FALSE(I().bReportSlowClock);
    EXPECT_TRUE(I().bSlowClockSuppressed);
    EXPECT_FALSE(I().bMessageWindowShown);
    EXPECT_EQ(main_window::MessageWindowHelpContext(), 0);
    // The shown flag and the help context are reset at once, but the window object still exists
    // until the deferred deletes are sent, so a null pointer can be expected only after this.
    Settle();
    EXPECT_FALSE(Window());
}

TEST_F(MessageWindowTest, OkWithoutTickOnlyAcknowledges) {
    I().bReportAdcOverflow = true;
    SpecialMsgBox(kAdcOverflow, 10013, false, 0, true);
    QTest::mouseClick(Window()->CommandOk, Qt::LeftButton);
    EXPECT_FALSE(I().bReportAdcOverflow);
    EXPECT_FALSE(I().bAdcOverflowSuppressed);
}

// Return presses the focused button, as in a dialog.
TEST_F(MessageWindowTest, ReturnPressesTheFocusedButton) {
    I().bReportAdcOverflow = true;
    SpecialMsgBox(kAdcOverflow, 10013, false, 0, true);
    Window()->CommandOk->setFocus();
    QTest::keyClick(Window()->CommandOk, Qt::Key_Return);
    EXPECT_FALSE(I().bReportAdcOverflow) << "OK acknowledged the warning";
    EXPECT_FALSE(I().bMessageWindowShown);
}

TEST_F(MessageWindowTest, SameMessageTwiceSoundsOnceAndKeepsItsPlace) {
    SpecialMsgBox(kSlowClock, 10012, false, 0, true);
    const QRect first = Window()->geometry();
    auto* w = Window();
    // Same text and help context while the window is still up: a warning raised again must neither
    // sound again nor move the window.
    SpecialMsgBox(kSlowClock, 10012, false, 0, true);
    EXPECT_EQ(Window(), w);
    EXPECT_EQ(Window()->geometry(), first);
    EXPECT_EQ(seams.WarningSounds(), 1);
}

TEST_F(MessageWindowTest, NewMessageReplacesTheShownOneAndOkAcknowledgesOnlyIt) {
    I().bReportSlowClock = true;
    I().bReportHvShutdown = true;
    SpecialMsgBox(kSlowClock, 10012, false, 0, true);
    // The tick is made for the slow clock message, but the power failure then takes over the
    // window before OK was pressed. The hidden box must not pass its tick on.
    QTest::mouseClick(Window()->CheckNoMore, Qt::LeftButton);
    auto* w = Window();
    SpecialMsgBox(kPowerFail, 10006);
    EXPECT_EQ(Window(), w) << "no second window";
    EXPECT_EQ(seams.WarningSounds(), 2);
    EXPECT_TRUE(Window()->LabelMessage->text().startsWith("MCA power fail!"));
    EXPECT_FALSE(Window()->CheckNoMore->isVisible()) << "not offered for the high-voltage messages";

    // OK now acts for 10006 alone. The slow clock warning was never acknowledged, so it stays
    // raised.
    QTest::mouseClick(Window()->CommandOk, Qt::LeftButton);
    EXPECT_FALSE(I().bReportHvShutdown);
    EXPECT_TRUE(I().bReportSlowClock);
    EXPECT_FALSE(I().bSlowClockSuppressed) << "the tick belonged to a check box no longer offered";
}

TEST_F(MessageWindowTest, CancelAcknowledgesNothing) {
    I().bReportHvShutdown = true;
    SpecialMsgBox(kPowerFail, 10006, true);
    ASSERT_TRUE(Window()->CommandCancel->isVisible());
    // Cancel takes the window away as OK does, yet the report flag stays up.
    QTest::mouseClick(Window()->CommandCancel, Qt::LeftButton);
    EXPECT_TRUE(I().bReportHvShutdown);
    EXPECT_FALSE(I().bMessageWindowShown);
}

TEST_F(MessageWindowTest, ShortMessageKeepsTheMinimumSizeAndLongOneWidens) {
    SpecialMsgBox(QStringLiteral("Battery low."), 10008);
    auto* w = Window();
    // width() leaves out the window frame, so the border is taken off the 5784 twips before the
    // conversion to pixels.
    const int minInside = core::TwipsToPixels(5784 - core::kBorderTwips);
    EXPECT_EQ(w->width(), minInside);
    EXPECT_FALSE(w->CommandCancel->isVisible());
    // Without Cancel, OK and Help stand symmetric about the middle.
    const int middle = w->width() / 2;
    // The gap from the middle to the right edge of OK must match the gap to the left edge of Help.
    // Two pixels allow for rounding and for QRect::right() lying one pixel short of the true edge.
    EXPECT_NEAR(middle - w->CommandOk->geometry().right(), w->CommandHelp->x() - middle, 2);

    // The window from the short message is still up, so w stays valid. The new text must widen it
    // and leave it centred over the main window.
    SpecialMsgBox(QString(40, QChar('W')), 10008);
    EXPECT_GT(w->width(), minInside);
    EXPECT_NEAR(w->width() / 2 - w->CommandOk->geometry().right(), w->CommandHelp->x() - w->width() / 2, 2);
    EXPECT_LE((w->frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 2);
    // A text wider than the screen holds breaks into lines: the window stays on the screen, its buttons
    // centred.
    SpecialMsgBox(QString(120, QChar('W')), 10008);
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
    EXPECT_GT(w->LabelMessage->text().count(QLatin1Char('\n')), 0);
    // Without the line feeds the 120 letters are back, so the wrapping lost and doubled nothing,
    // although the text has no space to break at.
    EXPECT_EQ(QString(w->LabelMessage->text()).remove(QLatin1Char('\n')), QString(120, QChar('W')));
    EXPECT_NEAR(w->width() / 2 - w->CommandOk->geometry().right(), w->CommandHelp->x() - w->width() / 2, 2);

    const int withoutCheck = w->height();
    SpecialMsgBox(kAdcOverflow, 10013, false, 0, true);
    // Going down the window, label, check box and buttons must follow one another without overlap,
    // and OK must end above the lower edge.
    const int labelBottom = w->LabelMessage->geometry().bottom();
    EXPECT_GT(w->CheckNoMore->y(), labelBottom);
    EXPECT_GT(w->CommandOk->y(), w->CheckNoMore->geometry().bottom());
    EXPECT_LT(w->CommandOk->geometry().bottom(), w->height());
    EXPECT_NE(w->height(), withoutCheck);
}

TEST_F(MessageWindowTest, IconsFollowThatIcon) {
    SpecialMsgBox(kPowerFail, 10006, false, 1);
    EXPECT_FALSE(Window()->PictureIcon0->isVisible());
    EXPECT_TRUE(Window()->PictureIcon1->isVisible());
    // The two pictures exclude each other. The number 2 belongs to neither, so icon 1 has to stay.
    Window()->ThatIcon(2);
    EXPECT_TRUE(Window()->PictureIcon1->isVisible()) << "an unknown icon changes nothing";
    Window()->ThatIcon(0);
    EXPECT_TRUE(Window()->PictureIcon0->isVisible());
    EXPECT_FALSE(Window()->PictureIcon1->isVisible());
}

TEST_F(MessageWindowTest, HelpButtonAndF1OpenTheMessagesHelp) {
    core::InstallHelpKey();
    SpecialMsgBox(kSlowClock, 10012, false, 0, true);
    QTest::mouseClick(Window()->CommandHelp, Qt::LeftButton);
    EXPECT_TRUE(Window()->isVisible()) << "Help leaves the window open";
    QTest::keyClick(Window(), Qt::Key_F1);
    // One entry comes from the button and one from F1, both with the context of the message shown.
    EXPECT_EQ(seams.helpContexts, (std::vector<int>{10012, 10012}));
}

TEST_F(MessageWindowTest, OwnersCanAskWhichMessageIsShownAndUnloadIt) {
    SpecialMsgBox(QStringLiteral("Battery capacity is only 9%!\r\rCharge Battery."), 10008);
    // The help context doubles as the identity of the shown message, and 0 means that none is
    // shown.
    EXPECT_EQ(main_window::MessageWindowHelpContext(), 10008);
    main_window::UnloadMessageWindow();
    EXPECT_FALSE(I().bMessageWindowShown);
    EXPECT_EQ(main_window::MessageWindowHelpContext(), 0);
    // A later message loads it afresh, with a sound.
    SpecialMsgBox(QStringLiteral("Battery capacity is only 9%!\r\rCharge Battery."), 10008);
    EXPECT_EQ(seams.WarningSounds(), 2);
}

TEST(AcknowledgeMessageTest, ClearsOnlyTheWarningItNames) {
    // There is no fixture here, so the test scopes the program state itself and its flags do not
    // carry over into other tests.
    core::ScopedProgramState state;
    auto& iv = core::State().main;
    // Raises all three warnings with nothing suppressed, so that a flag cleared by an earlier call
    // cannot hide one wrongly cleared by the next.
    auto set = [&] {
        iv.bReportHvShutdown = iv.bReportSlowClock = iv.bReportAdcOverflow = true;
        iv.bSlowClockSuppressed = iv.bAdcOverflowSuppressed = false;
    };
    set();
    // 10007 clears the high-voltage flag just as 10006 does in the window tests. Passing true
    // suppresses nothing here.
    main_window::AcknowledgeMessage(10007, true);
    EXPECT_FALSE(iv.bReportHvShutdown);
    EXPECT_TRUE(iv.bReportSlowClock && iv.bReportAdcOverflow);
    EXPECT_FALSE(iv.bSlowClockSuppressed || iv.bAdcOverflowSuppressed);
    set();
    // 10013 has a suppressed flag of its own, so true both clears the warning and silences it,
    // leaving its neighbours alone.
    main_window::AcknowledgeMessage(10013, true);
    EXPECT_TRUE(iv.bReportHvShutdown && iv.bReportSlowClock);
    EXPECT_FALSE(iv.bReportAdcOverflow);
    EXPECT_TRUE(iv.bAdcOverflowSuppressed);
    set();
    // Neither the battery message 10008 nor 10405 belongs to one of these three flags, so both
    // calls must change nothing.
    main_window::AcknowledgeMessage(10008, true);
    main_window::AcknowledgeMessage(10405, true);
    EXPECT_TRUE(iv.bReportHvShutdown && iv.bReportSlowClock && iv.bReportAdcOverflow);
}

} // namespace
