// The setup spectrum view on a simulated analyser, driven by keys, clicks and the poll as an inspector would:
// what it sends at opening and closing, what a link failure at any call leaves behind, the live drawing, the
// view keys, the cursor, ROI marking and deleting, the mouse, and the hooks its carrying windows use.
#include "visual_view/SetupSpectrumView.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "display/BufferedCanvas.h"
#include "display/Palette.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/core/CoreDeviceFixture.h"
#include "tests/support/UserInput.h"
#include "tests/visual_view/ViewFixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace visual_view;
using core_device_test::CoreDeviceTest;
using devlink::Routine;

namespace {

// One value serves all preset kinds, so the call that restores a preset can be recognised in the
// log by its 300.
constexpr int32_t kPresetValue = 300;

// A window that carries the view with hooks of its own, for the frame's hook tests.
class HookedView : public SetupSpectrumView {
public:
    using SetupSpectrumView::SetupSpectrumView;
    using SetupSpectrumView::WithPollStopped;
    // A test may change these bits while the window is open, but the buttons follow only after
    // SetFunctionKeyBar is called. F4 is added in BaseKeyBits and stays on whatever is set here.
    int32_t baseBits = fkey::F1 | fkey::F6 | fkey::F11 | fkey::F12;
    bool refuse = false;
    bool askOnOwnKey = false;
    // Starts as true, so a test that expects false also proves that RefusesClose got as far as
    // reading the timer.
    bool pollDuringRefusal = true;
    int pollWork = 0;
    std::function<void()> duringPoll;
    // Holds indexes counted from 0, so F4 is recorded as 3.
    std::vector<int> ownKeys;
    int cursorMoves = 0;

protected:
    int32_t BaseKeyBits() const override { return baseBits | fkey::F4; }
    // Returning true keeps the window open. The timer is read before the message is shown, so the
    // recorded value tells whether the view had already stopped its poll when it asked.
    bool RefusesClose() override {
        if (!refuse) {
            return false;
        }
        pollDuringRefusal = TimerComm->isActive();
        core::PlayWarningSound();
        (void)core::ShowMessage(
            {QStringLiteral("The PZC adjustment procedure is running!\r\rCannot close the window."),
             core::Buttons::Ok, core::Icon::Exclamation, 0, true, 10206});
        return true;
    }
    // The count goes up before duringPoll runs, so a poll that got in from inside another one
    // would be counted as well.
    bool PollWork() override {
        ++pollWork;
        if (duringPoll) {
            duringPoll();
        }
        return true;
    }
    void OwnFunctionKey(int index) override {
        ownKeys.push_back(index);
        if (askOnOwnKey) {
            (void)core::ShowMessage(
                {QStringLiteral("Own key"), core::Buttons::Ok, core::Icon::None, 0, false, 0});
        }
    }
    void AfterCursorMove() override { ++cursorMoves; }
};

class ViewTest : public visual_view_test::ViewFixture {
protected:
    int RunHooked(ViewKind kind, const std::function<void(HookedView&)>& drive) {
        return RunAs<HookedView>(kind, drive);
    }
};

// ---- Opening and closing

TEST_F(ViewTest, OpeningAndClosingSequencesForEveryPresetKind) {
    struct Case {
        int16_t kind;
        const char* restore; // the preset call of the closing, with the value saved at opening
    };
    // Kind 0 has no restoring call, because the opening has already set the preset to none and
    // there is nothing to bring back.
    const Case cases[] = {
        {0, nullptr},
        {1, "QORN_SET_PRESET_REAL_TIME(300)"},
        {2, "QORN_SET_PRESET_LIVE_TIME(300)"},
        {3, "QORN_SET_PRESET_INTEGRAL(300)"},
        {4, "QORN_SET_PRESET_AREA(300)"},
        {5, "QORN_SET_PRESET_REAL_TIME_MILLISECONDS(300)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Ready();
        // The table is indexed by preset kind. The routine for no preset takes no argument, so a
        // lambda gives it the same signature as the others.
        const std::function<int16_t(int32_t)> presets[] = {
            [](int32_t) { return devlink::QORN_SET_PRESET_NONE(); },
            devlink::QORN_SET_PRESET_REAL_TIME,
            devlink::QORN_SET_PRESET_LIVE_TIME,
            devlink::QORN_SET_PRESET_INTEGRAL,
            devlink::QORN_SET_PRESET_AREA,
            devlink::QORN_SET_PRESET_REAL_TIME_MILLISECONDS};
        // The preset is set on the analyser and then read back, so that the window finds it in the
        // live record and can save it. Clearing the log afterwards drops these preparing calls.
        ASSERT_EQ(presets[c.kind](kPresetValue), 0);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        faults->ClearLog();

        std::vector<std::string> opening;
        Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
            // The opening calls are copied first, because the log is cleared before F12 to
            // separate them from the closing calls.
            opening = Settings();
            EXPECT_TRUE(S().main.bAcquiring);
            EXPECT_TRUE(view.TimerComm->isActive());
            faults->ClearLog();
            Key(view, Qt::Key_F12);
        });
        // The preset is removed and the discriminators are opened to the full range before the
        // measurement starts, so it runs unlimited and without cut channels from its first count.
        EXPECT_EQ(opening,
                  (std::vector<std::string>{"QORN_SET_PRESET_NONE()", "QORN_SET_ADC_RES_DISCR(4096, 0, 4095)",
                                            "QORN_START_ACQUIRE(1, stamp)"}));
        // The closing stops the measurement before it changes any setting, then restores the
        // preset and the discriminators, and clears memory and times last.
        std::vector<std::string> closing{"QORN_STOP_ACQUIRE()"};
        if (c.restore) {
            closing.emplace_back(c.restore);
        }
        closing.insert(closing.end(), {"QORN_SET_ADC_RES_DISCR(4096, 20, 4095)", "QORN_CLEAR_MEMORY()",
                                       "QORN_CLEAR_TIME()"});
        EXPECT_EQ(Settings(), closing);
        EXPECT_FALSE(S().main.bAcquiring);
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(ViewTest, TheWindowsDifferAtOpeningAndClosing) {
    // A KIB opens its discriminators only up to its maximum ULD.
    Ready(devlink::sim::KibProfile());
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // Index 1 is the discriminator call, which follows the preset call. A KIB with 4096
        // channels ends at 3967 instead of 4095.
        EXPECT_EQ(Settings()[1], "QORN_SET_ADC_RES_DISCR(4096, 0, 3967)");
        Key(view, Qt::Key_F11);
    });
    EXPECT_EQ(Settings().back(), "QORN_CLEAR_TIME()") << "the spectra are cleared also after F11";

