// The pole-zero dialog and the automatic search by peak shape, reached as the inspector reaches them: Setup >
// Amplifier on a KIB, "PZC adjustment ...", and "Automatic PZC by peak shape ...".
#include "amplifier/PZCWindow.h"
#include "amplifier/AmplifierTools.h"
#include "amplifier/AmplifierWindow.h"
#include "amplifier/AutomaticPzcWindow.h"
#include "amplifier/PresetForPzcWindow.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "main_window/SetupViewOpeners.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SetupDialogFixture.h"
#include "visual_view/ViewMath.h"

#include <QLabel>
#include <QSlider>

#include <algorithm>

namespace {

using amplifier::AmplifierWindow;
using amplifier::AutomaticPzcWindow;
using amplifier::PZCWindow;
using devlink::Routine;

// The tool windows the program opens from these dialogs, the preset-area dialog among them.
class PzcWindowTest : public testing_support::ToolWindowsTest {
protected:
    // A KIB last used with this program, a strong Cs-137 source in front of its detector at its voltage, the
    // pole-zero optimum at `optimum` and the value `pzc` set.
    void PlugKib(int optimum, int16_t pzc, double activity = 12, uint16_t serial = 1187) {
        devlink::sim::Profile kib = devlink::sim::KibProfile();
        // The detector is at its operating voltage from the moment the analyser starts, so no test
        // here has to ramp it before it can measure.
        kib.initialHighVoltage = int16_t(kib.operatingVoltage);
        kib.pzcOptimum = optimum;
        kib.serialNumber = serial;
        kib.sources = {{devlink::sim::Source::Cs137, activity}};
        StartLastUsed(kib);
        clock.Advance(60000);
        devlink::McaPzcResult r{};
        // A failing ASSERT leaves PlugKib but not the test that called it, so the test body runs
        // on with an analyser that is not fully set up.
        ASSERT_EQ(devlink::QORN_SET_PZC_MANUAL(pzc, r), 0);
        // 1024 channels with the upper discriminator at 990. MarkPeak limits its search and its
        // ROI to the same 990, and the empty ROI of 995 to 1020 relies on lying above it, so these
        // numbers must change together.
        ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(1024, 5, 990), 0);
        // The two settings above went straight to the analyser, past the program, so the program
        // queries the device before a dialog opens on its state.
        ASSERT_TRUE(core::QueryDeviceStatus(*window));
        visual_view::ShowWholeSpectrum(S().visual, 1024);
        // What the set-up sent must not count: the tests compare the logged calls exactly, or
        // expect none at all.
        injector->ClearLog();
    }
    // Setup > Amplifier, "PZC adjustment ...", then `operate` on the pole-zero dialog; the amplifier dialog
    // is then accepted (keep) or cancelled, which puts the opening's pole-zero value back.
    void OpenPzc(std::function<void(PZCWindow&)> operate, bool* amplifierClear = nullptr, bool keep = false) {
        // Operate hands over what to do with a window before the action that opens it, because
        // that action does not return until the window is closed. The handlers nest in the same
        // way: the one for the pole-zero dialog is registered inside the amplifier's, just before
        // the click that opens it.
        Operate<AmplifierWindow>([this, operate, amplifierClear, keep](AmplifierWindow& d) {
            Operate<PZCWindow>(operate);
            Click(d.CommandPzc);
            // Read once the pole-zero dialog has closed and while the amplifier dialog still
            // exists; after Command returns there is no dialog left to ask.
            if (amplifierClear) {
                *amplifierClear = d.bClear;
            }
            // With `keep` left false the amplifier's Cancel undoes whatever the pole-zero dialog
            // set, so a test that checks an adjusted value on the analyser afterwards has to pass
            // true.
            if (d.isVisible()) {
                QTest::mouseClick(keep ? d.CommandOk : d.CommandCancel, Qt::LeftButton);
            }
        });
        Command("CmdSetupAmplifier");
    }
    // Asks the analyser itself instead of reading the slider or the program's state, so it shows
    // which value really arrived.
    int16_t AnalyserPzc() {
        devlink::McaState s{};
        EXPECT_EQ(devlink::QORN_QUERY_STATE(s), 0);
        return s.nPzcValue;
    }
};

