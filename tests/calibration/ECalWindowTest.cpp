// Analysis > Energy calibration: the calibration dialog with its pairs and coefficients dialogs, against a
// simulated analyser.
#include "calibration/ECalWindow.h"
#include "calibration/ECal1Window.h"
#include "calibration/ECal2Window.h"
#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "core/UserData.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/calibration/ReferenceLinePick.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace {

using calibration::ECal1Window;
using calibration::ECal2Window;
using calibration::ECalWindow;
using devlink::Routine;

// The formula for the pairs 100/300 and 200/600, which several tests store or type: (600 - 300) /
// (200 - 100) = 3, and 300 - 3 * 100 = 0.
const char* const kThreeKevPerChannel = "E = 3.000 keV/Ch * N + 0.000 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2";

// Starts the program on a simulated analyser and drives the dialogs through nested handlers: the
// outer one gets the calibration dialog, and an inner one the method dialog opened from it. Tests
// look at the working copy inside the handlers, and at the record and the analyser's user words
// after Open returns.
class ECalWindowTest : public testing_support::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        StartLastUsed(devlink::sim::DefaultProfile());
    }
    // The live record, not a copy: writing to it prepares what the dialog finds on opening. It
    // outlives the main window, so it can be used after window.reset().
    core::SpectrumRecord& Record() { return S().main.tSpectrum; }
    // The handler has to be in place before the command opens the dialog, and it has to close the
    // dialog again, or the checks after Open would not be reached.
    void Open(std::function<void(ECalWindow&)> operate) {
        Operate<ECalWindow>(std::move(operate));
        Command("CmdAnalysisECalibration");
    }
    // Picks a method and runs its dialog, handled by `operate`.
    template <class D> void RunMethod(ECalWindow& d, int method, std::function<void(D&)> operate) {
        // The option decides which dialog CommandECal opens, so D has to fit the method:
        // ECal1Window for 0, ECal2Window for 2.
        Click(d.OptionMethod[size_t(method)]);
        Operate<D>(std::move(operate));
        Click(d.CommandECal);
    }
    // The text and the red marking of an energy box are checked on its inner line edit, not on the
    // combo box itself.
    static QLineEdit* Energy(ECal1Window& p, int i) { return p.ComboEnergy[size_t(i)]->lineEdit(); }
    static void TypePoint(ECal1Window& p, int i, const QString& channel, const QString& energy) {
        Type(p.TextChannel[size_t(i)], channel);
        Type(p.ComboEnergy[size_t(i)], energy);
    }
    // Sets the points only. The active coefficients, the method and the analyser's words stay as
    // they were; the dialog works out its calibration from the points, and tests that depend on
    // the method set it themselves.
    void SetStored(std::array<float, 3> ch, std::array<float, 3> kev, int points) {
        Record().fECalManCh = ch;
        Record().fECalManKev = kev;
        Record().nECalPoints = int16_t(points);
    }
};