    // The LLD/ULD window starts nothing, closes at once when offline, and leaves the spectra in memory.
    Ready();
    // A count planted at channel 100 shows whether the spectrum in memory survives both the
    // opening and the closing.
    S().main.tSpectrum.lData[core::row::Mca][100] = 7;
    Run(ViewKind::Discriminator, [&](SetupSpectrumView& view) {
        EXPECT_EQ(Settings(), (std::vector<std::string>{"QORN_SET_PRESET_NONE()",
                                                        "QORN_SET_ADC_RES_DISCR(4096, 0, 4095)"}));
        EXPECT_FALSE(S().main.bAcquiring);
        // This window has no unload timer, so code shared by the window kinds must allow for a
        // null pointer here.
        EXPECT_EQ(view.TimerUnload, nullptr);
        faults->ClearLog();
        Key(view, Qt::Key_F11);
    });
    EXPECT_EQ(Settings(), (std::vector<std::string>{"QORN_SET_ADC_RES_DISCR(4096, 20, 4095)"}));
    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mca][100], 7u);

    // The automatic pole-zero window measures a reference spectrum of 10 s and always sets the preset back.
    Ready();
    Run(ViewKind::AutomaticPzc, [&](SetupSpectrumView& view) {
        EXPECT_EQ(Settings()[0], "QORN_SET_PRESET_REAL_TIME(10)");
        faults->ClearLog();
        Key(view, Qt::Key_F12);
    });
    // The saved preset kind is not the reason for this call: the threshold window sends none for
    // kind 0, whereas this window has set a preset of its own and has to remove it.
    EXPECT_EQ(Settings()[1], "QORN_SET_PRESET_NONE()");
}

TEST_F(ViewTest, TheThresholdWindowTellsTheMcaDialogWhatItLeaves) {
    Ready();
    core::McaDialogReport report;
    Run(ViewKind::Threshold, [&](SetupSpectrumView& v) {
        // The report is copied while the window is open. It carries the limits the window measures
        // with, so the LLD is 0 and not the 20 that the closing restores.
        report = v.report;
        Key(v, Qt::Key_F12);
    });
    EXPECT_TRUE(report.reported);
    EXPECT_TRUE(report.bClear);
    EXPECT_EQ(report.nUsedMcaChannels, 4096);
    EXPECT_EQ(report.nUsedLLD, 0);
    EXPECT_EQ(report.nUsedULD, 4095);
    EXPECT_EQ(report.nUsedThreshold, S().main.tSpectrum.tMcaStateZef.nThreshold);
}