TEST_F(PzcWindowTest, TheSliderIsSentWithItsOffsetAndCancelPutsTheOpeningValueBack) {
    // 1000 is 240 mV below the optimum of 1240, which settles the sign of the offset for the label
    // check.
    PlugKib(1240, 1000);
    bool amplifierClear = true;
    OpenPzc(
        [&](PZCWindow& d) {
            EXPECT_EQ(d.windowTitle(), "Pole zero cancelation adjustment");
            EXPECT_EQ(d.SliderPzcValue->value(), 1000);
            EXPECT_EQ(d.LabelPzcValue->text(), "1000");
            EXPECT_FALSE(d.bAccepted);
            // Below the optimum the analyser reports a positive offset: shown negated, the bar downward.
            EXPECT_TRUE(d.LabelZeroOffset->text().startsWith(QLatin1Char('-')))
                << d.LabelZeroOffset->text().toStdString();
            EXPECT_TRUE(d.ShapeZeroOffset->isVisible());
            EXPECT_TRUE(d.TimerComm->isActive());
            QTest::mouseClick(d.CommandPlusPzcValue, Qt::LeftButton);
            EXPECT_EQ(d.SliderPzcValue->value(), 1001);
            // With the timer stopped, the check for 1001 rests on the direct call below and not on
            // when a tick happens to come. It also means that Cancel has to restore the value
            // without a tick to send it.
            d.TimerComm->stop();
            EXPECT_TRUE(d.SetPzcAndReadOffset());
            EXPECT_EQ(AnalyserPzc(), 1001);
            Click(d.CommandCancel);
        },
        &amplifierClear);
    EXPECT_EQ(AnalyserPzc(), 1000) << "Cancel restores the opening's value, also with the timer held";
    EXPECT_TRUE(amplifierClear) << "the slider change marks the amplifier dialog's spectra";
}

TEST_F(PzcWindowTest, TheStepButtonsStopAtTheEnds) {
    PlugKib(1240, 0);
    OpenPzc([&](PZCWindow& d) {
        QTest::mouseClick(d.CommandMinusPzcValue, Qt::LeftButton);
        EXPECT_EQ(d.SliderPzcValue->value(), 0);
        // Jumps to the upper end, 2499, in one go; a further step up must leave the slider there,
        // as a step down left it at 0.
        d.SliderPzcValue->setValue(2499);
        QTest::mouseClick(d.CommandPlusPzcValue, Qt::LeftButton);
        EXPECT_EQ(d.SliderPzcValue->value(), 2499);
        Click(d.CommandOk);
    });
}

TEST_F(PzcWindowTest, TheOffsetSearchEndsNearTheOptimumOnEveryAnalyser) {
    // Serial numbers whose offset gain lies below and above the program's assumption.
    for (const uint16_t serial : {uint16_t(1187), uint16_t(1500), uint16_t(2222), uint16_t(3001)}) {
        SCOPED_TRACE(serial);
        // The previous round's program window has to go before PlugKib starts the program again
        // with the next analyser.
        window.reset();
        PlugKib(1437, 900, 12, serial);
        OpenPzc(
            [&](PZCWindow& d) {
                // The click returns when the search has ended, so the slider can be checked at
                // once, without ticks in between. The start at 900 is 537 mV below the optimum.
                Click(d.CommandHWAutoPZC);
                EXPECT_NEAR(d.SliderPzcValue->value(), 1437, 8);
                EXPECT_TRUE(d.isEnabled());
                EXPECT_TRUE(d.TimerComm->isActive());
                Click(d.CommandOk);
            },
            nullptr, true);
        // This holds because `keep` is true: a cancelled amplifier dialog would have put 900 back.
        // The tolerance of 8 admits 1429 to 1445.
        EXPECT_NEAR(AnalyserPzc(), 1437, 8);
    }
}