TEST_F(ECalWindowTest, AResetCalibrationOpensRedUntilPairsCalibrateThenOkCommitsAndWritesTheWords) {
    core::ResetEnergyCalibrationInMemory(Record());
    injector->ClearLog();
    Open([&](ECalWindow& d) {
        EXPECT_EQ(d.windowTitle(), "Energy calibration");
        EXPECT_TRUE(d.OptionMethod[1]->isChecked()); // a reset means graphical
        EXPECT_EQ(d.LabelECal->text(), "Energy calibration is missing or not meaningful!");
        EXPECT_TRUE(IsRed(d.LabelECal));
        EXPECT_FALSE(d.CommandOk->isEnabled());
        EXPECT_FALSE(d.CheckUseECal->isChecked());
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            EXPECT_EQ(p.windowTitle(), "Channel/Energy pairs input");
            EXPECT_FALSE(p.CommandOk->isEnabled());
            // The third row stays disabled until its check box is ticked.
            EXPECT_FALSE(p.ComboEnergy[2]->isEnabled());
            TypePoint(p, 0, "100", "300");
            TypePoint(p, 1, "200", "600");
            Click(p.CommandOk);
        });
        EXPECT_EQ(d.LabelECal->text().toStdString(), kThreeKevPerChannel);
        EXPECT_FALSE(IsRed(d.LabelECal));
        // Nobody ticked the box: returning from the method dialog with a usable calibration does
        // it.
        EXPECT_TRUE(d.CheckUseECal->isChecked());
        EXPECT_EQ(Record().fECalActSlope, 0); // nothing committed before OK
        Click(d.CommandOk);
    });
    EXPECT_EQ(Record().nECalMethod, 0);
    EXPECT_EQ(Record().nECalPoints, 2);
    EXPECT_TRUE(Record().bEnergyAxis);
    EXPECT_FLOAT_EQ(Record().fECalActSlope, 3);
    EXPECT_FLOAT_EQ(Record().fECalFitSlope, 3);
    EXPECT_EQ(Record().fECalManCh, (std::array<float, 3>{100, 200, 0}));
    using qornfncs::FloatToUserData;
    // Words 12 and 13 hold the channels of points 1 and 2, words 14 and 15 their energies, encoded
    // by FloatToUserData.
    EXPECT_EQ(Analyser().UserWord(12), FloatToUserData(100));
    EXPECT_EQ(Analyser().UserWord(13), FloatToUserData(200));
    EXPECT_EQ(Analyser().UserWord(14), FloatToUserData(300));
    EXPECT_EQ(Analyser().UserWord(15), FloatToUserData(600));
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_TRUE(window->TimerComm->isActive());

    // The analyser keeps the calibration for the next start.
    window.reset();
    // With the memory cleared, the values checked below can only have come from the analyser.
    core::ResetEnergyCalibrationInMemory(Record());
    Start();
    ASSERT_TRUE(S().core.bMcaOnline);
    EXPECT_FLOAT_EQ(Record().fECalActSlope, 3);
    EXPECT_EQ(Record().fECalManKev, (std::array<float, 3>{300, 600, 0}));
}

TEST_F(ECalWindowTest, CancelKeepsTheRecordAndTheAnalyserWhateverTheMethodDialogDid) {
    SetStored({100, 200, 0}, {300, 600, 0}, 2);
    Record().nECalMethod = 0;
    Record().bEnergyAxis = false;
    // A copy by value, since Record() itself would follow a wrong commit and the comparison would
    // still pass.
    const core::SpectrumRecord before = Record();
    injector->ClearLog();
    Open([&](ECalWindow& d) {
        EXPECT_EQ(d.LabelECal->text().toStdString(), kThreeKevPerChannel);
        EXPECT_FALSE(d.CheckUseECal->isChecked()); // the stored axis setting
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            // Moves point 2 from channel 200 to 400: (600 - 300) / (400 - 100) = 1 keV per
            // channel, and 300 - 1 * 100 = 200 keV offset. The method dialog's OK changes the
            // working copy only.
            TypePoint(p, 1, "400", "600");
            Click(p.CommandOk);
        });
        EXPECT_EQ(d.LabelECal->text().toStdString(),
                  "E = 1.000 keV/Ch * N + 200.000 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(Record().fECalManCh, before.fECalManCh);
    EXPECT_EQ(Record().fECalActSlope, before.fECalActSlope);
    // SetStored did not touch the analyser, so its words start at 0, and any write by the dialog
    // would show here.
    for (int word = 10; word <= 15; ++word) {
        EXPECT_EQ(Analyser().UserWord(word), 0) << word;
    }
}

TEST_F(ECalWindowTest, SwitchingMethodsRecomputesAndACancelledMethodDialogTicksTheAxisAgain) {
    SetStored({100, 200, 0}, {300, 600, 0}, 2);
    Record().fECalInpSlope = 0.5F;
    Record().fECalInpOffset = -2;
    // Method 2 makes the dialog open on the typed coefficients, although the record also holds two
    // usable points.
    Record().nECalMethod = 2;
    Record().bEnergyAxis = true;
    Open([&](ECalWindow& d) {
        EXPECT_EQ(d.LabelECal->text().toStdString(),
                  "E = 0.500 keV/Ch * N - 2.000 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2");
        d.CheckUseECal->setChecked(false);
        Click(d.OptionMethod[0]);
        EXPECT_EQ(d.LabelECal->text().toStdString(), kThreeKevPerChannel);
        EXPECT_FALSE(d.CheckUseECal->isChecked()); // the option leaves the box alone
        // Even a cancelled method dialog ticks the axis box on return, while the calibration stays
        // as it was.
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) { Click(p.CommandCancel); });
        EXPECT_TRUE(d.CheckUseECal->isChecked());
        EXPECT_EQ(d.LabelECal->text().toStdString(), kThreeKevPerChannel);
        Click(d.OptionMethod[2]);
        Click(d.CommandOk);
    });
    EXPECT_EQ(Record().nECalMethod, 2);
    EXPECT_FLOAT_EQ(Record().fECalActSlope, 0.5F);
    EXPECT_FLOAT_EQ(Record().fECalFitOffset, -2);
    // The channel word stays 0 although the record still holds the point at channel 100. With
    // typed coefficients word 14 carries the slope, where the pairs method keeps the first energy,
    // so these words can only be read together with the method.
    EXPECT_EQ(Analyser().UserWord(12), 0);
    EXPECT_EQ(Analyser().UserWord(14), qornfncs::FloatToUserData(0.5F));
}