TEST_F(ViewTest, ALinkFailureAtAnyCallClosesTheWindowOnceAndLeavesTheSavedPresetKind) {
    // One whole run: opening, two polls, F11 and the closing.
    const auto run = [&](SetupSpectrumView& view) {
        // A failed poll starts the unload timer and leaves the window visible. The test calls the
        // timer's handler by hand, and the loop and the F11 press then look at isVisible, so a
        // closed window gets no more input.
        for (int i = 0; i < 2 && view.isVisible(); ++i) {
            Tick(view);
            if (view.TimerUnload->isActive()) {
                view.TimerUnload_Timer();
            }
        }
        if (view.isVisible()) {
            Key(view, Qt::Key_F11);
        }
    };
    Ready();
    ASSERT_EQ(devlink::QORN_SET_PRESET_LIVE_TIME(kPresetValue), 0);
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    faults->ClearLog();
    Run(ViewKind::Threshold, run);
    // A run without faults gives the number of calls to break. The lower limit guards against a
    // loop that tests next to nothing: two polls alone make 32 spectrum reads.
    const size_t calls = faults->Log().size();
    ASSERT_GT(calls, 40u);

    // Each pass starts again from a ready analyser with the same live-time preset, so the failing
    // call is the one thing that differs between passes.
    for (size_t k = 0; k < calls; ++k) {
        Ready();
        ASSERT_EQ(devlink::QORN_SET_PRESET_LIVE_TIME(kPresetValue), 0);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        faults->ClearLog();
        faults->FailAfter(int(k));
        // The lambda is called on the spot. It runs the window with the fault in place and returns
        // the text of the call that failed, or an empty string if none did.
        const std::string failed = [&] {
            Run(ViewKind::Threshold, run);
            for (const auto& entry : faults->Log()) {
                if (entry.injected) {
                    return entry.Text();
                }
            }
            return std::string();
        }();
        SCOPED_TRACE(testing::Message() << "call " << k << " " << failed);
        if (failed.rfind("QORN_", 0) != 0) {
            continue; // the USB charger's state is no link failure
        }
        EXPECT_FALSE(S().core.bMcaOnline);
        // A failure during the opening may keep the window from being shown at all, so 0 is
        // accepted here as well as 1. What must not happen is a second closing.
        EXPECT_LE(finished, 1);
        EXPECT_LE(shown, 1);
        // Nothing is sent after the failure.
        EXPECT_TRUE(faults->Log().back().injected);
        // The saved kind is in the live record, or the record's own when nothing was saved yet.
        EXPECT_EQ(Live().nPresetMode, 2);
    }
}

TEST_F(ViewTest, AFailedStatusQueryAtOpeningWritesNothingIntoTheLiveRecord) {
    Ready();
    // These values are written over the record after Ready, so they differ from what the analyser
    // holds. A write from the half-finished query would show up as a changed kind or ULD.
    Live().nPresetMode = 3;
    Live().nAdcLowerLevel = 20;
    Live().nAdcUpperLevel = 4000;
    faults->FailNext(Routine::QueryPower);
    // No drive function is given, because the window is not expected to appear.
    Run(ViewKind::Discriminator, {});
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(Live().nPresetMode, 3);
    EXPECT_EQ(Live().nAdcLowerLevel, 20);
    EXPECT_EQ(Live().nAdcUpperLevel, 4000);
}

TEST_F(ViewTest, GoingOfflineWhileOpenClosesThroughTheUnloadTimer) {
    Ready();
    ASSERT_EQ(devlink::QORN_SET_PRESET_REAL_TIME(kPresetValue), 0);
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // The fault is placed on the spectrum read, which is the first call a poll makes here. The
        // log then holds that single entry, even after the window has closed.
        faults->FailNext(Routine::QuerySpectraEx);
        faults->ClearLog();
        Tick(view);
        // The poll does not close the window from inside its own handler. It stops the poll timer
        // and starts the unload timer with an interval of 1, whose handler does the closing.
        EXPECT_TRUE(view.isVisible());
        EXPECT_TRUE(view.TimerUnload->isActive());
        EXPECT_EQ(view.TimerUnload->interval(), 1);
        EXPECT_FALSE(view.TimerComm->isActive());
        // The saved kind 1, real time, is back in the live record although the opening had set the
        // analyser to no preset and the link no longer allows a restoring call.
        EXPECT_EQ(Live().nPresetMode, 1);
        view.TimerUnload_Timer();
        EXPECT_FALSE(view.isVisible());
    });
    EXPECT_EQ(faults->Log().size(), 1u) << "the failed read only";
    EXPECT_EQ(finished, 1);

    // The LLD/ULD window closes at once.
    Ready();
    Run(ViewKind::Discriminator, [&](SetupSpectrumView& view) {
        faults->FailAlways();
        Key(view, Qt::Key_Right);
        // This window starts no measurement at its opening, so the test sets the flag itself
        // before the poll meets the failing link.
        S().main.bAcquiring = true;
        Tick(view);
        EXPECT_FALSE(view.isVisible());
    });
    EXPECT_EQ(finished, 1);
}

TEST_F(ViewTest, TheLldUldWindowOfflineSendsNothingAndLeavesItsPairInTheLiveRecord) {
    Ready();
    (void)devlink::COMM_CLOSE();
    S().core.bMcaOnline = false;
    // The pair differs from the full range used while a window is open, so a range left behind in
    // the record would be noticed.
    Live().nAdcLowerLevel = 30;
    Live().nAdcUpperLevel = 3000;
    faults->ClearLog();
    Run(ViewKind::Discriminator, [&](SetupSpectrumView& view) {
        EXPECT_FALSE(view.TimerComm->isActive());
        Key(view, Qt::Key_F11);
    });
    EXPECT_TRUE(faults->Log().empty());
    EXPECT_EQ(Live().nAdcLowerLevel, 30);
    EXPECT_EQ(Live().nAdcUpperLevel, 3000);
}

// ---- The poll and the drawing

