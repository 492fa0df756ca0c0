// The MCA dialog's visual buttons, from Setup > MCA as an inspector works them: the setup spectrum view on
// the live spectrum, a ROI marked there and brought back into the dialog and, after OK, into the main
// window's ROI table; the view fitted to a changed channel count; the high-voltage question; the LLD/ULD
// button offline.
#include "core/TextHelpers.h"
#include "main_window/SetupViewOpeners.h"
#include "setup_dialogs/McaWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SetupDialogFixture.h"
#include "visual_view/SetupSpectrumView.h"
#include "visual_view/VisualAmplifierWindow.h"
#include "visual_view/VisualThresholdWindow.h"

#include <QComboBox>
#include <QLabel>

namespace {

using devlink::Routine;
using setup_dialogs::McaWindow;
using visual_view::SetupSpectrumView;

// Works the MCA dialog's visual buttons through nested modal windows on a simulated analyser. A
// test registers a driver for the dialog and runs CmdSetupMca; inside that driver it registers
// another for the visual window before clicking the button, since the click returns only after
// that window has closed. S().visual links view and dialog, and the main spectrum's ROI table
// receives the marks when the dialog ends. The openers behind the buttons are shared by the whole
// program, so the fixture installs them for a test and puts the earlier ones back.
class VisualButtonsTest : public testing_support::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        // Saved before the installation overwrites the openers. A test may also replace one of
        // them, as the offline test does, and TearDown undoes that as well.
        saved = setup_dialogs::Visual();
        main_window::InstallSetupViewOpeners();
    }
    void TearDown() override {
        setup_dialogs::Visual() = saved;
        SetupDialogTest::TearDown();
    }
    // A ZEF with its detector at its voltage and Cs-137 in front of it, 4096 channels from LLD 20.
    void PlugReady(bool highVoltage = true) {
        // The settings are written to the analyser before Start, so the program finds them when it
        // connects. With highVoltage false the voltage is written as 0, which the high-voltage
        // question needs.
        Plug(devlink::sim::DefaultProfile(), [&] {
            const auto& p = Analyser().GetProfile();
            int16_t zero = 0;
            ASSERT_EQ(devlink::QORN_SET_PZC_VALUE(int16_t(p.pzcOptimum), zero), 0);
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(highVoltage ? int16_t(p.operatingVoltage) : 0, 0), 0);
            // Simulated time passes after the voltage is written, so that the detector is ready
            // when the test begins, without any real waiting.
            clock.Advance(60000);
            ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 4095), 0);
        });
    }
    void Tick(SetupSpectrumView& view) {
        clock.Advance(2000);
        // The timer's handler is called directly once the simulated clock has moved, so a
        // measurement step does not depend on real time or the event loop.
        view.TimerComm_Timer();
    }
    static void Key(QWidget& w, Qt::Key key) { QTest::keyClick(&w, key); }
    // Shift held over four steps of Right, then let go: the ROI from the cursor's channel on.
    static void MarkFourSteps(SetupSpectrumView& view) {
        // Shift stays down over the four steps. QTest::keyClick with a Shift modifier would send
        // its own press and release of Shift around the arrow key and so end the mark after one
        // step; the arrow events are therefore built by hand.
        QTest::keyPress(&view, Qt::Key_Shift);
        for (int i = 0; i < 4; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
            QApplication::sendEvent(&view, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
            QApplication::sendEvent(&view, &release);
        }
        QTest::keyRelease(&view, Qt::Key_Shift);
    }

    setup_dialogs::VisualWindows saved;
};

