// The graphical energy calibration as an inspector reaches it: Analysis > Energy calibration, "graphical
// energy calibration", "Do energy calibration ..."; the peaks are pointed at on a spectrum in memory whose
// peak centres are known, the energies and peak positions answered in the two small questions.
#include "calibration/VisualEcalWindow.h"
#include "calibration/ECalWindow.h"
#include "calibration/PointDialogs.h"
#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "display/BufferedCanvas.h"
#include "display/MainDisplay.h"
#include "display/Palette.h"
#include "display/RoiTableWindow.h"
#include "tests/calibration/ReferenceLinePick.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace {

using calibration::ECal4Window;
using calibration::ECal5Window;
using calibration::ECalWindow;
using calibration::VisualEcalWindow;
namespace step = calibration::step;

// Rows of the reference-line list.
constexpr int kAm241 = 1;
constexpr int kCs137 = 6;
constexpr int kK40 = 8;

struct Peak {
    int centre;
    double sigma;
    double height;
};
// Peak centres in channels; each ROI below lies symmetric around its peak, so its centroid is the centre.
constexpr Peak kAm{126, 4, 3000};
constexpr Peak kCs{1400, 10, 5000};
constexpr Peak kK{3090, 15, 800};
constexpr core::RoiLimits kAmRoi{100, 152};
constexpr core::RoiLimits kKRoi{3020, 3160};

class VisualEcalWindowTest : public testing_support::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        StartLastUsed(devlink::sim::DefaultProfile());
        ASSERT_EQ(S().display.nChannels[core::view::Mca], 4096);
        ASSERT_EQ(S().display.fChannelsPerColumn[core::view::Mca], 8.0F);
        auto row = Record().lData[core::row::Mca];
        std::fill(row.begin(), row.end(), 0u);
        for (int c = 0; c < 4096; ++c) {
            double counts = 20;
            for (const Peak& p : {kAm, kCs, kK}) {
                counts += p.height * std::exp(-std::pow(c - p.centre, 2) / (2 * p.sigma * p.sigma));
            }
            row[size_t(c)] = uint32_t(std::lround(counts));
        }
        Record().nRoiCount[core::view::Mca] = 2;
        Record().Roi[core::view::Mca][0] = kAmRoi;
        Record().Roi[core::view::Mca][1] = kKRoi;
        Record().fECalManCh = {100, 200, 0};
        Record().fECalManKev = {300, 600, 0};
        Record().nECalPoints = 2;
        Record().nECalMethod = 1;
        Record().fECalActSlope = 3;
        Record().fECalActOffset = 0;
        Record().fECalActSquare = 0;
    }
    core::SpectrumRecord& Record() { return S().main.tSpectrum; }

    // Analysis > Energy calibration with the graphical method, its window driven by `drive`; `dialog` works
    // the calibration dialog once the window has closed.
    void Calibrate(std::function<void(VisualEcalWindow&)> drive, std::function<void(ECalWindow&)> dialog) {
        Operate<ECalWindow>([&](ECalWindow& d) {
            Click(d.OptionMethod[1]);
            ASSERT_TRUE(d.CommandECal->isEnabled());
            Operate<VisualEcalWindow>(drive);
            Click(d.CommandECal);
            dialog(d);
        });
        Command("CmdAnalysisECalibration");
    }

    // The next energy question is answered with a reference line.
    void AnswerEnergy(int point, int row) {
        Operate<ECal4Window>([point, row](ECal4Window& e) {
            EXPECT_EQ(e.windowTitle(), QStringLiteral("Calibration - Energy %1").arg(point));
            e.ComboEnergy->setCurrentIndex(row);
            Click(e.CommandOk);
        });
    }
    // The next peak-position question is answered with "Centroid", preselected, or "Cursor".
    void AnswerPosition(int point, bool centroid) {
        Operate<ECal5Window>([point, centroid](ECal5Window& e) {
            EXPECT_EQ(e.windowTitle(), QStringLiteral("Calibration - Channel %1").arg(point));
            EXPECT_TRUE(e.OptionPeakPosition[1]->isChecked());
            if (!centroid)
                QTest::keyClick(e.OptionPeakPosition[0], Qt::Key_Space);
            Click(e.CommandOk);
        });
    }

    static int Column() { return core::State().visual.nVisualCursorColumn; }
    // Left or Right held as a user holds it (the steps grow while it repeats), then single steps, until the
    // cursor stands on `column`.
    static void MoveCursorTo(VisualEcalWindow& w, int column) {
        for (int guard = 0; Column() != column && guard < 100; ++guard) {
            const int distance = std::abs(column - Column());
            int presses = 1;
            while ((presses + 1) * (presses + 2) / 2 <= distance)
                ++presses;
            const Qt::Key key = column > Column() ? Qt::Key_Right : Qt::Key_Left;
            for (int i = 0; i < presses; ++i)
                QTest::keyPress(&w, key);
            QTest::keyRelease(&w, key);
        }
        ASSERT_EQ(Column(), column);
    }
    static void Key(VisualEcalWindow& w, Qt::Key key) { QTest::keyClick(&w, key); }
    static void KeyWithShiftHeld(VisualEcalWindow& w, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier);
        QApplication::sendEvent(&w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ShiftModifier);
        QApplication::sendEvent(&w, &release);
    }
    static void Shift(VisualEcalWindow& w, bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                        down ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    }
    // Which of F1 .. F12 are enabled, as "1..456...ab.": a digit or letter for an enabled key.
    static std::string Keys(VisualEcalWindow& w) {
        std::string keys;
        for (int i = 0; i < 12; ++i) {
            const bool on = w.CommandFunctionButton[size_t(i)]->isEnabled();
            EXPECT_EQ(w.LabelFunctionButtons[size_t(i)]->isVisible(), on) << i;
            keys += on ? "123456789abc"[i] : '.';
        }
        return keys;
    }
    static QString Text(QLabel* label) { return label->text(); }
    // Drives the window from its first question to the step `until`, the points Cs-137 (centroid), K-40
    // (centroid) and Am-241 (the cursor on the peak).
    void DriveTo(VisualEcalWindow& w, int until) {
        AnswerEnergy(1, kCs137);
        w.TimerSequence_Timer();
        if (until == step::AwaitChannel1)
            return;
        MoveCursorTo(w, 175); // channel 1400, in no ROI: taken without a question
        AnswerEnergy(2, kK40);
        Key(w, Qt::Key_F11);
        if (until == step::AwaitChannel2)
            return;
        MoveCursorTo(w, 390); // channel 3120, in the K-40 ROI
        AnswerPosition(2, true);
        Key(w, Qt::Key_F11);
        if (until == step::TwoPoints)
            return;
        AnswerEnergy(3, kAm241);
        Key(w, Qt::Key_F5);
        if (until == step::AwaitChannel3)
            return;
        MoveCursorTo(w, 16); // channel 128, in the Am-241 ROI
        AnswerPosition(3, false);
        Key(w, Qt::Key_F11);
    }
};