TEST_F(PzcWindowTest, ThePeakShapeSearchNeedsItsStartRangeAndItsRate) {
    // 649 is the first value below the permitted range of 650 to 1850.
    PlugKib(1240, 649);
    // The two spaces in "value  must" belong to the expected text. The automatic window words the
    // same refusal with a single space, so the two strings cannot be shared.
    seams.ExpectMessage(QStringLiteral("At the start the PZC value  must be between 650 and 1850 "
                                       "mV.\r\rCannot start automatic PZC by peak shape."));
    OpenPzc([&](PZCWindow& d) {
        Click(d.CommandSWAutoPZC);
        EXPECT_EQ(seams.messages.back().helpContext, 10204);
        // The range is checked before the rate: a start outside it is refused without the test
        // acquisition.
        EXPECT_EQ(Count(Routine::StartAcquire), 0);
        Click(d.CommandOk);
    });
    window.reset();
    // 1200 lies inside the start range, so this time the click gets past the range check and it is
    // the rate that refuses.
    PlugKib(1240, 1200, 0.2); // a weak source
    seams.ExpectMessage(QStringLiteral("This procedure requires at least 30000 cps."));
    OpenPzc([&](PZCWindow& d) {
        // The total slept so far is taken first, because the wait shows as the difference. It is
        // simulated time, so the test does not really wait three seconds.
        const int64_t before = clock.SleptMs();
        Click(d.CommandSWAutoPZC);
        EXPECT_GE(clock.SleptMs() - before, 3000) << "the test acquisition";
        EXPECT_EQ(seams.messages.back().helpContext, 10202);
        EXPECT_TRUE(d.TimerComm->isActive());
        Click(d.CommandOk);
    });
}

// ---- The search by peak shape on the simulated analyser.

