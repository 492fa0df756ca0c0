// The visual amplifier window on a simulated analyser, driven by its keys and buttons on the manual clock:
// coarse and fine steps and what they send, the held buttons, the centroid under the cursor and the offer of
// the automatic fine gain, the automatic fine gain itself through its target dialog, the external amplifier,
// and the restore on cancel.
#include "visual_view/VisualAmplifierWindow.h"
#include "core/TextHelpers.h"
#include "display/BufferedCanvas.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/visual_view/ViewFixture.h"
#include "visual_view/TargetCentroidWindow.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace visual_view;
using visual_view_test::ViewFixture;

namespace {

// The log text of a restart. Tests compare whole entries, so it must match the spelling of
// Settings() to the character.
constexpr const char* kStart = "QORN_START_ACQUIRE(1, stamp)";

// A test prepares the analyser with ReadyKib or ReadyZef, may place a ROI and the cursor, and then
// passes Open a function that works the window. The log is the main evidence: a test clears it
// before a step and then reads it through Sent or CountOf. Device, clock and sound counter come
// from ViewFixture.
class AmplifierWindowTest : public ViewFixture {
protected:
    // A KIB (NaI, Cs-137 at about channel 1405 at gain 10 x 1.0) at the given gain.
    void ReadyKib(int16_t coarse, uint16_t fine) {
        Ready(devlink::sim::KibProfile());
        // An ASSERT in a helper leaves only the helper, and the test goes on after it; a failure
        // here therefore brings follow-up failures in the test itself.
        ASSERT_EQ(devlink::QORN_SET_GAIN(coarse, fine), 0);
        // The gain was set behind the program's back. The query brings the program's own status up
        // to date before the window opens and takes its starting gain from there.
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        faults->ClearLog();
    }
    void ReadyZef(int16_t coarse, uint16_t fine, bool coarseGainFeature) {
        devlink::sim::Profile p = devlink::sim::DefaultProfile();
        if (coarseGainFeature) {
            // The feature flag has to be in the profile before Ready takes it over, since the
            // window's coarse keys depend on it.
            p.featureFlags |= devlink::feature::Bit14;
        }
        Ready(p);
        ASSERT_EQ(devlink::QORN_SET_GAIN(coarse, fine), 0);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        faults->ClearLog();
    }
    // One ROI in the view's table and the cursor on `channel` (4096 channels, 8 a column).
    void RoiAndCursor(int16_t begin, int16_t end, int channel) {
        S().visual.nVisualRoiCount = 1;
        S().visual.tVisualRoiTable[0] = {begin, end};
        // Whole columns only: channel 1448 is column 181, and a channel that is no multiple of 8
        // would be rounded down. The tests use multiples of 8, so that the cursor's channel is the
        // one they name.
        S().visual.nVisualCursorColumn = static_cast<int16_t>(channel / 8);
    }

    // Opens the window; `target` answers the target dialog (none: Cancel).
    int Open(const std::function<void(VisualAmplifierWindow&)>& drive) {
        // A test may call Open more than once, so the counts start anew with each window.
        shown = 0;
        finished = 0;
        targetShown = 0;
        // The handler stands in for the modal loop and runs the test's actions while ShowModal
        // waits. The target dialog opened by F10 comes through the same handler, nested inside the
        // first call. Every other dialog is taken for the amplifier window, so no third kind may
        // appear while it is installed.
        core::InstallModalHandler([&](QDialog& dialog) {
            if (auto* t = dynamic_cast<TargetCentroidWindow*>(&dialog)) {
                ++targetShown;
                t->show();
                if (target) {
                    target(*t);
                } else {
                    QTest::mouseClick(t->CommandCancel, Qt::LeftButton);
                }
                return t->result();
            }
            ++shown;
            dialog.show();
            drive(static_cast<VisualAmplifierWindow&>(dialog));
            // Nothing closes the window after `drive` returns, so each test has to end it itself,
            // with F11, F12 or by going offline.
            return dialog.result();
        });
        VisualAmplifierWindow window;
        // Counts the finished signal, so a test can tell a window that closed once from one that
        // closed twice.
        QObject::connect(&window, &QDialog::finished, [this] { ++finished; });
        const int result = window.ShowModal();
        // The handler refers to `drive` and to this fixture, so it must be removed before they go
        // out of scope.
        core::InstallModalHandler({});
        return result;
    }