TEST_F(VisualEcalWindowTest, ThreePeaksPointedAtAreAcceptedLowestHighestMiddleAndCommitted) {
    injector->ClearLog();
    Calibrate(
        [&](VisualEcalWindow& w) {
            EXPECT_EQ(w.windowTitle(), "Graphical energy calibration");
            EXPECT_EQ(w.findChild<QTimer*>("TimerComm"), nullptr); // no analyser behind it
            EXPECT_EQ(w.findChild<QTimer*>("TimerUnload"), nullptr);
            // Before the first question the panel shows the stored points, not calculated.
            EXPECT_EQ(w.CalibrationState(), step::AwaitChannel1);
            EXPECT_EQ(Text(w.LabelChannel[0][1]), "100.00");
            EXPECT_EQ(Text(w.LabelEnergy[1][1]), "600.000 keV");
            EXPECT_EQ(Text(w.LabelResult), "Not calculated.");
            EXPECT_FALSE(w.LabelChannel[2][1]->isEnabled());
            EXPECT_FALSE(w.PictureTip->isVisible());
            EXPECT_EQ(Keys(w), "1....67...bc"); // F7 expands, F8 has nothing to unexpand

            // The first question comes by itself, with the stored energy of point 1 (none of the lines).
            Operate<ECal4Window>([](ECal4Window& e) {
                EXPECT_EQ(e.windowTitle(), "Calibration - Energy 1");
                EXPECT_EQ(e.ComboEnergy->currentIndex(), 0);
                EXPECT_EQ(e.ComboEnergy->currentText(), "  300.000");
                e.ComboEnergy->setCurrentIndex(kCs137);
                Click(e.CommandOk);
            });
            w.TimerSequence_Timer();
            EXPECT_EQ(Text(w.LabelTip), "Move cursor to channel 1\nand press F11.");
            EXPECT_TRUE(w.PictureTip->isVisible());
            // The prompt stands on a panel of its own over the black diagram.
            EXPECT_TRUE(w.PictureTip->autoFillBackground());
            EXPECT_NE(w.PictureTip->palette().color(QPalette::Window), QColor(Qt::black));
            EXPECT_EQ(Text(w.LabelEnergy[0][1]), "661.657 keV");
            EXPECT_EQ(Keys(w), "1....67...bc");

            // The Cs-137 ROI marked here with Shift; the cursor inside it shows its centroid.
            MoveCursorTo(w, 170);
            EXPECT_FALSE(w.PictureTip->isVisible()); // any key hides the prompt
            EXPECT_EQ(Text(w.LabelCursor[1]), "1360");
            EXPECT_EQ(Text(w.LabelCentroid[1]), "(ROI?)");
            EXPECT_FALSE(w.LabelRoi->isVisible());
            Shift(w, true);
            for (int i = 0; i < 10; ++i)
                KeyWithShiftHeld(w, Qt::Key_Right);
            Shift(w, false);
            EXPECT_EQ(S().visual.nVisualRoiCount, 3);
            EXPECT_EQ(Text(w.LabelCursor[1]), "1440");
            EXPECT_EQ(Text(w.LabelRoi), "ROI 2: 1360 - 1440");
            EXPECT_TRUE(w.LabelRoi->isVisible());
            EXPECT_EQ(Text(w.LabelCentroid[1]), " 1400.00");
            EXPECT_FLOAT_EQ(w.fRoiCentroid, 1400);
            EXPECT_EQ(w.ECalInfo->x(), 512 - w.ECalInfo->width() + 3); // cursor on the left half

            AnswerPosition(1, true);
            AnswerEnergy(2, kK40);
            Key(w, Qt::Key_F11);
            EXPECT_EQ(w.CalibrationState(), step::AwaitChannel2);
            EXPECT_EQ(Text(w.LabelChannel[0][1]), "1400.00");
            EXPECT_EQ(Text(w.LabelEnergy[1][1]), "1460.830 keV");
            EXPECT_EQ(Text(w.LabelTip), "Move cursor to channel 2\nand press F11.");

            MoveCursorTo(w, 390);
            EXPECT_EQ(Text(w.LabelRoi), "ROI 3: 3020 - 3160");
            EXPECT_EQ(Text(w.LabelCentroid[1]), " 3090.00");
            EXPECT_EQ(w.ECalInfo->x(), -2); // cursor on the right half
            AnswerPosition(2, true);
            Key(w, Qt::Key_F11);
            EXPECT_EQ(w.CalibrationState(), step::TwoPoints);
            // (1460.830 - 661.657) / (3090 - 1400) keV a channel through Cs-137.
            EXPECT_EQ(Text(w.LabelResult).toStdString(), "E = 0.473 * N - 0.380 + 0.000E+0 * N\u00b2");
            EXPECT_EQ(Text(w.LabelTip), "Press F5 to define 3rd point,\nF11 to accept or  F4 to redo.");
            EXPECT_EQ(Keys(w), "1..4567...bc");

            AnswerEnergy(3, kAm241);
            Key(w, Qt::Key_F5);
            EXPECT_EQ(w.CalibrationState(), step::AwaitChannel3);
            EXPECT_TRUE(w.LabelChannel[2][1]->isEnabled());
            EXPECT_EQ(Text(w.LabelResult), "Not calculated.");
            EXPECT_EQ(Text(w.LabelTip), "Move cursor to channel 3\nand press F11.");
            EXPECT_EQ(Keys(w), "1....67...bc");

            MoveCursorTo(w, 16);
            EXPECT_EQ(Text(w.LabelCentroid[1]), " 126.00");
            AnswerPosition(3, true);
            Key(w, Qt::Key_F11);
            EXPECT_EQ(w.CalibrationState(), step::ThreePoints);
            EXPECT_EQ(Text(w.LabelTip), "Press F11 to accept or  F4 to redo.");
            EXPECT_EQ(Keys(w), "1..4.67...bc");
            EXPECT_TRUE(Text(w.LabelResult).startsWith("E = 0.47")) << Text(w.LabelResult).toStdString();
            Key(w, Qt::Key_F11);
            EXPECT_FALSE(w.isVisible());
        },
        [&](ECalWindow& d) {
            EXPECT_EQ((std::array{d.fTempECalManCh1, d.fTempECalManCh2, d.fTempECalManCh3}),
                      (std::array{126.0F, 3090.0F, 1400.0F}));
            EXPECT_EQ((std::array{d.fTempECalManKev1, d.fTempECalManKev2, d.fTempECalManKev3}),
                      (std::array{59.541F, 1460.83F, 661.657F}));
            EXPECT_EQ(d.nTempECalPoints, 3);
            EXPECT_TRUE(d.CheckUseECal->isChecked());
            Click(d.CommandOk);
        });
    // Nothing but the OK of the calibration dialog and the ROI take-back reached the analyser.
    EXPECT_EQ(Count(devlink::Routine::QuerySpectraEx), 0);
    EXPECT_EQ(Count(devlink::Routine::StartAcquire), 0);
    EXPECT_EQ(Record().nECalMethod, 1);
    EXPECT_EQ(Record().nECalPoints, 3);
    EXPECT_TRUE(Record().bEnergyAxis);
    EXPECT_NEAR(core::ChannelToEnergy(1400), 661.657, 0.01);
    EXPECT_NEAR(core::ChannelToEnergy(126), 59.541, 0.01);
    EXPECT_EQ(Record().nRoiCount[core::view::Mca], 3); // the ROI marked in the window is kept
    EXPECT_EQ(Record().Roi[core::view::Mca][1], (core::RoiLimits{1360, 1440}));

    // Analysis > ROI table lists the Cs-137 ROI at its energy; a second time only activates it, with the
    // warning sound; closed, the command's check goes off.
    if (S().display.nPresentation != core::view::Mca)
        QTest::keyClick(window.get(), Qt::Key_F3); // the amplitude spectrum
    ASSERT_EQ(S().display.nPresentation, core::view::Mca);
    Command("CmdAnalysisRoiTable");
    display::RoiTableWindow* table = window->Display()->RoiTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(window->Command("CmdAnalysisRoiTable")->isChecked());
    EXPECT_EQ(table->Cell(1, 3)->text().trimmed(), "661.66 keV");
    const int sounds = seams.WarningSounds();
    Command("CmdAnalysisRoiTable");
    EXPECT_EQ(window->Display()->RoiTable(), table);
    EXPECT_EQ(seams.WarningSounds(), sounds + 1);
    EXPECT_TRUE(window->Command("CmdAnalysisRoiTable")->isChecked());
    table->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->Command("CmdAnalysisRoiTable")->isChecked());
}