TEST_F(ViewTest, ThePollReadsTheShownRangeAndTheCs137PeakGrows) {
    Ready();
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // The values are heights in pixels counted from the top of a diagram 200 pixels high. So
        // 200 is the base line, and a small value means a tall point.
        EXPECT_EQ(view.nGraph[300], 200) << "empty until the first poll";
        faults->ClearLog();
        Tick(view);
        std::vector<std::string> reads;
        // The 512 columns are read in 16 blocks of 32 points with 8 channels to a point. The block
        // for column 32, for example, starts at channel 256.
        for (int i = 0; i < 512; i += 32) {
            reads.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(i * 8) + ", 8, 0)");
        }
        EXPECT_EQ(faults->Calls({Routine::QuerySpectraEx}), reads);
        // Returns the column with the largest count. It is worked out anew at each use, because
        // the highest column may shift as counts come in.
        const auto peak = [&] {
            return std::max_element(view.lPointCounts.begin(), view.lPointCounts.end()) -
                   view.lPointCounts.begin();
        };
        const uint32_t first = view.lPointCounts[static_cast<size_t>(peak())];
        for (int i = 0; i < 5; ++i) {
            Tick(view);
        }
        EXPECT_GT(view.lPointCounts[static_cast<size_t>(peak())], first + 100);
        EXPECT_LT(view.nGraph[static_cast<size_t>(peak())], 60)
            << "the peak stands high on its automatic scale";
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, ZoomedInThePollReadsSingleChannels) {
    Ready();
    VisualVars& v = S().visual;
    // The fields have to agree with each other: 256 channels from 1000 to 1255, each 2 pixels
    // wide, fill the 512 columns, and the last point in use is 255.
    v.fVisualChannelsPerColumn = 0.5f;
    v.nVisualFirstChannel = 1000;
    v.nVisualLastChannel = 1255;
    v.nVisualPixelsPerChannel = 2;
    v.nVisualHalfPixelsPerChannel = 1;
    v.nVisualLastColumn = 255;
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // Every point is preset to 5, so the zeros at 256 and 511 prove that the poll clears the
        // points behind the last channel shown.
        view.lPointCounts.fill(5);
        faults->ClearLog();
        Tick(view);
        const auto reads = faults->Calls({Routine::QuerySpectraEx});
        // At half a channel per column each point is one channel, so 256 points need 8 blocks of
        // 32. The last block starts at 1000 + 7 x 32 = 1224.
        ASSERT_EQ(reads.size(), 8u);
        EXPECT_EQ(reads[0], "QORN_QUERY_SPECTRA_EX(1000, 1, 0)");
        EXPECT_EQ(reads[7], "QORN_QUERY_SPECTRA_EX(1224, 1, 0)");
        EXPECT_EQ(view.lPointCounts[256], 0u);
        EXPECT_EQ(view.lPointCounts[511], 0u);
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, AChangedFullScaleRedrawsTheWholeDiagramAndTheVerticalScale) {
    Ready();
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        Tick(view);
        const int32_t scale = S().visual.lVisualFullScale;
        EXPECT_EQ(view.LabelYScale[2]->text(),
                  QString::fromLatin1(display::LinearScaleCaptions(scale, false)->second.toLatin1()));
        // Polls until the growing counts push the automatic scale to its next value. The loop
        // relies on the measurement running, as it would not end otherwise.
        while (S().visual.lVisualFullScale == scale) {
            Tick(view);
        }
        EXPECT_EQ(view.LabelYScale[2]->text(),
                  display::LinearScaleCaptions(S().visual.lVisualFullScale, false)->second);
        // After the full redraw the remembered graph must match the current one, or the next poll
        // would work from a curve that is not on the screen.
        EXPECT_EQ(view.nOldGraph, view.nGraph);
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, ThePollDoesNotRunInsideItself) {
    Ready();
    RunHooked(ViewKind::Threshold, [&](HookedView& view) {
        // The hook calls the poll handler while a poll is under way, as a nested event loop could
        // do. Without a guard in the view this would call itself without end. One count and 16
        // reads show that the inner call returned at once.
        view.duringPoll = [&] { view.TimerComm_Timer(); };
        faults->ClearLog();
        Tick(view);
        EXPECT_EQ(view.pollWork, 1);
        EXPECT_EQ(faults->Count(Routine::QuerySpectraEx), 16);
        view.duringPoll = nullptr;
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, GreyLook) {
    Ready();
    display::SetGreyLook(S().display);
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        const QImage& image = view.Diagram->BackBuffer();
        // This point lies in the empty background, while the point at 0, 0 belongs to the cursor,
        // which stands in the first column.
        EXPECT_EQ(image.pixel(300, 100), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0)) << "the black dotted cursor";
        EXPECT_EQ(view.LabelXScale[0]->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(view.LabelCursor[1]->palette().color(QPalette::WindowText), QColor(Qt::black));
        Key(view, Qt::Key_F12);
    });
}

// ---- Layout and key bar