TEST_F(VisualButtonsTest, ARoiMarkedInTheVisualThresholdWindowReachesTheMainWindowsRoiTable) {
    PlugReady();
    Start();
    // Declared outside the drivers because it is compared after the dialog has closed and the view
    // is gone.
    core::RoiLimits marked{};
    Operate<McaWindow>([&](McaWindow& mca) {
        ASSERT_TRUE(mca.CommandThr->isVisible());
        ASSERT_TRUE(mca.CommandLldUld->isVisible());
        Operate<SetupSpectrumView>([&](SetupSpectrumView& view) {
            EXPECT_EQ(view.windowTitle(), "Visual threshold adjustment");
            uint32_t first = 0;
            for (int i = 0; i < 5; ++i) {
                Tick(view);
                if (i == 0) {
                    // The highest count after the first tick is the reference; four more ticks
                    // must raise it.
                    first = *std::max_element(view.lPointCounts.begin(), view.lPointCounts.end());
                }
            }
            const auto peak = std::max_element(view.lPointCounts.begin(), view.lPointCounts.end());
            EXPECT_GT(*peak, first) << "the Cs-137 peak grows";
            // The cursor onto the peak, two zoom steps in, the ROI from there.
            auto& v = S().visual;
            // The list holds one count per column, so the distance from its start is the column
            // number of the peak.
            v.nVisualCursorColumn = int16_t(peak - view.lPointCounts.begin());
            Key(view, Qt::Key_F7);
            Key(view, Qt::Key_F7);
            // Read before the marking, because the arrow keys move the cursor away from the
            // channel where the ROI begins.
            const int16_t anchor = visual_view::RoundedCursorChannel(v);
            MarkFourSteps(view);
            ASSERT_EQ(v.nVisualRoiCount, 1);
            marked = v.tVisualRoiTable[0];
            EXPECT_EQ(marked.nBegin, anchor);
            // Each step moves one column, so the width depends on the zoom: at 2 channels per
            // column, four steps would end the ROI 8 channels after its beginning.
            EXPECT_EQ(marked.nEnd, anchor + 4 * int(v.fVisualChannelsPerColumn));
            Key(view, Qt::Key_F11);
        });
        Click(mca.CommandThr);
        EXPECT_TRUE(mca.bClear) << "the threshold window clears the spectra when the dialog closes";
        // The used limits become the full range 0 to 4095, although the analyser was set up with a
        // lower level of 20.
        EXPECT_EQ(mca.nUsedLLD, 0);
        EXPECT_EQ(mca.nUsedULD, 4095);
        // The record holds the threshold in tenths, so a stored 35 is shown as "3.5".
        EXPECT_EQ(
            mca.TextThreshold->text(),
            core::FormatWithPoint(S().main.tSpectrum.tMcaStateZef.nThreshold / 10.0, QStringLiteral("0.0")));
        Click(mca.CommandOk);
    });
    Command("CmdSetupMca");
    const auto& s = S().main.tSpectrum;
    ASSERT_EQ(s.nRoiCount[1], 1);
    EXPECT_EQ(s.Roi[1][0], marked);
}

TEST_F(VisualButtonsTest, TheThresholdButtonSetsTheThresholdWithF5AndTheDialogShowsIt) {
    PlugReady();
    Start();
    Operate<McaWindow>([&](McaWindow& mca) {
        const int16_t before = S().main.tSpectrum.tMcaStateZef.nThreshold;
        Operate<visual_view::VisualThresholdWindow>([&](visual_view::VisualThresholdWindow& view) {
            EXPECT_EQ(view.nNewThreshold, before);
            Key(view, Qt::Key_F5);
            Key(view, Qt::Key_F5);
            Tick(view);
            EXPECT_EQ(view.LabelDeadTime[1]->text(),
                      core::FormatWithPoint(S().main.tSpectrum.tMcaState.nDeadTimeRate / 1000.0,
                                            QStringLiteral("0.0 %")));
            Key(view, Qt::Key_F11);
        });
        Click(mca.CommandThr);
        // Each F5 raises the stored threshold by one, which is a tenth in the box: from 30, two
        // presses give 32 and the text "3.2".
        EXPECT_EQ(mca.TextThreshold->text(),
                  core::FormatWithPoint((before + 2) / 10.0, QStringLiteral("0.0")));
        Click(mca.CommandOk);
    });
    Command("CmdSetupMca");
}