class AutomaticPzcTest : public PzcWindowTest {
protected:
    // Time passes first and the handler is called after it, so that each tick finds two more
    // seconds of measurement. Calling the handler directly makes the number of ticks exact.
    static void ViewTick(AutomaticPzcWindow& w, platform::ManualClock& clock) {
        clock.Advance(2000);
        w.TimerComm_Timer();
    }
    // Ticks until the window is idle (no measurement for it), at most `limit` ticks.
    static int TickUntilIdle(AutomaticPzcWindow& w, platform::ManualClock& clock, int limit = 2000) {
        int ticks = 0;
        // A search has to leave bAcquiring set at the end of each tick until it is finished, since
        // one tick without it ends the loop. The default limit of 2000 ticks is 4000 simulated
        // seconds; reaching it raises no failure here, so callers check the outcome themselves.
        while (core::State().main.bAcquiring && ticks < limit && w.isVisible()) {
            ViewTick(w, clock);
            ++ticks;
        }
        return ticks;
    }
    // A ROI around the highest peak above channel 50 of the spectrum in memory, with the cursor in it: as
    // wide again as the peak at a tenth of its height, so that its edges see the background of a widened
    // peak too.
    static void MarkPeak() {
        auto& s = core::State();
        const auto row = s.main.tSpectrum.lData[1];
        // The first 50 channels are left out, so that a high count at the low end is not taken for
        // the peak. The end, 990, is exclusive and matches the upper discriminator set in PlugKib.
        const auto top = std::max_element(row.begin() + 50, row.begin() + 990);
        const int peak = int(top - row.begin());
        int left = peak, right = peak;
        // Stops at the first channel that holds a tenth of the peak's height or less: with 1000
        // counts at the top, the first one with 100 or fewer.
        while (left > 0 && row[size_t(left)] > *top / 10)
            --left;
        while (right < 1023 && row[size_t(right)] > *top / 10)
            ++right;
        auto& v = s.visual;
        v.nVisualRoiCount = 1;
        const int width = right - left;
        // Half the width is added on either side: edges at 600 and 640 give a width of 40 and a
        // ROI of 580 to 660. The clamps keep a peak near an end within channels 0 to 990.
        v.tVisualRoiTable[0] = {int16_t(std::max(0, left - width / 2)),
                                int16_t(std::min(990, right + width / 2))};
        // The cursor is stored as a screen column, not a channel: with the view starting at
        // channel 0 and 2 channels to a column, a peak at 620 gives column 310. This changes the
        // state alone; callers follow it with UpdateCursorInfo so that the window takes note.
        v.nVisualCursorColumn = int16_t((peak - v.nVisualFirstChannel) / v.fVisualChannelsPerColumn);
    }
    // One ROI, begin to end, with the cursor in its middle.
    static void MarkRoi(int16_t begin, int16_t end) {
        // Unlike MarkPeak this does not clamp, so a test can place a ROI where there are no
        // counts. For 995 to 1020 the cursor goes to channel 1007.
        auto& v = core::State().visual;
        v.nVisualRoiCount = 1;
        v.tVisualRoiTable[0] = {begin, end};
        v.nVisualCursorColumn =
            int16_t(((begin + end) / 2 - v.nVisualFirstChannel) / v.fVisualChannelsPerColumn);
    }
    // Waits out the reference spectrum, marks its peak and starts the search with F4, as a user does.
    void StartSearchOnThePeak(AutomaticPzcWindow& w) {
        // The reference must be finished first: until then Start is disabled, and MarkPeak needs
        // the complete spectrum in memory.
        TickUntilIdle(w, clock);
        MarkPeak();
        w.UpdateCursorInfo();
        QTest::keyClick(&w, Qt::Key_F4);
    }
    // Ticks until a message comes, at most `limit` ticks.
    void TickUntilMessage(AutomaticPzcWindow& w, int limit = 2000) {
        // Counts from the messages already shown, so an earlier one does not end the wait. If none
        // comes within the limit the loop just ends, and the caller has to check.
        const size_t shown = seams.messages.size();
        for (int i = 0; i < limit && seams.messages.size() == shown; ++i) {
            ViewTick(w, clock);
        }
    }
};

TEST_F(AutomaticPzcTest, SeededRunsEndNearTheOptimum) {
    // From the start at 1234 these optima lie 54 mV below, 203 mV above and 466 mV above, so the
    // search has to move both ways.
    for (const int optimum : {1180, 1437, 1700}) {
        SCOPED_TRACE(optimum);
        window.reset();
        PlugKib(optimum, 1234);
        seams.ExpectMessage(QStringLiteral("The automatic PZC adjustment is complete."));
        int16_t found = 0;
        OpenPzc(
            [&](PZCWindow& d) {
                // Registered ahead of the click on CommandSWAutoPZC further down, which opens this
                // window and returns once it is closed.
                Operate<AutomaticPzcWindow>([&](AutomaticPzcWindow& w) {
                    EXPECT_EQ(w.windowTitle(), "Automatic PZC by peak shape");
                    EXPECT_EQ(w.LabelROI->text(), "Please wait.");
                    EXPECT_EQ(w.LabelPzc[1]->text(), "1234 mV");
                    EXPECT_FALSE(w.CommandFunctionButton[3]->isEnabled()) << "no start during the reference";
                    TickUntilIdle(w, clock);
                    ASSERT_FALSE(w.bReferencePhase);
                    MarkPeak();
                    w.UpdateCursorInfo();
                    ASSERT_TRUE(w.CommandFunctionButton[3]->isEnabled());
                    QTest::keyClick(&w, Qt::Key_F4);
                    EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Stop");
                    EXPECT_EQ(w.LabelRequest->text(), "The PZC adjustment will take a few minutes.");
                    // The second wait covers the whole search, all its measurements included; the
                    // first one covered the reference alone.
                    TickUntilIdle(w, clock);
                    found = w.nCurrentPzcValue;
                    EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
                    // F11 closes the window and keeps the value found, whereas F12 would send the
                    // opening's value back. The slider check after the click depends on this.
                    QTest::keyClick(&w, Qt::Key_F11);
                });
                Click(d.CommandSWAutoPZC);
                EXPECT_EQ(d.SliderPzcValue->value(), found) << "the dialog takes the analyser's value";
                Click(d.CommandOk);
            },
            nullptr, true);
        EXPECT_NEAR(found, optimum, 30);
        EXPECT_EQ(AnalyserPzc(), found);
        EXPECT_FALSE(S().main.bUnsavedSpectrum) << "the closing clear leaves nothing to save";
    }
}

