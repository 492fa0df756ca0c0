/*
 * Drives two small modal boxes with simulated mouse and key input: one picks 3 or 5 point
 * smoothing, the other shows the program's name and version. The smoothing tests pass data through
 * SmoothPoints in the program state, which decides the option a new box offers and takes the
 * result when the box closes, with -1 for a cancel. Calls in a test therefore build on each other,
 * and their order matters. The version box is run through the modal handler, which closes it in a
 * different way on each pass.
 */
#include "core/HelpWindow.h"
#include "core/UiSeams.h"
#include "main_window/InfoWindow.h"
#include "main_window/SmoothWindow.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Builds a new box for each choice while SmoothPoints lives on in the program state, so a test can
// follow what one run leaves for the next.
class SmoothWindowTest : public testing_support::VeltraTest {
protected:
    // Runs the box as the smooth command does, with `operate` as the operator.
    int16_t Choose(const std::function<void(main_window::SmoothWindow&)>& operate) {
        main_window::SmoothWindow box(&mainWindow);
        box.show();
        // Has to be read before the operator acts, since a click on an option changes what is
        // checked.
        offered = box.OptionSmooth1->isChecked() ? 5 : 3;
        operate(box);
        return S().main.SmoothPoints;
    }

    QWidget mainWindow;
    // The number of points the box had preselected when it opened, 3 or 5; it is not the result of
    // the choice.
    int offered = 0;
};

// Starting from 0 the box offers 3. Choosing 5 stores 5, so the next box offers 5 and a plain OK
// keeps it. The cancelled box still offers 5, because -1 is stored only as it ends; the box after
// it finds -1 and falls back to 3.
TEST_F(SmoothWindowTest, OffersTheLastChoiceAndThreeOtherwise) {
    EXPECT_EQ(S().main.SmoothPoints, 0);
    auto okWithFive = [](main_window::SmoothWindow& box) {
        // Clicks near the left edge because a radio button reacts only over its indicator and
        // text, and the default click point, the centre of the widget, can lie beyond them.
        QTest::mouseClick(box.OptionSmooth1, Qt::LeftButton, {}, QPoint(8, box.OptionSmooth1->height() / 2));
        QTest::mouseClick(box.CommandOk, Qt::LeftButton);
    };
    auto cancel = [](main_window::SmoothWindow& box) {
        QTest::mouseClick(box.CommandCancel, Qt::LeftButton);
    };
    auto ok = [](main_window::SmoothWindow& box) { QTest::mouseClick(box.CommandOk, Qt::LeftButton); };

    EXPECT_EQ(Choose(okWithFive), 5);
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(Choose(ok), 5);
    EXPECT_EQ(offered, 5);
    EXPECT_EQ(Choose(cancel), -1);
    EXPECT_EQ(offered, 5);
    EXPECT_EQ(Choose(ok), 3);
    EXPECT_EQ(offered, 3) << "after a cancel it offers 3 again";
}

TEST_F(SmoothWindowTest, EscAndTheCloseBoxCancelAndEnterPressesNothing) {
    EXPECT_EQ(Choose([](main_window::SmoothWindow& box) { QTest::keyClick(&box, Qt::Key_Escape); }), -1);
    EXPECT_EQ(Choose([](main_window::SmoothWindow& box) { box.close(); }), -1);
    // Replaces the -1 of the cancels above, so that the box starts on 3 points and the final 5 can
    // come only from the click on the other option followed by OK.
    S().main.SmoothPoints = 3;
    EXPECT_EQ(Choose([](main_window::SmoothWindow& box) {
                  box.OptionSmooth0->setFocus();
                  QTest::keyClick(&box, Qt::Key_Return);
                  EXPECT_TRUE(box.isVisible()) << "Enter is no OK";
                  QTest::mouseClick(box.OptionSmooth1, Qt::LeftButton, {},
                                    QPoint(8, box.OptionSmooth1->height() / 2));
                  QTest::mouseClick(box.CommandOk, Qt::LeftButton);
              }),
              5);
}