TEST_F(VisualButtonsTest, CancelPutsTheAnalyserBackKeepsTheMarkedRoisAndClearsTheSpectra) {
    PlugReady();
    Start();
    // A planted count, so that the zero at the end shows the spectrum was cleared even though the
    // dialog was cancelled.
    S().main.tSpectrum.lData[core::row::Mca][100] = 5;
    Operate<McaWindow>([&](McaWindow& mca) {
        // Differs from the analyser's lower level of 20, so that Cancel has something to put back.
        mca.TextLLD->setText(QStringLiteral("50"));
        Operate<SetupSpectrumView>([&](SetupSpectrumView& view) {
            MarkFourSteps(view);
            Key(view, Qt::Key_F12);
        });
        Click(mca.CommandThr);
        // Drops what the visual window sent, leaving the calls made by Cancel. The one expected
        // afterwards carries the opening values 20 and 4095, not the typed 50.
        injector->ClearLog();
        Click(mca.CommandCancel);
    });
    Command("CmdSetupMca");
    EXPECT_EQ(Calls({Routine::SetAdcResDiscr}),
              (std::vector<std::string>{"QORN_SET_ADC_RES_DISCR(4096, 20, 4095)"}));
    // The mark survives two cancellations, F12 in the view and Cancel in the dialog.
    EXPECT_EQ(S().main.tSpectrum.nRoiCount[1], 1)
        << "the dialog's copy was refreshed when the window returned";
    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mca][100], 0u);
}

TEST_F(VisualButtonsTest, AChangedChannelCountGivesTheViewTheWholeNewSpectrumWithoutRoisOrEnergyAxis) {
    PlugReady();
    Start();
    S().main.tSpectrum.fECalActSlope = 0.5f;
    // A slope and a ROI are present beforehand, so their absence in the view comes from the
    // changed count and not from empty data.
    S().main.tSpectrum.nRoiCount[1] = 1;
    S().main.tSpectrum.Roi[1][0] = {100, 200};
    Operate<McaWindow>([&](McaWindow& mca) {
        mca.ComboChannels->setCurrentIndex(mca.ComboChannels->findData(2048));
        Operate<SetupSpectrumView>([&](SetupSpectrumView& view) {
            const auto& v = S().visual;
            EXPECT_EQ(v.nVisualChannels, 2048);
            EXPECT_EQ(v.nVisualFirstChannel, 0);
            EXPECT_EQ(v.nVisualLastChannel, 2047);
            // 2048 channels over 512 columns are 4 channels per column, and the view runs from
            // channel 0 to 2047.
            EXPECT_FLOAT_EQ(v.fVisualChannelsPerColumn, 4);
            EXPECT_EQ(v.nVisualRoiCount, 0);
            EXPECT_FALSE(v.bVisualEnergyAxis);
            EXPECT_FALSE(view.CommandFunctionButton[8]->isEnabled()) << "no F9 after a changed count";
            Key(view, Qt::Key_F12);
        });
        Click(mca.CommandThr);
        EXPECT_EQ(mca.lTempEnergyChannelFlags, 0);
        Click(mca.CommandCancel);
    });
    Command("CmdSetupMca");
}

TEST_F(VisualButtonsTest, TheHighVoltageQuestionComesFirstAndNoStopsAskingIt) {
    PlugReady(false);
    Start();
    S().main.bWarnHighVoltageOff = true;
    S().core.bUserGuidedMode = true;
    Operate<McaWindow>([&](McaWindow& mca) {
        // The message is expected ahead of the view, in the order in which they appear. Answering
        // No does not stop the button: the view still opens and is closed with F12.
        seams.ExpectMessage(QStringLiteral("Detector high voltage is off.\r\rTurn on?"), core::Answer::No);
        Operate<SetupSpectrumView>([&](SetupSpectrumView& view) { Key(view, Qt::Key_F12); });
        Click(mca.CommandThr);
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_EQ(seams.messages[0].helpContext, 10301);
        // The warning is switched off by the answer, so a later press of the button would go
        // straight to the view.
        EXPECT_FALSE(S().main.bWarnHighVoltageOff);
        Click(mca.CommandCancel);
    });
    Command("CmdSetupMca");
}