TEST_F(ECalWindowTest, PairsDialogChecksEveryBoxAndOrdersThreePoints) {
    // Both energies are reference lines, but they fall from 661.657 to 208 keV while the channels
    // rise. Each box is valid by itself, and the pair is not.
    SetStored({100, 300, 0}, {661.657F, 208, 0}, 2);
    Open([&](ECalWindow& d) {
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            // Stored energies select their reference lines; the text drops the nuclide.
            EXPECT_EQ(p.ComboEnergy[0]->currentIndex(), 6);
            EXPECT_EQ(Energy(p, 0)->text(), "  661.657");
            EXPECT_EQ(p.ComboEnergy[1]->currentIndex(), 4);
            EXPECT_EQ(p.TextChannel[0]->text(), "100.00");
            EXPECT_EQ(p.ComboEnergy[2]->currentText(), "    0.000");
            EXPECT_FALSE(p.CommandOk->isEnabled()); // energies fall as the channels rise

            // `typed` receives the keys, while `shown` turns red; for an energy these are the
            // combo box and its line edit.
            struct Box {
                const char* name;
                QWidget* typed;
                QLineEdit* shown;
                QString inRange, outOfRange;
            };
            // The last value in range and the first one tried beyond it. Channels end at 4095, the
            // last of 4096.
            const Box boxes[] = {{"channel", p.TextChannel[0], p.TextChannel[0], "4095", "4095.01"},
                                 {"energy", p.ComboEnergy[0], Energy(p, 0), "9999.999", "10000"}};
            TypePoint(p, 1, "300", "900");
            for (const Box& b : boxes) {
                SCOPED_TRACE(b.name);
                Type(b.typed, b.inRange);
                // Red marks only a value out of its own range. With channel 4095 typed, point 1
                // lies above point 2 in channel but below it in energy, and the box still is not
                // red.
                EXPECT_FALSE(IsRed(b.shown));
                Type(b.typed, b.outOfRange);
                EXPECT_TRUE(IsRed(b.shown));
                EXPECT_FALSE(p.CommandOk->isEnabled());
                // Puts the box back to a valid value, so that the next box is tested alone. After
                // both rounds the points are 100/100 and 300/900, which calibrate.
                Type(b.typed, "100");
            }
            EXPECT_TRUE(p.CommandOk->isEnabled());
            // "," is a decimal point; a second one is refused.
            Type(p.TextChannel[0], "1,5.5");
            // The comma enters as a point, the typed point is then dropped as a second one, and
            // the digits after it still count.
            EXPECT_EQ(p.TextChannel[0]->text(), "1.55");
            // Equal channels never calibrate.
            TypePoint(p, 0, "300", "100");
            EXPECT_FALSE(p.CommandOk->isEnabled());

            // Entered out of order on purpose: the highest point first, then the lowest, then the
            // middle one.
            TypePoint(p, 0, "800", "2400");
            TypePoint(p, 1, "200", "600");
            Click(p.Check3rdPoint);
            EXPECT_TRUE(p.ComboEnergy[2]->isEnabled());
            // Ordered by channel, the energies would run 600, 100, 2400. With 1500 at channel 500
            // they rise again, and all three points lie on 3 keV per channel.
            TypePoint(p, 2, "500", "100"); // energies must rise with the channels
            EXPECT_FALSE(p.CommandOk->isEnabled());
            TypePoint(p, 2, "500", "1500");
            EXPECT_TRUE(p.CommandOk->isEnabled());
            Click(p.CommandOk);
        });
        // On OK the pairs dialog hands over the points as lowest, highest, middle, with the
        // energies moved along with their channels.
        EXPECT_EQ(d.fTempECalManCh1, 200);
        EXPECT_EQ(d.fTempECalManCh2, 800);
        EXPECT_EQ(d.fTempECalManCh3, 500);
        EXPECT_EQ(d.fTempECalManKev1, 600);
        EXPECT_EQ(d.fTempECalManKev2, 2400);
        EXPECT_EQ(d.fTempECalManKev3, 1500);
        EXPECT_EQ(d.nTempECalPoints, 3);
        Click(d.CommandOk);
    });
    EXPECT_EQ(Record().nECalPoints, 3);
    EXPECT_FLOAT_EQ(Record().fECalFitSlope, 3); // the line joins the lowest and the highest point
}