TEST_F(ViewTest, LayoutAndKeyBar) {
    Ready();
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        EXPECT_EQ(view.windowTitle(), "Visual threshold adjustment");
        // The diagram is 512 pixels wide, one for each column. It sits one pixel inside the frame
        // at its left and top edges.
        EXPECT_EQ(view.Diagram->geometry(), QRect(91, 6, 512, 200));
        EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("DiagramFrame"))->geometry(),
                  QRect(90, 5, 515, 203));
        EXPECT_EQ(view.CommandFunctionButton[6]->geometry(), QRect(306, 313, 51, 25)); // 306.5 to even
        EXPECT_EQ(view.LabelFunctionButtons[11]->geometry(), QRect(562, 290, 51, 21));
        EXPECT_EQ(view.LabelCursor[0]->text(), "Cursor = ");
        EXPECT_EQ(view.LabelXScale[0]->text(), "0");
        EXPECT_EQ(view.LabelXScale[1]->text(), "4095");
        // Base keys, F7 (the whole spectrum is shown), no F9 without an energy calibration.
        for (int i = 0; i < 12; ++i) {
            // The index counts from 0, so the enabled keys are F1, F6, F7, F11 and F12. A label is
            // visible exactly when its button is enabled.
            const bool on = i == 0 || i == 5 || i == 6 || i == 10 || i == 11;
            EXPECT_EQ(view.CommandFunctionButton[static_cast<size_t>(i)]->isEnabled(), on) << "F" << i + 1;
            EXPECT_EQ(view.LabelFunctionButtons[static_cast<size_t>(i)]->isVisible(), on) << "F" << i + 1;
        }
        EXPECT_EQ(view.LabelFunctionButtons[6]->text(), "Exp");
        Key(view, Qt::Key_F12);
    });
}

// ---- Keys

TEST_F(ViewTest, F7TwiceAndShiftRightMarkARoiOverThePeak) {
    Ready();
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        Tick(view);
        // Column 256 is channel 2048. Each F7 halves the 8 channels per column, first to 4 and
        // then to 2, so 1024 channels remain around the cursor, from 1536 to 2559.
        S().visual.nVisualCursorColumn = 256;
        Key(view, Qt::Key_F7);
        Key(view, Qt::Key_F7);
        EXPECT_FLOAT_EQ(S().visual.fVisualChannelsPerColumn, 2);
        EXPECT_EQ(S().visual.nVisualFirstChannel, 1536);
        EXPECT_EQ(view.LabelXScale[0]->text(), "1536");
        EXPECT_EQ(view.LabelXScale[1]->text(), "2559");
        EXPECT_TRUE(view.CommandFunctionButton[7]->isEnabled());
        // The focus on a button does not keep the keys from the view.
        view.CommandFunctionButton[11]->setFocus();
        // The marking starts at channel 2048 with Shift down. Four separate key strokes move one
        // column each, 2 channels at a time, so the ROI ends at 2056 when Shift is released.
        Press(view, Qt::Key_Shift);
        for (int i = 0; i < 4; ++i) {
            KeyWithShiftHeld(view, Qt::Key_Right);
        }
        Release(view, Qt::Key_Shift);
        ASSERT_EQ(S().visual.nVisualRoiCount, 1);
        EXPECT_EQ(S().visual.tVisualRoiTable[0], (core::RoiLimits{2048, 2056}));
        EXPECT_EQ(view.LabelCursor[1]->text(), "2056");
        Key(view, Qt::Key_F11);
    });
    EXPECT_EQ(S().visual.nVisualRoiCount, 1) << "the ROI is left for the opener";
}

TEST_F(ViewTest, AHeldKeyAcceleratesAndItsRepeatReleasesAreIgnored) {
    Ready();
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        S().visual.nVisualCursorColumn = 100;
        for (int i = 0; i < 3; ++i) {
            Press(view, Qt::Key_Right);
            if (i < 2) {
                // The last argument marks the release as part of the automatic key repeat. If the
                // view took it for a real release, the step would fall back to one column and the
                // sum would be 3 instead of 6.
                QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(&view, &repeat);
            }
        }
        EXPECT_EQ(S().visual.nVisualCursorColumn, 106) << "1 + 2 + 3 columns";
        EXPECT_FALSE(view.TimerComm->isActive()) << "no poll while a cursor key is held";
        Release(view, Qt::Key_Right);
        EXPECT_TRUE(view.TimerComm->isActive());
        // After the real release the acceleration starts again from one column, from 106 to 107.
        Key(view, Qt::Key_Right);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 107);
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, RightAtTheEdgeScrollsAndRedrawsTheScale) {
    Ready();
    S().visual.fVisualChannelsPerColumn = 1;
    S().visual.nVisualLastChannel = 511;
    S().visual.nVisualCursorColumn = 511;
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        faults->ClearLog();
        // The range moves on by 128 channels, a quarter of its width. The cursor steps from
        // channel 511 to 512, which is column 512 - 128 = 384 in the new range.
        Key(view, Qt::Key_Right);
        EXPECT_EQ(S().visual.nVisualFirstChannel, 128);
        EXPECT_EQ(S().visual.nVisualLastChannel, 639);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 384);
        EXPECT_EQ(view.LabelXScale[1]->text(), "639");
        EXPECT_EQ(faults->Count(Routine::QuerySpectraEx), 16) << "the new range is read";
        Key(view, Qt::Key_F12);
    });
    EXPECT_EQ(seams.ShortSounds(), 0);
}