// Esc in every step closes the window and leaves the working copy, and so the record, as they were.
TEST_F(VisualEcalWindowTest, EscInAnyStepLeavesTheCalibrationUntouched) {
    for (const int until : {step::AwaitChannel1, step::AwaitChannel2, step::TwoPoints, step::AwaitChannel3,
                            step::ThreePoints}) {
        SCOPED_TRACE(until);
        const core::SpectrumRecord before = Record();
        Calibrate(
            [&](VisualEcalWindow& w) {
                DriveTo(w, until);
                EXPECT_EQ(w.CalibrationState(), until);
                Key(w, Qt::Key_Escape);
                EXPECT_FALSE(w.isVisible());
            },
            [&](ECalWindow& d) {
                EXPECT_EQ((std::array{d.fTempECalManCh1, d.fTempECalManCh2, d.fTempECalManCh3}),
                          (std::array{100.0F, 200.0F, 0.0F}));
                EXPECT_EQ((std::array{d.fTempECalManKev1, d.fTempECalManKev2}), (std::array{300.0F, 600.0F}));
                EXPECT_EQ(d.nTempECalPoints, 2);
                Click(d.CommandCancel);
            });
        EXPECT_EQ(Record().fECalManCh, before.fECalManCh);
        EXPECT_EQ(Record().fECalManKev, before.fECalManKev);
        EXPECT_EQ(Record().fECalActSlope, before.fECalActSlope);
        EXPECT_EQ(Record().nECalPoints, before.nECalPoints);
    }
}