TEST_F(ECalWindowTest, TypedEnergiesFollowTheBoxRulesWhereverTheFocusComesFrom) {
    SetStored({100, 200, 0}, {661.657F, 600, 0}, 2);
    Open([&](ECalWindow& d) {
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            // A click into the box selects its text, so the typing replaces it; "," is a decimal point.
            Type(p.ComboEnergy[1], "661,7");
            // While the box has the focus the text stays as typed; the padding and the three
            // decimals come only on leaving.
            EXPECT_EQ(Energy(p, 1)->text(), "661.7");
            // Leaving rewrites the text with three decimals, right-aligned in nine characters.
            testing_support::TypeText(QStringLiteral("\t"));
            EXPECT_EQ(Energy(p, 1)->text(), "  661.700");
            // Entering by Tab selects the text as well; a second point and a letter are refused.
            testing_support::EnterBox(*p.TextChannel[1]);
            testing_support::TypeText(QStringLiteral("\t"));
            ASSERT_TRUE(p.ComboEnergy[1]->hasFocus());
            // The second point and the x are dropped one by one, and the 3 between them is kept,
            // which gives 1460.83.
            testing_support::TypeText(QStringLiteral("1460.8.3x"));
            EXPECT_EQ(Energy(p, 1)->text(), "1460.83");
            Click(p.CommandOk);
        });
        EXPECT_FLOAT_EQ(d.fTempECalManKev1, 661.657F);
        EXPECT_FLOAT_EQ(d.fTempECalManKev2, 1460.83F);
        Click(d.CommandCancel);
    });
}

