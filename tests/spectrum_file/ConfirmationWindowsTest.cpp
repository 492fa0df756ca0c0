// The detector safety check and the shaping-time choice as the operator sees and answers them.
#include "spectrum_file/ConfirmationWindows.h"

#include "core/ProgramState.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace spectrum_file;

namespace {

// Opens the two windows that ask for confirmation while a spectrum file is read, and checks what
// they show and what they leave behind. Both take the file's values from S().spectrumFile, so a
// test fills that state before it builds a window. Continue sets bContinueConfirmed there and
// Cancel leaves it false; the shaping-time window also stores the chosen time when it continues.
// Blinking is stepped by calling the timer's handler, and keyboard answers are queued before exec,
// which blocks until the window closes.
QColor TextColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

class SafetyCheck : public testing_support::VeltraTest {
protected:
    // The voltage text and the inhibit text are what the file says; setVoltage goes into the live
    // record as the value to compare with. The confirmation is cleared too, so one answer cannot
    // pass for the next.
    void File(const char* voltage, const char* inhibit, int32_t supplies, int16_t setVoltage) {
        auto& vars = S().spectrumFile;
        vars.FileHighVoltageText = QString::fromLatin1(voltage);
        vars.FileInhibitModeText = QString::fromLatin1(inhibit);
        vars.FilePreampPower = supplies;
        S().main.tSpectrum.tMcaState.nHighVoltage = setVoltage;
        vars.bContinueConfirmed = false;
    }
};

TEST_F(SafetyCheck, ZeroVoltsAreShownWithoutHighlightAndOnlyTheWarningBlinks) {
    File("+ 0", "unused", 0, 1000);
    SafetyWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Detector safety check"));
    EXPECT_EQ(window.LabelHVSetupFile[0]->text(), QStringLiteral("+ 0"));
    EXPECT_EQ(window.LabelHVSetupFile[1]->text(), QStringLiteral("unused"));
    // 0 differs from the set 1000 and is still not highlighted: a zero voltage in the file is
    // exempt from the comparison.
    EXPECT_NE(TextColour(window.LabelHVSetupFile[0]), QColor(255, 0, 0));
    EXPECT_FALSE(window.LabelHVSetupFile[0]->font().bold());
    EXPECT_EQ(window.LabelAttention->text(), QStringLiteral("Attention! Continue effects the high voltage!"));

    // Shown 1 s at first, then hidden 0.5 s and shown 2 s in turn.
    EXPECT_EQ(window.TimerAttention->interval(), 1000);
    EXPECT_TRUE(window.TimerAttention->isActive());
    window.TimerAttention_Timer(); // a tick of TimerAttention
    EXPECT_FALSE(window.LabelAttention->isVisible());
    EXPECT_TRUE(window.LabelHVSetupFile[0]->isVisible()) << "a voltage not highlighted does not blink";
    EXPECT_EQ(window.TimerAttention->interval(), 500);
    window.TimerAttention_Timer(); // a tick of TimerAttention
    EXPECT_TRUE(window.LabelAttention->isVisible());
    // The handler sets the length of the phase it has just begun: 500 after hiding, 2000 after
    // showing. The 1000 of the start does not come back.
    EXPECT_EQ(window.TimerAttention->interval(), 2000);
}

TEST_F(SafetyCheck, AVoltageThatDiffersIsRedBoldAndBlinksWithTheWarning) {
    File("+ 1200", "Canberra HPGe", 0xF0, 1000);
    SafetyWindow window;
    window.show();
    // 1200 in the file against 1000 set: the voltage differs and is not zero, so it is highlighted
    // and joins the blinking.
    EXPECT_EQ(TextColour(window.LabelHVSetupFile[0]), QColor(255, 0, 0));
    EXPECT_TRUE(window.LabelHVSetupFile[0]->font().bold());
    window.TimerAttention_Timer(); // a tick of TimerAttention
    EXPECT_FALSE(window.LabelHVSetupFile[0]->isVisible());
    window.TimerAttention_Timer(); // a tick of TimerAttention
    EXPECT_TRUE(window.LabelHVSetupFile[0]->isVisible());
    // Continue while it is hidden shows it again.
    window.TimerAttention_Timer(); // a tick of TimerAttention
    QTest::mouseClick(window.CommandOk, Qt::LeftButton);
    // The window is closed by now, which makes isVisible false for its labels whatever their own
    // state. isVisibleTo tells whether a label would show if its window did.
    EXPECT_TRUE(window.LabelHVSetupFile[0]->isVisibleTo(&window));
    EXPECT_TRUE(window.LabelAttention->isVisibleTo(&window));
    EXPECT_TRUE(S().spectrumFile.bContinueConfirmed);
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// The warning and the voltage blink in their place: the window keeps its size and its buttons their place.
TEST_F(SafetyCheck, BlinkingChangesNeitherTheSizeNorThePlaceOfTheButtons) {
    File("+ 1200", "Canberra HPGe", 0xF0, 1000);
    SafetyWindow window;
    window.show();
    // Layout changes are posted as events and would wait for an event loop. Delivering them here
    // makes sizes and positions current, so a shift caused by the blinking could not go unnoticed.
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    settle();
    const QSize size = window.size();
    const QRect cont = window.CommandOk->geometry();
    for (int tick = 0; tick < 3; ++tick) {
        window.TimerAttention_Timer(); // a tick of TimerAttention
        settle();
        // Tick 0 hides the warning, tick 1 shows it and tick 2 hides it again, so it is visible
        // after the odd ticks.
        EXPECT_EQ(window.LabelAttention->isVisibleTo(&window), tick % 2 == 1) << tick;
        EXPECT_EQ(window.size(), size) << tick;
        EXPECT_EQ(window.CommandOk->geometry(), cont) << tick;
    }
}

// Return presses the button that has the focus, as in every window; the window is answered as a person
// does, by its keys while it runs modally.
TEST_F(SafetyCheck, ReturnPressesTheFocusedButton) {
    using testing_support::Stroke;
    struct Case {
        const char* name;
        std::vector<Stroke> keys;
        int result;
        bool confirmed;
    };
    // The second case expects Cancel to win over Continue once Tab has moved the focus, so Return
    // follows the focus there.
    const Case cases[] = {
        {"Continue has the focus at first", {{Qt::Key_Return}}, QDialog::Accepted, true},
        {"Tab to Cancel", {{Qt::Key_Tab}, {Qt::Key_Return}}, QDialog::Rejected, false},
        {"Enter on the keypad", {{Qt::Key_Enter, Qt::KeypadModifier}}, QDialog::Accepted, true},
    };
    for (const Case& c : cases) {
        // Run for each case because the first one leaves the confirmation true, which would spoil
        // the Cancel case after it.
        File("+ 1200", "unused", 0, 1000);
        testing_support::UserInput input;
        input.AnswerNext(c.keys);
        SafetyWindow window;
        EXPECT_EQ(window.exec(), c.result) << c.name;
        EXPECT_EQ(S().spectrumFile.bContinueConfirmed, c.confirmed) << c.name;
        EXPECT_TRUE(input.AllAnswered()) << c.name;
    }
}

// The rule is a static function of the file's text and the set voltage, so it is tested without a
// window or program state. "- 1000" against 1000 is no difference since the sign is dropped, while
// "+ 5" against 0 is one: the exemption applies to a zero in the file, not to a zero that is set.
TEST(SafetyCheckRule, TheVoltageIsHighlightedWhenItDiffersAndIsNotZero) {
    EXPECT_TRUE(SafetyWindow::VoltageHighlighted(QStringLiteral("- 1200"), 1000));
    EXPECT_FALSE(SafetyWindow::VoltageHighlighted(QStringLiteral("- 1000"), 1000)) << "the sign counts not";
    EXPECT_FALSE(SafetyWindow::VoltageHighlighted(QStringLiteral("+ 0"), 1000));
    EXPECT_TRUE(SafetyWindow::VoltageHighlighted(QStringLiteral("+ 5"), 0));
}

TEST_F(SafetyCheck, EachSupplyBoxReadsOnOrOff) {
    // A single bit, 0x80, belongs to the last of the four boxes. The other three must read "off"
    // in red while this one reads "on" in green.
    File("+ 0", "unused", 0x80, 0); // -24 V alone
    SafetyWindow window;
    const char* expected[4] = {"off", "off", "off", "on"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(window.LabelState[size_t(k)]->text(), QString::fromLatin1(expected[k])) << k;
        EXPECT_EQ(TextColour(window.LabelState[size_t(k)]), k == 3 ? QColor(0, 255, 0) : QColor(255, 0, 0));
    }
}

TEST_F(SafetyCheck, EscAndCancelLeaveTheReadingUnconfirmed) {
    File("+ 700", "unused", 0, 0);
    {
        SafetyWindow window;
        window.show();
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
    {
        SafetyWindow window;
        window.show();
        QTest::mouseClick(window.CommandCancel, Qt::LeftButton);
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
    // Checked once for both windows: the flag was false at the start, and neither Esc nor Cancel
    // may have set it.
    EXPECT_FALSE(S().spectrumFile.bContinueConfirmed);
}

class ShapingTimeChoice : public testing_support::VeltraTest {
protected:
    // Times are whole numbers in tenths of a microsecond, in the file's value as in the window's
    // two choices: 15 is 1.5 µs and 260 is 26.0 µs.
    void FileValue(int tenths) {
        S().spectrumFile.FileShapingTime = static_cast<int16_t>(tenths);
        S().spectrumFile.bContinueConfirmed = false;
    }
};

TEST_F(ShapingTimeChoice, PreselectsTheNearerTimeAndATieTheFirst) {
    // The smaller distance wins. 15 lies 5 from both 10 and 20, and the tie goes to the first; 16
    // is 6 and 4 away, so the second; 25 lies above both and is nearer to 20; 12 is 2 from 10 but
    // 248 from 260.
    struct Case {
        int file, lo, hi;
        bool second;
        const char* hiCaption;
    } cases[] = {{15, 10, 20, false, "2.0 µs"},
                 {16, 10, 20, true, "2.0 µs"},
                 {25, 10, 20, true, "2.0 µs"},
                 {12, 10, 260, false, "26.0 µs"}};
    for (const Case& c : cases) {
        FileValue(c.file);
        ShapingTimeWindow window(c.lo, c.hi);
        EXPECT_EQ(window.OptionShapingTime[0]->text(), QStringLiteral("1.0 µs"));
        // The caption contains a µ, which takes two bytes in UTF-8; read as Latin-1 it would
        // become two characters and never match.
        EXPECT_EQ(window.OptionShapingTime[1]->text(), QString::fromUtf8(c.hiCaption));
        EXPECT_EQ(window.OptionShapingTime[1]->isChecked(), c.second) << c.file;
        EXPECT_EQ(window.OptionShapingTime[0]->isChecked(), !c.second) << c.file;
    }
}

TEST_F(ShapingTimeChoice, TheMessageNamesTheFilesTime) {
    FileValue(15);
    ShapingTimeWindow window(10, 20);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Set shaping time"));
    EXPECT_EQ(
        window.LabelMessage->text(),
        QStringLiteral("The shaping time read from the spectrum file is equal to 1.5 µs,\nbut the connected "
                       "Qorn only supports these both shaping times:"));
}

TEST_F(ShapingTimeChoice, EnterContinuesWithTheChoiceAndEscCancels) {
    FileValue(16);
    {
        ShapingTimeWindow window(10, 20);
        window.show();
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_EQ(window.result(), QDialog::Accepted);
        // 16 is nearer to 20, so the second time is preselected and Return stores it without any
        // choice being made. The file's value is overwritten in place.
        EXPECT_EQ(S().spectrumFile.FileShapingTime, 20);
        EXPECT_TRUE(S().spectrumFile.bContinueConfirmed);
    }
    // Needed again because the window before replaced the value with 20 and set the confirmation.
    FileValue(16);
    {
        ShapingTimeWindow window(10, 20);
        window.show();
        // Selecting an option changes nothing outside the window. After this click on 1.0 µs and
        // Esc, the stored value is still 16 and not 10.
        QTest::mouseClick(window.OptionShapingTime[0], Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_EQ(S().spectrumFile.FileShapingTime, 16) << "Cancel keeps the file's value";
        EXPECT_FALSE(S().spectrumFile.bContinueConfirmed);
    }
    // 26 is 16 away from 10 and 234 from 260, so the first time is already preselected; clicking
    // it and then Continue stores 10.
    FileValue(26);
    ShapingTimeWindow window(10, 260);
    window.show();
    QTest::mouseClick(window.OptionShapingTime[0], Qt::LeftButton);
    QTest::mouseClick(window.CommandOk, Qt::LeftButton);
    EXPECT_EQ(S().spectrumFile.FileShapingTime, 10);
}

// Return presses the button that has the focus, reached by Tab: Cancel cancels the reading, though
// Continue is the default button.
TEST_F(ShapingTimeChoice, ReturnPressesTheFocusedButton) {
    struct Case {
        const char* name;
        // Null means that no Tab is pressed and Return goes to whatever has the focus when the
        // window opens.
        const char* button; // Tab to it first
        int result;
    };
    const Case cases[] = {
        {"Return on the option", nullptr, QDialog::Accepted},
        {"Continue", "CommandOk", QDialog::Accepted},
        {"Cancel", "CommandCancel", QDialog::Rejected},
    };
    for (const Case& c : cases) {
        FileValue(16);
        testing_support::UserInput input;
        // No fixed keys are queued here. The callback gets the window once it is shown, because
        // the way to a button has to be found by pressing Tab until it has the focus.
        input.AnswerNext({}, [&](QWidget& shown) {
            if (c.button) {
                ASSERT_TRUE(input.TabTo(*shown.findChild<QPushButton*>(c.button))) << c.name;
            }
            input.Key(Qt::Key_Return);
        });
        ShapingTimeWindow window(10, 20);
        EXPECT_EQ(window.exec(), c.result) << c.name;
        // The confirmation must agree with the dialog's result: set when accepted, still false
        // from FileValue when rejected.
        EXPECT_EQ(S().spectrumFile.bContinueConfirmed, c.result == QDialog::Accepted) << c.name;
        EXPECT_TRUE(input.AllAnswered()) << c.name;
    }
}

} // namespace