TEST_F(ViewTest, MarkingRefusalsShowTheirMessageAndLeaveEverythingAsItWas) {
    Ready(devlink::sim::KibProfile());
    S().visual.nVisualCursorColumn = 496; // channel 3968, above the KIB's maximum ULD
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // The message is announced before the keys are sent, because it appears while the key
        // press is still being handled.
        seams.ExpectMessage(
            QStringLiteral("Cannot set new ROI!\r\rThe new ROI would exceed the maximum ULD."));
        Press(view, Qt::Key_Shift);
        KeyWithShiftHeld(view, Qt::Key_Right);
        Release(view, Qt::Key_Shift);
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_EQ(seams.messages[0].helpContext, 11002);
        EXPECT_EQ(seams.messages[0].icon, core::Icon::Exclamation);
        EXPECT_TRUE(seams.messages[0].helpButton);
        EXPECT_EQ(seams.WarningSounds(), 1);
        // The step that was refused is taken back as well: the cursor stands at its old column,
        // and the poll is running again.
        EXPECT_EQ(S().visual.nVisualCursorColumn, 496);
        EXPECT_EQ(S().visual.nVisualRoiCount, 0);
        EXPECT_TRUE(view.TimerComm->isActive());
        Key(view, Qt::Key_F12);
    });
}

// The refusal's message box takes the release of the cursor key and of Shift, as the window system hands
// them to the window that has the keyboard: the poll the cursor key stopped runs again all the same, and the
// live spectrum goes on.
TEST_F(ViewTest, ARefusedMarkingRestartsThePollEvenThoughTheMessageTookTheRelease) {
    Ready(devlink::sim::KibProfile());
    S().visual.nVisualCursorColumn = 496; // channel 3968, above the KIB's maximum ULD
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // The input helper sends keys to the window that has the keyboard, so the view must be the
        // active window first.
        QApplication::setActiveWindow(&view);
        testing_support::UserInput input;
        ASSERT_TRUE(view.TimerComm->isActive());
        // The answer is arranged in advance, since the message box is modal and the key call does
        // not return until it is closed.
        input.AnswerMessage(
            QStringLiteral("Cannot set new ROI!\r\rThe new ROI would exceed the maximum ULD."));
        input.Press(Qt::Key_Shift);
        input.Key(Qt::Key_Right, Qt::ShiftModifier);
        input.Release(Qt::Key_Shift);
        EXPECT_TRUE(input.AllAnswered());
        EXPECT_EQ(input.messages.size(), 1u);
        EXPECT_FALSE(S().keyboard.bRoiMarking);
        EXPECT_TRUE(view.TimerComm->isActive()) << "the poll stands still";
        faults->ClearLog();
        Tick(view);
        EXPECT_GT(faults->Count(Routine::QuerySpectraEx), 0);
        // No key is left held: the next step is a single one.
        input.Key(Qt::Key_Left);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 495);
        EXPECT_TRUE(view.TimerComm->isActive());
        input.Key(Qt::Key_F12);
    });
    EXPECT_EQ(finished, 1);
}

// A key that opens a modal window loses its release to it; closed with the mouse, the window leaves no key
// held behind, so the next cursor step is a single one.
TEST_F(ViewTest, AKeyWhoseReleaseAModalWindowTookIsNoLongerHeld) {
    Ready();
    S().visual.nVisualCursorColumn = 100;
    RunHooked(ViewKind::Threshold, [&](HookedView& view) {
        QApplication::setActiveWindow(&view);
        testing_support::UserInput input;
        view.askOnOwnKey = true;
        // The box is closed with a mouse click, so no key event reaches the view that could hide a
        // key still noted as held.
        input.AnswerNext({}, [&](QWidget& w) {
            auto* box = qobject_cast<QMessageBox*>(&w);
            ASSERT_NE(box, nullptr);
            input.Click(*box->button(QMessageBox::Ok));
        });
        input.Key(Qt::Key_F4);
        EXPECT_TRUE(input.AllAnswered());
        EXPECT_EQ(view.ownKeys, std::vector<int>{3});
        view.askOnOwnKey = false;
        // A single column, from 100 to 101, shows that the view no longer counts F4 as held.
        input.Key(Qt::Key_Right);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 101);
        input.Key(Qt::Key_F12);
    });
}