// A row picked from an energy box's list, by keys or by the mouse, is taken by one Return, which presses OK;
// the typed energy stays as typed while the list is open and is rewritten only when the box is left.
TEST_F(ECalWindowTest, OneReturnAfterAPickedReferenceLinePressesOk) {
    struct Case {
        const char* how;
        bool mouse;
        // Index of the energy box, counted from 0; `row` is the place in the reference list, where
        // 0 is the empty choice.
        int point;
        int row;
        std::array<float, 2> stored; // keV of points 1 and 2
    };
    // Points 1 and 2 open at 59.541 and 661.657 keV on channels 100 and 300: OK is enabled.
    const Case cases[] = {{"Co60 by keys", false, 1, 7, {59.541F, 1332.492F}},
                          {"Ra226 by the mouse", true, 1, 5, {59.541F, 609.31F}},
                          {"Co57 by keys", false, 0, 2, {122.061F, 661.657F}},
                          {"U235 by the mouse", true, 0, 3, {185.73F, 661.657F}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SetStored({100, 300, 0}, {59.541F, 661.657F, 0}, 2);
        Open([&](ECalWindow& d) {
            RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
                ASSERT_TRUE(p.CommandOk->isEnabled());
                testing_support::UserInput input;
                QComboBox& box = *p.ComboEnergy[size_t(c.point)];
                testing_support::EnterBox(box);
                if (c.mouse)
                    calibration_test::PickByMouse(input, box, c.row);
                else
                    calibration_test::PickByKeys(input, box, c.row);
                EXPECT_EQ(box.currentIndex(), c.row);
                EXPECT_EQ(box.lineEdit()->selectedText(), box.lineEdit()->text())
                    << "the picked row stands selected, for the next key to replace";
                // The picked energies keep the rise over the channels: those for point 1 lie below
                // 661.657 keV, those for point 2 above 59.541. Without that, Return would find OK
                // disabled.
                ASSERT_TRUE(p.CommandOk->isEnabled());
                input.Key(Qt::Key_Return);
                EXPECT_FALSE(p.isVisible()) << "one Return presses OK";
                // Closes a dialog that ignored Return, so that the test reports the failure and
                // does not hang in the open dialog.
                if (p.isVisible())
                    Click(p.CommandCancel);
            });
            EXPECT_EQ(d.fTempECalManKev1, c.stored[0]);
            EXPECT_EQ(d.fTempECalManKev2, c.stored[1]);
            EXPECT_EQ(d.fTempECalManCh1, 100);
            EXPECT_EQ(d.fTempECalManCh2, 300);
            // Cancelling keeps the picked energies out of the record; the test needs only the
            // working copy.
            Click(d.CommandCancel);
        });
    }

    SetStored({100, 300, 0}, {59.541F, 661.657F, 0}, 2);
    Open([&](ECalWindow& d) {
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            testing_support::UserInput input;
            // A single digit shows clearly whether the box has rewritten its text: left as typed
            // it is "5", rewritten it would be padded and carry three decimals.
            Type(p.ComboEnergy[0], "5");
            calibration_test::OpenListByKeys(input, *p.ComboEnergy[0]);
            EXPECT_EQ(Energy(p, 0)->text(), "5") << "an open list is no leaving of the box";
            input.Key(Qt::Key_Escape);
            EXPECT_FALSE(p.ComboEnergy[0]->view()->isVisible());
            EXPECT_TRUE(p.isVisible()) << "Esc closes the list only";
            EXPECT_EQ(Energy(p, 0)->text(), "5");
            // Lets the closing of the list finish before the next key is typed.
            QCoreApplication::processEvents();
            // The digit is appended, so closing the list must not select the text again; otherwise
            // the 0 would replace the 5.
            testing_support::TypeText(QStringLiteral("0"));
            EXPECT_EQ(Energy(p, 0)->text(), "50") << "the typing goes on behind the closed list";
            input.Key(Qt::Key_Tab);
            EXPECT_EQ(Energy(p, 0)->text(), "   50.000");
            Click(p.CommandCancel);
        });
        Click(d.CommandCancel);
    });
}