    // Returns the logged commands from position `from` on. A position past the end gives an empty
    // list instead of an invalid range.
    std::vector<std::string> Sent(size_t from = 0) const {
        const std::vector<std::string> all = Settings();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    // Counts entries that start with the prefix; rfind from position 0 can match only at the
    // beginning. The count runs since the last ClearLog.
    size_t CountOf(const std::string& prefix) const {
        const std::vector<std::string> all = Settings();
        return static_cast<size_t>(std::count_if(
            all.begin(), all.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    // Looks for the routine in the raw log, so that a test can prove that no centroid was asked
    // for, rather than only that none was shown.
    size_t CentroidQueries() const {
        size_t n = 0;
        for (const auto& entry : faults->Log()) {
            n += entry.routine == devlink::Routine::QueryCentroid ? 1 : 0;
        }
        return n;
    }
    // Indexes count from 0, so index 3 is F4 and index 9 is F10. The same holds for Hold, Let and
    // the label arrays.
    static bool Enabled(const VisualAmplifierWindow& w, int index) {
        return w.CommandFunctionButton[static_cast<size_t>(index)]->isEnabled();
    }
    static std::string Text(const QLabel* label) { return label->text().toStdString(); }
    // Presses without releasing. A test must call Let with the same index afterwards, or the
    // window goes on taking the button as held.
    static void Hold(VisualAmplifierWindow& w, int index) {
        QTest::mousePress(w.CommandFunctionButton[static_cast<size_t>(index)], Qt::LeftButton);
    }
    static void Let(VisualAmplifierWindow& w, int index) {
        QTest::mouseRelease(w.CommandFunctionButton[static_cast<size_t>(index)], Qt::LeftButton);
    }
    // The fine gain is sent in ten-thousandths: 12000 is the 1.2000 shown in the label.
    static std::string Gain(int coarse, int fine) {
        return "QORN_SET_GAIN(" + std::to_string(coarse) + ", " + std::to_string(fine) + ")";
    }

    // Read when the dialog appears, not when Open is called, so a test can also set it while the
    // window is already open.
    std::function<void(TargetCentroidWindow&)> target;
    int targetShown = 0;
};

} // namespace

TEST_F(AmplifierWindowTest, TheCoarseGainRunsInARingWithAStopAWaitAndAStart) {
    // A fine gain of 12000 is allowed at coarse gain 500 but not at 1000, so the first step up has
    // to lower it.
    ReadyKib(500, 12000);
    Open([&](VisualAmplifierWindow& w) {
        EXPECT_EQ(w.windowTitle(), "Visual amplifier adjustment");
        const std::vector<std::string> labels{"Help", "Coar-", "Coar+", "Fine-", "Fine+", "VFS",
                                              "Exp",  "Unex",  "Ener",  "Auto",  "Ok",    "Esc"};
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(Text(w.LabelFunctionButtons[i]), labels[i]) << "F" << i + 1;
        }
        EXPECT_EQ(Text(w.LabelCoarseGain), "Change coarse gain 500 with space bar");
        EXPECT_EQ(Text(w.LabelFineGain), "Change fine gain 1.2000 with - or +");
        for (const int key : {1, 2, 3, 4}) {
            EXPECT_TRUE(Enabled(w, key)) << "F" << key + 1;
        }
        EXPECT_FALSE(Enabled(w, 9)) << "no ROI under the cursor, no Auto";
        EXPECT_EQ(Text(w.LabelCentroid[1]), "(ROI?)");

        faults->ClearLog();
        // The clock may have moved during opening, so only the difference counts.
        const int64_t slept = clock.SleptMs();
        Key(w, Qt::Key_F3);
        // The gain goes out first, then the stop and, after the wait, the start, so that the new
        // spectrum holds no counts from the old gain or the settling time.
        EXPECT_EQ(Sent(), (std::vector<std::string>{Gain(1000, 10000), "QORN_STOP_ACQUIRE()", kStart}))
            << "the fine gain is lowered to the maximum at coarse gain 1000";
        EXPECT_GE(clock.SleptMs() - slept, 2000) << "the analyser settles between stop and start";
        EXPECT_EQ(Text(w.LabelCoarseGain), "Change coarse gain 1000 with space bar");
        EXPECT_EQ(Text(w.LabelFineGain), "Change fine gain 1.0000 with -");
        EXPECT_FALSE(Enabled(w, 4)) << "at the maximum F5 is off";
        EXPECT_TRUE(w.TimerComm->isActive());

        faults->ClearLog();
        Key(w, Qt::Key_Space); // the ring goes on from 1000 to 2, with the maximum back at 15000
        EXPECT_EQ(Sent()[0], Gain(2, 10000));
        EXPECT_EQ(w.lMaxFineGain, 15000);
        EXPECT_TRUE(Enabled(w, 4));
        faults->ClearLog();
        // Shift turns the direction round: from 2 the ring goes back to 1000, the same step as F2
        // would take.
        KeyWithShiftHeld(w, Qt::Key_Space);
        EXPECT_EQ(Sent()[0], Gain(1000, 10000));
        Key(w, Qt::Key_F2);
        EXPECT_EQ(w.nNewCoarseGain, 500);
        // Cleared so that the check after closing sees only what cancelling sends.
        faults->ClearLog();
        Key(w, Qt::Key_F12);
    });
    // Entry 1, because another command goes out before the gain. The fine gain is 12000 again
    // although the ring had lowered it to 10000.
    EXPECT_EQ(Sent()[1], Gain(500, 12000)) << "cancel sends the gain of the opening back";
    EXPECT_EQ(finished, 1);
}

TEST_F(AmplifierWindowTest, OnAZefTheMaximumIs65000AndTheCoarseKeysNeedTheirFeature) {
    ReadyZef(10, 60000, true);
    Open([&](VisualAmplifierWindow& w) {
        EXPECT_EQ(w.lMaxFineGain, 65000);
        EXPECT_TRUE(Enabled(w, 1));
        EXPECT_EQ(Text(w.LabelFineGain), "Change fine gain 6.0000 with - or +");
        Key(w, Qt::Key_F3);
        EXPECT_EQ(w.nNewCoarseGain, 20);
        // On a KIB, 60000 would be far above the limit of 15000; here the coarse step must leave
        // it alone.
        EXPECT_EQ(w.lNewFineGain, 60000) << "a ZEF keeps 65000 as its maximum at every coarse gain";
        Key(w, Qt::Key_F11);
    });
    // Asks the analyser again, so the check covers the gain it really holds and not the window's
    // own fields.
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(Live().nCoarseGain, 20) << "OK keeps the gain last sent";

    // The same model without the feature bit: the coarse gain is then fixed, and its label stays
    // empty.
    ReadyZef(10, 10000, false);
    Open([&](VisualAmplifierWindow& w) {
        EXPECT_FALSE(Enabled(w, 1));
        EXPECT_FALSE(Enabled(w, 2));
        EXPECT_EQ(Text(w.LabelCoarseGain), "");
        faults->ClearLog();
        Key(w, Qt::Key_Space);
        EXPECT_TRUE(Sent().empty()) << "Space follows the disabled coarse key";
        Key(w, Qt::Key_F12);
    });
}

TEST_F(AmplifierWindowTest, AHeldButtonRunsByOnesTensAndHundredsUnsentAndSendsAtTheBound) {
    ReadyKib(10, 10000);
    Open([&](VisualAmplifierWindow& w) {
        faults->ClearLog();
        Hold(w, 3);
        EXPECT_TRUE(w.bStepButtonHeld);
        EXPECT_EQ(w.TimerButtons->interval(), 200);
        int repeats = 0;
        // The timer's handler is called directly, so no real time passes. The limit of 1000 ends
        // the loop if the timer should never stop.
        while (w.TimerButtons->isActive() && repeats < 1000) {
            w.TimerButtons_Timer();
            ++repeats;
            if (repeats == 1) {
                EXPECT_EQ(w.TimerButtons->interval(), 50) << "after the first repetition, every 50 ms";
            }
            if (w.TimerButtons->isActive()) {
                ASSERT_TRUE(Sent().empty()) << "nothing is sent while the button is held";
                ASSERT_FALSE(w.TimerComm->isActive()) << "no poll while the button repeats";
            }
        }
        // 10000 -> 9990 by ones, -> 9900 by tens, -> 5000 by hundreds.
        EXPECT_EQ(repeats, 10 + 9 + 49);
        EXPECT_EQ(w.lNewFineGain, 5000);
        // The whole run costs one gain command and one restart, sent when the lower bound of 5000
        // stops the timer.
        EXPECT_EQ(Sent(), (std::vector<std::string>{Gain(10, 5000), kStart}));
        EXPECT_FALSE(Enabled(w, 3));
        EXPECT_EQ(Text(w.LabelFineGain), "Change fine gain 0.5000 with + ");
        // The release reaches the window although its button went off under the pointer.
        Let(w, 3);
        EXPECT_FALSE(w.bStepButtonHeld);
        EXPECT_EQ(w.nFineGainStep, 1);
        EXPECT_TRUE(w.TimerComm->isActive());

        // A click without holding: the unchanged gain on the mouse-up, then one step.
        faults->ClearLog();
        Click(w, 4);
        EXPECT_EQ(Sent(), (std::vector<std::string>{Gain(10, 5000), kStart, Gain(10, 5001), kStart}));
        Key(w, Qt::Key_F11);
    });
}

TEST_F(AmplifierWindowTest, EveryKeyPressIsASentStepThatGrowsWhileHeldAndAutoRepeatReleasesAreIgnored) {
    ReadyKib(10, 10000);
    Open([&](VisualAmplifierWindow& w) {
        faults->ClearLog();
        // The events are built by hand because the last argument, the auto-repeat flag, is what
        // the test is about. sendEvent delivers them at once, so the log is complete after each
        // call.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        // A held key arrives as pairs of release and press, both marked as auto-repeat. If such a
        // release counted as real, the step would fall back to 1 each time and never reach 10.
        for (int i = 0; i < 11; ++i) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_F4, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&w, &release);
            QKeyEvent again(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&w, &again);
        }
        // Twelve steps, each sent at once: 9999 .. 9990 by ones, then 9980 and 9970 by tens.
        EXPECT_EQ(CountOf("QORN_SET_GAIN"), 12u);
        // Each step logs two entries, gain and start, so step n begins at index 2 * (n - 1): 18 is
        // the tenth step and 22 the twelfth.
        EXPECT_EQ(Sent()[18], Gain(10, 9990));
        EXPECT_EQ(Sent()[22], Gain(10, 9970));
        EXPECT_EQ(w.nFineGainStep, 10);
        Release(w, Qt::Key_F4);
        // The real release sends the present gain once more without another step, as entries 24
        // and 25.
        EXPECT_EQ(Sent(24), (std::vector<std::string>{Gain(10, 9970), kStart}));
        EXPECT_EQ(w.nFineGainStep, 1) << "a real release starts the step again";
        // The plus key steps up like F5.
        faults->ClearLog();
        Key(w, Qt::Key_Plus);
        // 9971 and not 9980, since the release has set the step back to 1.
        EXPECT_EQ(Sent()[0], Gain(10, 9971));
        Key(w, Qt::Key_F11);
    });
}

TEST_F(AmplifierWindowTest, TheCentroidOfTheRoiUnderTheCursorOffersTheAutomaticGain) {
    ReadyKib(10, 10000);
    // The ROI is 240 channels wide, below the limit of 249, and holds both the peak near 1405 and
    // the cursor at 1448.
    RoiAndCursor(1330, 1570, 1448);
    Open([&](VisualAmplifierWindow& w) {
        Tick(w);
        Tick(w);
        const QString text = w.LabelCentroid[1]->text();
        EXPECT_TRUE(text.startsWith(' ')) << text.toStdString();
        EXPECT_NEAR(text.toDouble(), 1405, 4) << "Cs-137 at 1400 plus the ADC's offset and non-linearity";
        EXPECT_TRUE(Enabled(w, 9));
        EXPECT_TRUE(w.LabelFunctionButtons[9]->isVisible());
        EXPECT_EQ(Text(w.LabelCursor[1]), "1448");

        // Too wide for a centroid: no query at all.
        S().visual.tVisualRoiTable[0] = {1300, 1550};
        faults->ClearLog();
        // Called directly instead of through a poll, so the log shows only what this update asks
        // for.
        w.UpdateCursorInfo();
        EXPECT_EQ(Text(w.LabelCentroid[1]), "(ROI>249Ch)");
        EXPECT_EQ(CentroidQueries(), 0u);
        EXPECT_FALSE(Enabled(w, 9));
        S().visual.tVisualRoiTable[0] = {1301, 1550};
        w.UpdateCursorInfo();
        EXPECT_EQ(CentroidQueries(), 1u) << "width 249 is asked for";
        EXPECT_TRUE(Enabled(w, 9));
        // Ten channels of the top of a NaI peak hold no net peak above the straight line between their ends:
        // the analyser reports none, and F10 is not offered.
        S().visual.nVisualCursorColumn = 1408 / 8;
        S().visual.tVisualRoiTable[0] = {1400, 1410};
        w.UpdateCursorInfo();
        // The backslashes keep a compiler that knows trigraphs from reading two question marks and
        // a bracket as another character.
        EXPECT_EQ(Text(w.LabelCentroid[1]), "(\?\?\?)");
        EXPECT_EQ(w.fCentroid, 0);
        EXPECT_FALSE(Enabled(w, 9));
        // Cursor outside every ROI.
        Key(w, Qt::Key_Right);
        Key(w, Qt::Key_Right);
        EXPECT_EQ(Text(w.LabelCentroid[1]), "(ROI?)");
        EXPECT_FALSE(Enabled(w, 9));
        Key(w, Qt::Key_F12);
    });
}

TEST_F(AmplifierWindowTest, CancelInTheTargetDialogStartsNothing) {
    ReadyKib(10, 10000);
    RoiAndCursor(1330, 1570, 1448);
    Open([&](VisualAmplifierWindow& w) {
        Tick(w);
        faults->ClearLog();
        Key(w, Qt::Key_F10);
        EXPECT_EQ(targetShown, 1);
        EXPECT_FALSE(w.bAutoGainRunning);
        EXPECT_TRUE(w.TimerComm->isActive()) << "the poll resumes";
        // Eight polls are more than the five readings after which a run could send its first gain,
        // so a run started by mistake would show up.
        for (int i = 0; i < 8; ++i) {
            Tick(w);
        }
        EXPECT_EQ(CountOf("QORN_SET_GAIN"), 0u);
        Key(w, Qt::Key_F12);
    });
}

TEST_F(AmplifierWindowTest, TheAutomaticFineGainBringsThePeakToTheTarget) {
    ReadyKib(10, 10000);
    RoiAndCursor(1330, 1570, 1448);
    float offered = 0;
    // Keeps the value the dialog offers before accepting it. It is the cursor's channel and not
    // the measured centroid, so the user points at the target with the cursor.
    target = [&](TargetCentroidWindow& t) {
        offered = t.TextTargetCentroid->text().toFloat();
        EXPECT_EQ(t.LabelUnit->text(), "Ch");
        QTest::mouseClick(t.CommandOk, Qt::LeftButton);
    };
    Open([&](VisualAmplifierWindow& w) {
        Tick(w);
        Tick(w);
        faults->ClearLog();
        // The call returns only after the target dialog has been answered, so the run is already
        // going on the next line.
        Key(w, Qt::Key_F10);
        EXPECT_EQ(offered, 1448.0F);
        ASSERT_TRUE(w.bAutoGainRunning);
        EXPECT_EQ(Text(w.LabelFunctionButtons[9]), "Stop");
        EXPECT_EQ(Text(w.LabelCoarseGain), "Fine gain is being adjusted automatically");
        EXPECT_EQ(Text(w.LabelFineGain), "Fine gain = 1.0000");
        // Index 9, F10, is the only key left on, because it now serves as Stop.
        for (int key = 0; key < 12; ++key) {
            EXPECT_EQ(Enabled(w, key), key == 9) << "F" << key + 1;
        }
        EXPECT_FALSE(w.Diagram->isEnabled());

        // While it runs, every key but F10 does nothing and the window does not close.
        const int16_t cursor = S().visual.nVisualCursorColumn;
        for (const Qt::Key key : {Qt::Key_F2, Qt::Key_F4, Qt::Key_F7, Qt::Key_F11, Qt::Key_F12, Qt::Key_Right,
                                  Qt::Key_Plus, Qt::Key_Space}) {
            Key(w, key);
        }
        EXPECT_EQ(S().visual.nVisualCursorColumn, cursor);
        EXPECT_TRUE(w.isVisible());
        // Taken just before the first refused close; the sound at the end of the run is counted
        // from here as well.
        const int sounds = seams.WarningSounds();
        Key(w, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(seams.WarningSounds(), sounds + 1) << "the close is refused with the warning sound";
        EXPECT_EQ(CountOf("QORN_SET_GAIN"), 0u);

        std::vector<int> changes; // the poll at which each gain change was sent
        int poll = 0;
        // The limit of 300 polls keeps a run that never settles from hanging the test.
        while (w.bAutoGainRunning && poll < 300) {
            // Comparing the count before and after one poll tells at which poll a gain was sent,
            // which the spacing checks below need.
            const size_t before = CountOf("QORN_SET_GAIN");
            Tick(w);
            ++poll;
            if (CountOf("QORN_SET_GAIN") > before) {
                changes.push_back(poll);
            }
        }
        ASSERT_FALSE(w.bAutoGainRunning) << "the run ends by itself";
        ASSERT_FALSE(changes.empty());
        EXPECT_GE(changes[0], 5) << "no gain change before the fifth poll";
        // After a change the spectrum starts again, so the centroid needs fresh readings before it
        // can steer the next change.
        for (size_t i = 1; i < changes.size(); ++i) {
            EXPECT_GE(changes[i] - changes[i - 1], 5) << "five readings after each change";
        }
        // Within 0.4 channels of the target the run counts as finished. Moving the peak from about
        // 1405 to 1448 takes a fine gain of roughly 10000 * 1448 / 1405, or 10300.
        EXPECT_LT(std::abs(w.fCentroid - 1448.0F), 0.4F) << "fine gain " << w.lNewFineGain;
        EXPECT_GT(w.lNewFineGain, 10000);
        EXPECT_EQ(seams.WarningSounds(), sounds + 2) << "the end is sounded";
        EXPECT_EQ(Text(w.LabelFunctionButtons[9]), "Auto");
        EXPECT_TRUE(Enabled(w, 10)) << "the key bar is back";
        EXPECT_TRUE(w.Diagram->isEnabled());
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        EXPECT_EQ(Live().nFineGain, w.lNewFineGain);
        Key(w, Qt::Key_F11);
    });
    EXPECT_EQ(finished, 1);
}

TEST_F(AmplifierWindowTest, ARunStartedAtTheCentroidEndsByItselfAtTheFifthPoll) {
    ReadyKib(10, 10000);
    RoiAndCursor(1330, 1570, 1448);
    Open([&](VisualAmplifierWindow& w) {
        // A poll stands for 2 seconds, so 60 of them are the two minutes.
        for (int i = 0; i < 60; ++i) { // two minutes: the centroid hardly moves any more
            Tick(w);
        }
        // One decimal puts the target at most 0.05 channels from the present centroid, well inside
        // the 0.4 that ends a run.
        const QString here = core::FormatWithPoint(static_cast<double>(w.fCentroid), QStringLiteral("0.0"));
        target = [&](TargetCentroidWindow& t) {
            t.TextTargetCentroid->setText(here);
            QTest::mouseClick(t.CommandOk, Qt::LeftButton);
        };
        faults->ClearLog();
        Key(w, Qt::Key_F10);
        ASSERT_TRUE(w.bAutoGainRunning);
        // Being on target from the start does not shorten the run: it takes its five readings
        // before deciding.
        for (int i = 0; i < 4; ++i) {
            Tick(w);
            EXPECT_TRUE(w.bAutoGainRunning) << "poll " << i + 1;
        }
        Tick(w);
        EXPECT_FALSE(w.bAutoGainRunning) << "the fifth poll ends it";
        EXPECT_EQ(CountOf("QORN_SET_GAIN"), 0u);
        EXPECT_EQ(w.lNewFineGain, 10000);
        Key(w, Qt::Key_F12);
    });
}

TEST_F(AmplifierWindowTest, ARunStopsAtTheGainBound) {
    // Moving the peak from 2079 to 2195 would take a fine gain of about 14800 * 2195 / 2079 =
    // 15626, above the KIB's limit of 15000, so this run cannot reach its target.
    ReadyKib(10, 14800); // Cs-137 near channel 2079
    RoiAndCursor(1960, 2200, 2200);
    target = [&](TargetCentroidWindow& t) { QTest::mouseClick(t.CommandOk, Qt::LeftButton); };
    Open([&](VisualAmplifierWindow& w) {
        Tick(w);
        Tick(w);
        faults->ClearLog();
        Key(w, Qt::Key_F10);
        ASSERT_TRUE(w.bAutoGainRunning);
        // The cursor is on 2200, the last channel of the ROI; the target is held 5 channels inside
        // that end.
        EXPECT_EQ(w.autoGain.Target(), 2195.0F) << "the cursor moved into the ROI's range";
        int poll = 0;
        while (w.bAutoGainRunning && poll < 100) {
            Tick(w);
            ++poll;
        }
        EXPECT_FALSE(w.bAutoGainRunning);
        EXPECT_EQ(w.lNewFineGain, 15000);
        EXPECT_EQ(Sent()[0], Gain(10, 15000)) << "the first change already meets the bound";
        EXPECT_EQ(CountOf("QORN_SET_GAIN"), 1u);
        // At 15000 the peak lies near 1405 * 1.5 = 2108. The run ends there because no further
        // gain is left, not because the centroid fits.
        EXPECT_GT(2195.0F - w.fCentroid, 0.4F) << "short of the target";
        // Offered again by the next poll; Stop ends a run at once and sends nothing.
        Tick(w);
        Key(w, Qt::Key_F10);
        ASSERT_TRUE(w.bAutoGainRunning);
        faults->ClearLog();
        // The second F10 is Stop: it opens no dialog and leaves the gain where it is.
        Key(w, Qt::Key_F10);
        EXPECT_FALSE(w.bAutoGainRunning);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(Text(w.LabelFunctionButtons[9]), "Auto");
        Key(w, Qt::Key_F12);
    });
}

TEST_F(AmplifierWindowTest, WithAnExternalAmplifierF4RestartsAndTheGainIsNeverSent) {
    ReadyKib(10, 10000);
    // The input is switched and the status read before the window is made, since its title, labels
    // and keys follow from that state.
    ASSERT_EQ(devlink::QORN_SET_MCA_INPUT_DIRECT(), 0);
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    RoiAndCursor(1330, 1570, 1448);
    faults->ClearLog();
    Open([&](VisualAmplifierWindow& w) {
        EXPECT_EQ(w.windowTitle(), "Visual amplifier adjustment (for external amplifier)");
        EXPECT_EQ(Text(w.LabelFunctionButtons[3]), "Clear");
        EXPECT_EQ(Text(w.LabelFunctionButtons[11]), "Close");
        EXPECT_EQ(Text(w.LabelCoarseGain), "Adjust the external amplifier");
        EXPECT_EQ(Text(w.LabelFineGain), "and after that press F4 for restart.");
        EXPECT_EQ(w.LabelFineGain->palette().color(QPalette::WindowText), QColor(Qt::green));
        // F1, F4, F6 and F12 stay on: help, clear, the scale key and close. All keys that would
        // change or accept a gain are off.
        for (const int key : {0, 3, 5, 11}) {
            EXPECT_TRUE(Enabled(w, key)) << "F" << key + 1;
        }
        for (const int key : {1, 2, 4, 9, 10}) {
            EXPECT_FALSE(Enabled(w, key)) << "F" << key + 1;
        }
        // The cursor lies in a ROI with a peak, where a poll would offer F10 with the built-in
        // amplifier.
        Tick(w);
        EXPECT_FALSE(Enabled(w, 9)) << "never Auto with an external amplifier";
        faults->ClearLog();
        // Only the press is sent, so the log shows exactly one restart for the key going down.
        QTest::keyPress(&w, Qt::Key_F4);
        EXPECT_EQ(Sent(), (std::vector<std::string>{kStart}));
        faults->ClearLog();
        // The minus key acts as F4 does, so here it restarts too and lowers no gain.
        Key(w, Qt::Key_Minus);
        EXPECT_EQ(Sent()[0], kStart);
        Hold(w, 3);
        EXPECT_FALSE(w.TimerButtons->isActive()) << "holding does not repeat";
        Let(w, 3);
        EXPECT_EQ(w.lNewFineGain, 10000);
        faults->ClearLog();
        Key(w, Qt::Key_F12);
        // The window never sent a gain, so closing has none to restore.
        EXPECT_EQ(CountOf("QORN_SET_GAIN"), 0u) << "no gain sent back";
    });
    EXPECT_EQ(finished, 1);
}

TEST_F(AmplifierWindowTest, GoingOfflineDuringARunClosesTheWindowOnceAndSilently) {
    ReadyKib(10, 10000);
    RoiAndCursor(1330, 1570, 1448);
    target = [&](TargetCentroidWindow& t) { QTest::mouseClick(t.CommandOk, Qt::LeftButton); };
    Open([&](VisualAmplifierWindow& w) {
        Tick(w);
        Key(w, Qt::Key_F10);
        ASSERT_TRUE(w.bAutoGainRunning);
        const int sounds = seams.WarningSounds();
        // From here on every call to the analyser fails, so the next poll finds it offline in the
        // middle of the run.
        faults->FailAlways();
        Tick(w);
        // The closing is left to a timer; the test calls its handler instead of waiting for it.
        w.TimerUnload_Timer();
        EXPECT_FALSE(w.isVisible());
        // A run that ends normally sounds the warning; one cut off by the lost connection must
        // not.
        EXPECT_EQ(seams.WarningSounds(), sounds);
    });
    // The run and the window end together here, and still only one finished signal may come.
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(S().core.bMcaOnline);
}