TEST_F(AutomaticPzcTest, StopAndCloseRefusalsAndThePresetRoi) {
    PlugKib(1437, 1234);
    OpenPzc([&](PZCWindow& d) {
        Operate<AutomaticPzcWindow>([&](AutomaticPzcWindow& w) {
            seams.ExpectMessage(
                QStringLiteral("A reference spectrum is measured.\r\rCannot close the window."));
            QTest::keyClick(&w, Qt::Key_Escape);
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(seams.messages.back().helpContext, 10205);
            StartSearchOnThePeak(w);
            // One tick puts the search well under way, so the refusals below meet a running
            // procedure and not the reference phase.
            ViewTick(w, clock);
            // The search ROI is the analyser's preset ROI now: Delete on it is refused.
            seams.ExpectMessage(
                QStringLiteral("At present this ROI is used as preset ROI!\r\rCannot delete it."));
            QTest::keyClick(&w, Qt::Key_Delete);
            EXPECT_EQ(S().visual.nVisualRoiCount, 1);
            seams.ExpectMessage(
                QStringLiteral("The PZC adjustment procedure is running!\r\rCannot close the window."));
            QTest::keyClick(&w, Qt::Key_Escape);
            EXPECT_TRUE(w.isVisible());
            // F4 stops: the start value goes back and a new reference runs.
            injector->ClearLog();
            QTest::keyClick(&w, Qt::Key_F4);
            EXPECT_EQ(Calls({Routine::StopAcquire, Routine::SetPzcManual, Routine::SetPresetRealTime,
                             Routine::StartAcquire})
                          .size(),
                      4u);
            // The value put back is the exact 1234 from the opening, not the 1230 the search
            // begins with.
            EXPECT_EQ(Calls({Routine::SetPzcManual}), std::vector<std::string>{"QORN_SET_PZC_MANUAL(1234)"});
            EXPECT_EQ(w.LabelRequest->text(), "A new reference spectrum is being measured.");
            EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
            EXPECT_TRUE(w.bReferencePhase);
            // Stopping has started another reference, and Delete and F3 are checked in the idle
            // state, so this one is waited out too.
            TickUntilIdle(w, clock);
            // Idle: Delete is allowed, and F12 sends the opening's value back.
            QTest::keyClick(&w, Qt::Key_Delete);
            EXPECT_EQ(S().visual.nVisualRoiCount, 0);
            EXPECT_EQ(w.LabelROI->text(), "No ROI selected.");
            EXPECT_EQ(w.LabelRequest->text(), "Move the cursor into the ROI used for PZC.");
            EXPECT_FALSE(w.CommandFunctionButton[3]->isEnabled());
            EXPECT_TRUE(w.CommandFunctionButton[2]->isEnabled())
                << "the area preset (F3) is offered when idle";
            QTest::keyClick(&w, Qt::Key_F12);
        });
        Click(d.CommandSWAutoPZC);
        Click(d.CommandOk);
    });
    EXPECT_EQ(AnalyserPzc(), 1234);
}