// The pairs dialog opens with the first channel box focused, so that a channel typed at once goes into it;
// Tab walks the rows in their order, the third point's check box before its row.
TEST_F(ECalWindowTest, ThePairsDialogTakesAChannelTypedAtOnce) {
    SetStored({100, 300, 0}, {59.541F, 661.657F, 0}, 2);
    Open([&](ECalWindow& d) {
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            testing_support::UserInput input;
            // The window takes the keyboard, and its box selects its text a moment after, before the first
            // key.
            QCoreApplication::processEvents();
            // A second pass for what the first one may have queued, such as the selection of the
            // text. Without the selection, 120 would be inserted into the stored channel and not
            // replace it.
            QCoreApplication::processEvents();
            ASSERT_TRUE(p.TextChannel[0]->hasFocus());
            testing_support::TypeText(QStringLiteral("120"));
            EXPECT_EQ(p.TextChannel[0]->text(), "120");
            // The walk ends at the check box: with two points stored, the third row behind it is
            // disabled.
            for (QWidget* next : std::initializer_list<QWidget*>{p.ComboEnergy[0], p.TextChannel[1],
                                                                 p.ComboEnergy[1], p.Check3rdPoint}) {
                input.Key(Qt::Key_Tab);
                EXPECT_TRUE(next->hasFocus()) << next->objectName().toStdString();
            }
            Click(p.CommandCancel);
        });
        Click(d.CommandCancel);
    });
}

TEST_F(ECalWindowTest, AFaultyThirdPointNeverCommitsEvenWhenARowIsPicked) {
    SetStored({100, 200, 150}, {300, 600, 450}, 3);
    Open([&](ECalWindow& d) {
        RunMethod<ECal1Window>(d, 0, [&](ECal1Window& p) {
            EXPECT_TRUE(p.Check3rdPoint->isChecked());
            EXPECT_TRUE(p.CommandOk->isEnabled());
            // Above 4095, so the third point is faulty while points 1 and 2 still calibrate by
            // themselves.
            Type(p.TextChannel[2], "5000");
            EXPECT_TRUE(IsRed(p.TextChannel[2]));
            p.ComboEnergy[0]->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, which Qt sends only for a choice by the
            // user, so the test sends it to imitate the pick.
            emit p.ComboEnergy[0]->activated(1);
            EXPECT_FALSE(p.CommandOk->isEnabled());
            // Without the third point the first two suffice again.
            Click(p.Check3rdPoint);
            EXPECT_FALSE(p.ComboEnergy[2]->isEnabled());
            // Replaces the picked 59.541 keV, so that points 1 and 2 are 100/300 and 200/600
            // again.
            Type(p.ComboEnergy[0], "300");
            EXPECT_TRUE(p.CommandOk->isEnabled());
            Click(p.CommandOk);
        });
        EXPECT_EQ(d.nTempECalPoints, 2);
        Click(d.CommandCancel);
    });
}