// Two points on one channel give no calibration: F11 stays off until F4 starts again, and the redone
// sequence starts from the previous channels with the new first energy.
TEST_F(VisualEcalWindowTest, APointlessPairIsRedone) {
    Calibrate(
        [&](VisualEcalWindow& w) {
            AnswerEnergy(1, kCs137);
            w.TimerSequence_Timer();
            w.TimerSequence_Timer(); // the first step runs once
            MoveCursorTo(w, 175);
            AnswerEnergy(2, kK40);
            Key(w, Qt::Key_F11);
            Key(w, Qt::Key_F11); // the same channel again
            EXPECT_EQ(w.CalibrationState(), step::TwoPoints);
            EXPECT_EQ(Text(w.LabelResult), "No meaningful calibration.");
            EXPECT_EQ(Text(w.LabelTip), "No meaningful calibration.\n\nPress F4 to redo.");
            EXPECT_EQ(Keys(w), "1..4567....c");
            Key(w, Qt::Key_F11); // refused: nothing happens
            EXPECT_TRUE(w.isVisible());

            AnswerEnergy(1, kAm241);
            Key(w, Qt::Key_F4);
            EXPECT_EQ(w.CalibrationState(), step::AwaitChannel1);
            EXPECT_EQ(Text(w.LabelChannel[0][1]), "1400.00"); // the channels stay until taken again
            EXPECT_EQ(Text(w.LabelEnergy[0][1]), "59.541 keV");
            MoveCursorTo(w, 16); // in the Am-241 ROI: "Cursor"
            AnswerPosition(1, false);
            AnswerEnergy(2, kCs137);
            Key(w, Qt::Key_F11);
            MoveCursorTo(w, 175);
            Key(w, Qt::Key_F11);
            EXPECT_EQ(Keys(w), "1..4567...bc");
            Key(w, Qt::Key_F11);
        },
        [&](ECalWindow& d) {
            EXPECT_EQ((std::array{d.fTempECalManCh1, d.fTempECalManCh2}), (std::array{128.0F, 1400.0F}));
            EXPECT_EQ(d.nTempECalPoints, 2);
            Click(d.CommandCancel);
        });
}