// Return presses the button that has the focus, reached by Tab; on an option it presses nothing, as no button
// is the default one.
TEST_F(SmoothWindowTest, ReturnPressesTheFocusedButtonOnly) {
    struct Case {
        const char* name;
        // Null leaves the focus on the option, where the box puts it at the start.
        const char* button; // Tab to it first
        testing_support::Stroke key;
        int result;
        int16_t points;
    };
    const Case cases[] = {
        {"Return on the option", nullptr, {Qt::Key_Return}, QDialog::Rejected, -1},
        {"OK", "CommandOk", {Qt::Key_Return}, QDialog::Accepted, 3},
        {"OK by Enter of the keypad", "CommandOk", {Qt::Key_Enter, Qt::KeypadModifier}, QDialog::Accepted, 3},
        {"Cancel", "CommandCancel", {Qt::Key_Return}, QDialog::Rejected, -1},
    };
    for (const Case& c : cases) {
        // Clears the result of the case before. Without this the second OK case would find the 3
        // of the first and pass even if its key stored nothing.
        S().main.SmoothPoints = 0;
        testing_support::UserInput input;
        // The answer is queued before exec(), which blocks until the box closes.
        input.AnswerNext({}, [&](QWidget& shown) {
            EXPECT_TRUE(shown.findChild<QRadioButton*>("OptionSmooth(0)")->hasFocus()) << c.name;
            if (c.button) {
                ASSERT_TRUE(input.TabTo(*shown.findChild<QPushButton*>(c.button))) << c.name;
            }
            input.Key(c.key.key, c.key.modifiers);
            // Return must leave the box open here, so Escape ends it; the Rejected and -1 expected
            // for this case come from Escape, not from Return.
            if (!c.button) {
                EXPECT_TRUE(shown.isVisible()) << "Return on the option pressed a button";
                input.Key(Qt::Key_Escape);
            }
        });
        main_window::SmoothWindow box(&mainWindow);
        EXPECT_EQ(box.exec(), c.result) << c.name;
        EXPECT_EQ(S().main.SmoothPoints, c.points) << c.name;
        // Guards against a box that closed without the queued input having run.
        EXPECT_TRUE(input.AllAnswered()) << c.name;
    }
}

TEST_F(SmoothWindowTest, HelpAndF1OpenItsPageAndTheBoxStays) {
    core::InstallHelpKey();
    Choose([](main_window::SmoothWindow& box) {
        EXPECT_EQ(box.windowTitle(), "Smooth");
        EXPECT_EQ(box.findChild<QGroupBox*>("FrameOptions")->title(), "Options");
        EXPECT_EQ(box.findChild<QRadioButton*>("OptionSmooth(0)")->text(), "&3 - point");
        EXPECT_EQ(box.findChild<QRadioButton*>("OptionSmooth(1)")->text(), "&5 - point");
        QTest::mouseClick(box.CommandHelp, Qt::LeftButton);
        QTest::keyClick(&box, Qt::Key_F1);
        EXPECT_TRUE(box.isVisible());
        QTest::mouseClick(box.CommandOk, Qt::LeftButton);
    });
    // Two equal entries are expected: one from the Help button and one from F1.
    EXPECT_EQ(seams.helpContexts, (std::vector<int>{main_window::kSmoothWindowHelpContext,
                                                    main_window::kSmoothWindowHelpContext}));
    EXPECT_EQ(core::HelpPage(main_window::kSmoothWindowHelpContext), QUrl("qrc:/help/smoothing.html"));
}

// The second number is padded to two digits and the third to four, while the first is left as it
// is: 3, 5, 12 gives 3.05.0012.
TEST(InfoWindowVersionTest, VersionTextHasItsFixedWidths) {
    EXPECT_EQ(main_window::VersionText(3, 5, 12), "Version 3.05.0012");
    EXPECT_EQ(main_window::VersionText(0, 1, 0), "Version 0.01.0000");
    EXPECT_EQ(main_window::VersionText(12, 34, 5678), "Version 12.34.5678");
}

class InfoWindowTest : public testing_support::VeltraTest {};

TEST_F(InfoWindowTest, ShowsTitleAndVersionInItsFixedLayoutAndClosesByOkEnterOrEsc) {
    // Key 0 stands for a mouse click on OK; the other two are pressed on the dialog itself.
    for (const int key : {0, int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        main_window::InfoWindow box;
        core::InstallModalHandler([&](QDialog& d) {
            d.show();
            if (key == 0)
                QTest::mouseClick(box.CommandOk, Qt::LeftButton);
            else
                QTest::keyClick(&d, Qt::Key(key));
            EXPECT_FALSE(d.isVisible()) << key;
            return d.result();
        });
        core::RunModal(box);
        // The handler refers to this pass's box and key, so it is removed before they go out of
        // scope.
        core::InstallModalHandler(nullptr);
        EXPECT_EQ(box.LabelAppName->text(), "Veltra for Inspectors");
        EXPECT_TRUE(box.LabelVersion->text().startsWith("Version "));
        // Compares only the length, 17 characters, so a new version number does not break the test
        // as long as its first part keeps one digit.
        EXPECT_EQ(box.LabelVersion->text().size(), QStringLiteral("Version 0.00.0000").size());
        EXPECT_EQ(box.CommandOk->geometry(), QRect(180, 110, 111, 31));
        EXPECT_EQ(box.LabelAppName->geometry(), QRect(80, 20, 221, 21));
        EXPECT_EQ(box.PictureIcon->geometry(), QRect(20, 30, 32, 32));
        EXPECT_EQ(box.PictureKorvel->pos(), QPoint(310, 25));
        EXPECT_LE(box.PictureKorvel->geometry().right(), box.width());
        EXPECT_EQ(box.LabelAppName->font().pixelSize(), 16);
    }
}

} // namespace