TEST_F(ECalWindowTest, CoefficientsDialogRangesAndSigns) {
    core::ResetEnergyCalibrationInMemory(Record());
    Open([&](ECalWindow& d) {
        RunMethod<ECal2Window>(d, 2, [&](ECal2Window& c) {
            EXPECT_EQ(c.windowTitle(), "Manual coefficents input");
            EXPECT_EQ(c.TextSlope->text(), "0.000");
            // The slope of 0 left by the reset lies below the least allowed 0.001, so the dialog
            // opens with OK disabled.
            EXPECT_TRUE(IsRed(c.TextSlope));
            EXPECT_FALSE(c.CommandOk->isEnabled());
            struct Case {
                QLineEdit* box;
                const char* typed;
                bool red;
            };
            // The slope may run from 0.001 to 9999.999 and the offset from -9999.999 to 9999.999.
            // The last slope case is a valid one, so that in the offset cases the OK button
            // depends on the offset alone.
            const Case cases[] = {{c.TextSlope, "0.001", false},      {c.TextSlope, "0.0009", true},
                                  {c.TextSlope, "10000", true},       {c.TextSlope, "9999.999", false},
                                  {c.TextOffset, "-9999.999", false}, {c.TextOffset, "-10000", true},
                                  {c.TextOffset, "10000", true},      {c.TextOffset, "-12.5", false}};
            for (const Case& k : cases) {
                SCOPED_TRACE(k.typed);
                Type(k.box, QString::fromLatin1(k.typed));
                EXPECT_EQ(IsRed(k.box), k.red);
                EXPECT_EQ(c.CommandOk->isEnabled(), !IsRed(c.TextSlope) && !IsRed(c.TextOffset));
            }
            Type(c.TextSlope, "-0.5"); // the slope takes no "-"
            EXPECT_EQ(c.TextSlope->text(), "0.5");
            // A "-" in the middle, or a second one, is refused.
            c.TextOffset->setFocus();
            // Position 2 lies inside the number, where no sign may stand. At position 0 a sign
            // could stand, but the text already begins with one.
            c.TextOffset->setCursorPosition(2);
            QTest::keyClick(c.TextOffset, Qt::Key_Minus);
            c.TextOffset->setCursorPosition(0);
            QTest::keyClick(c.TextOffset, Qt::Key_Minus);
            EXPECT_EQ(c.TextOffset->text(), "-12.500"); // rewritten when the focus left it
            Click(c.CommandOk);
        });
        EXPECT_EQ(d.LabelECal->text().toStdString(),
                  "E = 0.500 keV/Ch * N - 12.500 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2");
        EXPECT_TRUE(d.CheckUseECal->isChecked());
        Click(d.CommandOk);
    });
    EXPECT_EQ(Record().nECalMethod, 2);
    EXPECT_FLOAT_EQ(Record().fECalActOffset, -12.5F);
    EXPECT_EQ(Record().fECalActSquare, 0);
}

TEST_F(ECalWindowTest, OfflineOkChangesOnlyTheRecordAndAFailedWriteTakesTheProgramOffline) {
    SetStored({100, 200, 0}, {300, 600, 0}, 2);
    Record().nECalMethod = 0;
    injector->ClearLog();
    // Makes the next write of the user words fail, which happens when OK commits the calibration.
    injector->FailNext(Routine::SetUserData);
    Open([&](ECalWindow& d) { Click(d.CommandOk); });
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_FLOAT_EQ(Record().fECalActSlope, 3); // the record already holds it, the analyser not
    // One attempt and no more: after the failure the program goes offline and does not try the
    // write again.
    EXPECT_EQ(Count(Routine::SetUserData), 1);

    // From here on the program is offline because of the failed write above, which the second half
    // of the test relies on.
    injector->ClearLog();
    Record().bEnergyAxis = false;
    Open([&](ECalWindow& d) {
        d.CheckUseECal->setChecked(true);
        Click(d.CommandOk);
    });
    EXPECT_TRUE(Record().bEnergyAxis);
    EXPECT_EQ(Count(Routine::SetUserData), 0);
}

TEST_F(ECalWindowTest, TheCommandTakesBackTheRoisAndRedrawsOnTheNewAxis) {
    SetStored({100, 200, 0}, {300, 600, 0}, 2);
    Record().bEnergyAxis = false;
    Open([&](ECalWindow& d) {
        // The ROI is put into the visual table while the dialog is open, and the record does not
        // have it yet. The count and the table entry belong together.
        S().visual.nVisualRoiCount = 1;
        S().visual.tVisualRoiTable[0] = {10, 20};
        d.CheckUseECal->setChecked(true);
        Click(d.CommandOk);
    });
    // The command has copied the visual table into the record's list for the MCA view.
    EXPECT_EQ(Record().nRoiCount[core::view::Mca], 1);
    EXPECT_EQ(Record().Roi[core::view::Mca][0].nBegin, 10);
    EXPECT_TRUE(Record().bEnergyAxis);
    // The ROIs go to the analyser along with the calibration, in a word of their own.
    EXPECT_NE(Analyser().UserWord(core::UserDataMcaRois), 0);
}

} // namespace