// The energy question takes a row picked from its list, by keys or by the mouse, with one Return; a typed
// energy stays as typed while the list is open.
TEST_F(VisualEcalWindowTest, OneReturnAfterAPickedReferenceLineAnswersTheEnergy) {
    constexpr int kCo60 = 7;
    constexpr int kRa226 = 5;
    Calibrate(
        [&](VisualEcalWindow& w) {
            Operate<ECal4Window>([&](ECal4Window& e) {
                testing_support::UserInput input;
                testing_support::EnterBox(*e.ComboEnergy);
                calibration_test::PickByKeys(input, *e.ComboEnergy, kCo60);
                EXPECT_EQ(e.ComboEnergy->currentText(), " 1332.492 (Co60)");
                input.Key(Qt::Key_Return);
                EXPECT_FALSE(e.isVisible()) << "one Return presses OK";
                if (e.isVisible())
                    Click(e.CommandOk);
            });
            w.TimerSequence_Timer();
            EXPECT_EQ(Text(w.LabelEnergy[0][1]), "1332.492 keV");

            MoveCursorTo(w, 175); // in no ROI: the channel is taken without a question
            Operate<ECal4Window>([&](ECal4Window& e) {
                testing_support::UserInput input;
                testing_support::TypeInto(*e.ComboEnergy, QStringLiteral("5"));
                calibration_test::OpenListByKeys(input, *e.ComboEnergy);
                EXPECT_EQ(e.ComboEnergy->currentText(), "5") << "an open list is no leaving of the box";
                input.Key(Qt::Key_Escape);
                EXPECT_EQ(e.ComboEnergy->currentText(), "5");
                calibration_test::PickByMouse(input, *e.ComboEnergy, kRa226);
                EXPECT_EQ(e.ComboEnergy->currentText(), "  609.310 (Ra226)");
                input.Key(Qt::Key_Return);
                EXPECT_FALSE(e.isVisible()) << "one Return presses OK";
                if (e.isVisible())
                    Click(e.CommandOk);
            });
            Key(w, Qt::Key_F11);
            EXPECT_EQ(Text(w.LabelEnergy[1][1]), "609.310 keV");
            Key(w, Qt::Key_Escape);
        },
        [&](ECalWindow& d) { Click(d.CommandCancel); });
}