TEST_F(VisualButtonsTest, OfflineTheLldUldButtonWritesTheLiveRecordAndShowsWhatTheWindowLeft) {
    // An empty list of profiles leaves the program offline after Start. The record must then be
    // filled by hand, since no analyser supplies it.
    Use(std::vector<devlink::sim::Profile>{}); // no analyser to find
    Start();
    ASSERT_FALSE(S().core.bMcaOnline);
    auto& live = S().main.tSpectrum.tMcaState;
    live.nMcsInputType = devlink::mcsinput::Window;
    live.nAdcChannels = 4096;
    live.nAdcLowerLevel = 20;
    live.nAdcUpperLevel = 4095;
    window->SetToolbarAndMenu();
    Operate<McaWindow>([&](McaWindow& mca) {
        EXPECT_FALSE(mca.CommandThr->isEnabled()) << "the threshold button needs the analyser";
        mca.TextLLD->setText(QStringLiteral("30"));
        mca.TextULD->setText(QStringLiteral("3000"));
        Operate<SetupSpectrumView>([&](SetupSpectrumView& view) {
            EXPECT_EQ(view.windowTitle(), "Visual LLD/ULD adjustment");
            // The typed limits are already in the live record when the window appears; offline
            // this record is what connects dialog and window.
            EXPECT_EQ(S().main.tSpectrum.tMcaState.nAdcLowerLevel, 30);
            EXPECT_EQ(S().main.tSpectrum.tMcaState.nAdcUpperLevel, 3000);
            Key(view, Qt::Key_F11);
        });
        Click(mca.CommandLldUld);
        EXPECT_EQ(mca.TextLLD->text(), "30");
        // The boxes show what the window left in the live record.
        setup_dialogs::Visual().ShowDiscriminatorWindow = [](QWidget&, int32_t, core::McaDialogReport&) {
            // This opener shows no window and just changes the lower level, so no driver is
            // registered for the second click. 40 in the box then proves that the dialog reads the
            // record again, while the upper level stays at 3000.
            core::State().main.tSpectrum.tMcaState.nAdcLowerLevel = 40;
        };
        Click(mca.CommandLldUld);
        EXPECT_EQ(mca.TextLLD->text(), "40");
        EXPECT_EQ(mca.TextULD->text(), "3000");
        Click(mca.CommandCancel);
    });
    Command("CmdSetupMca");
}

} // namespace

TEST_F(VisualButtonsTest, TheAmplifierOpenerShowsTheVisualAmplifierWindowOverItsOwner) {
    // The amplifier dialogs open the window through this opener; F5 and OK leave the new fine gain.
    PlugReady();
    Start();
    // Taken before the window opens, because F5 changes the gain and the program's record may
    // follow it.
    const uint16_t before = S().main.tSpectrum.tMcaState.nFineGain;
    Operate<visual_view::VisualAmplifierWindow>([&](visual_view::VisualAmplifierWindow& view) {
        EXPECT_EQ(view.windowTitle(), "Visual amplifier adjustment");
        EXPECT_EQ(view.parentWidget(), window.get());
        Key(view, Qt::Key_F5);
        Tick(view);
        Key(view, Qt::Key_F11);
    });
    // An empty std::function would throw when called, so the test stops here if the opener was not
    // installed.
    ASSERT_TRUE(setup_dialogs::Visual().ShowVisualAmplifierWindow);
    setup_dialogs::Visual().ShowVisualAmplifierWindow(*window);
    devlink::McaState state{};
    // Asks the analyser itself and not the program's record, so the raised gain is known to have
    // arrived there and to have outlasted F11.
    ASSERT_EQ(devlink::QORN_QUERY_STATE(state), 0);
    EXPECT_EQ(state.nFineGain, before + 1);
}