TEST_F(AutomaticPzcTest, ThePresetAreaOfF3GoesWithTheStartAndAnEmptyRoiIsRefused) {
    PlugKib(1437, 1234);
    OpenPzc([&](PZCWindow& d) {
        Operate<AutomaticPzcWindow>([&](AutomaticPzcWindow& w) {
            EXPECT_FALSE(w.CommandFunctionButton[2]->isEnabled()) << "no area preset during the reference";
            TickUntilIdle(w, clock);
            Operate<amplifier::PresetForPzcWindow>([](amplifier::PresetForPzcWindow& p) {
                EXPECT_EQ(p.TextPresetValue->text(), "50000");
                Type(p.TextPresetValue, QStringLiteral("80000"));
                Click(p.CommandOk);
            });
            QTest::keyClick(&w, Qt::Key_F3);
            // Above the upper discriminator the ROI holds no counts, so no peak: nothing is sent.
            MarkRoi(995, 1020);
            w.UpdateCursorInfo();
            // Start is offered because the cursor is in a ROI; that the ROI holds no peak comes
            // out when F4 is pressed.
            ASSERT_TRUE(w.CommandFunctionButton[3]->isEnabled());
            injector->ClearLog();
            seams.ExpectMessage(QStringLiteral(
                "The ROI is not suitable for automatic PZC.\r\rCannot start automatic PZC by peak shape."));
            QTest::keyClick(&w, Qt::Key_F4);
            EXPECT_EQ(seams.messages.back().helpContext, 10203);
            // Calls without a filter returns the whole log, so this rules out any command at all,
            // not just a start.
            EXPECT_EQ(Calls(), std::vector<std::string>{});
            EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
            // On the peak the start sends the search ROI with the area of F3.
            MarkPeak();
            w.UpdateCursorInfo();
            QTest::keyClick(&w, Qt::Key_F4);
            const auto& roi = S().visual.tVisualRoiTable[0];
            // The search begins at 1230 for a set value of 1234. The ROI is read back from the
            // table, so the expected text follows wherever MarkPeak placed it.
            EXPECT_EQ(Calls({Routine::SetRoi, Routine::SetPresetArea, Routine::SetPzcManual}),
                      (std::vector<std::string>{"QORN_SET_ROI(" + std::to_string(roi.nBegin) + ", " +
                                                    std::to_string(roi.nEnd) + ")",
                                                "QORN_SET_PRESET_AREA(80000)", "QORN_SET_PZC_MANUAL(1230)"}));
            EXPECT_FALSE(w.CommandFunctionButton[2]->isEnabled()) << "no area preset during a search";
            QTest::keyClick(&w, Qt::Key_F4);
            TickUntilIdle(w, clock);
            QTest::keyClick(&w, Qt::Key_F12);
        });
        Click(d.CommandSWAutoPZC);
        Click(d.CommandOk);
    });
}