TEST_F(ViewTest, AButtonClickWhileShiftIsHeldCannotStoreAnOverlappingRoi) {
    Ready();
    VisualVars& v = S().visual;
    v.fVisualChannelsPerColumn = 1;
    v.nVisualLastChannel = 511;
    // The cursor starts at channel 151, inside the ROI from 100 to 200. F8 then moves it to 150
    // while Shift is down, so releasing Shift could store 150 to 151 on top of the existing ROI if
    // the view did not prevent it.
    v.nVisualCursorColumn = 151;
    v.nVisualRoiCount = 1;
    v.tVisualRoiTable[0] = {100, 200};
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        Press(view, Qt::Key_Shift);
        Click(view, 7); // F8 moves the cursor onto channel 150
        EXPECT_EQ(RoundedCursorChannel(S().visual), 150);
        Release(view, Qt::Key_Shift);
        EXPECT_EQ(S().visual.nVisualRoiCount, 1);
        EXPECT_EQ(S().visual.tVisualRoiTable[0], (core::RoiLimits{100, 200}));
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, DeleteAndTheScaleKeys) {
    Ready();
    VisualVars& v = S().visual;
    v.nVisualRoiCount = 3;
    v.tVisualRoiTable[0] = {100, 200};
    v.tVisualRoiTable[1] = {300, 400};
    v.tVisualRoiTable[2] = {500, 600};
    v.nVisualCursorColumn = 44; // channel 352
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        Key(view, Qt::Key_Delete);
        ASSERT_EQ(S().visual.nVisualRoiCount, 2);
        // The entries behind the deleted one move up, so the table has no gap and the count still
        // covers all valid entries.
        EXPECT_EQ(S().visual.tVisualRoiTable[1], (core::RoiLimits{500, 600}));
        // The cursor is still at channel 352, which now lies in no ROI, so a second Delete has to
        // leave the table alone.
        Key(view, Qt::Key_Delete);
        EXPECT_EQ(S().visual.nVisualRoiCount, 2);

        Tick(view);
        const int32_t scale = S().visual.lVisualFullScale;
        // The Up key doubles the full scale and changes the scale mode from 0 to 1. In that mode
        // the poll no longer adapts the scale to the counts.
        Key(view, Qt::Key_Up);
        EXPECT_EQ(S().visual.nVisualScaleMode, 1);
        EXPECT_EQ(S().visual.lVisualFullScale, scale * 2);
        Tick(view);
        EXPECT_EQ(S().visual.lVisualFullScale, scale * 2) << "the scale by hand stays";
        // F6 leads from mode 1 to 2 and from there back to 0, the mode in which the poll sets the
        // scale again.
        Key(view, Qt::Key_F6);
        EXPECT_EQ(S().visual.nVisualScaleMode, 2);
        EXPECT_EQ(view.LabelYScale[0]->text(), "10e0");
        Key(view, Qt::Key_F6);
        EXPECT_EQ(S().visual.nVisualScaleMode, 0);
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, F9SwitchesTheAxisWhenACalibrationExists) {
    Ready();
    // The energy is offset plus slope times channel. Channel 0 gives 1 keV, channel 4095 gives 1 +
    // 0.5 x 4095 = 2048.5 keV, and the cursor at channel 80 gives 41 keV.
    S().main.tSpectrum.fECalActSlope = 0.5f;
    S().main.tSpectrum.fECalActOffset = 1;
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        ASSERT_TRUE(view.CommandFunctionButton[8]->isEnabled());
        EXPECT_EQ(view.LabelFunctionButtons[8]->text(), "Ener");
        S().visual.nVisualCursorColumn = 10; // channel 80
        Key(view, Qt::Key_F9);
        EXPECT_TRUE(S().visual.bVisualEnergyAxis);
        EXPECT_EQ(view.LabelFunctionButtons[8]->text(), "Chan");
        EXPECT_EQ(view.LabelXScale[0]->text(), "1.000 keV");
        EXPECT_EQ(view.LabelXScale[1]->text(), "2048.500 keV");
        EXPECT_EQ(view.LabelCursor[1]->text(), "41.00 keV");
        // The MCA dialog's flags decide F9 for its windows: 0 after a changed channel count.
        view.energyChannelFlags = 0;
        // Writing the flags directly does not refresh the buttons, so the key bar has to be
        // rebuilt before it is checked.
        view.SetFunctionKeyBar();
        EXPECT_FALSE(view.CommandFunctionButton[8]->isEnabled());
        EXPECT_FALSE(view.LabelFunctionButtons[8]->isVisible());
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, EscPressesTheCancelButtonOrAsksToClose) {
    Ready();
    RunHooked(ViewKind::AutomaticPzc, [&](HookedView& view) {
        view.refuse = true;
        // Without F12 among the enabled keys Esc has no cancel button to press, so it asks the
        // window to close and meets the refusal. With F12 back in the bits the same key closes the
        // window.
        view.baseBits = fkey::F1;
        view.SetFunctionKeyBar();
        seams.ExpectMessage(QStringLiteral("The PZC adjustment procedure is running!"));
        Key(view, Qt::Key_Escape);
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(seams.WarningSounds(), 1);
        EXPECT_FALSE(view.pollDuringRefusal) << "no poll while the refusal is shown";
        EXPECT_TRUE(view.TimerComm->isActive());
        view.refuse = false;
        view.baseBits = fkey::F1 | fkey::F12;
        view.SetFunctionKeyBar();
        Key(view, Qt::Key_Escape);
        EXPECT_FALSE(view.isVisible());
    });
    EXPECT_EQ(finished, 1);
}