// The view of this window: channels only, F9 never, the panel's side, the centroid labels, the grey look.
TEST_F(VisualEcalWindowTest, TheViewStaysInChannelsAndShowsTheRoiUnderTheCursor) {
    Record().bEnergyAxis = true; // the main display is in keV
    Record().Roi[core::view::Mca][0] = kKRoi;
    Record().Roi[core::view::Mca][1] = {4000, 4010}; // flat: no centroid
    display::SetGreyLook(S().display);
    Calibrate(
        [&](VisualEcalWindow& w) {
            AnswerEnergy(1, kCs137);
            w.TimerSequence_Timer();
            EXPECT_EQ(Text(w.LabelXScale[0]), "0");
            EXPECT_EQ(Text(w.LabelXScale[1]), "4095");
            Key(w, Qt::Key_F9);
            EXPECT_EQ(Text(w.LabelXScale[1]), "4095");
            EXPECT_FALSE(w.CommandFunctionButton[8]->isEnabled());
            EXPECT_EQ(Text(w.LabelCursor[1]), "0");
            // The grey look: a white panel with black text.
            EXPECT_EQ(w.ECalInfo->palette().color(QPalette::Window), QColor(Qt::white));
            EXPECT_EQ(w.LabelChannel[0][1]->palette().color(QPalette::WindowText), QColor(Qt::black));

            MoveCursorTo(w, 255);
            EXPECT_EQ(w.ECalInfo->x(), 199);
            MoveCursorTo(w, 256);
            EXPECT_EQ(w.ECalInfo->x(), -2);
            MoveCursorTo(w, 500); // channel 4000: a ROI without a peak
            EXPECT_EQ(Text(w.LabelRoi), "ROI 2: 4000 - 4010");
            EXPECT_EQ(Text(w.LabelCentroid[1]), "(?\?\?)");
            EXPECT_EQ(w.fRoiCentroid, 0);
            // F11 then takes the cursor without asking for the peak position.
            AnswerEnergy(2, kK40);
            Key(w, Qt::Key_F11);
            EXPECT_EQ(Text(w.LabelChannel[0][1]), "4000.00");

            // F7 expands around the cursor, F8 back; the x labels stay channels.
            Key(w, Qt::Key_F7);
            EXPECT_EQ(S().visual.fVisualChannelsPerColumn, 4.0F);
            EXPECT_EQ(Keys(w), "1....678..bc");
            Key(w, Qt::Key_F8);
            EXPECT_EQ(Text(w.LabelXScale[0]), "0");
            Key(w, Qt::Key_F12);
        },
        [&](ECalWindow& d) { Click(d.CommandCancel); });
    EXPECT_TRUE(Record().bEnergyAxis);
}

// The Shift release stores no ROI that a click on a view button made wrong while Shift was held, and the
// key-repeat count stops at the width of the diagram.
TEST_F(VisualEcalWindowTest, TheShiftReleaseChecksAgainAndTheRepeatCountIsCapped) {
    Calibrate(
        [&](VisualEcalWindow& w) {
            AnswerEnergy(1, kCs137);
            w.TimerSequence_Timer();
            // One channel a column; the cursor on channel 1001, just past a ROI that ends at 1000.
            S().visual.nVisualRoiCount = 1;
            S().visual.tVisualRoiTable[0] = {990, 1000};
            MoveCursorTo(w, 125);
            Key(w, Qt::Key_F7);
            Key(w, Qt::Key_F7);
            Key(w, Qt::Key_F7);
            ASSERT_EQ(S().visual.fVisualChannelsPerColumn, 1.0F);
            const int first = S().visual.nVisualFirstChannel;
            MoveCursorTo(w, 1001 - first);
            Shift(w, true);
            // F8 with Shift held rounds the cursor down to channel 1000, inside the ROI.
            QTest::mouseClick(w.CommandFunctionButton[7], Qt::LeftButton);
            EXPECT_EQ(visual_view::RoundedCursorChannel(S().visual), 1000);
            Shift(w, false);
            EXPECT_EQ(S().visual.nVisualRoiCount, 1);
            EXPECT_EQ(S().visual.tVisualRoiTable[0], (core::RoiLimits{990, 1000}));

            // Sixteen ROIs: the release after a zoom adds none.
            S().visual.nVisualRoiCount = 16;
            for (int i = 0; i < 16; ++i)
                S().visual.tVisualRoiTable[size_t(i)] = {int16_t(3200 + 20 * i), int16_t(3210 + 20 * i)};
            Shift(w, true);
            QTest::mouseClick(w.CommandFunctionButton[7], Qt::LeftButton);
            Shift(w, false);
            EXPECT_EQ(S().visual.nVisualRoiCount, 16);

            // Any held key counts repeats, up to the cap.
            for (int i = 0; i < 600; ++i)
                QTest::keyPress(&w, Qt::Key_A);
            EXPECT_EQ(w.nKeyRepeatCount, VisualEcalWindow::kMaxKeyRepeat);
            QTest::keyRelease(&w, Qt::Key_A);
            EXPECT_EQ(w.nKeyRepeatCount, 0);
            Key(w, Qt::Key_Escape);
        },
        [&](ECalWindow& d) { Click(d.CommandCancel); });
}

} // namespace