TEST_F(AutomaticPzcTest, ACentreMovingOutOfRangeFindsNothingAndMeasuresANewReference) {
    // The optimum far above the start: the first pass moves the centre from 1230 to 1870, the second to 2190,
    // more than 640 from 1230.
    PlugKib(2300, 1234);
    OpenPzc([&](PZCWindow& d) {
        Operate<AutomaticPzcWindow>([&](AutomaticPzcWindow& w) {
            StartSearchOnThePeak(w);
            // Cleared after the start, so the ROI, the area and the first measurement at 1230 are
            // not in the list compared below.
            injector->ClearLog();
            seams.ExpectMessage(QStringLiteral("Could not find PZC value."));
            TickUntilMessage(w);
            ASSERT_FALSE(seams.messages.empty());
            EXPECT_EQ(seams.messages.back().helpContext, 10208);
            // The first pass tries 1230 - 640 = 590 and 1230 + 640 = 1870, and moves the centre to
            // 1870. The second halves the step to 320 and tries 1550 and 2190; a centre at 2190
            // would be 960 from 1230, so the search gives up and sends 1234.
            EXPECT_EQ(Calls({Routine::SetPzcManual}),
                      (std::vector<std::string>{"QORN_SET_PZC_MANUAL(590)", "QORN_SET_PZC_MANUAL(1870)",
                                                "QORN_SET_PZC_MANUAL(1550)", "QORN_SET_PZC_MANUAL(2190)",
                                                "QORN_SET_PZC_MANUAL(1234)"}))
                << "the start value goes back";
            const auto tail =
                Calls({Routine::StopAcquire, Routine::SetPresetRealTime, Routine::StartAcquire});
            // The indexing below counts back from the end, and with fewer than three entries the
            // unsigned subtraction would wrap around.
            ASSERT_GE(tail.size(), 3u);
            EXPECT_EQ(tail[tail.size() - 3], "QORN_STOP_ACQUIRE()");
            EXPECT_EQ(tail[tail.size() - 2], "QORN_SET_PRESET_REAL_TIME(10)");
            // rfind with position 0 tests for a prefix, which leaves the second argument of the
            // call open.
            EXPECT_EQ(tail.back().rfind("QORN_START_ACQUIRE(1, ", 0), 0u) << tail.back();
            EXPECT_TRUE(w.bReferencePhase);
            EXPECT_EQ(w.LabelRequest->text(), "A new reference spectrum is being measured.");
            EXPECT_EQ(w.LabelPzc[1]->text(), "1234 mV");
            EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
            TickUntilIdle(w, clock);
            EXPECT_FALSE(w.bReferencePhase);
            QTest::keyClick(&w, Qt::Key_F11);
        });
        Click(d.CommandSWAutoPZC);
        EXPECT_EQ(d.SliderPzcValue->value(), 1234);
        Click(d.CommandOk);
    });
}

TEST_F(AutomaticPzcTest, AFoundValueOutsideTheStartRangeRefusesTheNextStart) {
    // The analyser's optimum below and above the range a search may start from, reached from inside it.
    struct Case {
        int optimum;
        int16_t start;
    };
    // Both starts lie within 650 to 1850 while both optima lie outside. Even 30 mV short of its
    // optimum a search would end at 630 or 1970, still outside the range.
    for (const Case c : {Case{600, 1234}, Case{2000, 1800}}) {
        SCOPED_TRACE(c.optimum);
        window.reset();
        PlugKib(c.optimum, c.start);
        // The messages of both cases collect in one list, so each case counts from what was there
        // before it.
        const size_t before = seams.messages.size();
        seams.ExpectMessage(QStringLiteral("The automatic PZC adjustment is complete."));
        OpenPzc([&](PZCWindow& d) {
            Operate<AutomaticPzcWindow>([&](AutomaticPzcWindow& w) {
                StartSearchOnThePeak(w);
                TickUntilIdle(w, clock);
                ASSERT_EQ(seams.messages.size(), before + 1);
                const int16_t found = w.nCurrentPzcValue;
                // Without a value outside the range the next F4 would start a search instead of
                // being refused, so the rest of the case depends on this.
                ASSERT_TRUE(found < 650 || found > 1850) << found;
                EXPECT_EQ(w.LabelPzc[1]->text(), QString::number(found) + " mV");
                ASSERT_TRUE(w.CommandFunctionButton[3]->isEnabled()) << "the cursor is still in the ROI";
                injector->ClearLog();
                seams.ExpectMessage(QStringLiteral(
                    "At the start the PZC value must be between 650 and 1850 mV.\r\rCannot start "
                    "automatic PZC by peak shape."));
                QTest::keyClick(&w, Qt::Key_F4);
                ASSERT_EQ(seams.messages.size(), before + 2);
                EXPECT_EQ(seams.messages.back().helpContext, 10204);
                EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
                EXPECT_EQ(Calls(), std::vector<std::string>{}) << "nothing is sent";
                EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Start");
                EXPECT_FALSE(S().main.bAcquiring);
                QTest::keyClick(&w, Qt::Key_F11);
            });
            Click(d.CommandSWAutoPZC);
            Click(d.CommandOk);
        });
    }
}

} // namespace