TEST_F(ViewTest, OwnKeysReachTheCarryingWindowOnlyWhileTheirButtonIsEnabled) {
    Ready();
    RunHooked(ViewKind::Threshold, [&](HookedView& view) {
        // F4 is enabled through BaseKeyBits and F5 is not. F4 together with Ctrl is ignored too,
        // so the two recorded entries come from the plain key and from the click.
        Key(view, Qt::Key_F4);
        Key(view, Qt::Key_F5); // disabled
        Key(view, Qt::Key_F4, Qt::ControlModifier);
        Click(view, 3);
        EXPECT_EQ(view.ownKeys, (std::vector<int>{3, 3}));
        EXPECT_EQ(view.focusWidget(), view.Diagram) << "the diagram takes the focus after a click";
        Key(view, Qt::Key_Left);
        EXPECT_EQ(view.cursorMoves, 1);
        Key(view, Qt::Key_F12);
    });
}

TEST_F(ViewTest, HelpOpensTheWindowsTopic) {
    Ready();
    Run(ViewKind::Discriminator, [&](SetupSpectrumView& view) {
        // The key and the button must lead to the same topic, hence the same context number twice.
        Key(view, Qt::Key_F1);
        Click(view, 0);
        Key(view, Qt::Key_F12);
    });
    EXPECT_EQ(seams.helpContexts, (std::vector<int>{1002, 1002}));
}

// ---- The mouse

TEST_F(ViewTest, TheMouseDragsTheCursorInWholeCellsAndNeverScrolls) {
    Ready();
    VisualVars& v = S().visual;
    // At a quarter of a channel per column each channel is a cell 4 pixels wide, and the 128
    // channels from 1000 to 1127 fill the 512 columns.
    v.fVisualChannelsPerColumn = 0.25f;
    v.nVisualFirstChannel = 1000;
    v.nVisualLastChannel = 1127;
    v.nVisualPixelsPerChannel = 4;
    v.nVisualHalfPixelsPerChannel = 2;
    v.nVisualLastColumn = 127;
    v.nVisualCursorColumn = 100;
    Run(ViewKind::Threshold, [&](SetupSpectrumView& view) {
        // A press away from the cursor does not move it but holds the poll.
        view.Diagram_MouseMove(300);
        view.Diagram_MouseDown();
        EXPECT_FALSE(view.TimerComm->isActive());
        view.Diagram_MouseMove(350);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 100);
        view.Diagram_MouseUp();
        EXPECT_TRUE(view.TimerComm->isActive());

        // This press lies within the cell that begins at column 100, so it takes hold of the
        // cursor, unlike the press at 300 before.
        view.Diagram_MouseMove(102.5);
        view.Diagram_MouseDown();
        view.Diagram_MouseMove(103);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 100) << "less than a cell away";
        // The cursor lands on the start of a cell: 109 lies in the one from 108 to 111. Positions
        // outside the diagram are held at its ends, so 900 gives 508, the start of the last cell,
        // and -50 gives 0.
        view.Diagram_MouseMove(109);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 108);
        view.Diagram_MouseMove(900);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 508);
        view.Diagram_MouseMove(-50);
        EXPECT_EQ(S().visual.nVisualCursorColumn, 0);
        // Dragging past an edge leaves the shown range where it was, whereas the Right key scrolls
        // there.
        EXPECT_EQ(S().visual.nVisualFirstChannel, 1000);
        view.Diagram_MouseUp();
        EXPECT_FALSE(S().keyboard.bMouseDragging);
        Key(view, Qt::Key_F12);
    });
}

// ---- The overflow question of the amplifier window

TEST_F(ViewTest, AGainRaisedUntilTheAdcOverflowsBringsUpTheOverflowQuestion) {
    Ready();
    // The high coarse gain drives the simulated analyser into overflow. The assertion after two
    // polls checks the rate, so the test cannot go on without the condition that leads to the
    // question.
    ASSERT_EQ(devlink::QORN_SET_GAIN(50, 10000), 0);
    Run(ViewKind::Amplifier, [&](SetupSpectrumView& view) {
        Tick(view);
        Tick(view);
        const auto& ex = S().main.tSpectrum.tMcaStateZefEx;
        ASSERT_GT(double(ex.lAdcOverflows) / ex.nAdcOverflowTime, 10);
        // Starts as true, so the later check for false also proves that the handler ran.
        bool pollDuringQuestion = true;
        core::InstallMessageHandler([&](const core::Message& m) {
            EXPECT_EQ(m.text, QStringLiteral("The ADC overflow rate is very high!\r\rContinue?"));
            pollDuringQuestion = view.TimerComm->isActive();
            EXPECT_EQ(m.helpContext, 10210);
            EXPECT_EQ(m.buttons, core::Buttons::YesNo);
            return core::Answer::No;
        });
        // The answer No keeps the window open and has to restart the poll, which was stopped for
        // as long as the question was shown.
        Key(view, Qt::Key_F11);
        EXPECT_FALSE(pollDuringQuestion);
        EXPECT_TRUE(view.isVisible());
        EXPECT_TRUE(view.TimerComm->isActive());
        EXPECT_EQ(seams.WarningSounds(), 0) << "asked without the warning sound";
        // With Yes the same key closes the window. The new handler captures nothing, so no
        // reference to a local of this function stays behind.
        core::InstallMessageHandler([](const core::Message&) { return core::Answer::Yes; });
        Key(view, Qt::Key_F11);
        EXPECT_FALSE(view.isVisible());
    });
    EXPECT_EQ(finished, 1);
}

} // namespace
